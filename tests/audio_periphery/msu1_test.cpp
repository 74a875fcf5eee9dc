// MSU-1: the switch and base-name rules, pack prefix detection, the register
// window on a test cartridge, track playback through the audio renderer at
// the host rate, loops, bad track files, and the snapshot section.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "../frame/frame_fixture.h"
#include "platform/byte_order.h"
#include "platform/env_switches.h"
#include "platform/state_stream.h"
#include "runtime/beam_frame_driver.h"
#include "services/audio_output.h"
#include "services/common_rtl.h"
#include "services/snapshot.h"
#include "snes/bus_globals.h"
#include "snes/msu1.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

// A track of n frames whose left sample is start + frame and right sample
// the negated left; with a header when header is set.
std::vector<uint8_t> ramp_track(uint32_t frames, bool header, uint32_t loop = 0, int start = 0) {
  std::vector<uint8_t> b;
  if (header) {
    b = {'M', 'S', 'U', '1', 0, 0, 0, 0};
    le_put32(b.data() + 4, loop);
  }
  for (uint32_t i = 0; i < frames; i++) {
    uint8_t f[4];
    le_put16(f, (uint16_t)(int16_t)(start + (int)i));
    le_put16(f + 2, (uint16_t)(int16_t)-(start + (int)i));
    b.insert(b.end(), f, f + 4);
  }
  return b;
}

class Msu1Test : public FrameTest {
 protected:
  TempDir dir{"msu1"};

  void TearDown() override {
    env_switch_forget(kEnvMsu1);
    msu1_init();
    RtlSetAudioOutputRate(32040);
    FrameTest::TearDown();
  }

  void write(const std::string &name, const std::vector<uint8_t> &bytes) {
    ASSERT_TRUE(write_file_bytes(dir.path + "/" + name, bytes));
  }

  // MSU-1 on with the given switch value; stdout swallowed.
  void start(const char *value) {
    env_switch_set(kEnvMsu1, value);
    testing::internal::CaptureStdout();
    msu1_init();
    out_ = testing::internal::GetCapturedStdout();
  }

  // Boots the test cartridge under the beam frame driver and runs frames
  // until it marks $7E:000F with $AA (registering the game runs msu1_init
  // again, as start-up does).
  void run_cart(const char *name) {
    RtlGameInfo info = {};
    info.title = name;
    info.run_frame = snes_beam_frame_driver_run_frame;
    info.draw_ppu_frame = snes_beam_frame_driver_draw_ppu_frame;
    info.session_reset = snes_beam_frame_driver_reset;
    frame_boot(read_file_bytes(test_rom_path(name)));
    testing::internal::CaptureStdout();
    RtlRegisterGame(&info);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(msu1_enabled());
    for (int i = 0; i < 4 && g_ram[0x0F] != 0xAA; i++) RtlRunFrame(0);
    ASSERT_EQ(g_ram[0x0F], 0xAA);
  }

  void select(unsigned track) {
    msu1_write(0x2004, (uint8_t)track);
    msu1_write(0x2005, (uint8_t)(track >> 8));
  }

  // One renderer block; no machine, so the console part is silence.
  std::vector<int16_t> render(int frames) {
    std::vector<int16_t> out((size_t)frames * 2, 0x5555);
    RtlRenderAudio(out.data(), frames, 2);
    return out;
  }

  std::string out_;
};

