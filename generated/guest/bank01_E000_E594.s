; Bank 01 of the reconstructed guest image, $E000-$E594: the common routine
; $E30C of the step sequences and their stepping, block-list, request and
; jump handlers.
;
; The step sequences draw a framed box record by record: a menu dispatcher
; (DB = $01, D = $0C00, the DB it saved on top of the stack) jumps through
; one of the step tables at $E9F0, $EA2F and $EAD5 with the step index at
; direct page $07, and the handler ends the step with PLB and RTL. Step
; variables: $07 step index times 2, $32 record offset, $78 wait count,
; $30 source buffer of the copy to $7E:71D2, $3E record address.
;
; Sections, in file order: Sequence start of the table at $E9F0; Wait step;
; The common routine; Forward step; Block-list steps with wait count 3;
; Block-list steps of the table at $EA2F.

.include "guest.inc"

.segment "GUEST01E0"
.org $E000
.a8
.i16

; The rest of the position and selection step $DFB4.
  sta $1E
  jmp $E123

; The search (request code 8, and code 1 at $BFB0): the row's eight-byte
; form from its cells; unless all eight are empty ($EF), the records at
; $70:0100-$70:0480 compared with it, the last byte first.
  named $E005
  lda #$E2
  named $E007
  jsr $DA16
  named $E00A
  jsr $D14C
  named $E00D
  ldx #$0008
  named $E010
e005_empty:
  lda a:$0617,x
  cmp #$EF
  bne e005_records
  named $E017
  dex
  cpx #$0000
  bne e005_empty
  named $E01D
  plb
  named $E01E
  rtl
  named $E01F
e005_records:
  ldx #$0100
  stx a:$00D0
  named $E025
e005_record:
  ldx a:$00D0
  ldy #$0007
  named $E02B
e005_byte:
  lda f:$70000F,x
  cmp a:$0618,y
  bne e005_next
  named $E034
  dex
  dey
  bpl e005_byte
  named $E038
  lda #$05
  sta $78
  named $E03C
  jmp $C784
  named $E03F
e005_next:
  ldx a:$00D0
  lda #$80
  named $E044
  jsr $ADAB
  named $E047
  stx a:$00D0
  cpx #$0500
  bne e005_record
  named $E04F
  jsr $D0EF
  named $E052
  jmp $C766

; Request code 5: the selector down (0 wraps to 2), while $5A allows it.
  named $E055
  lda $5A
  beq e06a_done
  named $E059
  lda $1F
  bne e055_down
  named $E05D
  lda #$02
  sta $1F
  bra e055_post
  named $E063
e055_down:
  dec $1F
  named $E065
e055_post:
  lda #$E5
  named $E067
  jsr $DA0F
; The selector step: its entry of the table at $A017, and for selector 2
; the cell test of the position, which may lift the row to $8F.
  named $E06A
  lda $1F
  beq e06a_first
  named $E06E
  cmp #$01
  beq e06a_second
  named $E072
  ldx #$002F
  named $E075
  jsr $A001
  named $E078
  jsr $D0BC
  named $E07B
  beq e06a_done
  named $E07D
  lda #$8F
  sta $11
  jmp $E264
  named $E084
e06a_first:
  ldx #$001F
  bra e06a_copy
  named $E089
e06a_second:
  ldx #$0027
  named $E08C
e06a_copy:
  jsr $A001
  named $E08F
e06a_done:
  plb
  named $E090
  rtl

; Request code 6: the selector up (2 wraps to 0).
  named $E091
  lda $5A
  beq e06a_done
  named $E095
  lda $1F
  cmp #$02
  bne e091_up
  named $E09B
  stz $1F
  bra e055_post
  named $E09F
e091_up:
  inc $1F
  bra e055_post

; Request code 1 by the position: the counter back and on ($BF80), on
; ($BF90), the slot choice ($AFA0), the search ($BFB0), else the cell under
; the position into the row.
  named $E0A3
  ldx $10
  cpx #$BF80
  bne e0a3_on
  named $E0AA
  jsr $D030
  named $E0AD
  bra e0a3_step
  named $E0AF
e0a3_on:
  cpx #$BF90
  bne e0a3_slot
  named $E0B4
