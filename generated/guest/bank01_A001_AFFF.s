; Bank 01 of the reconstructed guest image, $A001-$AFFF: the table and row
; helpers, the steps of the state machine of $0C00 with their shared exits,
; the word writers, the decimal sums, the save-RAM routines and the ranked
; lists, and the code of this part of the bank that the far-call slots, the
; entry $87E8 and the handlers of the state machine run.
;
; Sections, in file order: The table-entry copy; The row builder and the rows
; of $A210; The finishing codes and the first calls of the states; The
; countdown pairs and the steps $A554-$A5F7; Pair writers, products, weighted
; sums and string writers; More finishing codes, the record choice and the row
; slots; Save RAM; The ranked lists and the save-RAM record updates.

.include "guest.inc"

.segment "GUEST01A"
.org $A001
.a8
.i16

; ---------------------------------------------------------------------------
; The table-entry copy: the 8 bytes of the entry that ends at $A017+X go to
; $0380-$0387, then $80 to $037D and $037F.
  at $A001
  ldy #$0008
  named $A004
  lda $A017,x
  sta $037F,y
  dex
  dey
  bne $A004
  named $A00E
  lda #$80
  sta $037D
  sta $037F
  named $A016
  rts
; Test data: the twelve 8-byte entries of the copy at $A001 (entry k is
; selected by X = 8k+7).
  named $A017
  .repeat 96, i
  .byte (i * 37 + 11) & $FF
  .endrepeat
; The row mark: the high bytes of Y words of row A of the word table at
; $7E:5182 set to $34.
  named $A077
  xba
  lda #$40
  named $A07A
  jsr $D314
  named $A07D
  tax
  lda #$34
  named $A080
  sta f:$7E5183,x
  inx
  inx
  dey
  bne $A080
  named $A089
  rts
; The highest nonzero byte of the four at X+1 .. X+4; its position in $09.
  named $A08A
  lda #$04
  sta $09
  named $A08E
  jsr $ADAB
  named $A091
  lda a:$0000,x
  bne $A09B
  named $A096
  dex
  dec $09
  bne $A091
  named $A09B
  rts
; The fill of 30 words from $7E:X with $382E.
  named $A09C
  rep #$20
  .a16
  ldy #$001E
  lda #$382E
  named $A0A4
  sta f:$7E0000,x
  inx
  inx
  dey
  bne $A0A4
  named $A0AD
  sep #$20
  .a8
  named $A0AF
  rts
; The seven-row step: the list of the count's byte, one row, the counters
; on; the call that completes the count also fills the 30 words at $7E:5342,
; sets the step up, makes the seven sums and moves the outer index on.
  at $A0B0
  ldx $0B
  lda $A0E0,x
  named $A0B5
  jsr $A7A6
  named $A0B8
  jsr $A0E7
  named $A0BB
  inc $03
  inc $03
  inc $0B
  lda $0B
  cmp #$07
  beq $A0CD
  named $A0C7
  lda #$08
  sta $78
  plb
  named $A0CC
  rtl
  named $A0CD
  ldx #$5342
  named $A0D0
  jsr $A09C
  named $A0D3
  jsr $A517
  named $A0D6
  lda #$20
  sta $78
  named $A0DA
  jsr $A993
  named $A0DD
  jmp $C752
; Test data: the list offset of each count 0-6 (even, so that each names a
; whole word of the pointer table).
  named $A0E0
  .byte $30, $32, $34, $36, $38, $3A, $3C

; ---------------------------------------------------------------------------
; The row builder and the rows of $A210.

; The row builder: the fixed bytes and three strings of the row at $7E:[$07]
; (only the string from $0C4C at $7E:5334 for count 6), the row mark of row
; [$0B] while bit [$0B] of $0994 is clear, then $07 + $40 and $05 + 4.
  named $A0E7
  ldx $07
  lda #$00
  sta f:$7E001C,x
  lda #$38
  sta f:$7E001D,x
  lda $0B
  cmp #$06
  bne $A10C
  named $A0FB
  ldy #$0C4C
  ldx #$5334
  lda #$38
  xba
  lda #$03
  named $A106
  jsr $A81D
  named $A109
  jmp $A179
  named $A10C
  lda #$00
  sta f:$7E0008,x
  sta f:$7E0010,x
  lda #$54
  sta f:$7E0012,x
  lda #$2D
  sta f:$7E000A,x
  lda #$38
  sta f:$7E0009,x
  sta f:$7E000B,x
  sta f:$7E0013,x
  lda #$24
  sta f:$7E0011,x
  ldx #$0C50
  lda $05
  named $A13B
  jsr $ADAB
  named $A13E
  txy
  lda #$0A
  ldx $07
  named $A143
  jsr $ADAB
  named $A146
  lda #$24
  xba
  lda #$03
  named $A14B
  jsr $A81D
  named $A14E
  ldx #$B08E
  lda $05
  named $A153
  jsr $ADAB
  named $A156
  txy
  ldx $07
  lda #$38
  xba
  lda #$03
  named $A15E
  jsr $A81D
  named $A161
  ldx #$0C30
  lda $05
  named $A166
  jsr $ADAB
  named $A169
  txy
  lda #$14
  ldx $07
  named $A16E
  jsr $ADAB
  named $A171
  lda #$38
  xba
  lda #$03
  named $A176
  jsr $A81D
  named $A179
  lda $05
  clc
  adc #$04
  sta $05
  lda #$00
  xba
  lda $0B
  tax
  tay
  lda a:$0994
  named $A18A
  lsr a
  dex
  bpl $A18A
  named $A18E
  bcs $A197
  named $A190
  tya
  ldy #$001E
  named $A194
  jsr $A077
  named $A197
  rep #$21
  .a16
  lda $07
  adc #$0040
  sta $07
  sep #$20
  .a8
  named $A1A2
  rts
; The step $A1A3: the index of $A27E into $05/$06, the clear of D+$80 ..
; D+$97, list $12, the tile at $7E:5433, then exit C.
  named $A1A3
  jsr $A27E
  named $A1A6
  ldx a:$00D0
  stx $05
  ldx #$0017
  named $A1AE
  jsr $A6F0
  named $A1B1
  lda #$12
  named $A1B3
  jsr $A7A6
  named $A1B6
  lda #$38
  sta f:$7E5433
  jmp $C74C
; The step $A1BF: the rows of $A210 from $B0B0, the index down by 2; at 0
; (or 1, after the rows from $B0B6) the end of the sequence, else the offset
; within its block of $50 to $089F.
  named $A1BF
  ldx #$B0B0
  named $A1C2
  jsr $A210
  named $A1C5
  dec $05
  dec $05
  lda $05
  beq $A1D7
  named $A1CD
  cmp #$01
  bne $A1DA
  named $A1D1
  ldx #$B0B6
  named $A1D4
  jsr $A210
  named $A1D7
  jmp $A2DD
  named $A1DA
  lda $05
  sec
  sbc #$A1
  bcs $A1EC
  named $A1E1
  clc
  adc #$A1
  sec
  sbc #$51
  bcs $A1EC
  named $A1E9
  clc
  adc #$50
  named $A1EC
  inc a
  sta a:$089F
  cmp #$50
  beq $A204
  named $A1F4
  cmp #$A0
  beq $A204
  named $A1F8
  lda #$84
  sta a:$0B12
  named $A1FD
  lda #$01
  sta $78
  jmp $C74C
  named $A204
  lda #$84
  sta a:$0B12
  lda #$50
  sta a:$089F
  bra $A1FD
