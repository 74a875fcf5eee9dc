// Register write log (diagnostics ring) and raster record/replay: the guest
// runs a whole frame before anything is drawn, so register writes made in
// the middle of the picture are kept per field with their line and replayed
// line by line at draw time.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

uint8_t g_ppu_wlog_src = 0;

// ---------------------------------------------------------------------------
// Write log

static_assert((kPpuWriteLogSize & (kPpuWriteLogSize - 1)) == 0, "ring size is a power of two");

static PpuWriteLogEntry s_wlog[kPpuWriteLogSize];
// Entries ever written; 64 bits so that the ring's wrap test stays true for
// the life of the process.
static uint64_t s_wlog_head = 0;
static int16_t s_wlog_line = 225;
static int32_t s_wlog_line_frame = -1;

void ppu_wlog_note_reg(uint16_t addr, uint8_t value) {
  int32_t frame = snes_frame_counter;
  PpuWriteLogEntry &e = s_wlog[s_wlog_head & (kPpuWriteLogSize - 1)];
  e.frame = (uint32_t)frame;
  e.line = frame == s_wlog_line_frame ? s_wlog_line : 0;
  e.addr = addr;
  e.value = value;
  e.source = g_ppu_wlog_src;
  s_wlog_head++;
}

int32_t ppu_wlog_position(int32_t *frame_out, int16_t *line_out) {
  int32_t frame = snes_frame_counter;
  if (frame_out) *frame_out = frame;
  if (line_out) *line_out = frame == s_wlog_line_frame ? s_wlog_line : 0;
  return frame;
}

void ppu_wlog_begin_line(int line) {
  s_wlog_line = (int16_t)(line + 1);
  s_wlog_line_frame = snes_frame_counter;
}

uint32_t ppu_wlog_collect(uint32_t frame, PpuWriteLogEntry *out, uint32_t capacity, bool *lost) {
  uint64_t start = s_wlog_head > kPpuWriteLogSize ? s_wlog_head - kPpuWriteLogSize : 0;
  if (lost) {
    *lost = false;
    if (s_wlog_head >= kPpuWriteLogSize) {
      const PpuWriteLogEntry &old = s_wlog[start & (kPpuWriteLogSize - 1)];
      *lost = old.frame >= frame || (old.frame == frame - 1 && old.line > 224);
    }
  }
  uint32_t n = 0;
  if (!out) return 0;
  for (uint64_t i = start; i < s_wlog_head && n < capacity; i++) {
    const PpuWriteLogEntry &e = s_wlog[i & (kPpuWriteLogSize - 1)];
    if (e.frame == frame && e.line <= 224) {
      out[n++] = e;
    } else if (e.frame == frame - 1 && e.line > 224) {
      out[n] = e;
      out[n].frame = frame;
      out[n].line = -1;
      n++;
    }
  }
  return n;
}

// ---------------------------------------------------------------------------
// Raster fields

struct PpuRasterWrite {
  uint16_t code;  // encoded line
  uint16_t addr;
  uint8_t value;
};

// The register block with the scroll and mode 7 write latches.
struct PpuRegImage {
  uint8_t regs[kPpuRegBlockSize];
  uint8_t bgOfsLatch;
  uint8_t bgHofsLatch;
  uint8_t m7Latch;
};

static void regs_capture(const Ppu *p, PpuRegImage *img) {
  ppu_regs_pack(p, img->regs);
  img->bgOfsLatch = p->bgOfsLatch;
  img->bgHofsLatch = p->bgHofsLatch;
  img->m7Latch = p->m7Latch;
}

static void regs_restore(Ppu *p, const PpuRegImage *img) {
  ppu_regs_unpack(p, img->regs);
  p->bgOfsLatch = img->bgOfsLatch;
  p->bgHofsLatch = img->bgHofsLatch;
  p->m7Latch = img->m7Latch;
}