e0a3_step:
  jsr $D00F
  named $E0B7
  lda #$E3
  named $E0B9
  jsr $DA0F
  named $E0BC
  plb
  named $E0BD
  rtl
  named $E0BE
e0a3_slot:
  cpx #$AFA0
  bne e0a3_search

; The end of the slot choice of the step $DFB4, which the record page step
; $B4A6 jumps to as well: the wait byte set, the sound code $E8, then the
; dispatch moved on to the slot page (D+$01 = 0, D+$03 = $0E, D+$05 = 6).
  named $E0C3
  lda #$82
  sta a:$0049
  lda #$E8
  named $E0CA
  jsr $DA0F
  named $E0CD
  stz $01
  lda #$0E
  sta $03
  lda #$06
  sta $05
  lda #$02
  sta a:$07E2
  plb
  named $E0DD
  rtl
  named $E0DE
e0a3_search:
  cpx #$BFB0
  bne e0a3_cell
  named $E0E3
  jmp $E005
  named $E0E6
e0a3_cell:
  ldx $10
  stx $54
  named $E0EA
  jsr $D03E
  named $E0ED
  lda f:$7E580B,x
  xba
  lda f:$7E580A,x
  named $E0F6
  jsr $CFED
  named $E0F9
  jsr $D00F
  named $E0FC
  lda #$E3
  named $E0FE
  jsr $DA0F
  named $E101
  jmp $E06A

; Request code 2: back one cell of the row (0 wraps to $0E), which becomes
; $022F.
  named $E104
  lda #$E4
  named $E106
  jsr $DA16
  named $E109
  dec $1A
  dec $1A
  lda $1A
  bpl e104_cell
  named $E111
  lda #$0E
  sta $1A
  named $E115
e104_cell:
  lda #$02
  xba
  lda #$2F
  named $E11A
  jsr $CFED
  named $E11D
  jsr $D01B
  named $E120
  jmp $E06A

; The direction step by $0092: 8 up, 4 down, 2 left, 1 right; fixed moves
; between the grid's parts, else steps until the cell test accepts.
  named $E123
  lda a:$0092
  cmp #$08
  beq e123_up
  named $E12A
  cmp #$04
  beq e123_down
  named $E12E
  cmp #$02
  beq e123_left
  named $E132
  cmp #$01
  beq e123_right
  named $E136
  plb
  named $E137
  rtl
  named $E138
e123_left:
  jmp $E1C3
  named $E13B
e123_right:
  jmp $E211
  named $E13E
e123_up:
  ldx $10
  cpx #$2FC0
  bne e13e_top
  named $E145
  ldx #$BFB0
  jmp e13e_set
  named $E14B
e13e_top:
  cpx #$BFB0
  bne e13e_step
  named $E150
  ldx #$AFA0
  named $E153
e13e_set:
  stx $10
  jmp $E25F
  named $E158
e13e_step:
  lda $11
  cmp $18
  bne e13e_minus
  named $E15E
  lda $19
  named $E160
e13e_store:
  sta $11
  named $E162
  jsr $D0BC
  named $E165
  bne e13e_step
  named $E167
  jmp $E25F
  named $E16A
e13e_minus:
  sec
  sbc #$10
  bra e13e_store

  named $E16F
e123_down:
  ldx $10
  lda $1F
  cmp #$02
  bne e16f_other
  named $E177
  cpx #$AFA0
  bne e16f_second
  named $E17C
  ldx #$BFB0
  bra e16f_set
  named $E181
e16f_second:
  cpx #$8FC0
  beq e16f_middle
  named $E186
  cpx #$8FB0
  bne e16f_step
e16f_middle:
  ldx #$AFA0
  bra e16f_set
e16f_other:
  cpx #$AFA0
  bne e16f_third
  ldx #$BFB0
  bra e16f_set
e16f_third:
  cpx #$9FB0
  beq e16f_back
  cpx #$9FC0
  bne e16f_step
  named $E1A4
e16f_back:
  ldx #$AFA0
  named $E1A7
e16f_set:
  stx $10
  jmp $E25F
  named $E1AC
e16f_step:
  lda $11
  cmp $19
  bne e16f_plus
  named $E1B2
  lda $18
  named $E1B4
e16f_store:
  sta $11
  named $E1B6
  jsr $D0BC
  named $E1B9
  bne e16f_step
  named $E1BB
  jmp $E25F
  named $E1BE
