; Bank 08 of the reconstructed guest image, $8000-$FFFF (the whole bank):
; the words that bank 00 reads, the entry slots, the script stepper $BE78
; with its driver $BDBF and store command $BEE9, the routine $C533 behind
; slot $803B with the script steppers $C593 and $C608 and their commands,
; the request server behind
; slot $8023 ($D044, its dispatcher $D061 and the buffer builders $D094,
; $D105, $D162/$D17C and $D20C), the state dispatcher $D309 with the paced
; text step $D355, the block pattern fill $D6C9/$D6D2 and the command reader
; $D7C0 behind slot $8026; stand-ins for the routines of the bank's first
; half that these call, and test data for the tables they read.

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
  at $8023
  jmp $D044
  named $8026
  jmp $D7C0
  at $802C
  jmp $D80A
  at $8032
  jmp $D840
; Stand-in: the routine behind slot $8038 (not built yet); it only returns.
  at $8038
  rtl
  at $803B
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

; Test data: the string table of the stand-in $D48B/$D4AF (34 words, by
; 2 * D+$01), pointing at two short strings.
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
; ($ABCB, $ABCD, $ABCF), the line start of the stand-in $D312 ($ABD1), the
; source offset ($ABD3) and VRAM word address ($ABD5) of $D355's list entry.
  at $ABCB
  .word $6246, $6306, $6406, $6506, $5000, $5C00

; Stand-in: $ABD7 only returns.
  named $ABD7
r_ABD7:
  rts
; Stand-in: $ABD8 stores $FFFC at DB:$071A.
  named $ABD8
r_ABD8:
  ldx #$FFFC
  stx $071A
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
; Test data: the text table of the stand-in $D312 and its two entries.
  at $AD91
  .word $ADA0
  at $ADA0
  .word $AD30, $AD40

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
  at $BB3D
  .repeat $80, i
    .word $BA00 + (i & 3) * $10
  .endrepeat

; ---------------------------------------------------------------------------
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
; Stand-in: $BDCA only returns.
  named $BDCA
r_BDCA:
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
; Stand-in: the stop command $BEE6.
  named $BEE6
r_BEE6:
  stz $50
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
; Stand-in: $C55B only returns.
  named $C55B
r_C55B:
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
; Stand-in: command $08 arms the wait flag.
  named $C5D0
r_C5D0:
  iny
  sty $42
  lda #$01
  sta $41
  lda #$82
  sta $50
  rts
; Stand-in: command $06 waits for the flag to clear.
  named $C5DC
r_C5DC:
  lda $50
  bne @held
  iny
  sty $42
@held:
  lda #$01
  sta $41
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
; Stand-in: command $00 stops the script.
  named $C605
r_C605:
  stz $40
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
; Stand-in: command $00 stops the script.
  named $C691
r_C691:
  stz $30
  rts
; Stand-ins: $C694, $C6EB and $C728 count their runs in D+$7F and note the
; count at D+$7A, D+$79 and D+$78 (so a test sees their order).
  named $C694
r_C694:
  inc $7F
  lda $7F
  sta $7A
  rts
  at $C6EB
r_C6EB:
  inc $7F
  lda $7F
  sta $79
  rts
  at $C728
r_C728:
  inc $7F
  lda $7F
  sta $78
  rts

; Stand-in: $C940 writes Y copies of the 16-bit A at $7E:X upward.
  at $C940
r_C940:
.a16
@fill:
  sta $7E0000,x
  inx
  inx
  dey
  bne @fill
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

; Stand-ins: $D08C and $D090 call the string writers $D48B and $D4AF;
; $D093 only returns.
  named $D08C
r_D08C:
  jsr $D48B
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

; Stand-in: the state $D312 counts D+$74 down; at 0 it sets the text
; address D+$7A from the table at $AD91 (entry 1 when D+$03 is set), the
; write position D+$78 and line start D+$72 from $ABD1, the countdown 1,
; the attribute $2C and moves on to the next state.
  named $D312
r_D312:
  dec $74
  bne $D354
  rep #$20
