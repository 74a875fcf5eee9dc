; Bank 00 of the reconstructed guest image, $E810-$FFBF (the header and
; vectors follow in bank00_FFC0_FFFF.s): the handlers of the bank-08 command
; stream, the rectangle fills, stand-ins for the routines other ranges call
; and the data they read.
;
; Sections, in file order: Handlers of the bank-08 command stream; Rectangle
; fills; The dispatcher of the $0B00 page; Block copy; Control routine of the
; call list; Block selector; Four-digit decimal counter; Stepped level gauge;
; Stepped tile bars; Four-digit down-counter; Five-digit up-counter, radices
; 10, 10, 10, 6, 3 from $26 up; Driver of the $F440 stream; The stream at
; $08:X; The far-call gateway.

.include "guest.inc"

; The segment starts at $E810: the falling-run handler of $E7DD, in
; bank00_D000_E7FF.s, runs to $E80F.
.segment "GUEST00E"
.org $E810
.a8
.i16

; ---------------------------------------------------------------------------
; Handlers of the bank-08 command stream (table at $E72F). Each writes words
; at DB:Y, takes its operands from $08:X and ends in the dispatch step.

; Ascending run: count words from (attribute, operand) upward.
  named $E810
  ldx $D7
  bra $E81D
  named $E814
  ldx $D7
  lda f:$080000,x
  inx
  tsb $DA
  named $E81D
  lda f:$080000,x
  sta $D9
  inx
  stx $D7
  rep #$20
.a16
  ldx $D5
  lda $D9
  named $E82C
  sta a:$0000,y
  inc a
  iny
  iny
  dex
  bne $E82C
  named $E835
  lda #$0000
  sep #$20
.a8
  ldx $D7
  lda $DC
  sta $DA
  jmp $E6F1

; Literal run: count operand bytes, each under the attribute.
  named $E843
  ldx $D7
  bra $E850
  named $E847
  ldx $D7
  lda f:$080000,x
  inx
  tsb $DA
  named $E850
  lda f:$080000,x
  sta $D9
  rep #$20
.a16
  lda $D9
  sta a:$0000,y
  inx
  iny
  iny
  dec $D5
  sep #$20
.a8
  bne $E850
  named $E866
  lda $DC
  sta $DA
  lda #$00
  xba
  jmp $E6F1

