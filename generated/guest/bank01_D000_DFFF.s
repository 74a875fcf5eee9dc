; Bank 01 of the reconstructed guest image, $D000-$DFFF: the end of the
; two-row block of $01:CFED, the step counters, the multiply with its NMI
; guard, the fills, clears and offset readers of this part of the bank, and
; stand-ins for the routines of it that other code calls and that are not
; reconstructed yet (each only what its callers rely on).
;
; Sections, in file order: Step counters, cell offsets and cell tests; Record
; rows and the cell lists of bank $0D; The guarded multiply and the map-buffer
; clears; Entries, text fields and lines of a record; The slot lines, the slot
; title and the copies; Digits, symbols and the slots; Packed blocks, the
; picture rows and the list; The frame of the second map buffer and its tile
; runs.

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

; ---------------------------------------------------------------------------
; Step counters, cell offsets and cell tests.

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

; ---------------------------------------------------------------------------
; Record rows and the cell lists of bank $0D.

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

; The slot page of $D1AC: a 10 x 4 block of $0064 at $7E:53A6, the cell
; list 2 * $07E1 + $3E over it, both rows of it converted, the slot bytes
; $0600-$0602 and the request entry 1.
  at $D1AC
  ldy #$53A6
  sty a:$00D0
  ldy #$000A
  sty a:$00D2
  ldy #$0004
  sty a:$00D4
  ldy #$0064
  sty a:$00D6
  named $D1C4
  jsr $CEE4
  named $D1C7
  lda a:$07E1
  asl a
  clc
  adc #$3E
  named $D1CE
  jsr $D1FC
  named $D1D1
  ldy #$000A
  ldx #$03A6
  named $D1D7
  jsr $CB57
  named $D1DA
  ldy #$000A
  ldx #$0426
  named $D1E0
  jsr $CB57
  named $D1E3
  lda a:$07E5
  sta a:$0601
  lda a:$07E1
  sta a:$0600
  and #$03
  eor #$03              ; 3 - (n AND 3)
  sta a:$0602
  ldx #$000F
  named $D1F9
  jmp $A001

; The cell lists of bank $0D: A is the byte offset into the list table
; (the word at $0D:802A); each entry names a string of the string table
; (the word at $0D:8028), an attribute and a destination in bank $7E; the
; tile byte $FF leaves its cell as it was.
  named $D1FC
  rep #$20
.a16
  and #$00FF
  sta a:$00D4
  lda f:$0D802A
  clc
  adc a:$00D4
  tax
  lda f:$0D0000,x
  sta a:$00D4
  sep #$20
.a8
  named $D216
d1fc_entry:
  ldx a:$00D4
  lda f:$0D0000,x
  bne d1fc_string
  named $D21F
  rts
  named $D220
d1fc_string:
  rep #$20
.a16
  and #$00FF
  asl a
  sta a:$00D6
  ldx a:$00D4
  lda f:$0D0002,x
  sta a:$00D0
  lda f:$0D8028
  clc
  adc a:$00D6
  tax
  lda f:$0D0000,x
  tax
  sep #$20
.a8
  lda f:$0D0000,x
  sta $70
  inx
  stx a:$00D2
  named $D24D
d1fc_tile:
  ldx a:$00D4
  lda f:$0D0001,x
  xba
  ldx a:$00D2
  lda f:$0D0000,x
  inx
  stx a:$00D2
  cmp #$FF
  bne d1fc_store
  named $D264
  ldx a:$00D0
  bra d1fc_next
  named $D269
d1fc_store:
  rep #$20
.a16
  ldx a:$00D0
  sta f:$7E0000,x
  sep #$20
.a8
  named $D274
d1fc_next:
  inx
  inx
  stx a:$00D0
  dec $70
  bne d1fc_tile
  named $D27D
  rep #$21
.a16
  lda a:$00D4
  adc #$0004
  sta a:$00D4
  sep #$20
.a8
  bra d1fc_entry

; The palette fields of two runs over the slot rows, the first map buffer
; converted, then the marks of the passes: each pass compares seven cells
; of a row with the row two rows down and marks the row ($60/$70 plus the
; byte $70, which a pass with a difference sets to the pass count). The
; passes end when direct page $71 reads 9; with D = $0C00 that is the pass
; count $0C71.
  named $D28C
  ldy #$1000
  sty a:$00D0
  ldx #$0606
  ldy #$0009
  named $D298
  jsr $CC01
  named $D29B
  ldy #$1400
  sty a:$00D0
  ldx #$061A
  ldy #$0010
  named $D2A7
  jsr $CC01
  named $D2AA
  ldx #$5000
  ldy #$0200
  named $D2B0
  jsr $CBA8
  named $D2B3
  lda #$01
  sta $70
  sta $71
  ldx #$0000
  stx $72
  named $D2BE
d28c_pass:
  ldy #$0007
  ldx $72
  named $D2C3
d28c_compare:
  lda f:$7E5192,x
  cmp f:$7E5212,x
  bne d28c_differs
  named $D2CD
  inx
  inx
  dey
  bne d28c_compare
  named $D2D2
  clc
  lda $70
  adc #$60
  ldx $72
  sta f:$7E518C,x
  adc #$10
  sta f:$7E51CC,x
  inc a:$0C71
  bra d28c_step
  named $D2E8
d28c_differs:
  clc
  lda $70
  adc #$60
  ldx $72
  sta f:$7E518C,x
  adc #$10
  sta f:$7E51CC,x
  inc a:$0C71
  lda a:$0C71
  sta a:$0C70
  named $D302
d28c_step:
  rep #$21
.a16
  lda $72
  adc #$0080
  sta $72
  sep #$20
.a8
  lda $71
  cmp #$09
  bne d28c_pass
  named $D313
  rts

; ---------------------------------------------------------------------------
; The guarded multiply and the map-buffer clears.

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

; The record head: the far routine of $08:8023 first while direct page $07
; is 0, then the column of $D72E at $7E:518C, the strings of list $28 and
; the text field of record $0608 at $7E:562A in attribute $2C.
  named $D39B
  lda $07
  bne d39b_column
  named $D39F
  phd
  phb
  named $D3A1
  jsl $088023
  named $D3A5
  plb
  pld
  named $D3A7