.a16
  lda $ABD1
  sta $78
  sta $72
  ldx $AD91
  lda $03
  and #$00FF
  beq @first
  inx
  inx
@first:
  lda a:$0000,x
  sta $7A
  sep #$20
.a8
  lda #$01
  sta $74
  lda #$2C
  sta $77
  inc $71
  inc $71
  rts
  at $D354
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

; Stand-in: the state $D397 counts D+$74 down; at 0 it sets it to 1 and
; moves on.
  at $D397
r_D397:
  dec $74
  bne @wait
  lda #$01
  sta $74
  inc $71
  inc $71
@wait:
  rts
; Stand-in: the state $D3A9 moves on and posts a list entry of $0040 bytes
; through the tail at $D3DE.
  at $D3A9
r_D3A9:
  inc $71
  inc $71
  ldy #$0040
  bra $D3DE
; The list-entry tail of $D3A9, which $D355 carries.
  at $D3DE
  sty $0385
  lda #$7E
  sta $0384
  lda #$7F
  sta $0387
  lda #$80
  sta $037F
  sta $037D
  named $D3F3
  rts
; Stand-in: the state $D3FD ends the request once DB:$0049 is clear.
  at $D3FD
r_D3FD:
  lda a:$0049
  bne @busy
  stz $70
@busy:
  rts

; Stand-in: $D405 writes two tile words of each of four rows from
; $7E:65D8 and returns with 16-bit A.
  named $D405
r_D405:
  rep #$20
.a16
  lda #$2C10
  sta $7E65D8
  sta $7E6618
  sta $7E6658
  sta $7E6698
  rts
; Stand-in: $D481 clears the words D+$72-D+$7F.
  at $D481
r_D481:
  ldx #$000D
@clear:
  stz $71,x
  dex
  dex
  bpl @clear
  named $D48A
  rts
.a8
; Stand-ins: $D48B and $D4AF draw the string of D+$01 from the table at
; $A8F4 with $D840, at $609C and $60DC (the drawing lies at $F040).
  named $D48B
r_D48B:
  ldx #$609C
  jmp $F040
  at $D4AF
r_D4AF:
  ldx #$60DC
  jmp $F040

; Stand-in: $D575 adds D+$7C to D+$7E on the page $0600 and publishes the
; level bytes $0714-$0717 and bit 1 of $070F.
  at $D575
r_D575:
  phd
  pea $0600
  pld
  stz $7F
  rep #$21
.a16
  lda $7E
  adc $7C
  sta $7E
  sep #$20
.a8
  lda $0714
  sec
  sbc $7F
  sta $0714
  stz $0715
  lda $0716
  clc
  adc $7F
  sta $0716
  stz $0717
  lda #$02
  tsb $070F
  pld
  rts
; Stand-in: $D5A6 fills the words at DB:$0300 by the low seven bits of
; DB:$0C80 and returns with 16-bit A (for either entry width).
  at $D5A6
r_D5A6:
  sep #$20
  lda $0C80
  and #$7F
  cmp #$01
  rep #$20
.a16
  bne @long
  lda #$AA00
  sta $0300
  lda #$AAAA
  sta $0302
  sta $0304
  lda #$00AA
  sta $0306
  stz $0308
  rts
@long:
  lda #$AA00
  sta $0300
  lda #$AAAA
  ldx #$000C
@words:
  sta $0302,x
  dex
  dex
  bpl @words
  stz $0310
  stz $0312
  rts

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
; Stand-in: $D70F only returns.
  named $D70F
r_D70F:
  rts

; Stand-ins: the command handlers of the reader $D7C0.
; $D736: a character c: tile words ((c >> 4) * $20 + $40) | D+$77:c & $0F
; at $7E:X and that plus $10 at $7E:X+$40.
  at $D736
r_D736:
  and #$0F
  sta $76
  lda a:$0000,y
  iny
  rep #$20
.a16
  and #$00F0
  asl a
  clc
  adc #$0040
  ora $76
  sta $7E0000,x
  clc
  adc #$0010
  sta $7E0040,x
  inx
  inx
  rts
.a8
; $D75C: a character of the second set, code in the next byte.
  at $D75C