e16f_plus:
  clc
  adc #$10
  bra e16f_store

  named $E1C3
  ldx $10
  lda $1F
  cmp #$02
  bne e1c3_other
  named $E1CB
  cpx #$BF80
  beq e1c3_low
  named $E1D0
  cpx #$AFA0
  bne e1c3_step
  named $E1D5
  lda #$E6
  named $E1D7
  jsr $DA0F
  named $E1DA
  plb
  named $E1DB
  rtl
  named $E1DC
e1c3_low:
  lda #$B0
  sta $10
  jmp $E25F
  named $E1E3
e1c3_other:
  cpx #$AF28
  bne e1c3_second
  named $E1E8
  ldx #$AFA0
  bra e1c3_set
  named $E1ED
e1c3_second:
  cpx #$BF28
  bne e1c3_step
  named $E1F2
  ldx #$BFB0
  named $E1F5
e1c3_set:
  stx $10
  jmp $E25F
  named $E1FA
e1c3_step:
  lda $10
  cmp $16
  bne e1c3_minus
  named $E200
  lda $17
  named $E202
e1c3_store:
  sta $10
  named $E204
  jsr $D0BC
  named $E207
  bne e1c3_step
  named $E209
  jmp $E25F
  named $E20C
e1c3_minus:
  sec
  sbc #$08
  bra e1c3_store

  named $E211
  ldx $10
  lda $1F
  cmp #$02
  bne e211_other
  named $E219
  cpx #$BFB0
  beq e211_low
  named $E21E
  cpx #$AFA0
  bne e211_step
  named $E223
  lda #$E6
  named $E225
  jsr $DA0F
  named $E228
  plb
  named $E229
  rtl
  named $E22A
e211_low:
  lda #$80
  sta $10
  jmp $E25F
  named $E231
e211_other:
  cpx #$AFA0
  bne e211_second
  named $E236
  ldx #$AF28
  bra e211_set
  named $E23B
e211_second:
  cpx #$BFB0
  bne e211_step
  named $E240
  ldx #$BF28
  named $E243
e211_set:
  stx $10
  jmp $E25F
  named $E248
e211_step:
  lda $10
  cmp $17
  bne e211_plus
  named $E24E
  lda $16
  named $E250
e211_store:
  sta $10
  named $E252
  jsr $D0BC
  named $E255
  bne e211_step
  named $E257
  jmp $E25F
  named $E25A
e211_plus:
  clc
  adc #$08
  bra e211_store

; A move made: the sound code $E6, then the position written out to the
; sprite words $0100 and $0108 (the row 8 lower at $0109).
  named $E25F
  lda #$E6
  named $E261
  jsr $DA0F
  named $E264
  ldx $10
  stx a:$0100
  stx a:$0108
  lda $11
  clc
  adc #$08
  sta a:$0109
  lda #$80
  sta a:$0047
  plb
  named $E27A
  rtl

; ---------------------------------------------------------------------------
; Sequence start of the table at $E9F0: the source buffer by the variant
; byte $1F, sprites 0 and 2 off screen (their old Y kept at $20-$21),
; record offset 0, wait count 5, sprite upload requested.
  at $E27B
  lda $1F
  named $E27D
  beq $E288
  named $E27F
  cmp #$01
  named $E281
  beq $E28D
  named $E283
  ldx #$69D2
  named $E286
  bra $E290
  named $E288
  ldx #$59D2
  named $E28B
  bra $E290
  named $E28D
  ldx #$61D2
  named $E290
  stx $30
  named $E292
  lda $0101
  named $E295
  sta $20
  named $E297
  lda $0109
  named $E29A
  sta $21
  named $E29C
  lda #$EF
  named $E29E
  sta $0101
  named $E2A1
  sta $0109
  named $E2A4
  ldx #$20B0
  named $E2A7
  stx $0102
  named $E2AA
  inx
  named $E2AB
  stx $010A
  named $E2AE
  ldx #$0000
  named $E2B1
  stx $32
  named $E2B3
  lda #$05
  named $E2B5
  sta $78
  named $E2B7
  lda #$80
  named $E2B9
  sta a:$0047
  named $E2BC
  jmp $C784

