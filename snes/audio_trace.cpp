// The audio trace recorder. See audio_trace.h.
#include "snes/audio_trace.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "platform/env_switches.h"
#include "platform/platform.h"
#include "snes/apu_lock.h"
#include "snes/bus_globals.h"

namespace {

// Stands for no open drop run. Event sequences count up from 0, so a real one does not reach this
// value.
constexpr uint64_t kNoRun = ~0ull;
// 534 output frames a guest frame, at 60 guest frames a second, give 32040.
constexpr uint32_t kWavRate = 32040;
// The wall clock is looked at once per this many samples (about 1 ms of
// sound), which keeps the sample hook to a few stores.
constexpr uint64_t kClockStride = 32;

// What was last seen on one port, kept so that polling does not flood the rings. A Fresh flag says
// the other side has written since the last logged read, which makes the next read worth logging
// even if the value is the same. cpuWritePending is set while a nonzero CPU value has been applied
// and the SPC700 has not read it yet.
struct PortTrack {
  uint8_t cpuWritePending;
  uint8_t spcReadFresh;
  uint8_t cpuReadFresh;
  uint8_t spcReadLast;
  uint8_t cpuReadLast;
  uint8_t spcWriteLast;
  uint8_t fill[2];
};

// Each ring is indexed by a running sequence number modulo its size, so the newest entry
// overwrites the oldest. The matching counter (produced, event_seq, s_port_count, snap_seq) is the
// next sequence to be written, not a slot number.
int16_t s_pcm[kAudioTracePcmRing][2];
AudioTraceEvent s_events[kAudioTraceEventRing];
AudioTracePortEvent s_ports[kAudioTracePortRing];
uint64_t s_port_count;
AudioTraceSnap s_snaps[kAudioTraceSnapRing];
AudioTraceStats s_stats;
AudioTraceBeamProbe s_beam_probe;
AudioTraceBeamProbe s_spc_beam_probe;
// Sequence of the kAudioTraceDropRun event still being extended. Its value field counts the frames
// dropped in the run.
uint64_t s_open_run = kNoRun;
uint32_t s_max_consume;
PortTrack s_port[4];
uint64_t s_last_snap_ms;
// Tells "no snapshot yet" from a snapshot taken at millisecond 0.
bool s_snap_taken;

// Statistics line.
enum StatsMode { kStatsUndecided, kStatsOff, kStatsOn };
StatsMode s_stats_mode = kStatsUndecided;
FILE *s_stats_stream;
bool s_stats_header;

// The event is stamped with the number of samples produced so far, which is the index of the next
// one. An event pushed while a frame is being recorded, before produced is raised, therefore
// carries that frame's own index.
AudioTraceEvent &push_event(uint8_t kind, uint8_t a, uint8_t b, uint32_t value) {
  AudioTraceEvent &e = s_events[s_stats.event_seq % kAudioTraceEventRing];
  e.sample = s_stats.produced;
  e.value = value;
  e.kind = kind;
  e.a = a;
  e.b = b;
  e.producer = (uint8_t)g_audio_trace_producer;
  s_stats.event_seq++;
  return e;
}

void close_run() { s_open_run = kNoRun; }

// Logs a port access twice: in the port ring with the beam position, and in the general event
// ring, where it is ordered among register writes and drops.
void push_port_event(uint8_t kind, uint8_t port, uint8_t value) {
  AudioTracePortEvent &p = s_ports[s_port_count % kAudioTracePortRing];
  uint16_t line = 0, clock = 0;
  const bool spc_side = kind == kAudioTraceSpcPortRead || kind == kAudioTraceSpcPortWrite ||
                        kind == kAudioTraceCpuPortApply;
  // SPC700-side kinds prefer their own probe because that side runs at another moment than the
  // CPU. Without it they fall back on the common probe, and with neither the line and clock stay
  // 0.
  const AudioTraceBeamProbe probe = spc_side && s_spc_beam_probe ? s_spc_beam_probe : s_beam_probe;
  if (probe) probe(&line, &clock);
  p.sample = s_stats.produced;
  p.frame = (uint32_t)snes_frame_counter;
  p.line = (int16_t)line;
  p.clock = clock;
  p.kind = kind;
  p.port = port;
  p.value = value;
  p.zero = 0;
  s_port_count++;
  push_event(kind, port, value, (uint32_t)snes_frame_counter);
}

void decide_stats_mode() {
  // Off is set first, so an unset, empty or "0" switch and a file that cannot be opened all end
  // here. The switch is then not looked at again until audio_trace_reset.
  s_stats_mode = kStatsOff;
  const char *v = env_switch_text(kEnvAudioStats);
  if (!v || !v[0] || strcmp(v, "0") == 0) return;
  if (strcmp(v, "1") == 0) {
    s_stats_stream = stderr;
  } else {
    s_stats_stream = fopen(v, "a");
    if (!s_stats_stream) return;
  }
  s_stats_mode = kStatsOn;
}

void write_stats_line() {
  if (s_stats_mode == kStatsUndecided) decide_stats_mode();
  if (s_stats_mode != kStatsOn) return;
  if (!s_stats_header) {
    fputs("# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls occupancy "
          "hiwater prod_cpu prod_audio missing_frames priming\n",
          s_stats_stream);
    s_stats_header = true;
  }
  const AudioTraceStats &s = s_stats;
  fprintf(s_stats_stream, "%llu %llu %llu %llu %llu %llu %llu %llu %u %u %llu %llu %llu %llu\n",
          (unsigned long long)audio_trace_wall_ms(), (unsigned long long)s.produced,
          (unsigned long long)s.consumed, (unsigned long long)s.dropped,
          (unsigned long long)s.dropped_audible, (unsigned long long)s.drop_runs,
          (unsigned long long)s.underflows, (unsigned long long)s.consume_calls, s.occupancy, s.hiwater,
          (unsigned long long)s.prod_cpu, (unsigned long long)s.prod_audio,
          (unsigned long long)s.missing_frames, (unsigned long long)s.priming);
  // Flushed line by line so that the statistics can be followed while the program runs.
  fflush(s_stats_stream);
}

void take_snapshot(uint64_t now) {
  s_last_snap_ms = now;
  s_snap_taken = true;
  AudioTraceSnap &sn = s_snaps[s_stats.snap_seq % kAudioTraceSnapRing];
  sn.wall_ms = now;
  sn.produced = s_stats.produced;
  sn.dropped = s_stats.dropped;
  sn.consumed = s_stats.consumed;
  sn.occupancy = s_stats.occupancy;
  s_stats.snap_seq++;
  write_stats_line();
}

// Oldest sequence a ring of size entries still holds after total entries.
uint64_t oldest_of(uint64_t total, uint64_t size) { return total > size ? total - size : 0; }

// Copies entries from sequence first on, at most max, and returns how many. A first that was
// already overwritten is moved up to the oldest entry held: with size 4, total 10 and first 2, the
// oldest is 6 and entries 6 to 9 are copied. Comparing first with oldest_out tells the caller how
// many were lost. A null dst copies nothing but still reports the oldest.
template <typename T>
uint32_t copy_ring(const T *ring, uint64_t size, uint64_t total, uint64_t first, uint32_t max, T *dst,
                   uint64_t *oldest_out) {
  const uint64_t oldest = oldest_of(total, size);
  if (oldest_out) *oldest_out = oldest;
  uint64_t seq = first > oldest ? first : oldest;
  uint32_t n = 0;
  while (dst && seq < total && n < max) dst[n++] = ring[seq++ % size];
  return n;
}

// Holds the APU lock for a scope. It goes through RtlApuUnlock, so on a thread whose producer flag
// is armed the outermost release may wait for the output ring to drain.
struct Locked {
  Locked() { RtlApuLock(); }
  ~Locked() { RtlApuUnlock(); }
};

}  // namespace