r_D75C:
  iny
  lda a:$0000,y
  and #$0F
  sta $76
  lda a:$0000,y
  iny
  rep #$20
.a16
  and #$00F0
  asl a
  clc
  adc #$0220
  ora $76
  sta $7E0000,x
  clc
  adc #$0010
  sta $7E0040,x
  inx
  inx
  rts
.a8
; $D786: n blank cells (X += 2n).
  at $D786
r_D786:
  rep #$21
.a16
  and #$00FF
  asl a
  sta $78
  txa
  adc $78
  tax
  iny
  rts
.a8
; $D796: a blank run, count in the next byte (X += (2n) & $FF).
  at $D796
r_D796:
  iny
  stz $79
  lda a:$0000,y
  iny
  asl a
  sta $78
  rep #$21
.a16
  txa
  adc $78
  tax
  rts
; $D7A8: new line (line start += $40).
  at $D7A8
r_D7A8:
  rep #$21
  lda $72
  adc #$0040
  sta $72
  tax
  iny
  rts
; $D7B4: new line with a row skipped (line start += $80).
  named $D7B4
r_D7B4:
  rep #$21
  lda $72
  adc #$0080
  sta $72
  tax
  iny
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

; Stand-in: $D7EF counts the six timer bytes at $00:0095 down and returns
; their nonzero count in A (zero flag set when none ran).
  named $D7EF
r_D7EF:
  phd
  pea a:$0000
  pld
  ldy #$0000
  ldx #$000A
@timer:
  lda $95,x
  beq @idle
  dec $95,x
  iny
@idle:
  dex
  dex
  bpl @timer
  pld
  tya
  rts
; Stand-in: the text writer $D80A (slot $802C) runs the reader up to the
; end byte and returns by RTL with A = 0.
  at $D80A
r_D80A:
@cmd:
  jsl $08D7C0
  sep #$20
  lda a:$0000,y
  bne @cmd
  rtl
; Stand-in: the string writer $D840 (slot $8032).
  at $D840
r_D840:
@char:
  lda a:$0000,y
  beq @stop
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
@stop:
  rtl
; Stand-in: the block writer $D862 (its code lies at $F000).
  at $D862
r_D862:
  jmp $F000
; Stand-in: $D86B only returns.
  at $D86B
r_D86B:
  rts
  at $D88C
  rts
; Stand-in: the glyph writer $D88D stores each byte as the low byte of the
; tile word at $7E:X and moves X on by 4.
  named $D88D
r_D88D:
@glyph:
  lda a:$0000,y
  beq $D88C
  iny
  sta $7E0000,x
  inx
  inx
  inx
  inx
  bra @glyph

; Test data: the script of the stepper $BE78 (start offset $D8E1): stores
; at D+$65 and D+$150, a delay of 3, a store at D+$61, a delay of 0, the
; stop.
  at $D8E1
  .byte $02, $05, $AA, $02, $F0, $BB, $83, $02, $01, $CC, $80, $00

; Test data: the script of the stepper $C593 (start offset $D914): a word,
; a byte, a delay of 1, a wait, an arm, a delay of 0 and the stop.
  at $D914
  .byte $02, $34, $12, $04, $56, $81, $06, $08, $80, $00

; Stand-in code of the block writer $D862: 8 rows of 8 words A, A+1, ...
; at $7E:X, rows $40 bytes apart; A as on entry.
  at $F000
r_F000:
.a16
  sta $72
  stx $74
  sta $76
  lda #$0008
  sta $78
@row:
  ldx $74
  ldy #$0008
@cell:
  lda $76
  sta $7E0000,x
  inc $76
  inx
  inx
  dey
  bne @cell
  lda $74
  clc
  adc #$0040
  sta $74
  dec $78
  bne @row
  lda $72
  rts
.a8

; Stand-in code of the string writers $D48B and $D4AF, X the position.
  at $F040
r_F040:
  phx
  lda #$00
  xba
  lda $01
  asl a
  tax
  rep #$20
.a16
  lda $A8F4,x
  tay
  sep #$20
.a8
  lda #$18
  sta $77
  sta $79
  plx
  jsl $08D840
  rts
