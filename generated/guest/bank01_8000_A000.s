; Bank 01 of the reconstructed guest image, $8000-$A000: the far-call slots,
; the two command streams and the record routine of $8000-$87FF, the
; counters and command interpreter B of $884C-$9005 (its frame routine, its
; dispatch step and opcode table, handlers and subroutines), and command
; interpreter C with the state machine of $0C00 ($9812-$A000). The code of
; $A000-$AFFF, $B000-$BFFF, $C000-$CFFF and $D000-$DFFF that this code runs
; into or calls is in bank01_A001_AFFF.s, bank01_B000_BFFF.s,
; bank01_C000_CFFF.s and bank01_D000_DFFF.s.
;
; Sections, in file order: Far-call slots; The record routine; Run starter of
; the $8103 stream; The routine before each run and its two writers of
; DB:$1000; The $8400 stream; Request selector; Update chain, the dispatcher
; $87BF and the countdown $87F0; Stand-in; Bank 01 $884C-$8990; Command
; interpreter B; Bank 01 $9006-$97FD; Bank 01 $9812-$9D5E; The sprite list
; builder of the record at D; The state dispatcher of $0C00 behind slot $803C.

.include "guest.inc"

.segment "GUEST01"
.org $8000
.a8
.i16

; ---------------------------------------------------------------------------
; Far-call slots. The positions $8003 and $8018-$8027 belong to other ranges
; and stay empty here.
  named $8000
  jmp $803F
  at $8006
  jmp $97FD
  named $8009
  jmp $9801
  named $800C
  jmp $9805
  named $800F
  jmp $9809
  named $8012
  jmp $980D
  named $8015
  jmp $DC19
  at $802A
  jmp $AB27
  named $802D
  jmp $B0F0
  named $8030
  jmp $ADBC
  named $8033
  jmp $ADF5
  named $8036
  jmp $AEBF
  named $8039
  jmp $B00E
  named $803C
  jmp $9D5F

; ---------------------------------------------------------------------------
; The record routine: D = $0900, DB from the record.
  named $803F
  lda #$09
  xba
  lda #$00
  tcd
  lda $90
  pha
  plb
  lda a:$005B
  bne $8078
  named $804E
  lda $00
  beq $8075
  named $8052
  lda $07
  bpl $808D
  named $8056
  lda $0F
  bne $8079
  named $805A
  lda $3D
  bmi $8069
  named $805E
  jsr $80E7
  named $8061
  lda a:$0B21
  bne $806C
  named $8066
  jsr $83D0
  named $8069
  jsr $8685
  named $806C
  jsr $87AF
  named $806F
  jsr $8991
  named $8072
  jsr $891A
  named $8075
  jsr $8925
  named $8078
  rtl
  named $8079
  lda a:$0001
  cmp #$01
  beq $8075
  named $8080
  jsr $80E7
  named $8083
  jsr $83D0
  named $8086
  jsr $8685
  named $8089
  jsr $891A
  named $808C
  rtl
  named $808D
  stz $3D
  ldx $91
  ldy $800A,x
  sty $06
  lda $00
  cmp #$80
  bne $806F
  named $809C
  ldy $8008,x
  sty $14
  lda #$A1
  sta $00
  stz $3E
  stz $29
  lda #$81
  sta $50
  sta $3F
  lda #$01
  sta $01
  sta $12
  stz $13
  ldx #$00B0
  stx a:$0714
  lda #$02
  tsb a:$070F
  lda a:$0001
  bmi $806F
  named $80C7
  lda a:$0607
  cmp #$02
  bne $806F
  named $80CE
  lda a:$00AB
  and a:$00AF
  bpl $806F
  named $80D6
  lda #$08
  sta $30
  lda #$80
  sta $3D
  ldy $14
  lda a:$0001,y
  sta $4E
  bra $806F

; ---------------------------------------------------------------------------
; Run starter of the $8103 stream.
  named $80E7
  lda $50
  bne $80EC
  named $80EB
  rts
  named $80EC
  jsr $8359
  named $80EF
  lda $50
  bpl $8103
  named $80F3
  and #$7F
  sta $50
  stz $54
  ldy $91
  ldx $800E,y
  ldy a:$0004,x
  bra $8105

; The dispatcher and its dispatch step.
  named $8103
  ldy $51
  named $8105
  lda #$00
  xba
  lda a:$0000,y
  iny
  tax
  named $810D
  jmp ($8110,x)
; The command table: the handlers the routine descriptions give. Test data:
; entries 10, 15 and 20 (commands $14, $1E, $28), whose handlers belong to no
; range here, name the stand-ins at $8417.
  named $8110
  .word $8146, $8149, $817D, $8187, $8194, $81BC, $81D3, $81EA
  .word $8353, $8205, $8417, $820F, $8222, $8245, $8259, $841A
  .word $8262, $8278, $828C, $8292, $841E, $82AE, $82C2, $8318
  .word $8241, $834D, $81E5

; Command $00: end of the run.
  named $8146
  sty $51
  named $8148
  rts

; Command $02.
  named $8149
  lda $7F
  bne $8156
  named $814D
  lda $9F
  cmp a:$0000,y
  beq $815B
  named $8154
  bcc $815B
  named $8156
  iny
  iny
  jmp $8105
  named $815B
  dey
  lda a:$0002,y
  named $815F
  jsr $8165
  named $8162
  jmp $8105

; Y += the signed displacement in A.
  named $8165
  bpl $816E
  named $8167
  rep #$20
  .a16
  ora #$FF00
  bra $8173
  .a8
  named $816E
  rep #$20
  .a16
  and #$00FF
  named $8173
  sta $08
  tya
  clc
  adc $08
  tay
  sep #$20
  .a8
  named $817C
  rts

; Command $04.
  named $817D
  dey
  lda a:$0001,y
  named $8181
  jsr $8165
  named $8184
  jmp $8105

; Command $06.
  named $8187
  lda #$80
  tsb $54
  lda a:$0000,y
  sta $55
  iny
  jmp $8105

; Command $08.
  named $8194
  lda a:$0000,y
  bmi $819D
  named $8199
  clc
  adc a:$0B2D
  named $819D
  sta $53
  iny
  ldx a:$0000,y
  bpl $81B3
  named $81A5
  stx $14
  stz $11
  lda #$01
  sta $12
  stz $13
  lda #$FF
  sta $10
  named $81B3
  iny
  iny
  lda #$02
  sta $50
  jmp $8105

; Command $0A.
  named $81BC
  lda $53
  cmp a:$0B2D
  beq $81C9
  named $81C3
  bcc $81C9
  named $81C5
  iny
  jmp $8105
  named $81C9
  dey
  lda a:$0001,y
  named $81CD
  jsr $8165
  named $81D0
  jmp $8105

; Command $0C.
  named $81D3
  lda $7F
  bne $81DB
  named $81D7
  iny
  jmp $8105
  named $81DB
  dey
  lda a:$0001,y
  named $81DF
  jsr $8165
  named $81E2
  jmp $8105

; Commands $34 and $0E: the waits on direct page $00.
  named $81E5
  lda a:$087F
  bne $81FF
  named $81EA
  lda $7F
  bne $81FF
  named $81EE
  lda a:$0000,y
  cmp $00
  beq $8201
  named $81F5
  cmp $21
  beq $81FB
  named $81F9
  sta $21
  named $81FB
  dey
  sty $51
  named $81FE
  rts
  named $81FF
  stz $21
  named $8201
  iny
  jmp $8105

; Command $12: stop.
  named $8205
  lda $54
  beq $820B
  named $8209
  stz $54
  named $820B
  dey
  sty $51
  named $820E
  rts

; Command $16.
  named $820F
  lda a:$087F
  bne $8218
  named $8214
  iny
  jmp $8105
  named $8218
  dey
  lda a:$0001,y
  named $821C
  jsr $8165
  named $821F
  jmp $8105

; Command $18: operand pick by $00:FFA0.
  named $8222
  jsl $00FFA0
  named $8226
  and #$07
  sta $08
  stz $09
  lda ($08),y
  clc
  adc a:$0B2D
  sta $53
  rep #$20
  .a16
  tya
  clc
  adc #$0008
  tay
  sep #$20
  .a8
  jmp $8105

; Commands $30 and $1A.
  named $8241
  lda #$01
  bra $8247
  named $8245
  lda #$02
  named $8247
  cmp $9D
  beq $824F
  named $824B
  iny
  jmp $8105
  named $824F
  dey
  lda a:$0001,y
  named $8253
  jsr $8165
  named $8256
  jmp $8105

; Command $1C.
  named $8259
  stz $54
  lda #$01
  sta $50
  jmp $8105

; Command $20.
  named $8262
  jsl $00FFA0
  named $8266
  and #$01
  bne $8274
  named $826A
  dey
  lda a:$0001,y
  named $826E
  jsr $8165
  named $8271
  jmp $8105
  named $8274
  iny
  jmp $8105

; Command $22.
  named $8278
  lda $10
  cmp #$C0
  beq $8282
  named $827E
  iny
  jmp $8105
  named $8282
  dey
  lda a:$0001,y
  named $8286
  jsr $8165
  named $8289
  jmp $8105

; Command $24.
  named $828C
  jsr $900C
  named $828F
  jmp $8105

; Command $26.
  named $8292
  lda $50
  cmp #$02
  beq $829C
  named $8298
  iny
  jmp $8105
  named $829C
  dey
  lda a:$0001,y
  named $82A0
  jsr $8165
  named $82A3
  lda $11
  bpl $82AB
  named $82A7
  ldx $16
  stx $14
  named $82AB
  jmp $8105

; Command $2A.
  named $82AE
  jsl $00FFA0
  named $82B2
  and #$07
  inc a
  sta $08
  stz $09
  dey
  lda ($08),y
  named $82BC
  jsr $8165
  named $82BF
  jmp $8105

; Command $2C: command $08 with a save of the stream context.
  named $82C2
  lda a:$0000,y
  bmi $82CB
  named $82C7
  clc
  adc a:$0B2D
  named $82CB
  sta $53
  iny
  ldx a:$0000,y
  bpl $830F
  named $82D3
  lda $10
  sta $A0
  lda $11
  bpl $82E1
  named $82DB
  rep #$20
  .a16
  lda $16
  bra $82E5
  .a8
  named $82E1
  rep #$20
  .a16
  lda $14
  named $82E5
  sta $A3
  lda $12
  sta $A1
  lda $22
  sta $A5
  lda $26
  sta $A7
  lda $30
  sta $A9
  lda $32
  sta $AB
  sep #$20
  .a8
  lda $29
  sta $AD
  stx $14
  stz $11
  lda #$01
  sta $12
  stz $13
  lda #$FF
  sta $10
  named $830F
  iny
  iny
  lda #$02
  sta $50
  jmp $8105

; Command $2E: restore of the saved context.
  named $8318
  lda $A0
  sta $10
  rep #$20
  .a16
  lda $A1
  sta $12
  lda $A3
  sta $14
  lda $A5
  sta $22
  lda $A7
  sta $26
  lda $A9
  sta $30
  lda $AB
  sta $32
  sep #$20
  .a8
  lda $AD
  sta $29
  stz $20
  stz $21
  lda #$01
  sta $50
  stz $54
  lda #$01
  sta $11
  jmp $8105

; Commands $32 and $10.
  named $834D
  jsr $9359
  named $8350
  jmp $8105
  named $8353
  jsr $8FF9
  named $8356
  jmp $8105

; ---------------------------------------------------------------------------
; The routine before each run and its two writers of DB:$1000.
  named $8359
  lda $50
  beq $836E
  named $835D
  lda $54
  bpl $836B
  named $8361
  lda $00
  cmp #$8F
  bne $836F
  named $8367
  stz $54
  stz $50
  named $836B
  jsr $83A4
  named $836E
  rts
  named $836F
  lda $54
  lsr a
  bcs $8383
  named $8374
  lda $7F
  ora a:$087F
  bpl $83A0
  named $837B
  lda #$01
  tsb $54
  named $837F
  jsr $83A4
  named $8382
  rts
  named $8383
  lda $7F
  ora a:$087F
  lsr a
  bcc $8391
  named $838B
  stz $50
  named $838D
  jsr $83A4
  named $8390
  rts
  named $8391
  asl a
  bpl $8395
  named $8394
  rts
  named $8395
  lda $00
  cmp #$81
  beq $839C
  named $839B
  rts
  named $839C
  lda #$01
  trb $54
  named $83A0
  jsr $83B2
  named $83A3
  rts

  named $83A4
  lda a:$1000
  and #$06
  bne $83AC
  named $83AB
  rts
  named $83AC
  lda #$80
  sta a:$1000
  named $83B1
  rts

  named $83B2
  lda a:$1000
  and #$06
  beq $83BA
  named $83B9
  rts
  named $83BA
  lda a:$0001
  cmp #$01
  beq $83C5
  named $83C1
  lda #$84
  bra $83C7
  named $83C5
  lda #$82
  named $83C7
  sta a:$1000
  lda $55
  sta a:$1002
  named $83CF
  rts

; ---------------------------------------------------------------------------
; The $8400 stream: its tick, its dispatch step and its handlers.
  named $83D0
  lda $11
  lsr a
  bcs $83DD
  named $83D5
  ldx $12
  dex
  stx $12
  beq $83FE
  named $83DC
  rts
  named $83DD
  lda a:$0B2D
  cmp $10
  bcs $83EC
  named $83E4
  ldx $12
  dex
  stx $12
  beq $83FA
  named $83EB
  rts
  named $83EC
  stz $11
  stz $12
  stz $13
  lda #$FF
  sta $10
  ldy $18
  bra $8400
  named $83FA
  lda #$01
  trb $11
  named $83FE
  ldy $14

  named $8400
  lda #$00
  xba
  lda a:$0000,y
  iny
  tax
  named $8408
  jmp ($840B,x)
