; Bank 00 of the reconstructed guest image, $D000-$E7FF: stand-ins for the
; routines of this part of the bank that other ranges call, and the tables
; they read.

.include "guest.inc"

.segment "GUEST00D"
.org $D000
.a8
.i16


; Stand-ins for the state machine's frame routine at $A493: return only.
  at $E271
  rts                 ; $E271: stand-in
  at $E33D
  rts                 ; $E33D: stand-in
