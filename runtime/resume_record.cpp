// The resume record: where each frame driver resumes the guest, WAI, and the CPU registers.
#include "runtime/resume_record.h"

#include <array>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "platform/state_stream.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/cpu_state.h"
#include "runtime/generic_frame_driver.h"

namespace {

// Payload offsets.
constexpr size_t kBeamResume = 0;
// Offsets count from the end of the record's head. They are the stored format, so moving one makes
// existing records decode wrongly.
constexpr size_t kGenericResume = 4;
constexpr size_t kA = 8, kX = 10, kY = 12, kS = 14, kD = 16;
constexpr size_t kDB = 18, kPB = 19, kP = 20, kHostReturn = 21, kOpenBus = 22, kBeamWai = 23;
// Nine single bytes at 24 to 32, which makes the payload 33 bytes long.
constexpr size_t kFlags = 24;  // m x e n v z c i d
constexpr size_t kFlagCount = 9;
static_assert(kFlags + kFlagCount == kRtlResumeRecordPayload, "the payload ends with the flags");

// The flag bytes in their stored order.
template <typename R>
auto flag_bytes(R &r) {
  // The pointers lead into r itself and are const when r is const, so encoding and validation can
  // read through them and decoding can write. Sharing one list keeps the stored order the same in
  // both directions.
  return std::array<decltype(&r.m_flag), kFlagCount>{&r.m_flag, &r.x_flag, &r.e_flag, &r.n_flag, &r.v_flag,
                                                     &r.z_flag, &r.c_flag, &r.i_flag, &r.d_flag};
}

}  // namespace

// Only reads the live state. P and the separate flag bytes are copied independently; neither is
// derived from the other here.
void rtl_resume_record_capture(RtlResumeRecord *r) {
  const CpuState &c = g_cpu;
  r->beam_resume_pc = snes_beam_frame_driver_resume_pc();
  r->generic_resume_pc = snes_generic_frame_driver_resume_pc();
  // Normalised to 0 or 1, since validation refuses anything larger.
  r->beam_wai_halted = snes_beam_frame_driver_wai_halted() ? 1 : 0;
  r->A = c.A;
  r->X = c.X;
  r->Y = c.Y;
  r->S = c.S;
  r->D = c.D;
  r->DB = c.DB;
  r->PB = c.PB;
  r->P = c.P;
  r->host_return_valid = c.host_return_valid;
  r->open_bus = c.open_bus;
  r->m_flag = c.m_flag;
  r->x_flag = c.x_flag;
  r->e_flag = c.e_flag;
  r->n_flag = c.n_flag;
  r->v_flag = c.v_flag;
  r->z_flag = c.z_flag;
  r->c_flag = c.c_flag;
  r->i_flag = c.i_flag;
  r->d_flag = c.d_flag;
}

// Overwrites the live registers without checking them, so the record must already have passed
// rtl_resume_record_valid, as a decoded one has.
void rtl_resume_record_apply(const RtlResumeRecord *r) {
  CpuState &c = g_cpu;
  c.A = r->A;
  c.X = r->X;
  c.Y = r->Y;
  c.S = r->S;
  c.D = r->D;
  c.DB = r->DB;
  c.PB = r->PB;
  c.P = r->P;
  c.host_return_valid = r->host_return_valid;
  c.open_bus = r->open_bus;
  c.m_flag = r->m_flag;
  c.x_flag = r->x_flag;
  c.e_flag = r->e_flag;
  c.n_flag = r->n_flag;
  c.v_flag = r->v_flag;
  c.z_flag = r->z_flag;
  c.c_flag = r->c_flag;
  c.i_flag = r->i_flag;
  c.d_flag = r->d_flag;
  // The beam driver takes its resume address and WAI state together; the generic driver has only
  // an address.
  snes_beam_frame_driver_rb_set(r->beam_resume_pc, r->beam_wai_halted);
  snes_generic_frame_driver_set_resume_pc(r->generic_resume_pc);
}

bool rtl_resume_record_valid(const RtlResumeRecord *r) {
  // Guest addresses have 24 bits, bank included.
  if (r->beam_resume_pc > 0xFFFFFF || r->generic_resume_pc > 0xFFFFFF || r->beam_wai_halted > 1) return false;
  for (const uint8_t *f : flag_bytes(*r))
    if (*f > 1) return false;
  if (r->host_return_valid != 0 && r->host_return_valid != 2 && r->host_return_valid != 3) return false;
  // States the CPU can never be in.
  if (r->e_flag && (!r->m_flag || !r->x_flag)) return false;
  // With x set the index registers are 8 bits wide and their high bytes are zero. X = 0x0123 with
  // x set is refused; the OR tests X and Y at once.
  if (r->x_flag && ((r->X | r->Y) & 0xFF00)) return false;
  return true;
}