int g_audio_trace_producer;

void audio_trace_set_beam_probe(AudioTraceBeamProbe probe) { s_beam_probe = probe; }
void audio_trace_set_spc_beam_probe(AudioTraceBeamProbe probe) { s_spc_beam_probe = probe; }
int audio_trace_producer() { return g_audio_trace_producer; }
AudioTraceBeamProbe audio_trace_beam_probe() { return s_beam_probe; }

// The dropped frame's run bookkeeping and the once-a-second snapshot are
// kept out of line: the frame hook then needs no saved registers.
static __attribute__((noinline, cold)) void note_dropped(int16_t left, int16_t right) {
  // A run's event may be extended only while it is still in the ring. With a ring of N, the event
  // at sequence 5 is overwritten by sequence 5 + N, after which event_seq is 6 + N and the
  // difference N + 1. A difference of exactly N is still good, hence the strict comparison.
  if (s_open_run == kNoRun || s_stats.event_seq - s_open_run > kAudioTraceEventRing) {
    s_open_run = s_stats.event_seq;
    push_event(kAudioTraceDropRun, 0, 0, 1);
    s_stats.drop_runs++;
  } else {
    s_events[s_open_run % kAudioTraceEventRing].value++;
  }
  s_stats.dropped++;
  // A dropped frame counts as audible when either channel lies outside -256 to 256.
  if (left < -256 || left > 256 || right < -256 || right > 256) s_stats.dropped_audible++;
}

