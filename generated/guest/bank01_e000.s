; Bank 01 of the reconstructed guest image, $E000-$FFFF: stand-ins for the
; sound routines other ranges call.

.include "guest.inc"

.segment "GUEST01E"
.org $E000
.a8
.i16

; Stand-in: the sound driver entry (the exchange with the sound processor is
; left out, so no run waits on a port).
  at $EC00
  rtl

; ---- Stand-in for bank 00 $C000-$CFFF: the sprite stream readers $F800 and
; $F803 (their callers rely only on the return: P back, D = $0900, DB kept).
; The stream itself is left out; each only marks $09F9 as the real ones do.
  at $F800
  jmp f800_standin
  jmp f803_standin
f800_standin:
  php
  pea $0900
  pld
  sep #$20
  stz $F9
  plp
  rtl
f803_standin:
  php
  pea $0900
  pld
  sep #$20
  lda #$01
  sta $F9
  plp
  rtl
