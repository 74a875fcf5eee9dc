; Bank 01 of the reconstructed guest image, $D000-$DFFF: the end of the
; two-row block of $01:CFED, the step counters, the multiply with its NMI
; guard, the fills, clears and offset readers of this part of the bank, and
; stand-ins for the routines of it that other code calls and that are not
; reconstructed yet (each only what its callers rely on).

.include "guest.inc"

.segment "GUEST01D"
.org $D000
.a8
.i16

; The end of the two-row block of $01:CFED: the lower words in the three
; maps, then 8-bit A again.
.a16
  sta f:$7E58EA,x
  sta f:$7E60EA,x
  sta f:$7E68EA,x
  sep #$20
.a8
  named $D00E
  rts

; The step counter at direct page $1A (even values $00-$0E): up by 2 with
; wrap-around, then the sprite row $0104 = 8 * ($1A / 2) - $58.
  at $D00F
  inc $1A
  inc $1A
  lda $1A
  cmp #$10
  bne d00f_row
  named $D019
  stz $1A
d00f_row:
  named $D01B
  lda $1A
  lsr a
  xba
  lda #$08
  named $D021
  jsr $D314
  named $D024
  sec
  sbc #$58
  sta a:$0104
  lda #$80
  sta a:$0047
  named $D02F
  rts

; Down by 2, wrapping below 0 to $0E, then the row as above.
  named $D030
  dec $1A
  dec $1A
  lda $1A
  bpl d030_row
  named $D038
  lda #$0E
  sta $1A
d030_row:
  named $D03C
  bra $D01B

; The cell offset with the buffer chosen by direct page $1F: 0 the first,
; 1 the second ($0800 on), anything else the third ($1000 on).
  named $D03E
  jsr $D066
  named $D041
  rep #$20
.a16
  lda $1F
  and #$00FF
  beq d03e_first
  named $D04A
  cmp #$0001
  bne d03e_third
  named $D04F
  lda #$0800
  bra d03e_add
  named $D054
d03e_third:
  lda #$1000
  named $D057
d03e_add:
  sta a:$00D0
  txa
  clc
  adc a:$00D0
  bra d03e_done
  named $D061
d03e_first:
  txa
  named $D062
d03e_done:
  tax
  sep #$20
.a8
  named $D065
  rts

; The cell offset of the position at direct page $54 (column part, two low
; bits dropped) and $55 (row part): 8 * ($55) + ($54) / 4.
  named $D066
  rep #$20
.a16
  lda $54
  and #$00FF
  lsr a
  lsr a
  sta a:$00D0
  lda $55
  and #$00FF
  asl a
  asl a
  asl a
  clc
  adc a:$00D0
  tax
  sep #$20
.a8
  named $D081
  rts

; The cell test of the position word $0110: 0 when the cell is empty
; ($022F or $02FF in the second buffer while the state word $03 is 6, else
; $00EF or $00FF in the first), 1 otherwise.
  named $D082
  ldx a:$0110
  stx $54
  named $D087
  jsr $D066
  named $D08A
  ldy #$0000
  rep #$20
.a16
  lda $03
  cmp #$0006
  bne d082_first
  named $D096
  lda f:$7E5800,x
  and #$03FF
  cmp #$022F
  beq d0bc_result
  named $D0A2
  cmp #$02FF
  beq d0bc_result
  named $D0A7
  bra d0bc_one
  named $D0A9
d082_first:
  lda f:$7E5000,x
  and #$03FF
  cmp #$00EF
  beq d0bc_result
  named $D0B5
  cmp #$00FF
  beq d0bc_result
  named $D0BA
  bra d0bc_one
.a8

; The cell test of the position word at direct page $10 (through $D03E):
; 1 when the cell at +$0A is $022F and either the buffer is 2 or the
; position is neither $9F38 nor $9F58, else 0.
  named $D0BC
  ldx $10
  stx $54
  named $D0C0
  jsr $D03E
  named $D0C3
  ldy #$0000
  rep #$20
.a16
  lda f:$7E580A,x
  and #$03FF
  cmp #$022F
  bne d0bc_result
  named $D0D4
  lda $1F
  and #$00FF
  cmp #$0002
  beq d0bc_one
  named $D0DE
  ldx $10
  cpx #$9F38
  beq d0bc_result
  named $D0E5
  cpx #$9F58
  beq d0bc_result
  named $D0EA
d0bc_one:
  iny
  named $D0EB