; Skip: Y moves on by twice the count (the shift's carry goes in).
  named $E870
  rep #$20
.a16
  ldx $D7
  lda $D5
  asl a
  sty $D7
  adc $D7
  tay
  lda #$0000
  sep #$20
.a8
  jmp $E6F1

; Fill run: count copies of one word.
  named $E884
  ldx $D7
  lda f:$080000,x
  sta $D9
  inx
  stx $D7
  rep #$20
.a16
  ldx $D5
  lda $D9
  named $E895
  sta a:$0000,y
  iny
  iny
  dex
  bne $E895
  named $E89D
  lda #$0000
  sep #$20
.a8
  ldx $D7
  jmp $E6F1

; Fill run, then a new row.
  named $E8A7
  ldx $D7
  lda f:$080000,x
  sta $D9
  inx
  stx $D7
  rep #$20
.a16
  ldx $D5
  lda $D9
  named $E8B8
  sta a:$0000,y
  iny
  iny
  dex
  bne $E8B8
  named $E8C0
  sep #$20
.a8
  ldx $D7
  bra $E8FE

; OR prefix, literal run, new row.
  named $E8C6
  ldx $D7
  lda f:$080000,x
  inx
  tsb $DA
  named $E8CF
  lda f:$080000,x
  inx
  sta $D9
  rep #$20
.a16
  lda $D9
  sta a:$0000,y
  iny
  iny
  dec $D5
  sep #$20
.a8
  bne $E8CF
  named $E8E5
  lda $DC
  sta $DA
  stx $D7
  bra $E8FE

; A new attribute (when the parameter is nonzero), then a new row.
  named $E8ED
  lda $D5
  beq $E8FE
  named $E8F1
  ldx $D7
  lda f:$080000,x
  inx
  stx $D7
  sta $DA
  sta $DC
; New row: Y = the previous row start + $40.
  named $E8FE
  rep #$21
.a16
  lda $D3
  adc #$0040
  sta $D3
  tay
  lda #$0000
  sep #$20
.a8
  ldx $D7
  jmp $E6F1

; ---------------------------------------------------------------------------
; Rectangle fills: $FF into the low byte of every word of a fixed rectangle
; (rows $40 bytes apart), then the transfer request; the caller of $E33D
; pushed its data bank, which the end pulls.
  named $E912
  ldy #$000C
  sty $D5
  ldy #$0008
  sty $D1
  ldx #$5258
  bra $E93F
  named $E921
  ldy #$000C
  sty $D5
  ldy #$000F
  sty $D1
  ldx #$5250
  bra $E93F
  named $E930
  ldy #$0004
  sty $D5
  ldy #$0012
  sty $D1
  ldx #$538E
  bra $E93F
  named $E93F
  stx $D3
  named $E941
  ldy $D1
  lda #$FF
  named $E945
  sta a:$0000,x
  inx
  inx
  dey
  bne $E945
  named $E94D
  rep #$20
.a16
  clc
  lda $D3
  adc #$0040
  tax
  sta $D3
  dec $D5
  sep #$20
.a8
  bne $E941
  named $E95E
  ldx #$4D20
  stx $0380
  ldx #$5240
  stx $0382
  lda #$7E
  sta $0384
  ldx #$0300
  stx $0385
  lda #$7F
  sta $0387
  lda #$80
  sta $037D
  sta $037F
  stz $D0
  plb
  named $E985
  rts

; ---------------------------------------------------------------------------
; The dispatcher of the $0B00 page: a pending command (bit 7 of $0B10) runs its
; handler once, then every call runs the call list. D stays $0B00 on return.
  named $E986
  lda a:$005B
  bne $E985
  named $E98B
  phb
  lda #$7E
  pha
  plb
  ldy #$0B00
  phy
  pld
  lda #$00
  xba
  lda $10
  beq $EA10
  named $E99C
  bpl $E9FB
  named $E99E
  and #$7F
  sta $10
  tax
  named $E9A3
  jmp ($E9A6,x)
  named $E9A6
; Test data for entry 0 (the player's ROM holds it): the dispatcher's end.
  .word $EA10, $E9D6, $E9AC

; Command $04: clear the buffer, arm two of the routines and copy the block.
  named $E9AC
  rep #$20
.a16
  lda #$04FF
  ldx #$07FE
  named $E9B4
  sta $5000,x
  dex
  dex
  bpl $E9B4
  named $E9BB
  sep #$20
.a8
  stz $20
  stz $30
  stz $40
  lda #$82
  sta $50
  stz $12
  stz $18
  sta $60
  phb
  phk
  plb
  named $E9D0
  jsr $EA12
  named $E9D3
  plb
  bra $E9FB

; Command $02: clear the buffer and arm every routine of the call list.
  named $E9D6
  rep #$20
.a16
  ldx #$07FE
  lda #$04FF
  named $E9DE
  sta $5000,x
  dex
  dex
  bpl $E9DE
  named $E9E5
  sep #$20
.a8
  lda #$82
  sta $20
  sta $30
  sta $40
  sta $50
  sta $12
  sta $18
  sta $60
  lda #$50
  sta $14
; The call list.
  named $E9FB
  jsr $F254
  named $E9FE
  jsr $EE4D
  named $EA01
  jsr $F1AA
  named $EA04
  jsr $EEDA
  named $EA07
  jsr $F0F2
  named $EA0A
  jsr $F054
  named $EA0D
  jsr $EAE4
  named $EA10
  plb
  named $EA11
  rts

; ---------------------------------------------------------------------------
; Block copy: four rows of 20 words from DB:$EA44 to $7E:504C, $40 apart.
  named $EA12
  rep #$20
.a16
  ldx #$504C
  ldy #$EA44
  lda #$0004
  sta $13
  named $EA1F
  jsr $EA2F
  named $EA22
  txa
  clc
  adc #$0018
  tax
  dec $13
  bne $EA1F
  named $EA2C
  sep #$20
.a8
  named $EA2E
  rts
.a16
  named $EA2F
  lda #$0014
  sta $11
  named $EA34
  lda a:$0000,y
  iny
  iny
  sta f:$7E0000,x
  inx
  inx
  dec $11
  bne $EA34
  named $EA43
  rts
.a8
; Test data: the block that $EA12 copies (the player's ROM holds it).
  named $EA44
  .repeat 160, i
    .byte (i * 7 + $13) & $FF
  .endrepeat

; ---------------------------------------------------------------------------
; Control routine of the call list ($60): the accumulator $64, the countdown
; DB:$087C and the block addresses $75/$77 that the copy to DB:$0522 reads.
  named $EAE4
  lda $60
  beq $EAF7
  named $EAE8
  bpl $EAEC
  named $EAEA
  bra $EB27
  named $EAEC
  lda $21
  bne $EAF8
  named $EAF0
  lda $61
  bne $EAF8
  named $EAF4
  jsr $EBB4
  named $EAF7
  rts
  named $EAF8
  lda $61
  lsr a
  bcs $EB15
  named $EAFD
  bne $EB04
  named $EAFF
  lda $097F
  bne $EAF4
  named $EB04
  lda $087C
  bne $EB11
  named $EB09
  lda $63
  beq $EB10
  named $EB0D
  jsr $EC89
  named $EB10
  rts
  named $EB11
  jsr $EB84
  named $EB14
  rts
  named $EB15
  rep #$20
.a16
  lda #$ECED
  tax
  lda f:$000000,x
  named $EB1F
  jsr $EC6E
  named $EB22
  sep #$20
.a8
  stz $7B
  named $EB26
  rts
; The start.
  named $EB27
  and #$7F
  sta $60
  stz $7B
  lda #$40
  sta $61
  ldx #$0000
  stx $62
  stx $64
  stx $66
  stx $75
  jmp $EC02

; The running countdown of $EBB4: new block addresses at two thresholds.
  named $EB3F
  lda $0B2C
  beq $EB84
  named $EB44
  lda $087C
  dec a
  sta $087C
  cmp $6E
  bcs $EB84
  named $EB4F
  cmp $6F
  bcc $EB66
  named $EB53
  rep #$21
.a16
  lda #$ECED
  adc #$000C
  tax
  lda f:$000000,x
  sta $75
  sep #$20
.a8
  bra $EB84
  named $EB66
  rep #$21
.a16
  lda #$ECED
  adc #$0006
  tax
  lda f:$000000,x
  sta $77
  lda #$ECED
  adc #$0008
  tax
  lda f:$000000,x
  sta $75
  sep #$20
.a8
; The cadence: every eighth call copies the block of $75 or $77 in turn;
; every call returns $64 + $6A / 2.
  named $EB84
  dec $6C
  bne $EBA0
  named $EB88
  lda #$08
  sta $6C
  lda #$00
  xba
  lda $6D
  eor #$01
  sta $6D
  asl a
  tax
  rep #$20
.a16
  lda $75,x
  named $EB9B
  jsr $EC6E
  named $EB9E
  sep #$20
.a8
  named $EBA0
  lda #$00
  xba
  lda $6A
  lsr a
  rep #$21
.a16
  adc $64
  sep #$20
.a8
  bra $EBB1
  named $EBAE
  jsr $EC89
  named $EBB1
  stz $6A
  named $EBB3
  rts

; The countdown in DB:$087C: bit 7 arms it with its length.
  named $EBB4
  lda $087C
  beq $EBFE
  named $EBB9
  bmi $EBBE
  named $EBBB
  jmp $EB3F
  named $EBBE
  and #$7F
  sta $087C
  lsr a
  sta $6E
  lsr a
  sta $6F
  rep #$20
.a16
  lda $64
  sec
  sbc #$4000
  sta $64
  lda #$ECED
  clc
  adc #$000E
  tax
  lda f:$000000,x
  sta $77
  lda #$ECED
  clc
  adc #$0010
  tax
  lda f:$000000,x
  sta $75
  stz $62
  sep #$20
.a8
  stz $7B
  stz $6D
  lda #$01
  sta $6C
  jmp $EBA0
  named $EBFE
  lda $62
  bne $EBAE
; The accumulator step: $64 += whole part of ($66 += $68) + $6A, held at
; $FFFF on overflow; from $4000 on the ticker runs instead of the selector.
  named $EC02
  stz $67
  rep #$20
.a16
  lda $66
  clc
  adc $68
  sta $66
  sep #$20
.a8
  lda $67
  clc
  adc $6A
  stz $6A
  rep #$21
.a16
  and #$00FF
  adc $64
  sta $64
  bcs $EC3E
  named $EC21
  cmp #$4000
  bcs $EC2C
  named $EC26
  lda $64
  named $EC28
  jsr $EC4B
  named $EC2B
  rts
  named $EC2C
  sep #$20
.a8
  lda $63
  bne $EC3A
  named $EC32
  lda #$01
  sta $63
  lda #$82
  sta $7B
  named $EC3A
  jsr $EC89
  named $EC3D
  rts
.a16
  named $EC3E
  lda #$FFFF
  sta $64
  sep #$20
.a8
  lda #$01
  sta $62
  bra $EC3A

; ---------------------------------------------------------------------------
; Block selector: the value in A picks one of nine blocks; a block other
; than the one at $75 is copied.
.a16
  named $EC4B
  and #$F800
  cmp #$4001
  bcc $EC56
  named $EC53
  lda #$4000
  named $EC56
  xba
  lsr a
  lsr a
  clc
  adc #$ECED
  tax
  lda f:$000000,x
  cmp $75
  beq $EC6B
  named $EC66
  sta $75
  named $EC68
  jsr $EC6E
  named $EC6B
  sep #$20
.a8
  named $EC6D
  rts
; The copy: 15 words from $00:A on to DB:$0522, last source word first.
.a16
  named $EC6E
  tax
  ldy #$001C
  named $EC72
  lda f:$000000,x
  inx
  inx
  sta $0522,y
  dey
  dey
  bpl $EC72
  named $EC7F
  sep #$20
.a8
  lda #$81
  sta a:$0048
  named $EC86
  rts
; The three-phase ticker ($7B): a start loads $75/$77/$79 and copies at once,
; then every tenth call copies the next phase 0, 2, 4, 2, 0, ...
  at $EC89
  lda $7B
  beq $EC86
  named $EC8D
  bpl $ECB8
  named $EC8F
  and #$7F
  sta $7B
  rep #$21
.a16
  stz $7C
  stz $7E
  lda #$ECED
  adc #$0010
  tax
  lda f:$000000,x
  sta $75
  lda f:$000002,x
  sta $77
  lda f:$000004,x
  sta $79
  sep #$20
.a8
  lda #$01
  sta $7C
  named $ECB8
  dec $7C
  bne $EC86
  named $ECBC
  lda #$00
  xba
  lda $7D
  tax
  cmp #$02
  beq $ECD0
  named $ECC6
  cmp #$04
  beq $ECD7
  named $ECCA
  lda #$02
  sta $7E
  bra $ECDD
  named $ECD0
  clc
  lda $7E
  adc $7D
  bra $ECDD
  named $ECD7
  lda #$FE
  sta $7E
  lda #$02
  named $ECDD
  sta $7D
  sep #$20
  lda #$0A
  sta $7C
  rep #$20
.a16
  lda $75,x
  named $ECE9
  jsr $EC6E
.a8
  named $ECEC
  rts
; Test data (the player's ROM holds them): the eleven block addresses, and
; the blocks of 15 words they name.
  named $ECED
  .repeat 11, k
    .word $ED03 + k * 30
  .endrepeat
  .repeat 11 * 30, i
    .byte (i * 13 + $21) & $FF
  .endrepeat

; ---------------------------------------------------------------------------
; Four-digit decimal counter: the digits at $34-$37 (units first), the
; addend at $3B-$3E, the display words at DB:$5094-$509B.
  named $EE4D
  lda $30
  beq $EE8C
  named $EE51
  bpl $EE8D
  named $EE53
  and #$7F
  sta $30
  lda #$40
  sta $31
  lda #$04
  sta $5097
  sta $5099
  sta $509B
  sta $509D
  ldx #$1C50
  stx $508C
  inx
  stx $508E
  inx
  stx $5090
  inx
  stx $5092
  ldx #$0400
  stx $509C
  ldx #$0000
  stx $33
  stx $36
  stx $3A
  stx $3D
  named $EE8C
  rts
  named $EE8D
  lda $31
  beq $EE8C
  named $EE91
  clc
  ldx #$0000
  ldy #$0004
  named $EE98
  lda $34,x
  adc $3B,x
  sta $34,x
  cmp #$0A
  bcc $EEA6
  named $EEA2
  sbc #$0A
  sta $34,x
  named $EEA6
  inx
  dey
  bne $EE98
; Redraw from the highest nonzero digit down; leading zeros stay as they are.
  named $EEAA
  lda $37
  bne $EEBC
  named $EEAE
  lda $36
  bne $EEC1
  named $EEB2
  lda $35
  bne $EEC6
  named $EEB6
  lda $34
  bne $EECB
  named $EEBA
  bra $EED0
  named $EEBC
  lda $37
  sta $5094
  named $EEC1
  lda $36
  sta $5096
  named $EEC6
  lda $35
  sta $5098
  named $EECB
  lda $34
  sta $509A
  named $EED0
  stz $31
  ldx #$0000
  stx $3B
  stx $3D
  named $EED9
  rts

; ---------------------------------------------------------------------------
; Stepped level gauge: level $54 (0-$1B) walks towards the target DB:$089C,
; the gauge words at DB:$5648/$5688, the blinking cap at DB:$5642/$5682.
  named $EEDA
  lda $50
  beq $EED9
  named $EEDE
  bpl $EF1C
  named $EEE0
  and #$7F
  sta $50
  beq $EF0E
  named $EEE6
  lda #$80
  sta $58
  lda #$01
  sta $56
  stz $5A
  stz $54
  stz $53
  stz $0878
  lda #$28
  sta $5643
  sta $5645
  sta $5647
  sta $5683
  sta $5685
  sta $5687
  jmp $EF7F
  named $EF0E
  lda #$FF
  ldy #$007A
  named $EF13
  sta $5642,y
  dey
  dey
  bpl $EF13
  named $EF1A
  bra $EED9
  named $EF1C
  lda $53
  beq $EF39
  named $EF20
  clc
  adc $089C
  sta $089C
  bmi $EF34
  named $EF29
  cmp #$1B
  bcc $EF37
  named $EF2D
  lda #$1B
  sta $089C
  bra $EF37
  named $EF34
  stz $089C
  named $EF37
  stz $53
  named $EF39
  dec $56
  beq $EF40
  named $EF3D
  jmp $EFD1
  named $EF40
  lda $54
  cmp $089C
  beq $EF7A
  named $EF47
  bcc $EF5E
  named $EF49
  lda #$04
  sta $56
  dec $54
  lda $54
  cmp #$1A
  bne $EF7F
  named $EF55
  lda #$80
  sta $58
  stz $0878
  bra $EF7F
  named $EF5E
  lda #$08
  sta $56
  inc $54
  lda $54
  cmp #$1B
  bne $EF7F
  named $EF6A
  lda #$82
  sta $58
  lda #$02
  sta $0879
  lda #$01
  tsb $0878
  bra $EF7F
  named $EF7A
  inc $56
  jmp $EFD1
; Redraw: the first 27 - level entries empty, the rest from the table.
  named $EF7F
  lda #$00
  xba
  lda #$1B
  sec
  sbc $54
  asl a
  sta $55
  cmp #$36
  beq $EFAA
  named $EF8E
  tax
  rep #$20
.a16
  named $EF91
  lda f:$00F01E,x
  sta $5648,x
  ora #$8000
  sta $5688,x
  inx
  inx
  cpx #$0036
  bcc $EF91
  named $EFA5
  lda #$0000
  sep #$20
.a8
  named $EFAA
  lda $55
  tay
  beq $EFD1
  named $EFAF
  rep #$20
.a16
  lda #$3060
  named $EFB4
  sta $5646,y
  dey
  dey
  bne $EFB4
  named $EFBB
  lda #$0000
  sep #$20
.a8
  lda $55
  tay
  rep #$20
.a16
  lda #$B060
  named $EFC8
  sta $5686,y
  dey
  dey
  bne $EFC8
  named $EFCF
  sep #$20
.a8
; The cap: phase 0 shows $62-$67, phase 1 $68-$6D.
  named $EFD1
  lda $58
  beq $F01D
  named $EFD5
  bmi $EFE7
  named $EFD7
  dec $5A
  bne $F01D
  named $EFDB
  lda #$08
  sta $5A
  lda $59
  eor #$01
  sta $59
  bra $EFF7
  named $EFE7
  and #$7F
  sta $58
  cmp #$00
  beq $EFFE
  named $EFEF
  lda #$10
  sta $5A
  lda #$01
  sta $59
  named $EFF7
  lsr a
  bcs $F004
  named $EFFA
  lda #$62
  bra $F006
  named $EFFE
  lda #$00
  sta $59
  bra $EFF7
  named $F004
  lda #$68
  named $F006
  sta $5642
  inc a
  sta $5644
  inc a
  sta $5646
  inc a
  sta $5682
  inc a
  sta $5684
  inc a
  sta $5686
  named $F01D
  rts
; Test data: the 27 gauge words (the player's ROM holds them).
  named $F01E
  .repeat 27, i
    .word $1100 + i * $0101
  .endrepeat

; ---------------------------------------------------------------------------
; Stepped tile bars: the level moves one unit towards its target every second
; call and is drawn as full tiles ($30) and one partial tile ($38 - level & 7).
; $F054 ($18): level $1A, target DB:$099F, rows DB:$50E0/$5120, filled down
; from position 20.
  named $F054
  lda $18
  beq $F01D
  named $F058
  bpl $F0A4
  named $F05A
  and #$7F
  sta $18
  lda #$50
  sta $1A
  lda #$48
  sta $50E3
  sta $50E5
  sta $50E7
  sta $50E9
  sta $50EB
  sta $50ED
  sta $50EF
  sta $50F1
  sta $50F3
  sta $50F5
  lda #$C8
  sta $5123
  sta $5125
  sta $5127
  sta $5129
  sta $512B
  sta $512D
  sta $512F
  sta $5131
  sta $5133
  sta $5135
  bra $F0BC
  named $F0A4
  dec $1C
  bne $F0F1
  named $F0A8
  lda $1A
  cmp $099F
  beq $F0B6
  named $F0AF
  bcs $F0B9
  named $F0B1
  inc a
  sta $1A
  bra $F0BC
  named $F0B6
  inc $1C
  named $F0B8
  rts
  named $F0B9
  dec a
  sta $1A
  named $F0BC
  lda #$02
  sta $1C
  ldy #$0014
  lda #$00
  xba
  lda $1A
  lsr a
  lsr a
  lsr a
  beq $F0DB
  named $F0CD
  tax
  lda #$30
  named $F0D0
  sta $50E0,y
  sta $5120,y
  dey
  dey
  dex
  bne $F0D0
  named $F0DB
  cpy #$0000
  beq $F0F1
  named $F0E0
  lda $1A
  and #$07
  sta $1B
  lda #$38
  sec
  sbc $1B
  sta $50E0,y
  sta $5120,y
  named $F0F1
  rts

; $F0F2 ($12): level $14, target DB:$089F, rows DB:$50CA/$510A, filled up
; from position 0; control 4 runs the level to its target in one call.
  named $F0F2
  lda $12
  beq $F0F1
  named $F0F6
  bpl $F150
  named $F0F8
  and #$7F
  sta $12
  ldx #$0439
  stx $50DE
  inx
  stx $50E0
  inx
  stx $511E
  inx
  stx $5120
  lda #$88
  sta $510B
  sta $510D
  sta $510F
  sta $5111
  sta $5113
  sta $5115
  sta $5117
  sta $5119
  sta $511B
  sta $511D
  lda #$08
  sta $50CB
  sta $50CD
  sta $50CF
  sta $50D1
  sta $50D3
  sta $50D5
  sta $50D7
  sta $50D9
  sta $50DB
  sta $50DD
  bra $F16E
  named $F150
  dec $16
  bne $F0F1
  named $F154
  lda $14
  cmp $089F
  beq $F162
  named $F15B
  bcs $F16B
  named $F15D
  inc a
  sta $14
  bra $F16E
  named $F162
  inc $16
  lda $12
  and #$02
  sta $12
  named $F16A
  rts
  named $F16B
  dec a
  sta $14
  named $F16E
  lda #$02
  sta $16
  ldy #$0000
  lda #$00
  xba
  lda $14
  lsr a
  lsr a
  lsr a
  beq $F192
  named $F17F
  tax
  lda #$30
  named $F182
  sta $50CA,y
  sta $510A,y
  iny
  iny
  dex
  bne $F182
  named $F18D
  cpy #$0014
  beq $F1A9
  named $F192
  lda $14
  and #$07
  sta $15
  lda #$38
  sec
  sbc $15
  sta $50CA,y
  sta $510A,y
  lda $12
  cmp #$04
  beq $F154
  named $F1A9
  rts

; ---------------------------------------------------------------------------
; Four-digit down-counter ($40): every time the step counter $44 runs out,
; subtract the digits $4C-$4F from $46-$49 with borrow; draw with leading
; zeros blank at DB:$5054-$505A. Zero sets bit 0 of $41.
  named $F1AA
  lda $40
  beq $F1A9
  named $F1AE
  bpl $F1E4
  named $F1B0
  and #$7F
  sta $40
  ldx #$0C40
  stx $504C
  inx
  stx $504E
  inx
  stx $5050
  inx
  stx $5052
  lda #$40
  sta $41
  lda $43
  sta $44
  lda #$18
  sta $5055
  sta $5057
  sta $5059
  sta $505B
  sta $505D
  stz $505C
  bra $F216
  named $F1E4
  lda $41
  bne $F1A9
  named $F1E8
  dec $44
  bne $F1A9
  named $F1EC
  lda $43
  sta $44
  ldx #$0000
  ldy #$0004
  sec
  named $F1F7
  lda $46,x
  sbc $4C,x
  sta $46,x
  bcs $F205
  named $F1FF
  clc
  adc #$0A
  sta $46,x
  clc
  named $F205
  inx
  dey
  bne $F1F7
  named $F209
  bcs $F216
  named $F20B
  ldx #$0000
  stx $46
  stx $48
  lda #$01
  tsb $41
  named $F216
  lda $49
  bne $F23F
  named $F21A
  lda #$FF
  sta $5054
  lda $48
  bne $F244
  named $F223
  lda #$FF
  sta $5056
  lda $47
  bne $F249
  named $F22C
  lda #$FF
  sta $5058
  lda $46
  bne $F24E
  named $F235
  lda #$FF
  sta $505A
  lda #$01
  tsb $41
  named $F23E
  rts
  named $F23F
  lda $49
  sta $5054
  named $F244
  lda $48
  sta $5056
  named $F249
  lda $47
  sta $5058
  named $F24E
  lda $46
  sta $505A
  named $F253
  rts

; ---------------------------------------------------------------------------
; Five-digit up-counter ($20), radices 10, 10, 10, 6, 3 from $26 up: each
; call adds the rate $22-$23 to the fraction $24 and $26; Y counts the digits
; to redraw at DB:$5066-$5072 and $50A6-$50B2. The top digit reaching 3 sets
; bit 0 of $21.
  named $F254
  lda $20
  beq $F253
  named $F258
  bpl $F2B4
  named $F25A
  and #$7F
  sta $20
  ldx #$0000
  stx $2C
  stx $26
  stx $28
  stx $2A
  ldx #$01E3
  stx $22
  stz $24
  ldx #$1C3D
  stx $50A0
  inx
  stx $50A2
  inx
  stx $50A4
  ldx #$044F
  stx $5068
  ldx #$045F
  stx $506E
  lda #$40
  sta $21
  lda #$04
  sta $5067
  sta $50A7
  sta $506B
  sta $50AB
  sta $506D
  sta $50AD
  sta $5071
  sta $50B1
  sta $5073
  sta $50B3
  ldy #$0005
  clc
  bra $F30D
  named $F2B4
  stz $2C
  lda $21
  bne $F253
  named $F2BA
  ldy #$0001
  clc
  lda $24
  adc $22
  sta $24
  lda $26
  adc $23
  sta $26
  cmp #$0A
  bcc $F30D
  named $F2CE
  iny
  sbc #$0A
  sta $26
  inc $27
  lda $27
  cmp #$0A
  bcc $F30D
  named $F2DB
  iny
  stz $27
  inc $2C
  inc $2D
  inc $08DC
  inc $09DC
  inc $28
  lda $28
  cmp #$0A
  bcc $F30D
  named $F2F0
  iny
  stz $28
  inc $29
  lda $29
  cmp #$06
  bcc $F30D
  named $F2FB
  iny
  stz $29
  inc $2A
  lda $2A
  cmp #$03
  bcc $F30D
  named $F306
  lda #$01
  tsb $21
  stz $26
  clc
  named $F30D
  lda $26
  adc #$45
  sta $5072
  adc #$10
  sta $50B2
  dey
  beq $F355
  named $F31C
  lda $27
  adc #$45
  sta $5070
  adc #$10
  sta $50B0
  dey
  beq $F355
  named $F32B
  lda $28
  adc #$45
  sta $506C
  adc #$10
  sta $50AC
  dey
  beq $F355
  named $F33A
  lda $29
  adc #$45
  sta $506A
  adc #$10
  sta $50AA
  dey
  beq $F355
  named $F349
  lda $2A
  adc #$45
  sta $5066
  adc #$10
  sta $50A6
  named $F355
  rts
; ---------------------------------------------------------------------------
; Driver of the $F440 stream: fills $7E:2000-$23FF with $03EE, then decodes
; sixteen streams into the even and odd bytes of eight $400-byte areas,
; copying areas between the calls. X runs on from stream to stream.
  at $F356
  phb
  lda #$7E
  pha
  plb
  rep #$20
.a16
  lda #$0000
  tcd
  sta $C0
  lda #$03EE
  ldy #$03FE
  named $F369
  sta $2000,y
  dey
  dey
  bpl $F369
  named $F370
  sep #$20
.a8
  ldy #$2080
  named $F375
  jsr $F440
  named $F378
  ldy #$2081
  named $F37B
  jsr $F440
  named $F37E
  rep #$20
.a16
  stx $C2
  ldx #$2000
  ldy #$2400
  lda #$03FF
  named $F38B
  mvn #$7E, #$7E
  ldx #$2000
  ldy #$2800
  lda #$03FF
  named $F397
  mvn #$7E, #$7E
  ldx #$2000
  ldy #$3800
  lda #$03FF
  named $F3A3
  mvn #$7E, #$7E
  ldx $C2
  sep #$20
.a8
  ldy #$2480
  named $F3AD
  jsr $F440
  named $F3B0
  ldy #$2481
  named $F3B3
  jsr $F440
  named $F3B6
  rep #$20
.a16
  stx $C2
  ldx #$2400
  ldy #$2C00
  lda #$03FF
  named $F3C3
  mvn #$7E, #$7E
  ldx #$2400
  ldy #$3400
  lda #$03FF
  named $F3CF
  mvn #$7E, #$7E
  ldx #$2400
  ldy #$3C00
  lda #$03FF
  named $F3DB
  mvn #$7E, #$7E
  ldx $C2
  sep #$20
.a8
  ldy #$2880
  named $F3E5
  jsr $F440
  named $F3E8
  ldy #$2881
  named $F3EB
  jsr $F440
  named $F3EE
  rep #$20
.a16
  stx $C2
  ldx #$2800
  ldy #$3000
  lda #$03FF
  named $F3FB
  mvn #$7E, #$7E
  ldx $C2
  sep #$20
.a8
  ldy #$2C80
  named $F405
  jsr $F440
  named $F408
  ldy #$2C81
  named $F40B
  jsr $F440
  named $F40E
  ldy #$3080
  named $F411
  jsr $F440
  named $F414
  ldy #$3081
  named $F417
  jsr $F440
  named $F41A
  ldy #$3480
  named $F41D
  jsr $F440
  named $F420
  ldy #$3481
  named $F423
  jsr $F440
  named $F426
  ldy #$3880
  named $F429
  jsr $F440
  named $F42C
  ldy #$3881
  named $F42F
  jsr $F440
  named $F432
  ldy #$3C80
  named $F435
  jsr $F440
  named $F438
  ldy #$3C81
  named $F43B
  jsr $F440
  named $F43E
  plb
  named $F43F
  rts

; ---------------------------------------------------------------------------
; The stream at $08:X: a command's high nibble picks the handler, its low
; nibble goes to $C0; each handler writes every second byte from DB:Y on
; and ends in a copy of the dispatch step at $F445.
  named $F440
  sty $C4
  lda #$00
  xba
  named $F445
  lda f:$080000,x
  and #$0F
  sta $C0
  lda f:$080000,x
  inx
  stx $C2
  and #$F0
  lsr a
  lsr a
  lsr a
  tax
  named $F45A
  jmp ($F45D,x)
  named $F45D
  .word $F47D, $F51A, $F509, $F4E7, $F4C5, $F534, $F547, $F561
  .word $F4AB, $F480, $F57B, $F590, $F47D, $F47D, $F47D, $F47D

; End of the stream: X past the end byte.
  named $F47D
  ldx $C2
  named $F47F
  rts

; 9: each operand b as b, b+2, b+4, b+6.
  named $F480
  ldx $C2
  named $F482
  lda f:$080000,x
  inx
  sta a:$0000,y
  inc a
  inc a
  sta a:$0002,y
  inc a
  inc a
  sta a:$0004,y
  inc a
  inc a
  sta a:$0006,y
  rep #$21
.a16
  tya
  adc #$0008
  tay
  sep #$20
.a8
  dec $C0
  bpl $F482
  named $F4A6
  lda #$00
  xba
  bra $F445

; 8: each operand b as b, b+2.
  named $F4AB
  ldx $C2
  named $F4AD
  lda f:$080000,x
  inx
  sta a:$0000,y
  iny
  iny
  inc a
  inc a
  sta a:$0000,y
  iny
  iny
  dec $C0
  bpl $F4AD
  named $F4C2
  jmp $F445

; 4: a run of the first operand, then the second once.
  named $F4C5
  ldx $C2
  lda f:$080000,x
  inx
  stx $C2
  ldx $C0
  named $F4D0
  sta a:$0000,y
  iny
  iny
  dex
  bpl $F4D0
  named $F4D8
  ldx $C2
  lda f:$080000,x
  inx
  sta a:$0000,y
  iny
  iny
  jmp $F445

; 3: the first operand once, then a run of the second.
  named $F4E7
  ldx $C2
  lda f:$080000,x
  inx
  sta a:$0000,y
  iny
  iny
  lda f:$080000,x
  inx
  stx $C2
  ldx $C0
  named $F4FC
  sta a:$0000,y
  iny
  iny
  dex
  bpl $F4FC
  named $F504
  ldx $C2
  jmp $F445

; 2: a run of the last fill byte.
  named $F509
  lda $C6
  ldx $C0
  sta a:$0000,y
  iny
  iny
  dex
  bpl $F525
  named $F515
  sta $C6
  jmp $F445

; 1: a run of the operand, which becomes the last fill byte.
  named $F51A
  ldx $C2
  lda f:$080000,x
  inx
  stx $C2
  ldx $C0
  named $F525
  sta a:$0000,y
  iny
  iny
  dex
  bpl $F525
  named $F52D
  sta $C6
  ldx $C2
  jmp $F445

; 5: the operands, one a cell.
  named $F534
  ldx $C2
  named $F536
  lda f:$080000,x
  inx
  sta a:$0000,y
  iny
  iny
  dec $C0
  bpl $F536
  named $F544
  jmp $F445

; 6: values rising by 2 from the operand.
  named $F547
  ldx $C2
  lda f:$080000,x
  inx
  stx $C2
  ldx $C0
  named $F552
  sta a:$0000,y
  iny
  iny
  inc a
  inc a
  dex
  bpl $F552
  named $F55C
  ldx $C2
  jmp $F445

; 7: values falling by 2 from the operand.
  named $F561
  ldx $C2
  lda f:$080000,x
  inx
  stx $C2
  ldx $C0
  named $F56C
  sta a:$0000,y
  iny
  iny
  dec a
  dec a
  dex
  bpl $F56C
  named $F576
  ldx $C2
  jmp $F445

; 10: skip count + 1 cells.
  named $F57B
  rep #$20
.a16
  lda $C0
  inc a
  asl a
  ldx $C2
  sty $C2
  adc $C2
  tay
  lda #$0000
  sep #$20
.a8
  jmp $F445

; 11: the next row, $40 on from the row start.
  named $F590
  rep #$20
.a16
  lda $C4
  adc #$0040
  sta $C4
  tay
  lda #$0000
  sep #$20
.a8
  ldx $C2
  jmp $F445

; Test data: the 4-byte records at $F5A4 and the 7-byte records at $F5B4
; that $9595 picks by the selector $0601.
  named $F5A4
  .byte $11, $22
  .word $3344
  .repeat 12, i
    .byte i + 1
  .endrepeat
  .repeat 5, r
    .word $B000 + r
    .byte $A0 + r, $B0 + r, $C0 + r, $D0 + r, $E0 + r
  .endrepeat

; ---------------------------------------------------------------------------
; The far-call gateway: one jump slot each for the routines of bank 00 that
; the other banks reach by JSL; the code behind a slot returns by RTL.
  at $FF90
  jmp $9BD8
  named $FF93
  jmp $9B4F
  named $FF96
  jmp $99ED
  named $FF99
  jmp $9A72
  named $FF9C
  jmp $9BB7
  at $FFA0
  jmp $CC96
  named $FFA3
  jmp $9EC5
  named $FFA6
  jmp $9B9D