d39b_column:
  ldx #$082C
  stx $71
  ldx #$0080
  stx $73
  lda #$01
  ldx #$018C
  named $D3B6
  jsr $D72E
  named $D3B9
  lda #$28
  named $D3BB
  jsr $A7A6
  named $D3BE
  stz a:$037D
  ldx #$562A
  stx a:$00DA
  lda $0F
  sta $71
  lda #$2C
  sta $0F
  lda a:$0608
  named $D3D2
  jsr $D47F
  named $D3D5
  lda $71
  sta $0F
  lda #$00
  xba
  named $D3DC
  rts

; ---------------------------------------------------------------------------
; Entries, text fields and lines of a record.

; The entry lookup inside the record at $00D2: the offset at record byte
; +4 + [$00D1], kept at $00DC, and the byte found there.
  named $D3DD
  lda a:$00D1
  ldx a:$00D2
  named $D3E3
  jsr $ADAB
  named $D3E6
  lda f:$700004,x
  ldx a:$00D2
  named $D3ED
  jsr $ADAB
  named $D3F0
  stx a:$00DC
  lda f:$700000,x
  named $D3F7
  rts

; The record lines: four records $80 apart from save-RAM offset [$3A]; the
; text field of each one in use becomes a row at $7E:5800 + [$32] ($F0 the
; blank $B1 in attribute $2D), framed by $CDB8 and converted by $CBA8.
  named $D3F8
  lda #$04
  sta $34
  named $D3FC
d3f8_record:
  ldx $3A
  lda f:$700100,x
  beq d3f8_next
  named $D404
  ldy #$0008
  stx $36
  ldx $32
  stx $38
  named $D40D
d3f8_char:
  ldx $36
  lda f:$700108,x
  cmp #$F0
  bne d3f8_plain
  named $D417
  ldx $38
  lda #$B1
  sta f:$7E5800,x
  lda #$2D
  bra d3f8_attr
  named $D423
d3f8_plain:
  ldx $38
  sta f:$7E5800,x
  lda #$2C
  named $D42B
d3f8_attr:
  sta f:$7E5801,x
  inc $36
  inc $38
  inc $38
  dey
  bne d3f8_char
  named $D438
  lda #$2C
  ldx $32
  sta f:$7E57FD,x
  sta f:$7E583D,x
  ldx #$1400
  stx a:$00D4
  named $D44A
  jsr $CDB8
  named $D44D
  rep #$21
.a16
  lda $32
  adc #$5800
  tax
  sep #$20
.a8
  ldy #$0008
  named $D45A
  jsr $CBA8
  named $D45D
d3f8_next:
  clc
  lda $30
  adc #$08
  sta $30
  rep #$20
.a16
  clc
  lda $3A
  adc #$0080
  sta $3A
  lda $32
  adc #$0140
  sta $32
  sep #$20
.a8
  dec $34
  beq d3f8_done
  named $D47B
  jmp $D3FC
  named $D47E
d3f8_done:
  rts

; The text field of record A at $7E:[$00DA] in attribute [$0F] ($F0 the
; blank $B1 one attribute up); $0608 keeps its value.
  named $D47F
  xba
  lda a:$0608
  xba
  sta a:$0608
  xba
  sta a:$00D0
  named $D48B
  jsr $AD3A
  named $D48E
  stx a:$00D8
  ldy #$0008
  named $D494
d47f_char:
  ldx a:$00D8
  lda f:$700008,x
  cmp #$F0
  bne d47f_plain
  named $D49F
  ldx a:$00DA
  lda #$B1
  sta f:$7E0000,x
  lda $0F
  inc a
  sta f:$7E0001,x
  bra d47f_step
  named $D4B1
d47f_plain:
  ldx a:$00DA
  sta f:$7E0000,x
  lda $0F
  sta f:$7E0001,x
  named $D4BE
d47f_step:
  inc a:$00DA
  inc a:$00DA
  inc a:$00D8
  dey
  bne d47f_char
  named $D4CA
  lda a:$00D0
  sta a:$0608
  named $D4D0
  rts

; One character code (bit 7 dropped) at $7E:[$00DA]: the lead entry $2DAA,
; then seven bytes of its 8-byte group in the table at $0E:FBFF.
  named $D4D1
  and #$7F
  xba
  lda #$00
  xba
  rep #$20
.a16
  asl a
  asl a
  asl a
  sta a:$00D8
  ldx a:$00DA
  lda #$2DAA
  sta f:$7E0000,x
  sep #$20
.a8
  ldy #$0007
  named $D4EE
d4d1_byte:
  ldx a:$00D8
  lda f:$0EFBFF,x
  ldx a:$00DA
  sta f:$7E0002,x
  lda $0F
  sta f:$7E0003,x
  rep #$20
.a16
  inc a:$00DA
  inc a:$00DA
  inc a:$00D8
  sep #$20
.a8
  dey
  bne d4d1_byte
  named $D512
  rts

; The row end: $E3 $2C $E3 $2C just before $7E:[$00DE].
  named $D513
  ldx a:$00DE
  lda #$E3
  sta f:$7DFFFC,x
  sta f:$7DFFFE,x
  lda #$2C
  sta f:$7DFFFD,x
  sta f:$7DFFFF,x
  named $D52A
  rts

; The entry line of entry [$0600] of record [$0608]: its five bytes from
; record offset + 5 * [$0600] (low byte) + $14 on, through $D558.
  named $D52B
  jsr $AD3A
  named $D52E
  stx a:$00D2
  lda a:$0600
  xba
  lda #$05
  named $D537
  jsr $D314
  named $D53A
  ldx a:$00D2
  named $D53D
  jsr $ADAB
  named $D540
  lda #$12
  named $D542
  jsr $ADAB
  named $D545
  stx a:$00DC
  named $D548
  bra $D558

; The entry line $12 bytes before $7E:[$00DE].
  named $D54A
  rep #$20
.a16
  lda a:$00DE
  sec
  sbc #$0012
  sta a:$00DA
  sep #$20
.a8

