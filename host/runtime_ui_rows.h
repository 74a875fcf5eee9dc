// Rows of the in-game menu as the host's menu, the launcher and the title
// share them; the records are defined in the launcher's layer, below the host.
#pragma once

#include "launcher/model/launcher_ui_rows.h"
