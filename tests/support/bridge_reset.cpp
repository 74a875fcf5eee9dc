#include "support/bridge_reset.h"

#include <cstring>

#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"

namespace testsupport {

void ResetBridgeRunState() {
  interp_bridge_frame_reset();
  recomp_stack_reset();
  interp_bridge_set_master_deadline(0);
  interp_bridge_set_lle_bounce_exclusions(nullptr, 0);
  interp_bridge_set_scheduler_aot_policy(-1);
  interp_bridge_lle_took_wai();
  interp_bridge_lle_took_quiescent();
  interp_bridge_reset_dynamic_cache();
}

void ResetCpuForTest(uint16_t stack_top) {
  g_cpu.e_flag = 0;
  g_cpu.m_flag = 1;
  g_cpu.x_flag = 0;
  g_cpu.i_flag = 1;
  g_cpu.d_flag = 0;
  g_cpu.S = stack_top;
  g_cpu.D = 0;
  g_cpu.DB = 0;
  g_cpu.PB = 0;
  g_cpu.A = g_cpu.X = g_cpu.Y = 0;
  g_cpu.host_return_valid = 0;
  memset(g_ram, 0, 0x2000);
}

}  // namespace testsupport
