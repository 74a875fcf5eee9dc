// Write logs and the pacing trace, switched on by environment switches that
// each case sets directly; the logs start afresh with each setting.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/env_switches.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/rtl_io.h"
#include "support/doubles/doubles.h"
#include "test_util.h"

namespace {

class RuntimeWriteLog : public ::testing::Test {
 protected:
  void SetUp() override {
    env_switches_reset();
    wlog_switches_reload();
    dbl_reset();
    memset(g_ram, 0, sizeof(g_ram));
    cpu_state_init(&g_cpu, g_ram);
    recomp_stack_reset();
    g_snes = nullptr;
    snes_frame_counter = 0;
    g_interp_bridge.g_interp_wlog_pc24 = 0;
  }
  void TearDown() override {
    env_switches_reset();
    wlog_switches_reload();
    remove(log_path("a").c_str());
    remove(log_path("f").c_str());
  }
  // Gives the switches their values and starts the logs afresh.
  static void set(std::initializer_list<std::pair<EnvSwitchId, std::string>> values) {
    for (const auto &v : values) env_switch_set(v.first, v.second.c_str());
    wlog_switches_reload();
  }
  // Runs the writes with standard error captured; what they print.
  template <typename F>
  static std::string quiet(F f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
  }
  // A path of this test's own.
  static std::string log_path(const char *tag) {
    std::string p = std::string("wlog_") +
                    testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + tag +
                    ".txt";
    return p;
  }
};

TEST_F(RuntimeWriteLog, AddressLogIgnoresTheBankOfItsRange) {
  const std::string path = log_path("a");
  remove(path.c_str());
  set({{kEnvWlogAddr, "7e0100:7e0100:" + path}});
  const std::string err = quiet([&] {
    snes_frame_counter = 12;
    RecompStackPush("fn_00_8000_M1X0");
    cpu_write8(&g_cpu, 0x00, 0x0100, 0x11);
    cpu_write8(&g_cpu, 0x7E, 0x0100, 0x22);
    cpu_write8(&g_cpu, 0x7F, 0x0100, 0x33);
    cpu_write8(&g_cpu, 0x00, 0x0101, 0x44);  // outside the range
    cpu_write8(&g_cpu, 0x7E, 0x00FF, 0x45);
    cpu_write16(&g_cpu, 0x80, 0x0100, 0xBEEF);
    cpu_write8(&g_cpu, 0x40, 0x0100, 0x55);  // ROM space: logged, then dropped
    wlog_addr_note_direct(0x10100, 0x66, "wmdata");
    wlog_addr_note_direct(0x00100, 0x77, "snes_write");
    wlog_addr_note_direct(0x00101, 0x78, "snes_write_mirror");
    RecompStackPop();
    snes_frame_counter = 1234567;
    cpu_write8(&g_cpu, 0x00, 0x0100, 0x88);
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(read_text_file(path),
            "f12     00:0100=11 w1 fn_00_8000_M1X0\n"
            "f12     7E:0100=22 w1 fn_00_8000_M1X0\n"
            "f12     7F:0100=33 w1 fn_00_8000_M1X0\n"
            "f12     80:0100=BEEF w2 fn_00_8000_M1X0\n"
            "f12     40:0100=55 w1 fn_00_8000_M1X0\n"
            "f12     7F:0100=66 w1 fn_00_8000_M1X0 via=wmdata\n"
            "f12     7E:0100=77 w1 fn_00_8000_M1X0 via=snes_write\n"
            "f1234567 00:0100=88 w1 (none)\n");
}

TEST_F(RuntimeWriteLog, WordWriteAtBankEndLogsTheWordAndBothBytes) {
  const std::string path = log_path("a");
  remove(path.c_str());
  set({{kEnvWlogAddr, "0:ffff:" + path}});
  const std::string err = quiet([&] {
    cpu_write16(&g_cpu, 0x7E, 0xFFFF, 0x1122);
    cpu_write16(&g_cpu, 0x00, 0x1FFF, 0x3344);
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(read_text_file(path),
            "f0      7E:FFFF=1122 w2 (none)\n"
            "f0      7E:FFFF=22 w1 (none)\n"
            "f0      7E:0000=11 w1 (none)\n"
            "f0      00:1FFF=3344 w2 (none)\n"
            "f0      00:1FFF=44 w1 (none)\n"
            "f0      00:2000=33 w1 (none)\n");
}

TEST_F(RuntimeWriteLog, AddressLogStopsAtItsCap) {
  const std::string path = log_path("a");
  remove(path.c_str());
  set({{kEnvWlogAddr, "10:20:" + path}, {kEnvWlogAddrCap, "0x2"}});
  const std::string err = quiet([&] {
    for (int i = 0; i < 5; i++) cpu_write8(&g_cpu, 0x7E, (uint16_t)(0x10 + i), (uint8_t)i);
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(read_text_file(path), "f0      7E:0010=00 w1 (none)\nf0      7E:0011=01 w1 (none)\n");
}

TEST_F(RuntimeWriteLog, StateLineAddsRegistersAndDirectPage) {
  const std::string path = log_path("a");
  remove(path.c_str());
  set({{kEnvWlogAddr, "10:10:" + path}, {kEnvWlogState, ""}});
  const std::string err = quiet([&] {
    for (int i = 0; i < 0x60; i++) g_ram[0x100 + i] = (uint8_t)i;
    g_cpu.A = 0x1234;
    g_cpu.X = 0x5678;
    g_cpu.Y = 0x9ABC;
    g_cpu.S = 0x01EF;
    g_cpu.D = 0x0100;
    g_cpu.DB = 0x7E;
    g_cpu.m_flag = 1;
    g_cpu.x_flag = 0;
    g_interp_bridge.g_interp_wlog_pc24 = 0xFF123456;
    cpu_write8(&g_cpu, 0x7E, 0x0010, 0xAB);
  });
  EXPECT_EQ(g_cpu.open_bus, 0xAB);  // the direct-page probe leaves the bus as the write left it
  EXPECT_EQ(err, "");
  EXPECT_EQ(read_text_file(path),
            "f0      7E:0010=AB w1 (none) A=1234 X=5678 Y=9ABC S=01EF D=0100 DB=7E M=1 Xf=0 "
            "IPC=123456 p34=363534 p38=3938 p3C=3D3C p3E=3F3E p42=42 p46=46 p4A=4A p4E=4E "
            "p52=52 p53=53 p54=5554 p56=56 p57=57\n");
}

int dump_recent(int count, FILE *f) {
  fprintf(f, "recent %d\n", count);
  return 0;
}

TEST_F(RuntimeWriteLog, HaltOnWorkRamByteExitsWith42) {
  fresh_child_processes();  // the halt ends the process: each case in a child
  struct Case {
    const char *halt;
    int width;  // 1, 2, or 0 for a machine write
    uint8_t bank;
    uint16_t addr;
    uint16_t value;
    const char *message;
  } cases[] = {
      {"1234:80", 1, 0x7E, 0x1234, 0x80, "write of 80 to g_ram[1234]"},
      {"1234:80", 1, 0x00, 0x1234, 0x90, "write of 90 to g_ram[1234]"},
      {"1234:80", 2, 0x7E, 0x1233, 0x8000, "write of 80 to g_ram[1234]"},  // high byte, any low
      {"1234:80", 2, 0x7E, 0x1234, 0x0081, "write of 81 to g_ram[1234]"},
      {"11234:10", 1, 0x7F, 0x1234, 0x10, "write of 10 to g_ram[11234]"},
      {"1234:80", 0, 0x00, 0x1234, 0xC0, "write of C0 to g_ram[1234]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    std::string expected = std::string("[wlog_addr] HALT: ") + c.message +
                           " at frame=3 func=fn_01_9000_M1X0 IPC=00ABCD -- exiting for "
                           "post-mortem\nrecent 512\n";
    EXPECT_EXIT(
        {
          set({{kEnvWlogAddr, "1000:2000:" + log_path("a")}, {kEnvWlogAddrHalt, c.halt}});
          g_interp_bridge.g_interp_recent_dump_hook = dump_recent;
          g_interp_bridge.g_interp_wlog_pc24 = 0x00ABCD;
          snes_frame_counter = 3;
          RecompStackPush("fn_01_9000_M1X0");
          if (c.width == 1) cpu_write8(&g_cpu, c.bank, c.addr, (uint8_t)c.value);
          if (c.width == 2) cpu_write16(&g_cpu, c.bank, c.addr, c.value);
          if (c.width == 0) wlog_addr_note_direct(c.addr, (uint8_t)c.value, "wmdata");
          exit(0);
        },
        testing::ExitedWithCode(42), exactly(expected));
  }
}

TEST_F(RuntimeWriteLog, NoHaltBelowTheMinimumOrElsewhere) {
  set({{kEnvWlogAddr, "1000:2000:" + log_path("a")}, {kEnvWlogAddrHalt, "1234:80"}});
  const std::string err = quiet([&] {
    cpu_write8(&g_cpu, 0x7E, 0x1234, 0x7F);
    cpu_write16(&g_cpu, 0x7E, 0x1233, 0x7FFF);  // high byte below the minimum
    cpu_write16(&g_cpu, 0x7E, 0x1234, 0xFF00);  // low byte below, high byte elsewhere
    cpu_write8(&g_cpu, 0x7F, 0x1234, 0xFF);     // $7F:1234 is offset $11234
    cpu_write8(&g_cpu, 0x40, 0x1234, 0xFF);     // not work RAM
    cpu_write8(&g_cpu, 0x7E, 0x1235, 0xFF);
  });
  EXPECT_EQ(err, "");
}

TEST_F(RuntimeWriteLog, AddressLogStaysOffWithoutAUsableSetting) {
  const char *values[] = {"", "nonsense", "100:200:", "100:200", "100:200:/nonexistent-dir/x"};
  for (const char *value : values) {
    SCOPED_TRACE(value);
    set({{kEnvWlogAddr, value}, {kEnvWlogAddrHalt, "150:0"}});  // not read while the log is off
    const std::string err = quiet([&] { cpu_write8(&g_cpu, 0x7E, 0x0150, 0x01); });
    EXPECT_EQ(g_cpu_hooks.g_cpu_wlog_gate, 0);  // off costs one flag test from here on
    EXPECT_EQ(err, "");
  }
}

TEST_F(RuntimeWriteLog, PerRoutineLogRecordsScopes) {
  const std::string path = log_path("f");
  remove(path.c_str());
  set({{kEnvWlog, path}, {kEnvWlogMaxcalls, "2"}});
  const std::string err = quiet([&] {
    g_cpu.A = 0x1111;
    g_cpu.X = 0x2222;
    g_cpu.Y = 0x3333;
    g_cpu.m_flag = 1;
    g_cpu.x_flag = 0;
    g_cpu.DB = 0x7E;
    g_cpu.PB = 0x00;
    RecompStackPush("vram_payload_handler_M1");
    cpu_write8(&g_cpu, 0x7E, 0x2000, 0xAB);
    cpu_write16(&g_cpu, 0x00, 0x2118, 0x1234);  // register writes too
    g_cpu.A = 0x4444;
    RecompStackPop();
    RecompStackPush("other_routine");  // prefix does not match
    cpu_write8(&g_cpu, 0x7E, 0x0000, 0xEE);
    RecompStackPop();
    RecompStackPush("vram_payload_handler_M0");  // no writes: not printed, not counted
    RecompStackPop();
    g_cpu.PB = 0x01;
    RecompStackPush("vram_payload_handler_M2");
    RecompStackPush("inner");  // writes of callees belong to the open scope
    cpu_write8(&g_cpu, 0x7E, 0x0000, 0x01);
    RecompStackPop();
    cpu_write8(&g_cpu, 0x7E, 0x0001, 0x02);
    RecompStackPop();
    RecompStackPush("vram_payload_handler_M3");  // over the maximum
    cpu_write8(&g_cpu, 0x7E, 0x0002, 0x03);
    RecompStackPop();
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(read_text_file(path),
            "# CALL 0 vram_payload_handler_M1 A=1111 X=2222 Y=3333 M=1 Xf=0 DB=7E PB=00\n"
            "7E:2000=AB w1\n"
            "00:2118=1234 w2\n"
            "# EXIT 0 A=4444 X=2222 Y=3333 M=1 Xf=0 DB=7E\n"
            "# CALL 1 vram_payload_handler_M2 A=4444 X=2222 Y=3333 M=1 Xf=0 DB=7E PB=01\n"
            "7E:0000=01 w1\n"
            "7E:0001=02 w1\n"
            "# EXIT 1 A=4444 X=2222 Y=3333 M=1 Xf=0 DB=7E\n");
}

TEST_F(RuntimeWriteLog, PerRoutineLogPrefixSwitch) {
  const std::string path = log_path("f");
  remove(path.c_str());
  set({{kEnvWlog, path}, {kEnvWlogFuncPrefix, "fn_08_"}});
  const std::string err = quiet([&] {
    RecompStackPush("vram_payload_handler_M1");
    cpu_write8(&g_cpu, 0x7E, 0x0000, 0x01);
    RecompStackPop();
    for (int i = 0; i < 2; i++) {
      RecompStackPush("fn_08_8020_M1X0");
      cpu_write8(&g_cpu, 0x7E, 0x0010, (uint8_t)i);
      RecompStackPop();
    }
    // A frame reset closes the open scope, which counts as the third.
    RecompStackPush("fn_08_9000_M1X0");
    cpu_write8(&g_cpu, 0x7E, 0x0010, 2);
    recomp_stack_reset();
    RecompStackPush("fn_08_8020_M1X0");  // default maximum of three reached
    cpu_write8(&g_cpu, 0x7E, 0x0010, 3);
    RecompStackPop();
  });
  EXPECT_EQ(err, "");
  std::string expected;
  for (int i = 0; i < 3; i++) {
    char buf[256];
    snprintf(buf, sizeof(buf),
             "# CALL %d fn_08_%s_M1X0 A=0000 X=0000 Y=0000 M=1 Xf=1 DB=00 PB=00\n"
             "7E:0010=%02X w1\n# EXIT %d A=0000 X=0000 Y=0000 M=1 Xf=1 DB=00\n",
             i, i < 2 ? "8020" : "9000", i, i);
    expected += buf;
  }
  EXPECT_EQ(read_text_file(path), expected);
}

TEST_F(RuntimeWriteLog, PaceLogLines) {
  set({{kEnvPacelog, ""}});
  const std::string err = quiet([&] {
    snes_frame_counter = 2;
    cpu_read8_paced(&g_cpu, 0x00, 0x8000);
    cpu_read16_paced(&g_cpu, 0x00, 0x1FFF);
    cpu_write8_paced(&g_cpu, 0x7E, 0x0010, 1);
    cpu_write16_paced(&g_cpu, 0x00, 0x4200, 1);
  });
  EXPECT_EQ(err,
            "[pace] f=2 r8 b=$00 a=$8000 sp=8\n"
            "[pace] f=2 r16 b=$00 a=$1FFF sp=14\n"
            "[pace] f=2 w8 b=$7E a=$0010 sp=8\n"
            "[pace] f=2 w16 b=$00 a=$4200 sp=12\n");
}

}  // namespace