; The rows of $A210: three six-digit sums into $0C80 (X, $0C88 and $0C90
; plus the addends at $0B33 and $0C30), direct page $71-$76 to $81-$86,
; the rows at $7E:5430, $7E:5530 and (while $0607 is clear) $7E:55B0, the
; transfer and the sound $F8, then on into $A27E.
  named $A210
  ldy #$0C70
  sty a:$00D2
  ldy #$0C80
  named $A219
  jsr $AA55
  named $A21C
  ldx #$0006
  named $A21F
  lda $70,x
  sta $80,x
  dex
  bne $A21F
  named $A226
  ldx #$0C88
  stx a:$00D2
  ldx #$0B33
  ldy #$0C80
  named $A232
  jsr $AA55
  named $A235
  ldx #$0C90
  stx a:$00D2
  ldx #$0C30
  ldy #$0C80
  named $A241
  jsr $AA55
  named $A244
  ldy #$0C80
  ldx #$5430
  lda #$24
  xba
  lda #$06
  named $A24F
  jsr $A81D
  named $A252
  ldy #$0C88
  ldx #$5530
  lda #$24
  xba
  lda #$06
  named $A25D
  jsr $A836
  named $A260
  lda a:$0607
  bne $A273
  named $A265
  ldy #$0C90
  ldx #$55B0
  lda #$2C
  xba
  lda #$06
  named $A270
  jsr $A836
  named $A273
  ldx #$0007
  named $A276
  jsr $A001
  named $A279
  lda #$F8
  named $A27B
  jsr $DA0F
; The index of $089D and $089F: $50 x (([$089D] XOR 3) - 1) + [$089F] into
; $00D0 (8 bits).
  named $A27E
  lda a:$089D
  eor #$03
  dec a
  xba
  lda #$50
  named $A287
  jsr $D314
  named $A28A
  sta a:$00D0
  lda a:$089F
  clc
  adc a:$00D0
  sta a:$00D0
  named $A297
  rts

; ---------------------------------------------------------------------------
; The finishing codes and the first calls of the states.

; The finishing code of state $12: block $12, its numbers and the tile at
; $7E:5433, the transfer, then the next entry with a wait of $20.
  at $A298
  lda #$12
  named $A29A
  jsr $A7A6
  named $A29D
  lda #$38
  sta f:$7E5433
  ldy #$0C68
  ldx #$5430
  lda #$24
  xba
  lda #$06
  named $A2AE
  jsr $A81D
  named $A2B1
  ldy #$0C38
  ldx #$5530
  lda #$24
  xba
  lda #$06
  named $A2BC
  jsr $A836
  named $A2BF
  lda a:$0607
  bne $A2D2
  named $A2C4
  ldy #$0C40
  ldx #$55B0
  lda #$2C
  xba
  lda #$06
  named $A2CF
  jsr $A836
  named $A2D2
  ldx #$0007
  named $A2D5
  jsr $A001
  named $A2D8
  lda #$F8
  named $A2DA
  jsr $DA0F
  named $A2DD
  stz a:$089F
  lda #$84
  sta a:$0B12
  lda #$20
  sta $78
  jmp $C752
; The step $A2EC: unless the low bits of $0600 are both set, $0606 is
; nonzero and $0607 clear, the outer index 4 on; else D+$10 .. D+$4F
; cleared, $0611-$0616 to direct page $31-$36, $78 = $10 and exit C.
  named $A2EC
  lda a:$0600
  and #$03
  cmp #$03
  beq $A2FC
  named $A2F5
  inc $01
  inc $01
  jmp $C752
  named $A2FC
  lda a:$0606
  beq $A2F5
  named $A301
  lda a:$0607
  bne $A2F5
  named $A306
  ldx #$003F
  named $A309
  jsr $A6EA
  named $A30C
  ldx #$0006
  named $A30F
  lda a:$0610,x
  sta $30,x
  dex
  bne $A30F
  named $A317
  lda #$10
  sta $78
  jmp $C74C
; The step $A31E: $0606 down by 1, the record of $A96E added to the number
; at $0C30 into $0C40, its row at $7E:55B0, the tile at $7E:567C one down
; (and plus $10 at $7E:56BC), the transfer and the sound $F8, direct page
; $41-$46 to $31-$36; at a count of 0 also to $0611-$0616 and the outer
; index on, else exit C.
  named $A31E
  dec a:$0606
  ldx #$0C40
  stx a:$00D2
  named $A327
  jsr $A96E
  named $A32A
  ldy #$0C30
  named $A32D
  jsr $AA55
  named $A330
  ldy #$0C40
  ldx #$55B0
  lda #$2C
  xba
  lda #$06
  named $A33B
  jsr $A836
  named $A33E
  lda f:$7E567C
  dec a
  sta f:$7E567C
  clc
  adc #$10
  sta f:$7E56BC
  ldx #$0007
  named $A351
  jsr $A001
  named $A354
  lda #$F8
  named $A356
  jsr $DA0F
  named $A359
  ldx #$0006
  named $A35C
  lda $40,x
  sta $30,x
  dex
  bne $A35C
  named $A363
  lda a:$0606
  beq $A36F
  named $A368
  lda #$10
  sta $78
  jmp $C74C
  named $A36F
  ldx #$0006
  named $A372
  lda $40,x
  sta a:$0610,x
  dex
  bne $A372
  named $A37A
  lda #$20
  sta $78
  jmp $C752

; The finishing code of state $1E: on to state $22 unless the low bits of
; $0600 are both set, $0606 is nonzero and $0607 clear; then the count at
; $0C7D times the factor of $A96E, split into tens and units, is added in
; the fifth and sixth places to the number at $0610, the next entry with a
; wait of $20.
  at $A381
  lda a:$0600
  and #$03
  cmp #$03
  beq $A391
  named $A38A
  inc $01
  inc $01
  jmp $C752
  named $A391
  lda a:$0606
  beq $A38A
  named $A396
  lda a:$0607
  bne $A38A
  named $A39B
  ldx #$003F
  named $A39E
  jsr $A6EA
  named $A3A1
  jsr $A96E
  named $A3A4
  xba
  lda $7D
  named $A3A7
  jsr $D314
  named $A3AA
  sec
  sbc #$0A
  bcs $A3B4
  named $A3AF
  clc
  adc #$0A
  named $A3B2
  bra $A3BE
  named $A3B4
  inc $3D
  sec
  sbc #$0A
  bcs $A3B4
  named $A3BB
  clc
  adc #$0A
  named $A3BE
  sta $3C
  ldx #$0006
  named $A3C3
  lda a:$0610,x
  sta $30,x
  dex
  bne $A3C3
  named $A3CB
  ldx #$0610
  stx a:$00D2
  ldx #$0C30
  ldy #$0C38
  named $A3D7
  jsr $AA55
  named $A3DA
  ldy #$0610
  ldx #$55B0
  lda #$2C
  xba
  lda #$06
  named $A3E5
  jsr $A836
  named $A3E8
  lda #$F8
  named $A3EA
  jsr $DA0F
  named $A3ED
  lda #$45
  sta f:$7E567C
  lda #$55
  sta f:$7E56BC
  lda #$20
  sta $78
; The end of states $1A and $1E: the transfer, then the next entry.
  named $A3FD
  ldx #$0007
  named $A400
  jsr $A001
  named $A403
  jmp $C752

