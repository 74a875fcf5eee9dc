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
