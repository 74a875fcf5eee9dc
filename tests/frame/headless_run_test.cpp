// The test cartridges run whole through tools/headless_run (as its own
// process): work-RAM results, the picture, the sound and scripted pads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "conform_report.h"
#include "platform/platform.h"
#include "support/interp_selftest_expect.h"
#include "support/rom_builder.h"
#include "support/test_carts.h"
#include "support/test_files.h"

namespace {

std::string scratch(const std::string &name) {
  return std::string("headless_") + std::to_string(getpid()) + "_" + name;
}

int run_tool(std::vector<std::string> args, std::string *out = nullptr) {
  args.insert(args.begin(), KVL_HEADLESS_RUN);
  std::string captured;
  int rc = platform_run_capture(args, &captured);
  if (out) *out = captured;
  return rc;
}

std::vector<uint8_t> read_all(const std::string &path) {
  std::vector<uint8_t> data;
  EXPECT_TRUE(platform_read_file(path, &data, 64u << 20)) << path;
  return data;
}

uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return (uint32_t)le16(p) | (uint32_t)le16(p + 2) << 16; }

// ---- Interpreter self-test ----

TEST(HeadlessRun, InterpreterSelfTestOnTheConsolesBus) {
  // On the console the cartridge asks the hardware for its NMIs and IRQs
  // (the doorbell of its test bus rings nothing), so every check runs and
  // records what the interpreter over the flat test bus records.
  const std::string wram = scratch("selftest.bin");
  ASSERT_EQ(run_tool({test_rom_path("interp_selftest"), "--frames", "40", "--wram", wram}), 0);
  const std::vector<uint8_t> ram = read_all(wram);
  ASSERT_EQ(ram.size(), 131072u);
  EXPECT_EQ(std::string((const char *)&ram[interp_selftest::kDone - 0x7E0000], 2), "OK");
  std::set<int> slots;
  for (const interp_selftest::Expect &e : interp_selftest::kExpected) {
    SCOPED_TRACE(testing::Message() << "slot " << e.slot << ": " << e.what);
    slots.insert(e.slot);
    const uint8_t *r = &ram[interp_selftest::kResults - 0x7E0000 + 4 * e.slot];
    ASSERT_EQ(r[3], 0xA5) << "not recorded";
    EXPECT_EQ(le16(r), e.value);
    EXPECT_EQ(r[2], e.p);
  }
  for (int slot = 0; slot < 256; slot++) {
    if (ram[interp_selftest::kResults - 0x7E0000 + 4 * slot + 3] == 0xA5) {
      EXPECT_TRUE(slots.count(slot)) << "slot " << slot << " has no expectation";
    }
  }
  unlink(wram.c_str());
}

// ---- Compositor cartridge ----

