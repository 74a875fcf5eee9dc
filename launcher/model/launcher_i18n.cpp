// The launcher's text lookup: this title ships its texts in English only, so
// a text is its own translation. Kept apart from the entry so that pages and
// their tests link without the launcher's run.
#include "launcher/model/launcher_i18n.h"

const char *launcher_i18n_language() { return "en"; }

const char *launcher_i18n_text(const char *text) { return text ? text : ""; }