// The buffer must hold kRtlResumeRecordSize bytes. The layout is tag, version, payload length,
// payload, then a CRC-32.
void rtl_resume_record_encode(const RtlResumeRecord *r, uint8_t *out) {
  // Clearing first gives any byte not written below a fixed value, so equal records encode to
  // equal bytes.
  memset(out, 0, kRtlResumeRecordSize);
  le_put32(out, kRtlResumeRecordTag);
  le_put32(out + 4, kRtlResumeRecordVersion);
  le_put32(out + 8, kRtlResumeRecordPayload);
  uint8_t *p = out + kRtlResumeRecordHead;
  le_put32(p + kBeamResume, r->beam_resume_pc);
  le_put32(p + kGenericResume, r->generic_resume_pc);
  le_put16(p + kA, r->A);
  le_put16(p + kX, r->X);
  le_put16(p + kY, r->Y);
  le_put16(p + kS, r->S);
  le_put16(p + kD, r->D);
  p[kDB] = r->DB;
  p[kPB] = r->PB;
  p[kP] = r->P;
  p[kHostReturn] = r->host_return_valid;
  p[kOpenBus] = r->open_bus;
  p[kBeamWai] = r->beam_wai_halted;
  size_t i = 0;
  for (const uint8_t *f : flag_bytes(*r)) p[kFlags + i++] = *f;
  const size_t body = kRtlResumeRecordHead + kRtlResumeRecordPayload;
  // Covers the head and the payload but not the checksum field itself.
  le_put32(out + body, crc32_compute(out, body));
}

// Checks length, head, checksum and field values in that order. The caller's record is written
// only after all of them pass, so a failure leaves it untouched.
bool rtl_resume_record_decode(const uint8_t *bytes, size_t length, RtlResumeRecord *record) {
  if (!bytes || length != kRtlResumeRecordSize) return false;
  if (le_get32(bytes) != kRtlResumeRecordTag || le_get32(bytes + 4) != kRtlResumeRecordVersion ||
      le_get32(bytes + 8) != kRtlResumeRecordPayload)
    return false;
  const size_t body = kRtlResumeRecordHead + kRtlResumeRecordPayload;
  if (le_get32(bytes + body) != crc32_compute(bytes, body)) return false;
  const uint8_t *p = bytes + kRtlResumeRecordHead;
  RtlResumeRecord r;
  r.beam_resume_pc = le_get32(p + kBeamResume);
  r.generic_resume_pc = le_get32(p + kGenericResume);
  r.A = le_get16(p + kA);
  r.X = le_get16(p + kX);
  r.Y = le_get16(p + kY);
  r.S = le_get16(p + kS);
  r.D = le_get16(p + kD);
  r.DB = p[kDB];
  r.PB = p[kPB];
  r.P = p[kP];
  r.host_return_valid = p[kHostReturn];
  r.open_bus = p[kOpenBus];
  r.beam_wai_halted = p[kBeamWai];
  size_t i = 0;
  for (uint8_t *f : flag_bytes(r)) *f = p[kFlags + i++];
  // A matching checksum shows only that the bytes are the ones encoded; the values still have to
  // form a possible CPU state.
  if (!rtl_resume_record_valid(&r)) return false;
  *record = r;
  return true;
}

// Does nothing on a stream that has already failed. It must be the last thing written, because
// loading accepts no bytes after the record.
void rtl_resume_record_save(RtlStateStream *stream) {
  if (!stream || stream->failed) return;
  RtlResumeRecord r;
  rtl_resume_record_capture(&r);
  uint8_t bytes[kRtlResumeRecordSize];
  rtl_resume_record_encode(&r, bytes);
  stream->transfer(stream, bytes, sizeof bytes);
}

void rtl_resume_record_load(RtlStateStream *stream, uint32_t snapshot_version) {
  (void)snapshot_version;  // the record carries its own version
  if (!stream || stream->failed) return;
  // Exactly one record ends the snapshot: a short one, or anything after
  // it, is damage, refused before a byte is read.
  if (RtlStateBytesRemaining(stream) != (int64_t)kRtlResumeRecordSize) {
    RtlStateStreamFail(stream);
    return;
  }
  uint8_t bytes[kRtlResumeRecordSize];
  stream->transfer(stream, bytes, sizeof bytes);
  // The transfer can fail too, and the buffer must not be decoded then.
  if (stream->failed) return;
  RtlResumeRecord r;
  if (!rtl_resume_record_decode(bytes, sizeof bytes, &r)) {
    RtlStateStreamFail(stream);
    return;
  }
  // Reached only with a fully decoded record, so a refused one changes neither g_cpu nor the frame
  // drivers.
  rtl_resume_record_apply(&r);
}
