; Bank 00 of the reconstructed guest image, $D000-$E7FF: stand-ins for the
; routines of this part of the bank that other ranges call, and the tables
; they read.

.include "guest.inc"

.segment "GUEST00D"
.org $D000
.a8
.i16

; ---- Stand-ins for bank 00 $C000-$CFFF: the six routines of the step of
; the $0800 record ($00:CD65 relies only on their return).
  at $D050
  rts
  at $DA15
  rts
  at $DC9A
  rts
  at $DCB3
  rts
  at $DD98
  rts
  at $DE27
  rts
