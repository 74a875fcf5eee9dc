// The configuration keys, in one table: for every key of config.ini its
// section, name, value type and range, reset value, the line a new file
// gives it, the older names it is also read under, the value migration, and
// the field of HostConfig it fills. The sections, in one table beside it.
// The reader, the writers and the new file's text all walk these tables
// (host/config_file.cpp).
//
// A key's range comes with the value an out-of-range one becomes, which the
// start-up and the launcher hand-over read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/config_file.h"

// How a value is read and written.
enum ConfigValueType : uint8_t {
  kCfgBool,         // a ParseBool word; written 0 or 1
  kCfgBoolWord,     // a ParseBool word; written true or false
  kCfgBoolInt,      // a ParseBool word into a 32-bit field, 0 or 1
  kCfgBoolIgnored,  // a ParseBool word checked, the value unused
  kCfgInt,          // base-10 strtol kept in the field's width; no digits read 0
  kCfgIntNonzero,   // base-10 strtol; the boolean field is set when it is not 0
  kCfgIntClamped,   // base-10 strtol clamped to min..max
  kCfgIntInRange,   // base-10 strtol; outside min..max refused
  kCfgWords,        // one of the words, else refused
  kCfgWordsOrZero,  // one of the words, else 0
  kCfgWordsOrBool,  // one of the words, else a ParseBool word
  kCfgText,         // copied, cut to the field's size
  kCfgShader,       // the field points at the value; empty gives null
  kCfgWindowSize,   // "Auto" or WIDTHxHEIGHT
  kCfgScreenStyle,  // a screen style name, any case
};

// When the full writer owns a key.
enum ConfigWrite : uint8_t {
  kCfgWriteNever,
  kCfgWriteAlways,
  kCfgWriteSeat,        // players up to the pad seats (ConfigSetPadSeats)
  kCfgWriteRewindKeys,  // after ConfigEnableRewindKeys
  kCfgWriteDropped,     // a key no longer kept: not read, its lines dropped by the full rewrite
};

struct ConfigWord {
  const char *word;
  uint8_t value;
};

struct ConfigKey {
  uint8_t section;          // kIniSection_*
  const char *key;          // with `player`, followed by its digit
  uint8_t player;           // 1..8 for the per-player keys, else 0
  ConfigValueType type;
  uint16_t offset, size;    // the field in HostConfig
  int32_t min, max;         // the value's range: read so by kCfgIntClamped and kCfgIntInRange,
                            // and by ConfigKeyLimit for a value from elsewhere
  const ConfigWord *words;  // kCfgWords*: the first word of a value is the one written
  uint8_t word_count;
  bool has_reset;           // restored before every full read
  int32_t reset;
  bool marks_player;        // an accepted value sets the player's ConfigHasPlayerSource
  bool launcher_owned;      // the launcher hands it back itself: the [GamepadMap] reload skips it
  ConfigWrite write;
  uint32_t update;          // the UpdateConfigFile bits that pick the key
  const char *zero_text;    // what the writer writes for 0 or an empty text, null: the value
  int8_t old_section = -1;  // also read there (kIniSection_Video), -1 none
  const char *old_key;      // under that name, null: the same name
  bool migrates;            // the value migrate_from read is stored as migrate_to
  int32_t migrate_from, migrate_to;
  uint8_t new_file_rank;    // its place in its section of a new file, 0 when not there
  const char *new_file_value;
  const char *new_file_comment;  // the lines above it, each ending in LF
  bool has_fallback;        // a value outside min..max becomes `fallback` (else the nearer end)
  int32_t fallback;
};

extern const ConfigKey kConfigKeys[];
extern const int kConfigKeyCount;

struct ConfigSection {
  const char *name;    // the header without brackets
  uint8_t number;      // kIniSection_*
  bool keeps_unknown;  // a key the section does not know is accepted
  bool in_new_file;    // a new file has the section, in table order
};

extern const ConfigSection kConfigSections[];
extern const int kConfigSectionCount;

// The name the writer gives a section number (its first row).
const char *ConfigSectionName(int section);
