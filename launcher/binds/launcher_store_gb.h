// The Game Boy input store: two keyboard keys for each of the 8 actions of
// the single player, as "keyboard.<action>.<slot>=key:N" lines among the
// Game Boy runtime's other preferences in runtime_prefs.ini. A key drives at
// most one action slot.
#pragma once

constexpr int kGbActions = 8;

// A null path means no file: nothing is read or written.
void rui_gb_binds_init(const char *path);
int rui_gb_binds_get(const char *path, int action);
int rui_gb_binds_get_slot(const char *path, int action, int slot);
void rui_gb_binds_set(const char *path, int action, int code);
void rui_gb_binds_set_slot(const char *path, int action, int slot, int code);
void rui_gb_binds_reset(const char *path);
