// What the desktop main module's files share among themselves (start-up,
// the main loop, the post-mortem report), and the entry points of the
// launcher and the mod runtime as the host reaches them (declared by those
// layers). The host's lower files take the loop record from host/host_loop.h
// and the clock from host/desktop_api.h, not from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/host_loop.h"
#include "launcher/launcher_entry.h"
#include "mods/mod_runtime_entry.h"

// ---- Post-mortem report and crash hooks ----
// Writes last_run_report.json; exception_pointers is a crash handler's
// record (null outside one).
void recomp_post_mortem_dump(const char *reason, void *exception_pointers);
// The title's own members of the report, written through the signal-safe
// writer (null: none).
struct SafeWriter;
typedef void (*PostMortemSectionFn)(SafeWriter *writer);
void recomp_post_mortem_set_game_section(PostMortemSectionFn section);
void post_mortem_atexit();
// A run that ends at its command line writes no report at exit: it wrote
// nothing, not even into the working directory.
void post_mortem_no_report_at_exit();
// The abort signal's handler: prints, writes the report with reason "signal"
// and ends with 128 + the signal.
void crash_handler(int sig);
// The crash handlers (abort and the faults, on an alternate signal stack)
// and the at-exit writer.
void host_install_crash_hooks();

// ---- Start-up steps ----
struct DesktopGameDescriptor;
// Stores the descriptor's expected SHA-256 and CRC-32 when both parse.
void HostParseRomIdentity(const DesktopGameDescriptor *game);
// config.ini in the working directory or up to two parents above it.
void HostSearchConfigUpward();
// The run's directory, made the working directory and pinned for the files
// named later: with --config (config_path) the directory of that file;
// otherwise the program's directory when it can be written there, else the
// working directory or the parent where config.ini is found; a missing
// config.ini is then generated there.
void HostSettleRunDirectory(const DesktopGameDescriptor *game, const char *config_path);
// Window size from the configuration, scale and frame width.
void HostStartWindowSize(const DesktopGameDescriptor *game, int *width, int *height);
// Out-of-range audio settings and the window scale.
void HostClampStartupSettings();

// ---- Main loop ----
void HostMainLoop(HostLoop *loop);
// Profiling set-up from the environment, and its reports at the end.
void HostProfileSetup(HostLoop *loop);
void HostProfileFinish(HostLoop *loop);
void HostProfileSummary(const HostLoop *loop);
