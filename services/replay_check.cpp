// Reading a recorded replay back to check a later run's input and frame hashes against it.
#include "services/replay_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// A decimal or hexadecimal field of exactly the digits given, ended by a
// space or the line's end.
bool take_number(const char **p, const char *end, int base, uint32_t *out) {
  const char *s = *p;
  uint64_t v = 0;
  int digits = 0;
  while (s < end && *s != ' ') {
    int d;
    char c = *s;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * (uint64_t)base + (uint64_t)d;
    if (v > 0xFFFFFFFFull || ++digits > 10) return false;
    ++s;
  }
  if (digits == 0 || (base == 16 && digits != 8)) return false;
  if (s < end) ++s;  // the space
  *p = s;
  *out = (uint32_t)v;
  return true;
}

ReplayFrameRecord *record_for(ReplayRecording *r, uint32_t frame, std::string *why) {
  if (!r->frames.empty() && r->frames.back().frame == frame) return &r->frames.back();
  if (!r->frames.empty() && r->frames.back().frame > frame) {
    *why = "frame " + std::to_string(frame) + " is out of order";
    return nullptr;
  }
  r->frames.push_back(ReplayFrameRecord{frame, false, 0, false, {0, 0, 0, 0}});
  return &r->frames.back();
}

}  // namespace

bool replay_recording_read(const char *path, ReplayRecording *out, std::string *why) {
  out->frames.clear();
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path, &bytes, kReplayFileCap)) {
    *why = errno == EFBIG ? "the replay is larger than its cap" : std::string("cannot read the replay: ") + strerror(errno);
    return false;
  }
  const char *p = (const char *)bytes.data();
  const char *end = p + bytes.size();
  size_t line_number = 0;
  while (p < end) {
    const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
    const char *line_end = nl ? nl : end;
    ++line_number;
    const char *s = p;
    p = nl ? nl + 1 : end;
    if (line_end - s < 2 || s[1] != ' ' || (s[0] != 'I' && s[0] != 'H')) continue;
    const char kind = s[0];
    s += 2;
    uint32_t frame = 0;
    bool ok = take_number(&s, line_end, 10, &frame);
    ReplayFrameRecord *rec = nullptr;
    if (ok && !(rec = record_for(out, frame, why))) {
      *why = "line " + std::to_string(line_number) + ": " + *why;
      return false;
    }
    if (ok && kind == 'I') {
      ok = !rec->has_input && take_number(&s, line_end, 16, &rec->input) && s == line_end;
      rec->has_input = true;
    } else if (ok) {
      for (int i = 0; ok && i < 4; ++i) ok = take_number(&s, line_end, 16, &rec->hashes[i]);
      ok = ok && !rec->has_hashes && s == line_end;
      rec->has_hashes = true;
    }
    if (!ok) {
      *why = "line " + std::to_string(line_number) + " is malformed";
      out->frames.clear();
      return false;
    }
  }
  return true;
}

const ReplayFrameRecord *replay_recording_find(const ReplayRecording &r, uint32_t frame) {
  auto it = std::lower_bound(r.frames.begin(), r.frames.end(), frame,
                             [](const ReplayFrameRecord &a, uint32_t f) { return a.frame < f; });
  return it != r.frames.end() && it->frame == frame ? &*it : nullptr;
}
