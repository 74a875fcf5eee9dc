// Frame dumps (--framedump) and the machine-state dump of the test script.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host_main_fixture.h"
#include "platform/crc32.h"
#include "runtime/cpu_state.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/framedump.h"
#include "services/state_dump.h"
#include "snes/audio_trace.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"
#include "snes/superfx.h"
#include "snes/video/ppu.h"

using namespace kvl_host_test;

namespace {

// A PPU with recognisable registers and memories.
Ppu *MakePpu() {
  Ppu *ppu = ppu_init();
  ppu->inidisp = 0x0F;
  ppu->obsel = 0x63;
  ppu->bgmode = 0x09;
  ppu->mosaic = 0x20;
  for (int i = 0; i < 4; i++) {
    ppu->bgsc[i] = (uint8_t)(0x10 + i);
    ppu->bgHofs[i] = (uint16_t)(0x100 + i);
    ppu->bgVofs[i] = (uint16_t)(0x200 + i);
    ppu->wh[i] = (uint8_t)(0x40 + i);
  }
  ppu->bg12nba = 0x21;
  ppu->bg34nba = 0x43;
  ppu->m7sel = 0x80;
  ppu->setini = 0x04;
  ppu->m7a = -256;
  ppu->m7b = 1;
  ppu->m7c = -2;
  ppu->m7d = 300;
  ppu->m7x = 0x1FFF;  // 13 bits, printed as a signed 16-bit value
  ppu->m7y = 5;
  ppu->m7hofs = 6;
  ppu->m7vofs = 7;
  ppu->fixedColor = 0x7C1F;
  ppu->wsel[0] = 0x12;
  ppu->wsel[1] = 0x34;
  ppu->wsel[2] = 0x56;
  ppu->wbglog = 0xAB;
  ppu->wobjlog = 0x0C;
  ppu->tm = 0x13;
  ppu->ts = 0x04;
  ppu->tmw = 0x01;
  ppu->tsw = 0x02;
  ppu->cgwsel = 0x30;
  ppu->cgadsub = 0x41;
  for (int i = 0; i < 32768; i++) ppu->vram[i] = (uint16_t)(i * 3 + 1);
  for (int i = 0; i < 256; i++) ppu->cgram[i] = (uint16_t)(0x7FFF - i);
  for (int i = 0; i < 256; i++) ppu->oam[i] = (uint16_t)(i << 8 | (255 - i));
  for (int i = 0; i < 32; i++) ppu->highOam[i] = (uint8_t)(0xA0 + i);
  return ppu;
}

class DumpTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    saved_ppu_ = g_ppu;
    saved_snes_ = g_snes;
    ppu_ = MakePpu();
    g_ppu = ppu_;
    g_snes = nullptr;
    for (uint32_t i = 0; i < sizeof g_ram; i++) g_ram[i] = (uint8_t)(i * 7 + (i >> 9));
  }
  void TearDown() override {
    g_ppu = saved_ppu_;
    g_snes = saved_snes_;
    ppu_free(ppu_);
    ScratchDirTest::TearDown();
  }

  Ppu *ppu_ = nullptr;
  Ppu *saved_ppu_ = nullptr;
  Snes *saved_snes_ = nullptr;
};

// ---- Frame dumps ----

TEST_F(DumpTest, FrameRangeAndPixelSwitch) {
  struct Case {
    const char *pixels;  // TARVEX_FRAMEDUMP_PIXELS, null = unset
    const char *start;
    const char *end;
    uint32_t frame;
    bool wram;           // frame_%06u_wram.bin expected
    bool bmp;
  };
  const Case cases[] = {
      {"1", nullptr, nullptr, 0, true, true},
      {"true", nullptr, nullptr, 3, true, false},
      {"1 ", nullptr, nullptr, 4, true, false},
      {nullptr, nullptr, nullptr, 5, true, false},
      {"1", "0x10", nullptr, 15, false, false},
      {"1", "0x10", nullptr, 16, true, true},
      {"1", "", "", 7, true, true},          // empty values count as unset
      {"1", "2", "020", 17, false, false},   // octal 020 = 16
      {"1", "2", "020", 16, true, true},
      {"1", "junk", nullptr, 0, true, true}, // not a number: the default
  };
  std::vector<uint32_t> pixels(256 * 224, 0x00112233u);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const Case &c = cases[i];
    SCOPED_TRACE(i);
    std::string dir = Path("frames" + std::to_string(i));
    env_.Set("TARVEX_FRAMEDUMP_PIXELS", c.pixels);
    env_.Set("TARVEX_FRAMEDUMP_START", c.start);
    env_.Set("TARVEX_FRAMEDUMP_END", c.end);
    FrameDump_Init(dir.c_str());
    ASSERT_TRUE(FrameDump_Active());
    framedump_callback(c.frame, g_ram);
    FrameDump_Present(c.frame, pixels.data(), 1024, 256, 224);
    char name[64];
    snprintf(name, sizeof name, "/frame_%06u", c.frame);
    EXPECT_EQ(file_exists(dir + name + "_wram.bin"), c.wram);
    EXPECT_EQ(file_exists(dir + name + ".json"), c.wram);
    EXPECT_EQ(file_exists(dir + name + ".bmp"), c.bmp);
  }
}

