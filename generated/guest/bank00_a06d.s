; Bank 00 of the reconstructed guest image, $A06D-$BFFF: the interrupt
; entry onwards, and stand-ins for the routines of this part of the bank that
; other ranges call.

.include "guest.inc"

.segment "GUEST00A"
.org $A06D
.a8
.i16

  at $AA07
  rts                 ; $AA07

; ---- Stand-in for bank 00 $C000-$CFFF: the byte tables at $BB06-$BC2E
; that its request and turn routines read. Test data: the player's ROM holds
; the real tables; every eighth byte is 0, so the paths for a zero byte run.
  at $BB06
  .repeat $BC2F - $BB06, i
    .byte ((i & 7) = 7) * 0 + ((i & 7) <> 7) * ((i * 13 + 5) & $FF | 1)
  .endrepeat

; ---- Stand-in for bank 00 $C000-$CFFF: the random step table at $BC2F ----
; Test data: the player's ROM holds the real table. x -> 5x + 1 visits all
; 256 values, so a walk never settles.
  at $BC2F
  .repeat 256, i
    .byte (i * 5 + 1) & $FF
  .endrepeat