; The first call of state $22: unless the state byte is 4, the two counts of
; $A476 and $A495 with the direct page at 0 (a flag in $0C10 and the code $F6
; for each below 9); then the wait, $0C79, $0C05 and the next sub-state.
  named $A406
  lda $00
  cmp #$04
  beq $A45A
  named $A40C
  phd
  lda #$00
  xba
  lda #$00
  tcd
  stz a:$0C10
  lda a:$0600
  and #$03
  cmp #$03
  bne $A43E
  named $A41F
  lda a:$0607
  bne $A43E
  named $A424
  stz a:$0C74
  named $A427
  jsr $A476
  named $A42A
  lda $DA
  sta $DB
  sta a:$0C11
  sec
  sbc #$09
  bcs $A43E
  named $A436
  inc a:$0C10
  lda #$F6
  named $A43B
  jsr $DA0F
  named $A43E
  stz a:$0C74
  named $A441
  jsr $A495
  named $A444
  lda a:$00DA
  sta a:$0C12
  sec
  sbc #$09
  bcs $A459
  named $A44F
  lda #$02
  tsb a:$0C10
  lda #$F6
  named $A456
  jsr $DA0F
  named $A459
  pld
  named $A45A
  lda #$01
  sta $78
  lda #$04
  sta $79
  ldx #$0000
  stx $05
  lda a:$07E9
  bne $A471
  named $A46C
  lda a:$093D
  beq $A473
  named $A471
  stz $10
  named $A473
  jmp $C74C

; The ranked-list calls with the direct page at 0: the record of the index
; byte $0601 from the base $0E00, the walk set up there and the six-byte
; walk ($A476); the record of $0600 from $0600 and the five-byte walk, with
; $0B in $00DA ($A495).
  named $A476
  phd
  lda #$00
  xba
  lda #$00
  tcd
  lda a:$0601
  ldx #$0E00
  stx $D6
  named $A485
  jsr $AD52
  named $A488
  stx $D2
  named $A48A
  jsr $ADF7
  named $A48D
  ldy #$0006
  named $A490
  jsr $AFDA
  named $A493
  pld
  named $A494
  rts
  named $A495
  phd
  lda #$00
  xba
  lda #$00
  tcd
  lda #$0B
  sta $DA
  lda a:$0600
  ldx #$0600
  stx $D6
  named $A4A8
  jsr $AD52
  named $A4AB
  stx $D2
  named $A4AD
  jsr $ADF7
  named $A4B0
  ldy #$0006
  named $A4B3
  jsr $AE7C
  named $A4B6
  pld
  named $A4B7
  rts

; ---------------------------------------------------------------------------
; The countdown pairs and the steps $A554-$A5F7.

; The countdown pairs: $78 counts the outer turn (list $26 or $22 by $10
; and the step index on, or list $24 and back), $79 the inner one (the row
; slots $AA82/$AA91 and $05 on, or $AAA0/$AAB6 and $05 cleared), chosen by
; the word $05 through the table at $A4DC.
  named $A4B8
  dec $78
  bne $A4D7
  named $A4BC
  lda $10
  beq $A4C4
  named $A4C0
  lda #$26
  bra $A4C6
  named $A4C4
  lda #$22
  named $A4C6
  jsr $A7A6
  named $A4C9
  inc $03
  inc $03
  named $A4CD
  lda #$20
  sta $78
  ldx #$0007
  named $A4D4
  jsr $A001
  named $A4D7
  ldx $05
  named $A4D9
  jmp ($A4DC,x)
  named $A4DC
  .word $A4EF, $A509
  named $A4E0
  dec $78
  bne $A4D7
  named $A4E4
  lda #$24
  named $A4E6
  jsr $A7A6
  named $A4E9
  dec $03
  dec $03
  bra $A4CD
  named $A4EF
  dec $79
  bne $A507
  named $A4F3
  jsr $AA82
  named $A4F6
  jsr $AA91
  named $A4F9
  inc $05
  inc $05
  named $A4FD
  lda #$04
  sta $79
  ldx #$0007
  named $A504
  jsr $A001
  named $A507
  plb
  named $A508
  rtl
  named $A509
  dec $79
  bne $A507
  named $A50D
  jsr $AAA0
  named $A510
  jsr $AAB6
  named $A513
  stz $05
  bra $A4FD
; The step set-up at $A517: D+$10 .. D+$30 cleared, $0D = $0008, $0F = 0,
; $79 = 1.
  at $A517
  ldx #$0020
  named $A51A
  jsr $A6EA
  named $A51D
  ldx #$0008
  stx $0D
  stz $0F
  lda #$01
  sta $79
  named $A528
  rts
; The list of $16, the tile at $7E:53B3, the field search at $0B33; with no
; nonzero byte list $14 and the outer index $0E, else the next step.
  named $A529
  lda #$16
  named $A52B
  jsr $A7A6
  named $A52E
  lda #$38
  sta f:$7E53B3
  ldx #$0B33
  named $A537
  jsr $A08A
  named $A53A
  lda $09
  bne $A54A
  named $A53E
  stz $03
  lda #$14
  named $A542
  jsr $A7A6
  named $A545
  lda #$0E
  sta $01
  named $A549
  rts
  named $A54A
  inc $03
  inc $03
  named $A54E
  rts
; The step $A54F: $A529, then the far return with the saved data bank.
  named $A54F
  jsr $A529
  named $A552
  plb
  named $A553
  rtl
; The step $A554: the field search at $0B45, list $0E and the tile at
; $7E:5473; with no nonzero byte the code at $A8D7, else exit C.
  at $A554
  ldx #$0B45
  named $A557
  jsr $A08A
  named $A55A
  lda #$0E
  named $A55C
  jsr $A7A6
  named $A55F
  lda #$38
  sta f:$7E5473
  lda $09
  bne $A56C
  named $A569
  jmp $A8D7
  named $A56C
  jmp $C74C
; The step $A56F: with $0603 set the code at $A91C; else $09 = 4, list $10,
; the tile at $7E:54B3 and exit C.
  named $A56F
  lda a:$0603
  beq $A577
  named $A574
  jmp $A91C
  named $A577
  lda #$04
  sta $09
  lda #$10
  named $A57D
  jsr $A7A6
  named $A580
  lda #$38
  sta f:$7E54B3
  named $A586
  jmp $C74C
; The step $A589: $0B from $0D, the counter rows of $A65C; at ten the word
; at $7E:53B2+[$0D] from $0B33, the rows of $A6B5 and $A6CC, and at the last
; place the code at $A8B6. The code of $87E8 enters at $A588, the high byte
; of the jump operand above (CMP [$A6]; ORA $0B86), and meets this code at
; $A58D.
  named $A589
  ldx $0D
  stx $0B
  named $A58D
  jsr $A65C
  named $A590
  beq $A59A
; Exit A: the transfer, then the far return.
  named $A592
  ldx #$0007
  named $A595
  jsr $A001
  named $A598
  plb
  named $A599
  rtl
  named $A59A
  lda a:$0B33,x
  ldx $0D
  rep #$20
  .a16
  sta f:$7E53B2,x
  sep #$20
  .a8
  ldx $79
  lda a:$0B33,x
  named $A5AC
  jsr $A6B5
  named $A5AF
  lda $30,x
  named $A5B1
  jsr $A6CC
  named $A5B4
  cpx $09
  bne $A5BB
  named $A5B8
  jmp $A8B6
  named $A5BB
  jmp $C74C