struct PpuRasterField {
  PpuRegImage base;
  uint8_t hdmaen;
  int32_t count;
  uint32_t dropped;
  PpuRasterWrite writes[kPpuRasterFieldCapacity];
};

static PpuRasterField s_field[2];
static bool s_raster_armed = false;
static bool s_raster_have_completed = false;
static int s_raster_cur = 0;
static bool s_raster_rendering = false;
static PpuRasterField *s_raster_render = nullptr;
static int32_t s_raster_next = 0;
static uint8_t s_raster_port[4];
static uint8_t s_raster_hdmaen = 0;
static bool s_raster_hdmaen_pending = false;
// What the draw must hand back to the guest when a field lost writes.
static PpuRegImage s_raster_live;

static void field_start(PpuRasterField *f, const Ppu *p) {
  regs_capture(p, &f->base);
  f->hdmaen = g_tarvex_last_hdmaen;
  f->count = 0;
  f->dropped = 0;
}

void ppu_rasterBegin(Ppu *p) {
  s_raster_rendering = false;
  if (s_raster_armed) return;
  s_raster_armed = true;
  s_raster_cur = 0;
  s_raster_have_completed = false;
  field_start(&s_field[0], p);
}

void ppu_rasterFieldBoundary() {
  if (!g_snes || !s_raster_armed || !g_snes->ppu) return;
  s_raster_rendering = false;
  s_raster_have_completed = true;
  s_raster_cur ^= 1;
  field_start(&s_field[s_raster_cur], g_snes->ppu);
}

void ppu_rasterReset() {
  s_raster_armed = false;
  s_raster_have_completed = false;
  s_raster_rendering = false;
  s_raster_render = nullptr;
  s_raster_hdmaen_pending = false;
}

void ppu_rasterRecord(uint16_t addr, uint16_t line, uint8_t value) {
  if (!s_raster_armed || s_raster_rendering) return;
  if (addr != 0x420C) {
    if (addr < 0x2100 || addr > 0x2133) return;
    switch (addr) {
      // Data ports and the VRAM address and mode act on memory at once.
      case 0x2104: case 0x2115: case 0x2116: case 0x2117:
      case 0x2118: case 0x2119: case 0x2121: case 0x2122:
        return;
      default: break;
    }
  }
  if (g_ppu_wlog_src == kPpuSrcReplay) return;
  PpuRasterField *f = &s_field[s_raster_cur];
  if (f->count >= (int32_t)kPpuRasterFieldCapacity) {
    f->dropped++;
    return;
  }
  PpuRasterWrite &w = f->writes[f->count++];
  w.code = ppu_raster_line_code(line);
  w.addr = addr;
  w.value = value;
}

static void replay_write(Ppu *p, const PpuRasterWrite &w) {
  uint8_t saved = g_ppu_wlog_src;
  g_ppu_wlog_src = kPpuSrcReplay;
  ppu_write(p, (uint8_t)w.addr, w.value);
  g_ppu_wlog_src = saved;
}

void ppu_rasterRenderBegin(Ppu *p) {
  if (!s_raster_armed) return;
  PpuRasterField *f = s_raster_have_completed ? &s_field[s_raster_cur ^ 1] : &s_field[s_raster_cur];
  s_raster_render = f;
  s_raster_next = 0;
  regs_capture(p, &s_raster_live);
  regs_restore(p, &f->base);
  s_raster_port[0] = p->oamAddr;
  s_raster_port[1] = p->oamInHigh;
  s_raster_port[2] = p->oamSecond;
  s_raster_port[3] = p->oamLatch;
  s_raster_hdmaen_pending = false;
  s_raster_rendering = true;
}

static __attribute__((noinline)) void apply_due(Ppu *p, const PpuRasterField *f, uint16_t code) {
  while (s_raster_next < f->count && f->writes[s_raster_next].code <= code) {
    const PpuRasterWrite &w = f->writes[s_raster_next];
    if (w.addr == 0x420C) {
      s_raster_hdmaen = w.value;
      s_raster_hdmaen_pending = true;
    } else {
      replay_write(p, w);
    }
    s_raster_next++;
  }
}

