// Stand-ins for neighbours of the machine that other modules define (runtime
// services, mod runtime, interpreter bridge, runtime globals). Weak, so the
// real definitions take over wherever they are linked.
#include "tests/machine/machine_doubles.h"

#include <cstring>

#include "snes/joypad.h"

std::vector<ApuPortWriteRecord> g_test_apu_writes;
int g_test_apu_syncs;
uint32_t g_test_plugin_sram_size;
std::vector<RecordedDma> g_test_dma_records;

__attribute__((weak)) int g_interp_apu_driving = 0;
__attribute__((weak)) Snes *g_snes = nullptr;
__attribute__((weak)) int32_t snes_frame_counter = 0;

__attribute__((weak)) int RtlApuWrite(uint16_t addr, uint8_t value) {
  g_test_apu_writes.push_back({addr, value});
  return 0;
}

__attribute__((weak)) void rtl_sync_apu_to_cpu_locked() {
  g_test_apu_syncs++;
}

__attribute__((weak)) uint8_t rtl_apu_port_observers_read(uint16_t addr, uint8_t value) {
  return value;
}

__attribute__((weak)) void ppudma_record_dma(int channel, int direction, uint8_t bank, uint16_t addr,
                                             uint8_t b_addr, uint16_t size) {
  g_test_dma_records.push_back({channel, direction, bank, addr, b_addr, size});
}

__attribute__((weak)) uint32_t snes_mod_runtime_synthetic_sram_size_c() {
  return g_test_plugin_sram_size;
}

__attribute__((weak)) void debug_on_wram_write_byte(uint32_t, uint8_t, uint8_t) {}

// The machine reaches the APU pacing, the DMA recorder and the mod runtime
// through the hooks those layers register; here the stand-ins above do.
static const SnesApuPortHooks kApuPortHooks = {rtl_sync_apu_to_cpu_locked, rtl_apu_port_observers_read,
                                               RtlApuWrite};

void machine_doubles_reset() {
  snes_set_apu_port_hooks(&kApuPortHooks);
  snes_set_dma_record_hook(ppudma_record_dma);
  snes_set_synthetic_sram_size_hook(snes_mod_runtime_synthetic_sram_size_c);
  g_test_apu_writes.clear();
  g_test_apu_syncs = 0;
  g_test_plugin_sram_size = 0;
  g_test_dma_records.clear();
  g_interp_apu_driving = 0;
}

void MachineTest::SetUp() {
  machine_doubles_reset();
  memset(wram_, 0, sizeof(wram_));
  snes_ = snes_init(wram_);
  ASSERT_NE(snes_, nullptr);
  g_snes = snes_;
  for (int p = 0; p < 2; p++) joypad_set_multitap(p, false);
  snes_reset(snes_, true);
  snes_set_hdma_beam_enabled(snes_, false);
  snes_set_raster_irq_beam_enabled(true);
  snes_set_master_clock_charge_hook(nullptr);
  snes_set_wram_write_log_hook(nullptr);
}

void MachineTest::TearDown() {
  g_snes = nullptr;
  snes_free(snes_);
  snes_ = nullptr;
}

void MachineTest::beam_to(int line, int clock) {
  uint32_t target = (uint32_t)(line * 1364 + clock);
  uint32_t now = (uint32_t)(snes_->beamLine * 1364 + snes_->beamClock);
  uint32_t n = target >= now ? target - now : target + kSnesClocksPerFrame - now;
  while (n > 0) {
    uint32_t adv = snes_advance_beam(snes_, n);
    n -= adv;
  }
}