static __attribute__((noinline)) void look_at_clock() {
  const uint64_t now = audio_trace_wall_ms();
  if (!s_snap_taken || now - s_last_snap_ms >= 1000) take_snapshot(now);
}

// Dropped frames go into the PCM ring too, so the ring holds what the S-DSP produced, not what was
// heard. produced is raised only after note_dropped, so that a new run's event carries the index
// of its first dropped frame.
void audio_trace_on_sample(int16_t left, int16_t right, int dropped, uint32_t occupancy) {
  int16_t *slot = s_pcm[s_stats.produced % kAudioTracePcmRing];
  slot[0] = left;
  slot[1] = right;
  if (dropped) note_dropped(left, right);
  else close_run();
  const uint64_t index = s_stats.produced++;
  if (g_audio_trace_producer == 1) s_stats.prod_cpu++;
  else if (g_audio_trace_producer == 2) s_stats.prod_audio++;
  if (occupancy > s_stats.hiwater) s_stats.hiwater = occupancy;
  s_stats.occupancy = occupancy;
  if (index % kClockStride == 0) look_at_clock();
}

// n frames into the PCM ring from frame `first`'s slot on: a few one by
// one, more a piece up to the ring's end at a time.
static void pcm_put(uint64_t first, const int16_t (*frames)[2], uint32_t n) {
  if (n <= 16) {
    for (uint32_t i = 0; i < n; i++) memcpy(s_pcm[(first + i) % kAudioTracePcmRing], frames[i], sizeof frames[i]);
    return;
  }
  while (n > 0) {
    const uint32_t at = static_cast<uint32_t>(first % kAudioTracePcmRing);
    // The piece ends at the ring's end. With 10 slots left and 100 frames to store, 10 are copied
    // there and the other 90 start at slot 0.
    const uint32_t piece = n < kAudioTracePcmRing - at ? n : kAudioTracePcmRing - at;
    memcpy(s_pcm[at], frames, piece * sizeof frames[0]);
    first += piece;
    frames += piece;
    n -= piece;
  }
}

// Batch form of audio_trace_on_sample: the first `stored` frames were accepted and the rest
// dropped, so stored must not exceed n. The clock test at the end rounds first up to a multiple of
// 32 and asks whether it falls inside the batch: first 30 with n 4 gives 32, below 34, so it
// looks; first 33 gives 64, not below 37, so it does not.
void audio_trace_on_samples(const int16_t (*frames)[2], uint32_t n, uint32_t stored, uint32_t occupancy) {
  if (n == 0) return;
  const uint64_t first = s_stats.produced;
  pcm_put(first, frames, n);
  // With nothing stored the run stays open, so drops that go on over several batches can share one
  // event.
  if (stored) close_run();
  // A dropped frame's event carries the count produced before it.
  s_stats.produced = first + stored;
  for (uint32_t i = stored; i < n; i++) {
    note_dropped(frames[i][0], frames[i][1]);
    s_stats.produced++;
  }
  if (g_audio_trace_producer == 1) s_stats.prod_cpu += n;
  else if (g_audio_trace_producer == 2) s_stats.prod_audio += n;
  if (occupancy > s_stats.hiwater) s_stats.hiwater = occupancy;
  s_stats.occupancy = occupancy;
  // Some index among them a multiple of the stride: one look for the batch.
  if ((first + kClockStride - 1) / kClockStride * kClockStride < first + n) look_at_clock();
}