; The step $A5BE: as $A589 with $0B = $0D + $00C0, the row $7E:5472 from
; $0B45 and the bytes at direct page $48 and $50; at the last place the code
; from $A8F5.
  named $A5BE
  rep #$21
  .a16
  lda $0D
  adc #$00C0
  sta $0B
  sep #$20
  .a8
  named $A5C9
  jsr $A65C
  named $A5CC
  beq $A5D1
  named $A5CE
  jmp $A592
  named $A5D1
  lda a:$0B45,x
  ldx $0D
  rep #$20
  .a16
  sta f:$7E5472,x
  sep #$20
  .a8
  ldx $79
  lda $48,x
  named $A5E2
  jsr $A6B5
  named $A5E5
  lda $50,x
  named $A5E7
  jsr $A6CC
  named $A5EA
  cpx $09
  bne $A5F4
  named $A5EE
  lda #$24
  xba
  named $A5F1
  jmp $A8F5
  named $A5F4
  jmp $C74C
; The step $A5F7: as $A589 with $0B = $0D + $0100, the row $7E:54B2 from
; $B0AA and the bytes at direct page $58 and $60; at place 4 the rows from
; $A93F, else exit C through $A632.
  named $A5F7
  rep #$21
  .a16
  lda $0D
  adc #$0100
  sta $0B
  sep #$20
  .a8
  named $A602
  jsr $A65C
  named $A605
  beq $A60A
  named $A607
  jmp $A592
  named $A60A
  lda $B0AA,x
  ldx $0D
  rep #$20
  .a16
  sta f:$7E54B2,x
  sep #$20
  .a8
  ldx $79
  lda $58,x
  named $A61B
  jsr $A6B5
  named $A61E
  lda $60,x
  named $A620
  jsr $A6CC
  named $A623
  cpx #$0004
  named $A626
  bne $A632
  named $A628
  lda #$01
  sta $78
  lda #$24
  xba
  named $A62F
  jmp $A93F
; Exit C of the step $A5F7.
  at $A632
  jmp $C74C
; The wait step: with no event the delay at $78 counts down; on an event, or
; once the delay has run out, the step index goes back by 2.
  named $A635
  jsr $A859
  named $A638
  bne $A63E
  named $A63A
  dec $78
  bpl $A642
  named $A63E
  dec $03
  dec $03
  named $A642
  plb
  named $A643
  rtl
; The countdown step: $0D falls by 2; at zero the set-up of $A517 and the end
; at $A3FD, else the step index 2 and $79 one on.
  named $A644
  dec $0D
  dec $0D
  bne $A654
  named $A64A
  lda #$40
  sta $78
  named $A64E
  jsr $A517
  named $A651
  jmp $A3FD
  named $A654
  lda #$02
  sta $03
  inc $79
  plb
  named $A65B
  rtl

; The counter rows: $24:[$0F] at $7E:53B2+[$0B] and from it the words at
; $7E:5532 and $7E:5572 (and, while $0607 is clear, $7E:55F2 and $7E:55B2)
; plus [$0D]; the sound $F8; $0F and $03 on, $78 = 2; at ten $0F cleared
; with Z set and X from $79.
  at $A65C
  ldx $0B
  lda #$24
  xba
  lda $0F
  rep #$21
  .a16
  sta f:$7E53B2,x
  ldx $0D
  adc #$0045
  sta f:$7E5532,x
  adc #$0010
  sta f:$7E5572,x
  lda a:$0607
  and #$00FF
  bne $A694
  named $A681
  lda f:$7E5572,x
  adc #$0800
  sta f:$7E55F2,x
  sec
  sbc #$0010
  sta f:$7E55B2,x
  named $A694
  sep #$20
  .a8
  lda #$F8
  named $A698
  jsr $DA0F
  named $A69B
  inc $0F
  inc $03
  inc $03
  lda #$02
  sta $78
  lda $0F
  cmp #$0A
  bne $A6B4
  named $A6AB
  stz $0F
  lda #$24
  xba
  ldx $79
  lda #$00
  named $A6B4
  rts

; ---------------------------------------------------------------------------
; Pair writers, products, weighted sums and string writers.

; The pair writers: A + $0045 and that plus $0010 at $7E:5532 and $7E:5572
; plus [$0D] ($A6B5); the low byte plus $2C45 and $2C55 at $7E:55B2 and
; $7E:55F2 while $0607 is clear ($A6CC); both return X from $79.
  named $A6B5
  ldx $0D
  rep #$21
  .a16
  adc #$0045
  sta f:$7E5532,x
  adc #$0010
  sta f:$7E5572,x
  sep #$20
  .a8
  ldx $79
  named $A6CB
  rts
  named $A6CC
  xba
  lda a:$0607
  bne $A6E7
  named $A6D2
  xba
  ldx $0D
  rep #$21
  .a16
  adc #$2C45
  sta f:$7E55B2,x
  adc #$0010
  sta f:$7E55F2,x
  sep #$20
  .a8
  named $A6E7
  ldx $79
  named $A6E9
  rts
; The clears of D+$10 .. D+$10+X and D+$80 .. D+$80+X.
  at $A6EA
  stz $10,x
  dex
  bpl $A6EA
  named $A6EF
  rts
  named $A6F0
  stz $80,x
  dex
  bpl $A6F0
  named $A6F5
  rts
; The product of the word at X and the byte at Y into $00D0-$00D2.
  named $A6F6
  lda a:$0000,x
  xba
  lda a:$0000,y
  named $A6FD
  jsr $D314
  named $A700
  sta a:$00D0
  xba
  sta a:$00D1
  inx
  lda a:$0000,x
  xba
  lda a:$0000,y
  named $A70F
  jsr $D314
  named $A712
  xba
  sta a:$00D2
  xba
  clc
  adc a:$00D1
  bcc $A720
  named $A71D
  inc a:$00D2
  named $A720
  sta a:$00D1
  named $A723
  rts
; The split of the word at $00D0 by the four constants at $B086+Y: the
; counts added to the words at D+$30+X .. D+$33+X, the rest to D+$10+X.
  named $A724
  ldy #$0006
  lda #$03
  named $A729
  jsr $ADAB
  named $A72C
  lda a:$00D2
  beq $A732
  named $A731
  rts
  named $A732
  rep #$20
  .a16
  named $A734
  lda a:$00D0
  sec
  sbc $B086,y
  bcc $A744
  named $A73D
  sta a:$00D0
  inc $30,x
  bra $A734
  named $A744
  dex
  dey
  dey
  bpl $A734
  named $A749
  sep #$20
  .a8
  inx
  xba
  lda a:$00D0
  sta $10,x
  xba
  ldy #$0000
  sty a:$00D1
  named $A759
  rts
; The weighted sum of $0995-$0997 times the byte at $0B9F, split, then the
; four digits at $0C48 added to those at $0C4C through the digit loop of
; $AA55.
  named $A75A
  ldx #$0000
  txy
  stx a:$00D3
  named $A761
  lda $0995,y
  sta a:$00D5
  named $A767
  lda a:$00D5
  beq $A77E
  named $A76C
  rep #$21
  .a16
  lda a:$00D3
  adc $B086,x
  sta a:$00D3
  sep #$20
  .a8
  dec a:$00D5
  bra $A767
  named $A77E
  inx
  inx
  iny
  cpy #$0003
  bne $A761
  named $A786
  ldx #$00D3
  ldy #$0B9F
  named $A78C
  jsr $A6F6
  named $A78F
  ldx #$001C
  named $A792
  jsr $A724
  named $A795
  ldx #$0C4C
  stx a:$00D2
  ldx #$0C48
  ldy #$0C4C
  lda #$04
  jmp $AA57