TEST_F(DumpTest, FrameJsonAndWramImage) {
  env_.Set("TARVEX_FRAMEDUMP_PIXELS", nullptr);
  env_.Set("TARVEX_FRAMEDUMP_START", nullptr);
  env_.Set("TARVEX_FRAMEDUMP_END", nullptr);
  const std::string dir = Path("fd");
  FrameDump_Init(dir.c_str());
  framedump_callback(42, g_ram);
  char expected[160];
  snprintf(expected, sizeof expected, "{\n  \"frame\": 42,\n  \"wram_size\": 131072,\n  \"crc32_wram\": \"0x%08X\"\n}\n",
           crc32_compute(g_ram, sizeof g_ram));
  EXPECT_EQ(read_text_file(dir + "/frame_000042.json"), expected);
  const std::string wram = read_text_file(dir + "/frame_000042_wram.bin");
  ASSERT_EQ(wram.size(), 131072u);
  EXPECT_EQ(memcmp(wram.data(), g_ram, wram.size()), 0);
  // No work RAM: nothing is written.
  framedump_callback(43, nullptr);
  EXPECT_FALSE(file_exists(dir + "/frame_000043.json"));
}

TEST_F(DumpTest, FrameBmpLayout) {
  env_.Set("TARVEX_FRAMEDUMP_PIXELS", "1");
  env_.Set("TARVEX_FRAMEDUMP_START", nullptr);
  env_.Set("TARVEX_FRAMEDUMP_END", nullptr);
  const std::string dir = Path("bmp");
  FrameDump_Init(dir.c_str());
  // A 256 x 224 picture inside rows of 300 pixels.
  std::vector<uint32_t> rows(300 * 224);
  for (size_t i = 0; i < rows.size(); i++) rows[i] = (uint32_t)(i * 2654435761u) & 0x00FFFFFFu;
  FrameDump_Present(1, rows.data(), 300 * 4, 256, 224);
  const std::string bmp = read_text_file(dir + "/frame_000001.bmp");
  ASSERT_EQ(bmp.size(), 229430u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Le32(bmp, 2), 229430u);
  EXPECT_EQ(Le32(bmp, 10), 54u);
  EXPECT_EQ(Le32(bmp, 14), 40u);
  EXPECT_EQ((int32_t)Le32(bmp, 18), 256);
  EXPECT_EQ((int32_t)Le32(bmp, 22), -224);
  EXPECT_EQ(Le16(bmp, 26), 1);
  EXPECT_EQ(Le16(bmp, 28), 32);
  EXPECT_EQ(Le32(bmp, 30), 0u);
  EXPECT_EQ(Le32(bmp, 34), 229376u);
  // Rows top to bottom, pixels as they are in memory.
  for (int y : {0, 1, 100, 223}) {
    EXPECT_EQ(memcmp(bmp.data() + 54 + (size_t)y * 1024, rows.data() + (size_t)y * 300, 1024), 0) << y;
  }

  // Sizes and pitches that do not describe a picture write nothing.
  struct Bad {
    int pitch, width, height;
  } bad[] = {{1020, 256, 224}, {1024, 0, 224}, {1024, 256, 0}, {70000, 16385, 1}, {1024, 256, -5}};
  for (const Bad &b : bad) {
    FrameDump_Present(2, rows.data(), b.pitch, b.width, b.height);
    EXPECT_FALSE(file_exists(dir + "/frame_000002.bmp")) << b.pitch << " " << b.width << " " << b.height;
  }
  FrameDump_Present(2, nullptr, 1024, 256, 224);
  EXPECT_FALSE(file_exists(dir + "/frame_000002.bmp"));
}

