// Small text helpers shared by the per-console binding stores: reading a
// file, the line rules of its runtime's line reader, and the locked
// read-change-replace that writes it.
#pragma once

#include <string>
#include <vector>

#include "platform/ini_lines.h"

// How a store's file read went.
enum StoreRead { kStoreReadOk, kStoreReadMissing, kStoreReadUnreadable };

// Reads the whole file (capped at 16 MiB). A file that is there but cannot
// be read gives kStoreReadUnreadable: the stores then never write over it.
StoreRead store_read_file(const char *path, std::string *out);

// The line rules of the stores read through a 256-byte line buffer: '#' and
// ';' comments, white space cut at both ends of a line, key and value, a
// section name as it stands between '[' and ']' (or the line's end).
extern const IniRules kStoreIniRules;

// A store's write of its file, under the file's lock (ini_replace_locked):
// `change` gets the file's text as it is now (empty, `exists` false, for a
// missing file) and makes the new text of it, so what another writer put
// there meanwhile reaches the new text. A file that is there but cannot be
// read is left alone. False, with the reason on standard error, when the
// file was not written.
bool store_replace_file(const char *path, const IniChange &change);

std::string store_lower(const std::string &s);
// Cuts trailing blanks, tabs, CRs, LFs (and other white space).
std::string store_rtrim(const std::string &s);
// Skips leading white space.
std::string store_ltrim(const std::string &s);
std::string store_trim(const std::string &s);
// Strict decimal (optional '-'): false when anything else is in the text.
bool store_parse_int(const std::string &s, int *out);
// atoi of the leading digits (optional sign) after blanks; 0 for none.
int store_atoi(const std::string &s);
// The line begins with the key: blanks or tabs, the key text, blanks or
// tabs, "=" ("key.Up = 12" has the key "key.Up", "key.Upper = 1" has not).
bool store_line_has_key(const std::string &line, const std::string &key);
