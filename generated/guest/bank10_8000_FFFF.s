; Bank 10 of the reconstructed guest image, $8000-$FFFF (the whole bank):
; the source of bank 00's colour
; block moves ($9A72, $9B75 and $9BD8 copy from here into $00:0440 and
; $00:0580 on, $BEE8 into $00:0460).

.include "guest.inc"
.include "fill_streams.inc"

.segment "GUEST10"
.org $8000

; Test data: the fill-byte streams of the unpacker's loaders.
  fill_streams $10
; Test data: parameter bytes where the records at the odd offsets $8081
; and $8089 lead (starts $100A and $500A, ends $200A and $600A): $00:FF99
; with bit 7 of $0C50 set hands the unpacker such offsets. The zero bytes
; after each are groups of eight fill bytes up to the end.
  at $900A
  .byte $01
  at $D00A
  .byte $01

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