; The entry line at $7E:[$00DA]: save-RAM byte 2 from X, bytes 3-6 from
; [$00DC], with the separators $B1 and $E1.
  named $D558
  lda f:$700002,x
  ldx a:$00DA
  sta f:$7E000C,x
  ldx a:$00DC
  lda f:$700003,x
  ldx a:$00DA
  sta f:$7E000A,x
  ldx a:$00DC
  lda f:$700004,x
  ldx a:$00DA
  sta f:$7E0006,x
  ldx a:$00DC
  lda f:$700005,x
  ldx a:$00DA
  sta f:$7E0004,x
  ldx a:$00DC
  lda f:$700006,x
  ldx a:$00DA
  sta f:$7E0000,x
  lda #$B1
  sta f:$7E0002,x
  lda #$2D
  sta f:$7E0003,x
  lda #$E1
  sta f:$7E0008,x
  lda #$2C
  sta f:$7E0001,x
  sta f:$7E0005,x
  sta f:$7E0007,x
  sta f:$7E0009,x
  sta f:$7E000B,x
  sta f:$7E000D,x
  named $D5C7
  rts

; ---------------------------------------------------------------------------
; The slot lines, the slot title and the copies.

; The slot lines: entry [$0600] of record [$0608] copied to $0B26-$0B2A,
; then the count of $A495 as the digit pair at $7E:5D96/$7E:5DD6 (0 shown
; as 1; 9 or more the fixed $24/$34).
  named $D5C8
  jsr $AD3A
  named $D5CB
  stx a:$00D2
  lda a:$0600
  xba
  lda #$05
  named $D5D4
  jsr $D314
  named $D5D7
  ldx a:$00D2
  named $D5DA
  jsr $ADAB
  named $D5DD
  stx a:$00DC
  ldy #$0000
  ldx a:$00DC
  named $D5E6
d5c8_copy:
  lda f:$700014,x
  sta a:$0B26,y
  inx
  iny
  cpy #$0005
  bne d5c8_copy
  named $D5F4
  lda $74
  sta $70
  lda #$80
  sta $74
  named $D5FC
  jsr $A495
  named $D5FF
  lda a:$00DA
  sec
  sbc #$09
  bcc d5c8_digit
  named $D607
  lda #$24
  sta f:$7E5D96
  lda #$34
  sta f:$7E5DD6
  lda #$36
  sta f:$7E5D97
  sta f:$7E5DD7
  bra d5c8_done
  named $D61F
d5c8_digit:
  lda a:$00DA
  bne d5c8_shown
  named $D624
  inc a
  named $D625
d5c8_shown:
  clc
  adc #$60
  sta f:$7E5D96
  adc #$10
  sta f:$7E5DD6
  lda #$34
  sta f:$7E5D97
  sta f:$7E5DD7
  named $D63C
d5c8_done:
  lda $70
  sta $74
  named $D640
  rts

; The record value: 0 after a save-RAM error, else the record byte +4
; shifted right twice, the record offset kept at $00D2.
  named $D641
  lda a:$07E9
  beq d641_record
  named $D646
  lda #$00
  named $D648
  rts
  named $D649
d641_record:
  jsr $AD3A
  named $D64C
  stx a:$00D2
  lda f:$700004,x
  lsr a
  lsr a
  named $D655
  rts

; The slot title: the two rows of the block $07E1 of save RAM at $7E:5CDC
; (entry bytes 2-6 with the separators) and $7E:5CEC (a text field, or one
; character for a byte from $80 on), each converted by $CBA8.
  named $D656
  lda a:$07E1
  xba
  lda #$80
  named $D65C
  jsr $D314
  named $D65F
  tax
  stx a:$00D0
  lda f:$700605,x
  named $D667
  jsr $ADAB
  named $D66A
  stx a:$00D0
  ldx a:$00D0
  lda f:$700602,x
  sta f:$7E5CE8
  lda f:$700603,x
  sta f:$7E5CE6
  lda #$E1
  sta f:$7E5CE4
  lda f:$700604,x
  sta f:$7E5CE2
  lda f:$700605,x
  sta f:$7E5CE0
  lda #$B1
  sta f:$7E5CDE
  lda f:$700606,x
  sta f:$7E5CDC
  lda #$2C
  sta f:$7E5CE9
  sta f:$7E5CE7
  sta f:$7E5CE5
  sta f:$7E5CE3
  sta f:$7E5CE1
  sta f:$7E5CDD
  inc a
  sta f:$7E5CDF
  ldx #$5CEC
  stx a:$00DA
  lda $0F
  sta a:$00DC
  lda #$2C
  sta $0F
  ldx a:$00D0
  lda f:$700601,x
  bmi d656_char
  named $D6DB
  jsr $D47F
  named $D6DE
  bra d656_convert
  named $D6E0
d656_char:
  jsr $D4D1
  named $D6E3
d656_convert:
  ldy #$0008
  ldx #$5CDC
  named $D6E9
  jsr $CBA8
  named $D6EC
  lda a:$00DC
  sta $0F
  ldx #$5CEC
  ldy #$0008
  named $D6F7
  jmp $CBA8

; The row step: $00DE - $0080, $00D1 - 1 (Z set when it reaches 0).
  named $D6FA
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

; The corner pair: $23CD over $23DD at $7E:5800 + X, $63CD over $63DD at
; $7E:5800 + Y.
  named $D70C
  rep #$21
.a16
  lda #$23CD
  sta f:$7E5800,x
  adc #$0010
  sta f:$7E5840,x
  tyx
  lda #$63CD
  sta f:$7E5800,x
  adc #$0010
  sta f:$7E5840,x
  sep #$20
.a8
  named $D72D
  rts

; The columns: [$72] times the running word [$70] over itself + $10 at
; $7E:5000 + X, ($DF, [$71]) beside it, X stepping by the word [$73].
  named $D72E
  sta $70
  named $D730
d72e_column:
  rep #$21
.a16
  lda $70
  sta f:$7E5000,x
  adc #$0010
  sta f:$7E5040,x
  inc $70
  sep #$20
.a8
  lda #$DF
  sta f:$7E5002,x
  lda $71
  sta f:$7E5003,x
  lda $74
  sta a:$00D9
  lda $73
  named $D756
  jsr $ADAE
  named $D759
  dec $72
  bne d72e_column
  named $D75D
  rts

; The 32-byte copy DB:X to DB:Y upward, then $0048 = $81.
  named $D75E
  lda #$20
  sta $78
  named $D762
