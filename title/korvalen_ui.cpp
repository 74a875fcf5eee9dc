// The title's own menu rows (sound voices, cheats, About), their callbacks,
// the options file "korvalen.ini" and the launcher hook.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ini_lines.h"
#include "platform/platform.h"
#include "snes/dsp.h"
#include "launcher/model/launcher_records.h"
#include "title/host_contract.h"

// SDL's URL opener (the title layer does not see SDL's headers).
extern "C" int SDL_OpenURL(const char *url);

static const char kOptionsFile[] = "korvalen.ini";
// The options file is a few short lines; anything larger is not ours.
static constexpr size_t kOptionsFileCap = 64 * 1024;
#ifndef KVL_SUPPORT_URL
#define KVL_SUPPORT_URL ""
#endif
// A build setting: empty when the build names no support page.
const char kKvlTipUrl[] = KVL_SUPPORT_URL;

// The "start" option: 0 off, 1-16 the opponents in fight order.
static int s_start_option = 0;

int kvl_start_option() { return s_start_option; }

const char *const kKvlStartLabels[17] = {
    "Off (start with the first fight)",
    "Harbor 1: Dockhand Vell", "Harbor 2: Mara Tidecall", "Harbor 3: Old Grusk", "Harbor 4: Captain Iselde",
    "Foundry 1: Brann Hotiron", "Foundry 2: The Twins", "Foundry 3: Kesh Anvilarm", "Foundry 4: Forgemother Ulla",
    "Monastery 1: Novice Tam", "Monastery 2: Sister Quill", "Monastery 3: Brother Osk", "Monastery 4: Abbot Reyne",
    "Skyreach 1: Wind Dancer Lio", "Skyreach 2: Orrin the Tall", "Skyreach 3: Sable", "Skyreach 4: Korvalen",
};

static const char kMuteHelp[] =
    "Silences one of the SNES's eight sound voices. The game decides what each voice plays.";

// The maker's signature as a line drawing: one stroke, then an underline.
static const float kSignatureLines[] = {
    9,  4, 30, 10, 12, 18, 8, 26, 20, 30, 34, 38, 14, 46, 26, 54, 16, 62, 28,
    2,  4, 38, 64, 36,
    0,
};
const RecompRuntimeUiPicture kSignature = {70.0f, 44.0f, kSignatureLines};

const char kKvlAboutText[] =
    "Korvalen runs here as a native program, translated from the original game. "
    "Bring your own copy of the game; everything else is in this program.";

#define KVL_ROW(id, section, label, help, kind) \
  { id, section, label, help, kind, 0, 0, 0, nullptr, 0, nullptr, nullptr }

const RecompRuntimeUiItem kKvlMenuItems[kKvlMenuItemCount] = {
    KVL_ROW("kvl.mute.0", "Audio", "Mute voice 1", kMuteHelp, kUiKindToggle),
    KVL_ROW("kvl.mute.1", "Audio", "Mute voice 2", kMuteHelp, kUiKindToggle),
    KVL_ROW("kvl.mute.2", "Audio", "Mute voice 3", kMuteHelp, kUiKindToggle),
    KVL_ROW("kvl.mute.3", "Audio", "Mute voice 4", kMuteHelp, kUiKindToggle),
    KVL_ROW("kvl.mute.4", "Audio", "Mute voice 5", kMuteHelp, kUiKindToggle),
    KVL_ROW("kvl.mute.5", "Audio", "Mute voice 6", kMuteHelp, kUiKindToggle),
    KVL_ROW("kvl.mute.6", "Audio", "Mute voice 7", kMuteHelp, kUiKindToggle),
    KVL_ROW("kvl.mute.7", "Audio", "Mute voice 8", kMuteHelp, kUiKindToggle),
    KVL_ROW("kvl.meter", "Cheats", "Full super meter", "Keeps the super meter full during a fight.",
            kUiKindToggle),
    KVL_ROW("kvl.hit", "Cheats", "Can't be hit",
            "You stay at full health: no damage and no knockdowns. Running out of time can still "
            "lose the fight.",
            kUiKindToggle),
    KVL_ROW("kvl.rest", "Cheats", "Infinite tries",
            "REST never goes down, so losing a fight never ends the game.", kUiKindToggle),
    {"kvl.start", "Cheats", "Start at fighter", "New games begin against this fighter.", kUiKindChoice, 0,
     16, 1, kKvlStartLabels, 17, nullptr, nullptr},
    KVL_ROW("kvl.skip", "Cheats", "Skip to the next fight", "Ends the fight you are in as a win.",
            kUiKindAction),
    KVL_ROW("kvl.about.1", "About", "",
            "Korvalen is played here as a native program: the original game's code was translated "
            "ahead of time, and the console around it is emulated.",
            kUiKindReading),
    KVL_ROW("kvl.about.2", "About", "",
            "The voice switches in the Audio section and the Cheats section's rows are this port's own "
            "additions; they change nothing until you turn them on.",
            kUiKindReading),
    KVL_ROW("kvl.about.3", "About", "",
            "Your save RAM and save states are kept in the saves folder beside config.ini (or beside the "
            "file --config names).",
            kUiKindReading),
    KVL_ROW("kvl.about.4", "About", "", "Thank you for playing.", kUiKindReading),
    {"kvl.about.sig", "About", "", "", kUiKindPicture, 0, 0, 0, nullptr, 0, nullptr, &kSignature},
    KVL_ROW("kvl.about.tip", "About", "Leave a Tip",
            "Opens the maker's support page in your web browser.", kUiKindAction),
};

