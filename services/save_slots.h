// Save files under the save directory: numbered save-state slots, the quick
// slot and the cartridge's save RAM ("save.srm").
//
// Save RAM is written through the platform's one writer of a player's
// file (platform_atomic_write_steps): a temporary file of the write's own,
// committed to disk; the image "save.srm" held is kept as "save.srm.bak" by
// a link (or a copy), and one rename puts the new file in its place, so a
// whole "save.srm" exists at every instant and the ".bak" holds the image
// before the last change written. A "save.srm" that is a symbolic link (a
// save kept in a synced folder) is written through: the file it names is
// replaced, keeping its permission bits, its temporary file and ".bak"
// beside it, and the link stays. Reading falls back to the ".bak" (beside
// the linked file) when "save.srm" is missing, unless the launcher's Clear
// removed it on purpose and left "save.srm.cleared" beside it (the game then
// starts without a save; the first write of save RAM takes the mark away),
// and a file that exists but could not be read (no regular file, or above
// 16 MiB) is never overwritten. A file of the wrong size
// loads as far as it fits and is first kept as it was in "<file>.orig" (or
// ".orig2" ...); when no copy can be made, save RAM is not written back. A
// path that does not fit its buffer fails the operation instead of being
// cut.
//
// One instance owns a saves folder: RtlClaimSaveDir takes an advisory lock
// on the save root for the rest of the run (or takes over the one a restart
// handed on). An instance that finds it held writes no save RAM, save state
// or copy there (loading still works). A save root (or "saves" above it)
// that is no folder (a file, a link to nothing) is said at start-up and by
// every write refused there.
//
// Emulation thread only, while no frame runs; the one other thread is the
// write-back's writer below, which touches nothing but the jobs handed to it.
//
// The battery flush: RtlSramFlushTick writes save RAM the game changed back
// while it runs, about a second after it stopped changing and at most every 3
// s while it keeps changing. The tick only decides and hands a copy of save
// RAM to a writer thread, which makes the write (the newest image waiting
// replaces an older one not yet started); the tick takes each result in a
// later call (what the file holds, the retry after a failure, the count,
// the breadcrumbs), and every write of save RAM from the emulation thread
// (RtlWriteSram, RtlWriteSramChanges, RtlReadSram, RtlReleaseSaveDir) first
// waits for the writes handed over, so the newest image always lands last. The host calls it through HostSramFlushTick
// (host/host_main_loop.cpp) in every iteration of the main loop and in every
// pump of the loops that hold the game (the in-game menu, the save-state
// browser, the rewind strip); the in-game launcher, whose window runs a loop
// of its own, writes a change not yet written as it opens
// (RunInGameLauncher). Shut-down writes only a changed image
// (RtlWriteSramChanges).
#pragma once

#include <cstddef>
#include <cstdint>

// What the launcher's Clear leaves beside the save RAM file it removed
// (after its ".bak" was verified): "<file>.cleared", which tells start-up
// not to take the ".bak" back.
constexpr char kRtlSramClearedSuffix[] = ".cleared";

// Slot number of the quick slot; 0 to 11 are the numbered slots.
constexpr int kRtlQuickSlot = 12;
// Save root and quick-save root hold at most this many characters.
constexpr size_t kRtlSaveRootMax = 95;
// Longest file path built from them.
constexpr size_t kRtlSavePathMax = 127;

// Sets the save root (trailing '/' and '\\' removed, never the first
// character); null or empty restores "saves". Returns 0 and keeps the old
// root when the path is longer than 95 characters.
int RtlSetSaveRoot(const char *path);
const char *RtlSaveRoot();
// The same for the quick slot's directory; null or empty puts the quick
// slot back in the save root.
int RtlSetQuickSaveRoot(const char *path);
const char *RtlQuickSaveRoot();

// Creates "saves" (when a root lies beneath it), the save root and the
// quick-save root. Returns the result of the last creation (0 = created or
// already there, -1 = failed).
int RtlEnsureSaveDir();

