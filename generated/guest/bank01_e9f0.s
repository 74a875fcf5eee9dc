; Bank 01 of the reconstructed guest image, $E9F0-$EBFF: the step tables of the step sequences.

.include "guest.inc"

.segment "GUEST01E9"
.org $E9F0
.a8
.i16