void ppu_rasterApplyLine(Ppu *p, int line) {
  if (!s_raster_armed || !s_raster_rendering || !s_raster_render || line < 0) return;
  const uint16_t code = ppu_raster_line_code(line);
  const PpuRasterField *f = s_raster_render;
  // Most lines have no write due: they return before the replay loop.
  if (s_raster_next >= f->count || f->writes[s_raster_next].code > code) return;
  apply_due(p, f, code);
}

int ppu_rasterTakeHdmaen(uint8_t *out) {
  if (!s_raster_hdmaen_pending) return 0;
  if (out) *out = s_raster_hdmaen;
  s_raster_hdmaen_pending = false;
  return 1;
}

static void replay_rest(Ppu *p, const PpuRasterField *f, int32_t from) {
  for (int32_t i = from; i < f->count; i++)
    if (f->writes[i].addr != 0x420C) replay_write(p, f->writes[i]);
}

void ppu_rasterRenderEnd(Ppu *p) {
  if (!s_raster_armed || !s_raster_rendering) return;
  s_raster_rendering = false;
  PpuRasterField *cur = &s_field[s_raster_cur];
  PpuRasterField *done = s_raster_render;
  // The picture's replay stops before line 224's writes; they still reach
  // the live registers, followed by everything written since the boundary.
  if (done) replay_rest(p, done, s_raster_next);
  if (s_raster_have_completed && done != cur) replay_rest(p, cur, 0);
  // A field that overflowed cannot rebuild the guest's registers from its
  // writes: hand back the registers as they stood before the draw.
  if ((done && done->dropped) || cur->dropped) regs_restore(p, &s_raster_live);
  p->oamAddr = s_raster_port[0];
  p->oamInHigh = s_raster_port[1] ? 1 : 0;
  p->oamSecond = s_raster_port[2] ? 1 : 0;
  p->oamLatch = s_raster_port[3];
}

// The scalars, both fields' heads, then each field's writes.
struct PpuRasterFieldHead {
  PpuRegImage base;
  uint8_t hdmaen;
  int32_t count;
  uint32_t dropped;
};
struct PpuRasterCopyHead {
  bool armed, have_completed, rendering, hdmaen_pending;
  int cur, render;  // render: field index, -1 for none
  int32_t next;
  uint8_t port[4];
  uint8_t hdmaen;
  PpuRegImage live;
  PpuRasterFieldHead fields[2];
};

size_t ppu_rasterCopyBound() { return sizeof(PpuRasterCopyHead) + sizeof s_field; }

// What only a draw in progress reads (the field it replays, how far, the
// ports and registers it hands back) and a HDMAEN value nobody took yet are
// copied only while they can be read, so that two copies of one record are
// equal bytes.
size_t ppu_rasterCopySave(uint8_t *out) {
  PpuRasterCopyHead h;
  memset(&h, 0, sizeof h);
  h.armed = s_raster_armed;
  h.have_completed = s_raster_have_completed;
  h.rendering = s_raster_rendering;
  h.hdmaen_pending = s_raster_hdmaen_pending;
  h.cur = s_raster_cur;
  h.render = -1;
  if (s_raster_rendering) {
    h.render = s_raster_render ? (int)(s_raster_render - s_field) : -1;
    h.next = s_raster_next;
    memcpy(h.port, s_raster_port, sizeof h.port);
    h.live = s_raster_live;
  }
  if (s_raster_hdmaen_pending) h.hdmaen = s_raster_hdmaen;
  size_t n = sizeof h;
  for (int i = 0; i < 2; i++) {
    const PpuRasterField &f = s_field[i];
    h.fields[i].base = f.base;
    h.fields[i].hdmaen = f.hdmaen;
    h.fields[i].count = f.count;
    h.fields[i].dropped = f.dropped;
    const size_t bytes = (size_t)f.count * sizeof(PpuRasterWrite);
    memcpy(out + n, f.writes, bytes);
    n += bytes;
  }
  memcpy(out, &h, sizeof h);
  return n;
}

