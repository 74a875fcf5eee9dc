; Bank 01 of the reconstructed guest image, $E595-$E9EF: the page steps of the menu chain and the button-assignment
; page with its labels.

.include "guest.inc"

.segment "GUEST01E5"
.org $E595
.a8
.i16