d75e_byte:
  lda a:$0000,x
  sta a:$0000,y
  inx
  iny
  dec $78
  bne d75e_byte
  named $D76E
  lda #$81
  sta a:$0048
  named $D773
  rts

; The buffer uploads over DMA channel 0: 2 KiB from $7E:[A1T0] to VRAM
; word address X ($D77D), after the source and the address of each entry:
; $5000/$5000 ($D774), $5800/$5800 ($D79C), $5000/$5800 ($D7A7),
; $2800/$5400 ($D7AC), $6800/$5800 ($D7B7).
  named $D774
  ldx #$5000
  stx a:$4302
  ldx #$5000
  named $D77D
  stx a:$2116
  lda #$80
  sta a:$2115
  ldx #$1801
  stx a:$4300
  lda #$7E
  sta a:$4304
  ldy #$0800
  sty a:$4305
  lda #$01
  sta a:$420B
  named $D79B
  rts

  named $D79C
  ldx #$5800
  named $D79F
  stx a:$4302
  ldx #$5800
  bra $D77D

  named $D7A7
  ldx #$5000
  bra $D79F

  named $D7AC
  ldx #$2800
  stx a:$4302
  ldx #$5400
  bra $D77D

  named $D7B7
  ldx #$6800
  bra $D79F

; The request copy: the 8 bytes at $D7CB+X to $D7D2+X into request slot 1
; ($0388-$038F), last byte first; the pending flags raised.
  named $D7BC
  ldy #$0008
  named $D7BF
d7bc_byte:
  lda $D7D2,x
  sta $0387,y
  dex
  dey
  bne d7bc_byte
  named $D7C9
  lda #$80
  sta $037D
  sta $0387
  named $D7D1
  rts
; Test data: the two request blocks ($D7D2 for X = 7, $D7DA for X = $0F).
  named $D7D2
  .byte $80, $00, $58, $D2, $71, $7E, $DD, $03
  .byte $80, $00, $60, $D2, $21, $7E, $DD, $03

; ---------------------------------------------------------------------------
; Digits, symbols and the slots.

; The digit line: nothing while direct page $30-$36 are all 0, else the
; row of $A81D $12 bytes before $7E:[$00DE].
  named $D7E2
  ldx #$0006
  named $D7E5
d7e2_scan:
  lda $30,x
  bne d7e2_row
  named $D7E9
  dex
  bpl d7e2_scan
  named $D7EC
  rts
  named $D7ED
d7e2_row:
  rep #$20
.a16
  lda a:$00DE
  sec
  sbc #$0012
  tax
  lda #$2C06
  sep #$20
.a8
  ldy #$0C30
  jmp $A81D

;; The mask slots $0640-$0647 (four words, each one joypad bit) and their
;; packed form in bytes +6 and +7 of the current save-RAM record.

; The assignment: the mask in Y to the slot numbered in $07E8, after every
; slot that held it was emptied ($FFFF); $00D6 = $07E8 * $C0 + $0A32.
  at $D802
  lda a:$07E8
  xba
  lda #$C0
  named $D808
  jsr $D314
  named $D80B
  rep #$21
.a16
  adc #$0A32
  sta a:$00D6
  sty a:$00D8
  ldx #$0006
  named $D819
d802_slot:
  lda a:$0640,x
  cmp a:$00D8
  bne d802_next
  named $D821
  lda #$FFFF
  sta a:$0640,x
  named $D827
d802_next:
  dex
  dex
  bpl d802_slot
  named $D82B
  lda a:$07E8
  and #$00FF
  asl a
  tax
  tya
  sta a:$0640,x
  sep #$20
.a8
  named $D839
  rts

; The symbol of the mask in Y as a 2 by 2 block of map words at $7E:5000+X
; (high byte $23); none for the empty mask $0000.
  named $D83A
  jsr $D8CA
  named $D83D
  beq d83a_r
  named $D83F
  cmp #$01
  beq d83a_l
  named $D843
  cmp #$02
  beq d83a_x
  named $D847
  cmp #$03
  beq d83a_a
  named $D84B
  cmp #$04
  beq d83a_y
  named $D84F
  cmp #$05
  beq d83a_b
  named $D853
  cmp #$07
  beq d83a_none
  named $D857
  rts
d83a_r:
  lda #$A6
  bra d83a_draw
d83a_l:
  lda #$A8
  bra d83a_draw
d83a_x:
  lda #$CE
  bra d83a_draw
d83a_a:
  lda #$A0
  bra d83a_draw
d83a_y:
  lda #$A4
  bra d83a_draw
d83a_b:
  lda #$A2
  bra d83a_draw
d83a_none:
  lda #$6C
  named $D872
d83a_draw:
  xba
  lda #$23
  xba
  rep #$21
.a16
  sta f:$7E5000,x
  inc a
  sta f:$7E5002,x
  adc #$0010
  sta f:$7E5042,x
  dec a
  sta f:$7E5040,x
  sep #$20
.a8
  named $D88F
  rts

; The four slots packed into the record: slots 0 and 1 into +6, then
; slots 2 and 3 into +6 of the pointer with its low byte stepped.
  named $D890
  jsr $AD3A
  named $D893
  stx a:$00D2
  ldx #$0000
  named $D899
  jsr $D8A2
  named $D89C
  inc a:$00D2
  ldx #$0004
; One slot pair (X = 0 or 4): code of the second slot * 16 + code of the
; first, at $70:($00D2)+6.
  named $D8A2
  rep #$20
.a16
  lda a:$0640,x
  tay
  sep #$20
.a8
  named $D8AA
  jsr $D8CA
  named $D8AD
  sta a:$00D0
  rep #$20
.a16
  lda a:$0642,x
  tay
  sep #$20
.a8
  named $D8B8
  jsr $D8CA
  named $D8BB
  asl a
  asl a
  asl a
  asl a
  ora a:$00D0
  ldx a:$00D2
  sta f:$700006,x
  named $D8C9
  rts

