; Bank 10 of the reconstructed guest image, $8000-$FFFF (the whole bank):
; the source of bank 00's colour
; block moves ($9A72, $9B75 and $9BD8 copy from here into $00:0440 and
; $00:0580 on, $BEE8 into $00:0460).

.include "guest.inc"

.segment "GUEST10"
.org $8000

; Test data: the $2C0 bytes from $FB40 up to $FE00, the blocks at $FB40 +
; $C0 * n that $BEE8 and (32 bytes on) $9BD8 copy.
  at $FB40
  .repeat $2C0, i
    .byte (i * 3 + 7) & $FF
  .endrepeat
; Test data: the $200 bytes from $FE00, the blocks at $FE00 + 32 * n that
; $9A72 and $9B75 copy. Neighbouring bytes differ, so a source one byte off
; shows in the copy.
  at $FE00
  .repeat $200, i
    .byte (i * 5 + 1) & $FF
  .endrepeat
