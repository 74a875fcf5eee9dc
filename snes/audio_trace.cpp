// Audio-trace entry points. The recorder behind them is not switched on in
// this build: the hooks keep the producer marker and the beam probe and
// otherwise record nothing, so they cost one call on the sound path.
#include "snes/audio_trace.h"

static int s_producer;
static AudioTraceBeamProbe s_beam_probe;

void audio_trace_set_beam_probe(AudioTraceBeamProbe probe) { s_beam_probe = probe; }
void audio_trace_set_producer(int marker) { s_producer = marker; }

int audio_trace_producer() { return s_producer; }
AudioTraceBeamProbe audio_trace_beam_probe() { return s_beam_probe; }

void audio_trace_on_sample(int16_t, int16_t, int, uint32_t) {}
void audio_trace_on_reg_write(uint8_t, uint8_t) {}
void audio_trace_on_consume(uint32_t, uint32_t, uint32_t) {}

void audio_trace_on_cpu_port_write(uint8_t, uint8_t) {}
void audio_trace_on_cpu_port_apply(uint8_t, uint8_t) {}
void audio_trace_on_cpu_port_read(uint8_t, uint8_t) {}
void audio_trace_on_spc_port_read(uint8_t, uint8_t) {}
void audio_trace_on_spc_port_write(uint8_t, uint8_t) {}

void audio_trace_on_guest_sync(int, uint64_t) {}
void audio_trace_on_pace(int, uint64_t) {}
void audio_trace_on_output_underflow(uint32_t, uint32_t) {}
void audio_trace_on_output_priming(uint32_t) {}
void audio_trace_on_fast_forward_discard(uint32_t, uint32_t) {}