void audio_trace_on_reg_write(uint8_t reg, uint8_t value) {
  push_event(kAudioTraceDspWrite, reg, value, 0);
  s_stats.dsp_reg_writes++;
  // Register $4C is the S-DSP's key-on register, one bit a voice. A write of 0 starts no voice and
  // is not counted.
  if (reg == 0x4C && value) s_stats.key_on_writes++;
  // Drops after a register write start an event of their own, which keeps their order against the
  // write visible in the event ring.
  close_run();
}

void audio_trace_on_consume(uint32_t, uint32_t count, uint32_t occupancy) {
  s_stats.consumed += count;
  s_stats.consume_calls++;
  // Largest single request since the last reset; audio_trace_consume_quantum builds on it.
  if (count > s_max_consume) s_max_consume = count;
  // The event's value is the ring occupancy, not the number of frames taken.
  push_event(kAudioTraceConsume, 0, 0, occupancy);
  s_stats.occupancy = occupancy;
  close_run();
}

// Logs the moment the CPU makes the write. The pending and fresh flags are left to
// audio_trace_on_cpu_port_apply, since the SPC700 cannot see the value before it is applied.
void audio_trace_on_cpu_port_write(uint8_t port, uint8_t value) {
  s_stats.cpu_port_writes++;
  push_port_event(kAudioTraceCpuPortWrite, port & 3, value);
}

void audio_trace_on_cpu_port_apply(uint8_t port, uint8_t value) {
  PortTrack &t = s_port[port & 3];
  // Counts values the SPC700 never read. If 5 is applied and then 7 without a read between, that
  // is one overwrite; a 0 applied over the unread 5 counts as well, but anything applied over an
  // unread 0 does not.
  if (t.cpuWritePending) s_stats.port_overwrites[port & 3]++;
  t.cpuWritePending = value != 0;
  t.spcReadFresh = 1;
  push_port_event(kAudioTraceCpuPortApply, port & 3, value);
}

void audio_trace_on_spc_port_read(uint8_t port, uint8_t value) {
  PortTrack &t = s_port[port & 3];
  s_stats.spc_port_reads++;
  // Cleared before the early return, because a read that is not logged has still taken the value.
  t.cpuWritePending = 0;
  // A loop polling an unchanged port is logged once, at its first read after an apply. The counter
  // above still sees each read.
  if (!t.spcReadFresh && value == t.spcReadLast) return;
  t.spcReadLast = value;
  t.spcReadFresh = 0;
  s_stats.spc_port_reads_logged++;
  push_port_event(kAudioTraceSpcPortRead, port & 3, value);
}

// Raises only the total and leaves the PortTrack flags alone. It equals n calls of
// audio_trace_on_spc_port_read only when each port was already read since its last apply and still
// holds that value.
void audio_trace_on_spc_port_reads_repeated(uint64_t n) { s_stats.spc_port_reads += n; }

void audio_trace_on_spc_port_write(uint8_t port, uint8_t value) {
  PortTrack &t = s_port[port & 3];
  s_stats.spc_port_writes++;
  // Set even when the same value is written again and not logged, so the CPU's next read is logged
  // and shows that it came after this write.
  t.cpuReadFresh = 1;
  if (value == t.spcWriteLast) return;
  t.spcWriteLast = value;
  push_port_event(kAudioTraceSpcPortWrite, port & 3, value);
}

void audio_trace_on_cpu_port_read(uint8_t port, uint8_t value) {
  PortTrack &t = s_port[port & 3];
  // After a reset the last value is 0 and nothing is fresh, so reads of 0 stay unlogged until the
  // SPC700 writes the port or the value changes.
  if (!t.cpuReadFresh && value == t.cpuReadLast) return;
  t.cpuReadLast = value;
  t.cpuReadFresh = 0;
  s_stats.cpu_port_reads_logged++;
  push_port_event(kAudioTraceCpuPortRead, port & 3, value);
}

void audio_trace_on_guest_sync(int frameBoundary, uint64_t cycles) {
  if (frameBoundary) s_stats.sync_frame_cycles += cycles;
  else s_stats.sync_port_cycles += cycles;
}

void audio_trace_on_pace(int consumerActive, uint64_t bonusClocks) {
  s_stats.pace_bonus += bonusClocks;
  s_stats.pace_steps++;
  s_stats.pace_flag = consumerActive ? 1 : 0;
}

