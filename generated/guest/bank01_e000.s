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
