// headless_run: runs a ROM image for N frames interpreter-only, with no window
// and no audio device, optionally with scripted pad input, and writes the
// last frame as a BMP, work RAM as a binary file and everything the S-DSP
// produced as a WAV file. The harness of the integration tests and the frame
// benchmark; it uses only the program's own libraries.
//
//   headless_run ROM [--frames N] [--script FILE] [--pad FRAME:WORD]...
//                [--bmp FILE] [--wram FILE] [--wav FILE]
//                [--driver title|beam|generic] [--normal-timing]
//
// A script holds "FRAME WORD" lines (C notation, '#' starts a comment): from
// frame FRAME (counted from 0) on, the input word is WORD (bits 0-11 pad 1,
// 12-23 pad 2). --pad adds one such line.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/apu_pacing.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/generic_frame_driver.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/common_rtl.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/dsp.h"
#include "snes/snes.h"
#include "snes/video/frame_present.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"
#include "title/host_contract.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 224;
// The frame buffer gets 240 rows, 16 more than the 224 that the BMP takes from its top.
constexpr int kFbRows = 240;
constexpr uint32_t kDspRate = 32000;  // 1.024 MHz / 32

// One input change. The word replaces the whole previous input, so buttons still held must be
// repeated in it.
struct PadStep {
  long frame;
  uint32_t word;
};

// An empty bmp, wram or wav path means that output is skipped. An empty rom makes parse_args fail.
struct Options {
  std::string rom;
  long frames = 60;
  std::vector<PadStep> pads;
  std::string bmp, wram, wav;
  std::string driver = "title";
  bool extended = true;
};

void usage() {
  fprintf(stderr,
          "usage: headless_run ROM [--frames N] [--script FILE] [--pad FRAME:WORD]...\n"
          "                    [--bmp FILE] [--wram FILE] [--wav FILE]\n"
          "                    [--driver title|beam|generic] [--normal-timing]\n");
}

// Accepts a whole string holding one non-negative number and leaves *out untouched on failure.
// Base 0 reads C notation, so "0x10" gives 16 and "010" gives 8.
bool parse_number(const char *s, long *out) {
  if (!s || !*s) return false;
  // strtol sets errno on overflow but does not clear it on success, so an old error would reject a
  // good number.
  errno = 0;
  char *end = nullptr;
  long v = strtol(s, &end, 0);
  if (errno || *end || v < 0) return false;
  *out = v;
  return true;
}

// Splits at the first colon, space or tab, then skips further blanks: "120:0x1000" gives frame 120
// and word 0x1000. Text left after the word, as in "1 2 3", fails in parse_number. The output is
// written only once both halves are good.
bool parse_pad(const char *text, PadStep *out) {
  // Work on a copy, since the split and the trimming write terminators into the text. The caller's
  // string is const.
  char buf[128];
  snprintf(buf, sizeof buf, "%s", text);
  char *sep = strpbrk(buf, ": \t");
  if (!sep) return false;
  *sep = 0;
  char *word = sep + 1;
  while (*word == ' ' || *word == '\t') word++;
  char *end = word + strlen(word);
  while (end > word && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) *--end = 0;
  long frame = 0, w = 0;
  if (!parse_number(buf, &frame) || !parse_number(word, &w) || w > 0xFFFFFFFFL) return false;
  out->frame = frame;
  out->word = (uint32_t)w;
  return true;
}

bool read_script(const std::string &path, std::vector<PadStep> *pads) {
  std::vector<uint8_t> data;
  if (!platform_read_file(path, &data, 1u << 20)) {
    fprintf(stderr, "headless_run: cannot read script %s\n", path.c_str());
    return false;
  }
  std::string text(data.begin(), data.end());
  size_t pos = 0;
  int line_no = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    // After a last line without a newline, going one past the end stops the loop. A file that ends
    // in a newline yields one more empty line, which is skipped as blank.
    pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
    line_no++;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    // Blank and comment-only lines are skipped here but still counted, so error messages give the
    // true line number. Including '\r' makes empty CRLF lines count as blank.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    size_t first = line.find_first_not_of(" \t");
    PadStep step;
    if (!parse_pad(line.c_str() + first, &step)) {
      fprintf(stderr, "headless_run: %s:%d: expected \"FRAME WORD\"\n", path.c_str(), line_no);
      return false;
    }
    pads->push_back(step);
  }
  return true;
}

