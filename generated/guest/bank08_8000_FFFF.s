; Bank 08 of the reconstructed guest image, $8000-$FFFF (the whole bank):
; the words that bank 00 reads, the entry slots, the script stepper $BE78
; with its driver $BDBF and store command $BEE9, the routine $C533 behind
; slot $803B with the script steppers $C593 and $C608 and their commands,
; the request server behind
; slot $8023 ($D044, its dispatcher $D061 and the buffer builders $D094,
; $D105, $D162/$D17C and $D20C), the state dispatcher $D309 with the paced
; text step $D355, the block pattern fill $D6C9/$D6D2 and the command reader
; $D7C0 behind slot $8026; the routines of the bank's first half that
; these call, and test data for the tables they read.
;
; Sections, in file order: Test data for the request server's builders;
; $08:BD9B; $08:C433; $08:C533; $08:C94A; $08:CD15; $08:D044.

.include "guest.inc"

.segment "GUEST08"
.org $8000
.a8
.i16

; Test data: the base of the colour block $913B moves from $08:8010 + $60.
  at $8010
  .word $9400
; Test data: the pointer words read at $08:8012 and $08:8018.
  at $8012
  .word $9100
  at $8018
  .word $9000
; Test data: the address of the glyph stream table of $00:9C28.
  at $801E
  .word $9200
; Entry slots: one JMP each, three bytes apart.
  at $8020
  jmp $BD9B
  named $8023
  jmp $D044
  named $8026
  jmp $D7C0
  named $8029
  jmp $CD15
  named $802C
  jmp $D80A
  named $802F
  jmp $C433
  named $8032
  jmp $D840
  named $8035
  jmp $C94A
  named $8038
  jmp $C8AB
  named $803B
  jmp $C533

; Test data: $A0 bytes moved to $00:0460 by $8EE4.
  at $9000
  .repeat $A0, i
    .byte (i * 11 + $05) & $FF
  .endrepeat

; Test data: the glyph stream table (128 words, four streams) and the
; streams: codes $00-$07 end, $08 g a glyph of the second base, $09-$0F lo hi
; the VRAM word address, $10-$FF a glyph of the first base.
  at $9200
  .repeat $80, i
    .word $9300 + (i & 3) * $10
  .endrepeat
  at $9300
  .byte $09, $00, $40, $10, $1F, $20, $08, $05, $08, $25, $00
  at $9310
  .byte $00
  at $9320
  .byte $0A, $34, $12, $FF, $0F, $00, $60, $8A, $07
  at $9330
  .byte $08, $0F, $30, $03
; Test data: the colour block $913B moves ($08:9460, 64 bytes).
  at $9460
  .repeat $40, i
    .byte (i * 5 + $80) & $FF
  .endrepeat

; ---------------------------------------------------------------------------
; Test data for the request server's builders (the game's tables, strings,
; records and texts are not part of this image; these stand in for them).

; Test data: the 22 bytes the start of the stepper $BE78 loads (byte k to
; D+$A5-k and D+$C5-k).
  at $A4D6
  .repeat 22, i
    .byte $30 + i
  .endrepeat

; Test data: the screen texts of $C05A: text 4 ($A4EC), the table of
; text 3 ($A4FB, 128 words by 2 * D+$01) and text 1 ($A5FC); the text of
; step 0 ($A609).
  at $A4EC
  .byte $43, $44, $00
  at $A4FB
  .repeat $80, i
    .word $A6C0 + (i & 3) * 8
  .endrepeat
  at $A5FC
  .byte $41, $42, $00
  at $A609
  .byte $61, $62, $00
; Test data: the three command streams of $C8C3 ($A61A, $A620, $A63B), in
; bank 08 as the path through $C8AB reads them: stream 1 fills two words,
; starts a new row and runs one ascending word; stream 2 copies three bytes,
; skips two cells, changes the high byte and runs a descending pair; stream 3
; fills four words, fills three more of the same and continues the run.
  at $A61A
  .byte $82, $10, $51, $21, $40, $00
  named $A620
  .byte $73, $01, $02, $03, $12, $40, $03, $04, $62, $80, $92, $00
  at $A63B
  .byte $84, $55, $93, $22, $07, $32, $00

; Test data: the command stream of $C05A ($A698: four words, a new row,
; two more), the four texts of the third text's table ($A6C0), the two of
; the sixth text's table (the second starts with a byte of bit 7 set) and
; that table ($A73C, 17 words by 2 * D+$01), texts 7 ($A75F) and 8 ($A767).
  at $A698
  .byte $84, $20, $52, $21, $30, $00
  at $A6C0
  .byte $45, $00
  at $A6C8
  .byte $46, $47, $00
  at $A6D0
  .byte $48, $00
  at $A6D8
  .byte $49, $4A, $4B, $00
  at $A6E0
  .byte $51, $52, $00
  at $A6E8
  .byte $D0, $53, $54, $00
; Test data: the first ten words of the block pointer table of $C2A1
; ($A728, by 2 * $0601; the rest of the table overlaps the data above and
; below) and the three-byte blocks they point at ($A8C0 on).
  at $A728
  .repeat 10, i
    .word $A8C0 + i * 4
  .endrepeat
  at $A73C
  .repeat 17, i
    .word $A6E0 + (i & 1) * 8
  .endrepeat
  at $A75F
  .byte $55, $00
  at $A767
  .byte $56, $57, $00
; Test data: what $CA9A reads: the byte for $0984 ($A76D), the long
; address for $01:8006 ($A770: bank, offset; the stream records 0 and 1
; of the image's fill-byte stream tables in banks $0F and $0E) and the word
; for $01:F800 ($A779, the lists at $B000 and $B008), each with one more
; entry after it.
  at $A76D
  .byte $5C, $5D
  at $A770
  .byte $0F
  .word $8000
  .byte $0E
  .word $8002
  at $A779
  .word $B000, $B008
; Test data: the 36 list words of the record table builder $CC54 ($A785),
; the word list of $CBA3 ($A7CD: records of a count n and n / 2 + 1 words,
; ended by a count of 0) and the zero-ended word list of $CC31 ($A887).
  at $A785
  .repeat 36, i
    .word $1100 + i * $0103
  .endrepeat
  named $A7CD
  .word 3, $7001, $7002
  .word 30
  .repeat 16, i
    .word $7100 + i
  .endrepeat
  .word 1, $7201
  .word 0
  at $A887
  .word $6601, $6602, $6603, $0000
  at $A8C0
  .repeat 10, i
    .byte ($41 + i * $13) & $FF, ($07 + i * $21) & $FF, $90 + i * 5, $00
  .endrepeat
; Test data: the fixed string of $D70F ($A8E9).
  at $A8E9
  .byte $41, $42, $43, $44, $45, $00

; Test data: the string table of $D48B (34 words, by 2 * D+$01),
; pointing at two short strings.
  at $A8F4
  .repeat $22, i
    .word $AB60 + (i & 1) * 8
  .endrepeat
; Test data: the Y values of the $D840 calls of $D105 ($A939) and $D094
; ($A93B).
  at $A939
  .word $AB70, $AB78
; Test data: the second string of $D17C's $D88D calls.
  at $A952
  .byte $31, $32, $00
; Test data: the string table of $D17C's first $D88D call (128 words, by
; 2 * D+$01).
  at $A95B
  .repeat $80, i
    .word $AB80 + (i & 3) * 8
  .endrepeat
; Test data: the strings those tables point at.
  at $AB60
  .byte $20, $21, $00
  at $AB68
  .byte $22, $00
  at $AB70
  .byte $23, $24, $25, $00
  at $AB78
  .byte $26, $00
  at $AB80
  .byte $40, $41, $42, $00
  at $AB88
  .byte $43, $00
  at $AB90
  .byte $44, $45, $00
  at $AB98
  .byte $00
; Test data: the word table at $ABCB: the write offsets of the three texts
; ($ABCB, $ABCD, $ABCF), the line start of $D312 ($ABD1), the
; source offset ($ABD3) and VRAM word address ($ABD5) of $D355's list entry.
  at $ABCB
  .word $6246, $6306, $6406, $6506, $5000, $5C00

; $08:ABD7: returns at once.
  named $ABD7
r_ABD7:
  rts
; $08:ABD8: the word DB:$071A := $FFFC.
  named $ABD8
r_ABD8:
  ldx #$FFFC
  stx $071A
  named $ABDE
  rts
; $08:ABDF: the pair list at D+$44: $08 $BE $08 $BF $08 $A0, $02 with
; $0605 + $10, $08 $B9 $08 $BA $08 $BB, then $08 $BC $08 $BD when $0605 is
; 2 or more, ended by a zero byte; X := $5656.
  named $ABDF
r_ABDF:
  ldx #$BE08
  stx $44
  ldx #$BF08
  stx $46
  ldx #$A008
  stx $48
  lda #$02
  sta $4A
  clc
  lda $0605
  adc #$10
  sta $4B
  ldx #$B908
  stx $4C
  ldx #$BA08
  stx $4E
  ldx #$BB08
  stx $50
  lda $0605
  cmp #$02
  bcc @short
  named $AC10
  ldx #$BC08
  stx $52
  ldx #$BD08
  stx $54
  stz $56
  bra @done
  named $AC1E
@short:
  stz $52
  named $AC20
@done:
  ldx #$5656
  named $AC23
  rts

; Test data: the third-text table at $AC24 (128 words, by 2 * D+$00) and
; its three texts.
  at $AC24
  .repeat $80, i
    .word $AD30 + (i .mod 3) * $10
  .endrepeat
  at $AD30
  .byte $50, $01, $51, $00
  at $AD40
  .byte $52, $09, $53, $00
  at $AD50
  .byte $54, $07, $03, $55, $00
; Test data: the first text ($AD67) and the second ($AD8B), with every
; command class of the reader.
  at $AD67
  .byte $41, $42, $01, $43, $09, $44, $07, $02, $45, $08, $16, $0A, $46, $00
  at $AD8B
  .byte $47, $06, $48, $00
; Test data: the text table of $D312 (128 words, by 2 * D+$00: even
; entries at the first pair, odd ones at the second) and its two pairs of
; text words.
  at $AD91
  .repeat $80, i
    .word $AEA0 + (i & 1) * 4
  .endrepeat
  at $AEA0
  .word $AD30, $AD40, $AD50, $AD30

; Test data: the two sprite lists of $01:F800 (count, vertical offset,
; strip commands, then the record list): one large entry with tile $20, and
; a small row of two with tiles $21 and $22.
  at $B000
  .byte $01, $10, $0C, $10, $80, $20
  at $B008
  .byte $02, $10, $11, $08, $04, $88, $21, $22

; Test data: the records of $D17C and $D20C (byte 0 the block position
; code, byte 1 the start column, byte 2 the step, from byte 3 a string) and
; the record table at $BB3D (128 words, by 2 * D+$00).
  at $BA00
  .byte $03, $03, $02, $60, $61, $00
  at $BA10
  .byte $85, $85, $01, $62, $00
  at $BA20
  .byte $10, $81, $04, $63, $64, $65, $00
  at $BA30
  .byte $C2, $0F, $00, $66, $00
; Test data: the stream tables of $CE78 (51 words at $BAD7, by 2 * $0600,
; up to the record table; even entries at $E000, odd ones at $E002).
  at $BAD7
  .repeat 51, i
    .word $E000 + (i & 1) * 2
  .endrepeat

  at $BB3D
  .repeat $80, i
    .word $BA00 + (i & 3) * $10
  .endrepeat

; ---------------------------------------------------------------------------
; $08:BD9B (slot $8020 jumps here): with D = $0C00 and DB = $08 it runs its
; six sub-tasks in order, then restores the caller's D and DB.
  at $BD9B
r_BD9B:
  lda a:$005B
  bne @rtl
  named $BDA0
  phb
  phd
  phk
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  named $BDAA
  jsr $BFBC
  named $BDAD
  jsr $C608
  named $BDB0
  jsr $BEF9
  named $BDB3
  jsr $BF47
  named $BDB6
  jsr $BDBF
  named $BDB9
  jsr $D575
  named $BDBC
  pld
  plb
  named $BDBE
@rtl:
  rtl

; $08:BDBF: runs the script stepper $BE78 and then $BDCA while the script of
; D+$50 is not idle.
  at $BDBF
r_BDBF:
  lda $50
  beq @idle
  named $BDC3
  jsr $BE78
  named $BDC6
  jsr $BDCA
  named $BDC9
@idle:
  rts
; $08:BDCA: the five ramp slots at D+$60 + X (X = $20 down to 0) move
; their output words by their steps up to $0100 or down to $FF00; the
; outputs go to the buffer at $0C90 or $0CB0, alternately, named at $0746.
  named $BDCA
r_BDCA:
  ldx #$0020
  named $BDCD
@slot:
  lda $60,x
  beq @next8
  named $BDD1
  bpl @update
  named $BDD3
  and #$7F
  sta $60,x
  lsr a
  beq @fall
  named $BDDA
  stz $61,x
  lda #$10
  sta $62,x
  stz $63,x
  lda #$10
  sta $64,x
  stz $65,x
  stz $66,x
  stz $67,x
  bra @update
  named $BDEE
@fall:
  lda #$00
  sta $61,x
  lda #$F0
  sta $62,x
  stz $63,x
  lda #$F0
  sta $64,x
  lda #$FF
  sta $65,x
  stz $66,x
  stz $67,x
  named $BE04
@update:
  stz $64,x
  rep #$21