; The list copy: the list of the pointer at $0D:[$0D:8020] + A, records of
; a destination in bank $7E, a high byte and a count of low bytes, each low
; byte one word; a zero destination ends it, then the transfer.
  named $A7A6
  rep #$21
  .a16
  and #$00FF
  sta a:$00D0
  lda f:$0D8020
  adc a:$00D0
  tax
  lda f:$0D0000,x
  sta a:$00D0
  named $A7BD
  rep #$20
  named $A7BF
  ldx a:$00D0
  lda f:$0D0000,x
  beq $A800
  named $A7C8
  sta a:$00D2
  inx
  inx
  sep #$20
  .a8
  lda f:$0D0000,x
  xba
  inx
  lda f:$0D0000,x
  sta $78
  inx
  stx a:$00D0
  named $A7DF
  ldx a:$00D0
  lda f:$0D0000,x
  rep #$20
  .a16
  ldx a:$00D2
  sta f:$7E0000,x
  inc a:$00D0
  inc a:$00D2
  inc a:$00D2
  sep #$20
  .a8
  dec $78
  bne $A7DF
  named $A7FE
  bra $A7BD
  named $A800
  sep #$20
  .a8
  ldx #$0007
  jmp $A001
; The string writers: the leading zero bytes of the string at Y .. Y+A
; (highest first) skipped by $A808, the rest written as one row of words
; with the high byte B ($A81D) or as two rows $40 bytes apart ($A836).
  at $A808
  sta $0C70
  named $A80B
  iny
  dec a
  bne $A80B
  named $A80F
  lda a:$0000,y
  bne $A81C
  named $A814
  inx
  inx
  dey
  dec $0C70
  bpl $A80F
  named $A81C
  rts
  named $A81D
  jsr $A808
  named $A820
  bmi $A835
  named $A822
  lda a:$0000,y
  rep #$20
  .a16
  sta f:$7E0000,x
  sep #$20
  .a8
  inx
  inx
  dey
  dec $0C70
  bpl $A822
  named $A835
  rts
  named $A836
  jsr $A808
  named $A839
  bmi $A835
  named $A83B
  lda a:$0000,y
  rep #$21
  .a16
  adc #$0045
  sta f:$7E0000,x
  adc #$0010
  sta f:$7E0040,x
  sep #$20
  .a8
  inx
  inx
  dey
  dec $0C70
  bpl $A83B
  named $A858
  rts
; The event scan at $A859: Y counts the nonzero event bytes $0095-$009F
; (even), V is set and bit 7 cleared for each new one; A = Y on return.
  named $A859
  ldx #$000A
  ldy #$0000
  clv
  named $A860
  lda a:$0095,x
  beq $A86F
  bpl $A86E
  and #$7F
  sta a:$0095,x
  sep #$40
  named $A86E
  iny
  named $A86F
  dex
  dex
  bpl $A860
  tya
  rts

; ---------------------------------------------------------------------------
; More finishing codes, the record choice and the row slots.

; The finishing code of state $06: the rows up to row 6, then the shared
; finishing sequence from $A891.
  named $A875
  ldx $0B
  lda $A0E0,x
  named $A87A
  jsr $A7A6
  named $A87D
  jsr $A0E7
  named $A880
  inc $0B
  lda $0B
  cmp #$07
  named $A886
  bne $A875
  named $A888
  ldx #$5342
  named $A88B
  jsr $A09C
  named $A88E
  jsr $A993
  named $A891
  lda #$80
  sta $74
  named $A895
  jsr $A529
  named $A898
  ldy #$0B33
  ldx #$53B2
  lda #$24
  xba
  lda #$05
  named $A8A3
  jsr $A81D
  named $A8A6
  ldy #$0B33
  ldx #$5532
  lda #$05
  named $A8AE
  jsr $A836
  named $A8B1
  lda #$F8
  named $A8B3
  jsr $DA0F
  named $A8B6
  lda a:$0607
  bne $A8C9
  named $A8BB
  ldy #$0C30
  ldx #$55B0
  lda #$2C
  xba
  lda #$06
  named $A8C6
  jsr $A836
  named $A8C9
  lda #$0C
  sta $01
  named $A8CD
  jsr $A517
  named $A8D0
  lda #$20
  sta $78
  jmp $A592
; The finishing code of state $16: its final numbers, the state raised by 2,
; then the finishing sequence from $A8CD.
  named $A8D7
  lda #$F8
  named $A8D9
  jsr $DA0F
  named $A8DC
  lda #$0E
  named $A8DE
  jsr $A7A6
  named $A8E1
  lda #$38
  sta f:$7E5473
  ldy #$0B45
  ldx #$5472
  lda #$24
  xba
  lda #$05
  named $A8F2
  jsr $A81D
  named $A8F5
  ldy #$0C48
  ldx #$5532
  lda #$05
  named $A8FD
  jsr $A836
  named $A900
  lda a:$0607
  bne $A913
  named $A905
  ldy #$0C50
  ldx #$55B0
  lda #$2C
  xba
  lda #$06
  named $A910
  jsr $A836
  named $A913
  inc $01
  inc $01
  stz $03
  bra $A8CD
; The finishing code of state $1A: block $10, its numbers and the tile at
; $7E:54B3 (the numbers only while $0603 is clear), the count of $AAD9, the
; count kept at $0C7D, then the end at $A3FD.
  at $A91C
  lda #$F8
  named $A91E
  jsr $DA0F
  named $A921
  lda #$10
  named $A923
  jsr $A7A6
  named $A926
  lda #$38
  sta f:$7E54B3
  named $A92C
  lda a:$0603
  bne $A95D
  named $A931
  ldy #$B0AA
  ldx #$54B2
  lda #$24
  xba
  lda #$05
  named $A93C
  jsr $A81D
  named $A93F
  ldy #$0C58
  ldx #$5532
  lda #$05
  named $A947
  jsr $A836
  named $A94A
  lda a:$0607
  bne $A95D
  named $A94F
  ldy #$0C60
  ldx #$55B0
  lda #$2C
  xba
  lda #$06
  named $A95A
  jsr $A836
  named $A95D
  lda #$20
  sta $78
; The call that $AAD9 repeats outside state $0E.
  named $A961
  jsr $AAD9
  named $A964
  lda a:$0606
  sta $7D
  stz $03
  jmp $A3FD

; The record choice at $A96E: by $0601
; (0, 1, 2, other) A = 1 to 4 and X the record $B0BC, $B0C2, $B0C8, $B0CE.
  named $A96E
  lda a:$0601
  beq $A981
  named $A973
  cmp #$01
  beq $A987
  named $A977
  cmp #$02
  beq $A98D
  named $A97B
  ldx #$B0CE
  lda #$04
  named $A980
  rts
  named $A981
  ldx #$B0BC
  lda #$01
  rts
  named $A987
  ldx #$B0C2
  lda #$02
  rts
  named $A98D
  ldx #$B0C8
  lda #$03
  named $A992
  rts
