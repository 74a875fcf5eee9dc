// The byte emitter's labels and fix-ups.
#include "support/asm816.h"

#include <stdexcept>

Asm816 &Asm816::db(std::initializer_list<uint8_t> v) {
  bytes.insert(bytes.end(), v.begin(), v.end());
  return *this;
}

// Binds the name to the address of the next byte emitted, so call it right before the instruction
// it marks.
Asm816 &Asm816::label(const std::string &name) {
  if (labels_.count(name))
    throw std::logic_error("Asm816: label defined twice: " + name);
  labels_[name] = pc();
  return *this;
}

// finish() resolves its targets through this, so a misspelt label throws there and not where the
// branch was emitted.
uint32_t Asm816::addr(const std::string &name) const {
  auto it = labels_.find(name);
  if (it == labels_.end())
    throw std::logic_error("Asm816: undefined label: " + name);
  return it->second;
}

// Emits a zero operand and records its index; finish() fills it in, so the target may be defined
// later.
Asm816 &Asm816::branch(uint8_t opcode, const std::string &target) {
  op8(opcode, 0);
  fixups_.push_back({bytes.size() - 1, Fix::Rel8, target});
  return *this;
}

Asm816 &Asm816::brl(const std::string &target) {
  op16(asm816_opc("BRL", kOp816_rell, 2), 0);
  fixups_.push_back({bytes.size() - 2, Fix::Rel16, target});
  return *this;
}

Asm816 &Asm816::abs_fix(uint8_t opcode, const std::string &target) {
  op16(opcode, 0);
  fixups_.push_back({bytes.size() - 2, Fix::Abs16, target});
  return *this;
}

Asm816 &Asm816::long_fix(uint8_t opcode, const std::string &target) {
  op24(opcode, 0);
  fixups_.push_back({bytes.size() - 3, Fix::Long24, target});
  return *this;
}

// Patches the recorded operands in place; the labels must all be defined by now.
std::vector<uint8_t> &Asm816::finish() {
  for (const Fixup &f : fixups_) {
    uint32_t t = addr(f.target);
    switch (f.kind) {
      case Fix::Rel8: {
        // Displacements count from the byte after the operand. With origin 0x8000 and a branch at
        // offset 0, at is 1 and next is 0x8002, so a branch to itself stores -2, or 0xFE.
        int32_t next = (int32_t)(origin_ + f.at + 1);
        int32_t d = (int32_t)(t & 0xFFFF) - (next & 0xFFFF);
        if (d < -128 || d > 127)
          throw std::logic_error("Asm816: branch out of range to " + f.target);
        bytes[f.at] = (uint8_t)(int8_t)d;
        break;
      }
      case Fix::Rel16: {
        uint32_t next = origin_ + (uint32_t)f.at + 2;
        // Wraps modulo 0x10000, so any target offset in the bank is reachable and no range check
        // is needed.
        uint16_t d = (uint16_t)((t & 0xFFFF) - (next & 0xFFFF));
        bytes[f.at] = d & 0xFF;
        bytes[f.at + 1] = d >> 8;
        break;
      }
      case Fix::Abs16:
        bytes[f.at] = t & 0xFF;
        bytes[f.at + 1] = (t >> 8) & 0xFF;
        break;
      case Fix::Long24:
        bytes[f.at] = t & 0xFF;
        bytes[f.at + 1] = (t >> 8) & 0xFF;
        bytes[f.at + 2] = (t >> 16) & 0xFF;
        break;
    }
  }
  // Makes a second call harmless and lets more code be added and finished later.
  fixups_.clear();
  return bytes;
}