TEST(HeadlessRun, Mode1CartridgeDrawsItsPicture) {
  const std::string bmp = scratch("mode1.bmp");
  ASSERT_EQ(run_tool({test_rom_path("ppu_mode1"), "--frames", "3", "--bmp", bmp}), 0);
  const std::vector<uint8_t> f = read_all(bmp);
  ASSERT_GE(f.size(), 54u + 256u * 224u * 4u);
  ASSERT_EQ(f[0], 'B');
  ASSERT_EQ(f[1], 'M');
  const uint32_t off = le32(&f[10]);
  ASSERT_EQ((int32_t)le32(&f[18]), 256);
  ASSERT_EQ((int32_t)le32(&f[22]), -224);  // top-down
  int mismatches = 0;
  for (int line = 1; line <= 224; line++) {
    for (int x = 0; x < 256; x++) {
      const uint8_t *p = &f[off + ((size_t)(line - 1) * 256 + x) * 4];
      const uint32_t got = (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
      if (got != mode1_pixel(line, x) && mismatches++ < 5)
        ADD_FAILURE() << "line " << line << " column " << x << ": 0x" << std::hex << got << " want 0x"
                      << mode1_pixel(line, x);
    }
  }
  EXPECT_EQ(mismatches, 0);
  // A few spelled out.
  auto px = [&](int line, int x) {
    const uint8_t *p = &f[off + ((size_t)(line - 1) * 256 + x) * 4];
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
  };
  EXPECT_EQ(px(1, 0), 0x180000u);
  EXPECT_EQ(px(1, 8), 0xFF0000u);
  EXPECT_EQ(px(12, 1), 0x003900u);
  EXPECT_EQ(px(200, 200), 0x0000A5u);
  unlink(bmp.c_str());
}

// ---- Super FX cartridge ----

TEST(HeadlessRun, SuperFxPolygonIsOnTheScreen) {
  // superfx_poly.s: rows 4-43 of the GSU screen hold a triangle of colour 5
  // (red 5) between 8.8 edges from x = 60 stepping -0.75 and +1.25 a row.
  const std::string bmp = scratch("poly.bmp");
  ASSERT_EQ(run_tool({test_rom_path("superfx_poly"), "--frames", "4", "--bmp", bmp}), 0);
  const std::vector<uint8_t> f = read_all(bmp);
  ASSERT_GE(f.size(), 54u + 256u * 224u * 4u);
  const uint32_t off = le32(&f[10]);
  int mismatches = 0, lit = 0;
  for (int y = 0; y < 224; y++) {
    for (int x = 0; x < 256; x++) {
      bool in = false;
      if (y >= 4 && y < 44) {
        const int row = y - 4;
        in = x >= (((60 << 8) - 0xC0 * row) >> 8) && x <= (((60 << 8) + 0x140 * row) >> 8);
      }
      const uint8_t *p = &f[off + ((size_t)y * 256 + x) * 4];
      const uint32_t got = (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
      const uint32_t want = in ? 0x290000u : 0u;
      lit += in;
      if (got != want && mismatches++ < 5)
        ADD_FAILURE() << "row " << y << " column " << x << ": 0x" << std::hex << got << " want 0x" << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(lit, 1000);
  unlink(bmp.c_str());
}

// ---- Sound ----

TEST(HeadlessRun, UploadedSoundProgramPlaysItsTone) {
  const std::string wav = scratch("tone.wav"), wram = scratch("tone.bin");
  ASSERT_EQ(run_tool({test_rom_path("apu_tone"), "--frames", "20", "--wav", wav, "--wram", wram}), 0);
  const std::vector<uint8_t> ram = read_all(wram);
  ASSERT_EQ(ram.size(), 131072u);
  EXPECT_EQ(std::string((const char *)ram.data(), 4), "TONE");
  const std::vector<uint8_t> f = read_all(wav);
  ASSERT_GE(f.size(), 44u);
  ASSERT_EQ(std::string((const char *)f.data(), 4), "RIFF");
  ASSERT_EQ(std::string((const char *)&f[8], 8), "WAVEfmt ");
  EXPECT_EQ(le16(&f[22]), 2);          // stereo
  EXPECT_EQ(le32(&f[24]), 32000u);     // the S-DSP rate
  EXPECT_EQ(le16(&f[34]), 16);
  ASSERT_EQ(le32(&f[40]), f.size() - 44);
  const size_t frames = (f.size() - 44) / 4;
  EXPECT_GE(frames, 19u * 534u);
  std::vector<int> left(frames);
  int peak = 0;
  for (size_t i = 0; i < frames; i++) {
    left[i] = (int16_t)le16(&f[44 + 4 * i]);
    peak = std::max(peak, std::abs(left[i]));
    EXPECT_EQ(left[i], (int16_t)le16(&f[44 + 4 * i + 2])) << "centred voice: both sides alike";
    if (left[i] != (int16_t)le16(&f[44 + 4 * i + 2])) break;
  }
  EXPECT_GT(peak, 4000);
  // Rising zero crossings, one every 16 samples once the voice runs.
  std::map<size_t, int> periods;
  size_t last = 0;
  int crossings = 0;
  for (size_t i = 1; i < frames; i++) {
    if (left[i - 1] < 0 && left[i] >= 0) {
      if (last) periods[i - last]++;
      last = i;
      crossings++;
    }
  }
  EXPECT_GT(crossings, 500);
  ASSERT_EQ(periods.size(), 1u) << "periods vary";
  EXPECT_EQ(periods.begin()->first, 16u);
  unlink(wav.c_str());
  unlink(wram.c_str());
}

// ---- SA-1 conformance cartridge ----

// tests/roms/sa1_conform.s checks the SA-1 case by case against its public
// register documentation and leaves a verdict, the eight bytes it observed
// and a cell on the screen for every case.
struct Sa1Case {
  const char *what;
  // Empty: the case passes. Otherwise a known departure: the chip follows
  // its own design there, and these are the bytes it gives instead.
  std::vector<uint8_t> departure;
};

const Sa1Case kSa1Cases[] = {
    {"signed multiply", {}},
    {"signed divide", {}},
    {"divide by an unsigned divisor", {}},
    {"divide by zero gives 0", {}},
    {"cumulative sum", {}},
    {"cumulative sum overflow flag", {}},
    {"bit reader width 1", {}},
    {"bit reader width 2", {}},
    {"bit reader width 3", {}},
    {"bit reader width 4", {}},
    {"bit reader width 5", {}},
    {"bit reader width 6", {}},
    {"bit reader width 7", {}},
    {"bit reader width 8", {}},
    {"bit reader width 9", {}},
    {"bit reader width 10", {}},
    {"bit reader width 11", {}},
    {"bit reader width 12", {}},
    {"bit reader width 13", {}},
    {"bit reader width 14", {}},
    {"bit reader width 15", {}},
    {"bit reader width 16", {}},
    {"DMA ROM to I-RAM", {}},
    {"DMA ROM to BW-RAM", {}},
    {"DMA BW-RAM to I-RAM", {}},
    {"DMA I-RAM to BW-RAM", {}},
    {"character conversion 2, 2 bits", {}},
    {"character conversion 2, 4 bits", {}},
    {"character conversion 2, 8 bits", {}},
    {"BW-RAM bitmap view, 4 bits", {}},
    {"BW-RAM bitmap view, 2 bits", {}},
    {"H timer IRQ", {}},
    {"V timer IRQ", {}},
    {"character conversion 1, 2 bits", {}},
    {"character conversion 1, 4 bits", {}},
    {"character conversion 1, 8 bits", {}},
    {"IRQ and message to the SA-1", {}},
    {"NMI and message to the SA-1", {}},
    {"IRQ and message to the main CPU", {}},
    {"main CPU vectors substituted", {}},
    {"main CPU NMI and IRQ through the substituted vectors", {}},
    // The documentation has an interrupt request last while its flag is set
    // and enabled, so clearing the flag through $220B ends it. The chip
    // keeps the core's IRQ line raised until the core takes an IRQ, even
    // after the flag was cleared, so a handler that clears the flag early
    // and returns is entered once more (with no flag left to see).
    {"DMA IRQ taken by the SA-1 once", {0x02, 0x00, 0x00, 0x04, 0, 0, 0, 0}},
    {"conversion IRQ taken by the main CPU", {}},
    {"linear timer H IRQ at dot 400", {}},
};

TEST(HeadlessRun, Sa1ConformanceCartridge) {
  const std::string wram = scratch("sa1_conform.bin");
  const std::string bmp = scratch("sa1_conform.bmp");
  ASSERT_EQ(run_tool({test_rom_path("sa1_conform"), "--frames", "300", "--wram", wram, "--bmp", bmp}), 0);
  const ConformLayout layout = {
      [](size_t i) { return ConformPixel{(2 + 3 * (int)(i % 8)) * 8 + 8, (4 + 2 * (int)(i / 8)) * 8 + 4}; },
      // Between the cells the screen stays black.
      {4, 20}};
  check_conform_report(
      read_all(wram), read_all(bmp), sizeof(kSa1Cases) / sizeof(kSa1Cases[0]),
      [](size_t i) { return kSa1Cases[i].what; }, layout, [](size_t i, uint8_t verdict, const uint8_t *seen) {
        const Sa1Case &c = kSa1Cases[i];
        if (c.departure.empty()) {
          EXPECT_EQ(verdict, 0x01) << "failed";
        } else {
          EXPECT_EQ(verdict, 0xFF) << "a known departure that now passes";
          EXPECT_EQ(std::vector<uint8_t>(seen, seen + 8), c.departure);
        }
      });
  unlink(wram.c_str());
  unlink(bmp.c_str());
}

// ---- Interrupts and scripted pads ----

TEST(HeadlessRun, ConsoleInterruptsAndScriptedPads) {
  const std::string script = scratch("pads.txt"), wram = scratch("irq.bin");
  const char text[] =
      "# frame word\n"
      "0 0\n"
      "6 0x31      # B with Up and Down: the opposites cancel\n"
      "8 0x40\n";
  ASSERT_TRUE(write_file_bytes(script, std::vector<uint8_t>(text, text + sizeof text - 1)));
  std::string out;
  ASSERT_EQ(run_tool({test_rom_path("frame_irq"), "--frames", "12", "--script", script, "--wram", wram}, &out),
            0);
  EXPECT_NE(out.find("headless_run: 12 frames"), std::string::npos) << out;
  const std::vector<uint8_t> ram = read_all(wram);
  ASSERT_EQ(ram.size(), 131072u);
  EXPECT_EQ(std::string((const char *)ram.data(), 4), "FIRQ");
  EXPECT_EQ(le16(&ram[0x10]), 11);  // an NMI at every frame but the first
  EXPECT_EQ(le16(&ram[0x14]), 11);  // an IRQ in every frame but the masked one
  EXPECT_GE(ram[0x16], 100);        // the handler runs at the VTIME line
  EXPECT_LE(ram[0x16], 101);
  EXPECT_EQ(ram[0x1E], 1);
  EXPECT_EQ(ram[0x22], 0x80);       // the masked IRQ woke the CPU...
  EXPECT_EQ(ram[0x20], ram[0x24]);  // ...without entering the handler
  // JOY1 as read by NMI entry n (frame n + 1).
  const uint16_t want[11] = {0, 0, 0, 0, 0, 0x8000, 0x8000, 0x0200, 0x0200, 0x0200, 0x0200};
  for (int n = 0; n < 11; n++) EXPECT_EQ(le16(&ram[0x400 + 2 * n]), want[n]) << "NMI entry " << n;
  unlink(script.c_str());
  unlink(wram.c_str());
}

TEST(HeadlessRun, PadOptionsAddToTheScript) {
  const std::string wram = scratch("pad_opt.bin");
  ASSERT_EQ(run_tool({test_rom_path("frame_irq"), "--frames", "5", "--pad", "2:0x100", "--wram", wram}), 0);
  const std::vector<uint8_t> ram = read_all(wram);
  ASSERT_EQ(ram.size(), 131072u);
  EXPECT_EQ(le16(&ram[0x400]), 0);       // frame 1
  EXPECT_EQ(le16(&ram[0x402]), 0x0080);  // frame 2 on: A
  EXPECT_EQ(le16(&ram[0x406]), 0x0080);
  unlink(wram.c_str());
}

TEST(HeadlessRun, BenchmarkWorkloadRunsEveryPart) {
  const std::string wram = scratch("busy.bin"), wav = scratch("busy.wav"), bmp = scratch("busy.bmp");
  ASSERT_EQ(run_tool({test_rom_path("frame_busy"), "--frames", "8", "--wram", wram, "--wav", wav, "--bmp", bmp}),
            0);
  const std::vector<uint8_t> ram = read_all(wram);
  ASSERT_EQ(ram.size(), 131072u);
  EXPECT_EQ(std::string((const char *)ram.data(), 4), "BUSY");
  EXPECT_EQ(le16(&ram[0x10]), 7);  // NMIs (OAM by DMA) from the second frame on
  EXPECT_GE(le16(&ram[0x12]), 6);  // main-loop passes
  // The sprites moved: sprite 0's X went up once per pass.
  EXPECT_EQ(ram[0x100], (uint8_t)le16(&ram[0x12]));
  const std::vector<uint8_t> sound = read_all(wav);
  ASSERT_GT(sound.size(), 44u);
  int peak = 0;
  for (size_t i = 44; i + 1 < sound.size(); i += 2) peak = std::max(peak, std::abs((int)(int16_t)le16(&sound[i])));
  EXPECT_GT(peak, 4000);
  // The picture is not a single colour: BG1 tiles and sprites are drawn.
  const std::vector<uint8_t> f = read_all(bmp);
  ASSERT_GT(f.size(), 54u);
  std::map<uint32_t, int> colours;
  for (size_t i = le32(&f[10]); i + 3 < f.size(); i += 4) colours[le32(&f[i])]++;
  EXPECT_GE(colours.size(), 8u);
  unlink(wram.c_str());
  unlink(wav.c_str());
  unlink(bmp.c_str());
}

struct BadArgs {
  std::vector<std::string> args;
  int code;
};

TEST(HeadlessRun, RefusesBadArgumentsAndMissingFiles) {
  const std::string bad_script = scratch("bad.txt");
  const char text[] = "0 0\nnot a pad line\n";
  ASSERT_TRUE(write_file_bytes(bad_script, std::vector<uint8_t>(text, text + sizeof text - 1)));
  const std::string rom = test_rom_path("frame_irq");
  const BadArgs cases[] = {
      {{}, 2},
      {{rom, "--frobnicate"}, 2},
      {{rom, "--frames"}, 2},
      {{rom, "--frames", "-3"}, 2},
      {{rom, "--pad", "12"}, 2},
      {{rom, "--driver", "warp"}, 2},
      {{rom, "--script", bad_script}, 2},
      {{rom, "--script", "no_such_script.txt"}, 2},
      {{"no_such_rom.sfc"}, 1},
      {{rom, rom}, 2},
  };
  for (const BadArgs &c : cases) {
    std::string joined;
    for (const std::string &a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(run_tool(c.args), c.code);
  }
  unlink(bad_script.c_str());
}

TEST(HeadlessRun, OtherDriversRunTheCartridgeToo) {
  for (const char *driver : {"beam", "generic"}) {
    SCOPED_TRACE(driver);
    const std::string wram = scratch(std::string("drv_") + driver + ".bin");
    ASSERT_EQ(run_tool({test_rom_path("frame_irq"), "--frames", "4", "--driver", driver, "--wram", wram}), 0);
    const std::vector<uint8_t> ram = read_all(wram);
    ASSERT_EQ(ram.size(), 131072u);
    EXPECT_EQ(std::string((const char *)ram.data(), 4), "FIRQ");
    EXPECT_GE(le16(&ram[0x10]), 3);  // NMIs from the second frame on
    unlink(wram.c_str());
  }
}

}  // namespace
