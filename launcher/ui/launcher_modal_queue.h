// Turns for the modals that open themselves from a request that lasts
// (a flag, a pending offer, a missing file). Dear ImGui keeps one modal per
// level: a second one opened beside it closes the first, and two requests
// that both last would then trade places every frame, each reopened in
// turn, so neither could be used. Such modals ask for their turn instead:
// one shows at a time, the others wait in the order they were first asked
// for (in drawing order within a frame), and a modal that some other code
// opened directly (the setup progress, the file browser, the shell's
// confirmations) is left showing until it closes.
#pragma once

#include <string>
#include <vector>

// Called every frame by a modal with whether it is wanted now: true when
// it may open (or stay open) this frame. A modal that stops asking (its
// request cleared, or its page no longer drawn) leaves the queue.
bool modal_turn(const char *name, bool wanted);
// The waiting modals, first the one whose turn it is (tests).
std::vector<std::string> modal_queue_names();
void modal_queue_reset();
