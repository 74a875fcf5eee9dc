// A tiny 65816 byte emitter for unit tests: raw opcodes with operands, labels
// with fix-ups for relative branches and absolute/long jumps, and the
// mnemonics tests use most. Their opcodes come from the opcode table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "snes/interp816_ops.h"

// The opcode of mnem in mode, from the opcode table while the build runs,
// given that the mode takes operand_bytes (an immediate of M or X: one or
// two). A pair the table lacks, or another width, fails the build.
consteval uint8_t asm816_opc(std::string_view mnem, Op816Mode mode, int operand_bytes) {
  // The table's length includes the opcode byte, hence the len - 1 below: an absolute operand of 2
  // bytes needs a length of 3.
  const int len = kOp816ModeBytes[mode];
  // The table has one length for an M or X immediate, while the real one depends on a processor
  // flag, so the two-byte form is let through separately.
  const bool wide_imm = (mode == kOp816_immm || mode == kOp816_immx) && operand_bytes == 2;
  if (operand_bytes != len - 1 && !wide_imm)
    throw "operand width does not fit the addressing mode";
  return op816_opcode(mnem, mode);
}

// Emitters append to bytes and return the object, so calls chain in program order. Branches and
// jumps to labels leave zeros behind until finish() patches them, so run the code only after that
// call.
class Asm816 {
 public:
  // The origin is the 24-bit address at which bytes[0] will be loaded, bank in the top byte;
  // labels are computed from it.
  explicit Asm816(uint32_t origin24 = 0x008000) : origin_(origin24) {}

  uint32_t origin() const { return origin_; }
  // The address of the next byte to be emitted; it moves with each emission.
  uint32_t pc() const { return origin_ + (uint32_t)bytes.size(); }
  // Pending fix-ups hold indexes into this vector, so inserting or removing bytes before finish()
  // would make it patch the wrong places.
  std::vector<uint8_t> bytes;

  // Raw emission.
  Asm816 &db(std::initializer_list<uint8_t> v);
  Asm816 &op(uint8_t opcode) { return db({opcode}); }
  Asm816 &op8(uint8_t opcode, uint8_t v) { return db({opcode, v}); }
  // Operands go out low byte first: a value of 0x1234 is emitted as 34 12.
  Asm816 &op16(uint8_t opcode, uint16_t v) { return db({opcode, (uint8_t)v, (uint8_t)(v >> 8)}); }
  // Takes the low 24 bits of v; the top byte is dropped.
  Asm816 &op24(uint8_t opcode, uint32_t v) {
    return db({opcode, (uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16)});
  }

  // Labels and fix-ups (resolved by finish()).
  Asm816 &label(const std::string &name);
  uint32_t addr(const std::string &name) const;  // after finish() or once defined
  Asm816 &branch(uint8_t opcode, const std::string &target);  // 8-bit relative
  Asm816 &brl(const std::string &target);                     // 16-bit relative
  // The fix-up stores just the low 16 bits of the label, and the processor stays in its current
  // program bank, so the target has to be in that bank.
  Asm816 &jmp(const std::string &target) { return abs_fix(asm816_opc("JMP", kOp816_abs, 2), target); }
  Asm816 &jsr(const std::string &target) { return abs_fix(asm816_opc("JSR", kOp816_abs, 2), target); }
  // Stores all 24 bits of the label, so the target may be in another bank.
  Asm816 &jsl(const std::string &target) { return long_fix(asm816_opc("JSL", kOp816_long, 3), target); }
  Asm816 &jml(const std::string &target) { return long_fix(asm816_opc("JML", kOp816_long, 3), target); }
  // Throws std::logic_error for an undefined label or an 8-bit branch out of range. The result
  // refers to the bytes member itself, so copy it if it must outlive this object.
  std::vector<uint8_t> &finish();

