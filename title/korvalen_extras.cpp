// The title's cheats and its work-RAM trace, applied after every frame. The
// addresses are the game's own variables in work RAM:
//   $0000, $0001, $0B00   all 1 while a fight runs
//   $0B21                 0 while the fight can still be decided
//   $0600-$0606           opponent group, fight in group, fights left in the
//                         group, and the tries ("REST") counter at $0606
//   $089C                 super meter;  $089E  the player's health (16 bits)
//   $0C00, $0BA4, $0BA6   end-of-fight control: how the fight ends
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "runtime/rtl_io.h"
#include "title/host_contract.h"

uint8_t g_kvl_cheats[7];

const char *const kKvlGroupNames[4] = {"harbor", "foundry", "monastery", "skyreach"};

static uint8_t s_skip_repeat = 0;
static uint8_t s_skip_phase = 0;  // 0 idle, 1 armed
static int s_skip_timer = 0;
static uint8_t s_prev_0606 = 0;
static uint32_t s_cheat_calls = 0;
static bool s_cheats_parsed = false;
static bool s_trace_set_up = false;
static FILE *s_ram_trace = nullptr;
static uint32_t s_ram_trace_bytes = 8192;

void kvl_cheats_reset_for_tests() {
  memset(g_kvl_cheats, 0, sizeof g_kvl_cheats);
  s_skip_repeat = 0;
  s_skip_phase = 0;
  s_skip_timer = 0;
  s_prev_0606 = 0;
  s_cheat_calls = 0;
  s_cheats_parsed = false;
  s_trace_set_up = false;
  if (s_ram_trace) fclose(s_ram_trace);
  s_ram_trace = nullptr;
  s_ram_trace_bytes = 8192;
}

// ---- Tokens ----

// A group keyword (first 5 characters, 7 for the fourth) or a number 0-3.
static int parse_group(const char *s, size_t len) {
  if (len == 1 && s[0] >= '0' && s[0] <= '3') return s[0] - '0';
  for (int g = 0; g < 4; g++) {
    const size_t need = g == 3 ? 7 : 5;
    if (len >= need && strncasecmp(s, kKvlGroupNames[g], need) == 0) return g;
  }
  return -1;
}

static void parse_start_token(const char *value) {
  const char *colon = strchr(value, ':');
  const size_t glen = colon ? (size_t)(colon - value) : strlen(value);
  const int group = parse_group(value, glen);
  int fight = 1;
  if (colon) {
    const char *f = colon + 1;
    fight = (f[0] >= '1' && f[0] <= '4' && f[1] == 0) ? f[0] - '0' : -1;
  }
  if (group < 0 || fight < 0) {
    fprintf(stderr,
            "[kvl cheats] bad start= value '%s' (use start=GROUP or start=GROUP:FIGHT, GROUP one "
            "of harbor, foundry, monastery, skyreach or 0-3, FIGHT 1-4)\n",
            value);
    return;
  }
  g_kvl_cheats[kKvlCheatStartGroup] = (uint8_t)group;
  g_kvl_cheats[kKvlCheatStartFight] = (uint8_t)fight;
}

static void apply_token(const char *tok) {
  if (strcmp(tok, "hearts") == 0) {
    g_kvl_cheats[kKvlCheatHearts] = 1;
  } else if (strcmp(tok, "stars") == 0) {
    g_kvl_cheats[kKvlCheatStars] = 1;
  } else if (strcmp(tok, "nohit") == 0) {
    g_kvl_cheats[kKvlCheatNoHit] = 1;
  } else if (strcmp(tok, "skip") == 0) {
    g_kvl_cheats[kKvlCheatSkip] = 1;
  } else if (strcmp(tok, "skipall") == 0) {
    g_kvl_cheats[kKvlCheatSkip] = 1;
    s_skip_repeat = 1;
  } else if (strcmp(tok, "rest") == 0) {
    g_kvl_cheats[kKvlCheatRest] = 1;
  } else if (strncmp(tok, "start=", 6) == 0) {
    parse_start_token(tok + 6);
  } else {
    fprintf(stderr, "[kvl cheats] unknown KVL_CHEATS entry '%s'\n", tok);
  }
}

