; Bank 01 of the reconstructed guest image, $C000-$CFFF: the advance tail of
; the sub-state word $03 and the closing sequence at $C75F that the state
; machine of $0C00 runs into, and stand-ins for the routines of this part of
; the bank that the step sequences call (each only what its callers rely on).

.include "guest.inc"

.segment "GUEST01C"
.org $C000
.a8
.i16

; The rest of the set-up step of the options page at $01:BF85 (from the
; operand of its STX $00D0 at $BFFF): the page drawn, then the closing
; sequence at $C778.
  .word $00D0
  named $C002
  jsr $CC79
  named $C005
  lda a:$07E6
  sta $70
  named $C00A
  jsr $CB25
  named $C00D
  ldy $0E
  sty a:$00D0
  ldy #$0010
  named $C015
  jsr $CC01
  named $C018
  jsr $CA9D
  named $C01B
  lda a:$07E6
  sta $10
  ldx #$5F3C
  stx $52
  named $C025
  jsr $CAAE
  named $C028
  jsr $D774
  named $C02B
  jsr $D79C
  named $C02E
  lda #$02
  sta a:$0040
  named $C033
  jmp $C778

; Stand-in: the first step of the root state 4 at $C6E7 (the table $BB4D of
; $B0F0's state machine): it keeps the state at $1F0C for the tests and
; finishes the process at once.
  at $C6E7
  lda $00
  sta a:$1F0C
  stz $00
  plb
  rtl

; The wait step of the word $03 (the step tables of $B138 and $B8A3): the
; chain is left while the byte $0049 is nonzero; $C740 and $C747 set it and
; run on into the advance tail.
  at $C739
  lda a:$0049
  beq $C74C
  plb
  named $C73F
  rtl
  named $C740
  lda #$81
  sta a:$0049
  bra $C74C
  named $C747
  lda #$82
  sta a:$0049
; The advance tail of the sub-state word $03 (the ends of the path of $87E8
; whose X differs from $09 and of the first call of state $22): the next
; sub-state, then the saved data bank pulled and the chain left.
  at $C74C
  inc $03
  inc $03
  plb
  named $C751
  rtl
; The shared tail of the state-word handlers: the next entry of $9E0E.
  named $C752
  inc $01
  inc $01
  plb
  named $C757
  rtl

; The wait step of the word $05: the chain is left while the byte $0049 is
; nonzero, else the next step.
  at $C758
  lda a:$0049
  beq $C76B
  plb
  named $C75E
  rtl
; The closing sequences of the page steps: $C75F after a set-up step, $C766
; when a page is left; both raise the sub-state index by 2 and leave the
; chain.
  named $C75F
  lda #$81
  sta a:$0049
  named $C764
  bra $C76B
  named $C766
  lda #$82
  sta a:$0049
  named $C76B
  inc $05
  inc $05
  named $C76F
  plb
  named $C770
  rtl

; The wait step of the word $07: the chain is left while the byte $0049 is
; nonzero, else the next step; $C778 and $C77F set the byte and run on into
; the advance tail.
  at $C771
  lda a:$0049
  beq $C784
  plb
  named $C777
  rtl
  named $C778
  lda #$81
  sta a:$0049
  bra $C784
  named $C77F
  lda #$82
  sta a:$0049
; The advance tail of the step sequences: the next step index, then the
; step ends.
  named $C784
  inc $07
  named $C786
  inc $07
  named $C788
  plb
  named $C789
  rtl


; Stand-ins for the menu routines of bank 01 $C000-$CFFF.
; Stand-in: the cursor move at $CA16: the item stays where it is.
  at $CA16
  lda $10
  sta $11
  stz $4B
  rts

; The split of the byte $00D1 (as the routines make it): $00D0 = the byte
; AND $FC, A = its low two bits plus 1 ($CA53) or minus 1 ($CA62).
  at $CA53
  lda a:$00D1
  and #$FC
  sta a:$00D0
  lda a:$00D1
  and #$03
  inc a
  rts
  at $CA62
  lda a:$00D1
  and #$FC
  sta a:$00D0
  lda a:$00D1
  and #$03
  dec a
  rts
; Stand-in: the cursor defaults at $CA71, as the routine stores them.
  at $CA71
  ldx #$0000
  stx $12
  ldx #$0040
  stx $74
  ldx #$0100
  stx $49
  ldx #$1400
  stx $0C
  ldx #$0C00
  stx $0E
  rts


; ---- Stand-ins for the routines of bank 01 $C000-$DFFF that the step
; sequences call (their callers rely only on what each does here).
; Stand-in: the sprite tiles of $CA8B: tile words $20B0 and $20B1 of sprites
; 0 and 2, high-table byte 0.
  at $CA8B
  ldx #$20B0
  stx a:$0102
  inx
  stx a:$010A
  lda #$00
  sta a:$0300
  rts

; Stand-in: the cursor sprite at $CA9D, as the routine stores it.
  at $CA9D
  ldx #$20E0
  stx a:$0112
  lda #$0A
  sta a:$0301
  lda #$80
  sta a:$0047
  rts

; Stand-in: the cursor placement at $CAAE: nothing.
  at $CAAE
  rts

; Stand-in: the cursor placement at $CAB3: the item number (B) into $0111 and
; the upload flag.
  at $CAB3
  xba
  sta a:$0111
  lda #$80
  sta a:$0047
  rts

; Stand-in: the cursor search at $CAEA: the upload mark at D+$4B and the
; result the routine gives (0 for the directions 8 and 4, else 1); the
; cursor stays.
  at $CAEA
  lda #$80
  sta $4B
  lda a:$0092
  cmp #$08
  beq caea_found
  cmp #$04
  beq caea_found
  lda #$01
  rts
caea_found:
  lda #$00
  rts
; Stand-in: the item offset at $CB25: X = the word at D+$47.
  at $CB25
  ldx $47
  rts

; Stand-in: the first-half conversion at $CB3F: nothing.
  at $CB3F
  rts

; Stand-in: the entry conversion at $CB57: nothing, Y = 0.
  at $CB57
  ldy #$0000
  rts
; Stand-in: the run conversion at $CBA8: the count of the last run is left
; in its scratch word $0C76, Y = 0.
  at $CBA8
  sty a:$0C76
  ldy #$0000
  rts

; Stand-in: the palette rewrite at $CC01, as the routine does it: Y entries
; from $7E:5000+X and the row below get the palette bits of $00D0.
  at $CC01
  rep #$20
.a16
: lda f:$7E5000,x
  and #$E3FF
  ora a:$00D0
  sta f:$7E5000,x
  lda f:$7E5040,x
  and #$E3FF
  ora a:$00D0
  sta f:$7E5040,x
  inx
  inx
  dey
  bne :-
  sep #$20
.a8
  rts

; The match loop of the record pages ($01:BA60 and $01:BA92 jump here):
; eight entries of the record at $70:[$00D2], the one whose number is the
; byte $0608 drawn with the palette $1400 and the others with $0800.
  at $CC27
  stx a:$00D4
  ldx #$0800
  stx $70
  ldy #$018C
  sty $72
  named $CC34
  ldx a:$00D4
  lda f:$700005,x
  ldx a:$00D2
  named $CC3E
  jsr $ADAB
  named $CC41
  lda f:$700001,x
  cmp a:$0608
  bne $CC66
  named $CC4A
  lda $70
  bne $CC58
  named $CC4E
  ldy #$1400
  sty a:$00D0
  inc $70
  bra $CC5E
  named $CC58
  ldy #$0800
  sty a:$00D0
  named $CC5E
  ldx $72
  ldy #$0014
  named $CC63
  jsr $CC01
  named $CC66
  inc a:$00D4
  rep #$21
.a16
  lda $72
  adc #$0080
  sta $72
  sep #$20
.a8
  dec $71
  bne $CC34
  named $CC78
  rts
; Stand-in: the row recolouring at $CC79: nothing.
  at $CC79
  rts

; Stand-in: the block-list copy at $CCB5: nothing.
  at $CCB5
  rts

; Stand-in: the fill at $CD09, as the routine does it: the word $00D0 from
; $7E:X in steps of $00D2 up to, not including, $00DE (binary steps whatever
; the caller's decimal flag, so the end is always met).
  at $CD09
  php
  rep #$28
.a16
: lda a:$00D0
  sta f:$7E0000,x
  txa
  clc
  adc a:$00D2
  tax
  cpx a:$00DE
  bne :-
  plp
.a8
  rts

; Stand-in: the box border of $CD20; no border is drawn.
  at $CD20
  rts

; Stand-ins: the record box of $CDB8, the box list of $CE0B and the record
; lines of $CE33: nothing is drawn.
  at $CDB8
  rts
  at $CE0B
  rts
  at $CE33
  rts

; Stand-in: the buffer copies of $CEC7 ($7E:51D2 to $7E:21D2) and $CEDA
; ($7E:[$30] to $7E:71D2), $3DD bytes each.
  at $CEC7
  ldx #$51D2
  ldy #$21D2
cec7_move:
  phb
  rep #$20
  .a16
  lda #$03DC
  mvn #$7E, #$7E
  sep #$20
  .a8
  plb
  rts

  at $CEDA
  ldx $30
  ldy #$71D2
  bra cec7_move

; Stand-in: the rectangle fill of $CEE4: [$00D4] rows of [$00D2] words
; [$00D6] from $7E:[$00D0], $40 bytes a row; a rectangle wider than 32 words
; or taller than 28 rows (or empty) is left out, so records read at any
; offset stay cheap.
  at $CEE4
  rep #$20
  .a16
  lda a:$00D2
  dec a
  cmp #$0020
  bcs cee4_done
  lda a:$00D4
  dec a
  cmp #$001C
  bcs cee4_done
cee4_row:
  ldx a:$00D0
  ldy a:$00D2
  lda a:$00D6
cee4_word:
  sta f:$7E0000,x
  inx
  inx
  dey
  bne cee4_word
  lda a:$00D0
  clc
  adc #$0040
  sta a:$00D0
  dec a:$00D4
  bne cee4_row
cee4_done:
  sep #$20
  .a8
  rts

; Stand-in: the tile list copy of $CF6E: nothing.
  at $CF6E
  rts