TEST_F(DumpTest, FramePpuFilesNeedTheVideoSwitch) {
  env_.Set("TARVEX_FRAMEDUMP_PIXELS", "1");
  env_.Set("TARVEX_FRAMEDUMP_START", nullptr);
  env_.Set("TARVEX_FRAMEDUMP_END", nullptr);
  const std::string dir = Path("ppu");
  FrameDump_Init(dir.c_str());
  env_.Set("TARVEX_FRAMEDUMP_VIDEO", "yes");
  FrameDump_Ppu(3, ppu_);
  EXPECT_FALSE(file_exists(dir + "/frame_000003_vram.bin"));
  env_.Set("TARVEX_FRAMEDUMP_VIDEO", "1");  // read on every call
  FrameDump_Ppu(3, ppu_);
  const std::string vram = read_text_file(dir + "/frame_000003_vram.bin");
  ASSERT_EQ(vram.size(), 65536u);
  for (int w : {0, 1, 12345, 32767}) EXPECT_EQ(Le16(vram, 2 * (size_t)w), ppu_->vram[w]) << w;
  const std::string cgram = read_text_file(dir + "/frame_000003_cgram.bin");
  ASSERT_EQ(cgram.size(), 512u);
  EXPECT_EQ(Le16(cgram, 2 * 17), ppu_->cgram[17]);
  const std::string line = read_text_file(dir + "/frame_000003_ppu.json");
  const char *expected =
      "{\"frame\":3,\"bgmode\":9,\"bg_tile_address\":17185,\"bg_maps\":[16,17,18,19],"
      "\"hscroll\":[256,257,258,259],\"vscroll\":[512,513,514,515],\"screen_enabled\":[19,4],"
      "\"screen_windowed\":[1,2],\"cgadsub\":65,\"cgwsel\":48,\"fixed_color\":31775,"
      "\"windowsel\":5649426,\"window_positions\":[64,65,66,67]}\n";
  EXPECT_EQ(line, expected);
}

// A dump directory that cannot be written: said once per start of the
// dumps, with the system's reason, however many frames follow.
TEST_F(DumpTest, DirectoryThatCannotBeWrittenIsSaidOnce) {
  env_.Set("TARVEX_FRAMEDUMP_PIXELS", "1");
  env_.Set("TARVEX_FRAMEDUMP_START", nullptr);
  env_.Set("TARVEX_FRAMEDUMP_END", nullptr);
  ASSERT_TRUE(write_text_file(Path("file"), "x"));
  std::vector<uint32_t> pixels(256 * 224, 0x00112233u);
  const std::string under_file = Path("file") + "/frames";
  testing::internal::CaptureStderr();
  FrameDump_Init(under_file.c_str());
  for (uint32_t frame = 0; frame < 3; frame++) {
    framedump_callback(frame, g_ram);
    FrameDump_Present(frame, pixels.data(), 1024, 256, 224);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "framedump: writing to '" + under_file + "'"), 1u) << err;
  EXPECT_EQ(count_of(err, "framedump: cannot write to '" + under_file + "': Not a directory\n"), 1u) << err;
  EXPECT_EQ(count_of(err, "framedump: "), 2u) << err;
  // A directory that goes away after the start: the first failed file says so.
  const std::string gone = Path("gone");
  testing::internal::CaptureStderr();
  FrameDump_Init(gone.c_str());
  ASSERT_TRUE(std::filesystem::is_directory(gone));
  std::filesystem::remove(gone);
  framedump_callback(0, g_ram);
  framedump_callback(1, g_ram);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "framedump: cannot write to '" + gone + "': No such file or directory\n"), 1u) << err;
  EXPECT_EQ(count_of(err, "framedump: "), 2u) << err;
}

TEST_F(DumpTest, OverlongDirectoryTurnsDumpsOff) {
  std::string dir = Path(std::string(600, 'd'));
  FrameDump_Init(dir.c_str());
  EXPECT_FALSE(FrameDump_Active());
  framedump_callback(0, g_ram);
  FrameDump_Init(Path("ok").c_str());
  EXPECT_TRUE(FrameDump_Active());
}

