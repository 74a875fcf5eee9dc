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

; Stand-in: the value step behind the gateway slot $FFA0 (its body at $FF80):
; A = $00:004D as it was, which steps by one; P and Y come back as they were.
  at $FF80
  php
  lda #$00
  xba
  lda f:$00004D
  pha
  inc a
  sta f:$00004D
  pla
  plp
  rtl
  at $FFA0
  jmp $FF80