.a16
  lda $61,x
  adc $63,x
  sta $63,x
  lda $64,x
  adc $66,x
  sta $66,x
  bpl @up
  named $BE16
  cmp #$FF00
  bcs @next
  named $BE1B
  lda #$FF00
  sta $66,x
  bra @limit
  named $BE22
@up:
  cmp #$0100
  bcc @next
  named $BE27
  lda #$0100
  sta $66,x
  named $BE2C
@limit:
  sep #$20
.a8
  lda #$00
  sta $60,x
  named $BE32
@next:
  sep #$20
  named $BE34
@next8:
  dex
  dex
  dex
  dex
  dex
  dex
  dex
  dex
  bpl @slot
  named $BE3E
  lda $52
  beq @second
  named $BE42
  ldy #$0C90
  sty $0746
  ldy #$0C94
  bra @copy
  named $BE4D
@second:
  ldy #$0CB0
  sty $0746
  ldy #$0CB4
  named $BE56
@copy:
  eor #$01
  sta $52
  rep #$20
.a16
  lda $66
  sta a:$0000,y
  lda $6E
  sta a:$0003,y
  lda $76
  sta a:$0006,y
  lda $7E
  sta a:$0009,y
  lda $86
  sta a:$000C,y
  sep #$20
.a8
  named $BE77
  rts

; $08:BE78: the script stepper of D+$50-D+$53 (table at $BEE2); a start
; clears D+$60-D+$88, loads D+$90 and D+$B0 from $A4D6 and sets the
; register image of DMA channel 4.
  at $BE78
r_BE78:
  bpl @running
  named $BE7A
  and #$7F
  sta $50
  rep #$20
.a16
  stz $60
  phb
  ldx #$0C60
  ldy #$0C61
  lda #$0027
  named $BE8C
  mvn #$7E, #$7E
  named $BE8F
  plb
  ldx #$0015
  ldy #$A4D6
  sep #$20
.a8
  named $BE98
@load:
  lda a:$0000,y
  sta $90,x
  sta $B0,x
  iny
  dex
  bpl @load
  named $BEA3
  ldy #$D8E1
  sty $53
  stz $52
  lda #$02
  sta $0744
  lda #$11
  sta $0745
  ldx #$0C90
  stx $0746
  stz $0748
  stz $0749
  lda #$10
  tsb $070C
  bra $BECB
  named $BEC7
@running:
  dec $51
  bne $BEE1
  named $BECB
  lda #$00
  xba
  ldy $53
  named $BED0
  lda a:$0000,y
  bmi @delay
  named $BED5
  tax
  iny
  named $BED7
  jmp ($BEE2,x)
  named $BEDA
@delay:
  and #$7F
  sta $51
  iny
  sty $53
  named $BEE1
  rts
  named $BEE2
  .word $BEE6, $BEE9
; $08:BEE6: the stop command: D+$50 := 0.
  named $BEE6
r_BEE6:
  stz $50
  named $BEE8
  rts
; $08:BEE9: the store command: D+$60+i := v, then the next byte.
  named $BEE9
r_BEE9:
  lda #$00
  xba
  lda a:$0000,y
  tax
  iny
  lda a:$0000,y
  iny
  sta $60,x
  bra $BED0
  named $BEF9

; $08:BEF9: the text refresh: clears D+$42-D+$50, has $ABDF compose the
; string at D+$43, draws it with $D80A and posts its rows' transfer.
  named $BEF9
r_BEF9:
  lda $40
  beq $BEE8
  named $BEFD
  stz $0C40
  ldx #$000F
  named $BF03
@clear:
  stz $41,x
  dex
  bne @clear
  named $BF08
  lda #$14
  sta $43
  named $BF0C
  jsr $ABDF
  named $BF0F
  ldy #$0C43
  lda #$20
  sta $0677
  phd
  lda #$06
  xba
  lda #$00
  tcd
  named $BF1E
  jsl $08D80A
  named $BF22
  sep #$20
  lda #$80
  sta $037F
  ldx #$5B20
  stx $0380
  ldx #$5640
  stx $0382
  lda #$7E
  sta $0384
  ldx #$0080
  stx $0385
  lda #$80
  sta $037D
  pld
  named $BF46
  rts

; $08:BF47: the falling value D+$25 (rate D+$21, accumulator D+$23) of the
; control byte D+$20, handed to $01:F800 through $098A; the second bytes of
; the six records at $0100 follow it.
  named $BF47
r_BF47:
  lda $20
  beq @done
  named $BF4B
  bpl @run
  named $BF4D
  and #$7F
  sta $20
  ldx #$000F
  named $BF54
@clear:
  stz $21,x
  dex
  bne @clear
  named $BF59
  ldx #$0200
  stx $21
  stx $23
  named $BF60
@run:
  stz $24
  rep #$21
.a16
  ldy #$A9E4
  lda $21
  adc $23
  sta $23
  sep #$21
.a8
  lda $25
  sbc $24
  sta $25
  sta $098A
  cmp #$89
  bcs @call
  named $BF7C
  stz $20
  named $BF7E
@call:
  phd
  named $BF7F
  jsl $01F800
  named $BF83
  pld
  sep #$20
  lda $098A
  clc
  adc #$2C
  sta $010D
  sta $0111
  sta $0115
  sec
  sbc #$10
  cmp #$A0
  bcc @out
  named $BF9C
  cmp #$E0
  bcs @out
  named $BFA0
@store:
  sta $0101
  sta $0105
  sta $0109
  lda #$80
  sta a:$0047
  named $BFAE
@done:
  rts
  named $BFAF
@out:
  lda #$E0
  sta $010D
  sta $0111
  sta $0115
  bra @store

; $08:BFBC: the background and window state machine of D+$10: idle, one
; step through the table at $C1CC, or the start, which sets the registers,
; fills the three maps, builds the string at $0C20 and runs on into $C05A.
  at $BFBC
r_BFBC:
  lda #$00
  xba
  lda $10
  beq $BFAE
  named $BFC3
  bmi @start
  named $BFC5
  jmp $C1C7
  named $BFC8
@start:
  and #$7F
  sta $10
  stz a:$0040
  ldx #$000F
  named $BFD2
@clear:
  stz $11,x
  dex
  bne @clear
  named $BFD7
  lda #$59
  sta $2109
  ldy #$00EA
  sty $2123
  lda #$AA
  sta $2125
  ldy #$0904
  sty $212A
  ldx #$FF00
  stx $2128
  ldx #$4362
  stx $0762
  ldx #$1313
  stx $0760
  ldx #$0211
  stx $0764
  rep #$20
.a16
  lda #$282F
  ldx #$6000
  ldy #$0400
  named $C010
  jsr $C940
  named $C013
  lda #$0C00
  named $C016
  jsr $D6C9
  named $C019
  ldx #$5000
  ldy #$0800
  lda #$222F
  named $C022
  jsr $C940
  named $C025
  sep #$20
.a8
  named $C027
  phd
  lda #$06
  xba
  lda #$00
  tcd
  ldx #$0000
  ldy #$0000
  named $C034
@byte:
  lda $0618,y
  cmp #$F0
  beq @pair
  named $C03B
  clc
  adc #$10
  sta $0C20,x
  named $C041
@next:
  inx
  iny
  cpy #$0008
  bne @byte
  named $C048
  stz $0C20,x
  named $C04B
  bra r_C05A
  named $C04D
@pair:
  lda #$08
  sta $0C20,x
  lda #$D1
  sta $0C21,x
  inx
  bra @next

; $08:C05A: draws the eight screen texts, restores D = $0C00, runs the
; command stream $A698 unless $0605 is set, uploads both maps by DMA
; channel 0, writes the window HDMA table and channel-4 image and leaves
; the state machine at step 0.
  named $C05A
r_C05A:
  ldy #$A5FC
  ldx #$520A
  lda #$20
  sta $77
  named $C064
  jsl $08D80A
  named $C068
  inx
  inx
  inx
  inx
  ldy #$0C20
  named $C06F
  jsl $08D80A
  named $C073
  xba
  lda $01
  asl a
  rep #$21
.a16
  sta $0C20
  lda #$A4FB
  adc $0C20
  tay
  lda a:$0000,y
  tay
  sep #$20
.a8
  lda $01
  bne @third_b
  named $C08D
  ldx #$5B42
  bra @third
  named $C092
@third_b:
  ldx #$5B40
  named $C095
@third:
  stx $72
  lda #$24
  sta $77
  named $C09B
  jsl $08D80A
  named $C09F
  lda $01
  bne @fourth_b
  named $C0A3
  ldx #$5D8C
  bra @fourth
  named $C0A8
@fourth_b:
  ldx #$5D8A
  named $C0AB
@fourth:
  ldy #$A4EC
  named $C0AE
  jsl $08D80A
  named $C0B2
  jsr $C35F
  named $C0B5
  ldy #$0C60
  lda $01
  bne @fifth_b
  named $C0BC
  ldx #$5B66
  bra @fifth
  named $C0C1
@fifth_b:
  ldx #$5B64
  named $C0C4
@fifth:
  stx $72
  named $C0C6
  jsl $08D80A
  named $C0CA
  xba
  lda $01
  asl a
  sta $74
  rep #$21
.a16
  lda #$A73C
  adc $74
  tay
  lda a:$0000,y
  tay
  sep #$20
.a8
  ldx #$608C
  lda a:$0000,y
  bpl @sixth
  named $C0E6
  iny
  dex
  dex
  named $C0E9
@sixth:
  lda #$30
  sta $77
  lda #$34
  sta $79
  named $C0F1
  jsl $08D840
  named $C0F5
  inx
  inx
  ldy #$A75F
  named $C0FA
  jsl $08D840
  named $C0FE
  inx
  inx
  inx
  inx
  ldy #$A767
  named $C105
  jsl $08D840
  named $C109
  pld
  lda $0605
  bne @upload
  named $C10F
  lda $0601
  cmp #$03
  bcs @high
  named $C116
  lda #$24
  bra @stream
  named $C11A
@high:
  lda #$28
  named $C11C
@stream:
  sta $03
  ldy #$A698
  stz $05
  ldx #$638C
  stx $00
  named $C128
  jsl $08C433
  named $C12C
  lda #$FF
  sta $0712
  lda #$01
  tsb $070F
  named $C136
@upload:
  jsr $C2A1
  named $C139
  lda #$80
  sta a:$0047
  ldy #$1801
  sty $4300
  ldx #$6000
  stx $4302
  ldy #$5000
  sty $2116
  lda #$7E
  sta $4304
  ldy #$1000
  sty $4305
  lda #$01
  sta $420B
  ldx #$5000
  stx $4302
  ldx #$5800
  stx $2116
  sty $4305
  sta $420B
  ldx #$0080
  stx $7C
  stz $7E
  lda #$3F
  sta $0D00
  stz $0D01
  lda #$FF
  sta $0D02
  lda #$01
  sta $0D03
  lda #$FF
  sta $0D04
  stz $0D05
  stz $0D06
  ldy #$2601
  sty $0744
  ldx #$0D00
  stx $0746
  stz $0748
  stz $0749
  lda #$10
  tsb $070C
  lda #$82
  sta $20
  stz $30
  stz $50
  stz $40
  ldx #$0000
  stx $11
  lda #$81
  sta a:$0049
  lda #$02
  sta a:$0040
  named $C1C6
  rts

; The step of D+$11 (the jump of $BFBC).
  named $C1C7
  ldx $11
  named $C1C9
  jmp ($C1CC,x)
  named $C1CC
  .word $C23D, $C22E, $C226, $C21C, $C214, $C206, $C200, $C1EB, $C1E3, $C1E0

; The steps of the table: each either waits (returns with the step index
; D+$11 as it is) or does its stores and moves the index on by 2 through
; the tail $C27E/$C280 of step 0. $C1E0, the last, makes the machine idle.
  named $C1E0
r_C1E0:
  stz $10
  named $C1E2
r_C1E2:
  rts
; $08:C1E3: waits for $0049 to clear.
  named $C1E3
r_C1E3:
  lda a:$0049
  bne r_C1E2
  named $C1E8
  jmp $C280
; $08:C1EB: waits for a pending flag ($C285), then $0320 := $80, $0049 :=
; $82, $0765 := 0.
  named $C1EB
r_C1EB:
  jsr $C285
  named $C1EE
  bne r_C1E2
  named $C1F0
  lda #$80
  sta $0320
  lda #$82
  sta a:$0049
  stz $0765
  jmp $C280
; $08:C200: counts D+$13 down.
  named $C200
r_C200:
  dec $13
  bne r_C1E2
  named $C204
  bra $C280
; $08:C206: counts D+$13 down, then D+$40 := $82 and D+$13 := $40.
  named $C206
r_C206:
  dec $13
  bne r_C1E2
  named $C20A
  lda #$82
  sta $40
  lda #$40
  sta $13
  bra $C280
; $08:C214: waits for D+$50 to clear, then D+$13 := $C0.
  named $C214
r_C214:
  lda $50
  bne r_C1E2
  named $C218
  lda #$C0
  bra $C27E
; $08:C21C: counts D+$13 down, then D+$50 := $82.
  named $C21C
r_C21C:
  dec $13
  bne r_C1E2
  named $C220
  lda #$82
  sta $50
  bra $C280
; $08:C226: waits for D+$30 to clear, then D+$13 := $60.
  named $C226
r_C226:
  lda $30
  bne $C284
  named $C22A
  lda #$60
  bra $C27E
; $08:C22E: counts D+$13 down, then D+$30 := $82 and the word D+$32 :=
; $D905.
  named $C22E