; The handlers of commands $00-$0A. Test data: entry 4 (command $08), whose
; handler belongs to no range here, names the stand-in at $8423.
  named $840B
  .word $8489, $84A0, $84AD, $8499, $8423, $8673

; Stand-ins behind the table: the handlers of commands $14, $1E and $28 of
; the $8103 stream (no operand, one, two) and of command $08 of the $8400
; stream, which the test tables of those streams name.
  named $8417
  jmp $8105
  named $841A
  iny
  jmp $8105
  named $841E
  iny
  iny
  jmp $8105
  named $8423
  jmp $8400

; Wait of one tick, with $20 = b.
  at $8473
  lda $00
  and #$7F
  cmp #$01
  bne $84C4
  named $847B
  lda a:$0000,y
  sta $20
  iny
  sty $14
  ldx #$0001
  stx $12
  named $8488
  rts

; Command $00: return from the call, once the gate is open.
  named $8489
  lda #$81
  cmp $11
  beq $8491
  named $848F
  sta $11
  named $8491
  lda $00
  and #$7F
  cmp #$01
  bne $84C4
; Command $06: return from the call.
  named $8499
  stz $11
  ldy $16
  jmp $8400

; Command $02.
  named $84A0
  lda $00
  and #$7F
  cmp #$01
  bne $84C4
  named $84A8
  stz $53
  jmp $8400

; Command $04.
  named $84AD
  stz $54
  jmp $8400

; The retry exit: the command runs again at the next tick.
  at $84C4
  dey
  sty $14
  ldx #$0001
  stx $12
  named $84CC
  rts

; The call command, gated and plain.
  named $84CD
  lda $00
  and #$7F
  cmp #$01
  bne $84C4
  named $84D5
  lda #$80
  sta $11
  iny
  iny
  sty $16
  dey
  dey
  ldx a:$0000,y
  txy
  jmp $8400

; Waits of 2 x b ticks (or $FFFF) with the watch armed.
  named $84E6
  lda $00
  and #$7F
  cmp #$01
  bne $84C4
  named $84EE
  lda #$01
  sta $11
  lda a:$0000,y
  cmp #$FF
  beq $8507
  named $84F9
  rep #$20
  .a16
  and #$00FF
  asl a
  sta $12
  sep #$20
  .a8
  named $8503
  iny
  sty $14
  named $8506
  rts
  named $8507
  ldx #$FFFF
  stx $12
  bra $8503

; The same wait, 4 x b ticks once $50 reaches 2.
  named $850E
  lda $50
  cmp #$02
  bcc $84E6
  named $8514
  lda $00
  and #$7F
  cmp #$01
  bne $84C4
  named $851C
  lda #$01
  sta $11
  lda a:$0000,y
  cmp #$FF
  beq $8507
  named $8527
  rep #$20
  .a16
  and #$00FF
  asl a
  asl a
  sta $12
  sep #$20
  .a8
  iny
  sty $14
  named $8535
  rts

  named $8536
  lda #$02
  sta $30
  lda #$80
  sta $31
  lda a:$0000,y
  sta $33
  iny
  jmp $8400

; Jump to w.
  named $8547
  ldx a:$0000,y
  txy
  jmp $8400

; Threshold test against DB:$0B2D.
  named $854E
  lda a:$0000,y
  cmp a:$0B2D
  beq $8565
  named $8556
  bcc $8565
  named $8558
  sta $10
  iny
  ldx a:$0000,y
  stx $18
  iny
  iny
  jmp $8400
  named $8565
  iny
  ldx a:$0000,y
  txy
  jmp $8400

  named $856D
  lda a:$0000,y
  sta $24
  iny
  jmp $8400
  named $8576
  lda a:$0000,y
  sta $23
  iny
  jmp $8400
  named $857F
  lda a:$0000,y
  sta $25
  iny
  jmp $8400
  named $8588
  stz $30
  lda a:$0000,y
  sta $31
  iny
  jmp $8400

  at $85B1
  lda a:$0000,y
  sta $29
  iny
  jmp $8400

  at $85DB
  lda #$06
  sta $30
  lda $31
  and #$02
  ora #$80
  sta $31
  lda a:$0000,y
  sta $33
  sta $32
  iny
  jmp $8400
  named $85F2
  lda a:$0000,y
  sta $4E
  iny
  jmp $8400

; Two-way choice by $00:FFA0.
  named $85FB
  jsl $00FFA0
  named $85FF
  and #$03
  sta $08
  lsr a
  eor $08
  lsr a
  bcs $860E
  named $8609
  iny
  iny
  jmp $8400
  named $860E
  ldx a:$0000,y
  txy
  jmp $8400

  named $8615
  jsr $8FF9
  named $8618
  jmp $8400

; Wait of b ticks.
  named $861B
  lda a:$0000,y
  sta $12
  stz $13
  iny
  sty $14
  named $8625
  rts

; Store to DB:$0800 once its gate is open.
  named $8626
  lda a:$0800
  and #$7F
  cmp #$01
  bne $8639
  named $862F
  lda a:$0000,y
  sta a:$0800
  iny
  jmp $8400
  named $8639
  dey
  sty $14
  ldx #$0001
  stx $12
  named $8641
  rts

  named $8642
  jsr $933C
  named $8645
  jmp $8400

; Command $0A.
  at $8673
  lda a:$0801
  cmp #$10
  beq $867D
  named $867A
  jmp $84C4
  named $867D
  lda #$0C
  sta a:$0801
  jmp $8400

; ---------------------------------------------------------------------------
; Request selector.
  named $8685
  lda $20
  beq $86B6
  named $8689
  bmi $8691
  named $868B
  lda $21
  bmi $8695
  named $868F
  lda $20
  named $8691
  sta $21
  stz $20
  named $8695
  lda $00
  cmp #$81
  beq $86A0
  named $869B
  lda $76
  bpl $86A0
  named $869F
  rts
  named $86A0
  lda $00
  bpl $86AD
  named $86A4
  cmp #$81
  bne $86B5
  named $86A8
  lda a:$087F
  bne $86B5
  named $86AD
  lda $21
  ora #$80
  sta $00
  stz $21
  named $86B5
  rts
  named $86B6
  lda $21
  bne $8695
  named $86BA
  lda $11
  cmp #$80
  beq $86B5
  named $86C0
  lda $76
  lsr a
  bcs $86B5
  named $86C5
  lda a:$087E
  beq $86B5
  named $86CA
  lda #$01
  tsb $76
  lda $00
  bpl $86DB
  named $86D2
  cmp #$81
  bne $86B5
  named $86D6
  lda a:$087F
  bne $86B5
  named $86DB
  lda a:$0878
  bmi $86ED
  named $86E0
  lda a:$0861
  and #$0C
  beq $86F3
  named $86E7
  lda $24
  beq $86B5
  named $86EB
  bra $86F7
  named $86ED
  lda $25
  beq $86B5
  named $86F1
  bra $86F7
  named $86F3
  lda $23
  beq $86B5
  named $86F7
  dec a
  asl a
  asl a
  asl a
  sta $08
  stz $09
  named $86FF
  jsl $00FFA0
  named $8703
  and #$07
  tsb $08
  ldx $08
  lda f:$01872F,x
  beq $8720
  named $870F
  bpl $871C
  named $8711
  cmp #$80
  beq $86B5
  named $8715
  cmp #$FF
  beq $8725
  named $8719
  sta $00
  named $871B
  rts
  named $871C
  lda #$80
  sta $26
  named $8720
  lda #$81
  sta $32
  named $8724
  rts
  named $8725
  lda a:$0861
  and #$01
  ora #$82
  sta $00
  named $872E
  rts
; Test data: the pick table, 16 rows of eight bytes up to the next routine:
; zero, positive, $80, $FF and other negative bytes in every row.
  named $872F
  .repeat 16, r
    .byte $00, $01 + r, $80, $FF, $81 + r, $7F, $C0 + r, $00
  .endrepeat

; ---------------------------------------------------------------------------
; Update chain, the dispatcher $87BF and the countdown $87F0.
  named $87AF
  jsr $87BF
  named $87B2
  jsr $887C
  named $87B5
  jsr $8904
  named $87B8
  jsr $88EE
  named $87BB
  jsr $890C
  named $87BE
  rts
  named $87BF
  lda $3D
  bmi $87CE
  named $87C3
  lda $00
  cmp #$81
  beq $87DA
  named $87C9
  cmp #$01
  beq $87DE
  named $87CD
  rts
  named $87CE
  lda #$81
  cmp $00
  bne $87D6
  named $87D4
  sta $34
  named $87D6
  jsr $9743
  named $87D9
  rts
  named $87DA
  lda #$81
  sta $34
  named $87DE
  lda #$00
  xba
  lda $30
  bne $87E6
  named $87E5
  rts
  named $87E6
  tax
  named $87E7
  jmp ($87E8,x)
; The jump's operand is word 0 of its table and the first bytes of the
; entry $87E8: INX; STA [$F0]; STA [$1E]; DEY; JMP $A588, whose operand's
; high byte opens the routine at $87F0 (LDA $3F).
  named $87EA
  .byte $F0
  named $87EB
  .byte $87, $1E
  named $87ED
  .byte $88
  named $87EE
  .byte $4C, $88
  named $87F0
  .byte $A5, $3F
  named $87F2
  bne $880B
  named $87F4
  lda $32
  bmi $87FE
  named $87F8
  beq $8800
  named $87FA
  dec a
  sta $32
  named $87FD
  rts
  named $87FE
  stz $32
  named $8800
  lda a:$0875
  asl a
  sta $08
  cmp $75
  bne $8813
  named $880A
  rts
  named $880B
  stz $3F
  lda a:$0875
  asl a
  bra $8815
  named $8813
  lda $08
  named $8815
  ora #$80
  sta $31
  lda $33
  sta $32
  named $881D
  rts

; ---------------------------------------------------------------------------
; Stand-in: the targets of words 2 and 3 of the table at $87E8.
  named $881E
  rts
; ---------------------------------------------------------------------------
; Bank 01 $884C-$8990: the direct-page counters, the call chain $891A and
; the two-phase countdown $8925 with its request setter $8984.
; Phase timer: straight to the reload while $00 has bit 7 set; initialises
; while $32 has bit 7 set; reloads at 0; else counts $32 down.
  at $884C
  lda $00
  bmi $886F
  named $8850
  lda $32
  bmi $885A
  named $8854
  beq $886F
  named $8856
  dec a
  sta $32
  named $8859
  rts
  named $885A
  lda a:$0875
  and #$01
  asl a
  bne $8866
  named $8862
  lda #$80
  bra $8868
  named $8866
  lda #$82
  named $8868
  sta $31
  lda $33
  sta $32
  named $886E
  rts
; Reload step: $32 = $33, $31 = ($31 ^ 2) | $80.
  named $886F
  lda $33
  sta $32
  lda $31
  eor #$02
  ora #$80
  sta $31
  named $887B
  rts
; Word countdown of $3A, started from the table behind the code.
  named $887C
  lda $00
  bpl $88B0
  named $8880
  cmp #$9A
  bne $888D
  named $8884
  ldx $3A
  bne $88AC
  named $8888
  lda #$40
  tsb $38
  named $888C
  rts
  named $888D
  lda $39
  beq $88B4
  named $8891
  rep #$20
  .a16
  and #$00FF
  asl a
  tax
  lda $0188C6,x
  sta $3A
  sep #$20
  .a8
  stz $39
  lda #$8F
  sta $38
  named $88A6
  rts
  named $88A7
  ldx $3A
  bne $88AC
  named $88AB
  rts
  named $88AC
  dex
  stx $3A
  named $88AF
  rts
  named $88B0
  cmp #$1A
  beq $88B9
  named $88B4
  lda $38
  bmi $88A7
  named $88B8
  rts
  named $88B9
  lda $38
  and #$40
  bne $88A7
  named $88BF
  ldx $3A
  bne $88AC
  named $88C3
  lda #$40
  tsb $38
  named $88C7
  rts
; Test data: the reload table, indices 1 to 19 (the ROM's words are game
; data): small counts, a count of 1, $8000 and $FFFF among them.
  named $88C8
  .word $0001, $0002, $0010, $00FF, $0100, $1234, $8000, $FFFF, $0003, $0004
  .word $0005, $0006, $0007, $0008, $0009, $000A, $7FFF, $8001, $00C8
; One-shot hand-over of the word $36 to $02, gated by bit 0 of $0BC1.
  named $88EE
  lda $35
  bne $88F3
  named $88F2
  rts
  named $88F3
  lda a:$0BC1
  lsr a
  bcc $8903
  named $88F9
  stz $35
  ldy $36
  sty $02
  lda #$01
  sta $01
  named $8903
  rts
; Byte countdown of $2B.
  named $8904
  lda $2B
  beq $890B
  named $8908
  dec a
  sta $2B
  named $890B
  rts
; Clear of $40 while its bit 7 is set and that of $11 is clear.
  named $890C
  lda $40
  bne $8911
  named $8910
  rts
  named $8911
  bpl $8919
  named $8913
  lda $11
  bmi $8919
  named $8917
  stz $40
  named $8919
  rts
; The chain of three calls.
  named $891A
  jsr $95D2
  named $891D
  jsl $0D801A
  named $8921
  jsr $9812
  named $8924
  rts
