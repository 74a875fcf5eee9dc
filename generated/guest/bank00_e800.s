; Bank 00 of the reconstructed guest image, $E800-$FFBF (the header and
; vectors follow in header.s): stand-ins for the routines other ranges call
; and the data they read.

.include "guest.inc"

.segment "GUEST00E"
.org $E800
.a8
.i16

  at $E986
  rts                 ; $E986
  at $F356
  rts                 ; $F356

; Test data: the 4-byte records at $F5A4 and the 7-byte records at $F5B4
; that $9595 picks by the selector $0601.
  at $F5A4
  .byte $11, $22
  .word $3344
  .repeat 12, i
    .byte i + 1
  .endrepeat
  .repeat 5, r
    .word $B000 + r
    .byte $A0 + r, $B0 + r, $C0 + r, $D0 + r, $E0 + r
  .endrepeat