; The code of the mask in Y: $0010, $0020, $0040, $0080, $4000, $8000 give
; 0-5, $0000 gives 6, anything else 7 (a run of increments entered late).
  named $D8CA
  lda #$00
  cpy #$0000
  beq d8ca_6
  named $D8D1
  cpy #$0010
  beq d8ca_0
  named $D8D6
  cpy #$0020
  beq d8ca_1
  named $D8DB
  cpy #$0040
  beq d8ca_2
  named $D8E0
  cpy #$0080
  beq d8ca_3
  named $D8E5
  cpy #$4000
  beq d8ca_4
  named $D8EA
  cpy #$8000
  beq d8ca_5
  named $D8EF
  inc a
d8ca_6:
  inc a
d8ca_5:
  inc a
d8ca_4:
  inc a
d8ca_3:
  inc a
d8ca_2:
  inc a
d8ca_1:
  inc a
d8ca_0:
  named $D8F6
  rts

;; The pending flags: the first with bit 7 set, in the order below, is
;; cleared and gives its index 1-9 (A and X); none gives 0.
.macro kvl_flag_test cell, found
  lda a:cell
  bmi found
.endmacro
.macro kvl_flag_take cell, count
  and #$7F
  sta a:cell
  bra count
.endmacro

  named $D8F7
  ldx #$0000
  named $D8FA
  kvl_flag_test $0095, d8f7_1
  named $D8FF
  kvl_flag_test $0097, d8f7_2
  named $D904
  kvl_flag_test $0099, d8f7_3
  named $D909
  kvl_flag_test $009B, d8f7_4
  named $D90E
  kvl_flag_test $009D, d8f7_5
  named $D913
  kvl_flag_test $009F, d8f7_6
  named $D918
  kvl_flag_test $00A3, d8f7_7
  named $D91D
  kvl_flag_test $00A1, d8f7_8
  named $D922
  kvl_flag_test $0093, d8f7_9
  named $D927
  lda #$00
  named $D929
  rts
  named $D92A
d8f7_1:
  kvl_flag_take $0095, d8f7_count1
d8f7_2:
  kvl_flag_take $0097, d8f7_count2
d8f7_3:
  kvl_flag_take $0099, d8f7_count3
d8f7_4:
  kvl_flag_take $009B, d8f7_count4
d8f7_5:
  kvl_flag_take $009D, d8f7_count5
d8f7_6:
  kvl_flag_take $009F, d8f7_count6
d8f7_7:
  kvl_flag_take $00A3, d8f7_count7
d8f7_8:
  kvl_flag_take $00A1, d8f7_count8
d8f7_9:
  and #$7F
  sta a:$0093
  named $D967
  inx
d8f7_count8:
  inx
d8f7_count7:
  inx
d8f7_count6:
  inx
d8f7_count5:
  inx
d8f7_count4:
  inx
d8f7_count3:
  inx
d8f7_count2:
  inx
d8f7_count1:
  named $D96F
  inx
  txa
  named $D971
  rts

; The four slots from the record's bytes +6 and +7, or the fixed set
; $8000, $4000, $0080, $0000 while $07E9 is set.
  named $D972
  jsr $AD3A
  named $D975
  stx a:$00D2
  lda f:$700006,x
  ldx #$0000
  named $D97F
  jsr $D9AD
  named $D982
  ldx a:$00D2
  lda f:$700007,x
  ldx #$0004
  named $D98C
  jsr $D9AD
  named $D98F
  lda a:$07E9
  beq d972_done
  named $D994
  ldx #$8000
  stx a:$0640
  ldx #$4000
  stx a:$0642
  ldx #$0080
  stx a:$0644
  ldx #$0000
  stx a:$0646
  named $D9AC
d972_done:
  rts

; One packed byte into a slot pair (X = 0 or 4): the low nibble's mask,
; then the high nibble's.
  named $D9AD
  sta a:$00D0
  and #$0F
  named $D9B2
  jsr $D9D2
  named $D9B5
  rep #$20
.a16
  tya
  sta a:$0640,x
  sep #$20
.a8
  lda a:$00D0
  and #$F0
  lsr a
  lsr a
  lsr a
  lsr a
  named $D9C6
  jsr $D9D2
  named $D9C9
  rep #$20
.a16
  tya
  sta a:$0642,x
  sep #$20
.a8
  named $D9D1
  rts

; The mask of the code in A (Z from A): codes 0-6, any other leaves Y.
  named $D9D2
  beq d9d2_0
  named $D9D4
  cmp #$01
  beq d9d2_1
  named $D9D8
  cmp #$02
  beq d9d2_2
  named $D9DC
  cmp #$03
  beq d9d2_3
  named $D9E0
  cmp #$04
  beq d9d2_4
  named $D9E4
  cmp #$05
  beq d9d2_5
  named $D9E8
  cmp #$06
  beq d9d2_6
  named $D9EC
  rts
d9d2_0:
  ldy #$0010
  bra d9d2_done
d9d2_1:
  ldy #$0020
  bra d9d2_done
d9d2_2:
  ldy #$0040
  bra d9d2_done
d9d2_3:
  ldy #$0080
  bra d9d2_done
d9d2_4:
  ldy #$4000
  bra d9d2_done
d9d2_5:
  ldy #$8000
  bra d9d2_done
d9d2_6:
  ldy #$0000
  named $DA0E
d9d2_done:
  rts

;; The request bits of $0326, each with its value: bit 6 with $0323, bit 5
;; with $0324, bit 7 with $0322. The value is stored first, whether or not
;; the bit was set.
  named $DA0F
  sta a:$0323
  lda #$40
  bra da0f_post
  named $DA16
  sta a:$0324
  lda #$20
  bra da0f_post
  at $DA22
da0f_post:
  tsb a:$0326
  named $DA25
  rts

  named $DA26
  lda #$6D
  named $DA28
da26_post:
  sta a:$0322
  lda #$80
  tsb a:$0326
  named $DA30
  rts

; The same with $80 as the value, and $18 at direct page $78.
  named $DA31
  lda #$18
  sta $78
  lda #$80
  bra da26_post

;; The uploads from the staging buffer $7F:8000.
; The block built by bank 0D's $0D:8043 from $7E:2800 (its choice byte at
; direct page $90 set), then the third buffer upload.
  named $DA39
  lda #$80
  sta $90
  named $DA3D
  jsl $0D8043
  named $DA41
  jmp $D7AC

; ---------------------------------------------------------------------------
; Packed blocks, the picture rows and the list.

