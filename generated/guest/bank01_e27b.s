; Bank 01 of the reconstructed guest image, $E000-$E594: the common routine $E30C of the step sequences and their
; stepping, block-list, request and jump handlers.

.include "guest.inc"

.segment "GUEST01E0"
.org $E000
.a8
.i16