r_C22E:
  dec $13
  bne $C284
  named $C232
  lda #$82
  sta $30
  ldy #$D905
  sty $32
  bra $C280

; $08:C23D: step 0: once D+$20 is clear, draws the text $A609 at $7E:6150
; and posts its row's transfer.
  at $C23D
r_C23D:
  lda $20
  bne @done
  named $C241
  phd
  lda #$06
  xba
  lda #$00
  tcd
  lda #$38
  ldx #$6150
  ldy #$A609
  sta $77
  lda #$3C
  sta $79
  named $C256
  jsl $08D840
  named $C25A
  pld
  lda #$80
  sta $037F
  ldx #$50A0
  stx $0380
  ldx #$6140
  stx $0382
  lda #$7E
  sta $0384
  ldx #$0080
  stx $0385
  lda #$80
  sta $037D
  lda #$40
  named $C27E
  sta $13
  named $C280
  inc $11
  inc $11
  named $C284
@done:
  rts

; $08:C285: takes one pending flag, bit 7 of $0095 before bit 7 of $00A1:
; A = 0 (Z set) when it took one, A = 1 when there was none.
  named $C285
r_C285:
  lda a:$0095
  bpl @second
  named $C28A
  and #$7F
  sta a:$0095
  bra @taken
  named $C291
@second:
  lda a:$00A1
  bpl @none
  named $C296
  and #$7F
  sta a:$00A1
  named $C29B
@taken:
  lda #$00
  named $C29D
  rts
  named $C29E
@none:
  lda #$01
  named $C2A0
  rts

; $08:C2A1: the parameter block of $01:F800 ($0984-$098C), the call with
; the stream $A9E4, then the six records at $0100 from the three-byte block
; that $0601 selects through the pointers at $A728.
  named $C2A1
r_C2A1:
  ldy #$0080
  sty $0988
  ldy #$00C8
  sty $098A
  lda #$08
  sta $0984
  lda #$20
  sta $0985
  stz $098C
  ldy #$A9E4
  phd
  named $C2BE
  jsl $01F800
  named $C2C2
  pld
  sep #$20
  lda #$00
  xba
  lda $0601
  asl a
  rep #$21
.a16
  sta $28
  adc #$A728
  tax
  lda a:$0000,x
  tay
  sep #$20
.a8
  ldx #$0000
  lda a:$0000,y
  xba
  iny
  lda a:$0000,y
  iny
  rep #$20
.a16
  sta $0102
  clc
  adc #$0002
  sta $0106
  sec
  sbc #$0002
  ora #$4000
  sta $010A
  and #$BFFF
  sep #$20
.a8
  lda a:$0000,y
  iny
  rep #$20
.a16
  sta $010E
  clc
  adc #$0002
  sta $0112
  sec
  sbc #$0002
  ora #$4000
  sta $0116
  sep #$20
.a8
  lda $0988
  clc
  adc #$08
  sta $0108
  sta $0114
  sec
  sbc #$10
  sta $0104
  sta $0110
  sec
  sbc #$10
  sta $0100
  sta $010C
  lda $098A
  clc
  adc #$2C
  sta $010D
  sta $0111
  sta $010D
  sec
  sbc #$10
  sta $0101
  sta $0105
  sta $0109
  lda #$AA
  sta $0300
  sta $0301
  named $C35E
  rts

; $08:C35F: five 13-byte records at $0C60 (D = $0C00): four from bytes
; 1-6 of the 8-byte records at $0620, the last from $0610-$0616 (its code
; from $C3F1 on is that of $C3E9).
  named $C35F
r_C35F:
  phd
  lda #$0C
  xba
  lda #$00
  tcd
  clc
  ldx #$0000
  ldy #$0000
  named $C36D
@record:
  lda $0625,y
  adc #$10
  sta $60,x
  lda #$08
  sta $61,x
  lda #$D1
  sta $62,x
  lda $0624,y
  adc #$10
  sta $63,x
  lda $0623,y
  adc #$10
  sta $64,x
  lda #$F1
  sta $65,x
  lda $0622,y
  adc #$10
  sta $66,x
  lda $0621,y
  adc #$10
  sta $67,x
  lda #$01
  sta $68,x
  lda #$FD
  sta $69,x
  lda $0626,y
  cmp #$09
  bcs @big
  named $C3AB
  adc #$10
  bra @tail
  named $C3AF
@big:
  lda #$F4
  named $C3B1
@tail:
  sta $6A,x
  lda #$FE
  sta $6B,x
  lda #$0A
  sta $6C,x
  rep #$21
.a16
  txa
  adc #$000D
  tax
  tya
  adc #$0008
  tay
  sep #$20
.a8
  cpy #$0020
  bcc @record
  named $C3CE
  lda #$09
  sta $60,x
  lda #$01
  sta $61,x
  clc
  lda $0615
  named $C3DA
  bne r_C3E9
  named $C3DC
  lda #$F3
  sta $62,x
  lda $0614
  bne $C3F1
  named $C3E5
  lda #$F3
  bra $C3F3
; $08:C3E9: the last record from byte +2 on, A being its byte +2 less $10.
  named $C3E9
r_C3E9:
  clc
  adc #$10
  sta $62,x
  lda $0614
  named $C3F1
  adc #$10
  named $C3F3
  sta $63,x
  lda $0613
  adc #$10
  sta $64,x
  lda $0612
  adc #$10
  sta $65,x
  lda $0611
  adc #$10
  sta $66,x
  lda $0610
  adc #$10
  sta $67,x
  lda #$01
  sta $68,x
  lda #$FD
  sta $69,x
  lda $0616
  beq @none
  named $C41E
  cmp #$09
  bcs @none
  named $C422
  clc
  adc #$10
  bra @last
  named $C427
@none:
  lda #$F4
  named $C429
@last:
  sta $6A,x
  lda #$FE
  sta $6B,x
  stz $6C,x
  pld
  named $C432
  rts

; ---------------------------------------------------------------------------
; $08:C433: the command interpreter of slot $802F: the command byte at DB:Y
; picks its handler by the high nibble (table at $C44E), the low nibble is
; the count at D+$05; the handlers write words at $7E:X and come back here.
  at $C433
r_C433:
  sep #$20
  lda #$00
  xba
  lda a:$0000,y
  and #$0F
  sta $05
  lda a:$0000,y
  iny
  lsr a
  lsr a
  lsr a
  lsr a
  asl a
  stx $07
  tax
  named $C44B
  jmp ($C44E,x)
  named $C44E
  .word $C553, $C50D, $C501, $C4FB, $C4E4, $C4D7, $C4B7, $C49C, $C47D, $C462

; $08:C462: command $9n: the fill of $8n again, from the byte at D+$09.
  named $C462
r_C462:
  ldx $07
  lda $09
  sta $02
  sty $07
  rep #$20
.a16
  ldy $05
  lda $02
  named $C470
@fill:
  sta $7E0000,x
  inx
  inx
  dey
  bne @fill
  named $C479
  ldy $07
  bra r_C433
.a8

; $08:C47D: command $8n: count copies of (D+$03 << 8) | the next byte, kept
; at D+$09.
  named $C47D
r_C47D:
  ldx $07
  lda a:$0000,y
  iny
  sty $07
  sta $02
  rep #$20
.a16
  ldy $05
  lda $02
  sta $09
  named $C48F
@fill:
  sta $7E0000,x
  inx
  inx
  dey
  bne @fill
  named $C498
  ldy $07
  bra r_C433
.a8

; $08:C49C: command $7n: each of count data bytes as (D+$03 << 8) | byte.
  named $C49C
r_C49C:
  ldx $07
  named $C49E
@copy:
  sep #$20
.a8
  named $C4A0
  lda a:$0000,y
  iny
  sta $02
  rep #$20
.a16
  lda $02
  sta $7E0000,x
  inx
  inx
  dec $05
  bne @copy
  named $C4B4
  jmp r_C433
.a8

; $08:C4B7: command $6n: count descending words from (D+$03 << 8) | byte.
  named $C4B7
r_C4B7:
  ldx $07
  lda a:$0000,y
  iny
  sty $07
  sta $04
  rep #$20
.a16
  ldy $05
  lda $03
  xba
  named $C4C8
@run:
  sta $7E0000,x
  dec a
  inx
  inx
  dey
  bne @run
  named $C4D2
  ldy $07
  jmp r_C433
.a8

; $08:C4D7: command $5n: the row base D+$00 moves on by $40 and becomes the
; write offset.
  named $C4D7
r_C4D7:
  rep #$21
.a16
  lda $00
  adc #$0040
  sta $00
  tax
  jmp r_C433
.a8

; $08:C4E4: command $4n: D+$03 := (D+$03 & ~clear) | set.
  named $C4E4
r_C4E4:
  ldx $07
  lda a:$0000,y
  iny
  eor #$FF
  and $03
  sta $03
  lda a:$0000,y
  iny
  ora $03
  sta $03
  jmp r_C433

; $08:C4FB: command $3n: the ascending run continued.
  named $C4FB
r_C4FB:
  jsr $C51A
  named $C4FE
.a16
  jmp r_C433
.a8

; $08:C501: command $2n: an ascending run from (D+$03 << 8) | byte.
  named $C501
r_C501:
  lda a:$0000,y
  iny
  sta $02
  named $C507
  jsr $C51A
  named $C50A
.a16
  jmp r_C433
.a8

; $08:C50D: command $1n: skip; the count word doubles in place.
  named $C50D
r_C50D:
  rep #$21
.a16
  ldx $07
  txa
  asl $05
  adc $05
  tax
  jmp r_C433
.a8

; $08:C51A: the run writer: D+$05 words (0: 65536) counting up from the
; word D+$02 at $7E:X (X from D+$07), the next value back at D+$02, Y kept;
; returns with 16-bit A.
  named $C51A
r_C51A:
  ldx $07
  sty $07
  ldy $05
  rep #$20
.a16
  lda $02
  named $C524
@run:
  sta $7E0000,x
  inc a
  inx
  inx
  dey
  bne @run
  named $C52E
  sta $02
  ldy $07
  named $C532
  rts
.a8

; ---------------------------------------------------------------------------
; $08:C533: the routine behind slot $803B: with D = $0C00 and DB = $08 it
; runs its five routines in order, then restores the caller's D and DB.
  at $C533
r_C533:
  lda a:$005B
  bne $C553
  named $C538
  phb
  phd
  phk
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  named $C542
  jsr $C728
  named $C545
  jsr $C6EB
  named $C548
  jsr $C608
  named $C54B
  jsr $C554
  named $C54E
  jsr $C694
  named $C551
  pld
  plb