; Sequence start of the tables at $EA2F and $EAD5: every sprite off screen,
; then sprites 0 and 2 placed at X $80, the compare byte $16, the record
; of the save slot.
  named $E2BF
  ldx #$59D2
  named $E2C2
  stx $30
  named $E2C4
  jsl $00FFA3
  named $E2C8
  jsr $CA8B
  named $E2CB
  ldx #$8780
  named $E2CE
  stx $0100
  named $E2D1
  ldx #$8F80
  named $E2D4
  stx $0108
  named $E2D7
  ldx #$20B0
  named $E2DA
  stx $0102
  named $E2DD
  inx
  named $E2DE
  stx $010A
  named $E2E1
  lda #$00
  named $E2E3
  sta $0300
  named $E2E6
  ldx #$8058
  named $E2E9
  stx $16
  named $E2EB
  ldx #$0000
  named $E2EE
  stx $32
  named $E2F0
  lda #$EF
  named $E2F2
  sta $0105
  named $E2F5
  lda #$28
  named $E2F7
  sta $45
  named $E2F9
  jsr $D191
  named $E2FC
  lda #$05
  named $E2FE
  sta $78
  named $E300
  jmp $C784

; ---------------------------------------------------------------------------
; Wait step: counts $78 down once per call; at zero the advance tail moves
; to the next step.
  named $E303
  dec $78
  named $E305
  beq $E309
  named $E307
  plb
  named $E308
  rtl
  named $E309
  jmp $C784

; ---------------------------------------------------------------------------
; The common routine: draws the record at offset $32 of the record table
; (base word at $0D:8018) into the buffers of bank $7E, queues both VRAM
; transfers and advances the step index. Record words: +0..+6 the box
; corners, +8/+A/+C second rectangle (start, width, rows), +E/+10/+12 first
; rectangle.
  named $E30C
  rep #$21
.a16
  named $E30E
  lda f:$0D8018
  named $E312
  adc $32
  named $E314
  sta $3E
  named $E316
  tax
  named $E317
  lda f:$0D000E,x
  named $E31B
  sta a:$00D0
  named $E31E
  lda f:$0D0010,x
  named $E322
  sta a:$00D2
  named $E325
  lda f:$0D0012,x
  named $E329
  sta a:$00D4
  named $E32C
  lda #$00EF
  named $E32F
  sta a:$00D6
  named $E332
  sep #$20
.a8
  named $E334
  jsr $CEC7
  named $E337
  jsr $CEE4
  named $E33A
  rep #$20
.a16
  named $E33C
  ldx #$0C00
  named $E33F
  stx a:$00D4
  named $E342
  ldx $3E
  named $E344
  lda f:$0D0000,x
  named $E348
  sta a:$00D6
  named $E34B
  lda f:$0D0002,x
  named $E34F
  sta a:$00D8
  named $E352
  lda f:$0D0004,x
  named $E356
  sta a:$00DA
  named $E359
  lda f:$0D0006,x
  named $E35D
  sta a:$00DC
  named $E360
  sep #$20
.a8
  named $E362
  jsr $CD20
  named $E365
  ldx #$004F
  named $E368
  jsr $A001
  named $E36B
  rep #$20
.a16
  named $E36D
  ldx $3E
  named $E36F
  lda f:$0D0008,x
  named $E373
  sta a:$00D0
  named $E376
  lda f:$0D000A,x
  named $E37A
  sta a:$00D2
  named $E37D
  lda f:$0D000C,x
  named $E381
  sta a:$00D4
  named $E384
  lda #$022F
  named $E387
  sta a:$00D6
  named $E38A
  sep #$20
.a8
  named $E38C
  jsr $CEDA
  named $E38F
  jsr $CEE4
  named $E392
  ldx #$0007
  named $E395
  jsr $D7BC
  named $E398
  inc $07
  named $E39A
  inc $07
  named $E39C
  rts

; ---------------------------------------------------------------------------
; Forward step: draw, wait 5, one record on. $E3A2 is the forward tail
; (A = the wait count) that the block-list steps share.
  named $E39D
  jsr $E30C
  named $E3A0
  lda #$05
  named $E3A2
  sta $78
  named $E3A4
  lda #$14
  named $E3A6
  ldx $32
  named $E3A8
  jsr $ADAB
  named $E3AB
  stx $32
  named $E3AD
  plb
  named $E3AE
  rtl