// ---- State dump ----

const char *const kAlwaysSuffixes[] = {".wram.bin", ".regs.json", ".ppuw.tsv", ".dma.tsv", ".apu.tsv", ".info.json"};

TEST_F(DumpTest, StateDumpWithoutFrameBuffer) {
  audio_trace_reset();  // no port traffic recorded yet
  ASSERT_EQ(snes_state_dump(tmp_.path.c_str(), "s1", nullptr, 0, 0, 0, 77), 0);
  for (const char *suffix : kAlwaysSuffixes) EXPECT_TRUE(file_exists(Path(std::string("s1") + suffix))) << suffix;
  EXPECT_FALSE(file_exists(Path("s1.fb.bgrx")));
  EXPECT_FALSE(file_exists(Path("s1.fb.bmp")));
  EXPECT_FALSE(file_exists(Path("s1.sram.bin")));  // no machine, no save RAM
  EXPECT_FALSE(file_exists(Path("s1.gsu.tsv")));
  EXPECT_EQ(read_text_file(Path("s1.info.json")),
            "{\"frame\": 77, \"fb_width\": 256, \"fb_height\": 0, \"pixel_format\": \"BGRX8888\", \"source\": "
            "\"tarvex\", \"layer_mask\": " +
                std::to_string(g_snes_ppu_dbg_layer_mask) + ", \"sram_size\": 0, \"master_clock\": " +
                std::to_string(g_cpu.master_clock) + ", \"vpos\": 0, \"hpos\": 0}\n");
  EXPECT_EQ(read_text_file(Path("s1.dma.tsv")), "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize\n");
  EXPECT_EQ(read_text_file(Path("s1.apu.tsv")), "# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n");
  const std::string wram = read_text_file(Path("s1.wram.bin"));
  ASSERT_EQ(wram.size(), 131072u);
  EXPECT_EQ(memcmp(wram.data(), g_ram, wram.size()), 0);
}

TEST_F(DumpTest, StateDumpListsSuperFxJobs) {
  static uint8_t wram[0x20000];
  Snes *snes = snes_init(wram);
  ASSERT_NE(snes, nullptr);
  // GSU $00:8000: NOPs then STOP; $00:8010: BRA to itself.
  std::vector<uint8_t> rom(0x8000, 0x01);
  rom[8] = 0x00;
  rom[0x10] = 0x05;
  rom[0x11] = 0xFE;
  ASSERT_TRUE(cart_load(snes->cart, kCartSuperFx, rom.data(), (uint32_t)rom.size(), 65536));
  SuperFx *fx = snes->cart->superfx;
  ASSERT_NE(fx, nullptr);
  superfx_job_log_clear();
  superfx_sync(fx, 1000);
  superfx_cpu_write_io(fx, 0x301E, 0x00);
  superfx_cpu_write_io(fx, 0x301F, 0x80);
  superfx_sync(fx, 100000);
  ASSERT_FALSE(superfx_is_running(fx));
  superfx_cpu_write_io(fx, 0x301E, 0x10);
  superfx_cpu_write_io(fx, 0x301F, 0x80);
  SuperFxJobRecord jobs[2];
  ASSERT_EQ(superfx_job_log(jobs, 2), 2);
  g_snes = snes;
  ASSERT_EQ(snes_state_dump(tmp_.path.c_str(), "fx", nullptr, 0, 0, 0, 1), 0);
  g_snes = nullptr;
  const std::string stop = std::to_string(jobs[0].stop_master);
  EXPECT_EQ(read_text_file(Path("fx.gsu.tsv")),
            "# start_master\tstop_master\tclocks\tpc24\n1000\t" + stop + "\t" +
                std::to_string(jobs[0].stop_master - 1000) + "\t008000\n100000\t0\t-1\t008010\n");
  superfx_job_log_clear();
  snes_free(snes);
}

