// Audio trace: an always-on flight recorder of the sound path. The S-DSP,
// the bus, the APU pacing and the audio renderer report here; the recorder
// keeps rings of output samples, events, port events and once-a-second
// snapshots, counters over all of it, and hands copies to tools. Every
// recording hook runs with the APU lock held; the copy-out operations take
// it themselves.
#pragma once

#include <cstdint>

// Beam position for port events: line and clock within the line; returns
// the clock.
typedef uint16_t (*AudioTraceBeamProbe)(uint16_t *line, uint16_t *clock);

constexpr uint32_t kAudioTracePcmRing = 65536;
constexpr uint32_t kAudioTraceEventRing = 16384;
constexpr uint32_t kAudioTracePortRing = 65536;
constexpr uint32_t kAudioTraceSnapRing = 512;

enum AudioTraceKind : uint8_t {
  kAudioTraceDspWrite = 1,
  kAudioTraceDropRun = 2,
  kAudioTraceConsume = 3,
  kAudioTraceCpuPortWrite = 4,
  kAudioTraceSpcPortRead = 5,
  kAudioTraceSpcPortWrite = 6,
  kAudioTraceCpuPortRead = 7,
  kAudioTraceCpuPortApply = 8,
};

struct AudioTraceEvent {
  uint64_t sample;  // produced count when it happened
  uint32_t value;
  uint8_t kind;
  uint8_t a;
  uint8_t b;
  uint8_t producer;
};

struct AudioTracePortEvent {
  uint64_t sample;
  uint32_t frame;
  int16_t line;
  uint16_t clock;
  uint8_t kind;
  uint8_t port;
  uint8_t value;
  uint8_t zero;
};

struct AudioTraceSnap {
  uint64_t wall_ms;
  uint64_t produced;
  uint64_t dropped;
  uint64_t consumed;
  uint32_t occupancy;
};

struct AudioTraceBrrMismatch {
  uint16_t value;
  uint8_t b0;
  uint8_t b1;
  int32_t expected;
  int32_t decoded;
  int32_t x0;
  int32_t x1;
};

struct AudioTraceStats {
  uint64_t produced;
  uint64_t prod_cpu;
  uint64_t prod_audio;
  uint64_t dropped;
  uint64_t drop_runs;
  uint64_t dropped_audible;
  uint64_t consumed;
  uint64_t ff_discarded;
  uint64_t underflows;
  uint64_t priming;
  uint64_t missing_frames;
  uint64_t consume_calls;
  uint64_t dsp_reg_writes;
  uint64_t key_on_writes;
  uint32_t hiwater;
  uint32_t occupancy;
  uint64_t event_seq;
  uint64_t snap_seq;
  uint64_t pace_bonus;
  uint64_t pace_steps;
  uint32_t pace_flag;
  uint64_t sync_frame_cycles;
  uint64_t sync_port_cycles;
  uint64_t cpu_port_writes;
  uint64_t spc_port_reads;
  uint64_t spc_port_reads_logged;
  uint64_t spc_port_writes;
  uint64_t cpu_port_reads_logged;
  uint64_t port_overwrites[4];
  uint64_t shadow_div_count;
  double shadow_div_sq;
  double shadow_div_max;
  uint64_t faithful_div_count;
  double faithful_div_sq;
  double faithful_div_max;
  uint64_t brr_count;
  double brr_sq;
  double brr_max;
  uint32_t brr_mismatch_seen;
  AudioTraceBrrMismatch brr_mismatch;
  uint64_t echo_div_count;
  double echo_div_sq;
  double echo_div_max;
};

void audio_trace_set_beam_probe(AudioTraceBeamProbe probe);
// The beam of the sound unit's own port events (its reads, writes and the
// CPU writes it applies), which it makes where its deferred run stands
// rather than where the CPU does. Null: the beam probe serves them too.
void audio_trace_set_spc_beam_probe(AudioTraceBeamProbe probe);
// 1 while the APU runs on the CPU's behalf, 0 otherwise (2 is counted too).
// Set around every catch-up, so it is a plain store.
extern int g_audio_trace_producer;
inline void audio_trace_set_producer(int marker) { g_audio_trace_producer = marker; }

// S-DSP.
void audio_trace_on_sample(int16_t left, int16_t right, int dropped, uint32_t occupancy);
// n frames at once, as n audio_trace_on_sample calls in order: the first
// `stored` went into the ring, the rest were dropped, and the fill level
// after the last is occupancy (it only grows through the n).
void audio_trace_on_samples(const int16_t (*frames)[2], uint32_t n, uint32_t stored, uint32_t occupancy);
void audio_trace_on_reg_write(uint8_t reg, uint8_t value);
void audio_trace_on_consume(uint32_t oldRead, uint32_t count, uint32_t occupancy);

// Port traffic (port 0-3).
void audio_trace_on_cpu_port_write(uint8_t port, uint8_t value);
void audio_trace_on_cpu_port_apply(uint8_t port, uint8_t value);
void audio_trace_on_cpu_port_read(uint8_t port, uint8_t value);
void audio_trace_on_spc_port_read(uint8_t port, uint8_t value);
// n more SPC700 reads of ports each already read since the CPU last wrote
// it, every one of the value read then: each would only count itself.
void audio_trace_on_spc_port_reads_repeated(uint64_t n);
void audio_trace_on_spc_port_write(uint8_t port, uint8_t value);

// Pacing and output.
void audio_trace_on_guest_sync(int frameBoundary, uint64_t cycles);
void audio_trace_on_pace(int consumerActive, uint64_t bonusClocks);
void audio_trace_on_output_underflow(uint32_t occupancy, uint32_t missingFrames);
void audio_trace_on_output_priming(uint32_t occupancy);
void audio_trace_on_fast_forward_discard(uint32_t discarded, uint32_t occupancy);

// Divergence accumulators; each returns its new sum.
double audio_trace_on_shadow_div(double left, double right);
double audio_trace_on_faithful_div(double diff);
double audio_trace_on_echo_div(double diff);
void audio_trace_on_brr_compare(uint16_t value, uint8_t b0, uint8_t b1, int32_t expected,
                                int32_t decoded, int32_t x0, int32_t x1);

// Clocks and queries.
uint64_t audio_trace_wall_ms();
uint64_t audio_trace_wall_ns();
uint32_t audio_trace_consume_quantum();
void audio_trace_sample_clocks(uint64_t *produced, uint64_t *consumed);
void audio_trace_get_stats(AudioTraceStats *out);

// Copy-out, oldest first; each returns how many entries it copied.
uint32_t audio_trace_copy_events(uint64_t first, uint32_t max, AudioTraceEvent *dst,
                                 uint64_t *oldest_out);
uint32_t audio_trace_copy_port_events(uint64_t first, uint32_t max, AudioTracePortEvent *dst,
                                      uint64_t *oldest_out, uint64_t *total_out);
uint32_t audio_trace_copy_snaps(uint64_t first, uint32_t max, AudioTraceSnap *dst, uint64_t *oldest_out);
// The PCM ring as a 32040 Hz stereo WAV file (count 0: as many as held, at
// most 65536). Returns 0, or -1 with both outputs 0.
int audio_trace_dump_wav(const char *path, uint64_t first, uint32_t count, uint64_t *first_out,
                         uint32_t *count_out);

// What the hooks were last told (for the machine's own checks and tests).
int audio_trace_producer();
AudioTraceBeamProbe audio_trace_beam_probe();

// Tests: forgets everything recorded (the probe and the marker stay) and
// lets the statistics switch be read again.
void audio_trace_reset();
