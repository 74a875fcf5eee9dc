// Test scripts (--script): drive the game without a player. A script presses
// pad buttons for numbers of frames, writes work RAM, loads state slots,
// resets, waits for a work-RAM value with a timeout, dumps the machine state,
// switches turbo and ends the run. TickScript runs once before every guest
// frame and returns the script's pad bits for it.
#pragma once

#include <cstddef>
#include <cstdint>

// Kind bits of ScriptEntry::kind_buttons (bits 0-23 are the pad bits of a
// press: pad 1 in 0-11, pad 2 in 12-23).
enum : uint32_t {
  kScriptTurbo = 0x01000000u,  // bit 0: on
  kScriptQuit = 0x02000000u,
  kScriptDump = 0x04000000u,
  kScriptUntil = 0x08000000u,
  kScriptReset = 0x10000000u,
  kScriptForcePoke = 0x20000000u,
  kScriptPoke = 0x40000000u,
  kScriptLoadState = 0x80000000u,  // bits 0-3: the slot
  kScriptKindMask = 0xFF000000u,
  kScriptButtonMask = 0x00FFFFFFu,
};

constexpr uint32_t kScriptWramSize = 0x20000;
constexpr int32_t kScriptDefaultTimeout = 36000;
// A script file larger than this is not read.
constexpr size_t kScriptFileCap = 4u << 20;

struct ScriptEntry {
  uint32_t kind_buttons;
  int32_t hold_frames;    // frames on which the step acts
  int32_t wait_frames;    // frames to wait before it begins
  uint32_t address;       // work-RAM offset of poke, force poke and until
  uint8_t *data;          // poke and force poke bytes
  int32_t data_length;
  uint8_t width;          // until: 1 byte, 2 little-endian word
  uint8_t not_equal;      // until: 1 for "!=", 0 for "=="
  uint16_t value;         // until: compared value
  int32_t timeout;        // until: frames before giving up
  int32_t frames_waited;  // until: frames spent so far
  char *dump_name;        // dump: the dump's name
  int32_t line;           // the script line that made the step (from 1)
};

struct ScriptForcePoke {
  uint32_t address;
  uint8_t *data;
  int32_t length;
};

// The loaded script and where its run stands: one record, owned by
// test_script.cpp and changed only by its functions.
struct ScriptRun {
  ScriptEntry *g_script_entries = nullptr;
  int g_script_count = 0;
  int g_script_index = 0;
  int g_script_phase = 0;    // 1 waiting, 0 acting
  int g_script_counter = 0;  // frames left in the phase
  bool g_script_quit = false;
  bool g_script_failed = false;
  uint32_t g_script_controllers = 0;  // bit 0: pad-1 buttons pressed, bit 1: pad 2
  ScriptForcePoke *g_script_force_pokes = nullptr;
  int g_script_force_poke_count = 0;
  int g_script_force_poke_cap = 0;
};
// The script run as it stands (the loop reads quit and the pads a script
// pressed, the exit code reads failed).
const ScriptRun &script_run();

// Reads the script file. A file that cannot be read ("script: cannot open
// '%s'") and every line that cannot run as written fail the run (quit and
// failed set): an unknown command or button, a line its command cannot read
// ("script: bad <command> line: <line>": a word its command needs left out,
// a word it does not take, malformed values, a button list that leaves a
// name out, a dump name that is a path or longer than 63 characters, an
// address outside work RAM, an operator other than == and !=, a number that
// is not one, a slot outside 0-15, an until value that does not fit its byte
// or word, a negative wait or timeout, words past the 255 characters read
// of a line). The run then ends before its first frame with exit code 3.
void LoadScript(const char *path);

// The exit reason of a run the script ended: "script quit", or what failed
// it ("script line 3: until 00020 timed out", "script line 1: loadstate slot
// 16 is outside 0-15", "script line 2: reset takes no words; '5' is a word
// too many", "script line 4: loadstate 3 failed: this state was saved by
// another game", "script line 5: dump d could not be written whole into
// 'dumps'", "script cannot be read: '<path>'").
const char *ScriptExitReason();

// One frame of the script; returns the pad bits to press on it.
uint32_t TickScript();

// Bytes from an even, non-zero run of hexadecimal digit pairs that fit work
// RAM at the address (address + count <= 0x20000); null otherwise. The
// caller owns the result (free).
uint8_t *ParseHexBytes(uint32_t address, const char *text, int32_t *length_out);

// Copies every force-poke entry into work RAM (also after each frame).
void ScriptApplyForcePokes();

// Forgets the loaded script and every force poke.
void ScriptClear();