; Block-list step of $E9F0 (entries 10 and 16): forward on the first visit,
; back on the second.
  named $E3AF
  jsr $E30C
  named $E3B2
  lda #$02
  named $E3B4
  jsr $CCB5
  named $E3B7
  lda $07
  named $E3B9
  cmp #$22
  named $E3BB
  beq $E3C1
  named $E3BD
  lda #$03
  named $E3BF
  bra $E3A2
  named $E3C1
  lda #$03
  named $E3C3
  bra $E3D6

; Block-list step of $E9F0 (entry 12): always back.
  named $E3C5
  jsr $E30C
  named $E3C8
  lda #$00
  named $E3CA
  jsr $CCB5
  named $E3CD
  lda #$03
  named $E3CF
  bra $E3D6

; Backward step: draw, wait 5, one record back. $E3D6 is the backward tail.
  named $E3D1
  jsr $E30C
  named $E3D4
  lda #$05
  named $E3D6
  sta $78
  named $E3D8
  rep #$20
.a16
  named $E3DA
  lda $32
  named $E3DC
  sec
  named $E3DD
  sbc #$0014
  named $E3E0
  sta $32
  named $E3E2
  sep #$20
.a8
  named $E3E4
  plb
  named $E3E5
  rtl

; Jump step of $EA2F (entry 26): when sprite 0 has reached the compare X,
; on to entry 33 at record $50 with the sprites moved down; else a step back.
  named $E3E6
  lda $0100
  named $E3E9
  cmp $16
  named $E3EB
  beq $E3EF
  named $E3ED
  bra $E3D1
  named $E3EF
  lda #$42
  named $E3F1
  sta $07
  named $E3F3
  ldx #$0050
  named $E3F6
  stx $32
  named $E3F8
  ldx #$9F80
  named $E3FB
  stx $0100
  named $E3FE
  ldx #$A780
  named $E401
  stx $0108
  named $E404
  plb
  named $E405
  rtl

; ---------------------------------------------------------------------------
; Block-list steps with wait count 3. $E419 and $E41E are the short tails
; (forward and back with 3), $E46F the store sequence that also shows the
; sprites; the later steps jump into them.
  named $E406
  jsr $E30C
  named $E409
  lda #$22
  named $E40B
  jsr $CCB5
  named $E40E
  lda #$07
  named $E410
  sta $0760
  named $E413
  lda $07
  named $E415
  cmp #$2E
  named $E417
  beq $E41E
  named $E419
  lda #$03
  named $E41B
  jmp $E3A2
  named $E41E
  lda #$03
  named $E420
  bra $E3D6

  named $E422
  jsr $E30C
  named $E425
  lda #$0C
  named $E427
  jsr $CCB5
  named $E42A
  lda #$07
  named $E42C
  sta $0760
  named $E42F
  lda $07
  named $E431
  cmp #$2A
  named $E433
  beq $E41E
  named $E435
  bra $E419

; Also blanks the 8 words at $7E:72D4.
  named $E437
  jsr $E30C
  named $E43A
  lda #$0A
  named $E43C
  jsr $CCB5
  named $E43F
  lda #$07
  named $E441
  sta $0760
  named $E444
  ldy #$72D4
  named $E447
  sty a:$00D0
  named $E44A
  ldy #$0008
  named $E44D
  sty a:$00D2
  named $E450
  ldy #$0001
  named $E453
  sty a:$00D4
  named $E456
  ldy #$022F
  named $E459
  sty a:$00D6
  named $E45C
  jsr $CEE4
  named $E45F
  lda $07
  named $E461
  cmp #$26
  named $E463
  beq $E41E
  named $E465
  bra $E419

  named $E467
  jsr $E30C
  named $E46A
  lda #$08
  named $E46C
  jsr $CCB5
  named $E46F
  lda #$17
  named $E471
  sta $0760
  named $E474
  lda #$80
  named $E476
  sta a:$0047
  named $E479
  bra $E41E

