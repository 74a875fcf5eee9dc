// The run state the runtime keeps outside the machine between two frames:
// where each frame driver resumes the guest, whether the CPU is halted in
// WAI, and the CPU record's registers and flags. A snapshot holds the
// machine only; a title appends this record after the machine sections so
// that a load resumes the guest where the save left it instead of at the
// live session's resume point over the loaded memory.
//
// The record, little-endian: tag "RSUM", version, payload length, payload,
// CRC-32 of everything before it. The clocks (cycles, master clock) are not
// part of it: the machine's clock is not in a snapshot either and keeps
// running across a load, and the APU pacing marks are taken on that clock.
#pragma once

#include <cstddef>
#include <cstdint>

struct RtlStateStream;

constexpr uint32_t kRtlResumeRecordTag = 0x4D555352u;  // "RSUM"
constexpr uint32_t kRtlResumeRecordVersion = 1;
constexpr uint32_t kRtlResumeRecordPayload = 33;
constexpr size_t kRtlResumeRecordHead = 12;
constexpr size_t kRtlResumeRecordSize = kRtlResumeRecordHead + kRtlResumeRecordPayload + 4;  // 49

struct RtlResumeRecord {
  uint32_t beam_resume_pc;     // 24 bits; 0 = the next frame starts at the reset vector
  uint32_t generic_resume_pc;  // the same for the generic frame driver
  uint8_t beam_wai_halted;     // 0 or 1
  uint16_t A, X, Y, S, D;
  uint8_t DB, PB, P;
  uint8_t host_return_valid;  // 0, 2 or 3
  uint8_t open_bus;
  uint8_t m_flag, x_flag, e_flag, n_flag, v_flag, z_flag, c_flag, i_flag, d_flag;  // each 0 or 1
};

// The live state into a record, and a record into the live state (the CPU
// record's clocks and work-RAM pointer stay).
void rtl_resume_record_capture(RtlResumeRecord *record);
void rtl_resume_record_apply(const RtlResumeRecord *record);
// Every field within what the drivers and the CPU can hold: PCs within 24
// bits, flags 0 or 1, 8-bit index registers without a high byte, emulation
// mode only with 8-bit registers, a return-address size of 0, 2 or 3.
bool rtl_resume_record_valid(const RtlResumeRecord *record);

// The record's bytes (kRtlResumeRecordSize of them).
void rtl_resume_record_encode(const RtlResumeRecord *record, uint8_t *out);
// Decodes exactly kRtlResumeRecordSize bytes: false on a wrong tag, version,
// length or CRC, or an invalid field; the record is written only on success.
bool rtl_resume_record_decode(const uint8_t *bytes, size_t length, RtlResumeRecord *record);

// The title's extra-state callbacks. The save appends the live record. The
// load reads one record that must end the stream; a damaged, short or
// invalid record, or bytes after it, fail the stream before anything live
// is changed (the snapshot loader then puts the live state back).
void rtl_resume_record_save(RtlStateStream *stream);
void rtl_resume_record_load(RtlStateStream *stream, uint32_t snapshot_version);
