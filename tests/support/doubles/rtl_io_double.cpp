// Register dispatcher and guest buffers of the runtime services, recording
// every call.

#include "runtime/rtl_io.h"
#include "support/doubles/doubles_internal.h"

#define KVL_WEAK __attribute__((weak))

KVL_WEAK uint8_t g_ram[131072];
KVL_WEAK uint8_t *g_rom;
KVL_WEAK uint8_t *g_sram;
KVL_WEAK int32_t g_sram_size;
KVL_WEAK uint8_t g_memsel;
KVL_WEAK uint64_t g_main_cpu_cycles_estimate;
KVL_WEAK uint64_t g_apu_pace_cycles_estimate;
KVL_WEAK int32_t snes_frame_counter;

static uint8_t reg_answer(uint16_t addr, uint8_t open_bus) {
  auto it = g_dbl_reg.find(addr);
  return it != g_dbl_reg.end() ? it->second : open_bus;
}

KVL_WEAK uint8_t ReadRegOpenBus(uint16_t addr, uint8_t open_bus) {
  uint8_t v = reg_answer(addr, open_bus);
  dbl_record(DoubleCall::kRegRead, 0, addr, v, open_bus);
  return v;
}

KVL_WEAK uint8_t ReadReg(uint16_t addr) {
  uint8_t v = reg_answer(addr, 0);
  dbl_record(DoubleCall::kRegRead, 0, addr, v, 0);
  return v;
}

KVL_WEAK uint16_t ReadRegWord(uint16_t addr) {
  uint16_t v = 0;
  auto it = g_dbl_reg_word.find(addr);
  if (it != g_dbl_reg_word.end())
    v = it->second;
  else
    v = (uint16_t)(reg_answer((uint16_t)(addr + 1), 0) << 8 | reg_answer(addr, 0));
  dbl_record(DoubleCall::kRegReadWord, 0, addr, v);
  return v;
}

KVL_WEAK void WriteReg(uint16_t addr, uint8_t value) {
  dbl_record(DoubleCall::kRegWrite, 0, addr, value);
}

KVL_WEAK void WriteRegWord(uint16_t addr, uint16_t value) {
  dbl_record(DoubleCall::kRegWriteWord, 0, addr, value);
}