// Writes the file name into the buffer and returns the length of the full
// name (as snprintf counts it); a result >= capacity means it did not fit.
int RtlSaveSlotPath(int slot, char *buffer, size_t capacity);
int RtlSramFilePath(char *buffer, size_t capacity);

// Takes the save root for this run (creating it as needed): 1 when this
// instance holds it, or when no lock can be had there at all (the reason is
// printed: also when the save root is no folder); 0 when another instance
// holds it, after printing RtlSaveDirNotice on standard error. A lock the
// in-game launcher's restart handed to this process (TARVEX_SAVES_LOCK_FD) is
// taken over when it is a held lock on the save root itself. The launcher's
// save row asks it too (through the host), before the game starts, so a
// claim taken there lasts the run.
int RtlClaimSaveDir();
// 0 while another instance owns the save root, or while it (or "saves"
// above it) is no folder: nothing is written there.
int RtlSaveDirWritable();
// Why, after RtlSaveDirWritable said 0: "another instance is using saves/;
// this run's battery saves and save states are not written", or "saves is
// not a folder (a file of that name is there); battery saves and save
// states cannot be written there"; else "".
const char *RtlSaveDirNotice();
// The on-screen form RtlClaimSaveDir found: "No saves: another instance
// uses saves/" or "No saves: saves/ is not a folder"; else "".
const char *RtlSaveDirScreenNotice();
// The descriptor of the lock this run holds on the save root (-1 when it
// holds none): the in-game launcher's restart hands it to the restarted
// game, whose RtlClaimSaveDir takes it over (TARVEX_SAVES_LOCK_FD), so the
// folder is held by one of the two at every instant.
int RtlSaveDirLockFd();
// Lets the save root go once the write-back's last write is done (shut-down
// and tests; the end of the process does it otherwise). It closes this run's
// descriptor only: a lock handed on stays held.
void RtlReleaseSaveDir();

// Operation 1 saves the slot, anything else loads it; 1 success, 0 failure.
int RtlSaveLoad(int operation, int slot);

// Fills save RAM from its file at start-up (after the legacy migration).
void RtlReadSram();
// Write save RAM to its file; 1 on success and when there is no save RAM.
int RtlWriteSram();
int RtlTryWriteSram();
// Shut-down's write: only when save RAM differs from what its file holds
// (as read at start-up or last written); 1 when nothing needed writing.
int RtlWriteSramChanges();
// Save RAM written back while the game runs, through RtlWriteSram, so that
// a crash or a kill keeps what the guest saved. A change is written once save
// RAM has been unchanged for kRtlSramQuietMs, or, while it keeps changing,
// kRtlSramGapMs after the first change not yet written; two writes are never
// less than kRtlSramGapMs apart, and nothing is written while it does not
// change. A failed write is tried again kRtlSramRetryMs later at the soonest.
// The host calls the tick between frames with its clock in milliseconds; it
// returns 1 when it handed a write to the writer thread (which may finish it
// later). RtlReadSram takes the image it starts from.
constexpr uint64_t kRtlSramQuietMs = 1000;
constexpr uint64_t kRtlSramGapMs = 3000;
constexpr uint64_t kRtlSramRetryMs = 30000;
int RtlSramFlushTick(uint64_t now_ms);
// Waits until the writer thread has finished every write handed to it and
// takes their results into the write-back's bookkeeping (tests; the writes
// of save RAM above wait so themselves).
void RtlSramFlushWait();
// Writes the tick handed over that reached the file since save RAM was read
// (those finished so far).
unsigned RtlSramFlushCount();

// Copies "saves/<title>.srm" to the save RAM file once, when no save RAM file
// (nor its ".bak") exists yet. Returns 1 when it copied.
int RtlMigrateLegacySram(const char *title);

// Forgets what the last RtlReadSram learnt about an unreadable file, and
// the write-back's state: a write not yet started is dropped, one under way
// is waited for (tests).
void rtl_save_slots_reset_state();
