; Bank 01 of the reconstructed guest image, $C000-$CFFF: the advance tail of
; the sub-state word $03 and the closing sequence at $C75F that the state
; machine of $0C00 runs into, and stand-ins for the routines of this part of
; the bank that the step sequences call (each only what its callers rely on).

.include "guest.inc"

.segment "GUEST01C"
.org $C000
.a8
.i16

;; The wait routines, the state-advance exits and the countdown routines.
; Each level's state word (direct page $01-$09) goes up by 2 at its advance
; exit; the arming exits put $81 or $82 in the wait byte $0049 first. Every
; path ends the chain: the pushed data bank pulled, then RTL.

; The wait of the level $03: held while the wait byte is set.
  at $C739
  lda a:$0049
  beq $C74C
  named $C73E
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
  named $C74C
  inc $03
  inc $03
  plb
  named $C751
  rtl
  named $C752
  inc $01
  inc $01
  plb
  named $C757
  rtl

; The wait of the level $05.
  named $C758
  lda a:$0049
  beq $C76B
  named $C75D
  plb
  named $C75E
  rtl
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

; The wait of the level $07.
  named $C771
  lda a:$0049
  beq $C784
  named $C776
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
  named $C784
  inc $07
  named $C786
  inc $07
  named $C788
  plb
  named $C789
  rtl
  named $C78A
  inc $09
  inc $09
  plb
  named $C78F
  rtl

; The entry state of the blink: the upload flag, then the next state of the
; level $05, whose code follows.
  named $C790
  lda #$80
  sta a:$0047
  inc $05
  inc $05
; The blink: counted while the wait byte is set (the code at $C8A6), the
; next state once it is clear.
  named $C799
  lda a:$0049
  named $C79C
  beq $C76B
  named $C79E
  jmp $C8A6

; The countdown routines of the levels $09, $03 and $05.
  named $C7A1
  dec $78
  beq $C7A7
  named $C7A5
  plb
  named $C7A6
  rtl
  named $C7A7
  jmp $C78A
  named $C7AA
  dec $78
  beq $C7B0
  named $C7AE
  plb
  named $C7AF
  rtl
  named $C7B0
  jmp $C747
  named $C7B3
  dec $78
  beq $C7B9
  named $C7B7
  plb
  named $C7B8
  rtl
  named $C7B9
  jmp $C766

; The two-mode countdown of the level $09: one step a call while $4F is
; zero, two while it is set; the slots $00:FF9C, $FFA6 and $FF90 at fixed
; counts, the pair $0775/$0774 written after them.
  named $C7BC
  dec $78
  lda $4F
  named $C7C0
  bne $C7CE
  named $C7C2
  lda $78
  named $C7C4
  beq $C7DE
  named $C7C6
  lda $78
  cmp #$04
  named $C7CA
  beq $C7F1
  named $C7CC
  plb
  named $C7CD
  rtl
  named $C7CE
  dec $78
  lda $78
  named $C7D2
  beq $C7DA
  named $C7D4
  cmp #$02
  named $C7D6
  beq $C805
  named $C7D8
  bra $C81C
  named $C7DA
  jsl $00FF9C
  named $C7DE
  lda #$88
  sta a:$0670
  stz $4F
  lda #$00
  sta a:$0775
  lda #$80
  sta a:$0774
  bra $C7A7
  named $C7F1
  jsl $00FF9C
  named $C7F5
  lda $4F
  named $C7F7
  beq $C803
  named $C7F9
  lda #$62
  named $C7FB
  sta a:$0775
  lda #$80
  sta a:$0774
  named $C803
  plb
  named $C804
  rtl
  named $C805
  lda a:$0600
  sta $51
  and #$FC
  sta a:$0600
  named $C80F
  jsl $00FFA6
  named $C813
  lda $51
  sta a:$0600
  lda #$32
  bra $C7FB
  named $C81C
  jsl $00FF90
  named $C820
  lda #$62
  bra $C7FB

; The priority blink of the level $05: the rows blink until event 8 or 1,
; which leaves their priority bits set and arms the wait byte.
  at $C89B
  jsr $D8F7
  named $C89E
  cmp #$08
  beq $C8CC
  named $C8A2
  cmp #$01
  beq $C8CC
  named $C8A6
  dec $78
  named $C8A8
  beq $C8AC
  named $C8AA
  plb
  named $C8AB
  rtl
  named $C8AC
  ldy #$0040
  ldx $13
  named $C8B1
: lda f:$7E5001,x
  eor #$20
  sta f:$7E5001,x
  inx
  inx
  dey
  named $C8BE
  bne :-
  named $C8C0
  lda #$08
  sta $78
  ldx #$0017
  named $C8C7
  jsr $A001
  named $C8CA
  plb
  named $C8CB
  rtl
  named $C8CC
  ldy #$0040
  ldx $13
  named $C8D1
: lda f:$7E5001,x
  ora #$20
  sta f:$7E5001,x
  inx
  inx
  dey
  bne :-
  named $C8E0
  ldx #$0017
  named $C8E3
  jsr $A001
  named $C8E6
  jmp $C766


; Stand-ins for the menu routines of bank 01 $C000-$CFFF.
; Stand-in: the cursor move at $CA16: the item stays where it is.
  at $CA16
  lda $10
  sta $11
  stz $4B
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

; Stand-in: the cursor placement at $CAB3: the item number (B) into $0111 and
; the upload flag.
  at $CAB3
  xba
  sta a:$0111
  lda #$80
  sta a:$0047
  rts

; Stand-in: the first-half conversion at $CB3F: nothing.
  at $CB3F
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