; Two-phase countdown on $58-$5B.
  named $8925
  lda $58
  bne $892A
  named $8929
  rts
  named $892A
  bpl $8952
  named $892C
  and #$7F
  sta $58
  stz $5B
  beq $8972
  named $8934
  lda $59
  and #$0F
  sta $5A
  lda #$01
  trb $5B
  named $893E
  jsr $8984
  named $8941
  rts
  named $8942
  lda $59
  lsr a
  lsr a
  lsr a
  lsr a
  sta $5A
  lda #$01
  tsb $5B
  named $894E
  jsr $8CB0
  named $8951
  rts
  named $8952
  lda $5B
  bmi $8969
  named $8956
  dec $5A
  beq $8961
  named $895A
  lda $5B
  and #$01
  beq $893E
  named $8960
  rts
  named $8961
  lda $5B
  and #$01
  beq $8942
  named $8967
  bra $8934
  named $8969
  lda $00
  bpl $8972
  named $896D
  lda #$80
  trb $5B
  named $8971
  rts
  named $8972
  lda $5B
  and #$01
  bne $8983
  named $8978
  jsr $8CB0
  named $897B
  lda #$01
  tsb $5B
  lda #$01
  sta $5A
  named $8983
  rts
; Request $84 (or bit 2 while bit 7 of $80 is set).
  named $8984
  lda $80
  bmi $898C
  named $8988
  lda #$84
  bra $898E
  named $898C
  ora #$04
  named $898E
  sta $80
  named $8990
  rts

; ---------------------------------------------------------------------------
; Command interpreter B. The frame routine: counts the wait $01 down, resumes
; at the word $02 when it runs out, or starts the script that $00 requests.
  named $8991
  lda #$00
  xba
  lda $00
  bmi $899D
  named $8998
  dec $01
  beq $8A06
  named $899C
  rts
  named $899D
  and #$7F
  sta $00
  ldx $90
  cpx #$200C
  bne $89AD
  named $89A8
  lda a:$087F
  bne $89AF
  named $89AD
  stz $1A
  named $89AF
  stz $05
  stz $77
  stz $0E
  stz a:$087A
  lda $26
  beq $89C6
  named $89BC
  bpl $89C4
  named $89BE
  and #$7F
  sta $26
  bra $89C6
  named $89C4
  stz $26
  named $89C6
  lda $00
  cmp #$01
  bne $89D9
  named $89CC
  stz $76
  lda a:$087F
  beq $89D9
  named $89D3
  lda #$10
  sta $00
  bra $89F1
  named $89D9
  lda $00
  cmp #$70
  bcc $89F1
  named $89DF
  ldy $06
  ldx a:$0000,y
  stx $08
  sec
  sbc #$70
  asl a
  tay
  rep #$20
  .a16
  lda ($08),y
  bra $89F7
  .a8
  named $89F1
  asl a
  tay
  rep #$20
  .a16
  lda ($06),y
  named $89F7
  tay
  sep #$20
  .a8
  lda #$40
  trb $85
  stz $2A
  lda #$C0
  trb $67
  bra $8A08
  named $8A06
  ldy $02
; The dispatch step: the byte at DB:Y selects its handler; the byte $00 is
; the prefix of the second table.
  named $8A08
  lda #$00
  xba
  lda a:$0000,y
  beq $8A15
  named $8A10
  iny
  tax
  named $8A12
  jmp ($8A1E,x)
  named $8A15
  iny
  lda a:$0000,y
  iny
  tax
  named $8A1B
  jmp ($8AAA,x)
; The opcode table; from $8AAA on (entry 70) it is also the prefix table.
; Test data: word 0, which the byte $00 never selects, names the return at
; $899C.
  named $8A1E
  .word $899C, $8B0D, $8B16, $8B1D, $8B26, $8B36, $8B68, $90C9
  .word $8BA7, $8BE8, $8CBD, $8CE3, $8D0C, $8D1C, $8B93, $8B84
  .word $8B04, $8D6D, $8D7B, $8D96, $8DFF, $8E2A, $8E90, $8EA9
  .word $8ED2, $8EDD, $8F07, $8F0C, $8F13, $8F3B, $8E58, $8F58
  .word $8F61, $8BCB, $8BA2, $8BE3, $8F72, $8F82, $8F9B, $8FAB
  .word $8F68, $8F68, $8F68, $8F68, $8F68, $8F68, $8F68, $8F68
  .word $8F68, $8F68, $8F68, $8F68, $8F68, $8F68, $8F68, $8F68
  .word $8FC4, $8FEC, $8D7F, $8FF3, $9006, $903C, $9056, $8D71
  .word $9085, $9094, $90B5, $8B4A, $90A1, $90FA
  named $8AAA
  .word $9105, $910D
  .word $9117, $9165, $9178, $9183, $9192, $91A5, $91C0, $9234
  .word $923B, $924D, $9269, $928B, $9292, $9299, $92AA, $9336
  .word $936A, $9371, $937F, $9389, $9391, $9123, $9399, $9353
  .word $93AB, $93D1, $93DA, $93F5, $9409, $9418, $9495, $949D
  .word $94AF, $94C1, $94CF, $94D6, $94F7, $9504, $950B, $952F
  .word $954E, $9560, $9572
  named $8B04
; Opcode $20: the operand to $81, the request of $8D89, then the wait of
; opcode $02.
  lda a:$0000,y
  sta $81
  iny
  named $8B0A
  jsr $8D89
; Opcode $02: wait for the count operand, then go on behind it.
  named $8B0D
  lda a:$0000,y
  sta $01
  iny
  sty $02
  named $8B15
  rts
; Command $04: jump to the operand word.
  named $8B16
  ldx a:$0000,y
  txy
  jmp $8A08
; Command $06: the loop counter $04.
  named $8B1D
  lda a:$0000,y
  sta $04
  iny
  jmp $8A08
; Command $08: back to the operand word until the counter runs out.
  named $8B26
  dec $04
  beq $8B31
  named $8B2A
  ldx a:$0000,y
  txy
  jmp $8A08
  named $8B31
  iny
  iny
  jmp $8A08
; Command $0A: script n of the table at $06 (n also to $00).
  named $8B36
  lda #$00
  xba
  lda a:$0000,y
  sta $00
  asl a
  tay
  rep #$20
  .a16
  lda ($06),y
  tay
  sep #$20
  .a8
  jmp $8A08
; Command $86: the end of the script once $22 and $087F allow it and the
; looked-up byte has bit 7 set; else on in $8B68.
  named $8B4A
  lda $22
  bpl $8B68
  named $8B4E
  stz $22
  lda a:$087F
  bmi $8B68
  named $8B55
  ldx $91
  ldy $800E,x
  ldx a:$0000,y
  lda a:$0000,x
  bpl $8B68
  named $8B62
  sta $00
  inc a:$0B96
  named $8B67
  rts
; Command $0C: the end of the script ($00 = $81), or its resumption at the
; position saved in $46 while $45 is nonzero.
  named $8B68
  lda $45
  bne $8B75
  named $8B6C
  stz $8C
  lda #$81
  sta $00
  trb $76
  named $8B74
  rts
  named $8B75
  sta $00
  stz $45
  stz $0E
  lda #$40
  trb $85
  ldy $46
  jmp $8A08

; Command $1E: the step operand to $0C, applied to $88 in the direction $0E.
  named $8B84
  lda a:$0000,y
  sta $0C
  iny
  named $8B8A
  jsr $8BBF
  named $8B8D
  jsr $8CB0
  named $8B90
  jmp $8A08
; Command $1C: the step operand to $0D, added to $8A.
  named $8B93
  lda a:$0000,y
  sta $0D
  iny
  named $8B99
  jsr $8C71
  named $8B9C
  jsr $8CB0
  named $8B9F
  jmp $8A08
; Command $44: a packed step for both words, on in the code of $10.
  named $8BA2
  jsr $8C89
  named $8BA5
  bra $8BB3
; Command $10: both step operands, $88 in the direction $0E.
  named $8BA7
  lda a:$0000,y
  sta $0C
  iny
  lda a:$0000,y
  sta $0D
  iny
  named $8BB3
  jsr $8BBF
  named $8BB6
  jsr $8C71
  named $8BB9
  jsr $8CB0
  named $8BBC
  jmp $8A08
; Handler subroutines: the step of $88 by $0C in the direction $0E.
  named $8BBF
  lda $0E
  bne $8BC7
  named $8BC3
  jsr $8C52
  named $8BC6
  rts
  named $8BC7
  jsr $8C09
  named $8BCA
  rts
; Command $42: the step operand to $0C, applied to $88 in the direction $8C.
  named $8BCB
  lda a:$0000,y
  sta $0C
  iny
  lda $8C
  bne $8BDA
  named $8BD5
  jsr $8C52
  named $8BD8
  bra $8BDD
  named $8BDA
  jsr $8C09
  named $8BDD
  jsr $8CB0
  named $8BE0
  jmp $8A08
; Command $46: a packed step for both words, on in the code of $12.
  named $8BE3
  jsr $8C89
  named $8BE6
  bra $8BF4
; Command $12: both step operands, $88 in the direction $8C.
  named $8BE8
  lda a:$0000,y
  sta $0C
  iny
  lda a:$0000,y
  sta $0D
  iny
  named $8BF4
  lda $8C
  bne $8BFD
  named $8BF8
  jsr $8C52
  named $8BFB
  bra $8C00
  named $8BFD
  jsr $8C09
  named $8C00
  jsr $8C71
  named $8C03
  jsr $8CB0
  named $8C06
  jmp $8A08
; $88 minus the sign-extended $0C, held within $0048-$00B8.
  named $8C09
  lda $0C
  bpl $8C14
  named $8C0D
  rep #$20
  .a16
  ora #$FF00
  bra $8C19
  .a8
  named $8C14
  rep #$20
  .a16
  and #$00FF
  named $8C19
  eor #$FFFF
  inc a
  sta $08
  beq $8C29
  named $8C21
  clc
  adc $88
  sta $0A
  named $8C26
  jsr $8C2C
  named $8C29
  sep #$20
  .a8
  named $8C2B
  rts