TEST_F(Msu1Test, SwitchValuesChooseOffRomPathModeOrABaseName) {
  struct Case {
    const char *value;
    bool enabled_now;
    const char *base_now;
    bool takes_rom_path;
  } cases[] = {
      {nullptr, false, "", false},  {"", false, "", false},       {"1", false, "", true},
      {"true", false, "", true},    {"ON", false, "", true},      {"Auto", false, "", true},
      {"onx", true, "onx", false},  {"/no/such/pack", true, "/no/such/pack", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    start(c.value);
    EXPECT_EQ(msu1_enabled(), c.enabled_now);
    EXPECT_STREQ(msu1_base_path(), c.base_now);
    msu1_set_rom_path("/roms/game.sfc");
    if (c.takes_rom_path) {
      EXPECT_TRUE(msu1_enabled());
      EXPECT_STREQ(msu1_base_path(), "/roms/game");
      EXPECT_NE(out_.find("[MSU-1] enabled: base='(awaiting ROM path)'"), std::string::npos);
    } else {
      EXPECT_EQ(msu1_enabled(), c.enabled_now);
      EXPECT_STREQ(msu1_base_path(), c.base_now);
    }
  }
}

TEST_F(Msu1Test, RomPathLosesOnlyTheFileNamesExtension) {
  struct Case {
    const char *path;
    const char *base;
  } cases[] = {
      {"/roms/game.sfc", "/roms/game"},
      {"/roms.d/game", "/roms.d/game"},
      {"game.v1.smc", "game.v1"},
      {"C:\\roms.x\\game", "C:\\roms.x\\game"},
      {"plain", "plain"},
  };
  for (const Case &c : cases) {
    start("auto");
    msu1_set_rom_path(c.path);
    EXPECT_STREQ(msu1_base_path(), c.base) << c.path;
    // Only the first path counts.
    msu1_set_rom_path("/other/x.sfc");
    EXPECT_STREQ(msu1_base_path(), c.base);
  }
}

TEST_F(Msu1Test, DirectoryBaseResolvesToThePrefixWithMostTracks) {
  for (const char *n : {"a-1.pcm", "a-2.pcm", "b-1.pcm", "x.pcm", "-3.pcm", "..-4.pcm", "..-5.pcm", "..-6.pcm",
                        "c-9.PCM", "d-.pcm", "e-1.pcmx"})
    write(n, {});
  start((dir.path + "//").c_str());
  EXPECT_STREQ(msu1_base_path(), (dir.path + "/a").c_str());
  EXPECT_NE(out_.find("[MSU-1] pack base auto-detected: " + dir.path + "/a (2 tracks)\n"), std::string::npos)
      << out_;
}

TEST_F(Msu1Test, DirectoryWithoutTracksKeepsItsName) {
  write("readme.txt", {'x'});
  start(dir.path.c_str());
  EXPECT_STREQ(msu1_base_path(), dir.path.c_str());
  EXPECT_EQ(out_.find("auto-detected"), std::string::npos);
}

TEST_F(Msu1Test, NoBaseNameMeansEveryReadIsZero) {
  start("auto");  // awaiting the ROM path
  for (uint16_t a = 0x2000; a <= 0x2007; a++) EXPECT_EQ(msu1_read(a), 0) << a;
  msu1_write(0x2005, 0);
  EXPECT_EQ(msu1_read(0x2000), 0);
}

TEST_F(Msu1Test, CartridgeReadsTheIdentificationAndTrackStatuses) {
  write("quest-7.pcm", ramp_track(64, true));
  write("quest-8.pcm", ramp_track(64, true));
  write("other-1.pcm", ramp_track(4, false));
  write("quest.msu", {10, 11, 12, 13, 14});
  start(dir.path.c_str());
  EXPECT_NE(out_.find("quest (2 tracks)"), std::string::npos);

  ASSERT_NO_FATAL_FAILURE(run_cart("msu1_probe"));
  EXPECT_EQ(std::string((const char *)g_ram, 6), "S-MSU1");
  EXPECT_EQ(g_ram[6], 0x09);  // bit 0 and track missing
  EXPECT_EQ(g_ram[7], 0x09);  // playing a missing track does nothing
  EXPECT_EQ(g_ram[8], 0x01);  // present, stopped
  EXPECT_EQ(g_ram[9], 0x31);  // playing with repeat
  EXPECT_EQ(g_ram[0x0A], 12);
  EXPECT_EQ(g_ram[0x0B], 13);
  EXPECT_EQ(g_ram[0x0C], 14);
}

// The data port read by DMA, as MSU-1 video cartridges fetch their
// pictures: every byte of the transfer is the next byte of the data file.
TEST_F(Msu1Test, DmaFromTheDataPortStreamsTheDataFileIntoVram) {
  std::vector<uint8_t> data(600);
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 37 + 11 + (i >> 8));
  write("video-1.pcm", ramp_track(4, true));
  write("video.msu", data);
  start(dir.path.c_str());

  ASSERT_NO_FATAL_FAILURE(run_cart("msu1_video"));
  int wrong = 0;
  for (int w = 0; w < 256; w++) {
    const uint16_t want = (uint16_t)(data[2 * w] | data[2 * w + 1] << 8);
    if (g_snes->ppu->vram[w] != want && wrong++ < 4)
      ADD_FAILURE() << "VRAM word " << w << " is " << g_snes->ppu->vram[w] << ", the file has " << want;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(g_snes->ppu->vram[256], 0);  // the transfer stops at its count
  // The DMA advanced the data port by exactly its 512 bytes.
  EXPECT_EQ(g_ram[0], data[512]);
}

TEST_F(Msu1Test, MissingDataFileReadsZeroAndIsTriedOnce) {
  write("p-1.pcm", {});
  start(dir.path.c_str());
  EXPECT_EQ(msu1_read(0x2001), 0);
  write("p.msu", {7, 8});
  EXPECT_EQ(msu1_read(0x2001), 0);
  msu1_write(0x2003, 0);
  EXPECT_EQ(msu1_read(0x2001), 0);
}

TEST_F(Msu1Test, DataFileEndsInZeroes) {
  write("p-1.pcm", {});
  write("p.msu", {7, 8});
  start(dir.path.c_str());
  EXPECT_EQ(msu1_read(0x2001), 7);
  EXPECT_EQ(msu1_read(0x2001), 8);
  EXPECT_EQ(msu1_read(0x2001), 0);
  // A seek far past the end (offset $FFFFFFFF) reads zeroes too.
  for (uint16_t a = 0x2000; a <= 0x2003; a++) msu1_write(a, 0xFF);
  EXPECT_EQ(msu1_read(0x2001), 0);
  for (uint16_t a = 0x2000; a <= 0x2003; a++) msu1_write(a, 0);
  msu1_write(0x2000, 1);
  msu1_write(0x2003, 0);
  EXPECT_EQ(msu1_read(0x2001), 8);
}

TEST_F(Msu1Test, TrackPlaysThroughTheRendererAtTheHostRate) {
  write("song-1.pcm", ramp_track(4000, true));
  start(dir.path.c_str());
  RtlSetAudioOutputRate(48000);
  select(1);
  msu1_write(0x2007, 1);
  ASSERT_EQ(msu1_read(0x2000), 0x11);
  std::vector<int16_t> a = render(480);
  // 44100 / 48000 source frames per output frame: 480 frames use 441.
  for (int i : {0, 1, 100, 479}) {
    const int expect = (int)(i * 44100.0 / 48000.0);
    EXPECT_EQ(a[i * 2], expect) << i;
    EXPECT_EQ(a[i * 2 + 1], -expect) << i;
  }
  std::vector<int16_t> b = render(480);
  EXPECT_EQ(b[0], 441);
  EXPECT_EQ(b[479 * 2], 441 + 440);
  // Volume scales the added samples.
  msu1_write(0x2006, 0);
  std::vector<int16_t> c = render(4);
  EXPECT_EQ(c[0], 0);
  msu1_write(0x2006, 128);
  std::vector<int16_t> d = render(4);
  EXPECT_EQ(d[0], 128 * (int)(964 * 44100.0 / 48000.0) / 255);
}

TEST_F(Msu1Test, RepeatingTrackRestartsAtItsLoopPoint) {
  write("s-1.pcm", ramp_track(100, true, 20));
  write("s-2.pcm", ramp_track(30, true, 0, 1000));
  start(dir.path.c_str());
  RtlSetAudioOutputRate(44100);
  select(1);
  msu1_write(0x2007, 3);
  std::vector<int16_t> a = render(150);
  EXPECT_EQ(a[99 * 2], 99);
  EXPECT_EQ(a[100 * 2], 20);
  EXPECT_EQ(a[149 * 2], 69);
  std::vector<int16_t> b = render(10);
  EXPECT_EQ(b[0], 70);
  EXPECT_EQ(msu1_read(0x2000), 0x31);

  // Loop point 0 with a header: back to byte 8, the first frame.
  select(2);
  msu1_write(0x2007, 3);
  std::vector<int16_t> c = render(40);
  EXPECT_EQ(c[29 * 2], 1029);
  EXPECT_EQ(c[30 * 2], 1000);
}

TEST_F(Msu1Test, EndOfATrackWithoutRepeatStopsAndPadsSilence) {
  write("s-1.pcm", ramp_track(50, false, 0, 1));
  start(dir.path.c_str());
  RtlSetAudioOutputRate(44100);
  select(1);
  msu1_write(0x2007, 1);
  std::vector<int16_t> a = render(80);
  EXPECT_EQ(a[0], 1);  // no header: offset 0 is the first frame
  EXPECT_EQ(a[49 * 2], 50);
  EXPECT_EQ(a[50 * 2], 0);
  EXPECT_EQ(a[79 * 2], 0);
  EXPECT_EQ(msu1_read(0x2000), 0x01);
  // A stop does not rewind; play resumes where the track stands.
  EXPECT_EQ(render(4)[0], 0);
}

TEST_F(Msu1Test, BadTrackFilesGiveTheStatusNeverACrash) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    bool make_dir;
    uint8_t repeat;
    uint8_t after_select, after_play, after_mix;
  };
  std::vector<uint8_t> misheaded = ramp_track(8, false, 0, 5);
  memcpy(misheaded.data(), "MSU2", 4);
  std::vector<uint8_t> huge_loop = ramp_track(8, true, 0xFFFFFFFFu);
  std::vector<Case> cases = {
      {"empty", {}, false, 0, 0x01, 0x11, 0x01},
      {"truncated header", {'M', 'S', 'U', '1', 9}, false, 2, 0x01, 0x31, 0x21},
      {"misheaded", misheaded, false, 0, 0x01, 0x11, 0x01},
      {"loop point past the end", huge_loop, false, 2, 0x01, 0x31, 0x21},
      {"odd length", {'M', 'S', 'U', '1', 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, false, 0, 0x01, 0x11, 0x01},
      {"directory", {}, true, 0, 0x09, 0x09, 0x09},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string name = "bad-" + std::to_string(i + 1) + ".pcm";
    if (c.make_dir) {
      ASSERT_EQ(mkdir((dir.path + "/" + name).c_str(), 0700), 0);
    } else {
      write(name, c.bytes);
    }
  }
  start((dir.path + "/bad").c_str());
  RtlSetAudioOutputRate(44100);
  for (size_t i = 0; i < cases.size(); i++) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.what);
    msu1_write(0x2007, 0);  // repeat stays across track selects
    select((unsigned)i + 1);
    EXPECT_EQ(msu1_read(0x2000), c.after_select);
    msu1_write(0x2007, (uint8_t)(1 | c.repeat));
    EXPECT_EQ(msu1_read(0x2000), c.after_play);
    render(64);
    EXPECT_EQ(msu1_read(0x2000), c.after_mix);
  }
}

