; Bank 10 of the reconstructed guest image, $8000-$FFFF (the whole bank):
; the source of bank 00's colour
; block moves ($9A72, $9B75 and $9BD8 copy from here into $00:0440 and
; $00:0580 on).

.include "guest.inc"

.segment "GUEST10"
.org $8000

; Test data: the $200 bytes from $FE00, the blocks at $FE00 + 32 * n that
; $9A72 and $9B75 copy. Neighbouring bytes differ, so a source one byte off
; shows in the copy.
  at $FE00
  .repeat $200, i
    .byte (i * 5 + 1) & $FF
  .endrepeat