; ---------------------------------------------------------------------------
; Block-list steps of the table at $EA2F.
  named $E47B
  jsr $E30C
  named $E47E
  lda #$24
  named $E480
  jsr $CCB5
  named $E483
  lda #$07
  named $E485
  sta $0760
  named $E488
  lda $07
  named $E48A
  cmp #$2E
  named $E48C
  beq $E491
  named $E48E
  jmp $E419
  named $E491
  jmp $E41E

  named $E494
  jsr $E30C
  named $E497
  lda #$12
  named $E499
  jsr $CCB5
  named $E49C
  lda #$07
  named $E49E
  sta $0760
  named $E4A1
  lda $07
  named $E4A3
  cmp #$2A
  named $E4A5
  beq $E4AA
  named $E4A7
  jmp $E419
  named $E4AA
  jmp $E41E

  named $E4AD
  jsr $E30C
  named $E4B0
  lda #$10
  named $E4B2
  jsr $CCB5
  named $E4B5
  lda $07
  named $E4B7
  cmp #$26
  named $E4B9
  beq $E4BE
  named $E4BB
  jmp $E419
  named $E4BE
  jmp $E41E

  named $E4C1
  jsr $E30C
  named $E4C4
  lda #$0E
  named $E4C6
  jsr $CCB5
  named $E4C9
  jmp $E46F

  named $E4CC
  jsr $E30C
  named $E4CF
  lda #$28
  named $E4D1
  jsr $CCB5
  named $E4D4
  lda $07
  named $E4D6
  cmp #$74
  named $E4D8
  beq $E4DD
  named $E4DA
  jmp $E419
  named $E4DD
  jmp $E41E

  named $E4E0
  jsr $E30C
  named $E4E3
  lda #$26
  named $E4E5
  jsr $CCB5
  named $E4E8
  lda $07
  named $E4EA
  cmp #$70
  named $E4EC
  beq $E4DD
  named $E4EE
  jmp $E419

  named $E4F1
  jsr $E30C
  named $E4F4
  lda #$1C
  named $E4F6
  jsr $CCB5
  named $E4F9
  lda $07
  named $E4FB
  cmp #$6C
  named $E4FD
  beq $E502
  named $E4FF
  jmp $E419
  named $E502
  jmp $E41E

  named $E505
  jsr $E30C
  named $E508
  lda #$1A
  named $E50A
  jsr $CCB5
  named $E50D
  lda #$07
  named $E50F
  sta $0760
  named $E512
  lda $07
  named $E514
  cmp #$68
  named $E516
  beq $E502
  named $E518
  jmp $E419

  named $E51B
  jsr $E30C
  named $E51E
  lda #$18
  named $E520
  jsr $CCB5
  named $E523
  lda #$07
  named $E525
  sta $0760
  named $E528
  lda $07
  named $E52A
  cmp #$64
  named $E52C
  beq $E502
  named $E52E
  jmp $E419

; On its later visit it also checks sprite 0 against the compare X.
  named $E531
  jsr $E30C
  named $E534
  lda #$16
  named $E536
  jsr $CCB5
  named $E539
  lda $07
  named $E53B
  cmp #$60
  named $E53D
  beq $E542
  named $E53F
  jmp $E419
  named $E542
  lda $0100
  named $E545
  cmp $16
  named $E547
  bne $E553
  named $E549
  lda #$07
  named $E54B
  sta $0760
  named $E54E
  lda #$02
  named $E550
  sta $07E2
  named $E553
  jmp $E41E

  named $E556
  jsr $E30C
  named $E559
  lda #$14
  named $E55B
  jsr $CCB5
  named $E55E
  jmp $E46F

  named $E561
  jsr $E30C
  named $E564
  lda #$20
  named $E566
  jsr $CCB5
  named $E569
  lda $07
  named $E56B
  cmp #$92
  named $E56D
  beq $E572
  named $E56F
  jmp $E419
  named $E572
  jmp $E41E

  named $E575
  jsr $E30C
  named $E578
  lda #$1E
  named $E57A
  jsr $CCB5
  named $E57D
  jmp $E41E

; Jump step of $EA2F (entry 61): at the compare X on to entry 68 at record
; $50; else a step back.
  named $E580
  lda $0100
  named $E583
  cmp $16
  named $E585
  beq $E58A
  named $E587
  jmp $E3D1
  named $E58A
  lda #$88
  named $E58C
  sta $07
  named $E58E
  ldx #$0050
  named $E591
  stx $32
  named $E593
  plb
  named $E594
  rtl
  named $E595