TEST_F(DumpTest, StateDumpListsTheApuPortEventsOldestFirst) {
  audio_trace_reset();
  audio_trace_set_beam_probe([](uint16_t *line, uint16_t *clock) -> uint16_t {
    *line = 12;
    *clock = 340;
    return 340;
  });
  audio_trace_on_sample(0, 0, 0, 0);
  audio_trace_on_cpu_port_write(1, 0xAB);
  audio_trace_on_cpu_port_apply(1, 0xAB);
  audio_trace_on_spc_port_read(1, 0xAB);
  audio_trace_on_spc_port_write(2, 0x05);
  audio_trace_on_cpu_port_read(2, 0x05);
  audio_trace_set_beam_probe(nullptr);
  ASSERT_EQ(snes_state_dump(tmp_.path.c_str(), "p", nullptr, 0, 0, 0, 1), 0);
  const std::string f = std::to_string((uint32_t)snes_frame_counter);
  EXPECT_EQ(read_text_file(Path("p.apu.tsv")),
            "# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n" + f + "\t12\t340\tcpu_wr\t1\tAB\t1\n" + f +
                "\t12\t340\tcpu_ap\t1\tAB\t1\n" + f + "\t12\t340\tspc_rd\t1\tAB\t1\n" + f +
                "\t12\t340\tspc_wr\t2\t05\t1\n" + f + "\t12\t340\tcpu_rd\t2\t05\t1\n");
  audio_trace_reset();
}

TEST_F(DumpTest, StateDumpMemoriesLowByteFirst) {
  ASSERT_EQ(snes_state_dump(tmp_.path.c_str(), "m", nullptr, 0, 0, 0, 1), 0);
  const std::string vram = read_text_file(Path("m.vram.bin"));
  const std::string cgram = read_text_file(Path("m.cgram.bin"));
  const std::string oam = read_text_file(Path("m.oam.bin"));
  ASSERT_EQ(vram.size(), 65536u);
  ASSERT_EQ(cgram.size(), 512u);
  ASSERT_EQ(oam.size(), 544u);
  for (int w : {0, 255, 32767}) EXPECT_EQ(Le16(vram, 2 * (size_t)w), ppu_->vram[w]);
  EXPECT_EQ((uint8_t)vram[0], 0x01);
  EXPECT_EQ(Le16(cgram, 2 * 200), ppu_->cgram[200]);
  EXPECT_EQ(Le16(oam, 2 * 9), ppu_->oam[9]);
  EXPECT_EQ((uint8_t)oam[512], 0xA0);
  EXPECT_EQ((uint8_t)oam[543], 0xA0 + 31);
}

TEST_F(DumpTest, StateDumpRegistersText) {
  g_tarvex_last_hdmaen = 0x81;
  ASSERT_EQ(snes_state_dump(tmp_.path.c_str(), "r", nullptr, 0, 0, 0, 9), 0);
  const std::string expected =
      "{\n  \"frame\": 9,\n"
      "  \"inidisp\": 15, \"obsel\": 99, \"bgmode\": 9, \"mosaic\": 32,\n"
      "  \"bgsc\": [16, 17, 18, 19], \"bg_tile_adr\": 17185,\n"
      "  \"hscroll\": [256, 257, 258, 259], \"vscroll\": [512, 513, 514, 515],\n"
      "  \"m7sel\": 128, \"setini\": 4, \"m7matrix\": [-256, 1, -2, 300, 8191, 5, 6, 7],\n"
      "  \"fixed_color\": 31775, \"windowsel\": 5649426, \"wbgobjlog\": 3243,\n"
      "  \"window\": [64, 65, 66, 67],\n"
      "  \"tm\": 19, \"ts\": 4, \"tmw\": 1, \"tsw\": 2,\n"
      "  \"cgwsel\": 48, \"cgadsub\": 65,\n"
      "  \"hdmaen_last\": 129,\n  \"dma\": [\n  ]\n}\n";
  EXPECT_EQ(read_text_file(Path("r.regs.json")), expected);
  g_tarvex_last_hdmaen = 0;

  // Without a PPU the registers file is empty and the memories are not written.
  g_ppu = nullptr;
  ASSERT_EQ(snes_state_dump(tmp_.path.c_str(), "n", nullptr, 0, 0, 0, 9), 0);
  EXPECT_EQ(read_text_file(Path("n.regs.json")), "");
  EXPECT_FALSE(file_exists(Path("n.vram.bin")));
  EXPECT_TRUE(file_exists(Path("n.wram.bin")));
}