d0bc_result:
  sep #$20
.a8
  tya
  named $D0EE
  rts

; The record row: the first free record of the directory taken, counted,
; its header and the directory's renewed, the row $0618-$061F written into
; its bytes +8 to +15, the mask slots reloaded.
  named $D0EF
  ldx #$0000
  stx a:$00D2
  lda #$06
  named $D0F7
  jsr $AD85
  named $D0FA
d0ef_search:
  lda f:$700006,x
  beq d0ef_found
  named $D100
  inx
  cpx #$000A
  bne d0ef_search
  named $D106
d0ef_found:
  txa
  sta a:$0608
  sta a:$07E4
  lda f:$700006,x
  inc a
  sta f:$700006,x
  lda f:$700005
  inc a
  sta f:$700005
  ldx a:$00D2
  named $D122
  jsr $AD8A
  named $D125
  jsr $AD3A
  named $D128
  stx a:$00D2
  named $D12B
  jsr $AD85
  named $D12E
  ldy #$0007
  named $D131
d0ef_copy:
  lda a:$0618,y
  sta f:$70000F,x
  dex
  dey
  bpl d0ef_copy
  named $D13C
  ldx a:$00D2
  named $D13F
  jsr $AD8A
  named $D142
  jsr $D972
  named $D145
  ldx #$0000
  stx a:$0609
  named $D14B
  rts

; The row from the eight cells at $7E:58AA: tile 16 r + c gives the byte
; 8 (r - 6) + c, the tile $03C1 the byte $F0.
  named $D14C
  ldx #$0000
  stx a:$00D8
  txy
  named $D153
d14c_cell:
  ldx a:$00D8
  rep #$20
.a16
  lda f:$7E58AA,x
  and #$03FF
  cmp #$03C1
  beq d14c_blank
  named $D164
  and #$000F
  sta a:$00D0
  lda f:$7E58AA,x
  and #$03F0
  sec
  sbc #$0060
  lsr a
  clc
  adc a:$00D0
  bra d14c_store
  named $D17C
d14c_blank:
  lda #$00F0
  named $D17F
d14c_store:
  sep #$20
.a8
  sta a:$0618,y
  inc a:$00D8
  inc a:$00D8
  iny
  cpy #$0008
  bne d14c_cell
  named $D190
  rts

; The row of the record numbered in $07E4 back into $0618-$061F.
  named $D191
  lda a:$07E4
  sta a:$0608
  named $D197
  jsr $AD3A
  named $D19A
  stx a:$00D2
  ldy #$0007
  named $D1A0
d191_copy:
  lda f:$70000F,x
  sta a:$0618,y
  dex
  dey
  bpl d191_copy
  named $D1AB
  rts

; Stand-in: the slot page set-up of $D1AC: nothing.
  at $D1AC
  rts

; Stand-ins for the menu routines of bank 01 $D000-$DFFF.
; Stand-in: the text writer at $D1FC: the text number is left in its work
; byte $00D7.
  at $D1FC
  sta a:$00D7
  rts

; Stand-in: the row marks of $D28C: nothing.
  at $D28C
  rts

; The guarded multiply: A times B through the hardware multiplier, the
; operands and then the product kept at $0C7E-$0C7F. NMI and the automatic
; joypad read are off around it unless $0046 is nonzero; $0046 is read
; anew before each write.
  at $D314
  sta a:$0C7F
  xba
  sta a:$0C7E
  lda a:$0046
  bne d314_off_done
  named $D320
  stz a:$4200
d314_off_done:
  named $D323
  lda a:$0C7E
  xba
  lda a:$0C7F
  sta a:$4202
  xba
  sta a:$4203
  nop                   ; the multiplier's eight cycles
  nop
  nop
  nop
  lda a:$4217
  sta a:$0C7F
  xba
  lda a:$4216
  sta a:$0C7E
  lda a:$0046
  bne d314_on_done
  named $D347
  lda #$81
  sta a:$4200
d314_on_done:
  named $D34C
  lda a:$0C7F
  xba
  lda a:$0C7E
  named $D353
  rts

; The word fill: the word in Y at $7E:X and, by a block move two bytes
; behind itself, over the next $07FF bytes (2,049 bytes in all).
  named $D354
  rep #$20
.a16
  tya
  sta f:$7E0000,x
  txa
  clc
  adc #$0002
  tay
  phb
  clc                   ; (the carry plays no part in the move)
  lda #$07FE
  named $D366
  mvn #$7E, #$7E
  plb
  sep #$20