const GameMenuCallbacks kKvlMenuCallbacks = {nullptr, kvl_get_value, kvl_set_value, kvl_run_action,
                                             nullptr, kvl_save_cb};

// ---- Options ----

static void derive_start_cheat() {
  const int v = s_start_option;
  g_kvl_cheats[kKvlCheatStartGroup] = (uint8_t)(v ? (v - 1) >> 2 : 0);
  g_kvl_cheats[kKvlCheatStartFight] = (uint8_t)(v ? ((v - 1) & 3) + 1 : 0);
}

bool KvlUiSave() {
  char text[160];
  const int n = snprintf(text, sizeof text, "mute_mask=%u\nmeter=%d\nhit=%d\nrest=%d\nstart=%d\n",
                         (unsigned)g_dsp_voice_mute_mask, g_kvl_cheats[kKvlCheatStars] ? 1 : 0,
                         g_kvl_cheats[kKvlCheatNoHit] ? 1 : 0, g_kvl_cheats[kKvlCheatRest] ? 1 : 0,
                         s_start_option);
  if (n <= 0 || (size_t)n >= sizeof text) return false;
  return platform_atomic_write(kOptionsFile, text, (size_t)n);
}

int KvlUiLoad() {
  std::vector<uint8_t> bytes;
  if (!platform_read_file(kOptionsFile, &bytes, kOptionsFileCap)) return 0;
  // Lines as a 64-byte line buffer reads them, each matched as a C string.
  IniRules rules;
  rules.line_cap = 64;
  rules.nul_ends_line = true;
  ini_scan(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), rules,
           [](const IniLine &, std::string_view raw, std::string_view) {
             const std::string line(raw);
             unsigned v = 0;
             if (sscanf(line.c_str(), "mute_mask=%u", &v) == 1)
               g_dsp_voice_mute_mask = (uint8_t)v;
             else if (sscanf(line.c_str(), "meter=%u", &v) == 1)
               g_kvl_cheats[kKvlCheatStars] = v != 0;
             else if (sscanf(line.c_str(), "hit=%u", &v) == 1)
               g_kvl_cheats[kKvlCheatNoHit] = v != 0;
             else if (sscanf(line.c_str(), "rest=%u", &v) == 1)
               g_kvl_cheats[kKvlCheatRest] = v != 0;
             else if (sscanf(line.c_str(), "start=%u", &v) == 1)
               s_start_option = v > 16 ? 0 : (int)v;
           });
  derive_start_cheat();
  return 1;
}

// ---- Row callbacks ----

// N for "kvl.mute.N" with N 0-7, else -1.
static int mute_voice(const char *key) {
  if (strncmp(key, "kvl.mute.", 9) != 0) return -1;
  const char c = key[9];
  return c >= '0' && c <= '7' && key[10] == 0 ? c - '0' : -1;
}

static int flag_index(const char *key) {
  if (strcmp(key, "kvl.meter") == 0) return kKvlCheatStars;
  if (strcmp(key, "kvl.hit") == 0) return kKvlCheatNoHit;
  if (strcmp(key, "kvl.rest") == 0) return kKvlCheatRest;
  return -1;
}

int kvl_get_value(void *, const RecompRuntimeUiItem *row, int32_t *out) {
  if (!row || !row->id || !out) return 0;
  const char *key = row->id;
  int n = mute_voice(key);
  if (n >= 0) {
    *out = (g_dsp_voice_mute_mask >> n) & 1;
    return 1;
  }
  n = flag_index(key);
  if (n >= 0) {
    *out = g_kvl_cheats[n] ? 1 : 0;
    return 1;
  }
  if (strcmp(key, "kvl.start") == 0) {
    *out = s_start_option;
    return 1;
  }
  return 0;
}

int kvl_set_value(void *, const RecompRuntimeUiItem *row, int32_t value) {
  if (!row || !row->id) return 0;
  const char *key = row->id;
  int n = mute_voice(key);
  if (n >= 0) {
    if (value)
      g_dsp_voice_mute_mask = (uint8_t)(g_dsp_voice_mute_mask | (1u << n));
    else
      g_dsp_voice_mute_mask = (uint8_t)(g_dsp_voice_mute_mask & ~(1u << n));
  } else if ((n = flag_index(key)) >= 0) {
    g_kvl_cheats[n] = value != 0;
  } else if (strcmp(key, "kvl.start") == 0) {
    s_start_option = (value >= 0 && value <= 16) ? value : 0;
    derive_start_cheat();
  } else {
    return 0;
  }
  // A failed write leaves the previous file; the setting still holds.
  KvlUiSave();
  return 1;
}

int kvl_run_action(void *, const RecompRuntimeUiItem *row) {
  if (!row || !row->id) return 0;
  if (strcmp(row->id, "kvl.skip") == 0) {
    g_kvl_cheats[kKvlCheatSkip] = 1;
    return 1;
  }
  if (strcmp(row->id, "kvl.about.tip") == 0) {
    if (!kKvlTipUrl[0]) return 0;  // no support page: the row is not shown either
    SDL_OpenURL(kKvlTipUrl);
    return 1;
  }
  return 0;
}

void kvl_save_cb(void *) {}

// This title shows no Mods page: the launcher gets no mod provider. The
// host's descriptor already offers only this title's display options.
void ConfigureLauncher(RecompLauncherCConfig *config) {
  if (config)
    config->mod_provider = nullptr;
}
