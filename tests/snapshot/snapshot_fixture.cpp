#include "snapshot_fixture.h"

#include <unistd.h>

#include <cstring>

#include "runtime/beam_frame_driver.h"
#include "runtime/cpu_state.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/common_rtl.h"
#include "services/save_slots.h"
#include "services/snapshot.h"
#include "snes/dma.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "support/asm816.h"
#include "support/rom_builder.h"

const RtlGameInfo kSnapshotTestTitle = [] {
  RtlGameInfo g{};
  g.title = "snaptest";
  g.run_frame = snes_beam_frame_driver_run_frame;
  g.save_prefix = "save";
  g.session_reset = snes_beam_frame_driver_reset;
  return g;
}();

std::vector<uint8_t> snapshot_test_cartridge() {
  RomSpec romspec;
  romspec.cart_type = 0x02;
  romspec.sram_size_byte = 3;  // 8 KiB
  romspec.reset = 0x8000;
  romspec.nmi = 0x8100;
  TestRomImage img = build_rom(romspec);

  Asm816 reset(0x008000);
  reset.sei().clc().xce().rep(0x30);
  reset.ldx16(0x1FFF).txs();
  reset.lda16(0).tcd();
  reset.stz_abs(kCartFrameCount).stz_abs(kCartLfsr).stz_abs(kCartPadSum);
  reset.sep(0x20);
  reset.lda8(0x80).sta_abs(0x2100);  // forced blank
  reset.lda8(0x00).pha().plb();
  reset.lda8(0x81).sta_abs(0x4200);  // NMI and auto-joypad read
  reset.label("main").wai().bra("main");
  img.put(0x008000, reset.finish());

  Asm816 nmi(0x008100);
  nmi.rep(0x30).pha().phx().phy();
  nmi.sep(0x20).lda_abs(0x4210);  // acknowledge
  nmi.rep(0x20);
  nmi.op16(0xEE, kCartFrameCount);  // INC frame count
  // 16-bit Galois LFSR, seeded on first use.
  nmi.lda_abs(kCartLfsr).bne("seeded").lda16(0xACE1).label("seeded");
  nmi.op(0x4A).bcc("noxor").op16(0x49, 0xB400).label("noxor");  // LSR, EOR #
  nmi.sta_abs(kCartLfsr);
  // Table of LFSR values at $0200 + 2 * (count & $FF), mirrored in save RAM.
  nmi.lda_abs(kCartFrameCount).op16(0x29, 0x00FF).op(0x0A).tax();  // AND #, ASL
  nmi.lda_abs(kCartLfsr).op16(0x9D, 0x0200);                        // STA abs,X
  nmi.op24(0x9F, 0x700000);                                         // STA long,X
  // Pad word summed into a running total.
  nmi.lda_abs(0x4218).clc().op16(0x6D, kCartPadSum).sta_abs(kCartPadSum);  // ADC abs
  // Hardware multiply of the LFSR bytes.
  nmi.sep(0x20).lda_abs(kCartLfsr).sta_abs(0x4202).lda_abs(kCartLfsr + 1).sta_abs(0x4203);
  nmi.nop().nop().nop().nop();
  nmi.rep(0x20).lda_abs(0x4216).sta_abs(kCartProduct);
  // VRAM through the data port, then 64 bytes of the table by DMA.
  nmi.sep(0x20).lda8(0x80).sta_abs(0x2115);
  nmi.rep(0x20).lda_abs(kCartFrameCount).sta_abs(0x2116).lda_abs(kCartLfsr).sta_abs(0x2118);
  nmi.lda16(0x1000).sta_abs(0x2116);
  nmi.sep(0x20).lda8(0x01).sta_abs(0x4300).lda8(0x18).sta_abs(0x4301);
  nmi.rep(0x20).lda16(0x0200).sta_abs(0x4302).lda16(64).sta_abs(0x4305);
  nmi.sep(0x20).lda8(0x00).sta_abs(0x4304).lda8(0x01).sta_abs(0x420B);
  // An APU port write.
  nmi.lda_abs(kCartLfsr).sta_abs(0x2140);
  nmi.rep(0x30).ply().plx().pla().rti();
  img.put(0x008100, nmi.finish());
  img.finish();
  return img.bytes;
}