void ppu_rasterCopyLoad(const uint8_t *in) {
  PpuRasterCopyHead h;
  memcpy(&h, in, sizeof h);
  s_raster_armed = h.armed;
  s_raster_have_completed = h.have_completed;
  s_raster_rendering = h.rendering;
  s_raster_hdmaen_pending = h.hdmaen_pending;
  s_raster_cur = h.cur & 1;
  s_raster_render = h.render >= 0 ? &s_field[h.render & 1] : nullptr;
  s_raster_next = h.next;
  memcpy(s_raster_port, h.port, sizeof h.port);
  s_raster_hdmaen = h.hdmaen;
  s_raster_live = h.live;
  size_t n = sizeof h;
  for (int i = 0; i < 2; i++) {
    PpuRasterField &f = s_field[i];
    f.base = h.fields[i].base;
    f.hdmaen = h.fields[i].hdmaen;
    f.count = h.fields[i].count;
    f.dropped = h.fields[i].dropped;
    const size_t bytes = (size_t)f.count * sizeof(PpuRasterWrite);
    memcpy(f.writes, in + n, bytes);
    n += bytes;
  }
}

// ---------------------------------------------------------------------------
// Debug dump

struct DumpBuf {
  char *buf;
  size_t size;
  size_t len;
};

// Appends within the buffer; the text is cut, never overrun.
static void dump_printf(DumpBuf *d, const char *fmt, ...) {
  if (d->len + 1 >= d->size) return;
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(d->buf + d->len, d->size - d->len, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  size_t room = d->size - d->len - 1;
  d->len += (size_t)n < room ? (size_t)n : room;
}

static void dump_field(DumpBuf *d, const char *name, const PpuRasterField *f, size_t budget) {
  size_t start = d->len;
  size_t limit = d->size;
  if (start + budget < limit) limit = start + budget;
  DumpBuf sub = {d->buf, limit, start};
  const uint8_t *b = f->base.regs;
  dump_printf(&sub,
              "\"%s\":{\"count\":%d,\"dropped\":%u,\"base\":{\"inidisp\":\"0x%02X\",\"tm\":\"0x%02X\","
              "\"tmw\":\"0x%02X\",\"cgadsub\":\"0x%02X\",\"bg1h\":%u,\"bg1v\":%u},\"entries\":[",
              name, f->count, f->dropped, b[0], b[58], b[60], b[62], (unsigned)le_get16(b + 14),
              (unsigned)le_get16(b + 22));
  for (int32_t i = 0; i < f->count; i++) {
    if (budget < 64 || sub.len - start >= budget - 64) break;
    const PpuRasterWrite &w = f->writes[i];
    dump_printf(&sub, "%s{\"l\":%u,\"r\":\"0x%04X\",\"v\":\"0x%02X\"}", i ? "," : "",
                (unsigned)ppu_raster_line_decode(w.code), (unsigned)w.addr, (unsigned)w.value);
  }
  dump_printf(&sub, "]}");
  d->len = sub.len;
}

int ppu_rasterDebugDump(char *buf, size_t size) {
  if (!buf || size == 0) return 0;
  buf[0] = 0;
  DumpBuf d = {buf, size, 0};
  dump_printf(&d, "{\"armed\":%d,\"have_completed\":%d,", s_raster_armed ? 1 : 0,
              s_raster_have_completed ? 1 : 0);
  if (d.size - d.len <= 263) return (int)d.len;
  size_t remaining = d.size - d.len;
  dump_field(&d, "completed", &s_field[s_raster_cur ^ 1], remaining / 2 - 4);
  dump_printf(&d, ",");
  remaining = d.size - d.len;
  dump_field(&d, "recording", &s_field[s_raster_cur], remaining > 2 ? remaining - 2 : 0);
  dump_printf(&d, "}");
  return (int)d.len;
}