static void parse_cheats() {
  const char *from = env_switch_text(kEnvCheatsFrom);
  if (from && from[0] && s_cheat_calls < (uint32_t)strtoul(from, nullptr, 0)) return;
  s_cheats_parsed = true;
  const char *text = env_switch_text(kEnvCheats);
  if (!text || !text[0]) return;
  char buf[256];
  snprintf(buf, sizeof buf, "%s", text);
  for (char *tok = strtok(buf, ", "); tok; tok = strtok(nullptr, ", ")) apply_token(tok);
}

static void set_up_ram_trace() {
  s_trace_set_up = true;
  const char *bytes = env_switch_text(kEnvRamTraceBytes);
  if (bytes && bytes[0]) s_ram_trace_bytes = (uint32_t)strtoul(bytes, nullptr, 0);
  if (s_ram_trace_bytes > 0x20000) s_ram_trace_bytes = 0x20000;
  const char *path = env_switch_text(kEnvRamTrace);
  if (path && path[0]) s_ram_trace = fopen(path, "wb");
}

// ---- After every frame ----

void KvlCheatsApplyAfterFrame() {
  uint8_t *ram = g_ram;
  if (!s_trace_set_up) set_up_ram_trace();
  if (s_ram_trace) fwrite(ram, 1, s_ram_trace_bytes, s_ram_trace);
  if (!s_cheats_parsed) parse_cheats();
  s_cheat_calls++;

  const bool fight = ram[0x0000] == 1 && ram[0x0001] == 1 && ram[0x0B00] == 1;
  const bool decidable = fight && ram[0x0B21] == 0;

  const uint8_t start_fight = g_kvl_cheats[kKvlCheatStartFight];
  if (start_fight && ram[0x0606] == 3 && s_prev_0606 != 3 && ram[0x0603] == 0 && ram[0x0604] == 0 &&
      ram[0x0605] == 0 && ram[0x0602] == 3 && ram[0x0601] <= 3 && ram[0x0600] == ram[0x0601] * 4) {
    const uint8_t group = g_kvl_cheats[kKvlCheatStartGroup] & 3;
    const uint8_t in_group = (uint8_t)((start_fight - 1) & 3);
    ram[0x0601] = group;
    ram[0x0600] = (uint8_t)(group * 4 + in_group);
    ram[0x0602] = (uint8_t)(3 - in_group);
  }

  if (ram[0x0000] != 0 && g_kvl_cheats[kKvlCheatRest] && s_prev_0606 >= 1 && s_prev_0606 <= 3 &&
      ram[0x0606] == s_prev_0606 - 1)
    ram[0x0606] = s_prev_0606;

  if (g_kvl_cheats[kKvlCheatNoHit] && fight) {
    const uint16_t health = (uint16_t)(ram[0x089E] | ram[0x089F] << 8);
    if (health != 0 && health <= 0x4FFF) {
      ram[0x089E] = 0x00;
      ram[0x089F] = 0x50;
    }
  }

  if (g_kvl_cheats[kKvlCheatStars] && fight && ram[0x089C] < 27) ram[0x089C] = 27;

  if (s_skip_phase == 0) {
    if (g_kvl_cheats[kKvlCheatSkip] && decidable) {
      ram[0x0C00] = 0x82;
      s_skip_phase = 1;
      s_skip_timer = 205;
    }
  } else if (fight) {
    if (--s_skip_timer <= 0) {
      ram[0x0C00] = 0;
      ram[0x0BA4] = 14;
      ram[0x0BA6] = 8;
      s_skip_phase = 0;
      g_kvl_cheats[kKvlCheatSkip] = s_skip_repeat;
    }
  } else {
    s_skip_phase = 0;
    g_kvl_cheats[kKvlCheatSkip] = s_skip_repeat;
  }

  s_prev_0606 = ram[0x0606];
}
