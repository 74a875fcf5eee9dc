// Audio-trace hooks: the sound unit, the bus and the APU pacing report the
// sound path's events here. Callers use no results. Until the recorder is
// switched on the hooks record nothing.
#pragma once

#include <cstdint>

// Beam position for port events: line and clock within the line; returns
// the clock.
typedef uint16_t (*AudioTraceBeamProbe)(uint16_t *line, uint16_t *clock);

void audio_trace_set_beam_probe(AudioTraceBeamProbe probe);
// 1 while the APU runs on the CPU's behalf, 0 otherwise.
void audio_trace_set_producer(int marker);

// S-DSP.
void audio_trace_on_sample(int16_t left, int16_t right, int dropped, uint32_t occupancy);
void audio_trace_on_reg_write(uint8_t reg, uint8_t value);
void audio_trace_on_consume(uint32_t oldRead, uint32_t count, uint32_t occupancy);

// Port traffic (port 0-3).
void audio_trace_on_cpu_port_write(uint8_t port, uint8_t value);
void audio_trace_on_cpu_port_apply(uint8_t port, uint8_t value);
void audio_trace_on_cpu_port_read(uint8_t port, uint8_t value);
void audio_trace_on_spc_port_read(uint8_t port, uint8_t value);
void audio_trace_on_spc_port_write(uint8_t port, uint8_t value);

// Pacing and output.
void audio_trace_on_guest_sync(int frameBoundary, uint64_t cycles);
void audio_trace_on_pace(int consumerActive, uint64_t bonusClocks);
void audio_trace_on_output_underflow(uint32_t occupancy, uint32_t missingFrames);
void audio_trace_on_output_priming(uint32_t occupancy);
void audio_trace_on_fast_forward_discard(uint32_t discarded, uint32_t occupancy);

// What the hooks were last told (for the machine's own checks and tests).
int audio_trace_producer();
AudioTraceBeamProbe audio_trace_beam_probe();