// Returns -1 when the run should go on. Otherwise the result is the exit code: 0 after help, 2 for
// bad arguments.
int parse_args(int argc, char **argv, Options *o) {
  struct FileOption {
    const char *name;
    std::string *field;
  };
  const FileOption kFileOptions[] = {{"--bmp", &o->bmp}, {"--wram", &o->wram}, {"--wav", &o->wav}};
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    // Captures i by reference, so taking a value also moves the loop past it and it is not parsed
    // as an option. The next argument is taken even if it begins with a dash.
    auto value = [&](const char *name) -> const char * {
      if (i + 1 >= argc) {
        fprintf(stderr, "headless_run: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    const FileOption *file = nullptr;
    for (const FileOption &f : kFileOptions)
      if (strcmp(a, f.name) == 0) file = &f;
    if (file) {
      const char *v = value(a);
      if (!v) return 2;
      *file->field = v;
    } else if (strcmp(a, "--frames") == 0) {
      const char *v = value(a);
      if (!v || !parse_number(v, &o->frames)) return 2;
    } else if (strcmp(a, "--script") == 0) {
      const char *v = value(a);
      if (!v || !read_script(v, &o->pads)) return 2;
    } else if (strcmp(a, "--pad") == 0) {
      const char *v = value(a);
      PadStep s;
      if (!v || !parse_pad(v, &s)) {
        fprintf(stderr, "headless_run: --pad expects FRAME:WORD\n");
        return 2;
      }
      o->pads.push_back(s);
    } else if (strcmp(a, "--driver") == 0) {
      const char *v = value(a);
      if (!v) return 2;
      o->driver = v;
      if (o->driver != "title" && o->driver != "beam" && o->driver != "generic") {
        fprintf(stderr, "headless_run: unknown driver %s\n", v);
        return 2;
      }
    } else if (strcmp(a, "--normal-timing") == 0) {
      o->extended = false;
    } else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      usage();
      return 0;
    } else if (a[0] == '-' || !o->rom.empty()) {
      // Reached by an unknown option or by a second ROM path.
      fprintf(stderr, "headless_run: unexpected argument %s\n", a);
      usage();
      return 2;
    } else {
      o->rom = a;
    }
  }
  if (o->rom.empty()) {
    usage();
    return 2;
  }
  // main walks the steps once in frame order. The stable sort keeps argument order for equal
  // frames, so the later one wins: "--pad 10:1 --pad 10:2" gives word 2 from frame 10.
  std::stable_sort(o->pads.begin(), o->pads.end(),
                   [](const PadStep &x, const PadStep &y) { return x.frame < y.frame; });
  return -1;
}

// Emits the low byte first on a host of either byte order: 0x1234 becomes 34 12.
void put_le16(std::vector<uint8_t> &b, uint16_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}

void put_le32(std::vector<uint8_t> &b, uint32_t v) {
  put_le16(b, (uint16_t)v);
  put_le16(b, (uint16_t)(v >> 16));
}

bool write_file(const std::string &path, const void *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  // Close first, so the file is closed even after a short write. Buffered data may only reach the
  // disk here, so a failed close counts as a failed write.
  ok = fclose(f) == 0 && ok;
  return ok;
}

// Takes interleaved left and right samples and builds the 44-byte header and the data in memory
// before writing.
bool write_wav(const std::string &path, const std::vector<int16_t> &samples) {
  const uint32_t data_bytes = (uint32_t)(samples.size() * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + data_bytes);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte tag and length, hence 44 - 8 = 36. One stereo pair is
  // 4 data bytes and gives 40.
  put_le32(b, 36 + data_bytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le32(b, 16);
  put_le16(b, 1);  // PCM
  put_le16(b, 2);  // stereo
  put_le32(b, kDspRate);
  // Bytes per second: 4 bytes per stereo pair, so 32000 * 4 = 128000.
  put_le32(b, kDspRate * 4);
  put_le16(b, 4);
  put_le16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put_le32(b, data_bytes);
  for (int16_t s : samples) put_le16(b, (uint16_t)s);
  return write_file(path, b.data(), b.size());
}

// Everything the S-DSP produced since the last call.
void drain_audio(std::vector<int16_t> *out) {
  Snes *snes = g_snes;
  if (!snes || !snes->apu || !snes->apu->dsp) return;
  int16_t buf[2 * 1024];
  // The lock is held until the DSP has no more to give, so the early return above must stay before
  // it.
  RtlApuLock();
  for (;;) {
    int n = dsp_getSamples(snes->apu->dsp, buf, 1024);
    if (n <= 0) break;
    // n counts stereo pairs, so 2 * n values are appended. The buffer holds 1024 pairs.
    out->insert(out->end(), buf, buf + 2 * n);
  }
  RtlApuUnlock();
}

// Static because pick_driver returns its address, which main registers and uses through the whole
// run.
RtlGameInfo s_beam_info = {};

const RtlGameInfo *pick_driver(const std::string &name) {
  if (name == "generic") return snes_generic_frame_driver_game_info(nullptr);
  if (name == "beam") {
    s_beam_info.title = "headless";
    s_beam_info.run_frame = snes_beam_frame_driver_run_frame;
    s_beam_info.draw_ppu_frame = snes_beam_frame_driver_draw_ppu_frame;
    s_beam_info.save_prefix = "save";
    s_beam_info.session_reset = snes_beam_frame_driver_reset;
    return &s_beam_info;
  }
  // "title" ends up here; parse_args has already refused unknown names.
  return &kGameInfo;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  int rc = parse_args(argc, argv, &o);
  if (rc >= 0) return rc;

  std::vector<uint8_t> rom;
  if (!platform_read_file(o.rom, &rom, kSnesRomMaxImage)) {
    fprintf(stderr, "headless_run: cannot read %s\n", o.rom.c_str());
    return 1;
  }
  const RtlGameInfo *info = pick_driver(o.driver);
  RtlRegisterGame(info);
  if (!SnesInit(rom.data(), rom.size())) {
    fprintf(stderr, "headless_run: unable to load rom %s\n", o.rom.c_str());
    return 1;
  }
  // Interpreter-only, whatever the image.
  cpu_select_interpreted_program();
  if (info->session_reset) info->session_reset();
  if (o.extended) RtlEnableExtendedFrameTiming();

  std::vector<uint32_t> fb((size_t)kFbRows * kWidth, 0);
  std::vector<int16_t> audio;
  size_t next_pad = 0;
  uint32_t word = 0;
  // With --frames 0 nothing is drawn, and the outputs are still written, the BMP from the zeroed
  // buffer.
  for (long frame = 0; frame < o.frames; frame++) {
    while (next_pad < o.pads.size() && o.pads[next_pad].frame <= frame) word = o.pads[next_pad++].word;
    // Each frame draws into the same buffer, so after the loop it holds the last one. A row is 256
    // * 4 = 1024 bytes.
    PpuBeginDrawing(g_snes->ppu, fb.data(), (size_t)kWidth * 4, kPpuRenderLineCompositor);
    PpuSetExtraSpace(g_snes->ppu, 0);
    // Bit 30 is set on every frame, outside the pad bits 0-23.
    RtlRunFrame(word | 0x40000000u);
    if (info->draw_ppu_frame) info->draw_ppu_frame();
    // Draining after each frame keeps the samples in order. Without --wav nothing is collected and
    // the summary reports 0 audio frames.
    if (!o.wav.empty()) drain_audio(&audio);
  }

  // A failed output does not stop the others; it only turns the exit code into 1.
  bool ok = true;
  if (!o.bmp.empty() && !RtlWriteFrameBmp(o.bmp.c_str(), fb.data(), kWidth, kHeight)) {
    fprintf(stderr, "headless_run: cannot write %s\n", o.bmp.c_str());
    ok = false;
  }
  if (!o.wram.empty() && !write_file(o.wram, g_ram, sizeof g_ram)) {
    fprintf(stderr, "headless_run: cannot write %s\n", o.wram.c_str());
    ok = false;
  }
  if (!o.wav.empty() && !write_wav(o.wav, audio)) {
    fprintf(stderr, "headless_run: cannot write %s\n", o.wav.c_str());
    ok = false;
  }
  // The title and beam choices both report the beam driver's resume address.
  const uint32_t resume =
      o.driver == "generic" ? snes_generic_frame_driver_resume_pc() : snes_beam_frame_driver_resume_pc();
  printf("headless_run: %ld frames, resume $%06X, master clock %llu, %zu audio frames\n", o.frames,
         resume, (unsigned long long)g_cpu.master_clock, audio.size() / 2);
  return ok ? 0 : 1;
}
