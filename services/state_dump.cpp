// Machine-state dump for offline comparison, written on request of a test
// script. Each file that cannot be opened is named on standard error and the
// dump goes on with the next one; only the binary images decide the result.
#include "services/state_dump.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "platform/safe_writer.h"
#include "runtime/cpu_state.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "snes/audio_trace.h"
#include "snes/cart.h"
#include "snes/superfx.h"
#include "snes/dma.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"

namespace {

constexpr uint32_t kWramSize = 131072;
constexpr uint32_t kWlogCapacity = 65536;

struct DumpCtx {
  const char *dir;
  const char *name;
  bool failed;
};

bool dump_path(const DumpCtx &c, const char *suffix, char *out, size_t size) {
  int n = (c.dir && *c.dir) ? snprintf(out, size, "%s/%s%s", c.dir, c.name, suffix)
                            : snprintf(out, size, "%s%s", c.name, suffix);
  if (n > 0 && (size_t)n < size) return true;
  fprintf(stderr, "state_dump: path too long for '%s%s'\n", c.name, suffix);
  return false;
}

FILE *open_dump(DumpCtx &c, const char *suffix, const char *mode, bool counts) {
  char path[1200];
  if (!dump_path(c, suffix, path, sizeof path)) {
    if (counts) c.failed = true;
    return nullptr;
  }
  FILE *f = fopen(path, mode);
  if (!f) {
    fprintf(stderr, "state_dump: cannot open '%s'\n", path);
    if (counts) c.failed = true;
  }
  return f;
}

// A binary image: failure to open or a short write fails the dump.
void write_image(DumpCtx &c, const char *suffix, const void *data, size_t size) {
  FILE *f = open_dump(c, suffix, "wb", true);
  if (!f) return;
  if (fwrite(data, 1, size, f) != size) c.failed = true;
  if (fclose(f) != 0) c.failed = true;
}

void words_le(uint8_t *out, const uint16_t *words, size_t count) {
  for (size_t i = 0; i < count; i++) le_put16(out + 2 * i, words[i]);
}

void write_frame_buffer(DumpCtx &c, const uint32_t *fb, int pitch, int x_offset, int height) {
  // The window must lie inside each row.
  if (x_offset < 0 || pitch < 0 || (int64_t)pitch < ((int64_t)x_offset + 256) * 4) {
    fprintf(stderr, "state_dump: frame buffer window outside its rows\n");
    c.failed = true;
    return;
  }
  const size_t rows = (size_t)height;
  uint8_t *block = (uint8_t *)malloc(rows * 1024);
  if (!block) {
    c.failed = true;
    return;
  }
  const uint8_t *src = (const uint8_t *)fb + (size_t)x_offset * 4;
  for (size_t y = 0; y < rows; y++) memcpy(block + y * 1024, src + y * (size_t)pitch, 1024);
  write_image(c, ".fb.bgrx", block, rows * 1024);

  if (FILE *f = open_dump(c, ".fb.bmp", "wb", true)) {
    const uint32_t image = (uint32_t)rows * 768;
    uint8_t h[54] = {'B', 'M'};
    le_put32(h + 2, 54 + image);
    le_put32(h + 10, 54);
    le_put32(h + 14, 40);
    le_put32(h + 18, 256);
    le_put32(h + 22, (uint32_t)rows);  // bottom-up rows
    le_put16(h + 26, 1);
    le_put16(h + 28, 24);
    le_put32(h + 34, image);
    if (fwrite(h, 1, sizeof h, f) != sizeof h) c.failed = true;
    uint8_t *line = (uint8_t *)malloc(768);
    if (line) {
      for (size_t y = rows; y-- > 0;) {
        const uint8_t *p = block + y * 1024;
        for (int x = 0; x < 256; x++) {
          line[3 * x + 0] = p[4 * x + 0];
          line[3 * x + 1] = p[4 * x + 1];
          line[3 * x + 2] = p[4 * x + 2];
        }
        if (fwrite(line, 1, 768, f) != 768) c.failed = true;
      }
      free(line);
    }
    if (fclose(f) != 0) c.failed = true;
  }
  free(block);
}

void write_memories(DumpCtx &c, const Ppu *ppu) {
  uint8_t *work = (uint8_t *)malloc(65536);
  if (!work) {
    c.failed = true;
    return;
  }
  words_le(work, ppu->vram, 32768);
  write_image(c, ".vram.bin", work, 65536);
  words_le(work, ppu->cgram, 256);
  write_image(c, ".cgram.bin", work, 512);
  words_le(work, ppu->oam, 256);
  memcpy(work + 512, ppu->highOam, 32);
  write_image(c, ".oam.bin", work, 544);
  free(work);
}

void write_regs(DumpCtx &c, const Ppu *ppu, uint32_t frame) {
  FILE *f = open_dump(c, ".regs.json", "w", false);
  if (!f) return;
  if (ppu) {
    const unsigned tile = ppu->bg12nba | (unsigned)ppu->bg34nba << 8;
    const unsigned wsel =
        ppu->wsel[0] | (unsigned)ppu->wsel[1] << 8 | (unsigned)ppu->wsel[2] << 16 | (unsigned)ppu->wselPad << 24;
    fprintf(f, "{\n  \"frame\": %u,\n", frame);
    fprintf(f, "  \"inidisp\": %u, \"obsel\": %u, \"bgmode\": %u, \"mosaic\": %u,\n", ppu->inidisp, ppu->obsel,
            ppu->bgmode, ppu->mosaic);
    fprintf(f, "  \"bgsc\": [%u, %u, %u, %u], \"bg_tile_adr\": %u,\n", ppu->bgsc[0], ppu->bgsc[1], ppu->bgsc[2],
            ppu->bgsc[3], tile);
    fprintf(f, "  \"hscroll\": [%u, %u, %u, %u], \"vscroll\": [%u, %u, %u, %u],\n", ppu->bgHofs[0],
            ppu->bgHofs[1], ppu->bgHofs[2], ppu->bgHofs[3], ppu->bgVofs[0], ppu->bgVofs[1], ppu->bgVofs[2],
            ppu->bgVofs[3]);
    fprintf(f, "  \"m7sel\": %u, \"setini\": %u, \"m7matrix\": [%d, %d, %d, %d, %d, %d, %d, %d],\n", ppu->m7sel,
            ppu->setini, ppu->m7a, ppu->m7b, ppu->m7c, ppu->m7d, (int16_t)ppu->m7x, (int16_t)ppu->m7y,
            (int16_t)ppu->m7hofs, (int16_t)ppu->m7vofs);
    fprintf(f, "  \"fixed_color\": %u, \"windowsel\": %u, \"wbgobjlog\": %u,\n", ppu->fixedColor, wsel,
            (unsigned)(ppu->wbglog | ppu->wobjlog << 8));
    fprintf(f, "  \"window\": [%u, %u, %u, %u],\n", ppu->wh[0], ppu->wh[1], ppu->wh[2], ppu->wh[3]);
    fprintf(f, "  \"tm\": %u, \"ts\": %u, \"tmw\": %u, \"tsw\": %u,\n", ppu->tm, ppu->ts, ppu->tmw, ppu->tsw);
    fprintf(f, "  \"cgwsel\": %u, \"cgadsub\": %u,\n", ppu->cgwsel, ppu->cgadsub);
    fprintf(f, "  \"hdmaen_last\": %u,\n  \"dma\": [\n", g_tarvex_last_hdmaen);
    const Dma *dma = g_snes ? g_snes->dma : nullptr;
    if (dma) {
      for (int ch = 0; ch < 8; ch++) {
        const DmaChannel &d = dma->channels[ch];
        fprintf(f,
                "    {\"ch\": %d, \"mode\": %u, \"indirect\": %d, \"fromB\": %d, \"bAdr\": %u, \"aBank\": %u, "
                "\"aAdr\": %u, \"indBank\": %u, \"size\": %u, \"hdmaActive\": %d}%s\n",
                ch, d.mode, d.indirectMode, d.fromB, d.bAdr, d.srcBank, d.aAdr, d.indirectBank, d.size,
                d.hdmaEnabled, ch < 7 ? "," : "");
      }
    }
    fprintf(f, "  ]\n}\n");
  }
  fclose(f);
}

const char *source_name(uint8_t tag) {
  static const char *const kNames[] = {"cpu", "dma", "hdma", "replay"};
  return tag < 4 ? kNames[tag] : "?";
}

void write_ppu_writes(DumpCtx &c, uint32_t frame) {
  PpuWriteLogEntry *log = (PpuWriteLogEntry *)malloc(sizeof(PpuWriteLogEntry) * kWlogCapacity);
  if (!log) return;
  bool lost = false;
  uint32_t n = ppu_wlog_collect(frame, log, kWlogCapacity, &lost);
  if (FILE *f = open_dump(c, ".ppuw.tsv", "w", false)) {
    fprintf(f, "# frame\tline\taddr\tvalue\tsource%s\n", lost ? "\t(ring evicted part of this frame)" : "");
    for (uint32_t i = 0; i < n; i++)
      fprintf(f, "%u\t%d\t%04X\t%02X\t%s\n", log[i].frame, log[i].line, log[i].addr, log[i].value,
              source_name(log[i].source));
    fclose(f);
  }
  free(log);
}

void write_text_files(DumpCtx &c, const Ppu *ppu, uint32_t frame, int fb_height) {
  write_regs(c, ppu, frame);
  write_ppu_writes(c, frame);

  // The DMA event trace is compiled out: the header is all there is.
  bool evicted = false;
  ppudma_dma_collect(frame, nullptr, 0, &evicted);
  if (FILE *f = open_dump(c, ".dma.tsv", "w", false)) {
    fprintf(f, "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize%s\n",
            evicted ? "\t(ring evicted part of this frame)" : "");
    fclose(f);
  }

  const Cart *cart = g_snes ? g_snes->cart : nullptr;
  if (cart && cart->type == kCartSuperFx) {
    if (FILE *f = open_dump(c, ".gsu.tsv", "w", false)) {
      fprintf(f, "# start_master\tstop_master\tclocks\tpc24\n");
      static SuperFxJobRecord jobs[kSuperFxJobLogSize];
      const int n = superfx_job_log(jobs, (int)kSuperFxJobLogSize);
      for (int i = 0; i < n; i++) {
        const SuperFxJobRecord &j = jobs[i];
        const long long clocks = j.stop_master ? (long long)(j.stop_master - j.start_master) : -1;
        fprintf(f, "%llu\t%llu\t%lld\t%06X\n", (unsigned long long)j.start_master,
                (unsigned long long)j.stop_master, clocks, j.pc24 & 0xFFFFFF);
      }
      fclose(f);
    }
  }

  if (FILE *f = open_dump(c, ".apu.tsv", "w", false)) {
    fprintf(f, "# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n");
    std::vector<AudioTracePortEvent> events(kAudioTracePortRing);
    uint64_t oldest = 0, total = 0;
    events.resize(audio_trace_copy_port_events(0, kAudioTracePortRing, events.data(), &oldest, &total));
    static const char *const kNames[] = {"cpu_wr", "spc_rd", "spc_wr", "cpu_rd", "cpu_ap"};
    for (const AudioTracePortEvent &e : events) {
      const char *name = e.kind >= 4 && e.kind <= 8 ? kNames[e.kind - 4] : "?";
      fprintf(f, "%u\t%u\t%u\t%s\t%u\t%02X\t%llu\n", e.frame, (unsigned)(uint16_t)e.line, (unsigned)e.clock,
              name, (unsigned)e.port, (unsigned)e.value, (unsigned long long)e.sample);
    }
    fclose(f);
  }

  if (FILE *f = open_dump(c, ".info.json", "w", false)) {
    const uint32_t sram = cart ? cart->sramSize : 0;
    const unsigned vpos = g_snes ? g_snes->beamLine : 0;
    const unsigned hpos = g_snes ? g_snes->beamClock : 0;
    fprintf(f,
            "{\"frame\": %u, \"fb_width\": 256, \"fb_height\": %d, \"pixel_format\": \"BGRX8888\", \"source\": "
            "\"tarvex\", \"layer_mask\": %u, \"sram_size\": %u, \"master_clock\": %llu, \"vpos\": %u, \"hpos\": "
            "%u}\n",
            frame, fb_height, g_snes_ppu_dbg_layer_mask, sram, (unsigned long long)g_cpu.master_clock, vpos, hpos);
    fclose(f);
  }
}

bool name_is_safe(const char *name) {
  if (!name || !*name) return false;
  if (strchr(name, '/') || strchr(name, '\\')) return false;
  return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

}  // namespace

int snes_state_dump(const char *directory, const char *name, const uint32_t *frame_buffer, int pitch,
                    int x_offset, int fb_height, uint32_t frame) {
  // The name comes from a script: it names files, never directories.
  if (!name_is_safe(name)) {
    fprintf(stderr, "state_dump: refusing dump name '%s'\n", name ? name : "(null)");
    return -1;
  }
  DumpCtx c{directory, name, false};
  const bool have_fb = frame_buffer && fb_height > 0;
  if (have_fb) write_frame_buffer(c, frame_buffer, pitch, x_offset, fb_height);

  write_image(c, ".wram.bin", g_ram, kWramSize);
  const Ppu *ppu = g_ppu;
  if (ppu) write_memories(c, ppu);
  const Cart *cart = g_snes ? g_snes->cart : nullptr;
  if (cart && cart->sram && cart->sramSize > 0) write_image(c, ".sram.bin", cart->sram, cart->sramSize);

  write_text_files(c, ppu, frame, have_fb ? fb_height : 0);
  return c.failed ? -1 : 0;
}

// ---- PPU and DMA event trace: compiled out ----

// A recording trace registers its own recorder with snes_set_dma_record_hook.
void ppudma_record_dma(int, int, uint8_t, uint16_t, uint8_t, uint16_t) {}
void ppudma_frame_snapshot(uint32_t) {}
void ppudma_note_interrupt() {}
void ppudma_set_frame_phase() {}
uint32_t ppudma_frame_at() { return 0; }
uint32_t ppudma_frame_count() { return 0; }
uint32_t ppudma_dma_at() { return 0; }
uint32_t ppudma_dma_count() { return 0; }

uint32_t ppudma_dma_collect(uint32_t, PpuDmaEvent *, uint32_t, bool *evicted) {
  if (evicted) *evicted = false;
  return 0;
}

void ppudma_dump_json_to(SafeWriter *w) {
  sw_text(w, "  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n");
  sw_text(w, "  \"wram_probes\": {\"disabled\":true},\n");
  sw_text(w, "  \"dma_events\": {\"disabled\":true,\"events\":[]},\n");
}

void ppudma_dump_json(FILE *out) {
  if (!out) return;
  SafeWriter w;
  sw_init_file(&w, out);
  ppudma_dump_json_to(&w);
  sw_flush(&w);
}
