// Disc sets: the current disc, each disc's chosen path (with an SBI file
// resolved to its disc image by the host) and the sibling autofill that
// finds the other discs of a set from the name of one that was found.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"

namespace {

bool is_sbi(const char *path) {
  const size_t n = path ? strlen(path) : 0;
  return n >= 4 && path[n - 4] == '.' && lps_streq_ci(path + n - 3, "sbi");
}

// The slot's number as the set declares it (index + 1 below 1).
int slot_number(const LauncherModel *m, int i) {
  const int n = m->disc_table ? m->disc_table[i].number : 0;
  return n >= 1 ? n : i + 1;
}

// The source path with every "<word><sep><from>" not followed by a digit
// (the word's letters in any case) rewritten to the source's own word and
// separator and `to`; empty when nothing matched or the result would not
// fit in 511 characters.
std::string renumber(const std::string &src, const char *word, const char *sep, int from, int to) {
  const std::string digits = std::to_string(from);
  const size_t wl = strlen(word), sl = strlen(sep);
  const size_t pl = wl + sl + digits.size();
  std::string out;
  int replaced = 0;
  for (size_t i = 0; i < src.size();) {
    bool hit = i + pl <= src.size();
    for (size_t k = 0; hit && k < wl; k++) hit = tolower((unsigned char)src[i + k]) == word[k];
    hit = hit && src.compare(i + wl, sl, sep) == 0 && src.compare(i + wl + sl, digits.size(), digits) == 0 &&
          (i + pl == src.size() || !isdigit((unsigned char)src[i + pl]));
    if (hit) {
      out.append(src, i, wl + sl);
      out += std::to_string(to);
      i += pl;
      replaced++;
    } else {
      out += src[i++];
    }
  }
  if (!replaced || out.size() > 511) return "";
  return out;
}

}  // namespace

void launcher_model_select_disc(LauncherModel *m, int i) {
  if (!m || i < 0 || i >= m->disc_count || i == m->disc_selected) return;
  m->disc_selected = i;
  launcher_model_set_rom(m, launcher_model_disc_path(m, i));
}

void launcher_model_set_disc_path(LauncherModel *m, int i, const char *path) {
  if (!m || i < 0 || i >= m->disc_count) return;
  char resolved[512] = {};
  if (is_sbi(path)) {
    static const char kSbiFirst[] = "Select a supported disc first, then select its matching SBI file.";
    const char *image = launcher_model_disc_path(m, i);
    if (!m->disc_table || !launcher_model_disc_ready(m, i)) {
      lm_copy(m->error_text, sizeof m->error_text, kSbiFirst);
      return;
    }
    m->error_text[0] = 0;
    if (!image[0] || !m->host.sbi_resolve) {
      lm_copy(m->error_text, sizeof m->error_text, kSbiFirst);
      return;
    }
    // The host's message (if any) stays in the media message.
    if (!m->host.sbi_resolve(image, path, resolved, sizeof resolved, m->error_text, sizeof m->error_text)) return;
    resolved[sizeof resolved - 1] = 0;
    path = resolved;
  }
  lm_copy(m->disc_paths[i], sizeof m->disc_paths[i], path ? path : "");
  if (i == m->disc_selected) launcher_model_set_rom(m, launcher_model_disc_path(m, i));
}

int launcher_model_autofill_sibling_discs(LauncherModel *m) {
  if (!m || m->disc_count < 2) return 0;
  int source = -1;
  for (int i = 0; i < m->disc_count && source < 0; i++)
    if (launcher_model_disc_ready(m, i)) source = i;
  if (source < 0) return 0;
  const std::string src = launcher_model_disc_path(m, source);
  const int from = slot_number(m, source);
  static const char *const kWords[2] = {"disc", "cd"};
  static const char *const kSeps[2] = {" ", ""};
  int filled = 0;
  for (int i = 0; i < m->disc_count; i++) {
    if (i == source || launcher_model_disc_ready(m, i)) continue;
    const int to = slot_number(m, i);
    if (to == from) continue;  // two rows of one number never fill each other
    bool done = false;
    for (int w = 0; w < 2 && !done; w++) {
      for (int s = 0; s < 2 && !done; s++) {
        const std::string cand = renumber(src, kWords[w], kSeps[s], from, to);
        if (cand.empty()) continue;
        FILE *f = fopen(cand.c_str(), "rb");
        if (!f) continue;
        fclose(f);
        launcher_model_set_disc_path(m, i, cand.c_str());
        filled++;
        done = true;
      }
    }
  }
  return filled;
}