; Two packed blocks expanded in turn and sent to VRAM from word $3000: the
; first always $0600 bytes, the second as long as its expansion.
  named $DA44
  lda #$07
  ldx #$8004
  named $DA49
  jsl $0197FD
  named $DA4D
  ldy #$1801
  sty a:$4300
  ldy #$3000
  sty a:$2116
  ldx #$0600
  named $DA5C
  jsr $DA68
  named $DA5F
  lda #$0F
  ldx #$8000
  named $DA64
  jsl $0197FD
; X bytes from $7F:8000 over channel 0, to where the caller pointed it.
  named $DA68
  ldy #$8000
  sty a:$4302
  lda #$7F
  sta a:$4304
  stx a:$4305
  lda #$01
  sta a:$420B
  named $DA7B
  rts

;; The root states 6 and 8 of the state machine at $B0F0 (D = $0C00, DB =
;; $01, the caller's DB on the stack): each picks its handler by its word
;; ($01 or $03); a handler ends the far call with PLB and RTL.
  named $DA7C
  ldx $01
  named $DA7E
  jmp ($DA81,x)
  named $DA81
  .word $DA87, $DAC4, $DB43

; The picture rows: the frame rows of $DB4C, the words $B846 and $3846
; over two rows of $7E:4000, both words on, then the code of $DAB7.
  named $DA87
  jsr $DB4C
  named $DA8A
  ldy #$B846
  sty a:$00D0
  ldy #$0002
  sty a:$00D2
  ldy #$4100
  sty a:$00DE
  ldx #$40C0
  named $DA9F
  jsr $CD09
  named $DAA2
  lda #$38
  sta a:$00D1
  ldy #$4500
  sty a:$00DE
  ldx #$44C0
  named $DAB0
  jsr $CD09
  named $DAB3
  inc $01
  inc $01
  named $DAB7
  ldx #$0000
  stx $0C
  ldx #$0086
  stx $0E
  jmp $C74C

; The title: the rows of $DB4C, two texts, the mark for record 7, the
; tile pass and the record's line (or its empty form), then the fixed bytes.
  named $DAC4
  jsr $DB4C
  named $DAC7
  lda #$64
  named $DAC9
  jsr $D1FC
  named $DACC
  lda a:$0600
  asl a
  clc
  adc #$66
  named $DAD3
  jsr $D1FC
  named $DAD6
  lda a:$0600
  cmp #$07
  bne dac4_pass
  named $DADD
  lda #$DF
  sta f:$7E4046
  named $DAE3
dac4_pass:
  ldx #$4042
  ldy #$0010
  named $DAE9
  jsr $CBA8
  named $DAEC
  lda a:$0608
  bpl dac4_line
  named $DAF1
  lda #$03
  sta f:$7E40B0
  lda #$00
  sta f:$7E40B4
  sta f:$7E40B6
  sta f:$7E40BA
  sta f:$7E40BC
  lda #$2C
  sta f:$7E40B1
  sta f:$7E40B5
  sta f:$7E40B7
  sta f:$7E40BB
  sta f:$7E40BD
  bra dac4_fixed
  named $DB21
dac4_line:
  ldx #$40B0
  stx a:$00DA
  named $DB27
  jsr $D52B
  named $DB2A
dac4_fixed:
  lda #$25
  sta f:$7E40B2
  lda #$28
  sta f:$7E40B8
  lda #$2C
  sta f:$7E40B3
  sta f:$7E40B9
  jmp $C752

; Back to the title: the rows of $DB4C again.
  named $DB43
  jsr $DB4C
  named $DB46
  dec $01
  dec $01
  plb
  named $DB4B
  rtl

; Two rows of 32 words $022F from $7E:4042.
  named $DB4C
  ldy #$4042
  sty a:$00D0
  ldy #$0020
  sty a:$00D2
  ldy #$0002
  sty a:$00D4
  ldy #$022F
  sty a:$00D6
  named $DB64
  jmp $CEE4

  named $DB67
  ldx $03
  named $DB69
  jmp ($DB6C,x)
  named $DB6C
  .word $DAB7, $DB72, $DBE4

; One line of the list per call while direct page $0F is below $20; the
; line $1F writes the record's name row first.
  named $DB72
  lda $0F
  sec
  sbc #$20
  bcc db72_line
  named $DB79
  plb
  named $DB7A
  rtl
  named $DB7B
db72_line:
  lda $0F
  cmp #$1F
  beq db72_name
  named $DB81
  asl a
  clc
  adc #$30
  named $DB85
db72_list:
  jsr $A7A6
  named $DB88
  stz a:$037D
  ldx $0C
  lda a:$DD59,x
  bne db72_second
  named $DB92
  ldx #$4500
  ldy #$0020
  named $DB98
  jsr $CBA8
  named $DB9B
db72_second:
  ldx #$45C0
  ldy #$0020
  named $DBA1
  jsr $CBA8
  named $DBA4
  lda $0F
  sec
  sbc #$05
  bcc db72_next
  named $DBAB
  lda $0F
  sec
  sbc #$12
  bcs db72_next
  named $DBB2
  lda $0E
  named $DBB4
  jsr $D1FC
  named $DBB7
  inc $0E
  inc $0E
  named $DBBB
db72_next:
  inc $0F
  jmp $C74C
  named $DBC0
db72_name:
  ldx #$2400
  stx $0E
  ldx #$45D8
  stx a:$00DA
  lda a:$0608
  bpl db72_row
  named $DBD0
  lda #$A0
  named $DBD2
  jsr $D1FC
  named $DBD5
  lda #$25
  sta f:$7E45D9
  bra db72_last
  named $DBDD
db72_row:
  jsr $D47F
  named $DBE0
db72_last:
  lda #$6E
  bra db72_list

; The rows under the line: five at $7E:4500 or, by the table byte, two at
; $7E:45C0, filled with $022F; back to the line step.
  named $DBE4
  ldx $0C
  lda a:$DD5A,x
  bne dbe4_two
  named $DBEB
  ldx #$4500
  stx a:$00D0
  ldy #$0005
  bra dbe4_fill
  named $DBF6
dbe4_two:
  ldx #$45C0
  stx a:$00D0
  ldy #$0002
  named $DBFF
dbe4_fill:
  sty a:$00D4
  ldy #$0020
  sty a:$00D2
  ldy #$022F
  sty a:$00D6
  named $DC0E
  jsr $CEE4
  named $DC11
  inc $0C
  dec $03
  dec $03
  plb
  named $DC18
  rtl

;; The state machine behind slot $8015: state byte $70 (bit 7 a restart),
;; sub-state word $71.
  named $DC19
  phb
  phk
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  named $DC22
  jsr $AB1E
  named $DC25
  lda $70
  bmi dc19_restart
  named $DC29
  bne dc19_go
  named $DC2B
  plb
  named $DC2C
  rtl
  named $DC2D
dc19_restart:
  and #$7F
  sta $70
  ldx #$0000
  stx $71
  named $DC36
dc19_go:
  xba
  lda #$00
  xba
  tax
  named $DC3B
  jmp ($DC3E,x)
  named $DC3E
  .word $9D90, $DC42

  named $DC42
  ldx $71
  named $DC44
  jmp ($DC47,x)
  named $DC47
  .word $DC4B, $DCC0

; ---------------------------------------------------------------------------
; The frame of the second map buffer and its tile runs.

; The frame of the second map buffer: top and bottom rows, both sides, the
; four corners; the buffer sent to VRAM.
  named $DC4B
  jsr $D36D
  named $DC4E
  ldy #$2C37
  sty a:$00D0
  ldy #$0002
  sty a:$00D2
  ldy #$593C
  sty a:$00DE
  ldx #$5902
  named $DC63
  jsr $CD09
  named $DC66
  dec a:$00D0
  ldy #$5DBC
  sty a:$00DE
  ldx #$5D82
  named $DC72
  jsr $CD09
  named $DC75
  lda #$3C
  sta a:$00D0
  ldy #$0040
  sty a:$00D2
  ldy #$5D82
  sty a:$00DE
  ldx #$5902
  named $DC89
  jsr $CD09
  named $DC8C
  inc a:$00D0
  ldy #$5DBC
  sty a:$00DE
  ldx #$593C
  named $DC98
  jsr $CD09
  named $DC9B
  rep #$20
.a16
  lda #$2C38
  sta f:$7E5902
  inc a
  sta f:$7E593C
  inc a
  sta f:$7E5D82
  inc a
  sta f:$7E5DBC
  sep #$20
.a8
  stz $76
  named $DCB7
  jsr $D79C
  named $DCBA
  inc $71
  inc $71
  plb
  named $DCBF
  rtl

; The record's page inside the frame, once bit 7 of direct page $76 is set:
; two texts, the mark for a count of 2 or more, the name row (or its mark),
; the two numbers, three tile passes and the closing request; state idle.
  named $DCC0
  lda $76
  bmi dcc0_go
  named $DCC4
  plb
  named $DCC5
  rtl
  named $DCC6
dcc0_go:
  and #$7F
  sta $76
  lda #$70
  named $DCCC
  jsr $A7A6
  named $DCCF
  lda #$72
  named $DCD1
  jsr $A7A6
  named $DCD4
  stz a:$037D
  named $DCD7
  jsr $AD3A
  named $DCDA
  lda f:$70007F,x
  sec
  sbc #$02
  bcc dcc0_name
  named $DCE3
  lda #$9C
  sta f:$7E5AB8
  inc a
  sta f:$7E5ABA
  lda #$21
  sta f:$7E5AB9
  sta f:$7E5ABB
  named $DCF8
dcc0_name:
  ldx #$3000
  stx $0E
  ldx #$59EC
  stx a:$00DA
  lda a:$0608
  bpl dcc0_row
  named $DD08
  lda #$A2
  named $DD0A
  jsr $D1FC
  named $DD0D
  lda #$31
  sta f:$7E59ED
  bra dcc0_numbers
  named $DD15
dcc0_row:
  jsr $D47F
  named $DD18
dcc0_numbers:
  ldx #$01E8
  stx a:$00D6
  lda #$20
  sta a:$00DA
  lda a:$0609
  named $DD26
  jsr $CF29
  named $DD29
  ldx #$01F6
  stx a:$00D6
  lda a:$060A
  named $DD32
  jsr $CF29
  named $DD35
  ldx #$5956
  ldy #$0008
  named $DD3B
  jsr $CBA8
  named $DD3E
  ldx #$59D2
  ldy #$0015
  named $DD44
  jsr $CBA8
  named $DD47
  ldx #$5A9E
  ldy #$000F
  named $DD4D
  jsr $CBA8
  named $DD50
  ldx #$005F
  named $DD53
  jsr $A001
  named $DD56
  stz $70
  plb
  named $DD59
  rtl

; Test data: the byte table $DD5A-$DDD7 of the line steps $DB72 and $DBE4
; (indexed by the word at direct page $0C; the player's ROM holds the real
; bytes): the first sixteen zero and nonzero in pairs, so both paths run,
; the rest zero but for the outline data below.
  named $DD5A
  .byte $00, $00, $01, $01, $00, $00, $01, $01
  .byte $00, $00, $01, $01, $00, $00, $01, $01
; The corner-set table of the outlines of $01:CDB8 at $DD7A, inside the
; same bytes: 8 entries of four words (top-left, bottom-left, top-right,
; bottom-right), the indexes 0 to $38 its callers form, each a rectangle of
; 4 columns by 3 rows in the map at $7E:5000; then the two outline records
; (base word and the four corners) that $01:BC82 draws through $01:CE0B.
; The record page's index $07E4 reaches 8 and 9, so $01:B3CD also reads
; the entries $40 and $48 out of the records: their words are chosen so
; that both readings are rectangles in the map at $7E:5800 (an outline
; whose width is a whole number of rows runs on over the row ends).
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
  .word $5802, $5842, $58C2, $5902, $5982
  .word $5A02, $5A82, $5B02, $5A9A, $5B1A

;; The set-up of the record page ($B251 entry 0): the four map buffers, the
;; font upload, the tile runs, the page variables and the buffer uploads.
  at $DDD8
  jsr $D384
  named $DDDB
  ldy #$00EF
  ldx #$6000
  named $DDE1
  jsr $D354
  named $DDE4
  ldy #$00EF
  ldx #$6800
  named $DDEA
  jsr $D354
  named $DDED
  jsr $CB3F
  named $DDF0
  jsl $00FFA3
  named $DDF4
  lda #$0E
  ldx #$8000
  named $DDF9
  jsl $018006
  named $DDFD
  ldy #$6000
  sty a:$2116
  ldy #$1801
  sty a:$4300
  named $DE09
  jsr $DA68
  named $DE0C
  ldx #$EB19
  lda #$02
  sta $78
  named $DE13
  jsr $CE0B
  named $DE16
  ldx #$0000
  ldy #$0003
  named $DE1C
ddd8_marks:
  lda #$B2
  sta f:$7E5E22,x
  inc a
  sta f:$7E5E26,x
  lda #$2D
  sta f:$7E5E23,x
  sta f:$7E5E27,x
  lda #$08
  sta a:$00D9
  lda #$00
  named $DE38
  jsr $ADAE
  named $DE3B
  dey
  bne ddd8_marks
; The twelve tile runs of $CFB6 into the second buffer: X the offset, Y
; the count, the first word (a full word, or its low byte on the last run's
; high byte) and the run counter $00D0/$00D1.
.macro kvl_run_word at_x, count, word
  ldx #at_x
  ldy #count
  lda #>word
  xba
  lda #<word
  stz a:$00D0
  stz a:$00D1
.endmacro
.macro kvl_run_low at_x, count, low, counter
  ldx #at_x
  ldy #count
  .if counter <> 0
  lda #counter
  sta a:$00D0
  .else
  stz a:$00D0
  .endif
  stz a:$00D1
  lda #low
.endmacro
  named $DE3E
  kvl_run_word $018C, $0024, $2C3E
  named $DE4F
  jsr $CFB6
  named $DE52
  kvl_run_low $051C, $0009, $63, $04
  named $DE62
  jsr $CFB6
  named $DE65
  kvl_run_low $01A2, $0019, $9A, $00
  named $DE73
  jsr $CFB6
  named $DE76
  kvl_run_low $0422, $0009, $CC, $00
  named $DE84
  jsr $CFB6
  named $DE87
  kvl_run_word $098C, $0024, $2C6C
  named $DE98
  jsr $CFB6
  named $DE9B
  kvl_run_low $0D1C, $0009, $91, $04
  named $DEAB
  jsr $CFB6
  named $DEAE
  kvl_run_low $09A2, $0019, $B3, $00
  named $DEBC
  jsr $CFB6
  named $DEBF
  kvl_run_low $0C22, $0009, $D5, $00
  named $DECD
  jsr $CFB6
  named $DED0
  kvl_run_word $118C, $001A, $2C0A
  named $DEE1
  jsr $CFB6
  named $DEE4
  kvl_run_low $11A2, $0019, $24, $00
  named $DEF2
  jsr $CFB6
  named $DEF5
  kvl_run_low $148C, $0005, $00, $00
  named $DF03
  jsr $CFB6
  named $DF06
  kvl_run_low $14A2, $0005, $05, $00
  named $DF14
  jsr $CFB6
  named $DF17
  ldy #$0000
  ldx #$0020
  named $DF1D
  jsr $CF6E
  named $DF20
  lda #$2A
  named $DF22
  jsr $A7A6
  named $DF25
  lda #$24
  sta f:$7E588F
  sta f:$7E608F
  sta f:$7E688F
  stz a:$037D
  ldx #$5800
  ldy #$0600
  named $DF3C
  jsr $CBA8
  named $DF3F
  jsr $CA8B
  named $DF42
  ldx #$2F28
  stx a:$0100
  stx $10
  ldx #$3728
  stx a:$0108
  ldx #$0000
  stx $1A
  ldx #$C828
  stx $16
  ldx #$BF2F
  stx $18
  lda #$00
  sta a:$0300
  lda #$01
  sta $1E
  stz $46
  ldx #$17A8
  stx a:$0104
  ldx #$20B2
  stx a:$0106
  ldx #$EF10
  stx $1C
  stz $5A
  ldx a:$0090
  cpx #$00C0
  beq ddd8_first
  named $DF85
  cpx #$10C0
  beq ddd8_first
  named $DF8A
  cpx #$1040
  bne ddd8_fourth
  named $DF8F
ddd8_first:
  inc $5A
  named $DF91
  jsr $D79C
  named $DF94
  lda #$00
  bra ddd8_selector
  named $DF98
ddd8_fourth:
  jsr $D7B7
  named $DF9B
  lda #$02
  named $DF9D
ddd8_selector:
  sta $1F
  named $DF9F
  jsr $D774
  named $DFA2
  lda #$02
  sta a:$0040
  lda #$17
  sta a:$0760
  lda #$80
  sta a:$0047
  jmp $C75F

;; The position and selection step ($E9F0 entry 0; D = $0C00, DB = $01,
;; the chain's DB on the stack): every call counts down direct page $1E;
;; when it runs out, a direction request on $0092/$0093 steps the position
;; word $10 over its grid, else the first pending flag's code acts. It runs
;; on into $E000-$E27A.
  named $DFB4
  dec $1E
  bne dfb4_done
  named $DFB8
  lda a:$0093
  bmi dfb4_new
  named $DFBD
  bne dfb4_again
  named $DFBF
  lda $46
  beq dfb4_one
  named $DFC3
  stz $46
  lda #$08
  bra dfb4_count
dfb4_one:
  lda #$01
dfb4_count:
  sta $1E
  named $DFCD
  jsr $D8F7
  named $DFD0
  cmp #$01
  beq dfb4_code1
  named $DFD4
  cmp #$05
  beq dfb4_code5
  named $DFD8
  cmp #$06
  beq dfb4_code6
  named $DFDC
  cmp #$02
  beq dfb4_code2
  named $DFE0
  cmp #$08
  beq $E005
  named $DFE4
dfb4_done:
  plb
  named $DFE5
  rtl
dfb4_code1:
  jmp $E0A3
dfb4_code5:
  jmp $E055
dfb4_code6:
  jmp $E091
dfb4_code2:
  jmp $E104
; A new direction request: $0093's bit 7 cleared, the next count 8; a
; repeated one: the next count 5.
  named $DFF2
dfb4_new:
  and #$7F
  sta a:$0093
  lda #$08
  sta $1E
  jmp $E123
  named $DFFE
dfb4_again:
  lda #$05
; (runs on at $E000)
