// The moderation list's reader: "[ignored]" and "[blocked]" sections of
// "id = label" lines; the label is only a reminder of the player's name and
// is never matched on.
#include "launcher/recomp_moderation.h"

#include <cstdio>
#include <cstring>

namespace {

struct Entry {
  char id[40];
  char name[64];
  int level;
};

Entry s_list[kModerationMaxEntries];
int s_count = 0;
bool s_loaded = false;
char s_path[1024] = "";

char *trim(char *s) {
  while (*s == ' ' || *s == '\t') ++s;
  size_t n = strlen(s);
  while (n && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = 0;
  return s;
}

void copy(char *dst, size_t cap, const char *src) {
  if (dst && cap) snprintf(dst, cap, "%s", src);
}

const Entry *find(const char *id) {
  if (!id || !*id) return nullptr;
  for (int i = 0; i < s_count; ++i)
    if (strcmp(s_list[i].id, id) == 0) return &s_list[i];
  return nullptr;
}

}  // namespace

void recomp_moderation_load(const char *folder) {
  s_count = 0;
  s_loaded = true;
  snprintf(s_path, sizeof s_path, "%s/moderation.ini", folder && *folder ? folder : ".");
  FILE *f = fopen(s_path, "r");
  if (!f) return;
  char line[512];
  int level = 0;  // lines before a known section are ignored
  while (s_count < kModerationMaxEntries && fgets(line, sizeof line, f)) {
    char *s = trim(line);
    if (!*s || *s == '#' || *s == ';') continue;
    if (*s == '[') {
      level = strcmp(s, "[ignored]") == 0 ? 1 : strcmp(s, "[blocked]") == 0 ? 2 : 0;
      continue;
    }
    if (!level) continue;
    char *eq = strchr(s, '=');
    const char *label = "";
    if (eq) {
      *eq = 0;
      label = trim(eq + 1);
    }
    const char *id = trim(s);
    if (!*id || strlen(id) > 39) continue;
    Entry &e = s_list[s_count++];
    copy(e.id, sizeof e.id, id);
    copy(e.name, sizeof e.name, label);
    e.level = level;
  }
  fclose(f);
}

const char *recomp_moderation_path() { return s_loaded ? s_path : ""; }

int recomp_moderation_count() { return s_count; }

int recomp_moderation_get(int index, char *id, size_t id_size, char *name, size_t name_size, int *level) {
  if (index < 0 || index >= s_count) return 0;
  copy(id, id_size, s_list[index].id);
  copy(name, name_size, s_list[index].name);
  if (level) *level = s_list[index].level;
  return 1;
}

int recomp_moderation_level(const char *id) {
  const Entry *e = find(id);
  return e ? e->level : 0;
}

int recomp_moderation_is_ignored(const char *id) { return recomp_moderation_level(id) != 0; }
int recomp_moderation_is_blocked(const char *id) { return recomp_moderation_level(id) == 2; }
