// The launcher's text look-up: the language of its texts and a text in it
// (English texts are their own keys), with T(), the one short name every
// page and the online texts draw their labels through (the widget kit's
// header brings it to the pages). The host reaches it through the entry's
// header.
#pragma once

const char *launcher_i18n_language();
const char *launcher_i18n_text(const char *text);

inline const char *T(const char *text) { return launcher_i18n_text(text); }