TEST_F(DumpTest, StateDumpFrameBufferWindow) {
  // Rows of 400 pixels; the window starts 72 pixels in.
  const int width = 400, height = 5, x_offset = 72;
  std::vector<uint32_t> fb((size_t)width * height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) fb[(size_t)y * width + x] = (uint32_t)(y << 24 | (x * 3) << 8 | (y * 40 + x));
  ASSERT_EQ(snes_state_dump(tmp_.path.c_str(), "fb", fb.data(), width * 4, x_offset, height, 5), 0);
  const std::string raw = read_text_file(Path("fb.fb.bgrx"));
  ASSERT_EQ(raw.size(), (size_t)height * 1024);
  for (int y = 0; y < height; y++)
    EXPECT_EQ(memcmp(raw.data() + (size_t)y * 1024, fb.data() + (size_t)y * width + x_offset, 1024), 0) << y;

  const std::string bmp = read_text_file(Path("fb.fb.bmp"));
  ASSERT_EQ(bmp.size(), 54u + (size_t)height * 768);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Le32(bmp, 2), 54u + height * 768);
  EXPECT_EQ(Le32(bmp, 18), 256u);
  EXPECT_EQ(Le32(bmp, 22), (uint32_t)height);  // positive: bottom-up
  EXPECT_EQ(Le16(bmp, 28), 24);
  EXPECT_EQ(Le32(bmp, 34), (uint32_t)height * 768);
  // The first stored row is the last picture row; pixels are B, G, R.
  for (int row = 0; row < height; row++) {
    const int y = height - 1 - row;
    for (int x : {0, 1, 255}) {
      const uint32_t p = fb[(size_t)y * width + x_offset + x];
      const size_t at = 54 + (size_t)row * 768 + (size_t)x * 3;
      EXPECT_EQ((uint8_t)bmp[at + 0], (uint8_t)p);
      EXPECT_EQ((uint8_t)bmp[at + 1], (uint8_t)(p >> 8));
      EXPECT_EQ((uint8_t)bmp[at + 2], (uint8_t)(p >> 16));
    }
  }
  EXPECT_NE(read_text_file(Path("fb.info.json")).find("\"fb_height\": 5,"), std::string::npos);

  // A window that would run past its rows is refused and fails the dump.
  EXPECT_EQ(snes_state_dump(tmp_.path.c_str(), "bad", fb.data(), 1000, 72, height, 5), -1);
  EXPECT_FALSE(file_exists(Path("bad.fb.bgrx")));
}

TEST_F(DumpTest, StateDumpIntoMissingDirectory) {
  const std::string missing = Path("no/such/dir");
  testing::internal::CaptureStderr();
  std::vector<uint32_t> fb(256 * 2, 0);
  const int r = snes_state_dump(missing.c_str(), "x", fb.data(), 1024, 0, 2, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, -1);
  // One line per file: two picture files, work RAM, three PPU memories and
  // the five text files.
  size_t lines = 0;
  for (size_t at = err.find("state_dump: cannot open '"); at != std::string::npos;
       at = err.find("state_dump: cannot open '", at + 1))
    lines++;
  EXPECT_EQ(lines, 2u + 1u + 3u + 5u);
  EXPECT_NE(err.find("state_dump: cannot open '" + missing + "/x.wram.bin'\n"), std::string::npos);
}

TEST_F(DumpTest, StateDumpRefusesNamesThatLeaveTheDirectory) {
  const char *names[] = {"", "../escape", "a/b", "..", "x\\y"};
  for (const char *name : names) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(snes_state_dump(tmp_.path.c_str(), name, nullptr, 0, 0, 0, 1), -1) << name;
    testing::internal::GetCapturedStderr();
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.path));
  EXPECT_EQ(snes_state_dump(tmp_.path.c_str(), nullptr, nullptr, 0, 0, 0, 1), -1);
}

TEST(PpuDmaTrace, FacadeRecordsNothing) {
  bool evicted = true;
  EXPECT_EQ(ppudma_dma_collect(5, nullptr, 16, &evicted), 0u);
  EXPECT_FALSE(evicted);
  EXPECT_EQ(ppudma_frame_count(), 0u);
  EXPECT_EQ(ppudma_dma_count(), 0u);
  char buf[512] = {0};
  FILE *f = fmemopen(buf, sizeof buf, "w");
  ppudma_dump_json(f);
  fclose(f);
  EXPECT_STREQ(buf,
               "  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n"
               "  \"wram_probes\": {\"disabled\":true},\n"
               "  \"dma_events\": {\"disabled\":true,\"events\":[]},\n");
}

}  // namespace
