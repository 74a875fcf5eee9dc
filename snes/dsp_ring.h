// The S-DSP's output ring services (defined in snes/dsp.cpp): the emulation
// thread produces, trims, rewinds, saves and restores the ring, the audio
// thread peeks and advances it, each with the APU lock held. The APU lock's
// producer wait reads the fill level here without the chip's functions.
#pragma once

#include <cstdint>

struct Dsp;

// Queues one output frame as the sample step does: a full ring drops it.
void dsp_queue_output(Dsp *dsp, int16_t left, int16_t right);
// n interleaved frames, as n dsp_queue_output calls would queue them.
void dsp_queue_outputs(Dsp *dsp, const int16_t *interleaved, uint32_t n);
// Copies n frames from the ring, interleaved, starting with frame `first`
// (counted as ringWrite counts): a caller takes back frames it saw written.
// Put writes them back there; neither moves a cursor.
void dsp_copy_frames(const Dsp *dsp, uint32_t first, uint32_t n, int16_t *interleaved);
void dsp_put_frames(Dsp *dsp, uint32_t first, uint32_t n, const int16_t *interleaved);
int dsp_available(const Dsp *dsp);
// The frame offset frames after the read cursor; the caller keeps offset
// below dsp_available.
void dsp_peek(const Dsp *dsp, int offset, int16_t *left, int16_t *right);
void dsp_advance(Dsp *dsp, int count);
// Drops the oldest frames so that at most keep remain; returns how many.
int dsp_trimSamples(Dsp *dsp, int keep);
// Copies and consumes up to count interleaved frames; returns how many.
int dsp_getSamples(Dsp *dsp, int16_t *dst, int count);
uint32_t dsp_output_ring_write(const Dsp *dsp);
void dsp_output_ring_set_write(Dsp *dsp, uint32_t write);
// 32768 ring bytes, then ringWrite and ringRead (little-endian). Either
// pointer null: nothing happens. Restore refuses (false, record unchanged) a
// buffer whose cursors are more than 8192 frames apart.
void dsp_output_ring_save(const Dsp *dsp, uint8_t *buf);
bool dsp_output_ring_restore(Dsp *dsp, const uint8_t *buf);