.a8
  named $D36C
  rts

; The clear of the first two map buffers: $0064 over $7E:5000, then $022F
; ($D36D) or $00EF ($D384) over $7E:5800.
  named $D36D
  lda #$08
  sta a:$0040
  ldy #$0064
  ldx #$5000
  named $D378
  jsr $D354
  named $D37B
  ldx #$5800
  ldy #$022F
  jmp $D354

  named $D384
  lda #$08
  sta a:$0040
  ldy #$0064
  ldx #$5000
  named $D38F
  jsr $D354
  named $D392
  ldx #$5800
  ldy #$00EF
  jmp $D354

; Stand-ins: the record head of $D39B and the entry lookup of $D3DD:
; nothing (X and A as they were).
  at $D39B
  rts

  at $D3DD
  rts

; Stand-in: the record lines of $D3F8: nothing is drawn.
  at $D3F8
  rts

; Stand-ins: the name rows of $D47F and $D4D1, the row end of $D513, the
; record line of $D52B, the entry line of $D54A and the slot lines of $D5C8:
; nothing.
  at $D47F
  rts

  at $D4D1
  rts

  at $D513
  rts

  at $D52B
  rts

  at $D54A
  rts

  at $D5C8
  rts

; The record value of $D641, as the routine gives it: 0 after a save-RAM
; error, else the record byte +4 shifted right twice, the record offset kept
; at $00D2.
  at $D641
  lda a:$07E9
  beq d641_record
  lda #$00
  named $D648
  rts
d641_record:
  jsr $AD3A
  stx a:$00D2
  lda f:$700004,x
  lsr a
  lsr a
  named $D655
  rts

; Stand-in: the slot title of $D656: nothing.
  at $D656
  rts

; The row step of $D6FA, as the routine makes it: $00DE - $0080, $00D1 - 1
; (Z set when it reaches 0).
  at $D6FA
  rep #$20
.a16
  lda a:$00DE
  sec
  sbc #$0080
  sta a:$00DE
  sep #$20
.a8
  dec a:$00D1
  named $D70B
  rts

; Stand-ins: the corner tiles of $D70C and the tile row of $D72E: nothing.
  at $D70C
  rts

  at $D72E
  rts

; Stand-in: the 32-byte copy of $D75E: nothing.
  at $D75E
  rts

; Stand-ins: the two buffer uploads at $D774 and $D79C.
  at $D774
  rts

  at $D79C
  rts

; Stand-in: the upload of the map at $7E:5000 to VRAM $5800 at $D7A7:
; nothing.
  at $D7A7
  rts

; Stand-in: the third buffer upload at $D7AC: nothing.
  at $D7AC
  rts

; Stand-in: the request copy of $D7BC: the 8 bytes at $D7CB+X to $D7D2+X
; into request slot 1 ($0388-$038F), last byte first; pending flag raised.
  at $D7BC
  ldy #$0008
d7bc_byte:
  lda $D7D2,x
  sta $0387,y
  dex
  dey
  bne d7bc_byte
  lda #$80
  sta $037D
  sta $0387
  rts
; Test data: the two request blocks ($D7D2 for X = 7, $D7DA for X = $0F).
  named $D7D2
  .byte $80, $00, $58, $D2, $71, $7E, $DD, $03
  .byte $80, $00, $60, $D2, $21, $7E, $DD, $03

; Stand-in: the digit line of $D7E2: nothing.
  at $D7E2
  rts

; Stand-in: the assignment at $D802, as the routine makes it: the mask in Y
; leaves every other item ($FFFF) and goes to the current item.
  at $D802
  sty a:$00D8
  rep #$20
.a16
  ldx #$0006
: lda a:$0640,x
  cmp a:$00D8
  bne :+
  lda #$FFFF
  sta a:$0640,x
: dex
  dex
  bpl :--
  lda a:$07E8
  and #$00FF
  asl a
  tax
  lda a:$00D8
  sta a:$0640,x
  sep #$20
.a8
  rts

; Stand-in: the label writer at $D83A: the mask word itself at $7E:5000+X
; and in the row below.
  at $D83A
  rep #$20
.a16
  tya
  sta f:$7E5000,x
  sta f:$7E5040,x
  sep #$20
.a8
  rts

; Stand-in: the packing at $D890: the first item's mask word into bytes 6-7
; of the current save record.
  at $D890
  ldy a:$0640
  jsr $AD3A
  rep #$20
