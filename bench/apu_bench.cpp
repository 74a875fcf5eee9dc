// Sound-unit throughput: a hand-encoded SPC700 driver keys on all eight
// voices with echo and an 8-tap FIR, then idles polling a timer, as a sound
// driver does; the APU runs 600 guest frames of clocks and the S-DSP ring is
// drained every frame. Prints APU frames per second and the real-time factor.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "snes/apu.h"
#include "snes/dsp.h"
#include "snes/spc.h"

namespace {

constexpr int kFrames = 600;
constexpr double kNtscFrameRate = 21477272.7 / 357368.0;  // about 60.1 Hz

void put(Apu *apu, uint16_t adr, const uint8_t *bytes, size_t n) {
  for (size_t i = 0; i < n; i++) apu->audioRam[static_cast<uint16_t>(adr + i)] = bytes[i];
}

void loadDriver(Apu *apu) {
  // $0200: write (register, value) pairs from the table at $0600 through
  // $F2/$F3, start timer 0, then poll its output forever.
  static const uint8_t code[] = {
      0xCD, 0x00,        // MOV X,#0
      0xF5, 0x00, 0x06,  // loop: MOV A,!$0600+X
      0xC4, 0xF2,        // MOV $F2,A
      0x3D,              // INC X
      0xF5, 0x00, 0x06,  // MOV A,!$0600+X
      0xC4, 0xF3,        // MOV $F3,A
      0x3D,              // INC X
      0xC8, 0x00,        // CMP X,#len (patched below)
      0xD0, 0xF0,        // BNE loop
      0x8F, 0x20, 0xFA,  // MOV $FA,#$20
      0x8F, 0x01, 0xF1,  // MOV $F1,#$01
      0xE4, 0xFD,        // idle: MOV A,$FD
      0xF0, 0xFC,        // BEQ idle
      0x2F, 0xFA,        // BRA idle
  };
  uint8_t table[256];
  size_t n = 0;
  auto set = [&](uint8_t reg, uint8_t value) {
    table[n++] = reg;
    table[n++] = value;
  };
  set(0x6C, 0x60);  // muted and quiet while setting up
  set(0x5D, 0x03);  // DIR $0300
  for (int v = 0; v < 8; v++) {
    const uint8_t b = static_cast<uint8_t>(v << 4);
    set(b | 0x0, static_cast<uint8_t>(0x30 + v * 4));
    set(b | 0x1, static_cast<uint8_t>(0x50 - v * 4));
    const uint16_t pitch = static_cast<uint16_t>(0x0800 + v * 0x0153);
    set(b | 0x2, static_cast<uint8_t>(pitch));
    set(b | 0x3, static_cast<uint8_t>(pitch >> 8));
    set(b | 0x4, static_cast<uint8_t>(v & 1));
    set(b | 0x5, 0x8E);  // ADSR: fast attack
    set(b | 0x6, 0xE4);  // sustain level 7, slow sustain
  }
  static const uint8_t fir[8] = {0x0C, 0x21, 0x2B, 0x2B, 0x13, 0xFE, 0xF3, 0xF9};
  for (int k = 0; k < 8; k++) set(static_cast<uint8_t>((k << 4) | 0x0F), fir[k]);
  set(0x0C, 0x7F);
  set(0x1C, 0x7F);
  set(0x2C, 0x30);
  set(0x3C, 0x30);
  set(0x0D, 0x40);  // EFB
  set(0x4D, 0xFF);  // EON: every voice
  set(0x6D, 0x60);  // ESA $6000
  set(0x7D, 0x04);  // EDL: 8 KiB
  set(0x5C, 0x00);  // KOFF
  set(0x6C, 0x00);  // unmute, echo writes on
  set(0x4C, 0xFF);  // KON: all eight voices

  put(apu, 0x0200, code, sizeof(code));
  apu->audioRam[0x0200 + 15] = static_cast<uint8_t>(n);
  put(apu, 0x0600, table, n);

  // Directory: sample 0 and 1 start at $0400 / $0424 and loop on themselves.
  static const uint8_t dir[8] = {0x00, 0x04, 0x00, 0x04, 0x24, 0x04, 0x24, 0x04};
  put(apu, 0x0300, dir, sizeof(dir));
  // Sample 0: four blocks of a filtered ramp; sample 1: a square wave.
  static const uint8_t ramp[9] = {0x84, 0x01, 0x23, 0x45, 0x67, 0x76, 0x54, 0x32, 0x10};
  for (int blk = 0; blk < 4; blk++) {
    put(apu, static_cast<uint16_t>(0x0400 + blk * 9), ramp, 9);
    if (blk == 3) apu->audioRam[0x0400 + blk * 9] = 0x87;  // END + LOOP
  }
  static const uint8_t square[9] = {0xC3, 0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99};
  put(apu, 0x0424, square, 9);

  // Start it the way the runtime's direct upload does.
  apu->iplMapped = 0;
  apu->opcodeWait = 0;
  apu->spc->a = apu->spc->x = apu->spc->y = 0;
  apu->spc->sp = 0xEF;
  apu->spc->pc = 0x0200;
}

}  // namespace

int main() {
  Apu *apu = apu_init();
  if (!apu) {
    fprintf(stderr, "apu_bench: out of memory\n");
    return 1;
  }
  apu_reset(apu);
  loadDriver(apu);

  int peak = 0;
  uint64_t checksum = 0;
  const uint64_t cpu0 = platform_cpu_time_ns();
  const uint64_t t0 = platform_now_ns();
  for (int f = 0; f < kFrames; f++) {
    apu_cycles(apu, kApuClocksPerFrame);
    // Drain the ring as the audio thread would.
    const int avail = dsp_available(apu->dsp);
    for (int i = 0; i < avail; i++) {
      int16_t l = 0, r = 0;
      dsp_peek(apu->dsp, i, &l, &r);
      checksum = checksum * 31 + static_cast<uint16_t>(l) + static_cast<uint16_t>(r);
      if (l > peak) peak = l;
      if (-l > peak) peak = -l;
    }
    dsp_advance(apu->dsp, avail);
  }
  const uint64_t t1 = platform_now_ns();
  const uint64_t cpu1 = platform_cpu_time_ns();

  const double seconds = static_cast<double>(t1 - t0) / 1e9;
  const double fps = seconds > 0 ? kFrames / seconds : 0.0;
  printf("apu_bench: %d frames (%llu APU clocks) in %.3f s wall, %.3f s CPU\n", kFrames,
         static_cast<unsigned long long>(static_cast<uint64_t>(kFrames) * kApuClocksPerFrame),
         seconds, static_cast<double>(cpu1 - cpu0) / 1e9);
  printf("apu_bench: %.1f APU frames per second (%.1fx real time)\n", fps, fps / kNtscFrameRate);
  printf("apu_bench: voices keyed %02x, ENDX %02x, output peak %d, checksum %016llx\n",
         apu->dsp->regs[0x4C], apu->dsp->regs[0x7C], peak, static_cast<unsigned long long>(checksum));
  apu_free(apu);
  return peak > 0 ? 0 : 2;
}
