// The program's environment switches, in one table: name, kind, the value in
// effect when a switch is unset, where it is read, what it does, and
// whether README.md documents it. Each value is read
// from the environment once, on its first query or at start-up
// (env_switches_read_all), and then answered from the table, so a hot-path
// query is a load of the cached value. Tests set values directly with
// env_switch_set or forget them all with env_switches_reset.
//
// Names are looked up as written. The host's own switches are looked up as
// "TARVEX_" followed by the name, then under the descriptor's own prefix
// (HostGetenv); the table lists them under that short name.
#pragma once

#include <cstdint>

enum EnvSwitchKind : uint8_t {
  kEnvKindSet,   // on when set at all, even to an empty value
  kEnvKindOn,    // on when set, not empty and not starting with '0'
  kEnvKindText,  // the text (null when unset); the reader parses it
  kEnvKindHost,  // a host switch resolved by HostGetenv's prefix rule
};

enum EnvSwitchId : uint16_t {
  kEnvDmaDebug,
  kEnvSpcTrace,
  kEnvCx4Rom,
  kEnvRegTrace,
  kEnvWsObjEdgeClip,
  kEnvLayerMask,
  kEnvFrameBmp,
  kEnvFrameBmpFrame,
  kEnvFrameBmpDir,
  kEnvFrameBmpStart,
  kEnvFrameBmpEnd,
  kEnvFrameBmpStep,
  kEnvInterpNoApu,
  kEnvRegwriteDiag,
  kEnvApuPortDiag,
  kEnvInterpStepCap,
  kEnvLleApuFlushThresh,
  kEnvNoD9ff,
  kEnvNoPollgate,
  kEnvNoVblankFf,
  kEnvLleBounce,
  kEnvLleInterpTarget,
  kEnvTrapYield,
  kEnvStackCapAbort,
  kEnvTrapAncestor,
  kEnvTrapAncestorFrames,
  kEnvPacelog,
  kEnvWlog,
  kEnvWlogMaxcalls,
  kEnvWlogFuncPrefix,
  kEnvWlogAddr,
  kEnvWlogAddrCap,
  kEnvWlogAddrHalt,
  kEnvWlogState,
  kEnvWlogInterpTarget,
  kEnvPhaseMs,
  kEnvInterpOpcodeHist,
  kEnvExecutionMode,
  kEnvForceFloor,
  kEnvLleInterpTargetFile,
  kEnvInterpTrace,
  kEnvInterpDtrace,
  kEnvXceTrace,
  kEnvC2watch,
  kEnvTrapBadpb,
  kEnvVffLog,
  kEnvYieldDiag,
  kEnvInterpPctrace,
  kEnvCycWatch,
  kEnvIbrwatch,
  kEnvIbrwatchFrame,
  kEnvDeadlineDiag,
  kEnvYieldStackDiag,
  kEnvTier2Capture,
  kEnvTier2,
  kEnvTier2Journal,
  kEnvTier2Manifest,
  kEnvCoverageDir,
  kEnvLocalAppData,
  kEnvTier2Verbose,
  kEnvCrashTest,
  kEnvApuTouchCycles,
  kEnvWramTraceFile,
  kEnvApuramTraceFile,
  kEnvDspregTraceFile,
  kEnvDspOut,
  kEnvFps,
  kEnvSnesMultitap,
  kEnvOffrailsStderr,
  kEnvSdd1Debug,
  kEnvMmcMap,
  kEnvDsp1Rom,
  kEnvDsp1TimingTrace,
  kEnvFramedumpStart,
  kEnvFramedumpEnd,
  kEnvFramedumpPixels,
  kEnvFramedumpVideo,
  kEnvDumpDir,
  kEnvDebugPort,
  kEnvNoLauncher,
  kEnvSavesLockFd,
  kEnvCheatsFrom,
  kEnvCheats,
  kEnvRamTraceBytes,
  kEnvRamTrace,
  kEnvNoExclusions,
  kEnvExclude,
  kEnvHostFrameTiming,
  kEnvHostHostProfile,
  kEnvHostHostProfileStartFrame,
  kEnvHostKeymapDump,
  kEnvHostOverlaySelftestPad,
  kEnvHostRunFrames,
  kEnvHostStateTrace,
  kEnvHostPresentDump,
  kEnvHostPresentDumpFrame,
  kEnvHostPresentLog,
  kEnvHostRuntimeMenuPresentDump,
  kEnvHostScreenshot,
  kEnvHostScreenshotDir,
  kEnvHostScreenshotFrame,
  kEnvHostScreenshotFrom,
  kEnvHostScreenshotTo,
  kEnvHostOverlayDump,
  kEnvHostRewindDump,
  kEnvHostVolumeDemo,
  kEnvHostIngameLauncherSelftest,
  kEnvHostIngameLauncherSelftestRestart,
  // Video extras.
  kEnvScreen,
  kEnvWsExtra,
  kEnvWsYlog,
  // host/run_record.cpp: ROM patch, trace and replay writers, replay check.
  kEnvRomPatch,
  kEnvTraceName,
  kEnvTraceSegmentBytes,
  kEnvTraceSegments,
  kEnvReplayName,
  kEnvReplayCheck,
  // Audio periphery: MSU-1, the shadow mixer and the audio trace.
  kEnvMsu1,
  kEnvAudioShadow,
  kEnvAudioStats,
  // services/netplay.cpp: the netplay settings (no engine reads them).
  kEnvSnesNetplay,
  kEnvSnesNetSlot,
  kEnvSnesNetSlots,
  kEnvSnesNetInputPlayer,
  kEnvSnesNetDelay,
  kEnvSnesRbPrediction,
  kEnvSnesNetMode,
  kEnvSnesNetSessionId,
  kEnvSnesNetBind,
  kEnvSnesNetPeer,
  kEnvSnesNetTransport,
  // host/savestate_modal.cpp, host/host_main.cpp: the save-state browser
  // drills and the start-up FPS counter.
  kEnvHostOverlaySelftest,
  kEnvHostOverlaySelftestSaveonly,
  kEnvHostOverlaySelftestSaveload,
  kEnvHostOverlaySelftestLoadat,
  kEnvHostOverlaySelftestHold,
  kEnvHostOsdFps,
  // Rewind ring and run-ahead.
  kEnvRewind,
  kEnvRewindDepth,
  kEnvRewindInterval,
  kEnvRunahead,
  // host/runtime_menu_loop.cpp: the in-game menu's unattended drill.
  kEnvHostRuntimeMenuDump,
  kEnvHostRuntimeMenuScript,
  kEnvHostRuntimeMenuSelftest,
  // host/codegen_host_*.cpp: the game rebuild host's project tree, build
  // directory, forced setup and the toolchain release server.
  kEnvCodegenProjectRoot,
  kEnvCodegenBuildDir,
  kEnvCodegenForceSetup,
  kEnvCodegenToolchainServer,
  kEnvCodegenToolchainRepo,
  // launcher/: the launcher's own switches (read where they act, at each use).
  kEnvLauncherScript,
  kEnvLauncherTestHidden,
  kEnvLauncherForceScale,
  kEnvLauncherForceUsableBounds,
  kEnvLauncherNavAlways,
  kEnvLauncherSmokeFrames,
  kEnvLauncherBootTiming,
  kEnvLauncherAppImagePath,
  kEnvLauncherDiscHint,
  kEnvLauncherNetplayLaunch,
  kEnvLauncherPickerSelftest,
  kEnvSwitchCount
};