void SnapshotMachineTest::SetUp() {
  ASSERT_FALSE(tmp_.path.empty());
  old_cwd_ = current_dir();
  ASSERT_FALSE(old_cwd_.empty());
  ASSERT_EQ(chdir(tmp_.path.c_str()), 0);

  RtlSetSaveRoot(nullptr);
  RtlSetQuickSaveRoot(nullptr);
  rtl_save_slots_reset_state();
  RtlRegisterGame(&kSnapshotTestTitle);
  rom_ = snapshot_test_cartridge();
  ASSERT_NE(SnesInit(rom_.data(), rom_.size()), nullptr);
  snes_beam_frame_driver_reset();
  ASSERT_EQ(g_sram_size, 8192);
}

void SnapshotMachineTest::TearDown() {
  snes_saveload_set_version(0);
  RtlSetSaveRoot(nullptr);
  RtlSetQuickSaveRoot(nullptr);
  rtl_save_slots_reset_state();
  ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
}

void SnapshotMachineTest::use_title(const RtlGameInfo *info) { g_rtl_game_info = info; }

void SnapshotMachineTest::run_frames(int n, uint32_t pad) {
  for (int i = 0; i < n; i++) RtlRunFrame(pad);
}

std::vector<uint8_t> SnapshotMachineTest::save() {
  const size_t n = RtlSaveSnapshotToMemory(nullptr, 0);
  EXPECT_GT(n, 0u);
  std::vector<uint8_t> buf(n);
  EXPECT_EQ(RtlSaveSnapshotToMemory(buf.data(), buf.size()), n);
  return buf;
}

LiveMachine SnapshotMachineTest::capture() {
  LiveMachine m;
  m.saveload_version = snes_saveload_get_version();
  m.emulation = g_snes->cpuRegs->e;
  m.hdma_pending = dma_hdma_pending_init_get(g_snes->dma);
  PpuRbResidue r;
  ppu_rb_residue_get(g_snes->ppu, &r);
  m.ppu_residue.assign((const uint8_t *)&r, (const uint8_t *)&r + sizeof(r));
  m.cpu_state.assign((const uint8_t *)&g_cpu, (const uint8_t *)&g_cpu + sizeof(g_cpu));
  m.master_clock = g_snes->masterClock;
  m.generation = RtlStateGeneration();
  // Saving sets the version and clears E; put both back.
  const RtlGameInfo *title = g_rtl_game_info;
  g_rtl_game_info = &kSnapshotTestTitle;
  m.snapshot = save();
  g_rtl_game_info = title;
  snes_saveload_set_version(m.saveload_version);
  g_snes->cpuRegs->e = m.emulation;
  return m;
}

void SnapshotMachineTest::expect_unchanged(const LiveMachine &before, const char *what) {
  LiveMachine now = capture();
  ASSERT_EQ(now.snapshot.size(), before.snapshot.size()) << what;
  if (now.snapshot != before.snapshot) {
    size_t i = 0;
    while (now.snapshot[i] == before.snapshot[i]) i++;
    ADD_FAILURE() << what << ": machine differs from offset " << i;
  }
  EXPECT_EQ(now.saveload_version, before.saveload_version) << what;
  EXPECT_EQ(now.emulation, before.emulation) << what;
  EXPECT_EQ(now.hdma_pending, before.hdma_pending) << what;
  EXPECT_TRUE(now.ppu_residue == before.ppu_residue) << what;
  EXPECT_TRUE(now.cpu_state == before.cpu_state) << what;
  EXPECT_EQ(now.master_clock, before.master_clock) << what;
  EXPECT_EQ(now.generation, before.generation) << what;
}

std::vector<uint8_t> SnapshotMachineTest::wram() const { return std::vector<uint8_t>(g_ram, g_ram + sizeof(g_ram)); }