; The seven six-digit sums: the direct page cleared from $10, the count of
; $A27E times 30 split into digits by $A724, then the sums into $0C30-$0C65
; and one of three six-byte groups copied to $0611-$0616.
  named $A993
  ldx #$005F
  named $A996
  jsr $A6EA
  named $A999
  jsr $A27E
  named $A99C
  lda a:$00D0
  xba
  lda #$1E
  named $A9A2
  jsr $D314
  named $A9A5
  sta a:$00D0
  xba
  sta a:$00D1
  stz a:$00D2
  ldx #$0000
  named $A9B2
  jsr $A724
  named $A9B5
  lda $30
  sta $69
  ldx $31
  stx $6A
  ldx #$0C30
  stx a:$00D2
  ldx #$0B33
  ldy #$0610
  named $A9C9
  jsr $AA55
  named $A9CC
  ldx #$0C38
  stx a:$00D2
  ldx #$0C68
  ldy #$0B33
  named $A9D8
  jsr $AA55
  named $A9DB
  ldx #$0C40
  stx a:$00D2
  ldx #$0C38
  ldy #$0610
  named $A9E7
  jsr $AA55
  named $A9EA
  ldx #$0C48
  stx a:$00D2
  ldx #$0C38
  ldy #$0B45
  named $A9F6
  jsr $AA55
  named $A9F9
  ldx #$0C50
  stx a:$00D2
  ldx #$0C48
  ldy #$0610
  named $AA05
  jsr $AA55
  named $AA08
  ldx #$0C58
  stx a:$00D2
  ldx #$0C48
  ldy #$B0AA
  named $AA14
  jsr $AA55
  named $AA17
  ldx #$0C60
  stx a:$00D2
  ldx #$0C58
  ldy #$0610
  named $AA23
  jsr $AA55
  named $AA26
  lda $00
  cmp #$02
  bne $AA49
  named $AA2C
  lda a:$0603
  bne $AA3D
  named $AA31
  ldx #$0006
  named $AA34
  lda $60,x
  sta a:$0610,x
  dex
  bne $AA34
  named $AA3C
  rts
  named $AA3D
  ldx #$0006
  named $AA40
  lda $50,x
  sta a:$0610,x
  dex
  bne $AA40
  named $AA48
  rts
; The copy of direct page $31-$36 to $0611-$0616.
  named $AA49
  ldx #$0006
  named $AA4C
  lda $30,x
  sta a:$0610,x
  dex
  bne $AA4C
  named $AA54
  rts
; The six-digit sum: the digits at X plus those at Y, lowest first, a byte
; sum of 10 or more carrying 1, into the six bytes from the word $00D2 (only
; its low byte advances).
  named $AA55
  lda #$06
  named $AA57
  sta a:$00D4
  clc
  named $AA5B
  lda a:$0000,x
  adc a:$0000,y
  sec
  sbc #$0A
  bcc $AA68
  named $AA66
  bra $AA6B
  named $AA68
  adc #$0A
  clc
  named $AA6B
  stx a:$00D0
  ldx a:$00D2
  sta a:$0000,x
  ldx a:$00D0
  inx
  iny
  inc a:$00D2
  dec a:$00D4
  bne $AA5B
  named $AA81
  rts
; The row slots: bits 10-12 of two rows of words from $7E:5000+X set from
; the word at $00D0, through $CC01 ($AAA0 and $AAB6 only under their tests
; of $0600 and direct page $10, returning through the RTS at $AAB5).
  named $AA82
  ldy #$0C00
  named $AA85
  sty a:$00D0
  ldx #$05B2
  ldy #$0006
  named $AA8E
  jmp $CC01
  named $AA91
  ldy #$0400
  named $AA94
  sty a:$00D0
  ldx #$0066
  ldy #$0007
  named $AA9D
  jmp $CC01
  named $AAA0
  lda a:$0600
  and #$03
  cmp #$03
  bne $AAB5
  named $AAA9
  lda $10
  and #$01
  beq $AAB5
  named $AAAF
  ldy #$0400
  jmp $AA85
  named $AAB5
  rts
  named $AAB6
  lda $10
  and #$02
  beq $AAB5
  named $AABC
  ldy #$0C00
  jmp $AA94
; The threshold search: the offset of the first entry of the table at $B0E2
; above the word $0614, to direct page $7B.
  named $AAC2
  ldx #$0000
  rep #$20
  .a16
  named $AAC7
  lda a:$0614
  sec
  sbc $B0E2,x
  bcc $AAD4
  named $AAD0
  inx
  inx
  bra $AAC7
  named $AAD4
  stx $7B
  sep #$20
  .a8
  named $AAD8
  rts
; The threshold step at $AAD9: while the
; word $0614 has reached the threshold at offset $7B of the table at $B0E2
; (test data), it moves the offset and the counters on, sends $F5 to $DA16,
; drops its own return address and runs the call that reached it again
; (at $9F67 while the state byte $01 is $0E, at $A961 otherwise), so only
; the innermost call returns normally.
  at $AAD9
  lda a:$0607
  bne $AAED
  named $AADE
  ldx $7B
  rep #$20
  .a16
  lda a:$0614
  sec
  sbc a:$B0E2,x
  bcs $AAEE
  named $AAEB
  sep #$20
  .a8
  named $AAED
  rts
  named $AAEE
  .a16
  inc $7B
  inc $7B
  inc a:$0606
  lda f:$7E567C
  inc a
  sta f:$7E567C
  clc
  adc #$0010
  sta f:$7E56BC
  sep #$20
  .a8
  lda #$F5
  named $AB0A
  jsr $DA16
  named $AB0D
  lda #$20
  sta $78
  plx
  lda $01
  cmp #$0E
  bne $AB1B
  named $AB18
  jmp $9F67
  named $AB1B
  jmp $A961
; The early end of a step while $005B is set: the routine drops its own
; return address and far-returns for its caller with the data bank that
; the caller pushed.
  at $AB1E
  lda a:$005B
  beq $AB26
  named $AB23
  plx
  plb
  named $AB25
  rtl
  named $AB26
  rts

; ---------------------------------------------------------------------------
; Save RAM: the block probe, the format, check values and record offsets.

; Save-RAM block probe behind slot $802A.
  at $AB27
  phb
  phk
  plb
  stz a:$07E9
  stz a:$00DC
  ldx #$0000
  named $AB33
  jsr $ACD5
  named $AB36
  beq $AB3D
  named $AB38
  lda #$02
  tsb a:$00DC
  named $AB3D
  ldx #$1000
  named $AB40
  jsr $ACD5
  named $AB43
  beq $AB48
  named $AB45
  inc a:$00DC
  named $AB48
  lda a:$00DC
  beq $AB64
  named $AB4D
  cmp #$01
  beq $AB64
  named $AB51
  cmp #$02
  beq $AB6B
  named $AB55
  jsr $ABAD
  named $AB58
  ldx #$8080
  stx a:$07E2
  stx a:$07E4
  stx a:$07E6
  named $AB64
  jsr $ACB7
  named $AB67
  lda $DC
  plb
  named $AB6A
  rtl
  named $AB6B
  jsr $ACCA
  named $AB6E
  ldx #$8080
  stx a:$07E2
  stx a:$07E4
  stx a:$07E6
  bra $AB67

; The default records: from $0100 (or X) up to the end offset at $00DE,
; +6 = $45, +7 = $63, +8 = $80 and sixteen $FF bytes from +$18 in steps of 5.
  named $AB7C
  ldx #$0100
  named $AB7F
  lda #$45
  sta f:$700006,x
  lda #$63
  sta f:$700007,x
  lda #$80
  sta f:$700008,x
  ldy #$0010
  named $AB94
  lda #$FF
  sta f:$700018,x
  lda #$05
  named $AB9C
  jsr $ADAB
  named $AB9F
  dey
  bne $AB94
  named $ABA2
  lda #$30
  named $ABA4
  jsr $ADAB
  named $ABA7
  cpx a:$00DE
  bne $AB7F
  named $ABAC
  rts