.a16
  tya
  sta f:$700006,x
  sep #$20
.a8
  rts

; Stand-in: the event scan at $D8F7 (its body at $DE80).
  at $D8F7
  jmp $DE80

; Stand-in: the handlers of commands $14, $1E and $28 of the $8103 stream
; (no operand, one, two) and of command $08 of the $8400 stream.
  at $D900
  jmp $8105

  at $D904
  iny
  jmp $8105

  at $D908
  iny
  iny
  jmp $8105

  at $D910
  jmp $8400

; Stand-in: the copy of block $70:1000 over block $70:0000.
  at $D920
  phb
  rep #$20
  .a16
  lda #$0FFF
  ldx #$1000
  ldy #$0000
  mvn #$70, #$70
  sep #$20
  .a8
  plb
  rts

; Stand-in: the unpacking at $D972: bytes 6-7 of the current save record
; back into the first item's mask word.
  at $D972
  jsr $AD3A
  stx a:$00D2
  rep #$20
.a16
  lda f:$700006,x
  sta a:$0640
  sep #$20
.a8
  rts

; Stand-in: the sound code sender at $DA0F, as the routine sends: the code
; into $0323 and bit 6 of $0326 set (A = $40); it shares the bit store of
; $DA16.
  at $DA0F
  sta a:$0323
  lda #$40
  bra $DA1B
; Stand-in: the sound request at $DA16, as the routine makes it.
  named $DA16
  sta a:$0324
  lda #$20
  named $DA1B
  tsb a:$0326
  rts

; Stand-in: the sound request at $DA26, as the routine makes it.
  at $DA26
  lda #$6D
  named $DA28
  sta a:$0322
  lda #$80
  tsb a:$0326
  rts

; The sound request of $DA31, as the routine makes it: D+$78 = $18, then
; the store of $DA26 with $80.
  at $DA31
  lda #$18
  sta $78
  lda #$80
  bra $DA28

; Stand-ins: the picture uploads of $DA39 and $DA44 and the transfer of
; $DA68: nothing.
  at $DA39
  rts

  at $DA44
  rts

  at $DA68
  rts

; Stand-ins: the steps of the root states 6 ($DA7C) and 8 ($DB67) of the
; state machine at $B0F0: each keeps its state at $1F0C for the tests and
; finishes the process at once (the byte $0C00 that $00:9447 and $00:C08C
; wait on).
  at $DA7C
  lda $00
  sta a:$1F0C
  stz $00
  plb
  rtl

  at $DB67
  lda $00
  sta a:$1F0C
  stz $00
  plb
  rtl

; Stand-in: the routine behind slot $8015.
  at $DC19
  rtl

; Stand-in: the body of the event scan at $D8F7, as the routine scans: the
; first event byte with bit 7 set, in this order, gives its code (bit 7
; cleared); none gives A = 0.
.macro kvl_event cell, code
  .local skip
  lda a:cell
  bpl skip
  and #$7F
  sta a:cell
  ldx #code
  txa
  rts
skip:
.endmacro

; Test data: the corner-set table of the outlines of $01:CDB8 (bank 01
; $C000-$CFFF): 8 entries of four words (top-left, bottom-left, top-right,
; bottom-right), the indexes 0 to $38 its callers form, each a rectangle of
; 4 columns by 3 rows in the map at $7E:5000; then the two outline records
; (base word and the four corners) that $01:BC82 draws through $01:CE0B.
  at $DD7A
  .word $5040, $5100, $5048, $5108
  .word $5104, $51C4, $510C, $51CC
  .word $51C8, $5288, $51D0, $5290
  .word $528C, $534C, $5294, $5354
  .word $5350, $5410, $5358, $5418
  .word $5414, $54D4, $541C, $54DC
  .word $54D8, $5598, $54E0, $55A0
  .word $559C, $565C, $55A4, $5664
  named $DDBA
  .word $1800, $5842, $5902, $584A, $590A
  .word $1C00, $5A42, $5B02, $5A5A, $5B1A

  at $DE80
  kvl_event $0095, 1
  kvl_event $0097, 2
  kvl_event $0099, 3
  kvl_event $009B, 4
  kvl_event $009D, 5
  kvl_event $009F, 6
  kvl_event $00A3, 7
  kvl_event $00A1, 8
  kvl_event $0093, 9
  lda #$00
  rts