void audio_trace_on_output_underflow(uint32_t occupancy, uint32_t missingFrames) {
  s_stats.underflows++;
  s_stats.missing_frames += missingFrames;
  s_stats.occupancy = occupancy;
}

void audio_trace_on_output_priming(uint32_t occupancy) {
  s_stats.priming++;
  s_stats.occupancy = occupancy;
}

void audio_trace_on_fast_forward_discard(uint32_t discarded, uint32_t occupancy) {
  s_stats.ff_discarded += discarded;
  s_stats.occupancy = occupancy;
}

// Adds the mean of the two squared differences and returns the running sum; the sum divided by the
// count is the mean square. Left 0.5 and right 0.1 add 0.13, and the maximum takes the larger
// magnitude, 0.5.
double audio_trace_on_shadow_div(double left, double right) {
  s_stats.shadow_div_count++;
  s_stats.shadow_div_sq += (left * left + right * right) / 2;
  const double m = std::fabs(left) > std::fabs(right) ? std::fabs(left) : std::fabs(right);
  if (m > s_stats.shadow_div_max) s_stats.shadow_div_max = m;
  return s_stats.shadow_div_sq;
}

static double one_div(uint64_t *count, double *sq, double *max, double d) {
  (*count)++;
  *sq += d * d;
  if (std::fabs(d) > *max) *max = std::fabs(d);
  return *sq;
}

double audio_trace_on_faithful_div(double diff) {
  return one_div(&s_stats.faithful_div_count, &s_stats.faithful_div_sq, &s_stats.faithful_div_max, diff);
}

double audio_trace_on_echo_div(double diff) {
  return one_div(&s_stats.echo_div_count, &s_stats.echo_div_sq, &s_stats.echo_div_max, diff);
}

void audio_trace_on_brr_compare(uint16_t value, uint8_t b0, uint8_t b1, int32_t expected,
                                int32_t decoded, int32_t x0, int32_t x1) {
  // Converting to double before subtracting keeps the difference from overflowing. Dividing by
  // 32768 makes a difference of 16384 count as 0.5.
  one_div(&s_stats.brr_count, &s_stats.brr_sq, &s_stats.brr_max, (expected - (double)decoded) / 32768.0);
  // Only the first mismatch since the last reset is kept, with its inputs, as later ones may
  // merely follow from it.
  if (expected != decoded && !s_stats.brr_mismatch_seen) {
    s_stats.brr_mismatch_seen = 1;
    s_stats.brr_mismatch = AudioTraceBrrMismatch{value, b0, b1, expected, decoded, x0, x1};
  }
}

uint64_t audio_trace_wall_ms() { return platform_now_ms(); }
uint64_t audio_trace_wall_ns() { return platform_now_ns(); }

// Never less than one guest frame's output of 534 frames: a largest request of 512 gives 534, one
// of 1024 gives 1024.
uint32_t audio_trace_consume_quantum() { return s_max_consume > 534 ? s_max_consume : 534; }

// Takes no lock itself; the two counts are sure to belong to the same moment only if the caller
// holds the APU lock.
void audio_trace_sample_clocks(uint64_t *produced, uint64_t *consumed) {
  if (produced) *produced = s_stats.produced;
  if (consumed) *consumed = s_stats.consumed;
}

void audio_trace_get_stats(AudioTraceStats *out) {
  if (!out) return;
  Locked lock;
  *out = s_stats;
}

uint32_t audio_trace_copy_events(uint64_t first, uint32_t max, AudioTraceEvent *dst, uint64_t *oldest_out) {
  Locked lock;
  return copy_ring(s_events, kAudioTraceEventRing, s_stats.event_seq, first, max, dst, oldest_out);
}

uint32_t audio_trace_copy_port_events(uint64_t first, uint32_t max, AudioTracePortEvent *dst,
                                      uint64_t *oldest_out, uint64_t *total_out) {
  Locked lock;
  // Read under the same lock as the copy, so the total matches the entries returned.
  if (total_out) *total_out = s_port_count;
  return copy_ring(s_ports, kAudioTracePortRing, s_port_count, first, max, dst, oldest_out);
}

uint32_t audio_trace_copy_snaps(uint64_t first, uint32_t max, AudioTraceSnap *dst, uint64_t *oldest_out) {
  Locked lock;
  return copy_ring(s_snaps, kAudioTraceSnapRing, s_stats.snap_seq, first, max, dst, oldest_out);
}