; The format: a written and read-back pattern over all 8 KiB, the primary
; area cleared, its records filled with their initial contents and, when
; the pattern held, each record given its check value.
  named $ABAD
  rep #$20
  .a16
  ldx #$0000
  named $ABB2
  txa
  xba
  and #$00FF
  sta a:$00D0
  txa
  sec
  sbc a:$00D0
  sep #$20
  .a8
  sta f:$700000,x
  rep #$20
  .a16
  inx
  cpx #$2000
  bne $ABB2
  named $ABCD
  dex
  lda f:$700000,x
  and #$00FF
  sta a:$00D0
  txa
  xba
  and #$00FF
  clc
  adc a:$00D0
  and #$00FF
  sta a:$00D0
  txa
  and #$00FF
  cmp a:$00D0
  bne $ABF7
  named $ABF0
  cpx #$0000
  bne $ABCD
  named $ABF5
  bra $ABFA
  named $ABF7
  inc a:$07E9
  named $ABFA
  sep #$20
  .a8
  lda #$00
  sta f:$700000
  rep #$20
  .a16
  phb
  ldx #$0000
  ldy #$0001
  lda #$0FFF
  named $AC0E
  mvn #$70, #$70
  named $AC11
  plb
  sep #$20
  .a8
  lda #$80
  sta f:$700010
  ldx #$0600
  stx a:$00DE
  named $AC20
  jsr $AB7C
  named $AC23
  ldy #$0000
  lda #$10
  clc
  named $AC29
  sta f:$700005,x
  adc #$08
  inx
  iny
  cpy #$000B
  bne $AC29
  named $AC36
  lda #$75
  named $AC38
  jsr $ADAB
  named $AC3B
  cpx #$1000
  bne $AC23
  named $AC40
  ldx #$0000
  stx a:$00D0
  ldx #$0600
  stx a:$00D2
  named $AC4C
  ldx #$000B
  stx a:$00D4
  named $AC52
  ldy #$0007
  named $AC55
  ldx a:$00D0
  lda f:$0EF5FB,x
  ldx a:$00D2
  sta f:$700011,x
  rep #$20
  .a16
  inc a:$00D0
  inc a:$00D2
  sep #$20
  .a8
  dey
  bne $AC55
  named $AC70
  rep #$20
  .a16
  inc a:$00D2
  sep #$20
  .a8
  dec a:$00D4
  bne $AC52
  named $AC7C
  lda #$28
  ldx a:$00D2
  named $AC81
  jsr $ADAB
  named $AC84
  stx a:$00D2
  cpx #$1000
  bne $AC4C
  named $AC8C
  lda a:$07E9
  bne $ACB6
  named $AC91
  ldx #$0000
  named $AC94
  stx a:$00D2
  named $AC97
  jsr $ACFB
  named $AC9A
  stx a:$00D6
  ldx a:$00D2
  lda a:$00D4
  sta f:$700001,x
  lda a:$00D5
  sta f:$700002,x
  ldx a:$00D6
  cpx #$1000
  bne $AC94
  named $ACB6
  rts
; The copy of the primary area over the backup area.
  named $ACB7
  phb
  rep #$20
  .a16
  ldx #$0000
  ldy #$1000
  named $ACC0
  lda #$0FFF
  named $ACC3
  mvn #$70, #$70
  named $ACC6
  plb
  sep #$20
  .a8
  named $ACC9
  rts
; The copy of the backup area over the primary area.
  named $ACCA
  phb
  rep #$20
  .a16
  ldy #$0000
  ldx #$1000
  bra $ACC0
  .a8
; The area check: from X on, 29 records; a nonzero marker or a check value
; that does not agree ends it (the record at $0080 or $1080 tolerated).
  named $ACD5
  lda #$1D
  sta $D1
  named $ACD9
  lda f:$700003,x
  bne $ACEA
  named $ACDF
  jsr $AD69
  named $ACE2
  bne $ACED
  named $ACE4
  dec $D1
  bne $ACD9
  named $ACE8
  bra $ACED
  named $ACEA
  inc a:$00D0
  named $ACED
  cpx #$0100
  beq $ACE4
  named $ACF2
  cpx #$1100
  beq $ACE4
  named $ACF7
  lda a:$00D0
  named $ACFA
  rts
; The check value of the record at X into $00D4/$00D5; X on the next record.
  named $ACFB
  ldy #$0000
  sty a:$00D4
  ldy #$007B
  lda f:$700004,x
  named $AD08
  inx
  clc
  adc f:$700004,x
  bcc $AD13
  named $AD10
  inc a:$00D5
  named $AD13
  stx a:$00D6
  clc
  adc a:$00D6
  bcc $AD1F
  named $AD1C
  inc a:$00D5
  named $AD1F
  xba
  lda a:$00D7
  and #$0F
  clc
  adc a:$00D5
  sta a:$00D5
  xba
  dey
  bne $AD08
  named $AD30
  eor #$FF
  sta a:$00D4
  lda #$05
  named $AD37
  jmp $ADAB
; The offset of the record chosen by $0608: $0100 + $80 x that byte.
  named $AD3A
  ldx #$0000
  lda a:$0608
  beq $AD48
  named $AD42
  stx a:$00D6
  named $AD45
  jsr $AD52
  named $AD48
  lda #$01
  sta a:$00D9
  lda #$00
  named $AD4F
  jmp $ADAE
; The offset of record A: $80 x A plus the base at $00D6.
  named $AD52
  xba
  lda #$00
  xba
  and #$FF
  beq $AD60
  named $AD5A
  xba
  lda #$80
  named $AD5D
  jsr $D314
  named $AD60
  rep #$21
  .a16
  adc a:$00D6
  tax
  sep #$20
  .a8
  named $AD68
  rts
; The record check: A = 0 when the stored check value agrees, else 1.
  named $AD69
  lda f:$700001,x
  sta $DA
  lda f:$700002,x
  sta $DB
  stz $D0
  named $AD77
  jsr $ACFB
  named $AD7A
  ldy $D4
  cpy $DA
  beq $AD82
  named $AD80
  inc $D0
  named $AD82
  lda $D0
  named $AD84
  rts
; The change marker.
  named $AD85
  sta f:$700003,x
  named $AD89
  rts
; The seal: +0 = $01, +3 = $00 and the check value into the record at $00D2.
  named $AD8A
  lda #$01
  sta f:$700000,x
  lda #$00
  sta f:$700003,x
  named $AD96
  jsr $ACFB
  named $AD99
  ldx a:$00D2
  lda a:$00D4
  sta f:$700001,x
  lda a:$00D5
  sta f:$700002,x
  named $ADAA
  rts
; X plus the 8-bit A ($ADAB) or plus $00D9:A ($ADAE).
  named $ADAB
  stz a:$00D9
  named $ADAE
  sta a:$00D8
  clc
  rep #$20
  .a16
  txa
  adc a:$00D8
  tax
  sep #$20
  .a8
  named $ADBB
  rts

; Save-RAM record update behind slots $8030 and $8033.
  at $ADBC
  lda a:$0607
  cmp #$02
  bne $ADC8
  named $ADC3
  stz a:$0C10
  bra $ADF4
  named $ADC8
  phb
  phk
  plb
  lda #$00
  xba
  lda #$00
  tcd
  named $ADD1
  jsr $AD3A
  named $ADD4
  stx $D2
  named $ADD6
  jsr $AD69
  named $ADD9
  bne $ADF3
  named $ADDB
  lda #$01
  ldx $D2
  named $ADDF
  jsr $AD85
  named $ADE2
  lda a:$0609
  sta f:$70007E,x
  lda a:$060A
  sta f:$70007F,x
  named $ADF0
  jsr $AD8A
  named $ADF3
  plb
  named $ADF4
  rtl

