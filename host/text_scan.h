// Text scanning of the desktop host: in-place line and token cutting over
// caller-owned text buffers, case-blind comparisons, key/value splitting, hex
// decoding and whole-file reads of the text files it parses (configuration,
// shader presets, test scripts).
//
// The line functions write NUL bytes into the buffer they are given and hand
// out pointers into it; the cursor argument is advanced (or set to null when
// the text is used up).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Token up to the next `delim` (overwritten with NUL); leading blanks and
// tabs skipped, trailing ones kept. Without `delim` the token is the rest and
// *cursor becomes null. Null cursor: null.
char *NextDelim(char **cursor, int delim);

// Byte-wise equality with only A-Z folded to a-z.
bool StringEqualsNoCase(const char *a, const char *b);

// Pointer just past `prefix` when `text` begins with it (A-Z folded), else
// null. An empty prefix gives `text`.
const char *StringStartsWithNoCase(const char *text, const char *prefix);

// Text files the host reads whole (configuration) are at most this large.
constexpr size_t kTextFileCap = 1u << 20;

// Reads a whole regular file of at most max_size bytes into a new buffer of
// length + 1 bytes with a NUL after the data; null when the file cannot be
// opened or read, is no regular file or is larger. Allocation failure ends
// the program through Die. The caller frees the buffer.
uint8_t *ReadWholeFile(const char *path, size_t *length, size_t max_size = kTextFileCap);

// Next line (up to LF, which is overwritten), with everything from the first
// '#' dropped, trailing blanks/tabs/CRs cut and leading blanks/tabs skipped.
// Null cursor: null.
char *NextLineStripComments(char **cursor);

// Next blank-separated token, or a double-quoted one (quotes removed). The
// cursor is left on the following token.
char *NextPossiblyQuotedString(char **cursor);

// New heap string: `path` up to and including its last '/' or '\\', then
// `name`. Null only when memory runs out. The caller frees it.
char *ReplaceFilenameWithNewPath(const char *path, const char *name);

// Cuts the key at the first '=' (blanks and tabs before it removed) and
// returns the value after the blanks and tabs that follow; null without '='.
char *SplitKeyValue(char *line);

// Pointer past `prefix` when `text` begins with it (case-sensitive), else null.
const char *SkipPrefix(const char *text, const char *prefix);

// Replaces the heap string *slot with a copy of `text` (which may point into
// the old string). On allocation failure the old string stays.
void StrSet(char **slot, const char *text);

// Value of a hexadecimal digit (either case), or -1.
int HexDigitValue(int c);

// Decodes the first 2 * count characters of `text` as hexadecimal digit
// pairs into count bytes. False at the first character that is not a digit
// (`out` may then be partly written).
bool DecodeHexBytes(const char *text, size_t count, uint8_t *out);

// ParseBool lives in platform/platform.h.
