// The audio stream: an SDL playback stream whose callback pulls rendered
// blocks (one emulated frame of audio each) from the audio output stage,
// playing silence until the S-DSP ring has filled past 2135 frames. The
// callback runs on SDL's audio thread and takes the APU lock itself; no SDL
// audio-device call is ever made while the APU lock is held.
#pragma once

#include <cstddef>
#include <cstdint>

struct _SDL_AudioStream;
typedef struct _SDL_AudioStream SDL_AudioStream;
typedef uint32_t SDL_AudioDeviceID;

// Frames the ring must exceed before an unprimed callback renders, and the
// level at or below which a render drops priming again.
constexpr int kAudioPrimeFrames = 2135;
constexpr int kAudioUnprimeFrames = 3;

// The stream's state: one record, owned by audio_stream.cpp. The audio
// callback changes the block pointers and priming under the APU lock.
struct AudioStreamState {
  SDL_AudioStream *g_audio_stream = nullptr;
  SDL_AudioDeviceID g_audio_device = 0;  // 0: no device
  uint8_t g_audio_channels = 2;          // always 2
  int g_frames_per_block = 0;
  int16_t *g_audiobuffer = nullptr;      // frames x channels samples
  int16_t *g_audiobuffer_cur = nullptr;  // unread part of the current block
  int16_t *g_audiobuffer_end = nullptr;
  uint8_t g_audio_primed = 0;
  uint8_t *g_audio_stream_buffer = nullptr;  // callback scratch, grown on demand
  size_t g_audio_stream_buffer_size = 0;
  int g_sdl_audio_mixer_volume = 128;     // 0..128, 128 unity
  uint64_t g_audio_underflow_blocks = 0;  // silent blocks fed before priming
};
// The stream's state, read-only (start-up's log line, the loop and tests
// read it); it changes only through the functions below.
const AudioStreamState &audio_stream_state();

// The mixer volume for a volume setting of 0..100 percent (128 at 100).
void AudioStreamSetVolume(int percent);

// One emulated frame's 534 source frames at the output rate, rounded.
int AudioFramesPerBlock(int rate);

// Registered with SDL_OpenAudioDeviceStream; runs on the audio thread.
void AudioStreamCallback(void *userdata, SDL_AudioStream *stream, int additional, int total);

// Start-up's stream set-up: opens the default playback device (signed 16-bit,
// 2 channels, `freq` Hz, `samples` per device buffer; the device opens paused),
// sets the output rate and allocates the block buffer. 0 on success; -1 when
// no device opened, with SDL's error in `error` (the caller prints "Failed to
// open audio device: %s" and ends with 1).
int AudioStreamOpen(int freq, int samples, const char **error);
// The obtained rate (0 without a stream).
int AudioStreamRate();
// Sets up the block state for `rate` without a device (tests, headless).
bool AudioStreamSetupBlocks(int rate, int channels);
// Drops queued audio after the emulated state jumped: primed off and the
// current block dropped under the APU lock, then the stream's queue cleared.
void AudioStreamFlush();
void AudioStreamPause();
void AudioStreamResume();
// Pauses, destroys the stream and frees the buffers.
void AudioStreamClose();

// ---- For tests: the callback's inputs set directly ----
// The current block: its first `count` samples copied from `samples`, the
// unread part from its start to `unread` samples (0: nothing unread).
void AudioStreamTestSetBlock(const int16_t *samples, int count, int unread);
void AudioStreamTestSetPrimed(uint8_t primed);
// The mixer volume itself, 0..128.
void AudioStreamTestSetMixerVolume(int volume);
void AudioStreamTestClearUnderflows();