; ---------------------------------------------------------------------------
; The ranked lists and the save-RAM record updates.

; The jump of slot $8033 is two bytes long: the routine $ADF7 follows it.
  named $ADF5
  bra $ADBC

; The ranked-list walk: $ADF7 sets it up at position 11 of the record at
; [$D2] ($DA = $0B, $D4 the cursor, $D6 the item there); $AE0C passes one
; position (the entries moved unless $0C00 is set).
  named $ADF7
  lda #$0B
  sta $DA
  named $ADFB
  jsr $ADAB
  named $ADFE
  stx $D4
  ldx $D2
  lda f:$70000F,x
  named $AE06
  jsr $ADAB
  named $AE09
  stx $D6
  named $AE0B
  rts
  named $AE0C
  lda a:$0C00
  bne $AE21
  named $AE11
  ldx $D4
  lda f:$700004,x
  sta f:$700005,x
  lda $D6
  sta f:$700004,x
  named $AE21
  dec $DA
  dec $D4
  lda $D4
  and #$7F
  named $AE29
  rts
; The lower five-byte value of index [$0600] kept at $70:[$00D2]+$14+5i.
  named $AE2A
  lda a:$0600
  xba
  lda #$05
  named $AE30
  jsr $D314
  named $AE33
  rep #$21
  .a16
  adc a:$00D2
  tax
  sep #$20
  .a8
  ldy #$0004
  named $AE3E
  lda a:$0B26,y
  sec
  sbc f:$700018,x
  bcc $AE4F
  bne $AE4E
  dex
  dey
  bpl $AE3E
  named $AE4E
  rts
  named $AE4F
  lda a:$0B26,y
  sta f:$700018,x
  dex
  dey
  bpl $AE4F
  named $AE5A
  rts
; The item of the five-byte value entered at position 11, then the walk
; upward that passes higher values.
  named $AE5B
  jsr $ADF7
  named $AE5E
  ldy #$0000
  lda #$01
  sta f:$700000,x
  lda a:$0608
  sta f:$700001,x
  named $AE6E
  lda a:$0B26,y
  sta f:$700002,x
  inx
  iny
  cpy #$0005
  bne $AE6E
  named $AE7C
  dec $D4
  lda #$80
  trb $D6
  named $AE82
  ldy #$0004
  ldx $D4
  lda f:$700004,x
  ldx $D2
  named $AE8D
  jsr $ADAB
  named $AE90
  lda #$04
  named $AE92
  jsr $ADAB
  named $AE95
  lda a:$0B26,y
  cmp f:$700002,x
  bcc $AEAA
  bne $AEA9
  dex
  dey
  bpl $AE95
  named $AEA4
  lda a:$0C74
  bmi $AEAA
  named $AEA9
  rts
  named $AEAA
  jsr $AE0C
  named $AEAD
  bne $AE82
  named $AEAF
  rts

; Save-RAM record update behind slot $8036.
  at $AEBF
  lda a:$093D
  bne $AECB
  named $AEC4
  lda a:$0607
  cmp #$02
  bne $AECC
  named $AECB
  rtl
  named $AECC
  phb
  phk
  plb
  lda #$00
  xba
  lda #$00
  tcd
  named $AED5
  jsr $AD3A
  named $AED8
  stx $D2
  named $AEDA
  jsr $AD69
  named $AEDD
  bne $AF34
  named $AEDF
  lda #$02
  ldx $D2
  named $AEE3
  jsr $AD85
  named $AEE6
  lda f:$700005,x
  sec
  sbc a:$0600
  bcs $AEF7
  named $AEF0
  lda a:$0600
  sta f:$700005,x
  named $AEF7
  jsr $AE2A
  named $AEFA
  ldx $D2
  named $AEFC
  jsr $AD8A
  named $AEFF
  lda a:$0600
  ldx #$0600
  stx $D6
  named $AF07
  jsr $AD52
  named $AF0A
  stx $D2
  named $AF0C
  jsr $AD69
  named $AF0F
  bne $AF34
  named $AF11
  ldx $D2
  lda #$02
  named $AF15
  jsr $AD85
  named $AF18
  stz a:$0C74
  named $AF1B
  jsr $AE5B
  named $AF1E
  ldx $D2
  named $AF20
  jsr $AD8A
  named $AF23
  lda #$80
  sta a:$0C00
  sta a:$0C74
  named $AF2B
  jsr $A495
  named $AF2E
  stz a:$0C00
  stz a:$0C74
  named $AF34
  ldy #$0000
  lda #$00
  xba
  lda a:$0600
  and #$03
  asl a
  asl a
  asl a
  tax
  lda a:$0600
  sta a:$0620,x
  inx
  named $AF4A
  lda a:$0B26,y
  sta a:$0620,x
  inx
  iny
  cpy #$0005
  bne $AF4A
  named $AF57
  lda $DA
  cmp #$0B
  bne $AF5F
  named $AF5D
  lda #$80
  named $AF5F
  sta a:$0620,x
  named $AF62
  plb
  named $AF63
  rtl

; The packed byte of index [$0601] at $70:[$D2]+$10+j (written while the
; stored one is 0 or its low nibble is at least [$0605]) and the higher
; six-byte value kept at $70:[$D2]+$64+6j.
  at $AF64
  ldx $D2
  lda a:$0601
  named $AF69
  jsr $ADAB
  named $AF6C
  lda f:$700010,x
  beq $AF7A
  named $AF72
  and #$0F
  sec
  sbc a:$0605
  bcc $AF89
  named $AF7A
  lda a:$0604
  asl a
  asl a
  asl a
  asl a
  clc
  adc a:$0605
  sta f:$700010,x
  named $AF89
  lda a:$0601
  xba
  lda #$06
  named $AF8F
  jsr $D314
  named $AF92
  rep #$21
  .a16
  adc $D2
  tax
  sep #$20
  .a8
  ldy #$0005
  named $AF9C
  lda f:$700069,x
  sec
  sbc a:$0610,y
  bcc $AFAD
  bne $AFAC
  dex
  dey
  bpl $AF9C
  named $AFAC
  rts
  named $AFAD
  lda a:$0610,y
  sta f:$700069,x
  dex
  dey
  bpl $AFAD
  named $AFB8
  rts
; The item of the six-byte value entered at position 11, then the walk
; upward that passes lower values (it ends at $B00D).
  named $AFB9
  jsr $ADF7
  named $AFBC
  ldy #$0000
  lda #$01
  sta f:$700000,x
  lda a:$0608
  sta f:$700001,x
  named $AFCC
  lda a:$0610,y
  sta f:$700002,x
  inx
  iny
  cpy #$0006
  bne $AFCC
  named $AFDA
  dec $D4
  lda #$80
  trb $D6
  named $AFE0
  ldy #$0005
  ldx $D4
  lda f:$700004,x
  ldx $D2
  named $AFEB
  jsr $ADAB
  named $AFEE
  lda #$05
  named $AFF0
  jsr $ADAB
  named $AFF3
  lda f:$700002,x
  cmp a:$0610,y
  bcc $B008
  bne $B007
  dex
  dey