; $08:C553 (an entry of the bank's first half): the RTL that also ends the
; command streams of $C433.
  named $C553
  rtl

; $08:C554: one step of the script at D+$40, then $C55B.
  named $C554
r_C554:
  jsr $C593
  named $C557
  jsr $C55B
  named $C55A
  rts
; $08:C55B: the updater of D+$50: the accumulator D+$51 grows by the step
; D+$53 and its whole part moves $0714 on, up to the limit D+$55.
  named $C55B
r_C55B:
  lda $50
  beq $C55A
  named $C55F
  bpl @step
  named $C561
  and #$7F
  sta $50
  named $C565
@step:
  stz $52
  rep #$21
.a16
  lda $51
  adc $53
  sta $51
  sep #$20
.a8
  lda $52
  clc
  adc $0714
  sta $0714
  bcc @nocarry
  named $C57C
  cmp $55
  bcs @done
  named $C580
  bra @clamp
  named $C582
@nocarry:
  cmp $55
  bcc @done
  named $C586
@clamp:
  lda $55
  sta $0714
  stz $50
  named $C58D
@done:
  lda #$02
  sta $070F
  named $C592
  rts

; $08:C593: the script stepper of D+$40-D+$42 (table at $C5C6).
  at $C593
r_C593:
  lda $40
  beq @done
  named $C597
  bpl @count
  named $C599
  and #$7F
  sta $40
  lda #$01
  sta $41
  ldx #$D914
  stx $42
  lda #$82
  sta $50
  named $C5AA
@count:
  dec $41
  bne @done
  named $C5AE
  lda #$00
  xba
  ldy $42
  lda a:$0000,y
  bmi @delay
  named $C5B8
  tax
  named $C5B9
  jmp ($C5C6,x)
  named $C5BC
@delay:
  and #$7F
  sta $41
  iny
  sty $42
  stz $50
  named $C5C5
@done:
  rts
  named $C5C6
  .word $C605, $C5F3, $C5E8, $C5DC, $C5D0
; $08:C5D0: command $08 arms the wait flag D+$50.
  named $C5D0
r_C5D0:
  iny
  sty $42
  lda #$01
  sta $41
  lda #$82
  sta $50
  named $C5DB
  rts
; $08:C5DC: command $06 waits for the flag to clear.
  named $C5DC
r_C5DC:
  lda $50
  bne @held
  named $C5E0
  iny
  sty $42
  named $C5E3
@held:
  lda #$01
  sta $41
  named $C5E7
  rts
; $08:C5E8: command $04: D+$55 := the next byte.
  named $C5E8
r_C5E8:
  iny
  lda a:$0000,y
  iny
  sty $42
  sta $55
  bra $C5AE
; $08:C5F3: command $02: D+$51 and D+$53 := the next word.
  named $C5F3
r_C5F3:
  rep #$20
.a16
  iny
  lda a:$0000,y
  iny
  iny
  sty $42
  sta $51
  sta $53
  sep #$20
.a8
  bra $C5AE
; $08:C605: command $00 stops the script.
  named $C605
r_C605:
  stz $40
  named $C607
  rts

; $08:C608: the script stepper of D+$30-D+$32 (table at $C62E).
  named $C608
r_C608:
  lda $30
  beq @done
  named $C60C
  bpl @count
  named $C60E
  and #$7F
  sta $30
  bra $C618
  named $C614
@count:
  dec $31
  bne @done
  named $C618
  lda #$00
  xba
  ldy $32
  lda a:$0000,y
  bmi @delay
  named $C622
  tax
  named $C623
  jmp ($C62E,x)
  named $C626
@delay:
  and #$7F
  sta $31
  iny
  sty $32
  named $C62D
@done:
  rts
  named $C62E
  .word $C691, $C685, $C679, $C654, $C648, $C660, $C63C
; The store commands: each reads its operands, stores, and fetches the next
; byte in the same call.
  named $C63C
r_C63C:
  iny
  lda a:$0000,y
  iny
  sta $0762
  sty $32
  bra $C618
  named $C648
r_C648:
  iny
  lda a:$0000,y
  iny
  sty $32
  sta $0765
  bra $C618
  named $C654
r_C654:
  iny
  lda a:$0000,y
  iny
  sty $32
  sta $0764
  bra $C618
  named $C660
r_C660:
  iny
  lda a:$0000,y
  iny
  and $0763
  sta $0763
  lda a:$0000,y
  iny
  ora $0763
  sta $0763
  sty $32
  bra $C618
  named $C679
r_C679:
  iny
  lda a:$0000,y
  iny
  sty $32
  sta $0761
  bra $C618
  named $C685
r_C685:
  iny
  lda a:$0000,y
  iny
  sty $32
  sta $0760
  bra $C618
; $08:C691: command $00 stops the script.
  named $C691
r_C691:
  stz $30
  named $C693
  rts

; $08:C694: the updater of D+$60: every D+$63 calls the phase D+$62 flips
; and the transfer record of its phase is written ($C6C6 or $C6C1).
  named $C694
r_C694:
  lda $60
  beq @done
  named $C698
  bpl @count
  named $C69A
  and #$7F
  sta $60
  lda #$01
  sta $61
  stz $62
  lda #$20
  sta $63
  named $C6A8
@count:
  dec $61
  bne @done
  named $C6AC
  lda $62
  eor #$01
  sta $62
  bne @one
  named $C6B4
  jsr $C6C6
  named $C6B7
  bra @reload
  named $C6B9
@one:
  jsr $C6C1
  named $C6BC
@reload:
  lda $63
  sta $61
  named $C6C0
@done:
  rts
; $08:C6C1 and $08:C6C6: the transfer record at $037D-$0387 of $7F:0080
; bytes from $7E:$4E80, VRAM $5700 or $5500.
  named $C6C1
r_C6C1:
  ldx #$5700
  bra $C6C9
  named $C6C6
r_C6C6:
  ldx #$5500
  named $C6C9
  stx $0382
  ldy #$4E80
  sty $0380
  lda #$7E
  sta $0384
  ldy #$0080
  sty $0385
  lda #$7F
  sta $0387
  lda #$80
  sta $037F
  sta $037D
  named $C6EA
  rts

; $08:C6EB: the updater of D+$20: the value D+$22 steps down to 1, each
; value written with $20, $40 and $80 into $0771-$0773; every second call
; while it is $11 or more.
  named $C6EB
r_C6EB:
  lda $20
  beq @done
  named $C6EF
  bmi @start
  named $C6F1
  dec $21
  bne @done
  named $C6F5
@step:
  lda $22
  ora #$20
  sta $0771
  lda $22
  ora #$40
  sta $0772
  lda $22
  ora #$80
  sta $0773
  lda #$80
  sta $0770
  lda $22
  dec a
  beq @last
  named $C714
  sta $22
  inc $21
  cmp #$11
  bcc @ret
  named $C71C
  inc $21
  named $C71E
@ret:
  rts
  named $C71F
@last:
  stz $20
  named $C721
@done:
  rts
  named $C722
@start:
  and #$7F
  sta $20
  bra @step

; $08:C728: the mode dispatcher of D+$10: a start request (bit 7) runs the
; mode's start routine (table $C73B), a running mode its step dispatcher
; (table $C741, the last three words of $C73B).
  named $C728
r_C728:
  lda #$00
  xba
  lda $10
  bpl @running
  named $C72F
  and #$7F
  sta $10
  tax
  named $C734
  jmp ($C73B,x)
  named $C737
@running:
  tax
  named $C738
  jmp ($C741,x)
  named $C73B
  .word $0000, $C86E, $C747
  named $C741
  .word $C79D, $C7AB, $C79E
; $08:C747: the start of mode 4.
  named $C747
r_C747:
  ldx #$2080
  stx $0770
  ldx #$8040
  stx $0772
  ldx #$0057
  stx $0714
  lda #$02
  sta $070F
  ldx #$0107
  stx $0760
  ldx #$7302
  stx $0762
  lda #$01
  sta $11
  stz $12
  stz $13
  stz $14
  lda #$82
  sta $60
  stz $20
  stz $30
  stz $40
  stz $50
  lda #$0F
  sta $2100
  lda #$80
  sta $0322
  sta $0323
  sta $0324
  sta $0325
  lda #$F0
  sta $0326
  ldx #$017F
  stx $15
; $08:C79D: the end of $C747, also the entry of mode 0.
  named $C79D
r_C79D:
  rts
; $08:C79E and $08:C7AB: the step dispatchers of modes 4 and 2 (the step
; index D+$13 as a word).
  named $C79E
r_C79E:
  ldx $13
  named $C7A0
  jmp ($C7A3,x)
  named $C7A3
  .word $C7FF, $C7BE, $C7F4, $C7DD
  named $C7AB
r_C7AB:
  ldx $13
  named $C7AD
  jmp ($C7B0,x)
  named $C7B0
  .word $C85C, $C83F, $C7CB, $C7FF, $C7BE, $C7F4, $C7DD
; The steps; each moves the index on by 2 through the tail $C869.
  named $C7BE
r_C7BE:
  lda #$71
  sta $0322
  lda #$80
  tsb $0326
  jmp $C869
  named $C7CB
r_C7CB:
  ldx #$017F
  stx $15
  lda #$6C
  sta $0322
  lda #$80
  tsb $0326
  jmp $C869
; $08:C7DD: the last step: once $0049 is clear the mode ends.
  named $C7DD
r_C7DD:
  lda a:$0049
  bne @wait
  named $C7E2
  lda $17
  sta $12
  stz $10
  ldx #$0305
  stx $0760
  lda #$91
  sta $0327
  named $C7F3
@wait:
  rts
; $08:C7F4: counts D+$15 down, then $0049 := $82.
  named $C7F4
r_C7F4:
  dec $15
  bne $C86D
  named $C7F8
  lda #$82
  sta a:$0049
  bra $C869
; $08:C7FF: waits for a pending flag ($C285) while the word D+$15 counts
; down; when it runs out the mode skips to its last step.
  named $C7FF
r_C7FF:
  jsr $C285
  named $C802
  bne @count
  named $C804
  lda #$80
  sta $0322
  lda #$80
  tsb $0326
  lda #$06
  sta $63
  lda #$84
  sta $0BB0
  lda #$68
  sta $15
  lda #$80
  sta $17
  bra $C869
  named $C821
@count:
  ldx $15
  dex
  stx $15
  bne $C86D
  named $C828
  lda #$01
  sta $17
  stz $11
  stz $60
  lda #$82
  sta a:$0049
  inc $13
  inc $13
  inc $13
  inc $13
  bra $C869
; $08:C83F: waits for D+$40 to clear.
  named $C83F
r_C83F:
  lda $40
  bne $C86D
  named $C843
  lda #$82
  sta $60
  lda #$07
  sta $0760
  lda #$01
  sta $11
  ldx #$0001
  stx $15
  lda #$41
  tsb $0327
  bra $C869
; $08:C85C: waits for D+$20 to clear, then runs on into the tail.
  named $C85C
r_C85C:
  lda $20
  bne $C86D
  named $C860
  ldy #$D8F6
  sty $32
  lda #$82
  sta $30
  named $C869
  inc $13
  inc $13
  named $C86D
  rts
; $08:C86E: the start of mode 2: clears D+$11-D+$90, then its variables.
  named $C86E
r_C86E:
  ldx #$0080
  lda #$00
  named $C873
@clear:
  sta $10,x
  dex
  bne @clear
  named $C878
  lda #$1F
  sta $22
  ldx #$0000
  stx $0714
  lda #$02
  sta $070F
  ldx #$0002
  stx $0760
  ldx #$7302
  stx $0762
  ldx #$0000
  stx $11
  stx $13
  stz $12
  stz $14
  stz $30
  stz $50
  stz $60
  lda #$82
  sta $20
  sta $40
  named $C8AA
  rts

; $08:C8AB (behind slot $8038): saves DB and D, sets DB = $08 and D = $0C00,
; fills $7E:6000 with $0400 words of $1FFF and runs on into $C8C3.
  at $C8AB
r_C8AB:
  phb
  phd
  phk
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  rep #$20
.a16
  lda #$1FFF
  ldx #$6000
  ldy #$0400
  named $C8C0
  jsr $C940
; $08:C8C3: fills $7E:5000 with $1CFF, runs three command streams of $C433
; into the two buffers, copies both to VRAM by DMA channel 0 and returns to
; the caller whose D and DB lie on the stack.
  named $C8C3
r_C8C3:
  ldx #$5000
  ldy #$0400
  lda #$1CFF
  named $C8CC
  jsr $C940
  named $C8CF
  ldy #$A61A
  lda #$0028
  sta $03
  stz $05
  ldx #$5612
  stx $00
  named $C8DE
  jsl $08C433
  named $C8E2
  sep #$20
.a8
  lda #$28
  ldy #$A620
  sta $03
  ldx #$5516
  stx $00
  named $C8F0
  jsl $08C433
  named $C8F4
  lda #$28
  sta $03
  stz $05
  ldy #$A63B
  ldx #$6104
  stx $00
  named $C902
  jsl $08C433
  named $C906
  ldy #$1801
  sty $4300
  lda #$7E
  sta $4304
  lda #$01
  ldx #$4C00
  stx $2116
  ldy #$5000
  sty $4302
  ldx #$0800
  stx $4305
  sta $420B
  ldx #$5800
  stx $2116
  ldy #$6000
  sty $4302
  ldx #$0800
  stx $4305
  sta $420B
  pld
  plb
  named $C93F
  rtl

; $08:C940: Y copies of the 16-bit A at $7E:X upward (Y = 0: 65536).
  at $C940
r_C940:
.a16
@fill:
  sta $7E0000,x
  inx
  inx
  dey
  bne @fill
  named $C949
  rts
.a8

; ---------------------------------------------------------------------------
; $08:C94A (behind slot $8035): counts the delay $0CE4 down and, when it
; runs out, saves DB and D, sets DB = $08 and D = $0C00 and continues at
; the state of D+$E0 (table at $C964).
  named $C94A
r_C94A:
  lda a:$005B
  bne @rtl
  named $C94F
  dec a:$0CE4
  bne @rtl
  named $C954
  phb
  phd
  phk
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  ldx $E0
  named $C960
  jmp ($C964,x)
  named $C963
@rtl:
  rtl
  named $C964
  .word $CA78, $CA5A, $CA3C, $C96C

; The step dispatchers of states 6, 4 and 2 (the step index D+$E2) and
; their steps; a step returns to the slot's caller, pulling the D and DB
; the slot pushed, mostly through the common ending $CD0E.
  named $C96C
r_C96C:
  ldx $E2
  named $C96E
  jmp ($C971,x)
  named $C971
  .word $C9D7, $CC25, $C9B6, $C979
; $08:C979: the level D+$E6 rises by 4 into $0771-$0773 until it would
; reach $1F; then the state goes back to 0.
  named $C979
r_C979:
  lda #$04
  sta $E4
  lda $E6
  inc a
  inc a
  inc a
  inc a
  cmp #$1F
  bcs @reset
  named $C987
  sta $E6
  clc
  adc #$20
  sta $0771
  adc #$20
  sta $0772
  adc #$40
  sta $0773
  lda #$80
  sta $0770
  bra @leave
  named $C9A0
@reset:
  ldx #$0000
  stx $E0
  stx $E2
  stz $E4
  lda #$24
  sta $0324
  lda #$20
  tsb $0326
  named $C9B3
@leave:
  pld
  plb
  named $C9B5
  rtl
; $08:C9B6: the next record of the word list into $0580 each call; at its
; end the step moves on.
  named $C9B6
r_C9B6:
  jsr $CBA3
  named $C9B9
  beq @end
  named $C9BB
  lda #$80
  sta a:$0048
  lda #$08
  sta $E4
  pld
  plb
  named $C9C6
  rtl
  named $C9C7
@end:
  lda #$FF
  sta $E6
  lda #$21
  tsb $0327
  lda #$01
  sta $E4
  jmp $CD0E
; $08:C9D7: OBSEL and the colour bytes, the first record of the list $A7CD,
; the block $10:8012 unpacked and uploaded to VRAM $6000, the record
; tables of $CC54.
  named $C9D7
r_C9D7:
  stz a:$0040
  lda #$EA
  sta $0323
  lda #$40
  tsb $0326
  lda #$23
  sta $2101
  ldx #$3000
  stx $0762
  lda #$20
  sta $0771
  lda #$40
  sta $0772
  lda #$80
  sta $0773
  sta $0770
  ldx #$A7CD
  stx $E6
  named $CA06
  jsr $CBA3
  named $CA09
  lda #$80
  sta a:$0048
  lda #$10
  ldx #$8012
  named $CA13
  jsl $018006
  named $CA17
  ldy #$1801
  sty $4300
  ldy #$6000
  sty $2116
  named $CA23
  jsr $CB2A
  named $CA26
  jsr $CC54
  named $CA29
  sep #$20
  lda #$80
  sta a:$0047
  lda #$02
  sta a:$0040
  lda #$40
  sta $E4
  jmp $CD0E
  named $CA3C
r_CA3C:
  ldx $E2
  named $CA3E
  jmp ($CA41,x)
  named $CA41
  .word $CA4B, $CC25, $CBF0, $CBE4, $CBC8
; $08:CA4B and $08:CA69: the upload of the next record of D+$EE and the
; hand-over to $01:F800, $098A from $0078 or $0080.
  named $CA4B
r_CA4B:
  stz a:$0040
  ldy #$0078
  sty $EC
  lda #$40
  sta $E4
  jmp $CCA9
  named $CA5A
r_CA5A:
  ldx $E2
  named $CA5C
  jmp ($CA5F,x)
  named $CA5F
  .word $CA69, $CC25, $CBF0, $CBE4, $CBC8
  named $CA69
r_CA69:
  stz a:$0040
  ldx #$0080
  stx $EC
  lda #$40
  sta $E4
  jmp $CCA9

; $08:CA78: continues at the sub-state of D+$E2 (table at $CA7D).
  at $CA78
r_CA78:
  ldx $E2
  named $CA7A
  jmp ($CA7D,x)
  named $CA7D
  .word $CA9A, $CA89, $CC25, $CBF0, $CBE4, $CBC8

; $08:CA89: $0324 := $EB, bit 5 of $0326; the delay $38.
  named $CA89
r_CA89:
  lda #$EB
  sta $0324
  lda #$20
  tsb $0326
  lda #$38
  sta $E4
  jmp $CD0E

; $08:CA9A: the set-up of sub-state 0: variables, OBSEL and VMAIN, the
; channel-4 image, a block unpacked by $01:8006 and copied to VRAM $6000 by
; $CB2A, then $00:FFA3 and $01:F800; the delay 8 and the next sub-state.
  at $CA9A
r_CA9A:
  stz a:$0040
  stz a:$0327
  lda #$A4
  sta a:$0328
  lda #$F0
  sta a:$0323
  lda #$03
  sta $2101
  lda #$80
  sta $2115
  lda #$10
  sta a:$0760
  stz a:$0761
  stz a:$0762
  lda #$B0
  sta a:$0763
  ldx #$5F3F
  stx a:$0771
  lda #$9F
  sta a:$0773
  lda #$80
  sta a:$0770
  named $CAD4
  jsr $CC31
  named $CAD7
  jsr $CB06
  named $CADA
  stz a:$0744
  lda #$32
  sta a:$0745
  ldx #$0D00
  stx a:$0746
  stz a:$0748
  ldx #$0078
  stx $EC
  ldx #$A76D
  stx $E8
  ldx #$A779
  stx $E6
  ldx #$A770
  stx $EE
  lda #$08
  sta $E4
  jmp $CCA9

; $08:CB06: the HDMA line table at $0D00: 40 lines of $FF, then 32 lines
; of $FF down to $E0, then the end mark.
  named $CB06
r_CB06:
  ldx #$0D00
  lda #$28
  sta a:$0000,x
  inx
  lda #$A0
  sta a:$0001,x
  lda #$FF
  sta a:$0000,x
  inx
  inx
  ldy #$0020
  named $CB1E
@line:
  sta a:$0000,x
  dec a
  inx
  dey
  bne @line
  named $CB26
  stz a:$0000,x
  named $CB29
  rts
; $08:CB2A: X bytes (0: 65536) from $7F:8000 over DMA channel 0, with the
; caller's DMAP0, BBAD0 and VMADD.
  named $CB2A
r_CB2A:
  ldy #$8000
  sty $4302
  lda #$7F
  sta $4304
  stx $4305
  lda #$01
  sta $420B
  named $CB3D
  rts
; $08:CB3E: four rows of four records from $0100 + X: first words $C080 +
; $0800 per row + 8 per record, second words $0900 counting up.
  named $CB3E
r_CB3E:
.a16
  ldy #$0004
  sty $E4
  ldy #$0900
  sty $E8
  lda #$C080
  sta $EC
  named $CB4D
@row:
  ldy #$0004
  named $CB50
@record:
  sta $0100,x
  clc
  adc #$0008
  sta $EA
  lda $E8
  sta $0102,x
  inc $E8
  inx
  inx
  inx
  inx
  ; One byte here is not described; a filler that changes nothing stands
  ; there.
  nop
  lda $EA
  dey
  bne @record
  named $CB6A
  lda $EC
  clc
  adc #$0800
  sta $EC
  dec $E4
  bne @row
  named $CB76
  rts
; $08:CB77: rows of records from $0100 + X: first words from A, + $20 per
; record and + $2000 per row, second words from the list at DB:Y.
  named $CB77
r_CB77:
  sta $E8
  named $CB79
@record:
  sta $0100,x
  clc
  adc #$0020
  sta $EE
  lda a:$0000,y
  iny
  iny
  sta $0102,x
  inx
  inx
  inx
  inx
  lda $EE
  dec $EC
  bne @record
  named $CB94
  lda $E4
  sta $EC
  lda $E8
  clc
  adc #$2000
  dec $EA
  bne r_CB77
  named $CBA2
  rts
; $08:CBA3: the next record of the word list at D+$E6 into $0580 from the
; top down; Z set when the list has ended.
  named $CBA3
r_CBA3:
  rep #$20
  ldy $E6
  lda a:$0000,y
  beq @end
  named $CBAC
  iny
  iny
  sta $E6
  ldx #$001E
  named $CBB3
@copy:
  lda a:$0000,y
  sta $0580,x
  iny
  iny
  dex
  dex
  dec $E6
  dec $E6
  bpl @copy
  named $CBC3
  sty $E6
  named $CBC5
@end:
  sep #$20
.a8
  named $CBC7
  rts
; $08:CBC8: the last step: once $0049 is clear, the DMA enables and the
; step index go to 0 and the next state follows.
  named $CBC8
r_CBC8:
  lda a:$0049
  bne @wait
  named $CBCD
  stz $070C
  ldx #$0000
  stx $070D
  stx $420B
  stx $E2
  inc $E0
  inc $E0
  named $CBDF
@wait:
  inc $E4
  pld
  plb
  named $CBE3
  rtl
; $08:CBE4: $0049 := $82; the delay 1.
  named $CBE4
r_CBE4:
  lda #$82
  sta a:$0049
  lda #$01
  sta $E4
  jmp $CD0E
; $08:CBF0: the next stream of D+$E6 to $01:F800 with $098A from D+$EC.
  named $CBF0
r_CBF0:
  phb
  phk
  plb
  stz $098C
  ldy #$0080
  sty $0988
  ldy $EC
  sty $098A
  ldx $E6
  ldy a:$0000,x
  inx
  inx
  stx $E6
  phd
  named $CC0B
  jsl $01F800
  named $CC0F
  pld
  plb
  dec $0323
  lda #$40
  tsb $0326
  lda #$80
  sta a:$0047
  lda #$0C
  sta $E4
  jmp $CD0E
; $08:CC25: $0045 := $8F; the delay $0C.
  named $CC25
r_CC25:
  lda #$8F
  sta a:$0045
  lda #$0C
  sta $E4
  jmp $CD0E
; $08:CC31: clears the buffer at $0580 and copies the zero-ended list at
; $A887 to $05A0 on.
  named $CC31
r_CC31:
  rep #$20
.a16
  ldx #$001E
  named $CC36
@clear:
  stz $0580,x
  dex
  dex
  bpl @clear
  named $CC3D
  ldy #$00A0
  ldx #$A887
  named $CC43
@copy:
  lda a:$0000,x
  beq @done
  named $CC48
  inx
  inx
  sta $0500,y
  iny
  iny
  bra @copy
  named $CC51
@done:
  sep #$20
.a8
  named $CC53
  rts
; $08:CC54: the record table at $0100: $00:FFA3, two row builds from the
; list at $A785, record 32's first word $E0E0, the grid build, and the
; bytes at $0300; returns with 16-bit A.
  named $CC54
r_CC54:
  jsl $00FFA3
  named $CC58
  rep #$20
.a16
  ldx #$0000
  lda #$0005
  sta $EA
  lda #$0004
  sta $E4
  sta $EC
  ldy #$A785
  lda #$0040
  named $CC6F
  jsr $CB77
  named $CC72
  lda #$0002
  sta $EA
  lda #$0008
  sta $E4
  sta $EC
  lda #$A000
  named $CC81
  jsr $CB77
  named $CC84
  ldy #$E0E0
  sty $0180
  named $CC8A
  jsr $CB3E
  named $CC8D
  lda #$AAAA
  sta $0300
  sta $0302
  sta $0304
  sta $0306
  lda #$00A8
  sta $0308
  stz $030A
  stz $030C
  named $CCA8
  rts
.a8

; The shared tail of $CA9A ($CCBA is an entry of the bank's first half).
  at $CCA9
  ldy $EE
  lda a:$0000,y
  iny
  ldx a:$0000,y
  iny
  iny
  sty $EE
  named $CCB6
  jsl $018006
  named $CCBA
  ldy #$1801
  sty $4300
  ldy #$6000
  sty $2116
  named $CCC6
  jsr $CB2A
  named $CCC9
  jsl $00FFA3
  named $CCCD
  phb
  phk
  plb
  stz a:$098C
  ldy #$0080
  sty a:$0988
  ldy $EC
  sty a:$098A
  ldx $E8
  lda a:$0000,x
  sta a:$0984
  inx
  stx $E8
  stz a:$0985
  ldx $E6
  ldy a:$0000,x
  inx
  inx
  stx $E6
  phd
  named $CCF6
  jsl $01F800
  named $CCFA
  pld
  plb
  lda #$80
  sta a:$0048
  sta a:$0047
  lda #$10
  sta a:$070C
  lda #$02
  sta a:$0040
; The common ending of a step: the next step, then back to the slot's
; caller.
  named $CD0E
  inc $E2
  inc $E2
  pld
  plb
  named $CD14
  rtl

; ---------------------------------------------------------------------------
; $08:CD15 (behind slot $8029): the request byte of the direct page $1000
; starts the refresh, layout A or layout B, or runs the paced four-phase
; cycle; transfers go through the list $CF79 fills and the flag $037D.
  at $CD15
r_CD15:
  lda a:$005B
  bne @rtl
  named $CD1A
  lda a:$037D
  bne @rtl
  named $CD1F
  phb
  phd
  phk
  plb
  lda #$10
  xba
  lda #$00
  tcd
  lda $00
  beq @leave
  named $CD2D
  bpl @paced
  named $CD2F
  and #$7F
  sta $00
  beq @refresh
  named $CD35
  cmp #$02
  bne @layout_b
  named $CD39
  jmp @layout_a
; Layout B: the count from $CE78, the fill loop, the stream, the transfer.
  named $CD3C
@layout_b:
  jsr $CE78
  named $CD3F
  stz $03
  lda $02
  asl a
  clc
  adc #$02
  sta $02
  rep #$20
.a16
  lda $02
  sta $06
  ldx #$0010
  named $CD52
@fill:
  beq @filled
  named $CD54
  jsr $D030
  named $CD57
  dec $06
  bra @fill
  named $CD5B
@filled:
  sep #$20
.a8
  ldx $04
  ldy #$1011
  sty $05
  lda #$29
  sta $08
  stz $0B
  stz $0C
  named $CD6C
  jsr $CEA0
  named $CD6F
  ldx #$1011
  stx $09
  ldx #$4CD3
  stx $07
  ldx #$0020
  stx $05
  named $CD7E
  jsr $CF79
  named $CD81
  lda #$80
  sta a:$037D
  named $CD86
@leave:
  pld
  plb
  named $CD88
@rtl:
  rtl
; The refresh: the last list again, from $1011 or $5166 by the byte at
; $08:0001.
  named $CD89
@refresh:
  lda $02
  beq @leave
  named $CD8D
  ldx #$4CB3
  lda a:$0001
  bpl @vram
  named $CD95
  ldx #$4CD3
  named $CD98
@vram:
  stx $07
  stz $00
  bra @odd_form
; The paced cycle.
  named $CD9E
@paced:
  cmp #$04
  beq @leave
  named $CDA2
  lda $0C
  bne @pause
  named $CDA6
@count:
  dec $03
  bne @leave
  named $CDAA
  ldx #$4CB3
  stx $07
  lda $04
  lsr a
  bcc @even
  named $CDB4
  bne @odd_late
  named $CDB6
  inc $04
  lda #$06
  bra @odd_count
  named $CDBC
@odd_late:
  stz $04
  lda #$20
  named $CDC0
@odd_count:
  sta $03
; The request tail: the odd form ($7E:5166, step $40), the even form
; ($00:1011, step $20), then the list and the flag.
  named $CDC2
@odd_form:
  ldx #$0040
  stx $05
  lda #$7E
  sta $0B
  ldx #$5166
  bra @post
  named $CDD0
@even:
  bne @even_late
  named $CDD2
  inc $04
  lda #$28
  bra @even_form
  named $CDD8
@even_late:
  inc $04
  lda #$0C
  named $CDDC
@even_form:
  sta $03
  ldx #$0020
  stx $05
  stz $0B
  ldx #$1011
  named $CDE8
@post:
  stx $09
  named $CDEA
  jsr $CF79
  named $CDED
  lda #$80
  sta a:$037D
  named $CDF2
@tail_leave:
  pld
  plb
  named $CDF4
  rtl
; The pause byte D+$0C: $01-$7F pause, $80 resets the cycle, $81-$FF count
; on an even phase and drop bit 7 on an odd one. Each of these ends at the
; request tail's PLD, which so starts a group of its own.
  named $CDF5
@pause:
  bpl @tail_leave
  named $CDF7
  cmp #$80
  bne @pause_high
; $80: D+$0C := 0 and D+$04 := 3 here, the countdown 1 at $CE10.
  named $CDFB
  stz $0C
  lda #$03
  sta $04
  bra @reset_count
  named $CE03
@pause_high:
  lda $04
  lsr a
  bcc @count
  named $CE08
  lda $0C
  and #$7F
  sta $0C
  bra @tail_leave
  named $CE10
@reset_count:
  lda #$01
  sta $03
  bra @tail_leave
; Layout A: the frame rows, the stream at $1033, the count.
  named $CE16
@layout_a:
  jsr $CE78
  named $CE19
  rep #$20
.a16
  ldx #$0010
  lda #$0018
  sta $00,x
  inx
  lda #$2CA2
  named $CE27
  jsr $CFE9
  named $CE2A
  ldx #$0030
  named $CE2D
  jsr $D013
  named $CE30
  lda #$0018
  sta $00,x
  sta $20,x
  lda #$2CA4
  sta $01,x
  sta $21,x
  inc a
  sta $17,x
  inc a
  sta $37,x
  inx
  named $CE45
  jsr $CFFF
  named $CE48
  inx
  named $CE49
  jsr $CFFF
  named $CE4C
  jsr $D013
  named $CE4F
  lda #$0018
  sta $00,x
  inx
  lda #$2CA7
  named $CE58
  jsr $CFE9
  named $CE5B
  ldx $04
  ldy #$1033
  sty $05
  lda #$2900
  sta $07
  stz $0B
  stz $0C
  named $CE6B
  jsr $CEA0
  named $CE6E
.a8
  lda $02
  asl a
  adc #$04
  sta $02
  pld
  plb
  named $CE77
  rtl

; $08:CE78: the stream of the request: the word table at $BAD7 (by
; $0600) gives a table of stream words (by D+$02); the stream's first byte
; becomes the count D+$02 and the address after it the offset D+$04.
  named $CE78
r_CE78:
  stz $0C
  stz $03
  asl $02
  lda #$00
  xba
  lda a:$0600
  asl a
  rep #$21
.a16
  adc #$BAD7
  tax
  lda a:$0000,x
  adc $02
  tax
  lda a:$0000,x
  tax
  sep #$20
.a8
  lda a:$0000,x
  sta $02
  inx
  stx $04
  named $CE9F
  rts

; $08:CEA0: the command interpreter of $CD15: the command byte at DB:X
; picks its handler by the high nibble itself (table at $CEBA, even nibbles
; only); the handlers write cells at DB:Y and DB:Y+$20 and come back here.
  at $CEA0
r_CEA0:
  sep #$20
  lda a:$0000,x
  and #$0F
  sta $09
  lda #$00
  xba
  lda a:$0000,x
  inx
  stx $03
  lsr a
  lsr a
  lsr a
  lsr a
  tax
  named $CEB7
  jmp ($CEBA,x)
  named $CEBA
  .word $CF72, $CF58, $CF50, $CF3B, $CF1B, $CF4A, $CEE2, $CECA

; $08:CECA: command $Ec: bit 0 of the high byte D+$08 := (c != 0).
  named $CECA
r_CECA:
  lda $09
  beq @clear
  named $CECE
  ldx $03
  lda $08
  ora #$01
  sta $08
  bra r_CEA0
  named $CED8
@clear:
  ldx $03
  lda $08
  and #$FE
  sta $08
  bra r_CEA0

; $08:CEE2: command $Cc: the line's header byte; c != 0 steps the line by
; $20, c = 0 writes twice the cell count and starts a new line.
  named $CEE2
r_CEE2:
  lda $09
  bne @step
  named $CEE6
  lda $0B
  bne @count
  named $CEEA
  lda #$01
  named $CEEC
@count:
  asl a
  ldx $05
  dex
  sta a:$0000,x
  sta a:$0020,x
  stz $0B
  rep #$20
  ldx $03
  bra r_CF3E
.a8
  named $CEFE
@step:
  clc
  lda #$02
  ldx $05
  dex
  sta a:$0000,x
  stz $0B
  dec $02
  rep #$20
.a16
  lda $05
  adc #$0020
  tay
  sta $05
  ldx $03
  ; One byte here is not described; a filler that changes nothing stands
  ; there.
  nop
  jmp r_CEA0
.a8

; $08:CF1B: command $8c: one cell per data byte.
  named $CF1B
r_CF1B:
  ldx $03
  named $CF1D
@copy:
  lda a:$0000,x
  inx
  sta $07
  rep #$20
.a16
  lda $07
  sta a:$0000,y
  inc a
  sta a:$0020,y
  iny
  iny
  inc $0B
  sep #$20
.a8
  dec $09
  bne @copy
  named $CF38
  jmp r_CEA0

; $08:CF3B: command $6c: a run, then a new line.
  named $CF3B
r_CF3B:
  jsr $CFC3
  named $CF3E
r_CF3E:
.a16
  lda $05
  clc
  adc #$0040
  tay
  sta $05
  jmp r_CEA0
.a8

; $08:CF4A: command $Ac: a new line.
  named $CF4A
r_CF4A:
  rep #$20
  ldx $03
  bra r_CF3E

; $08:CF50: command $4c: a run.
  named $CF50
r_CF50:
  jsr $CFC3
  named $CF53
  ldx $03
  jmp r_CEA0

; $08:CF58: command $2c: skip c cells.
  named $CF58
r_CF58:
  lda #$00
  xba
  lda $09
  clc
  adc $0B
  sta $0B
  lda $09
  asl a
  rep #$21
.a16
  sta $09
  tya
  adc $09
  tay
  ldx $03
  jmp r_CEA0
.a8

; $08:CF72: the end command: D+$03/D+$04 := $0001.
  named $CF72
r_CF72:
  lda #$01
  sta $03
  stz $04
  named $CF78
  rts

; $08:CF79: D+$02 entries of the VRAM transfer list from $037F on: VMAIN
; $80, the VRAM word D+$07 ($20 more each), the source D+$09 (D+$05 more
; each) in bank D+$0B, the byte count from the row header D+$10 + $20n;
; then the end byte $7F.
  at $CF79
r_CF79:
  ldx #$0000
  ldy #$0000
  lda #$00
  xba
  lda $02
  sta $0D
  named $CF86
@entry:
  lda #$80
  sta $037F,y
  lda $0B
  sta $0384,y
  lda #$00
  xba
  lda $10,x
  rep #$21
.a16
  sta $0385,y
  lda $07
  sta $0380,y
  adc #$0020
  sta $07
  lda $09
  sta $0382,y
  adc $05
  sta $09
  tya
  adc #$0008
  tay
  txa
  adc #$0020
  tax
  sep #$20
.a8
  dec $0D
  bne @entry
  named $CFBD
  lda #$7F
  sta $037F,y
  named $CFC2
  rts

; $08:CFC3: the run writer: the next stream byte of D+$03 at D+$07, then
; D+$09 cells (0: 65536) of the word D+$07 counting up by 2, at DB:Y and
; DB:Y+$20; returns with 16-bit A.
  at $CFC3
r_CFC3:
  ldx $03
  lda a:$0000,x
  inx
  stx $03
  sta $07
  lda #$00
  xba
  lda $09
  tax
  rep #$20
.a16
  lda $07
  named $CFD7
@run:
  sta a:$0000,y
  inc a
  sta a:$0020,y
  inc a
  iny
  iny
  inc $0B
  dex
  bne @run
  named $CFE6
  ldx $03
  named $CFE8
  rts

; The row fillers, each with 16-bit A. $08:CFE9: A, ten words A + 1 and
; A OR $4000 from D+X; X moves on by 22.
  named $CFE9
r_CFE9:
.a16
  sta $00,x
  inc a
  inx
  inx
  ldy #$000A
  named $CFF1
@middle:
  sta $00,x
  inx
  inx
  dey
  bne @middle
  named $CFF8
  dec a
  ora #$4000
  sta $00,x
  named $CFFE
  rts
; $08:CFFF: ten words $28FF from D+X+2; X moves on by 31.
  named $CFFF
r_CFFF:
  lda #$28FF
  ldy #$000A
  named $D005
@fill:
  sta $02,x
  inx
  inx
  dey
  bne @fill
  named $D00C
  txa
  clc
  adc #$000B
  tax
  named $D012
  rts
; $08:D013: D+$02 rows, each the byte $18, the word $2CA4, ten words $28FF
; and the word $6CA4, 32 bytes apart.
  named $D013
r_D013:
  lda $02
  sta $06
  named $D017
@row:
  beq $D012
  named $D019
  lda #$0018
  sta $00,x
  inx
  lda #$2CA4
  sta $00,x
  ora #$4000
  sta $16,x
  named $D029
  jsr $CFFF
  named $D02C
  dec $06
  bra @row
; $08:D030: eleven words $28FF from D+X+1; X moves on by 32.
  named $D030
r_D030:
  lda #$28FF
  ldy #$000B
  named $D036
@fill:
  sta $01,x
  inx
  inx
  dey
  bne @fill
  named $D03D
  txa
  clc
  adc #$000A
  tax
  named $D043
  rts
.a8

; ---------------------------------------------------------------------------
; $08:D044: serves the request byte $0670 (slot $8023 jumps here). Returns
; by RTL: it is reached by JSL through the slot.
  at $D044
r_D044:
  lda a:$005B
  named $D047
  bne @done
  named $D049
  lda $0670
  beq @done
  named $D04E
  phb
  phd
  phk
  plb
  lda #$06
  xba
  lda #$00
  tcd
  named $D058
  jsr $D061
  named $D05B
  jsr $D575
  named $D05E
  pld
  plb
  named $D060
@done:
  rtl

; $08:D061: dispatches the request byte D+$70 through $D074 (new) or $D080
; (served).
  named $D061
r_D061:
  lda #$00
  xba
  lda $70
  bpl @served
  named $D068
  and #$7F
  sta $70
  tax
  named $D06D
  jmp ($D074,x)
  named $D070
@served:
  tax
  named $D071
  jmp ($D080,x)
; The table of new requests; its last six entries are the table of served
; ones at $D080.
  named $D074
  .word $0000, $D162, $D105, $D094, $D090, $D08C
  named $D080
  .word $0000, $D309, $D093, $D093, $D093, $D093

; $08:D08C and $08:D090 call the string writers $D48B and $D4AF; $D093
; only returns.
  named $D08C
r_D08C:
  jsr $D48B
  named $D08F
  rts
  named $D090
r_D090:
  jsr $D4AF
  named $D093
r_D093:
  rts

; $08:D094: builds the $7E:6000 map and uploads it.
  named $D094
r_D094:
  rep #$20
.a16
  lda #$0800
  named $D099
  jsr $D6C9
  named $D09C
  jsr $D481
  named $D09F
  jsr $D5A6
  named $D0A2
  lda #$0080
  sta $7C
  stz $7E
  sep #$20
.a8
  named $D0AB
  jsr $D48B
  named $D0AE
  ldx #$A939
  ldy a:$0002,x
  ldx #$6086
  lda #$0C
  sta $77
  sta $79
  named $D0BD
  jsl $08D840
  named $D0C1
  jsr $D405
  named $D0C4
.a16
  ldx #$605A
  lda #$503D
  sta $7E0000,x
  ldx #$609A
  lda #$503C
  sta $7E0000,x
  ldx #$60DA
  sta $7E0000,x
  ldx #$611A
  lda #$D03D
  sta $7E0000,x
; $08:D0E9: the common tail (an entry of the bank's first half): no upload
; while DB:$0046 is set.
  named $D0E9
r_D0E9:
  sep #$20
.a8
  lda a:$0046
  bne $D093
  named $D0F0
  lda #$80
  named $D0F2
  sta $2115
  ldx #$1801
  named $D0F8
  stx $4300
  lda #$7E
  named $D0FD
  sta $4304
  lda #$01
  jmp $D2E9

; $08:D105: as $D094, with $415C for $D5A6 and its own places.
  named $D105
r_D105:
  rep #$20
.a16
  lda #$0800
  named $D10A
  jsr $D6C9
  named $D10D
  jsr $D481
  named $D110
  lda #$415C
  sta $7A
  named $D115
  jsr $D5A6
  named $D118
  lda #$0080
  sta $7C
  stz $7E
  sep #$20
.a8
  named $D121
  jsr $D4AF
  named $D124
  ldx #$A939
  ldy a:$0000,x
  ldx #$6086
  lda #$0C
  sta $77
  sta $79
  named $D133
  jsl $08D840
  named $D137
  jsr $D405
  named $D13A
.a16
  ldx #$6058
  lda #$503D
  sta $7E0000,x
  ldx #$6098
  lda #$503C
  sta $7E0000,x
  ldx #$60D8
  sta $7E0000,x
  ldx #$6118
  lda #$D03D
  sta $7E0000,x
  jmp $D0E9
.a8

; $08:D162: fills both maps, then runs on into $D17C.
  named $D162
r_D162:
  rep #$20
.a16
  lda #$0CFF
  ldx #$6000
  ldy #$0400
  named $D16D
  jsr $C940
  named $D170
  ldx #$5000
  ldy #$0400
  lda #$12F0
  named $D179
  jsr $C940
; $08:D17C: draws the screen from the records selected by D+$00 and D+$01.
  named $D17C
r_D17C:
  lda #$0800
  named $D17F
  jsr $D6C9
  named $D182
  jsr $D481
  named $D185
  sep #$20
.a8
  named $D187
  jsr $ABD8
  named $D18A
  ldx #$6086
  lda #$00
  xba
  lda $01
  asl a
  sta $74
  rep #$21
.a16
  lda #$A95B
  adc $74
  tay
  lda a:$0000,y
  tay
  sep #$20
.a8
  named $D1A3
  jsr $D88D
  named $D1A6
  ldy #$A952
  named $D1A9
  jsr $D88D
  named $D1AC
  lda #$00
  xba
  lda $00
  asl a
  sta $74
  rep #$21
.a16
  lda #$BB3D
  adc $74
  tay
  lda a:$0000,y
  tay
  lda #$0000
  sep #$20
.a8
  lda $02
  bne $D20C
  named $D1C9
  iny
  lda a:$0000,y
  iny
  asl a
  rep #$21
.a16
  adc #$61C2
  tax
  sep #$20
.a8
  lda #$05
  sta $74
  stz $75
  lda #$14
  xba
  lda #$A3
  rep #$20
.a16
  sta $76
  named $D1E6
@block:
  sta $7E0000,x
  adc #$0010
  sta $7E0040,x
  inx
  inx
  inc $76
  lda $76
  dec $74
  bne @block
  named $D1FB
  lda a:$0000,y
  iny
  and #$00FF
  asl a
  sta $74
  txa
  clc
  adc $74
  tax
  bra $D245
.a8

; $08:D20C: the 2x2 block variant of the screen, from the same record.
  named $D20C
r_D20C:
  lda a:$0000,y
  iny
  iny
  iny
  asl a
  rep #$21
.a16
  adc #$61C2
  tax
  lda $02
  and #$00FF
  adc #$0040
  ora #$1400
  sta $7E0002,x
  adc #$0010
  sta $7E0042,x
  and #$FF00
  ora #$0040
  sta $7E0000,x
  adc #$0010
  sta $7E0040,x
  txa
  adc #$0006
  tax
  named $D245
  sep #$20
.a8
  lda #$10
  sta $77
  sta $79
  named $D24D
  jsl $08D840
  named $D251
  lda #$24
  sta $77
  rep #$20
.a16
  lda #$AD67
  tay
  ldx #$ABCB
  lda a:$0000,x
  tax
  stx $72
  named $D264
  jsl $08D80A
.a8
  named $D268
  lda #$28
  sta $77
  rep #$20
.a16
  lda #$AD8B
  tay
  ldx #$ABCB
  lda a:$0002,x
  tax
  stx $72
  named $D27B
  jsl $08D80A
.a8
  named $D27F
  lda #$28
  sta $77
  lda $00
  asl a
  sta $78
  stz $79
  rep #$21
.a16
  lda #$AC24
  adc $78
  tay
  lda a:$0000,y
  tay
  ldx #$ABCB
  lda a:$0004,x
  tax
  stx $72
  named $D29F
  jsl $08D80A
.a8
  named $D2A3
  jsr $ABD7
  named $D2A6
  lda #$81
  sta $0C80
  ldx #$38A8
  stx $7A
  named $D2B0
  jsr $D5A6
  named $D2B3
.a16
  lda #$0080
  sta $7C
  stz $7E
  sep #$20
.a8
  stz $71
  lda #$40
  sta $74
  lda #$80
  sta $2115
  ldx #$1801
  stx $4300
  lda #$7E
  sta $4304
  lda #$01
  ldx #$5800
  stx $2116
  ldx #$5000
  stx $4302
  ldy #$0800
  sty $4305
  sta $420B
; The second transfer, also the tail of $D094 and $D105.
  named $D2E9
  ldx #$5000
  named $D2EC
  stx $2116
  ldx #$6000
  named $D2F2
  stx $4302
  ldy #$1000
  named $D2F8
  sty $4305
  named $D2FB
  sta $420B
  named $D2FE
  rts

; The state table of $D309.
  named $D2FF
  .word $D312, $D355, $D397, $D3A9, $D3FD

; $08:D309: continues in the state routine of D+$71.
  named $D309
r_D309:
  lda #$00
  xba
  lda $71
  tax
  named $D30F
  jmp ($D2FF,x)

; $08:D312: the state counts D+$74 down; at 0 it looks up the text word
; D+$7A through the table at $AD91 (by D+$00, the second word of the entry
; when D+$03 is set), copies the word at $ABD1 to the write position D+$78
; and the line start D+$72, sets the countdown 1 and the attribute $2C and
; moves on to the next state.
  named $D312
r_D312:
  dec $74
  bne $D354
  named $D316
  stz $79
  lda $00
  asl a
  sta $78
  rep #$21
.a16
  lda #$AD91
  adc $78
  tay
  lda a:$0000,y
  sta $78
  lda $03
  and #$00FF
  beq @first
  named $D331
  lda #$0002
  named $D334
@first:
  adc $78
  tay
  lda a:$0000,y
  sta $7A
  ldx #$ABCB
  lda a:$0006,x
  sta $78
  sta $72
  sep #$20
.a8
  lda #$01
  sta $74
  lda #$2C
  sta $77
  inc $71
  inc $71
  named $D354
  rts
; $08:D355: draws the text one command per countdown period, or the rest
; at once while a timer byte runs, and posts the list entry.
  named $D355
r_D355:
  jsr $D7EF
  named $D358
  beq @paced
  named $D35A
  ldx $78
  ldy $7A
  named $D35E
  jsl $08D80A
  named $D362
@ended:
  inc $71
  inc $71
  lda #$10
  bra @post
  named $D36A
@paced:
  dec $74
  bne $D354
  named $D36E
  ldx $78
  ldy $7A
  named $D372
  jsl $08D7C0
  named $D376
  sep #$20
  beq @ended
  named $D37A
  stx $78
  sty $7A
  lda #$02
  named $D380
@post:
  sta $74
  ldx #$ABCB
  ldy a:$0008,x
  sty $0382
  ldy a:$000A,x
  sty $0380
  ldy #$02C0
  jmp $D3DE

; $08:D397: the state counts D+$74 down; at 0 it writes the fixed string
; with $D70F, sets D+$74 and D+$72 to 1 and moves on.
  named $D397
r_D397:
  dec $74
  bne @wait
  named $D39B
  jsr $D70F
  named $D39E
  lda #$01
  sta $74
  sta $72
  inc $71
  inc $71
  named $D3A8
@wait:
  rts
; $08:D3A9: while the test $C285 answers nonzero, every $20 calls posts
; one list entry of $0040 bytes from $7E:$5000 or $7E:$5680 in turn to VRAM
; $5B40; once it answers zero, sets $0049, $0322 and bit 7 of $0326 and
; moves on.
  named $D3A9
r_D3A9:
  jsr $C285
  named $D3AC
  bne @blink
  named $D3AE
  lda #$82
  sta a:$0049
  lda #$80
  sta $0322
  tsb $0326
  inc $71
  inc $71
  bra @done
  named $D3C1
@blink:
  dec $74
  bne @done
  named $D3C5
  lda #$20
  sta $74
  lda $72
  beq @first
  named $D3CD
  stz $72
  named $D3CF
  ldy #$5680
  named $D3D2
@post:
  ldx #$5B40
  stx $0380
  sty $0382
  ldy #$0040
; The list-entry tail of $D3A9, which $D355 carries.
  named $D3DE
  sty $0385
  lda #$7E
  sta $0384
  lda #$7F
  sta $0387
  lda #$80
  sta $037F
  sta $037D
  named $D3F3
@done:
  rts
  named $D3F4
@first:
  lda #$01
  sta $72
  ldy #$5000
  bra @post
; $08:D3FD: the state ends the request once DB:$0049 is clear.
  named $D3FD
r_D3FD:
  lda a:$0049
  bne @busy
  named $D402
  stz $70
  named $D404
@busy:
  rts

; $08:D405: the three frames of the screen through $D4DF (parameters in
; D+$72-D+$79), then the four pairs of joint words; returns with 16-bit A.
  named $D405
r_D405:
  ldx #$0002
  stx $72
  ldx #$001B
  stx $74
  ldx #$6044
  stx $76
  lda #$10
  sta $79
  named $D418
  jsr $D4DF
  named $D41B
  sep #$20
  ldx #$0010
  stx $72
  ldx #$0017
  stx $74
  ldx #$6148
  stx $76
  lda #$14
  sta $79
  named $D430
  jsr $D4DF
  named $D433
  sep #$20
  ldx #$0002
  stx $72
  ldx #$001B
  stx $74
  ldx #$65C4
  stx $76
  lda #$0C
  sta $79
  named $D448
  jsr $D4DF
  named $D44B
.a16
  lda #$4C3D
  sta $7E65D8
  sta $7E65E8
  lda #$4C3C
  sta $7E6618
  lda #$4C3C
  sta $7E6628
  lda #$4C3C
  sta $7E6658
  lda #$4C3C
  sta $7E6668
  lda #$CC3D
  sta $7E6698
  lda #$CC3D
  sta $7E66A8
  named $D480
  rts
; $08:D481: clears the words D+$72-D+$7F.
  named $D481
r_D481:
  ldx #$000D
  named $D484
@clear:
  stz $71,x
  dex
  dex
  bpl @clear
  named $D48A
  rts
.a8
; $08:D48B: the string of D+$01 (table at $A8F4) with $D840 at $7E:609C,
; both attributes $18.
  named $D48B
r_D48B:
  lda #$00
  xba
  lda $01
  asl a
  sta $74
  rep #$20
.a16
  clc
  lda #$A8F4
  adc $74
  tax
  ldy a:$0000,x
  ldx #$609C
  sep #$20
.a8
  lda #$18
  sta $77
  sta $79
  named $D4AA
  jsl $08D840
  named $D4AE
  rts
; $08:D4AF: the record of D+$00 (table at $BB3D): its string (from byte 3)
; with $D840 at $7E:609A plus twice its byte 0, both attributes $18.
  named $D4AF
r_D4AF:
  lda #$00
  xba
  lda $00
  asl a
  sta $74
  rep #$20
.a16
  clc
  lda #$BB3D
  adc $74
  tax
  ldy a:$0000,x
  lda a:$0000,y
  and #$00FF
  asl a
  iny
  iny
  iny
  clc
  adc #$609A
  tax
  sep #$20
.a8
  lda #$18
  sta $77
  sta $79
  named $D4DA
  jsl $08D840
  named $D4DE
  rts
; $08:D4DF: one frame: its top row ($D4E9), its sides ($D51E) and its
; bottom row ($D54A).
  named $D4DF
r_D4DF:
  jsr $D4E9
.a16
  named $D4E2
  jsr $D51E
  named $D4E5
  jsr $D54A
  named $D4E8
  rts
.a8
; $08:D4E9: the top row: W = D+$79:$3A at $7E:[D+$76], W + 1 up to the
; width D+$74, then W OR $4000; the next base word (W AND $BFFF) + 2 and
; the next row $40 on. Returns with 16-bit A.
  named $D4E9
r_D4E9:
  ldy $74
  ldx $76
  lda #$3A
  sta $78
  rep #$20
.a16
  lda $78
  sta $7E0000,x
  dey
  inx
  inx
  inc a
  named $D4FD
@middle:
  sta $7E0000,x
  inx
  inx
  dey
  bne @middle
  named $D506
  dec a
  ora #$4000
  sta $7E0000,x
  and #$BFFF
  inc a
  inc a
  sta $78
  lda $76
  clc
  adc #$0040
  sta $76
  named $D51D
  rts
; $08:D51E: the sides, D+$72 rows of the base word at $7E:[D+$76] and the
; same with bit 14 set twice the width further on.
  named $D51E
r_D51E:
  lda $78
  ldx $76
  sta $7E0000,x
  lda $74
  asl a
  clc
  adc $76
  tax
  lda $78
  ora #$4000
  sta $7E0000,x
  lda $78
  and #$BFFF
  sta $78
  lda $76
  clc
  adc #$0040
  sta $76
  dec $72
  bne r_D51E
  named $D549
  rts
.a8
; $08:D54A: the run of n + 1 entries (n the word D+$74) at $7E:[D+$76]
; from E = [D+$79] * 256 + $3A: E OR $8000, n - 1 times (E OR $8000) + 1,
; then E OR $C000.
  at $D54A
r_D54A:
  sep #$20
  ldy $74
  ldx $76
  lda #$3A
  sta $78
  rep #$20
.a16
  lda $78
  ora #$8000
  sta $7E0000,x
  dey
  inx
  inx
  inc a
  named $D563
@run:
  sta $7E0000,x
  inx
  inx
  dey
  bne @run
  named $D56C
  dec a
  ora #$4000
  sta $7E0000,x
  named $D574
  rts
.a8

; $08:D575: on the page $0600 the word $067C is added to the byte $067E;
; the sum's high byte moves from $0714 to $0716; bit 1 of $070F.
  at $D575
r_D575:
  phd
  lda #$06
  xba
  lda #$00
  tcd
  stz $7F
  rep #$21
.a16
  lda $7C
  adc $7E
  sta $7E
  sep #$21
.a8
  lda $0714
  sbc $7F
  sta $0714
  stz $0715
  lda $7F
  clc
  adc $0716
  sta $0716
  stz $0717
  lda #$02
  tsb $070F
  pld
  named $D5A5
  rts
; $08:D5A6: the words at DB:$0300 and the record table at DB:$0110 in one
; of two layouts, chosen by the low seven bits of DB:$0C80 (1: the short
; one); returns with 16-bit A.
  named $D5A6
r_D5A6:
  sep #$20
.a8
  lda $0C80
  asl a
  cmp #$02
  beq @short
  named $D5B0
  rep #$20
.a16
  lda #$AA00
  sta $0300
  lda #$AAAA
  sta $0302
  sta $0304
  sta $0306
  sta $0308
  sta $030A
  sta $030C
  sta $030E
  stz $0310
  stz $0312
  lda #$412C
  ldy #$3800
  named $D5DC
  jsr $D60C
  named $D5DF
  lda $7A
  ldy #$3F00
  named $D5E4
  jsr $D65C
  named $D5E7
  rts
  named $D5E8
@short:
  rep #$20
  lda #$AA00
  sta $0300
  lda #$AAAA
  sta $0302
  sta $0304
  lda #$00AA
  sta $0306
  stz $0308
  ldy #$3800
  ldx #$0000
  named $D608
  jsr $D65C
  named $D60B
  rts
; $08:D60C: 36 records from X = 0: three passes of two groups of six, the
; first word from A (+$1000 per record, +$10 per group), the second from Y
; (+2 per record, +$10 after every eighth, +$218 after every twelfth).
  named $D60C
r_D60C:
  sta $7A
  sty $78
  ldx #$0003
  stx $72
  ldx #$0006
  stx $76
  ldx #$0000
  named $D61D
@pass:
  ldy #$0002
  sty $74
  ldy #$0008
  named $D625
@record:
  jsr $D6B0
  named $D628
  dey
  bne @group
  named $D62B
  lda $78
  clc
  adc #$0010
  sta $78
  ldy #$0008
  lda $7C
  named $D638
@group:
  dec $76
  bne @record
  named $D63C
  lda #$0006
  sta $76
  lda $7A
  clc
  adc #$0010
  sta $7A
  dec $74
  bne @record
  named $D64D
  lda $78
  clc
  adc #$0218
  sta $78
  lda $7A
  dec $72
  bne @pass
  named $D65B
  rts
; $08:D65C: 24 records through $D6B0 in four groups of six from [$7A],
; then 12 whose first word rises by $0800 and second by 1.
  named $D65C
r_D65C:
  sty $78
  lda #$0004
  sta $72
  ldy #$0008
  named $D666
@group:
  lda #$0006
  sta $76
  lda $7A
  named $D66D
@record:
  jsr $D6B0
  named $D670
  dey
  bne @next
  named $D673
  lda $78
  clc
  adc #$0010
  sta $78
  ldy #$0008
  lda $7C
  named $D680
@next:
  dec $76
  bne @record
  named $D684
  lda $7A
  clc
  adc #$0010
  sta $7A
  dec $72
  bne @group
  named $D690
  ldy #$000C
  lda $7A
  named $D695
@last:
  sta $0110,x
  clc
  adc #$0800
  sta $7A
  lda $78
  sta $0112,x
  inc a
  sta $78
  inx
  inx
  inx
  inx
  lda $7A
  dey
  bne @last
  named $D6AF
  rts
; $08:D6B0: one record (A, [$78]) at DB:$0110 + X; the next first word
; A + $1000 in [$7C] and A, the next second word [$78] + 2.
  named $D6B0
r_D6B0:
  sta $0110,x
  clc
  adc #$1000
  sta $7C
  lda $78
  sta $0112,x
  inc a
  inc a
  sta $78
  inx
  inx
  inx
  inx
  lda $7C
  named $D6C8
  rts
.a8

; $08:D6C9: the checkerboard of two 8x8 blocks over $7E:6800-$6FFF.
; The three bytes between the load and the call are not described; a
; filler that changes nothing stands there.
  at $D6C9
r_D6C9:
.a16
  ldx #$6800
  nop
  nop
  nop
  named $D6CF
  jsr $D862
; $08:D6D2: the same without the first block.
  named $D6D2
r_D6D2:
  ldx #$6820
  jsr $D862
  named $D6D8
  ldx #$6A10
  jsr $D862
  named $D6DE
  ldx #$6A30
  jsr $D862
  named $D6E4
  clc
  adc #$0040
  ldx #$6810
  jsr $D862
  named $D6EE
  ldx #$6830
  jsr $D862
  named $D6F4
  ldx #$6A00
  jsr $D862
  named $D6FA
  ldx #$6A20
  jsr $D862
  named $D700
  phb
  ldy #$6C00
  ldx #$6800
  lda #$03FF
  named $D70A
  mvn #$7E, #$7E
  named $D70D
  plb
  named $D70E
  rts
.a8
; $08:D70F: the string at $A8E9 as entries $3000 + b at $7E:5696 on, then
; the byte $22 at $7E:569F.
  named $D70F
r_D70F:
  ldx #$5696
  lda #$30
  sta $77
  ldy #$A8E9
  named $D719
@next:
  sep #$20
.a8
  named $D71B
  lda a:$0000,y
  beq @end
  named $D720
  iny
  sta $76
  rep #$20
.a16
  lda $76
  sta $7E0000,x
  inx
  inx
  bra @next
.a8
  named $D72F
@end:
  lda #$22
  sta $7E569F
  named $D735
  rts

; The command handlers of the reader $D7C0 and the text loop $D80A; each
; leaves Y past what it used and returns with 16-bit A.
; $08:D736: the character b: the entry ((b & $F0) * 2 + $40) | D+$77:b & $0F
; at $7E:X and that plus $10 (and the carry of its sum) at $7E:X+$40.
  at $D736
r_D736:
  and #$0F
  sta $76
  lda a:$0000,y
  iny
  rep #$21
.a16
  and #$00F0
  sec
  sbc #$0010
  asl a
  clc
  adc #$0060
  ora $76
  sta $7E0000,x
  adc #$0010
  sta $7E0040,x
  inx
  inx
  named $D75B
  rts
.a8
; $08:D75C: a character of the second set, code in the next byte ($1E0
; above the first set's entry).
  named $D75C
r_D75C:
  iny
  lda a:$0000,y
  and #$0F
  sta $76
  lda a:$0000,y
  iny
  rep #$21
.a16
  and #$00F0
  sec
  sbc #$0010
  asl a
  clc
  adc #$0240
  ora $76
  sta $7E0000,x
  adc #$0010
  sta $7E0040,x
  inx
  inx
  named $D785
  rts
.a8
; $08:D786: n blank cells (X += 2n).
  named $D786
r_D786:
  rep #$20
.a16
  clc
  and #$00FF
  asl a
  sta $78
  txa
  clc
  adc $78
  tax
  iny
  named $D795
  rts
.a8
; $08:D796: a blank run, count in the next byte (X += (2n) & $FF).
  named $D796
r_D796:
  iny
  stz $79
  lda a:$0000,y
  iny
  asl a
  sta $78
  rep #$20
.a16
  clc
  txa
  adc $78
  tax
  named $D7A7
  rts
.a8
; $08:D7A8: new line (line start += $40).
  named $D7A8
r_D7A8:
  rep #$21
.a16
  lda $72
  adc #$0040
  sta $72
  tax
  iny
  named $D7B3
  rts
.a8
; $08:D7B4: new line with a row skipped (line start += $80).
  named $D7B4
r_D7B4:
  rep #$21
.a16
  lda $72
  adc #$0080
  sta $72
  tax
  iny
  named $D7BF
  rts
.a8

; $08:D7C0: one command of the text at DB:Y (slot $8026 jumps here).
  named $D7C0
r_D7C0:
  sep #$20
  lda a:$0000,y
  beq @end
  named $D7C7
  cmp #$10
  bcc @control
  named $D7CB
  jsr $D736
  named $D7CE
@end:
  rtl
  named $D7CF
@control:
  cmp #$07
  beq @run
  named $D7D3
  bcs @above7
  named $D7D5
  jsr $D786
  named $D7D8
  rtl
  named $D7D9
@run:
  jsr $D796
  named $D7DC
  rtl
  named $D7DD
@above7:
  cmp #$09
  beq @newline
  named $D7E1
  bcs @skipline
  named $D7E3
  jsr $D75C
  named $D7E6
  rtl
  named $D7E7
@newline:
  jsr $D7A8
  named $D7EA
  rtl
  named $D7EB
@skipline:
  jsr $D7B4
  named $D7EE
  rtl

; $08:D7EF: counts the nonzero bytes of $00:0095, $0097, ..., $009F and
; clears bit 7 of each; the count in A (zero flag set when none).
  named $D7EF
r_D7EF:
  phd
  lda #$00
  xba
  lda #$00
  tcd
  tay
  ldx #$000A
  named $D7FA
@byte:
  lda $95,x
  beq @next
  named $D7FE
  and #$7F
  sta $95,x
  iny
  named $D803
@next:
  dex
  dex
  bpl @byte
  named $D807
  pld
  tya
  named $D809
  rts
; $08:D80A: the text writer (slot $802C): every byte of the text at DB:Y
; up to the end byte goes to its command handler, as the reader $D7C0
; classes it; the handlers come back with 16-bit A.
  at $D80A
r_D80A:
  sep #$20
.a8
  named $D80C
  lda a:$0000,y
  beq @end
  named $D811
  cmp #$10
  bcc @low
  named $D815
  jsr $D736
  named $D818
  bra r_D80A
  named $D81A
@low:
  cmp #$07
  beq @run
  named $D81E
  bcs @high
  named $D820
  jsr $D786
  named $D823
  bra r_D80A
  named $D825
@run:
  jsr $D796
  named $D828
  bra r_D80A
  named $D82A
@high:
  cmp #$09
  beq @line
  named $D82E
  bcs @skip_line
  named $D830
  jsr $D75C
  named $D833
  bra r_D80A
  named $D835
@line:
  jsr $D7A8
  named $D838
  bra r_D80A
  named $D83A
@skip_line:
  jsr $D7B4
  named $D83D
  bra r_D80A
  named $D83F
@end:
  rtl
; $08:D840: the string writer (slot $8032): each byte b as the entries
; D+$77:b at $7E:X and D+$79:b + $10 at $7E:X+$40.
  at $D840
r_D840:
@char:
  lda a:$0000,y
  beq @stop
  named $D845
  iny
  sta $76
  sta $78
  rep #$21
.a16
  lda $76
  sta $7E0000,x
  lda $78
  adc #$0010
  sta $7E0040,x
  inx
  inx
  sep #$20
.a8
  bra @char
  named $D861
@stop:
  rtl
; $08:D862: eight rows of eight words from A at $7E:X, rows $40 bytes
; apart; A as on entry. $08:D86B is its row loop entered on its own.
  at $D862
r_D862:
.a16
  sta $72
  stx $74
  ldy #$0008
  sty $78
  named $D86B
r_D86B:
  ldy #$0008
  named $D86E
@cell:
  sta $7E0000,x
  inx
  inx
  inc a
  dey
  bne @cell
  named $D878
  sta $76
  lda $74
  clc
  adc #$0040
  sta $74
  tax
  ; One byte here is not described; a filler that changes nothing stands
  ; there.
  nop
  lda $76
  dec $78
  bne r_D86B
  named $D88A
  lda $72
  named $D88C
  rts
.a8
; $08:D88D: the block writer: every byte below $80 of the text at DB:Y
; selects the six bytes at $A978 + the word D+$74 (the byte, high byte
; D+$75) for the cells X, X+2, X+$40, X+$42, X+$80 and X+$82 of $7E, and X
; moves on by 4; a byte of $80 or more takes the next byte in its place one
; block back. The end byte returns through the RTS at $D88C.
  named $D88D
r_D88D:
  lda a:$0000,y
  beq $D88C
  named $D892
  bpl @block
  named $D894
  iny
  dex
  dex
  dex
  dex
  lda a:$0000,y
  named $D89C
@block:
  iny
  sty $72
  sta $74
  rep #$21
.a16
  lda $74
  adc #$A97E
  sec
  sbc #$0006
  tay
  sep #$20
.a8
  lda a:$0000,y
  sta $7E0000,x
  lda a:$0001,y
  sta $7E0002,x
  lda a:$0002,y
  sta $7E0040,x
  lda a:$0003,y
  sta $7E0042,x
  lda a:$0004,y
  sta $7E0080,x
  lda a:$0005,y
  sta $7E0082,x
  inx
  inx
  inx
  inx
  ldy $72
  bra r_D88D

; Test data: the script of the stepper $BE78 (start offset $D8E1): stores
; at D+$65 and D+$150, a delay of 3, a store at D+$61, a delay of 0, the
; stop.
  at $D8E1
  .byte $02, $05, $AA, $02, $F0, $BB, $83, $02, $01, $CC, $80, $00

; Test data: the script of the stepper $C593 (start offset $D914): a word,
; a byte, a delay of 1, a wait, an arm, a delay of 0 and the stop.
  at $D914
  .byte $02, $34, $12, $04, $56, $81, $06, $08, $80, $00

; Test data: the stream words of $CE78's tables (130 words, by 2 * D+$02):
; streams in work RAM at $17FF, $183F, $187F and $18BF in turn.
  at $E000
  .repeat 130, i
    .word $17FF + (i & 3) * $40
  .endrepeat
