; Bank 01 of the reconstructed guest image: stand-ins for the far-call slots
; and the sound driver entry that bank 00's routines call (each only what
; the callers rely on, until their ranges are reconstructed).

.include "guest.inc"

.segment "GUEST01"
.org $8000
.a8
.i16

; Jump slots.
  at $8006
  jmp $97FD           ; unpacker
  at $800C
  jmp $9805
  named $800F
  jmp $9809
  named $8012
  jmp $980D
  at $802D
  jmp $B0F0

  at $97FD
  jml $0D8049
  named $9801
  rtl
  at $9805
  jml $0D804F
  named $9809
  jml $0D8052
  named $980D
  jml $0D8055

; Stand-in: the process step behind $01:802D.
  at $B0F0
  rtl