  // Common mnemonics.
  Asm816 &sei() { return op(asm816_opc("SEI", kOp816_imp, 0)); }
  Asm816 &cli() { return op(asm816_opc("CLI", kOp816_imp, 0)); }
  Asm816 &clc() { return op(asm816_opc("CLC", kOp816_imp, 0)); }
  Asm816 &sec() { return op(asm816_opc("SEC", kOp816_imp, 0)); }
  Asm816 &cld() { return op(asm816_opc("CLD", kOp816_imp, 0)); }
  Asm816 &sed() { return op(asm816_opc("SED", kOp816_imp, 0)); }
  Asm816 &xce() { return op(asm816_opc("XCE", kOp816_imp, 0)); }
  // Clears the status bits that are set in v; sep sets them. 0x20 is M, the accumulator width, and
  // 0x10 is X, the index width; a set bit means 8 bits.
  Asm816 &rep(uint8_t v) { return op8(asm816_opc("REP", kOp816_imm8, 1), v); }
  Asm816 &sep(uint8_t v) { return op8(asm816_opc("SEP", kOp816_imm8, 1), v); }
  // XCE swaps carry with the emulation flag, so the carry is cleared first to enter native mode.
  // REP has to come last, because M and X are held at 1 in emulation mode.
  Asm816 &native16() { return clc().xce().rep(0x30); }  // CLC XCE REP #$30
  // Same opcode as lda16; the processor picks the operand length from M at run time. Used while M
  // is clear, this would make it swallow the next opcode as the high byte.
  Asm816 &lda8(uint8_t v) { return op8(asm816_opc("LDA", kOp816_immm, 1), v); }
  Asm816 &lda16(uint16_t v) { return op16(asm816_opc("LDA", kOp816_immm, 2), v); }
  // The index immediates depend on the X flag in the same way.
  Asm816 &ldx8(uint8_t v) { return op8(asm816_opc("LDX", kOp816_immx, 1), v); }
  Asm816 &ldx16(uint16_t v) { return op16(asm816_opc("LDX", kOp816_immx, 2), v); }
  Asm816 &ldy8(uint8_t v) { return op8(asm816_opc("LDY", kOp816_immx, 1), v); }
  Asm816 &ldy16(uint16_t v) { return op16(asm816_opc("LDY", kOp816_immx, 2), v); }
  Asm816 &lda_abs(uint16_t a) { return op16(asm816_opc("LDA", kOp816_abs, 2), a); }
  Asm816 &lda_long(uint32_t a) { return op24(asm816_opc("LDA", kOp816_long, 3), a); }
  Asm816 &sta_abs(uint16_t a) { return op16(asm816_opc("STA", kOp816_abs, 2), a); }
  Asm816 &sta_long(uint32_t a) { return op24(asm816_opc("STA", kOp816_long, 3), a); }
  Asm816 &stz_abs(uint16_t a) { return op16(asm816_opc("STZ", kOp816_abs, 2), a); }
  Asm816 &stx_abs(uint16_t a) { return op16(asm816_opc("STX", kOp816_abs, 2), a); }
  Asm816 &sty_abs(uint16_t a) { return op16(asm816_opc("STY", kOp816_abs, 2), a); }
  // The forms that take a number emit it as it is, without a fix-up, for targets that are not
  // labels in this object.
  Asm816 &jsr_abs(uint16_t a) { return op16(asm816_opc("JSR", kOp816_abs, 2), a); }
  Asm816 &jsl_long(uint32_t a) { return op24(asm816_opc("JSL", kOp816_long, 3), a); }
  Asm816 &jmp_abs(uint16_t a) { return op16(asm816_opc("JMP", kOp816_abs, 2), a); }
  Asm816 &jml_long(uint32_t a) { return op24(asm816_opc("JML", kOp816_long, 3), a); }
  // Pairs with JSR, which pushes 2 bytes; code entered through JSL needs rtl, which pulls 3.
  Asm816 &rts() { return op(asm816_opc("RTS", kOp816_imp, 0)); }
  Asm816 &rtl() { return op(asm816_opc("RTL", kOp816_imp, 0)); }
  Asm816 &rti() { return op(asm816_opc("RTI", kOp816_imp, 0)); }
  Asm816 &nop() { return op(asm816_opc("NOP", kOp816_imp, 0)); }
  Asm816 &stp() { return op(asm816_opc("STP", kOp816_imp, 0)); }
  Asm816 &wai() { return op(asm816_opc("WAI", kOp816_imp, 0)); }
  Asm816 &inc_a() { return op(asm816_opc("INC", kOp816_acc, 0)); }
  Asm816 &dec_a() { return op(asm816_opc("DEC", kOp816_acc, 0)); }
  Asm816 &inx() { return op(asm816_opc("INX", kOp816_imp, 0)); }
  Asm816 &iny() { return op(asm816_opc("INY", kOp816_imp, 0)); }
  Asm816 &dex() { return op(asm816_opc("DEX", kOp816_imp, 0)); }
  Asm816 &dey() { return op(asm816_opc("DEY", kOp816_imp, 0)); }
  Asm816 &pha() { return op(asm816_opc("PHA", kOp816_imp, 0)); }
  Asm816 &pla() { return op(asm816_opc("PLA", kOp816_imp, 0)); }
  Asm816 &phx() { return op(asm816_opc("PHX", kOp816_imp, 0)); }
  Asm816 &plx() { return op(asm816_opc("PLX", kOp816_imp, 0)); }
  Asm816 &phy() { return op(asm816_opc("PHY", kOp816_imp, 0)); }
  Asm816 &ply() { return op(asm816_opc("PLY", kOp816_imp, 0)); }
  Asm816 &php() { return op(asm816_opc("PHP", kOp816_imp, 0)); }
  Asm816 &plp() { return op(asm816_opc("PLP", kOp816_imp, 0)); }
  Asm816 &phb() { return op(asm816_opc("PHB", kOp816_imp, 0)); }
  Asm816 &plb() { return op(asm816_opc("PLB", kOp816_imp, 0)); }
  Asm816 &phk() { return op(asm816_opc("PHK", kOp816_imp, 0)); }
  Asm816 &phd() { return op(asm816_opc("PHD", kOp816_imp, 0)); }
  Asm816 &pld() { return op(asm816_opc("PLD", kOp816_imp, 0)); }
  Asm816 &tcs() { return op(asm816_opc("TCS", kOp816_imp, 0)); }
  Asm816 &txs() { return op(asm816_opc("TXS", kOp816_imp, 0)); }
  Asm816 &tcd() { return op(asm816_opc("TCD", kOp816_imp, 0)); }
  Asm816 &tax() { return op(asm816_opc("TAX", kOp816_imp, 0)); }
  Asm816 &txa() { return op(asm816_opc("TXA", kOp816_imp, 0)); }
  Asm816 &xba() { return op(asm816_opc("XBA", kOp816_imp, 0)); }
  // The signature byte is part of the instruction: the return address pushed is two past the
  // opcode, so RTI resumes after it.
  Asm816 &brk(uint8_t sig = 0) { return op8(asm816_opc("BRK", kOp816_sig, 1), sig); }
  Asm816 &cop(uint8_t sig = 0) { return op8(asm816_opc("COP", kOp816_sig, 1), sig); }
  // The destination bank comes first in machine code, the reverse of the usual assembler notation.
  Asm816 &mvn(uint8_t dst_bank, uint8_t src_bank) {
    return db({asm816_opc("MVN", kOp816_blk, 2), dst_bank, src_bank});
  }
  Asm816 &mvp(uint8_t dst_bank, uint8_t src_bank) {
    return db({asm816_opc("MVP", kOp816_blk, 2), dst_bank, src_bank});
  }
  // This and the conditional branches below reach -128 to 127 bytes from the following
  // instruction; finish() checks the range.
  Asm816 &bra(const std::string &t) { return branch(asm816_opc("BRA", kOp816_rel, 1), t); }
  Asm816 &beq(const std::string &t) { return branch(asm816_opc("BEQ", kOp816_rel, 1), t); }
  Asm816 &bne(const std::string &t) { return branch(asm816_opc("BNE", kOp816_rel, 1), t); }
  Asm816 &bcc(const std::string &t) { return branch(asm816_opc("BCC", kOp816_rel, 1), t); }
  Asm816 &bcs(const std::string &t) { return branch(asm816_opc("BCS", kOp816_rel, 1), t); }
  Asm816 &bpl(const std::string &t) { return branch(asm816_opc("BPL", kOp816_rel, 1), t); }
  Asm816 &bmi(const std::string &t) { return branch(asm816_opc("BMI", kOp816_rel, 1), t); }
  Asm816 &bvc(const std::string &t) { return branch(asm816_opc("BVC", kOp816_rel, 1), t); }
  Asm816 &bvs(const std::string &t) { return branch(asm816_opc("BVS", kOp816_rel, 1), t); }

 private:
  // Selects how finish() encodes the target: 1 or 2 bytes of displacement, or the low 2 or 3 bytes
  // of the address.
  enum class Fix { Rel8, Rel16, Abs16, Long24 };
  struct Fixup {
    size_t at;  // index of the operand's first byte
    Fix kind;
    // Kept as a name and looked up in finish(), which is what allows forward references.
    std::string target;
  };
  Asm816 &abs_fix(uint8_t opcode, const std::string &target);
  Asm816 &long_fix(uint8_t opcode, const std::string &target);

  uint32_t origin_;
  std::map<std::string, uint32_t> labels_;
  // Operands still holding zeros; finish() empties the list.
  std::vector<Fixup> fixups_;
};
