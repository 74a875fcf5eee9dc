; Bank 01 of the reconstructed guest image, $B000-$BFFF: the save-RAM record
; update behind slot $8039, the tables the code of $A000-$AFFF reads, and
; stand-ins for the routines of this part of the bank that other code calls
; (each only what its callers rely on).

.include "guest.inc"

.segment "GUEST01B"
.org $B000
.a8
.i16

; The end of the six-byte walk of $AFDA, whose code starts at $AFDA.
  bpl $AFF3
  named $B002
  lda a:$0C74
  bmi $B008
  named $B007
  rts
  named $B008
  jsr $AE0C
  named $B00B
  bne $AFE0
  named $B00D
  rts

; Save-RAM record update behind slot $8039.
  at $B00E
  lda a:$0607
  cmp #$02
  bne $B016
  named $B015
  rtl
  named $B016
  phb
  phk
  plb
  lda #$00
  xba
  lda #$00
  tcd
  named $B01F
  jsr $AD3A
  named $B022
  stx $D2
  named $B024
  jsr $AD69
  named $B027
  bne $B084
  named $B029
  lda #$03
  ldx $D2
  named $B02D
  jsr $AD85
  named $B030
  lda f:$700004,x
  sec
  sbc a:$0600
  bcs $B042
  named $B03A
  lda a:$0600
  inc a
  sta f:$700004,x
  named $B042
  jsr $AF64
  named $B045
  ldx $D2
  named $B047
  jsr $AD8A
  named $B04A
  lda a:$0601
  ldx #$0E00
  stx $D6
  named $B052
  jsr $AD52
  named $B055
  stx $D2
  named $B057
  jsr $AD69
  named $B05A
  bne $B084
  named $B05C
  ldx $D2
  lda #$03
  named $B060
  jsr $AD85
  named $B063
  stz a:$0C74
  named $B066
  jsr $AFB9
  named $B069
  ldx $D2
  named $B06B
  jsr $AD8A
  named $B06E
  lda #$80
  sta a:$0C00
  sta a:$0C74
  named $B076
  jsr $A476
  named $B079
  lda $DA
  sta a:$0616
  stz a:$0C74
  stz a:$0C00
  named $B084
  plb
  named $B085
  rtl

; Test data: the constants of the split at $A724 and the weights of $A75A
; (10, 100, 1000, 10000, so that the split gives decimal digits).
  at $B086
  .word $000A, $0064, $03E8, $2710
; Test data: the digit table of the state-6 step, four digits for each of the
; slots 0-6 (0-9, with 9s and 5s so that sums reach and pass 10).
  at $B08E
  .byte 5, 0, 9, 1,  1, 2, 3, 4,  9, 9, 9, 9,  0, 0, 0, 0
  .byte 5, 5, 5, 5,  7, 3, 1, 8,  2, 6, 4, 0
; Test data: the five digits that state $1A draws at $7E:54B2.
  named $B0AA
  .byte 4, 0, 7, 0, 2, 1
; Test data: the two six-digit numbers the step $A1BF adds (by $A210).
  named $B0B0
  .byte 3, 0, 0, 0, 0, 0
  named $B0B6
  .byte 9, 9, 1, 0, 0, 0
; Test data: the four six-digit records that $A96E chooses from.
  at $B0BC
  .byte 1, 0, 0, 0, 0, 0,  5, 2, 0, 0, 0, 0,  0, 0, 1, 0, 0, 0,  9, 9, 9, 9, 9, 0
; Test data: the thresholds of $AAC2 and $AAD9, ascending, the last above
; every value of $0614 the tests use.
  at $B0E2
  .word $0010, $0020, $0030, $0100, $1000, $8000, $FFFF

; Stand-in: the process step behind $01:802D; it finishes the process at
; once (the state byte $0C00 that $00:9447 and $00:C08C wait on), keeping
; the command it was given at $1F0C for the tests (A and the width as they
; were).
  at $B0F0
  pha
  lda a:$0C00
  sta a:$1F0C
  pla
  stz a:$0C00
  rtl

; The shared end of the page set-up steps: the sprite table cleared, both
; buffer halves uploaded, then the closing sequence at $C75F.
  at $B3B6
  lda #$07
  sta a:$0760
  named $B3BB
  jsl $00FFA3
  named $B3BF
  jsr $D774
  named $B3C2
  jsr $D79C
  named $B3C5
  lda #$02
  sta a:$0040
  named $B3CA
  jmp $C75F
; Stand-in: the page builder at $B3CD: only its last store, the word at direct
; page $0E into $00D4.
  named $B3CD
  ldx $0E
  stx a:$00D4
  rts