; $88 = $0A held within $0048-$00B8 (16-bit A; N from the caller's add).
; The bounds are sums of immediate words.
  .a16
  named $8C2C
  bmi $8C48
  named $8C2E
  clc
  lda #$0058
  adc #$0060
  cmp $0A
  bcc $8C45
  named $8C39
  sec
  sbc #$0070
  cmp $0A
  beq $8C43
  named $8C41
  bcs $8C45
  named $8C43
  lda $0A
  named $8C45
  sta $88
  named $8C47
  rts
  named $8C48
  sec
  lda #$0090
  sbc #$0048
  sta $88
  named $8C51
  rts
  .a8
; $88 plus the sign-extended $0C, held within $0048-$00B8.
  named $8C52
  lda $0C
  bpl $8C5D
  named $8C56
  rep #$20
  .a16
  ora #$FF00
  bra $8C62
  .a8
  named $8C5D
  rep #$20
  .a16
  and #$00FF
  named $8C62
  sta $08
  beq $8C6E
  named $8C66
  clc
  adc $88
  sta $0A
  named $8C6B
  jsr $8C2C
  named $8C6E
  sep #$20
  .a8
  named $8C70
  rts
; $8A plus the sign-extended $0D, unbounded.
  named $8C71
  lda $0D
  bpl $8C7C
  named $8C75
  rep #$20
  .a16
  ora #$FF00
  bra $8C81
  .a8
  named $8C7C
  rep #$20
  .a16
  and #$00FF
  named $8C81
  clc
  adc $8A
  sta $8A
  sep #$20
  .a8
  named $8C88
  rts
; The packed step byte at DB:Y: its nibbles as the signed steps $0C, $0D.
  named $8C89
  lda a:$0000,y
  sta $08
  bmi $8C97
  named $8C90
  lsr a
  lsr a
  lsr a
  lsr a
  inc a
  bra $8C9D
  named $8C97
  lsr a
  lsr a
  lsr a
  lsr a
  ora #$F0
  named $8C9D
  sta $0C
  lda $08
  and #$0F
  cmp #$08
  bcs $8CAA
  named $8CA7
  inc a
  bra $8CAC
  named $8CAA
  ora #$F0
  named $8CAC
  sta $0D
  iny
  named $8CAF
  rts
; Request $82 (or bit 1 while bit 7 of $80 is set).
  named $8CB0
  lda $80
  bmi $8CB8
  named $8CB4
  lda #$82
  bra $8CBA
  named $8CB8
  ora #$02
  named $8CBA
  sta $80
  named $8CBC
  rts
; Command $14: $1A = $81, $1B = p0, $1C = p1 (p2 while $0E and $8C differ).
  named $8CBD
  lda #$81
  sta $1A
  lda $0E
  eor $8C
  bne $8CD3
  named $8CC7
  lda a:$0000,y
  sta $1B
  lda a:$0001,y
  sta $1C
  bra $8CDD
  named $8CD3
  lda a:$0000,y
  sta $1B
  lda a:$0002,y
  sta $1C
  named $8CDD
  iny
  iny
  iny
  jmp $8A08
; Command $16: $1A = $82, $1B = p0, the word $1C = w (negated while $0E and
; $8C differ).
  named $8CE3
  lda #$82
  sta $1A
  lda a:$0000,y
  sta $1B
  iny
  lda $0E
  eor $8C
  bne $8CFA
  named $8CF3
  ldx a:$0000,y
  stx $1C
  bra $8D07
  named $8CFA
  rep #$20
  .a16
  lda a:$0000,y
  eor #$FFFF
  inc a
  sta $1C
  sep #$20
  .a8
  named $8D07
  iny
  iny
  jmp $8A08
; Command $18: $88 = $0080, $8A = $0088.
  named $8D0C
  ldx #$0080
  stx $88
  ldx #$0088
  stx $8A
  named $8D16
  jsr $8CB0
  named $8D19
  jmp $8A08
; Command $1A: $8A = $0088, $88 = $0080 plus the signed operand (minus it
; while $0E and $8C differ), then the second operand added to $8A.
  named $8D1C
  ldx #$0088
  stx $8A
  lda $0E
  eor $8C
  bne $8D40
  named $8D27
  lda a:$0000,y
  bpl $8D33
  named $8D2C
  rep #$20
  .a16
  ora #$FF00
  bra $8D38
  .a8
  named $8D33
  rep #$20
  .a16
  and #$00FF
  named $8D38
  clc
  adc #$0080
  sta $88
  bra $8D5B
  .a8
  named $8D40
  lda a:$0000,y
  bpl $8D4C
  named $8D45
  rep #$20
  .a16
  ora #$FF00
  bra $8D51
  .a8
  named $8D4C
  rep #$20
  .a16
  and #$00FF
  named $8D51
  eor #$FFFF
  inc a
  clc
  adc #$0080
  sta $88
  named $8D5B
  iny
  sep #$20
  .a8
  lda a:$0000,y
  sta $0D
  iny
  named $8D64
  jsr $8C71
  named $8D67
  jsr $8CB0
  named $8D6A
  jmp $8A08
; Opcode $22: bit 6 of $85 set (or, with the form selector $0E set, the
; clear of opcode $74), then the request $81.
  named $8D6D
  lda $0E
  bne $8D7F
; Opcode $7E.
  named $8D71
  lda #$40
  tsb $85
  named $8D75
  jsr $8D89
  named $8D78
  jmp $8A08
; Opcode $24: the clear of opcode $74 (or, with $0E set, the set of $7E).
  named $8D7B
  lda $0E
  bne $8D71
; Opcode $74: bit 6 of $85 cleared, then the request $81.
  named $8D7F
  lda #$40
  trb $85
  named $8D83
  jsr $8D89
  named $8D86
  jmp $8A08
; Request $81 (or bit 0 while bit 7 of $80 is set).
  named $8D89
  lda $80
  bpl $8D91
  named $8D8D
  ora #$01
  bra $8D93
  named $8D91
  lda #$81
  named $8D93
  sta $80
  named $8D95
  rts
; Opcode $26: the timed wait, its count in $05; the cells $68-$6B and $81
; refreshed from the second operand while it waits.
  named $8D96
  lda $34
  beq $8DA4
  named $8D9A
  stz $34
  lda #$FF
  sta $81
  lda $33
  sta $32
  named $8DA4
  lda $05
  bne $8DAF
  named $8DA8
  lda a:$0000,y
  sta $05
  bra $8DB9
  named $8DAF
  dec a
  sta $05
  bne $8DB9
  named $8DB4
  iny
  iny
  jmp $8A08
  named $8DB9
  lda #$01
  sta $01
  lda $31
  bpl $8DF0
  named $8DC1
  and #$7F
  sta $31
  sta $75
  beq $8DDA
  named $8DC9
  ora a:$0001,y
  sta $81
  ldx #$A1A1
  stx $68
  ldx #$A0A0
  stx $6A
  bra $8DE9
  named $8DDA
  ora a:$0001,y
  sta $81
  ldx #$A0A0
  stx $68
  ldx #$A1A1
  stx $6A
  named $8DE9
  jsr $8D89
  named $8DEC
  dey
  sty $02
  named $8DEF
  rts
  named $8DF0
  lda $81
  and #$FC
  cmp a:$0001,y
  beq $8DEC
  named $8DF9
  lda $75
  beq $8DDA
  named $8DFD
  bra $8DC9
; Opcode $28: two words to $68 and $6A, high byte first (low byte first
; while $0E is set).
  named $8DFF
  lda $0E
  bne $8E19
  named $8E03
  lda a:$0000,y
  sta $69
  lda a:$0001,y
  sta $68
  lda a:$0002,y
  sta $6B
  lda a:$0003,y
  sta $6A
  bra $8E23
  named $8E19
  ldx a:$0000,y
  stx $68
  ldx a:$0002,y
  stx $6A
  named $8E23
  iny
  iny
  iny
  iny
  jmp $8A08
; Opcode $2A: the operand to $60 (bit pairs swapped while $0E is set), $63
; cleared.
  named $8E2A
  lda $0E
  bne $8E39
  named $8E2E
  lda a:$0000,y
  sta $60
  iny
  stz $63
  jmp $8A08
  named $8E39
  lda a:$0000,y
  and #$05
  asl a
  sta $08
  lda a:$0000,y
  and #$0A
  lsr a
  tsb $08
  lda a:$0000,y
  and #$F0
  ora $08
  sta $60
  iny
  stz $63
  jmp $8A08
; Opcode $3C: two operand bytes to $61 and $62 (transformed while $0E is
; set); bit 7 of $61 cleared while $45 is nonzero.
  named $8E58
  lda $0E
  bne $8E63
  named $8E5C
  ldx a:$0000,y
  stx $61
  bra $8E83
  named $8E63
  lda a:$0000,y
  eor #$01
  sta $61
  lda a:$0001,y
  and #$02
  asl a
  sta $08
  lda a:$0001,y
  and #$04
  lsr a
  tsb $08
  lda a:$0001,y
  and #$F9
  ora $08
  sta $62
  named $8E83
  iny
  iny
  lda $45
  beq $8E8D
  named $8E89
  lda #$80
  trb $61
  named $8E8D
  jmp $8A08
; Opcode $2C: one run's wait the first time (bit 6 of $60 set), then on.
  named $8E90
  lda $60
  bit #$40
  bne $8EA2
  named $8E96
  ora #$40
  sta $60
  lda #$01
  sta $01
  dey
  sty $02
  named $8EA1
  rts
  named $8EA2
  lda #$C0
  trb $60
  jmp $8A08
; Opcode $2E: two operands to $39 and $38 (the second with its bit pairs
; 0-1 and 2-3 swapped, bits 4-7 dropped, while $0E is set).
  named $8EA9
  lda a:$0000,y
  sta $39
  iny
  lda $0E
  bne $8EBC
  named $8EB3
  lda a:$0000,y
  sta $38
  iny
  jmp $8A08
  named $8EBC
  lda a:$0000,y
  and #$05
  asl a
  sta $08
  lda a:$0000,y
  and #$0A
  lsr a
  ora $08
  sta $38
  iny
  jmp $8A08

; Opcode $30: the countdown cells $38-$3B cleared.
  named $8ED2
  stz $38
  stz $39
  stz $3A
  stz $3B
  jmp $8A08
; Opcode $32: the operand to $2A, its bit pairs 0-1 and 2-3 swapped while
; the form selector $0E is nonzero.
  named $8EDD
  lda $0E
  bne $8EEA
  named $8EE1
  lda a:$0000,y
  sta $2A
  iny
  jmp $8A08
  named $8EEA
  lda a:$0000,y
  and #$05
  asl a
  sta $08
  lda a:$0000,y
  and #$0A
  lsr a
  tsb $08
  lda a:$0000,y
  and #$F0
  ora $08
  sta $2A
  iny
  jmp $8A08
; Opcode $34: $2A cleared.
  named $8F07
  stz $2A
  jmp $8A08
; Opcode $36: the marker $76 = $81.
  named $8F0C
  lda #$81
  sta $76
  jmp $8A08
; Opcode $38: wait for the release bit of $77 while bit 5 of $63 or $087E
; asks for it; the opcode runs again on the next run until then.
  named $8F13
  lda $63
  and #$20
  bne $8F1E
  named $8F19
  lda a:$087E
  beq $8F27
  named $8F1E
  lda $77
  bpl $8F2A
  named $8F22
  lsr a
  bcc $8F33
  named $8F25
  stz $77
  named $8F27
  jmp $8A08
  named $8F2A
  ora #$80
  sta $77
  lda #$01
  tsb a:$0877
  named $8F33
  lda #$01
  sta $01
  dey
  sty $02
  named $8F3A
  rts
; Opcode $3A: $77 and $0877 updated while bit 5 of $63 is set.
  named $8F3B
  lda $63
  and #$20
  beq $8F55
  named $8F41
  lda $77
  beq $8F50
  named $8F45
  bmi $8F4C
  named $8F47
  lda #$01
  tsb a:$0877
  named $8F4C
  stz $77
  bra $8F55
  named $8F50
  lda #$81
  sta a:$0877
  named $8F55
  jmp $8A08
; Opcode $3E: the operand to $5B.
  named $8F58
  lda a:$0000,y
  sta $5B
  iny
  jmp $8A08
; Opcode $40: bit 0 of $76.
  named $8F61
  lda #$01
  tsb $76
  jmp $8A08
; Opcodes $50-$6E: wait (opcode - $4E) / 2 runs, then go on behind it.
  named $8F68
  txa
  sec
  sbc #$4E
  lsr a
  sta $01
  sty $02
  named $8F71
  rts
; Opcode $48: the step operand to $0D, added to $8A; the two-pass wait.
  named $8F72
  lda a:$0000,y
  sta $0D
  iny
  named $8F78
  jsr $8C71
  named $8F7B
  jsr $8CB0
  named $8F7E
  jsr $8FD4
  named $8F81
  rts
; Opcode $4A: the step operand to $0C, applied to $88 in the direction $8C.
  named $8F82
  lda a:$0000,y
  sta $0C
  iny
  lda $8C
  bne $8F91
  named $8F8C
  jsr $8C52
  named $8F8F
  bra $8F94
  named $8F91
  jsr $8C09
  named $8F94
  jsr $8CB0
  named $8F97
  jsr $8FD4
  named $8F9A
  rts
; Opcode $4C: a packed step for $88 (direction $0E) and $8A.
  named $8F9B
  jsr $8C89
  named $8F9E
  jsr $8BBF
  named $8FA1
  jsr $8C71
  named $8FA4
  jsr $8CB0
  named $8FA7
  jsr $8FD4
  named $8FAA
  rts
; Opcode $4E: a packed step for $88 (direction $8C) and $8A.
  named $8FAB
  jsr $8C89
  named $8FAE
  lda $8C
  bne $8FB7
  named $8FB2
  jsr $8C52
  named $8FB5
  bra $8FBA
  named $8FB7
  jsr $8C09
  named $8FBA
  jsr $8C71
  named $8FBD
  jsr $8CB0
  named $8FC0
  jsr $8FD4
  named $8FC3
  rts
; Opcode $70: the step operand to $0C, applied to $88 in the direction $0E.
  named $8FC4
  lda a:$0000,y
  sta $0C
  iny
  named $8FCA
  jsr $8BBF
  named $8FCD
  jsr $8CB0
  named $8FD0
  jsr $8FD4
  named $8FD3
  rts
; The two-pass wait: the count at DB:Y to $01; the first pass resumes at
; the calling opcode, the second behind the count.
  named $8FD4
  lda a:$0000,y
  sta $01
  lda $05
  bmi $8FE6
  named $8FDD
  lda #$80
  sta $05
  dey
  dey
  sty $02
  named $8FE5
  rts
  named $8FE6
  stz $05
  iny
  sty $02
  named $8FEB
  rts
; Opcode $72: the form selector $0E = 1.
  named $8FEC
  lda #$01
  sta $0E
  jmp $8A08
; Opcode $76: the store of $8FF9.
  named $8FF3
  jsr $8FF9
  named $8FF6
  jmp $8A08
; The value at DB:Y stored at DB:w, w the word behind it.
  named $8FF9
  lda a:$0000,y
  iny
  ldx a:$0000,y
  sta a:$0000,x
  iny
  iny
  named $9005
  rts
; ---------------------------------------------------------------------------
; Bank 01 $9006-$97FD: handlers of command interpreter B, the routines they
; and the script dispatcher call, and the far-call slot $97FD.
; Opcode $78: the record write of $900C.
  at $9006
  jsr $900C
  named $9009
  jmp $8A08
; The record write: five operand bytes fill slot n of $0A00.
  named $900C
  lda #$0A
  xba
  lda a:$0000,y
  tax
  iny
  lda a:$0000,y
  sta a:$0000,x
  iny
  lda a:$0000,y
  sta a:$0012,x
  lda #$01
  sta a:$0013,x
  iny
  lda $88
  clc
  adc a:$0000,y
  sta a:$0016,x
  iny
  lda $8A
  clc
  adc a:$0000,y
  sta a:$0017,x
  iny
  named $903B
  rts
; Opcode $7A: jump to the target when mask AND the byte at the address is
; nonzero.
  named $903C
  lda a:$0000,y
  iny
  ldx a:$0000,y
  iny
  iny
  and a:$0000,x
  bne $904F
  named $904A
  iny
  iny
  jmp $8A08
  named $904F
  ldx a:$0000,y
  txy
  jmp $8A08
; Opcode $7C: the value into the low four bits of $60, its bit pairs
; swapped when $0E is nonzero.
  named $9056
  lda $60
  and #$F0
  ora a:$0000,y
  sta $08
  lda $0E
  bne $906B
  named $9063
  lda $08
  sta $60
  iny
  jmp $8A08
  named $906B
  lda $08
  and #$05
  asl a
  sta $09
  lda $08
  and #$0A
  lsr a
  tsb $09
  lda $08
  and #$F0
  ora $09
  sta $60
  iny
  jmp $8A08
; Opcode $80: the operand into $0324 and bit 5 of $0326 set.
  named $9085
  lda a:$0000,y
  sta a:$0324
  lda #$20
  tsb a:$0326
  iny
  jmp $8A08
; Opcode $82: $4E into $0324 and bit 5 of $0326 set.
  named $9094
  lda $4E
  sta a:$0324
  lda #$20
  tsb a:$0326
  jmp $8A08
; Opcode $88: the operand word stored at the operand address.
  named $90A1
  ldx a:$0000,y
  iny
  iny
  rep #$20
  .a16
  lda a:$0000,y
  sta a:$0000,x
  sep #$20
  .a8
  iny
  iny
  jmp $8A08
; Opcode $84: a signed operand byte added to the word at $0716.
  named $90B5
  lda a:$0000,y
  bpl $90C1
  named $90BA
  rep #$20
  .a16
  ora #$FF00
  bra $90C6
  .a8
  named $90C1
  rep #$20
  .a16
  and #$00FF
  named $90C6
  iny
  bra $90E9
  .a8
; Opcode $0E: a signed operand byte subtracted from the word at $0716,
; after the calls of $8C71 and $8CB0.
  named $90C9
  lda a:$0000,y
  sta $0D
  iny
  named $90CF
  jsr $8C71
  named $90D2
  jsr $8CB0
  named $90D5
  lda $0D
  bpl $90E0
  named $90D9
  rep #$20
  .a16
  ora #$FF00
  bra $90E5
  .a8
  named $90E0
  rep #$20
  .a16
  and #$00FF
  named $90E5
  eor #$FFFF
  inc a
  named $90E9
  clc
  adc a:$0716
  sta a:$0716
  sep #$20
  .a8
  lda #$02
  tsb a:$070F
  jmp $8A08
; Opcode $8A: keeps $00 in $45 and the position after the operand in $46,
; then selects the script as opcode $0A does.
  named $90FA
  lda $00
  sta $45
  iny
  sty $46
  dey
  jmp $8B36
; Opcodes $8C and $8E (prefixed $00, $02): $8C = 0 or 1, then the call of
; $8D89.
  named $9105
  stz $8C
  named $9107
  jsr $8D89
  named $910A
  jmp $8A08
  named $910D
  lda #$01
  sta $8C
  named $9111
  jsr $8D89
  named $9114
  jmp $8A08
; Opcodes $90 and $BA (prefixed $04, $2E): bit 5 of $0B21 and $0B41
; cleared and $7F = $80 ($90 only), then $22 cleared, $3F = $81 and, unless
; bit 7 of $11 is set, the record list at $14 run to its zero byte; $20 and
; $21 cleared.
  named $9117
  lda #$20
  trb a:$0B21
  trb a:$0B41
  lda #$80
  sta $7F
  named $9123
  stz $22
  lda #$81
  sta $3F
  lda $11
  bpl $9156
  named $912D
  lda #$81
  sta $11
  ldx #$0001
  stx $12
  ldx $14
  named $9138
  lda a:$0000,x
  beq $9154
  named $913D
  cmp #$20
  bcc $9151
  named $9141
  cmp #$40
  bcc $9150
  named $9145
  cmp #$60
  bcc $914F
  named $9149
  cmp #$80
  bcc $914E
  named $914D
  inx
  named $914E
  inx
  named $914F
  inx
  named $9150
  inx
  named $9151
  inx
  bra $9138
  named $9154
  stx $14
  named $9156
  lda $20
  beq $915C
  named $915A
  stz $20
  named $915C
  lda $21
  beq $9162
  named $9160
  stz $21
  named $9162
  jmp $8A08
; Opcode $92 (prefixed $06): clears $7F, $DC and $DD; $9F = $DF, at least 3.
  named $9165
  stz $7F
  lda $DF
  cmp #$03
  bcs $916F
  named $916D
  lda #$03
  named $916F
  sta $9F
  stz $DC
  stz $DD
  jmp $8A08
; Opcode $94 (prefixed $08): bit 5 of $0B21 and $0B41 set.
  named $9178
  lda #$20
  tsb a:$0B21
  tsb a:$0B41
  jmp $8A08
; Opcode $96 (prefixed $0A): bit 5 of $0B21 and $0B41 cleared while $45 is
; zero.
  named $9183
  lda $45
  bne $918F
  named $9187
  lda #$20
  trb $0B21
  trb $0B41
  named $918F
  jmp $8A08
; Opcode $98 (prefixed $0C): the operand byte added to the byte at the
; operand address.
  named $9192
  ldx a:$0000,y
  iny
  iny
  lda a:$0000,x
  clc
  adc a:$0000,y
  sta a:$0000,x
  iny
  jmp $8A08
; Opcode $9A (prefixed $0E): branches on bits 7, 6 and 0 of $63.
  named $91A5
  lda $63
  bpl $91B0
  named $91A9
  iny
  iny
  iny
  iny
  jmp $8A08
  named $91B0
  bit #$40
  bne $91A9
  named $91B4
  lsr a
  bcs $91B9
  named $91B7
  iny
  iny
  named $91B9
  ldx a:$0000,y
  txy
  jmp $8A08
; Opcode $9C (prefixed $10): the counted command with the values $68, $6A
; and $81 handed on through $8D89; ends the run until the count runs out.
  named $91C0
  lda $34
  beq $91CE
  named $91C4
  stz $34
  lda #$FF
  sta $81
  lda $33
  sta $32
  named $91CE
  lda $05
  lda $05
  bne $91DB
  named $91D4
  lda a:$0000,y
  sta $05
  bra $91E5
  named $91DB
  dec a
  sta $05
  bne $91E5
  named $91E0
  iny
  iny
  jmp $8A08
  named $91E5
  lda #$01
  sta $01
  lda $31
  bpl $921D
  named $91ED
  and #$7F
  sta $31
  sta $75
  beq $9206
  named $91F5
  ora a:$0001,y
  sta $81
  ldx #$A1A1
  stx $68
  ldx #$A1A1
  stx $6A
  bra $9215
  named $9206
  ora a:$0001,y
  sta $81
  ldx #$A0A0
  stx $68
  ldx #$A1A1
  stx $6A
  named $9215
  jsr $8D89
  named $9218
  dey
  dey
  sty $02
  named $921C
  rts
  named $921D
  lda $34
  bne $9230
  named $9221
  lda $81
  and #$FC
  cmp a:$0001,y
  beq $9218
  named $922A
  lda $75
  beq $9206
  named $922E
  bra $91F5
  named $9230
  stz $34
  bra $9218
; Opcode $9E (prefixed $12): $1A = $83.
  named $9234
  lda #$83
  sta $1A
  jmp $8A08
; Opcode $A0 (prefixed $14): jumps when bit 6 of $38 is set.
  named $923B
  lda $38
  bit #$40
  bne $9246
  named $9241
  iny
  iny
  jmp $8A08
  named $9246
  ldx a:$0000,y
  txy
  jmp $8A08
; Opcode $A2 (prefixed $16): the index into $00; below $80 the word of the
; table at $06 into $02 with $01 = 1. Ends the run.
  named $924D
  lda a:$0000,y
  bpl $9255
  named $9252
  sta $00
  named $9254
  rts
  named $9255
  sta $00
  rep #$20
  .a16
  and #$00FF
  asl a
  tay
  lda ($06),y
  sta $02
  sep #$20
  .a8
  lda #$01
  sta $01
  named $9268
  rts
; Opcode $A4 (prefixed $18): the script goes on at one of six words,
; selected by the byte at $0861.
  named $9269
  lda #$00
  xba
  lda a:$0861
  bit #$08
  bne $9283
  named $9273
  and #$03
  named $9275
  asl a
  sty $08
  rep #$20
  .a16
  tay
  lda ($08),y
  tay
  sep #$20
  .a8
  jmp $8A08
  named $9283
  lsr a
  and #$01
  clc
  adc #$04
  bra $9275
; Opcodes $A6 and $A8 (prefixed $1A, $1C): bit 7 of $67 set and cleared.
  named $928B
  lda #$80
  tsb $67
  jmp $8A08
  named $9292
  lda #$80
  trb $67
  jmp $8A08
; Opcode $AA (prefixed $1E): jumps while bit 7 of $087F is clear.
  named $9299
  lda a:$087F
  bpl $92A3
  named $929E
  iny
  iny
  jmp $8A08
  named $92A3
  ldx a:$0000,y
  txy
  jmp $8A08
; Opcode $AC (prefixed $20): four routes by $0BC0, $9D and $DF, three of
; them with a product of the multiplier (read four and two NOPs after its
; start); a result byte of zero goes on at the route's word, another ends
; the run with it in $01.
  named $92AA
  lda a:$0BC0
  beq $932D
  named $92AF
  lda $9D
  cmp #$03
  bcs $92C5
  named $92B5
  lda $DF
  beq $9316
  named $92B9
  bmi $92C1
  named $92BB
  cmp #$20
  bcc $92FA
  named $92BF
  bra $92E2
  named $92C1
  cmp #$F8
  bcs $9316
  named $92C5
  lda #$01
  iny
  iny
  named $92C9
  iny
  iny
  iny
  iny
  named $92CD
  iny
  iny
  iny
  iny
  named $92D1
  iny
  ldx a:$0000,y
  stx $02
  cmp #$00
  bne $92DF
  named $92DB
  txy
  jmp $8A08
  named $92DF
  sta $01
  named $92E1
  rts
  named $92E2
  eor #$FF
  inc a
  clc
  adc #$51
  sta a:$4202
  lda a:$0000,y
  sta a:$4203
  nop
  nop
  nop
  nop
  lda a:$4216
  bra $92D1
  named $92FA
  and #$0F
  sec
  sbc #$0F
  eor #$FF
  inc a
  sta a:$4202
  lda a:$0004,y
  sta a:$4203
  lda a:$0003,y
  clc
  nop
  nop
  adc a:$4216
  bra $92CD
  named $9316
  eor #$FF
  inc a
  sta a:$4202
  lda a:$0008,y
  sta a:$4203
  lda a:$0007,y
  clc
  nop
  nop
  adc a:$4216
  bra $92C9
  named $932D
  dey
  dey
  sty $02
  lda #$01
  sta $01
  named $9335
  rts
; Opcode $AE (prefixed $22): the compare-and-branch of $933C.
  named $9336
  jsr $933C
  named $9339
  jmp $8A08
; The script's compare-and-branch routines: the byte at the address operand
; against the value (at least at $933C, equal at $9359); the target at
; $934D, which both share.
  named $933C
  ldx a:$0000,y
  lda a:$0000,x
  iny
  iny
  cmp a:$0000,y
  bcs $934D
  named $9349
  iny
  iny
  iny
  named $934C
  rts
  named $934D
  iny
  ldx a:$0000,y
  txy
  named $9352
  rts
; Opcode $BE (prefixed $32): the compare-and-branch of $9359.
  named $9353
  jsr $9359
  named $9356
  jmp $8A08
  named $9359
  ldx a:$0000,y
  lda a:$0000,x
  iny
  iny
  cmp a:$0000,y
  beq $934D
  named $9366
  iny
  iny
  iny
  named $9369
  rts
; Opcode $B0 (prefixed $24): bit 0 of $7F set.
  at $936A
  lda #$01
  tsb $7F
  jmp $8A08
; Opcode $B2 (prefixed $26): $35 = $81 and the operand word into $36.
  named $9371
  lda #$81
  sta $35
  ldx a:$0000,y
  stx $36
  iny
  iny
  jmp $8A08
; Opcode $B4 (prefixed $28): bit 5 of $63 and $0863 set.
  named $937F
  lda #$20
  tsb $63
  tsb a:$0863
  jmp $8A08
; Opcodes $B6 and $B8 (prefixed $2A, $2C): bit 0 of $0BA8 and $0BA9 set.
  named $9389
  lda #$01
  tsb a:$0BA8
  jmp $8A08
  named $9391
  lda #$01
  tsb a:$0BA9
  jmp $8A08
; Opcode $BC (prefixed $30): jumps when bit 7 of $76 is set.
  named $9399
  lda $76
  and #$80
  beq $93A6
  named $939F
  ldx a:$0000,y
  txy
  jmp $8A08
  named $93A6
  iny
  iny
  jmp $8A08
; Opcode $C0 (prefixed $34): one of eight script
; bytes by the low bits of A after the far call $00:FFA0; a nonzero one ends
; the run in $01, a zero one skips the eight bytes.
  named $93AB
  jsl $00FFA0
  named $93AF
  and #$07
  sta $08
  stz $09
  lda ($08),y
  beq $93C6
  named $93B9
  sta $01
  iny
  iny
  iny
  iny
  iny
  iny
  iny
  iny
  sty $02
  named $93C5
  rts
  named $93C6
  iny
  iny
  iny
  iny
  iny
  iny
  iny
  iny
  jmp $8A08
; Opcode $C2 (prefixed $36): the count $42 cleared.
  named $93D1
  lda $42
  beq $93D7
  named $93D5
  stz $42
  named $93D7
  jmp $8A08
; Opcode $C4 (prefixed $38): while $40 is set, counts $42 up to the limit
; $41; at the limit clears $40 and hands the word $43 on in $14 with $12 = 1.
  named $93DA
  lda $40
  beq $93F2
  named $93DE
  lda $42
  inc a
  sta $42
  cmp $41
  bcc $93F2
  named $93E7
  stz $40
  ldx $43
  stx $14
  ldx #$0001
  stx $12
  named $93F2
  jmp $8A08
; Opcode $C6 (prefixed $3A): the script goes on at one of eight operand
; words by the low bits of A after the far call $00:FFA0.
  named $93F5
  jsl $00FFA0
  named $93F9
  and #$0E
  sta $08
  stz $09
  rep #$20
  .a16
  lda ($08),y
  tay
  sep #$20
  .a8
  jmp $8A08
; Opcode $C8 (prefixed $3C): the operand into $0323 and bit 6 of $0326 set.
  named $9409
  lda a:$0000,y
  sta a:$0323
  lda #$40
  tsb a:$0326
  iny
  jmp $8A08
; Opcode $CA (prefixed $3E): the counted command with the values $68 and
; $6A from the table at $9485 and the script byte $81 handed on through
; $8D89; ends the run until the count runs out.
  named $9418
  lda $34
  beq $9426
  named $941C
  stz $34
  lda #$FF
  sta $81
  lda $33
  sta $32
  named $9426
  lda $05
  bne $9431
  named $942A
  lda a:$0000,y
  sta $05
  bra $943E
  named $9431
  dec a
  sta $05
  bne $943E
  named $9436
  iny
  iny
  iny
  iny
  iny
  jmp $8A08
  named $943E
  lda #$01
  sta $01
  lda $31
  bpl $9475
  named $9446
  and #$7F
  sta $31
  named $944A
  sta $75
  rep #$20
  .a16
  asl a
  and #$00FF
  tax
  lda f:$019485,x
  sta $68
  lda f:$019487,x
  sta $6A
  sep #$20
  .a8
  lda $75
  lsr a
  inc a
  sta $08
  stz $09
  lda ($08),y
  sta $81
  named $946D
  jsr $8D89
  named $9470
  dey
  dey
  sty $02
  named $9474
  rts
  named $9475
  lsr a
  inc a
  sta $08
  stz $09
  lda ($08),y
  cmp $81
  beq $9470
  named $9481
  lda $31
  bra $944A
; The word pairs of $9418 (test data: no ROM bytes are known; a larger
; index reads on into the code behind).
  named $9485
  .word $A0A0, $A1A1, $A2A2, $A3A3, $A4A4, $A5A5, $A6A6, $A7A7
; Opcode $CC (prefixed $40): $087A = 1.
  named $9495
  lda #$01
  sta a:$087A
  jmp $8A08
; Opcode $CE (prefixed $42): raises $9F by the operand, capped at $50.
  named $949D
  lda $9F
  clc
  adc a:$0000,y
  cmp #$51
  bcc $94A9
  named $94A7
  lda #$50
  named $94A9
  sta $9F
  iny
  jmp $8A08
; Opcode $D0 (prefixed $44): jumps unless $50 is 2.
  named $94AF
  lda $50
  cmp #$02
  bne $94BA
  named $94B5
  iny
  iny
  jmp $8A08
  named $94BA
  ldx a:$0000,y
  txy
  jmp $8A08
; Opcode $D2 (prefixed $46): the operand added to $0801.
  named $94C1
  lda a:$0000,y
  clc
  adc a:$0801
  sta a:$0801
  iny
  jmp $8A08
; Opcode $D4 (prefixed $48): $10 = $C0.
  named $94CF
  lda #$C0
  sta $10
  jmp $8A08
; Opcode $D6 (prefixed $4A): $04 = the first operand minus the quotient of
; $DF by the second; the quotient is read five NOPs after the divisor's
; write.
  named $94D6
  lda $DF
  sta a:$4204
  stz a:$4205
  lda a:$0001,y
  sta a:$4206
  nop
  nop
  nop
  nop
  nop
  lda a:$0000,y
  iny
  iny
  sec
  sbc a:$4214
  sta $04
  jmp $8A08
; Opcode $D8 (prefixed $4C): $58 = $81 and the operand into $59.
  named $94F7
  lda #$81
  sta $58
  lda a:$0000,y
  sta $59
  iny
  jmp $8A08
; Opcode $DA (prefixed $4E): $58 = $80.
  named $9504
  lda #$80
  sta $58
  jmp $8A08
; Opcode $DC (prefixed $50): the operand word into $1C, negated when the
; byte at $0714 is $58 or more; $1A = $84.
  named $950B
  lda #$84
  sta $1A
  lda a:$0714
  cmp #$58
  bcs $951D
  named $9516
  ldx a:$0000,y
  stx $1C
  bra $952A
  named $951D
  rep #$20
  .a16
  lda a:$0000,y
  eor #$FFFF
  inc a
  sta $1C
  sep #$20
  .a8
  named $952A
  iny
  iny
  jmp $8A08
; Opcode $DE (prefixed $52): unless bit 7 of $11 is set, $14 moves to $16,
; the operand word goes to $14, $11 = $80, $12 = 1, $20 = $21 = 0.
  named $952F
  lda $11
  bmi $9549
  named $9533
  ldx $14
  stx $16
  ldx a:$0000,y
  stx $14
  lda #$80
  sta $11
  ldx #$0001
  stx $12
  stz $20
  stz $21
  named $9549
  iny
  iny
  jmp $8A08
; Opcodes $E0 and $E2 (prefixed $54, $56): the byte at the address operand
; ANDed or ORed with the mask after it.
  named $954E
  ldx a:$0000,y
  lda a:$0000,x
  iny
  iny
  and a:$0000,y
  sta a:$0000,x
  iny
  jmp $8A08
  named $9560
  ldx a:$0000,y
  lda a:$0000,x
  iny
  iny
  ora a:$0000,y
  sta a:$0000,x
  iny
  jmp $8A08
; Opcode $E4 (prefixed $58): the counted command with the values $81, $68
; and $6A from its operands; ends the run until the count runs out, then
; steps over its ten bytes.
  named $9572
  lda $05
  bne $957D
  named $9576
  lda a:$0000,y
  sta $05
  bra $9582
  named $957D
  dec a
  sta $05
  beq $95C5
  named $9582
  lda #$01
  sta $01
  phy
  lda $31
  bpl $9591
  named $958B
  and #$7F
  sta $31
  sta $75
  named $9591
  lda $75
  ora a:$0001,y
  cmp $81
  beq $959F
  named $959A
  sta $81
  named $959C
  jsr $8D89
  named $959F
  lda $75
  bne $95A7
  named $95A3
  iny
  iny
  iny
  iny
  named $95A7
  rep #$20
  .a16
  lda a:$0002,y
  xba
  cmp $68
  beq $95B3
  named $95B1
  sta $68
  named $95B3
  lda a:$0004,y
  xba
  cmp $6A
  beq $95BD
  named $95BB
  sta $6A
  named $95BD
  sep #$20
  .a8
  ply
  dey
  dey
  sty $02
  named $95C4
  rts
  named $95C5
  rep #$20
  .a16
  tya
  clc
  adc #$000A
  tay
  sep #$20
  .a8
  jmp $8A08
; The stepped sequence of the records at $0130-$0137: $5B = $80 plus a byte
; offset starts the stream found through the word table at $800E, $5C counts
; down to the next step, $5D and $5F keep the stream position and the step
; counter (bit 7: four values per step).
  named $95D2
  lda $5B
  bne $95D7
  named $95D6
  rts
  named $95D7
  bpl $9615
  named $95D9
  and #$7F
  sta $5B
  xba
  lda #$00
  xba
  ldx $91
  ldy $800E,x
  ldx a:$0002,y
  stx $08
  rep #$20
  .a16
  tay
  lda ($08),y
  tay
  sep #$20
  .a8
  lda a:$0000,y
  sta $5F
  bmi $9607
  named $95FA
  lda a:$0303
  and #$FC
  ora #$02
  sta a:$0303
  iny
  bra $9637
  named $9607
  lda a:$0303
  and #$F0
  ora #$0A
  sta a:$0303
  iny
  jmp $9698
  named $9615
  dec $5C
  bne $95D6
  named $9619
  ldy $5D
  lda $5F
  bmi $9625
  named $961F
  cmp #$06
  bcs $966E
  named $9623
  bra $962B
  named $9625
  cmp #$86
  bcs $967B
  named $9629
  bra $9682
  named $962B
  lda a:$0130
  sta $08
  lda a:$0131
  sta $09
  bra $9645
  named $9637
  lda $88
  sec
  sbc #$08
  sta $08
  lda $8A
  sec
  sbc #$08
  sta $09
  named $9645
  lda $8C
  bne $9669
  named $9649
  jsr $96BE
  named $964C
  iny
  named $964D
  jsr $96F3
  named $9650
  iny
  sty $5D
  inc $5F
  inc $5F
  lda #$81
  tsb a:$0047
  lda $7F
  bpl $9664
  named $9660
  lda #$0C
  bra $9666
  named $9664
  lda #$02
  named $9666
  sta $5C
  named $9668
  rts
  named $9669
  jsr $96D4
  named $966C
  bra $964C
  named $966E
  lda #$E0
  named $9670
  sta a:$0131
  stz $5B
  lda #$81
  tsb a:$0047
  named $967A
  rts
  named $967B
  lda #$E0
  sta a:$0135
  bra $9670
  named $9682
  lda a:$0130
  sta $08
  lda a:$0131
  sta $09
  lda a:$0134
  sta $0A
  lda a:$0135
  sta $0B
  bra $96AA
  named $9698
  lda $88
  sec
  sbc #$08
  sta $08
  sta $0A
  lda $8A
  sec
  sbc #$08
  sta $09
  sta $0B
  named $96AA
  lda $8C
  bne $96B9
  named $96AE
  jsr $96FD
  named $96B1
  iny
  named $96B2
  jsr $96EA
  named $96B5
  iny
  iny
  bra $9650
  named $96B9
  jsr $9720
  named $96BC
  bra $96B1
; The record writers of a step: record 1 at $0130 (plus the base at $96BE,
; minus it at $96D4), its second byte ($96F3), record 2 with it ($96EA),
; and both records with four values ($96FD plus, $9720 minus).
  named $96BE
  lda $5F
  ora #$A0
  sta a:$0132
  lda #$21
  sta a:$0133
  named $96CA
  lda a:$0000,y
  clc
  adc $08
  sta a:$0130
  named $96D3
  rts
  named $96D4
  lda $5F
  ora #$A0
  sta a:$0132
  lda #$61
  sta a:$0133
  named $96E0
  lda $08
  sec
  sbc a:$0000,y
  sta a:$0130
  named $96E9
  rts
  named $96EA
  lda a:$0002,y
  clc
  adc $0B
  sta a:$0135
  named $96F3
  lda a:$0000,y
  clc
  adc $09
  sta a:$0131
  named $96FC
  rts
  named $96FD
  lda $5F
  clc
  adc #$26
  sta a:$0132
  sta a:$0136
  lda $0C
  and #$40
  asl a
  ora #$21
  sta a:$0133
  sta a:$0137
  lda a:$0002,y
  clc
  adc $0A
  sta a:$0134
  bra $96CA
  named $9720
  lda $5F
  clc
  adc #$26
  sta a:$0132
  sta a:$0136
  lda $0C
  and #$40
  asl a
  ora #$61
  sta a:$0133
  sta a:$0137
  lda $08
  sec
  sbc a:$0002,y
  sta a:$0134
  bra $96E0
; The new state byte $00 from the flags at $00A6, the pending bytes
; $00A9-$00AF and the byte table found through $800E; bit 5 of $63 and
; $0863 cleared for the states 0, 2 and 3.
  named $9743
  lda $7F
  ora a:$087F
  bmi $9756
  named $974A
  lda $00
  and #$7F
  cmp #$01
  beq $976A
  named $9752
  cmp #$04
  bcc $9757
  named $9756
  rts
  named $9757
  lda $63
  and #$20
  beq $975F
  named $975D
  trb $63
  named $975F
  lda a:$0863
  and #$20
  beq $9769
  named $9766
  trb a:$0863
  named $9769
  rts
  named $976A
  lda a:$00A6
  and #$08
  bne $9775
  named $9771
  lda #$00
  bra $9777
  named $9775
  lda #$02
  named $9777
  cmp $31
  beq $977F
  named $977B
  ora #$80
  sta $31
  named $977F
  lda a:$00A6
  lsr a
  bcc $978A
  named $9785
  lda #$83
  sta $00
  named $9789
  rts
  named $978A
  lsr a
  bcc $9792
  named $978D
  lda #$82
  sta $00
  named $9791
  rts
  named $9792
  lda a:$00A6
  and #$0C
  sta $08
  lda a:$00A9
  bmi $97AE
  named $979E
  lda a:$00AB
  bmi $97B7
  named $97A3
  lda a:$00AD
  bmi $97C0
  named $97A8
  lda a:$00AF
  bmi $97C9
  named $97AD
  rts
  named $97AE
  and #$7F
  sta a:$00A9
  lda #$00
  bra $97D0
  named $97B7
  and #$7F
  sta a:$00AB
  lda #$01
  bra $97D0
  named $97C0
  and #$7F
  sta a:$00AD
  lda #$02
  bra $97D0
  named $97C9
  and #$7F
  sta a:$00AF
  lda #$03
  named $97D0
  ora $08
  sta $08
  stz $09
  ldx $91
  beq $97EA
  named $97DA
  ldy $800E,x
  ldx a:$0002,y
  ldy a:$0000,x
  lda ($08),y
  beq $97E9
  named $97E7
  sta $00
  named $97E9
  rts
  named $97EA
  lda $90
  cmp #$0C
  bne $97DA
  named $97F0
  lda $48
  beq $97DA
  named $97F4
  lda $08
  clc
  adc #$0C
  sta $08
  bra $97DA

; The JMLs into bank 0D's entry slots.
  named $97FD
  jml $0D8049
  named $9801
  jml $0D804C
  named $9805
  jml $0D804F
  named $9809
  jml $0D8052
  named $980D
  jml $0D8055

; ---------------------------------------------------------------------------
; Bank 01 $9812-$9D5E: command interpreter C. $9812 services the eight
; records of 32 bytes at $0A00-$0AFF, each with its command stream ($986B,
; status byte D+$00) and its sprite list builder ($9B9D, request byte D+$10).
; With an 8-bit accumulator the block loads below read as LDA #lo; ASL A;
; TCD, and the closing one as LDA #$00; ORA #$5B.
  at $9812
  php
  rep #$20
  .a16
  lda #$0A00
  tcd
  named $9819
  jsr $986B
  named $981C
  jsr $9B9D
  named $981F
  lda #$0A20
  tcd
  named $9823
  jsr $986B
  named $9826
  jsr $9B9D
  named $9829
  lda #$0A40
  tcd
  named $982D
  jsr $986B
  named $9830
  jsr $9B9D
  named $9833
  lda #$0A60
  tcd
  named $9837
  jsr $986B
  named $983A
  jsr $9B9D
  named $983D
  lda #$0A80
  tcd
  named $9841
  jsr $986B
  named $9844
  jsr $9B9D
  named $9847
  lda #$0AA0
  tcd
  named $984B
  jsr $986B
  named $984E
  jsr $9B9D
  named $9851
  lda #$0AC0
  tcd
  named $9855
  jsr $986B
  named $9858
  jsr $9B9D
  named $985B
  lda #$0AE0
  tcd
  named $985F
  jsr $986B
  named $9862
  jsr $9B9D
  named $9865
  lda #$0900
  tcd
  plp
  named $986A
  rts
  .a8

; The stream of the record at D: idle, start request or waiting.
  named $986B
  php
  sep #$20
  lda $00
  bne $9874
  named $9872
  plp
  rts
  named $9874
  bpl $9890
; A start: stream n's position is the word at DB:(B - 2 + n), B from the
; table at DB:$8012 that the word $0991 indexes.
  named $9876
  and #$7F
  sta $00
  ldx $0991
  ldy $8012,x
  rep #$20
  .a16
  and #$00FF
  sta $08
  dey
  dey
  lda ($08),y
  tay
  sep #$20
  .a8
  named $988E
  bra $9898
  named $9890
  dec $01
  beq $9896
  named $9894
  plp
  named $9895
  rts
  named $9896
  ldy $02

; The dispatch step: the command byte at DB:Y selects its handler.
  named $9898
  lda #$00
  xba
  lda a:$0000,y
  iny
  tax
  named $98A0
  jmp ($98A3,x)
  named $98A3
  .word $98FD, $98FD, $98FD, $98FD, $98FD, $98FD, $98FD, $98FD
  .word $98FD, $98FD, $98FD, $98FD, $98FD, $98FD, $98FD, $98FD
  .word $9906, $9906, $991B, $992A, $992A, $994F, $9958, $9968
  .word $996F, $9973, $9982, $9994, $99A6, $99AD, $99D4, $9A12
  .word $9A2E, $9A62, $9A6D, $9A78, $9AB2, $9ACC, $9AEC, $9AF7
  .word $9B1A, $9A48, $9B49, $9B59, $9B8A

; Commands $00-$1E: wait c / 2 + 1 calls, then go on after the command.
  named $98FD
  txa
  lsr a
  inc a
  sta $01
  sty $02
  plp
  named $9905
  rts

; Commands $20 and $22: D+$10 marked with bit 0, the operand to D+$11.
  named $9906
  lda $10
  bpl $990E
  named $990A
  ora #$01
  bra $9910
  named $990E
  lda #$81
  named $9910
  sta $10
  lda a:$0000,y
  sta $11
  iny
  jmp $9898

; Command $24: the operand added to D+$17, D+$10 marked with bit 1.
  named $991B
  lda a:$0000,y
  clc
  adc $17
  sta $17
  named $9923
  jsr $9942
  named $9926
  iny
  jmp $9898

; Commands $26 and $28: the operands added to D+$16 and D+$17.
  named $992A
  lda a:$0000,y
  clc
  adc $16
  sta $16
  iny
  lda a:$0000,y
  clc
  adc $17
  sta $17
  iny
  named $993C
  jsr $9942
  named $993F
  jmp $9898

; D+$10 marked with bit 1.
  named $9942
  lda $10
  bmi $994A
  named $9946
  lda #$82
  bra $994C
  named $994A
  ora #$02
  named $994C
  sta $10
  named $994E
  rts

; Command $2A: the loop counter D+$04.
  named $994F
  lda a:$0000,y
  sta $04
  iny
  jmp $9898

; Command $2C: back to the target until the loop counter reaches zero.
  named $9958
  dec $04
  bne $9961
  named $995C
  iny
  iny
  jmp $9898
  named $9961
  ldx a:$0000,y
  txy
  jmp $9898

; Command $2E: D+$10 = $80.
  named $9968
  lda #$80
  sta $10
  jmp $9898

; Command $30: the record stops.
  named $996F
  stz $00
  plp
  named $9972
  rts

; Commands $32, $34, $36: store, OR, AND a byte at DB:w.
  named $9973
  lda a:$0000,y
  iny
  ldx a:$0000,y
  sta a:$0000,x
  iny
  iny
  jmp $9898
  named $9982
  lda a:$0000,y
  iny
  ldx a:$0000,y
  ora a:$0000,x
  sta a:$0000,x
  iny
  iny
  jmp $9898
  named $9994
  lda a:$0000,y
  iny
  ldx a:$0000,y
  and a:$0000,x
  sta a:$0000,x
  iny
  iny
  jmp $9898

; Command $38: jump.
  named $99A6
  ldx a:$0000,y
  txy
  jmp $9898

; Command $3A: fifteen words from the stream to DB:$0500 + o.
  named $99AD
  lda #$05
  xba
  lda a:$0000,y
  rep #$20
  .a16
  tax
  iny
  lda #$000F
  sta $08
  named $99BC
  lda a:$0000,y
  sta a:$0000,x
  iny
  iny
  inx
  inx
  dec $08
  bne $99BC
  named $99CA
  sep #$20
  .a8
  lda #$80
  sta a:$0048
  jmp $9898

; Command $3C: fifteen words from bank $0D to DB:$0500 + o.
  named $99D4
  sep #$20
  lda #$05
  xba
  lda a:$0000,y
  rep #$20
  .a16
  iny
  phy
  tay
  lda f:$0D8032
  clc
  adc #$000C
  tax
  lda f:$0D0000,x
  clc
  adc #$0044
  tax
  lda #$000F
  sta $08
  named $99F8
  lda f:$0D0000,x
  sta a:$0000,y
  inx
  inx
  iny
  iny
  dec $08
  bne $99F8
  named $9A07
  sep #$20
  .a8
  lda #$80
  sta a:$0048
  ply
  jmp $9898

; Command $3E: the operand to $0981, $0980 marked with bit 0.
  named $9A12
  lda a:$0000,y
  sta a:$0981
  iny
  named $9A19
  jsr $9A1F
  named $9A1C
  jmp $9898

; $0980 marked with bit 0.
  named $9A1F
  lda a:$0980
  bpl $9A28
  named $9A24
  ora #$01
  bra $9A2A
  named $9A28
  lda #$81
  named $9A2A
  sta a:$0980
  named $9A2D
  rts

; Command $40: jump when the byte at DB:w equals v.
  named $9A2E
  lda a:$0000,y
  iny
  ldx a:$0000,y
  iny
  iny
  cmp a:$0000,x
  beq $9A41
  named $9A3C
  iny
  iny
  jmp $9898
  named $9A41
  ldx a:$0000,y
  txy
  jmp $9898

; Command $52: jump when the byte at DB:w differs from v.
  named $9A48
  lda a:$0000,y
  iny
  ldx a:$0000,y
  iny
  iny
  cmp a:$0000,x
  bne $9A5B
  named $9A56
  iny
  iny
  jmp $9898
  named $9A5B
  ldx a:$0000,y
  txy
  jmp $9898

; Commands $42 and $44: bit 6 of $0985 set or cleared.
  named $9A62
  lda #$40
  tsb a:$0985
  named $9A67
  jsr $9A1F
  named $9A6A
  jmp $9898
  named $9A6D
  lda #$40
  trb a:$0985
  named $9A72
  jsr $9A1F
  named $9A75
  jmp $9898

; Command $46: a signed step added to the word $098A.
  named $9A78
  lda a:$0000,y
  sta a:$090D
  iny
  named $9A7F
  jsr $9A88
  named $9A82
  jsr $9AA3
  named $9A85
  jmp $9898

; The byte $090D sign-extended and added to the word $098A.
  named $9A88
  lda a:$090D
  bpl $9A94
  named $9A8D
  rep #$20
  .a16
  ora #$FF00
  bra $9A99
  .a8
  named $9A94
  rep #$20
  .a16
  and #$00FF
  named $9A99
  clc
  adc a:$098A
  sta a:$098A
  sep #$20
  .a8
  named $9AA2
  rts

; $0980 marked with bit 1.
  named $9AA3
  lda a:$0980
  bmi $9AAC
  named $9AA8
  lda #$82
  bra $9AAE
  named $9AAC
  ora #$02
  named $9AAE
  sta a:$0980
  named $9AB1
  rts

; Command $48: jump when the mask selects a set bit of DB:w.
  named $9AB2
  lda a:$0000,y
  iny
  ldx a:$0000,y
  iny
  iny
  and a:$0000,x
  bne $9AC5
  named $9AC0
  iny
  iny
  jmp $9898
  named $9AC5
  ldx a:$0000,y
  txy
  jmp $9898

; Command $4A: the word D+$19, bit 7 of its low byte cleared on every record
; but the one at a page start.
  named $9ACC
  tdc
  cmp #$00
  bne $9ADB
  named $9AD1
  ldx a:$0000,y
  stx $19
  iny
  iny
  jmp $9898
  named $9ADB
  lda a:$0000,y
  and #$7F
  sta $19
  iny
  lda a:$0000,y
  sta $1A
  iny
  jmp $9898

; Command $4C: the operand to D+$18, D+$1B cleared.
  named $9AEC
  lda a:$0000,y
  sta $18
  iny
  stz $1B
  jmp $9898

; Command $4E: the frame wait; on the record at a page start the command
; waits once with bit 6 of D+$18 set, and goes on when it finds it set.
  named $9AF7
  tdc
  cmp #$00
  bne $9B09
  named $9AFC
  lda $18
  bit #$40
  bne $9B11
  named $9B02
  lda $18
  ora #$40
  sta $18
  dey
  named $9B09
  lda #$01
  sta $01
  sty $02
  plp
  named $9B10
  rts
  named $9B11
  lda #$C0
  trb $18
  trb $38
  jmp $9898

; Command $50: jump when bit 7 of $0A1B or $0A3B is set.
  named $9B1A
  lda a:$0A1B
  ora a:$0A3B
  bmi $9B27
  named $9B22
  iny
  iny
  jmp $9898
  named $9B27
  lda #$80
  trb a:$0A18
  trb a:$0A38
  ldx a:$0000,y
  txy
  jmp $9898

; Command $54: the second stream's pointer $0951.
  at $9B49
  lda a:$093D
  beq $9B54
  named $9B4E
  ldx a:$0000,y
  stx a:$0951
  named $9B54
  iny
  iny
  jmp $9898

; Command $56: the second stream runs once a frame until its pointer is the
; operand.
  named $9B59
  lda a:$093D
  beq $9B54
  named $9B5E
  rep #$20
  .a16
  lda a:$0951
  cmp a:$0000,y
  beq $9B86
  named $9B68
  tdc
  pha
  lda #$0900
  tcd
  sep #$20
  .a8
  phx
  phy
  named $9B72
  jsr $8103
  named $9B75
  ply
  plx
  rep #$20
  .a16
  pla
  tcd
  sep #$20
  .a8
  lda #$01
  sta $01
  dey
  sty $02
  plp
  named $9B85
  rts
  named $9B86
  sep #$20
  bra $9B54

; Command $58: a byte added to DB:w.
  named $9B8A
  ldx a:$0000,y
  iny
  iny
  lda a:$0000,x
  clc
  adc a:$0000,y
  sta a:$0000,x
  iny
  jmp $9898

; ---------------------------------------------------------------------------
; The sprite list builder of the record at D.
  named $9B9D
  php
  sep #$20
  lda $10
  bmi $9BA6
  named $9BA4
  plp
  rts
  named $9BA6
  and #$7F
  sta $10
  beq $9BD2
  named $9BAC
  ldx $0991
  ldy $8016,x
  rep #$20
  .a16
  lda $11
  and #$00FF
  sta $08
  lda ($08),y
  tay
  sep #$20
  .a8
  ldx $16
  stx $08
  stz $0A
  ldx $12
  named $9BC8
  jsr $9BEC
  named $9BCB
  lda #$81
  sta a:$0047
  plp
  rts
; A hide: $E0 into the Y byte of every owned entry.
  named $9BD2
  ldx $12
  lda #$E0
  named $9BD6
  dec $14
  bmi $9BE3
  named $9BDA
  inx
  sta a:$0000,x
  inx
  inx
  inx
  bra $9BD6
  named $9BE3
  stz $14
  lda #$81
  sta a:$0047
  plp
  rts

; The list at DB:Y into the entries from X; the owned ones left over hidden.
  named $9BEC
  lda a:$0000,y
  bne $9C07
  named $9BF1
  lda $0A
  cmp $14
  bcc $9BFA
  named $9BF7
  sta $14
  rts
  named $9BFA
  lda #$E0
  inx
  sta a:$0000,x
  inx
  inx
  inx
  inc $0A
  bra $9BF1
  named $9C07
  bmi $9C27
  named $9C09
  cmp #$41
  beq $9C24
  named $9C0D
  cmp #$40
  beq $9C21
  named $9C11
  cmp #$30
  bcs $9C1E
  named $9C15
  cmp #$20
  bcs $9C1B
  named $9C19
  bra $9C2A
  named $9C1B
  jmp $9C5B
  named $9C1E
  jmp $9CA6
  named $9C21
  jmp $9CF0
  named $9C24
  jmp $9D49
  named $9C27
  jmp $9CFA
; $01-$1F: n entries with a tile byte each.
  named $9C2A
  iny
  and #$0F
  inc a
  sta $0B
  named $9C30
  lda $08
  sta a:$0000,x
  clc
  adc #$10
  sta $08
  inx
  lda $09
  sta a:$0000,x
  inx
  lda a:$0000,y
  sta a:$0000,x
  inx
  lda $15
  sta a:$0000,x
  inx
  named $9C4E
  jsr $9D1D
  named $9C51
  iny
  inc $0A
  dec $0B
  bne $9C30
  named $9C58
  jmp $9BEC
; $20-$2F: n entries, the tile stepping up.
  named $9C5B
  iny
  and #$0F
  inc a
  sta $0B
  lda a:$0000,y
  iny
  sta $0C
  named $9C67
  lda $08
  sta a:$0000,x
  clc
  adc #$10
  sta $08
  inx
  lda $09
  sta a:$0000,x
  inx
  lda $0C
  sta a:$0000,x
  inx
  lda $15
  sta a:$0000,x
  inx
  named $9C84
  jsr $9D1D
  named $9C87
  inc $0A
  dec $0B
  bne $9C90
  named $9C8D
  jmp $9BEC
  named $9C90
  lda $0C
  and #$F0
  clc
  adc #$10
  inc $0C
  inc $0C
  cmp $0C
  bne $9C67
  named $9C9F
  clc
  adc #$10
  sta $0C
  bra $9C67
; $30-$3F and $42-$7F: n entries, the tile stepping down.
  named $9CA6
  iny
  and #$0F
  inc a
  sta $0B
  lda a:$0000,y
  iny
  sta $0C
  named $9CB2
  lda $08
  sta a:$0000,x
  clc
  adc #$10
  sta $08
  inx
  lda $09
  sta a:$0000,x
  inx
  lda $0C
  sta a:$0000,x
  inx
  lda $15
  sta a:$0000,x
  inx
  named $9CCF
  jsr $9D1D
  named $9CD2
  inc $0A
  dec $0B
  bne $9CDB
  named $9CD8
  jmp $9BEC
  named $9CDB
  lda $0C
  and #$F0
  dec a
  dec a
  dec $0C
  dec $0C
  cmp $0C
  bne $9CB2
  named $9CE9
  sec
  sbc #$10
  sta $0C
  bra $9CB2
; $40: the attribute byte.
  named $9CF0
  iny
  lda a:$0000,y
  sta $15
  iny
  jmp $9BEC
; $80-$FF: a move of the position in steps of 8.
  named $9CFA
  iny
  sta $0B
  and #$0F
  asl a
  asl a
  asl a
  bit #$40
  beq $9D0B
  named $9D06
  and #$38
  eor #$FF
  inc a
  named $9D0B
  clc
  adc $08
  sta $08
  lda $0B
  and #$70
  lsr a
  clc
  adc $09
  sta $09
  jmp $9BEC

; The high-table bit of the entry that ends at X.
  named $9D1D
  phx
  phy
  rep #$20
  .a16
  txa
  dec a
  dec a
  dec a
  dec a
  tax
  lsr a
  lsr a
  lsr a
  lsr a
  and #$000F
  tay
  txa
  lsr a
  lsr a
  and #$0003
  tax
  sep #$20
  .a8
  lda f:$019D45,x
  ora a:$0300,y
  sta a:$0300,y
  ply
  plx
  rts
; The bit of entry 0-3 of a group (test data: the size bits).
  named $9D45
  .byte $02, $08, $20, $80
; $41: a move of the position by dx, dy.
  named $9D49
  iny
  lda a:$0000,y
  clc
  adc $08
  sta $08
  iny
  lda a:$0000,y
  clc
  adc $09
  sta $09
  iny
  jmp $9BEC

; ---------------------------------------------------------------------------
; The state dispatcher of $0C00 behind slot $803C, its two jump tables and
; the handlers they name.
  named $9D5F
  phb
  phk
  plb
  lda a:$0C00
  bmi $9D6B
  named $9D67
  bne $9D80
  named $9D69
  plb
  rtl
; A start request: bit 7 cleared, the state offset indexes the start table.
  named $9D6B
  and #$7F
  sta a:$0C00
  xba
  lda #$00
  xba
  tax
  named $9D75
  jmp ($9D78,x)
  named $9D78
  .word $9D90, $9DF8, $9DF8, $9D92
; A running state: the state offset indexes the step table.
  named $9D80
  xba
  lda #$00
  xba
  tax
  named $9D85
  jmp ($9D88,x)
  named $9D88
  .word $9D90, $9E00, $9E00, $9DA6

; The common exit.
  named $9D90
  plb
  rtl

; Start of state 6: counters $0B98-$0B9F and digits $0B3B-$0B3F cleared.
  named $9D92
  ldx #$0007
  named $9D95
  stz a:$0B98,x
  dex
  bpl $9D95
  named $9D9B
  ldx #$0005
  named $9D9E
  stz a:$0B3A,x
  dex
  bne $9D9E
  named $9DA4
  plb
  rtl

; Step of state 6: the pending amounts of slots 7 down to 0 folded into the
; counters and digits, D = $0B00.
  named $9DA6
  lda #$0B
  xba
  lda #$00
  tcd
  xba
  ldx #$0007
  named $9DB0
  lda $90,x
  beq $9DF3
  named $9DB4
  clc
  adc $98,x
  sta $98,x
  stz $90,x
  cpx #$0007
  beq $9DE5
  named $9DC0
  stx a:$00D0
  txa
  asl a
  asl a
  tay
  ldx #$0001
  named $9DCA
  lda $B08E,y
  clc
  adc $3A,x
  sec
  sbc #$0A
  bcs $9DD7
  named $9DD5
  adc #$0A
  named $9DD7
  sta $3A,x
  iny
  inx
  cpx #$0005
  bne $9DCA
  named $9DE0
  ldx a:$00D0
  bra $9DEF
  named $9DE5
  lda a:$0995
  sta $3B
  ldy a:$0996
  sty $3C
  named $9DEF
  lda #$01
  tsb $31
  named $9DF3
  dex
  bpl $9DB0
  named $9DF6
  plb
  rtl

; Start of states 2 and 4: the state word $0C01 cleared.
  named $9DF8
  stz a:$0C01
  stz a:$0C02
  plb
  rtl

; The state-word dispatcher of states 2 and 4: the step ends in $AB1E while
; $005B is set; otherwise D = $0C00 and the state word selects the handler.
  named $9E00
  jsr $AB1E
  named $9E03
  lda #$0C
  xba
  lda #$00
  tcd
  ldx $01
  named $9E0B
  jmp ($9E0E,x)
  named $9E0E
  .word $9E36, $9EA6, $9F17, $9F22, $9F17, $9F33, $9F17, $9F48, $9F17, $9F72
  .word $9F17, $9F85, $9F17, $9F9A, $9F17, $9FAF, $9F17, $9FC2, $9F17, $9FFD

; Entry 0: the seven counters $0B98-$0B9E as digits, copied on to D+$50,
; then the digits of each counter times its factor word at $B0D4.
  named $9E36
  ldx #$0057
  named $9E39
  jsr $A6EA
  named $9E3C
  ldx #$0000
  stx a:$00D1
  stx a:$00DA
  txy
  named $9E46
  sty a:$00D3
  lda a:$0B98,y
  sta a:$00D0
  named $9E4F
  jsr $A724
  named $9E52
  lda $10,x
  sta $50,x
  ldy $30,x
  sty $51,x
  lda #$04
  named $9E5C
  jsr $ADAB
  named $9E5F
  ldy a:$00D3
  iny
  cpy #$0007
  bne $9E46
  named $9E68
  ldx #$003F
  jsr $A6EA
  named $9E6E
  lda #$07
  sta a:$00D3
  ldx #$B0D4
  stx a:$00D6
  ldy #$0B98
  sty $70
  named $9E7E
  ldx a:$00D6
  ldy $70
  named $9E83
  jsr $A6F6
  named $9E86
  inx
  iny
  stx a:$00D6
  sty $70
  ldx a:$00DA
  named $9E90
  jsr $A724
  named $9E93
  lda #$04
  named $9E95
  jsr $ADAB
  named $9E98
  stx a:$00DA
  dec a:$00D3
  bne $9E7E
  named $9EA0
  jsr $A75A
  named $9EA3
  jmp $C752

; Entry 1: the word rows of the page, the value of $0606 as one digit (one
; lower first in state 4), the lists and the fields of the later entries.
  named $9EA6
  ldx #$54C2
  jsr $A09C
  named $9EAC
  lda a:$0607
  beq $9EB5
  named $9EB1
  lda #$18
  bra $9EDD
  named $9EB5
  lda $00
  cmp #$02
  beq $9EBE
  named $9EBB
  dec a:$0606
  named $9EBE
  lda a:$0606
  clc
  adc #$45
  sta f:$7E567C
  adc #$10
  sta f:$7E56BC
  lda #$20
  sta f:$7E567D
  sta f:$7E56BD
  named $9ED8
  jsr $AAC2
  named $9EDB
  lda #$2E
  named $9EDD
  jsr $A7A6
  named $9EE0
  lda a:$0607
  bne $9F00
  named $9EE5
  lda #$00
  xba
  lda a:$0601
  tax
  lda $9F13,x
  jsr $A7A6
  named $9EF2
  ldy #$0610
  ldx #$55B0
  lda #$2C
  xba
  lda #$06
  jsr $A836
  named $9F00
  ldx #$0000
  stx $05
  stx $0B
  ldx #$51A0
  stx $07
  lda #$20
  sta $78
  named $9F10
  jmp $C752
; The list numbers by $0601 (test data).
  named $9F13
  .byte $30, $32, $34, $36

; The wait state (entries 2, 4, ... 18): $0C78 counted down, then the next
; entry with the sub-state cleared.
  named $9F17
  dec $78
  beq $9F1D
  named $9F1B
  plb
  named $9F1C
  rtl
  named $9F1D
  stz $03
  jmp $C752

; State $06: the sub-states of $9F2F while no event comes; on one, the
; remaining rows at once and the shared finishing sequence.
  named $9F22
  jsr $A859
  named $9F25
  beq $9F2A
  named $9F27
  jmp $A875
  named $9F2A
  ldx $03
  named $9F2C
  jmp ($9F2F,x)
  named $9F2F
  .word $A0B0, $A635

; State $0A: the sub-states of $9F40; on an event the finishing sequence.
  named $9F33
  jsr $A859
  named $9F36
  beq $9F3B
  named $9F38
  jmp $A891
  named $9F3B
  ldx $03
  named $9F3D
  jmp ($9F40,x)
  named $9F40
  .word $A54F, $A589, $A635, $A644

; State $0E: with the state byte $0C00 at 2 on to state $12 at once;
; otherwise block $14, a wait of 1, the count of $AAD9 while $0607 is clear,
; and state $20.
  named $9F48
  lda $00
  cmp #$02
  bne $9F59
  named $9F4E
  lda $01
  clc
  adc #$04
  sta $01
  stz $03
  plb
  named $9F58
  rtl
  named $9F59
  lda #$14
  named $9F5B
  jsr $A7A6
  named $9F5E
  lda #$01
  sta $78
  lda a:$0607
  bne $9F6A
; The call that $AAD9 repeats (it jumps back here while it counts).
  named $9F67
  jsr $AAD9
  named $9F6A
  lda #$20
  sta $01
  stz $03
  plb
  named $9F71
  rtl

; State $12: the sub-states of $9F7F while no event comes; on one, its final
; numbers at $A298 and the next entry with a wait of $20.
  named $9F72
  jsr $A859
  named $9F75
  beq $9F7A
  named $9F77
  jmp $A298
  named $9F7A
  ldx $03
  named $9F7C
  jmp ($9F7F,x)
  named $9F7F
  .word $A1A3, $A1BF, $A635

; State $16: the sub-states of $9F92; on an event its final numbers, then
; the finishing sequence from $A8CD.
  named $9F85
  jsr $A859
  named $9F88
  beq $9F8D
  named $9F8A
  jmp $A8D7
  named $9F8D
  ldx $03
  named $9F8F
  jmp ($9F92,x)
  named $9F92
  .word $A554, $A5BE, $A635, $A644

; State $1A: the sub-states of $9FA7 while no event comes; on one, its final
; numbers at $A91C, the count of $AAD9, and the next entry.
  named $9F9A
  jsr $A859
  named $9F9D
  beq $9FA2
  named $9F9F
  jmp $A91C
  named $9FA2
  ldx $03
  named $9FA4
  jmp ($9FA7,x)
  named $9FA7
  .word $A56F, $A5F7, $A635, $A644

; State $1E: the sub-states of $9FBC while no event comes; on one, the
; finishing code at $A381 (the count added to the number at $0610).
  named $9FAF
  jsr $A859
  named $9FB2
  beq $9FB7
  named $9FB4
  jmp $A381
  named $9FB7
  ldx $03
  named $9FB9
  jmp ($9FBC,x)
  named $9FBC
  .word $A2EC, $A31E, $A635

; State $22: the first call ($0C03 clear) runs the two counts at $A406; the
; later ones the sub-states of $9FF7 until $00A1 or a new event finishes the
; state: the final screen, block $26 or $22, a wait of $10, the next entry.
  named $9FC2
  lda $03
  bne $9FC9
  named $9FC6
  jmp $A406
  named $9FC9
  lda a:$00A1
  bne $9FD8
  named $9FCE
  jsr $A859
  named $9FD1
  bvs $9FDD
  named $9FD3
  ldx $03
  named $9FD5
  jmp ($9FF7,x)
  named $9FD8
  and #$7F
  sta a:$00A1
  named $9FDD
  jsr $AA82
  named $9FE0
  jsr $AA91
  named $9FE3
  lda $10
  beq $9FEB
  named $9FE7
  lda #$26
  named $9FE9
  bra $9FED
  named $9FEB
  lda #$22
  named $9FED
  jsr $A7A6
  named $9FF0
  lda #$10
  sta $78
  jmp $C752
  named $9FF7
  .word $9D90, $A4B8, $A4E0

; State $26: the state byte $0C00 cleared, which ends the chain.
  named $9FFD
  stz $00
  plb
  named $A000
  rtl