TEST_F(Msu1Test, ResolverNamesTheTrackAndAFalseReturnIsMissing) {
  write("elsewhere.pcm", ramp_track(10, false, 0, 300));
  start((dir.path + "/none").c_str());
  static std::string s_path;
  s_path = dir.path + "/elsewhere.pcm";
  msu1_set_track_resolver(
      [](void *, const char *, int track, char *path, size_t size) {
        if (track != 3) return false;
        snprintf(path, size, "%s", s_path.c_str());
        return true;
      },
      nullptr);
  select(2);
  EXPECT_EQ(msu1_read(0x2000), 0x09);
  select(3);
  EXPECT_EQ(msu1_read(0x2000), 0x01);
  msu1_set_track_resolver(
      [](void *, const char *, int, char *path, size_t size) {
        memset(path, 'x', size);  // no terminator within the buffer
        return true;
      },
      nullptr);
  select(3);
  EXPECT_EQ(msu1_read(0x2000), 0x09);
  msu1_set_track_resolver(nullptr, nullptr);
}

TEST_F(Msu1Test, SnapshotSectionPutsThePlaybackPositionBack) {
  write("s-1.pcm", ramp_track(2000, true, 0, 0));
  start(dir.path.c_str());
  RtlSetAudioOutputRate(44100);
  select(1);
  msu1_write(0x2006, 200);
  msu1_write(0x2007, 3);
  render(100);
  std::vector<uint8_t> blob(256);
  RtlStateStream w = rtl_stream_memory_writer(blob.data(), blob.size());
  msu1_saveload(&w);
  ASSERT_FALSE(w.failed);
  blob.resize(w.position);
  const std::vector<int16_t> expected = render(10);
  render(500);
  msu1_write(0x2006, 255);

  // While the same track plays on, a load leaves the listener's position.
  RtlStateStream same = rtl_stream_memory_reader(blob.data(), blob.size());
  msu1_saveload(&same);
  ASSERT_FALSE(same.failed);
  EXPECT_EQ(render(1)[0], 200 * 610 / 255);  // volume back to 200, position on

  // Another track selected: the load puts track 1 back where it stood.
  select(2);
  EXPECT_EQ(msu1_read(0x2000), 0x29);
  RtlStateStream r = rtl_stream_memory_reader(blob.data(), blob.size());
  msu1_saveload(&r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(render(10), expected);
  EXPECT_EQ(msu1_read(0x2000), 0x31);
}

TEST_F(Msu1Test, MachineSnapshotsCarryTheSectionOnlyWithAPack) {
  write("s-1.pcm", ramp_track(2000, true, 0, 0));
  frame_boot(read_file_bytes(test_rom_path("msu1_probe")));
  const size_t plain = RtlSaveSnapshotToMemory(nullptr, 0);
  ASSERT_GT(plain, 0u);
  std::vector<uint8_t> without(plain);
  ASSERT_EQ(RtlSaveSnapshotToMemory(without.data(), without.size()), plain);

  start(dir.path.c_str());
  RtlSetAudioOutputRate(44100);
  select(1);
  msu1_write(0x2007, 1);
  render(100);
  const size_t with_size = RtlSaveSnapshotToMemory(nullptr, 0);
  EXPECT_EQ(with_size, plain + 80);
  std::vector<uint8_t> with(with_size);
  ASSERT_EQ(RtlSaveSnapshotToMemory(with.data(), with.size()), with_size);
  const std::vector<int16_t> expected = render(10);

  msu1_write(0x2007, 0);  // stopped: the load puts playback back
  ASSERT_EQ(RtlLoadSnapshotFromMemory(with.data(), with.size()), 1);
  EXPECT_EQ(msu1_read(0x2000), 0x11);
  EXPECT_EQ(render(10), expected);
  // A snapshot made without a pack loads too and leaves the MSU-1 alone.
  ASSERT_EQ(RtlLoadSnapshotFromMemory(without.data(), without.size()), 1);
  EXPECT_EQ(msu1_read(0x2000), 0x11);

  // And one with a section loads in a run without a pack.
  env_switch_set(kEnvMsu1, nullptr);
  msu1_init();
  ASSERT_EQ(RtlLoadSnapshotFromMemory(with.data(), with.size()), 1);
  EXPECT_FALSE(msu1_enabled());
}

TEST_F(Msu1Test, SnapshotSectionOutOfRangeFailsAndChangesNothing) {
  write("s-1.pcm", ramp_track(100, true, 0, 0));
  start(dir.path.c_str());
  RtlSetAudioOutputRate(44100);
  select(1);
  msu1_write(0x2007, 1);
  render(10);
  std::vector<uint8_t> blob(256);
  RtlStateStream w = rtl_stream_memory_writer(blob.data(), blob.size());
  msu1_saveload(&w);
  blob.resize(w.position);
  // The track position is the 64-bit field after the 16 bytes of flags.
  struct Case {
    const char *what;
    size_t offset;
    uint64_t value;
    int width;
  } cases[] = {
      {"tag", 0, 0x12345678, 4},
      {"position past the file", 16, 8 + 101 * 4, 8},
      {"position off a frame", 16, 8 + 3, 8},
      {"position inside the header", 16, 4, 8},
      {"carry count", 30, 9, 1},
  };
  int next = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = blob;
    for (int k = 0; k < c.width; k++) bad[c.offset + k] = (uint8_t)(c.value >> (8 * k));
    RtlStateStream r = rtl_stream_memory_reader(bad.data(), bad.size());
    msu1_saveload(&r);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(msu1_read(0x2000), 0x11);
    EXPECT_EQ(render(1)[0], next++);
  }
  // A short section fails too.
  RtlStateStream r = rtl_stream_memory_reader(blob.data(), blob.size() - 1);
  msu1_saveload(&r);
  EXPECT_TRUE(r.failed);
}

}  // namespace
