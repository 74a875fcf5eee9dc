; Bank 00 of the reconstructed guest image, $C000-$CFFF: stand-ins for the
; routines of this part of the bank that other ranges call (each does only
; what those callers rely on, until its own range is reconstructed).

.include "guest.inc"

.segment "GUEST00C"
.org $C000
.a8
.i16

; Stand-ins for the state machine of $A06D-$A7FC: request slots.
  at $C717
  sta $0323           ; $C717: stand-in
  rts
  at $C741
  sta $0324           ; $C741: stand-in
  rts
  at $C76D
  sta $0325           ; $C76D: request slot
  rts
; $CC3A / $CC3C: frame waits on $0044 (the frame interrupt clears it).
  at $CC3A
r_CC3A:
  lda #$01
  named $CC3C
  sta $0044
@wait:
  lda $0044
  bne @wait
  rts
; Stand-ins for the frame end at $A468-$A472: return only.
  at $CC45
  rts                 ; $CC45: stand-in
  at $CCB7
  rts                 ; $CCB7: stand-in
  at $CCD5
  rts                 ; $CCD5: stand-in (joypad read)
