// The machine-state dump (one complete picture of the emulated machine in
// many files under one name) and the PPU/DMA event trace, which is compiled
// out: its entry points stay for their callers and record nothing.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes "<directory>/<name><suffix>" for every suffix (directory empty or
// null: the working directory). The frame buffer window is 256 pixels wide,
// starting x_offset pixels into each row, rows pitch bytes apart; no frame
// buffer or a height of 0 skips the picture files. Returns 0 when every
// binary image was written whole, -1 otherwise. A name that is empty or holds
// a path separator is refused (-1, nothing written).
int snes_state_dump(const char *directory, const char *name, const uint32_t *frame_buffer, int pitch,
                    int x_offset, int fb_height, uint32_t frame);

// ---- PPU and DMA event trace (compiled out) ----
void ppudma_record_dma(int channel, int direction, uint8_t bank, uint16_t addr, uint8_t b_addr,
                       uint16_t size);
void ppudma_frame_snapshot(uint32_t frame);
void ppudma_note_interrupt();
void ppudma_set_frame_phase();
uint32_t ppudma_frame_at();
uint32_t ppudma_frame_count();
uint32_t ppudma_dma_at();
uint32_t ppudma_dma_count();
struct PpuDmaEvent;
uint32_t ppudma_dma_collect(uint32_t frame, PpuDmaEvent *out, uint32_t capacity, bool *evicted);
// The three disabled members of the post-mortem report.
void ppudma_dump_json(FILE *out);
// The same members through a signal-safe writer.
struct SafeWriter;
void ppudma_dump_json_to(SafeWriter *writer);