// Writes up to count samples from index first as a 16-bit stereo WAV; a count of 0 asks for the
// whole ring. Returns 0 on success and -1 on failure, where both outputs stay 0. An empty range
// still succeeds and writes a header without samples.
int audio_trace_dump_wav(const char *path, uint64_t first, uint32_t count, uint64_t *first_out,
                         uint32_t *count_out) {
  if (first_out) *first_out = 0;
  if (count_out) *count_out = 0;
  if (!path || !path[0]) return -1;
  uint64_t wanted = count == 0 ? kAudioTracePcmRing : count;
  if (wanted > kAudioTracePcmRing) wanted = kAudioTracePcmRing;
  std::vector<uint8_t> file;
  try {
    // Allocated for the largest possible result before the lock is taken, and written out after it
    // is released, so the audio callback is not held up by memory or disk work.
    file.resize(44 + wanted * 4);
  } catch (...) {
    fprintf(stderr, "audio_trace_dump_wav: out of memory for %llu samples\n", (unsigned long long)wanted);
    return -1;
  }
  uint64_t start, n;
  {
    Locked lock;
    const uint64_t produced = s_stats.produced;
    const uint64_t oldest = oldest_of(produced, kAudioTracePcmRing);
    // A first that is negative when read as signed, such as -1, means the oldest sample held, as
    // does one already overwritten. One past the end is cut to produced, which leaves n at 0.
    start = ((int64_t)first >= 0 && first > oldest) ? first : oldest;
    if (start > produced) start = produced;
    n = produced - start;
    if (n > wanted) n = wanted;
    uint8_t *at = file.data() + 44;
    for (uint64_t i = 0; i < n; i++) {
      const int16_t *s = s_pcm[(start + i) % kAudioTracePcmRing];
      le_put16(at + i * 4, (uint16_t)s[0]);
      le_put16(at + i * 4 + 2, (uint16_t)s[1]);
    }
  }
  uint8_t *h = file.data();
  memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 10 samples make 40 data bytes, a size of 76
  // and a file of 84.
  le_put32(h + 4, (uint32_t)(n * 4 + 36));
  memcpy(h + 8, "WAVEfmt ", 8);
  le_put32(h + 16, 16);
  le_put16(h + 20, 1);
  le_put16(h + 22, 2);
  le_put32(h + 24, kWavRate);
  le_put32(h + 28, kWavRate * 4);
  le_put16(h + 32, 4);
  le_put16(h + 34, 16);
  memcpy(h + 36, "data", 4);
  le_put32(h + 40, (uint32_t)(n * 4));
  // Only the part filled is written; the buffer may be longer when fewer samples were available
  // than wanted.
  if (!platform_atomic_write(path, file.data(), (size_t)(44 + n * 4))) {
    // The atomic replace leaves no partial file behind either way.
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EISDIR || errno == EROFS)
      fprintf(stderr, "audio_trace_dump_wav: cannot open %s\n", path);
    else
      fprintf(stderr, "audio_trace_dump_wav: write failed for %s\n", path);
    return -1;
  }
  if (first_out) *first_out = start;
  if (count_out) *count_out = (uint32_t)n;
  return 0;
}

// Returns the recorder to its starting state, but the beam probes and the producer mark stay as
// they were set.
void audio_trace_reset() {
  memset(s_pcm, 0, sizeof s_pcm);
  memset(s_events, 0, sizeof s_events);
  memset(s_ports, 0, sizeof s_ports);
  memset(s_snaps, 0, sizeof s_snaps);
  s_port_count = 0;
  s_stats = AudioTraceStats{};
  s_open_run = kNoRun;
  s_max_consume = 0;
  memset(s_port, 0, sizeof s_port);
  s_last_snap_ms = 0;
  s_snap_taken = false;
  // Only a stream opened by decide_stats_mode is closed; stderr belongs to the whole process.
  if (s_stats_stream && s_stats_stream != stderr) fclose(s_stats_stream);
  s_stats_stream = nullptr;
  // The next snapshot reads the switch again and, if it is on, writes a new header.
  s_stats_mode = kStatsUndecided;
  s_stats_header = false;
}
