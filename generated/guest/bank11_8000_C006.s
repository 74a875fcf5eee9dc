; Bank 11 of the reconstructed guest image, $8000-$C006: the table of
; fill-byte streams that the loaders calling bank 0D's unpacker read here
; (test data, see fill_streams.inc).

.include "guest.inc"
.include "fill_streams.inc"

.segment "GUEST11"
.org $8000

  fill_streams $11
; Test data: a parameter byte where the record at the odd offset $8007
; leads (start $4006, end $5006): $00:FF99 with $0601 = $0C50 = $FF hands
; the unpacker that offset. The zero bytes after it are groups of eight fill
; bytes up to the end.
  at $C006
  .byte $01