struct EnvSwitchInfo {
  const char *name;
  EnvSwitchKind kind;
  const char *unset;  // what the reader uses when the switch is unset
  const char *where;  // the files that read it, ", " between them (the build checks them)
  const char *what;   // what the program does with it
  bool user;          // documented for players in README.md (the build checks that too)
};

const EnvSwitchInfo &env_switch_info(EnvSwitchId id);

struct EnvSwitchValue {
  int8_t read;       // 0 until the environment has been read
  uint8_t on;        // by the kind's rule
  const char *text;  // null when unset
};

extern EnvSwitchValue g_env_switches[kEnvSwitchCount];
// Changes whenever a value is set or the table forgotten, so a reader that
// derives state from switches can tell when to derive it again.
extern uint32_t g_env_switch_generation;

void env_switch_read(EnvSwitchId id);

inline const EnvSwitchValue &env_switch(EnvSwitchId id) {
  EnvSwitchValue &v = g_env_switches[id];
  if (!v.read) env_switch_read(id);
  return v;
}
inline bool env_switch_on(EnvSwitchId id) { return env_switch(id).on != 0; }
inline const char *env_switch_text(EnvSwitchId id) { return env_switch(id).text; }

// Reads every switch not read yet (start-up).
void env_switches_read_all();

// Tests: gives a switch a value as if the environment held it (null: unset),
// or forgets every value so the next query reads the environment again.
void env_switch_set(EnvSwitchId id, const char *value);
void env_switches_reset();

// Forgets one value: the next query reads the environment again (the reload
// functions of the modules that read a switch).
void env_switch_forget(EnvSwitchId id);
