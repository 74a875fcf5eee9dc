; Bank 01 of the reconstructed guest image, $EC00-$FFFF: the sound interface
; at $EC00 with the boot upload, the data sets, the port exchange and the
; streamed transfer, and the data these read.
;
; Sections, in file order: The sound interface; Staging of the request bytes,
; then the exchange point; The window variant, the idle packet and the two
; command packets; Streamed transfer; Data set n; Boot; Time-out step;
; Cartridge data the sound paths read.

.include "guest.inc"

.segment "GUEST01E"
.org $EC00
.a8
.i16

; ---------------------------------------------------------------------------
; The sound interface: D = $0300, DB = $01 for every path; all of them leave
; through the common exit at $EC25.
  at $EC00
  php
  phd
  phb
  rep #$30
.a16
.i16
  named $EC05
  lda #$0300
  tcd
  phk
  plb
  sep #$30
.a8
.i8
  named $EC0D
  lda $20
  beq $EC25
  named $EC11
  bpl $EC4D
  named $EC13
  and #$7F
  sta $20
  beq $EC29
  named $EC19
  cmp #$02
  bcs $EC20
  named $EC1D
  jmp $F01B
  named $EC20
  asl a
  tax
  named $EC22
  jmp $EE5D
  named $EC25
  plb
  pld
  plp
  named $EC28
  rtl

; Request 0: reset the interface variables.
  named $EC29
  rep #$20
.a16
  lda #$8080
  sta $32
  stz $28
  stz $2A
  sep #$30
.a8
  sta $34
  stz $21
  lda #$FF
  sta $4F
  named $EC3E
  lda #$FC
  sta $31
  named $EC42
  jmp $EC9A

; Bit 0 of $0327: copy the byte into $0335.
  named $EC45
  asl a
  sta $27
  sta $35
  jmp $EC65

  named $EC4D
  lda $21
  named $EC4F
  beq $EC60
  named $EC51
  bpl $EC5D
  named $EC53
  and #$7F
  sta $21
  beq $EC3E
  named $EC59
  lda #$F7
  sta $31
  named $EC5D
  jmp $EC9A

; ---------------------------------------------------------------------------
; Staging of the request bytes, then the exchange point.
  named $EC60
  lda $27
  lsr a
  bcs $EC45
  named $EC65
  lda $26
  beq $EC9A
  named $EC69
  stz $26
  bpl $EC79
  named $EC6D
  ldx $22
  cpx $39
  beq $EC79
  named $EC73
  cpx #$FC
  bcs $EC79
  named $EC77
  stx $34
  named $EC79
  asl a
  bpl $EC84
  named $EC7C
  ldx $23
  cpx #$FC
  bcs $EC84
  named $EC82
  stx $31
  named $EC84
  asl a
  bpl $EC8F
  named $EC87
  ldx $24
  cpx #$FC
  bcs $EC8F
  named $EC8D
  stx $32
  named $EC8F
  asl a
  bpl $EC9A
  named $EC92
  ldx $25
  cpx #$FC
  bcs $EC9A
  named $EC98
  stx $33
  named $EC9A
  lda a:$2140
  cmp $30
  bne $ECD9
  named $ECA1
  lda a:$2137
  ldx a:$213D
  stx $48
  lda a:$213D
  ldy a:$0001
  named $ECAF
  bne $ECBF
  named $ECB1
  and #$01
  bne $ECB9
  named $ECB5
  cpx #$E0
  bcc $ECDC
  named $ECB9
  lda #$46
  sbc $48
  bra $ECE2

; ---------------------------------------------------------------------------
; The window variant, the idle packet and the two command packets.
  named $ECBF
  and #$01
  bne $ECC9
  named $ECC3
  lda #$D2
  sbc $48
  named $ECC7
  bcs $ECE2
  named $ECC9
  lda $30
  ora #$20
  eor #$80
  sta a:$2140
  sta $30
  named $ECD4
  cmp a:$2140
  bne $ECD4
  named $ECD9
  jmp $EE16
  named $ECDC
  lda #$41
  sbc $48
  bcc $ECC9
  named $ECE2
  tay
  lda $31
  sta a:$2141
  stz $31
  lda $32
  sta a:$2142
  stz $32
  lda $34
  sta a:$2143
  beq $ECFF
  named $ECF8
  sta $39
  stz $34
  jmp $ED08
  named $ECFF
  lda a:$2143
  cmp #$FF
  bne $ED08
  named $ED06
  stz $39
  named $ED08
  lda $30
  ora #$30
  eor #$80
  sta a:$2140
  sta $30
  named $ED13
  cmp a:$2140
  bne $ED13
  named $ED18
  lda $33
  sta a:$2141
  stz $33
  lda $35
  sta a:$2142
  stz $35
  lda $4F
  sta a:$2143
  stz $4F
  lda $30
  eor #$80
  sta a:$2140
  sta $30
  named $ED36
  cmp a:$2140
  bne $ED36
  named $ED3B
  tya
  adc #$FC
  beq $ED64
  named $ED40
  bcc $ED64
  named $ED42
  cmp #$40
  bcc $ED48
  named $ED46
  lda #$3F
  named $ED48
  asl a
  asl a
  sta a:$4202
  lda a:$070E
  beq $ED56
  named $ED52
  lda #$69
  bra $ED58
  named $ED56
  lda #$8C
  named $ED58
  sta a:$4203
  lda $28
  beq $ED64
  named $ED5F
  bmi $ED67
  named $ED61
  jmp $EE24
  named $ED64
  jmp $EE16

; ---------------------------------------------------------------------------
; Streamed transfer: start of a queued block.
  named $ED67
  and #$7F
  sta $28
  tax
  lda $F18A,x
  sta $40
  txa
  asl a
  tax
  rep #$20
.a16
  lda $F27A,x
  sta a:$2142
  sta $43
  lda $F1DA,x
  sbc #$0000
  sta $41
  sep #$20
.a8
  lda a:$4217
  sta $37
  tay
  rep #$20
.a16
  lda $43
  sbc $37
  sep #$20
.a8
  beq $EDA5
  named $ED98
  bcc $EDA3
  named $ED9A
  rep #$20
.a16
  sta $43
  sep #$20
.a8
  jmp $EDA9
  named $EDA3
  ldy $43
  named $EDA5
  stz $43
  stz $28
  named $EDA9
  sty a:$2141
  sty $37
  lda $30
  eor #$81
  sta a:$2140
  sta $30
  lda $30
  named $EDB9
  cmp a:$2140
  bne $EDB9
  named $EDBE
  and #$FE
  sta $30
  rep #$30
.a16
.i16
  txa
  asl a
  tax
  lda f:$028000,x
  sta a:$2141
  sep #$30
.a8
.i8
  lda $40
  pha
  plb
  jmp $EDF5
; Data packets: three bytes each, falling addresses.
  named $EDD7
  lda $30
  eor #$80
  sta a:$2140
  sta $30
  named $EDE0
  cmp a:$2140
  bne $EDE0
  named $EDE5
  lda ($41),y
  sta a:$2141
  dey
  beq $EDFD
  named $EDED
  lda ($41),y
  sta a:$2142
  dey
  beq $EDFD
  named $EDF5
  lda ($41),y
  sta a:$2143
  dey
  bne $EDD7
  named $EDFD
  rep #$20
.a16
  lda $41
  clc
  adc $37
  sta $41
  sep #$20
.a8
  lda $30
  eor #$80
  sta a:$2140
  sta $30
  named $EE11
  cmp a:$2140
  bne $EE11
; Finish: toggle bits 6 and 7 of the port-0 byte without waiting.
  named $EE16
  lda $30
  and #$C7
  eor #$C0
  sta a:$2140
  sta $30
  jmp $EC25
; Continuation of the block in progress.
  named $EE24
  ldy a:$4217
  sty $37
  rep #$20
.a16
  lda $43
  sec
  sbc $37
  sep #$20
.a8
  beq $EE41
  named $EE34
  bcc $EE3F
  named $EE36
  rep #$20
.a16
  sta $43
  sep #$20
.a8
  jmp $EE51
  named $EE3F
  ldy $43
  named $EE41
  stz $43
  lda $29
  sta $28
  lda $2A
  sta $29
  lda $2B
  sta $2A
  stz $2B
  named $EE51
  sty a:$2141
  sty $37
  lda $40
  pha
  plb
  jmp $EDED

; ---------------------------------------------------------------------------
; Data set n: preamble, list walk, headers and data of each block.
  named $EE5D
  lda $30
  cmp a:$2140
  bne $EE5D
  named $EE64
  lda #$FD
  sta a:$2141
  and #$7F
  sta $31
  lda $30
  ora #$30
  eor #$80
  sta a:$2140
  sta $30
  named $EE78
  cmp a:$2140
  bne $EE78
  named $EE7D
  stz a:$2141
  lda $30
  and #$C7
  eor #$80
  sta a:$2140
  sta $30
  named $EE8B
  cmp a:$2140
  bne $EE8B
  named $EE90
  rep #$20
.a16
  lda $F316,x
  rep #$10
.i16
  tax
  sep #$20
.a8
  named $EE9A
  lda a:$0000,x
  beq $EEA4
  named $EE9F
  bmi $EEC6
  named $EEA1
  jmp $EFB1
; End of the list.
  named $EEA4
  stz a:$2141
  lda $30
  eor #$80
  sta a:$2140
  sta $30
  named $EEB0
  cmp a:$2140
  bne $EEB0
  named $EEB5
  and #$C7
  eor #$40
  sta a:$2140
  sta $30
  rep #$20
.a16
  named $EEC0
  jsr $F16B
.a8
.i8
  named $EEC3
  jmp $EC25
; Catalogue item.
.a8
.i16
  named $EEC6
  inx
  stx $41
  sta a:$2141
  sep #$10
.i8
  tay
  lda $F10A,y
  sta $40
  tya
  asl a
  tay
  pha
  lda $F27A,y
  sta a:$4204
  sta $49
  lda $F27B,y
  sta a:$4205
  sta $4A
  ldy #$81
  sty a:$4206
  ldy #$04
  named $EEEF
  dey
  bne $EEEF
  named $EEF2
  ldy a:$4214
  lda a:$4216
  beq $EF01
  named $EEFA
  lda #$81
  sec
  sbc a:$4216
  iny
  named $EF01
  sty a:$2142
  sta a:$2143
  sta $4B
  stz $4C
  lda $30
  eor #$80
  sta a:$2140
  sta $30
  named $EF14
  cmp a:$2140
  bne $EF14
  named $EF19
  rep #$20
.a16
  ply
  lda $F1DA,y
  sta $43
  tyx
  rep #$10
.i16
  ldy $49
  txa
  asl a
  tax
  lda f:$028000,x
  sec
  sbc $4B
  sta a:$2141
  ldx $43
; Both kinds: header 2 and the data loop.
  named $EF35
  sep #$20
.a8
  lda $4B
  sta a:$4204
  stz a:$4205
  lda #$03
  sta a:$4206
  lda #$04
  named $EF46
  dec a
  bne $EF46
  named $EF49
  lda a:$4216
  sta a:$2143
  sta $4C
  lda $30
  eor #$80
  sta a:$2140
  sta $30
  named $EF5A
  cmp a:$2140
  bne $EF5A
  named $EF5F
  lda $40
  pha
  plb
  lda $4C
  cmp #$01
  bcc $EF7D
  named $EF69
  beq $EF87
  named $EF6B
  jmp $EF91
  named $EF6E
  inx
  lda $30
  eor #$80
  sta a:$2140
  sta $30
  named $EF78
  cmp a:$2140
  bne $EF78
  named $EF7D
  lda a:$0000,x
  sta a:$2141
  dey
  beq $EF9A
  named $EF86
  inx
  named $EF87
  lda a:$0000,x
  sta a:$2142
  dey
  beq $EF9A
  named $EF90
  inx
  named $EF91
  lda a:$0000,x
  sta a:$2143
  dey
  bne $EF6E
  named $EF9A
  lda $30
  eor #$80
  sta a:$2140
  sta $30
  named $EFA3
  cmp a:$2140
  bne $EFA3
  named $EFA8
  lda #$01
  pha
  plb
  ldx $41
  jmp $EE9A
; Direct entry.
  named $EFB1
  sta $40
  sta a:$2141
  rep #$20
.a16
  lda a:$0001,x
  sta $43
  lda a:$0003,x
  sta $49
  sta a:$4204
  sep #$20
.a8
  lda #$81
  sta a:$4206
  ldy #$0004
  named $EFCF
  dey
  bne $EFCF
  named $EFD2
  ldy a:$4214
  lda a:$4216
  beq $EFE1
  named $EFDA
  lda #$81
  sec
  sbc a:$4216
  iny
  named $EFE1
  sta a:$2143
  sta $4B
  stz $4C
  tya
  sta a:$2142
  lda $30
  eor #$80
  sta a:$2140
  sta $30
  named $EFF5
  cmp a:$2140
  bne $EFF5
  named $EFFA
  rep #$20
.a16
  lda a:$0005,x
  sec
  sbc $4B
  sta a:$2141
  txa
  adc #$0006
  sta $41
  ldy $49
  ldx $43
  jmp $EF35

; ---------------------------------------------------------------------------
; Boot: abandon on a time-out, the hand-back of a running sound program,
; the IPL upload of the loader and the stream to the loader.
.a8
.i8
  named $F012
  sep #$30
  named $F014
  lda #$FF
  sta $47
  named $F018
  jmp $EC25
  named $F01B
  lda #$01
  sta $47
  rep #$30
.a16
.i16
  lda #$BBAA
  cmp a:$2140
  named $F027
  beq $F083
  named $F029
  sep #$30
.a8
.i8
  lda #$02
  sta $47
  lda #$80
  sta a:$2142
  sta a:$2141
  lda #$FE
  sta a:$2143
  lda $30
  ora #$30
  eor #$80
  sta a:$2140
  sta $30
  stz $45
  stz $46
  named $F04B
  jsr $F153
  named $F04E
  bcs $F012
  named $F050
  cmp a:$2140
  named $F053
  bne $F04B
  named $F055
  lda #$80
  sta a:$2141
  lda $30
  and #$EF
  eor #$80
  sta a:$2140
  sta $30
  stz $45
  stz $46
  named $F069
  jsr $F153
  named $F06C
  bcs $F012
  named $F06E
  cmp a:$2140
  named $F071
  bne $F069
  named $F073
  lda $30
  and #$C7
  eor #$C0
  sta a:$2140
  sta $30
  named $F07E
  cmp a:$2140
  named $F081
  bne $F07E
  named $F083
  rep #$30
.a16
.i16
  stz $45
  lda #$BBAA
  named $F08A
  jsr $F153
  named $F08D
  bcs $F012
  named $F08F
  cmp a:$2140
  named $F092
  bne $F08A
  named $F094
  ldy #$0000
  lda $F580
  sta a:$2142
  lda #$DDCC
  sta a:$2140
  sep #$20
.a8
  named $F0A5
  cmp a:$2140
  bne $F0A5
  named $F0AA
  lda #$10
  sta $47
  named $F0AE
  lda $F582,y
  sta a:$2141
  tya
  sta a:$2140
  named $F0B8
  cmp a:$2140
  bne $F0B8
  named $F0BD
  iny
  cpy #$0200
  bcc $F0AE
  named $F0C3
  rep #$30
.a16
  lda $F582,y
  sta a:$2142
  pha
  pla
  pha
  pla
  pha
  pla
  pha
  pla
  lda #$0004
  sta a:$2140
  sep #$20
.a8
  named $F0DB
  cmp a:$2140
  bne $F0DB
  named $F0E0
  lda #$02
  pha
  plb
  ldy #$0000
  ldx #$10FF
  lda #$02
  sta a:$2141
  lda #$11
  sta a:$2142
  lda $8000,y
  sta a:$2143
  iny
  dex
  lda #$00
  named $F0FE
  sta a:$2140
  sta $30
  cmp a:$2140
  bne $F0FE
  named $F108
  lda $8000,y
  sta a:$2141
  iny
  dex
  bmi $F12B
  named $F112
  lda $8000,y
  sta a:$2142
  iny
  dex
  bmi $F12B
  named $F11C
  lda $8000,y
  sta a:$2143
  iny
  dex
  bmi $F12B
  named $F126
  lda $30
  inc a
  bra $F0FE
  named $F12B
  lda $30
  inc a
  sta a:$2140
  sta $30
  named $F133
  cmp a:$2140
  bne $F133
  named $F138
  lda #$40
  sta a:$2140
  sta $30
  rep #$20
.a16
  named $F141
  jsr $F16B
.a8
.i8
  named $F144
  sep #$30
  lda #$8F
  sta $20
  rep #$10
.i16
  named $F14C
  jsl $01EC00
  named $F150
  jmp $EC25

; ---------------------------------------------------------------------------
; Time-out step: a fixed delay, then count the call in $0345.
  named $F153
  php
  rep #$30
.a16
.i16
  ldy #$0300
  named $F159
  dey
  bne $F159
  named $F15C
  inc $45
  ldy $45
  cpy #$0200
  bcc $F168
  named $F165
  plp
  sec
  named $F167
  rts
  named $F168
  plp
  clc
  named $F16A
  rts

; Port-exchange reset.
  named $F16B
  stz $28
  stz $2A
  stz a:$2142
  stz $21
  stz $24
  stz $26
  stz $31
  stz $33
  stz $35
  stz $37
  sep #$30
.a8
.i8
  stz a:$2141
  stz $47
  stz $4F
  named $F189
  rts

; ---------------------------------------------------------------------------
; Cartridge data the sound paths read. No bytes of the game are known for
; these tables, the lists or the loader: all of it is test data, laid out
; as the routines read it.

; Catalogue: source bank, source address and length of items 0-$4D (the
; length table ends where the list table starts). The addresses sit one
; byte into a page, so a chunk read below its pointer stays in that page.
  named $F18A
  .byte $02, $02, $02, $02, $02, $02, $02, $02
  .res $50 - 8, $02
  named $F1DA
  .word $9201, $9301, $9501, $9601, $9701, $9801, $9901, $9A01
.repeat $50 - 8
  .word $9201
.endrepeat
  named $F27A
  .word 5, 300, 137, 1, 2, 103, 258, 130
.repeat $4E - 8
  .word 5
.endrepeat

; Data-set lists: the address of the list of set n at $F316 + 2n.
  named $F316
  .word ListEmpty, ListEmpty, List2, ListEmpty, List4, List5, List6, List7
  .word ListEmpty, ListEmpty, ListEmpty, ListEmpty, ListEmpty, ListEmpty, ListEmpty, List15
.repeat $80 - 16
  .word ListEmpty
.endrepeat
ListEmpty:
  .byte $00
; Item 1, then a direct entry of 130 bytes.
List2:
  .byte $81
  .byte $02
  .word $9100, 130, $3900
  .byte $00
; One byte.
List4:
  .byte $02
  .word $9100, 1, $3A00
  .byte $00
; A destination below the pad count: the next entry is read one byte early,
; at the high byte of the destination (0, the end).
List5:
  .byte $02
  .word $9100, 1, $0010
; Two whole units of 129 bytes.
List6:
  .byte $02
  .word $9100, 258, $3B00
  .byte $00
; Catalogue item 3 (one byte).
List7:
  .byte $83, $00
; The set the boot loads: item 0.
List15:
  .byte $80, $00

; The loader the IPL receives: SPC700 code at $1400 that takes the stream
; (destination page and page count in the first message, then three bytes a
; message with a running counter on port 0), acknowledges each message and
; starts the program at $0400 that the stream carried.
  at $F580
  .word $1400
  named $F582
  .byte $E4, $F4              ; $1400  mov a,$f4
  .byte $D0, $FC              ; $1402  bne $1400     (wait for counter 0)
  .byte $FA, $F5, $01         ; $1404  mov $01,$f5   (destination page)
  .byte $8F, $00, $00         ; $1407  mov $00,#0
  .byte $FA, $F6, $03         ; $140A  mov $03,$f6   (page count)
  .byte $8F, $00, $02         ; $140D  mov $02,#0
  .byte $8D, $00              ; $1410  mov y,#0
  .byte $E4, $F7              ; $1412  mov a,$f7
  .byte $D7, $00              ; $1414  mov [$00]+y,a
  .byte $3A, $00              ; $1416  incw $00
  .byte $1A, $02              ; $1418  decw $02
  .byte $8F, $00, $04         ; $141A  mov $04,#0
  .byte $8F, $00, $F4         ; $141D  mov $f4,#0    (acknowledge)
  .byte $AB, $04              ; $1420  inc $04
  .byte $E4, $04              ; $1422  mov a,$04
  .byte $64, $F4              ; $1424  cmp a,$f4
  .byte $D0, $FC              ; $1426  bne $1424
  .byte $E4, $F5              ; $1428  mov a,$f5
  .byte $D7, $00              ; $142A  mov [$00]+y,a
  .byte $3A, $00              ; $142C  incw $00
  .byte $1A, $02              ; $142E  decw $02
  .byte $F0, $1A              ; $1430  beq $144C
  .byte $E4, $F6              ; $1432  mov a,$f6
  .byte $D7, $00              ; $1434  mov [$00]+y,a
  .byte $3A, $00              ; $1436  incw $00
  .byte $1A, $02              ; $1438  decw $02
  .byte $F0, $10              ; $143A  beq $144C
  .byte $E4, $F7              ; $143C  mov a,$f7
  .byte $D7, $00              ; $143E  mov [$00]+y,a
  .byte $3A, $00              ; $1440  incw $00
  .byte $1A, $02              ; $1442  decw $02
  .byte $F0, $06              ; $1444  beq $144C
  .byte $E4, $04              ; $1446  mov a,$04
  .byte $C4, $F4              ; $1448  mov $f4,a     (acknowledge)
  .byte $2F, $D4              ; $144A  bra $1420
  .byte $E4, $04              ; $144C  mov a,$04
  .byte $C4, $F4              ; $144E  mov $f4,a
  .byte $5F, $00, $04         ; $1450  jmp $0400
  at $F782
  .word $1400
  named $F784

; ---- Bank 01 $F800-$FFFF: the sprite builder. A list at DB:Y places
; entries 32 on of the OAM image ($0180 + X, the high table from $0308)
; with D = $0900: the strip list gives their positions through the offset
; readers and strip writers below, then (after $F800 only) the record list
; gives their tiles and attributes. Entered by JSL; P is pushed and pulled,
; D is left at $0900.
  at $F800
  jmp strip_full
  jmp strip_only
strip_only:               ; $F803: the strip list alone
  php
  pea $0900
  pld
  sep #$20
  rep #$11
.a8
.i16
  lda #$01
  sta $F9
  bra strip_orient
  named $F815
strip_full:
  php
  pea $0900
  pld
  sep #$20
  rep #$11
  stz $F9

; The orientation: f = bit 6 of [$85] XOR bit 0 of [$8C] (the flip), which
; becomes bit 6 of the attribute [$83] = [$85] OR [$84] and picks the offset
; mask and addends and the row steps.
  named $F820
strip_orient:
  bit $85                 ; bit 6
  lda $8C
  lsr a                   ; the flip bit into the carry
  lda $85
  named $F827
  bvc strip_orient_clear
  bcc strip_flip          ; bit 6 set, no flip: flipped
  and #$BF                ; bit 6 set and the flip: unflipped
  named $F82D
strip_plain:
  ora $84
  sta $83
  rep #$20
.a16
  stz $E9
  stz $EA
  lda #$0010
  sta $EC
  lsr a
  sta $EE
  sep #$20
.a8
  bra strip_header
strip_orient_clear:
  bcc strip_plain
  ora #$40                ; the flip alone: flipped
strip_flip:
  ora $84
  sta $83
  rep #$20
  bra strip_flip_steps

  at $F850
strip_return:
  plp
  named $F851
  rtl

; After every command: the next one until [$E6] meets [$FB].
  named $F852
strip_next:
  lda $E6
  cmp $FB
  bne strip_command

; The end of the strip list: the unfinished group's byte completed with
; fields 10 for the entries it lacks (k = [$E6] AND 3 of them present).
  named $F858
  lda #$00
  xba                     ; a clean high byte for the transfer to X
  lda $E6
  lsr a
  bcs strip_end_odd       ; k = 1 or 3
  lsr a
  bcc $F86F               ; k = 0: the writer stored the group
  tax
  lda $E8
strip_end_two:            ; k = 2
  lsr a
  sec
  ror a
strip_end_three:          ; k = 3
  lsr a
  sec
  ror a
  sta $0308,x

; Which part follows: the record list after $F800 only.
  named $F86F
  lda $F9
  bne strip_return
  jmp $F9B1
strip_end_odd:
  jmp strip_end_odd_far
  at $F87A
.a16
strip_flip_steps:
  lda #$F1FF
  sta $E9
  lda #$FFF0
  sta $EC
  lda #$FFF8
  sta $EE
  sep #$20
.a8
  lda #$F9
  sta $EB

; The list header: the target count, the first vertical offset.
  named $F88F
strip_header:
  lda $0000,y
  sta $FB
  iny
  ldx #$0000
  stz $E6
  stz $E7
  stz $F1
  named $F89E
  jsr $FBC2

; The command loop: bits 0-3 of c tested one shift at a time from bit 0;
; after four shifts A = c >> 4 (h), after two c >> 2 for the forms xx11.
  named $F8A1
strip_command:
  lda $0000,y
  iny
  lsr a
  bcs strip_odd
  lsr a
  bcs strip_x10
  jmp strip_x00
  .res 1, $00             ; not reached
; aabb1010 from [$FA] = aabb and the last two rows of aabbdd11 from [$FA] =
; aabbdd: rows of (field bits 3-2) + 1 and (bits 1-0) + 1 entries.
  named $F8AF
strip_rows_bd:
  lda $FA
  lsr a
  lsr a
  and #$03
  sta $F0
  named $F8B7
  jsr $FBD9
  named $F8BA
  jsr $FBF5
  lda $FA
  and #$03
  sta $F0
  named $F8C3
  jsr $FBD9
  named $F8C6
  jsr $FBF5
  bra strip_next
  named $F8CB
strip_odd:
  lsr a
  bcs strip_3fields       ; aabbdd11
  lsr a
  bcs strip_x101
  lsr a
  bcs strip_small_column  ; hhhh1001
  sta $F0                 ; hhhh0001: a row of small entries
  named $F8D6
  jsr $FB90
  named $F8D9
  jsr $FC93
  jmp strip_next
strip_large_column:       ; hhhh0010
  sta $F0
  named $F8E1
  jsr $FBD9
  named $F8E4
  jsr $FD2C
  jmp strip_next
strip_x010:
  lsr a
  bcs strip_two_rows      ; aabb1010
  bra strip_large_column
strip_x10:
  lsr a
  bcc strip_x010
  lsr a
  bcc strip_three_rows    ; hhhh0110
  sta $FA                 ; hhhh1110: h + 1 single small entries
  named $F8F7
strip_small_repeat:
  stz $F0
  named $F8F9
  jsr $FB90
  named $F8FC
  jsr $FC93
  named $F8FF
  dec $FA
  bpl strip_small_repeat
  jmp strip_next
strip_x101:
  lsr a
  bcc strip_toggle_steps  ; hhhh0101
  sta $FA                 ; hhhh1101: h + 1 single large entries
  named $F90B
strip_large_repeat:
  stz $F0
  named $F90D
  jsr $FBD9
  named $F910
  jsr $FBC2
  named $F913
  jsr $FBF5
  named $F916
  dec $FA
  bpl strip_large_repeat
  jmp strip_next
strip_small_column:       ; hhhh1001
  sta $F0
  named $F91F
  jsr $FB90
  named $F922
  jsr $FDFA
  jmp strip_next
strip_3fields:            ; aabbdd11: A = c >> 2
  sta $FA
  lsr a
  lsr a
  lsr a
  lsr a
  sta $F0
  named $F930
  jsr $FBD9
  named $F933
  jsr $FBF5
  jmp strip_rows_bd
strip_two_rows:           ; aabb1010
  sta $FA
  jmp strip_rows_bd
strip_toggle_steps:
  jmp strip_toggle_far
  .res 1, $00             ; not reached
  named $F942
strip_large_row_at:       ; hhhh1000
  sta $F0
  named $F944
  jsr $FBD9
  named $F947
  jsr $FBC2
  named $F94A
  jsr $FBF5
  jmp strip_next
  named $F950
strip_large_column_at:    ; hhhh0100
  sta $F0
  named $F952
  jsr $FBD9
  named $F955
  jsr $FBC2
  named $F958
  jsr $FD2C
  named $F95B
strip_none:
  jmp strip_next
strip_x00:
  lsr a
  bcs strip_x100
  lsr a
  bcc strip_none          ; hhhh0000: nothing
  bra strip_large_row_at
strip_x100:
  lsr a
  bcc strip_large_column_at
  bra strip_last_row      ; hhhh1100: one row of h + 1
  at $F973
strip_three_rows:         ; hhhh0110: rows of h + 1, (e >> 4) + 1, (e AND $0F) + 1
  sta $F0
  lda $0000,y
  iny
  sta $FA
  named $F97B
  jsr $FBD9
  named $F97E
  jsr $FBF5
  lda $FA
  lsr a
  lsr a
  lsr a
  lsr a
  sta $F0
  named $F989
  jsr $FBD9
  named $F98C
  jsr $FBF5
  lda $FA
  and #$0F
  named $F993
strip_last_row:
  sta $F0
  named $F995
  jsr $FBD9
  named $F998
  jsr $FBF5
  jmp strip_next

; ---- The record list: tiles and attributes (bytes 2 and 3) for the entries
; from entry 32 on, X stepping 4 per entry, counted in [$E6] up to [$FB];
; then the entries the previous list had beyond the new count get Y = $E0,
; [$86] takes the new count and the routine returns to its far caller.

; The marking loop: Y counts minus the entries left up to 0.
  at $F9A1
.a8
.i16
mark_next:
  inx
  inx
  inx
  inx
  named $F9A5
mark_store:
  sta $0181,x
  iny
  named $F9A9
  bne mark_next
  named $F9AB
rec_end:
  lda $FB               ; the count the next list is measured against
  sta $86
  plp
  named $F9B0
  rtl

; From the strip list: the first entry again.
  named $F9B1
  ldx #$0000
  stx $E6

; The command read. Bit 7 set: the forms told apart by bits 0-2 (n in bits
; 3-6); bit 7 clear: a step-2 run (n in bits 3-5).
  named $F9B6
rec_command:
  lda $0000,y
  iny
  asl a                 ; bit 7
  bcc rec_low
  lsr a                 ; the command without bit 7
  lsr a
  bcs rec_odd
  lsr a
  named $F9C2
  bcs rec_one           ; 1nnnn010 and 1nnnn110
  lsr a
  bcs rec_loop          ; 1nnnn100: nothing
  sta $F0               ; 1nnnn000: tiles from the list
  sec
  adc $E6
  sta $E6
  named $F9CE
rec_copy:
  lda $0000,y
  iny
  sta $0182,x
  lda $83
  sta $0183,x
  inx
  inx
  inx
  inx
  dec $F0
  bpl rec_copy
  named $F9E2
rec_loop:
  lda $E6
  cmp $FB
  bne rec_command

; The end of the list: minus the entries of the previous list left over.
  named $F9E8
  lda #$FF
  xba
  lda $E6
  sec
  sbc $86
  bcs rec_end           ; none left over
  tay
  lda #$E0
  bra mark_store
rec_low:
  jmp rec_step2
rec_odd:
  lsr a
  bcs rec_odd3
  lsr a
  bcs rec_loop          ; 1xxxx101: nothing
  lda $83               ; 1xxxx001: the flip bit of what follows
  eor #$40
  sta $83
  bra rec_command

; The step-2 runs meet here: n + 1 (the carry set) entries counted, the
; attribute byte above the base.
  at $FA0A
rec_step2_join:
  xba
  lda $F0
  adc $E6
  sta $E6
  lda $83
  xba
  named $FA14
  rep #$31
.a16
  named $FA16
rec_run2:
  sta $0182,x
  inc a
  inc a
  inx
  inx
  inx
  inx
  dec $F0
  bpl rec_run2
  named $FA23
  sep #$20
.a8
  stz $F1
  named $FA27
  jmp rec_loop

; 1nnnn010 (a step-1 run from the next list byte) and 1nnnn110 (tiles from
; the list); A holds the command bits 2-6.
  at $FA3A
rec_one:
  lsr a
  bcs rec_copy6
  named $FA3D
  sta $F0
  sec
  adc $E6
  sta $E6
  lda $83
  xba
  lda $0000,y
  iny
  rep #$31
.a16
  named $FA4D
rec_run1:
  sta $0182,x
  inc a
  inx
  inx
  inx
  inx
  dec $F0
  bpl rec_run1
  named $FA59
  sep #$20
.a8
  stz $F1
  nop
  named $FA5E
  jmp rec_loop

; 1xxxx011 (the attribute through an AND and an OR mask) and 1xxxx111.
rec_odd3:
  lsr a
  bcc rec_masks
  jmp rec_loop          ; 1xxxx111: nothing
rec_masks:
  lda $83
  and $0000,y
  ora $0001,y
  sta $83
  iny
  iny
  jmp rec_command

; Two steps of the strip list placed here, where the record list leaves
; room: the toggle of the row steps (hhhh0101) and the end of the strip list
; with k = 1 or 3.
strip_toggle_far:
  rep #$20
.a16
  lda $EC
  eor #$FFE0
  sta $EC
  lda $EE
  eor #$FFF0
  sta $EE
  sep #$20
.a8
  jmp strip_next
strip_end_odd_far:
  lsr a
  tax
  lda $E8
  bcs :+                  ; k = 3: one field
  lsr a                   ; k = 1: three
  sec
  ror a
  jmp strip_end_two
: jmp strip_end_three

  at $FAA7
rec_copy6:
  sta $F0               ; the carry is set: n + 1 entries
  adc $E6
  sta $E6
  named $FAAD
rec_copy6_loop:
  lda $0000,y
  iny
  sta $0182,x
  lda $83
  sta $0183,x
  inx
  inx
  inx
  inx
  dec $F0
  bpl rec_copy6_loop
  named $FAC1
  jmp rec_loop

; A step-2 run: its count into [$F0], then one short path per base value
; (bit 6 and bits 0-2 of the command; bit 6 clear with bits 0-2 = 7 reads
; the base from the list), each with the carry set.
.macro kvl_base_leaf value, set_carry
  .if set_carry
  sec
  .endif
  .if value < 0
  lda $0000,y
  iny
  .else
  lda #value
  .endif
  jmp rec_step2_join
.endmacro

.macro kvl_base_tree b0, b1, b2, b3, b4, b5, b6, b7
  .local odd, b2x, b3x, b1x
  lsr a
  bcs odd
  lsr a
  bcs b2x
  lsr a                 ; bits 0-2: 0 or 4
  bcs :+
  kvl_base_leaf b0, 1
: kvl_base_leaf b4, 0
b2x:
  lsr a                 ; 2 or 6
  bcs :+
  kvl_base_leaf b2, 1
: kvl_base_leaf b6, 0
odd:
  lsr a
  bcs b3x
  lsr a                 ; 1 or 5
  bcs :+
  kvl_base_leaf b1, 1
: kvl_base_leaf b5, 0
b3x:
  lsr a                 ; 3 or 7
  bcs :+
  kvl_base_leaf b3, 1
: kvl_base_leaf b7, 0
.endmacro

  at $FAC4
rec_step2:
  lsr a                 ; the command again
  pha
  lsr a
  lsr a
  lsr a
  and #$07
  sta $F0
  pla
  bit #$40
  bne rec_step2_odd
  kvl_base_tree $00, $20, $40, $60, $80, $A0, $C0, -1
rec_step2_odd:
  kvl_base_tree $10, $30, $50, $70, $90, $B0, $D0, $E0

; ---- Bank 01 $F800-$FFFF: the sprite list decoder's helpers.

; The offset readers: signed offset bytes from the list at DB:Y, each added
; (sign-extended, carry clear) to the base positions [$88]w and [$8A]w.
; $FB90: horizontal (through the XOR mask [$E9] and the small addend [$EB])
; into [$F2]w, then vertical into [$E4]w from the low byte of a word read.
  at $FB90
  lda $0000,y
  iny
  eor $E9
  clc
  adc $EB
  rep #$30
.a16
  clc
  bpl fb90_x_plus
  ora #$FF00
  bra fb90_x_sum
fb90_x_plus:
  and #$00FF
fb90_x_sum:
  adc $88
  sta $F2
  lda $0000,y           ; both bytes read, the low one counts
  iny
  and #$00FF
  bit #$0080
  beq fb90_y_sum
  ora #$FF00
fb90_y_sum:
  rep #$31
  adc $8A
  sta $E4
  sep #$20
.a8
  named $FBC1
  rts

; $FBC2: vertical into [$F4]w, the byte as it is.
  named $FBC2
  lda $0000,y
  rep #$31
.a16
  bpl fbc2_plus
  ora #$FF00
  bra fbc2_sum
fbc2_plus:
  and #$00FF
fbc2_sum:
  iny
  adc $8A
  sta $F4
  sep #$20
.a8
  named $FBD8
  rts

; $FBD9: horizontal into [$F2]w through [$E9] and the large addend [$EA].
  named $FBD9
  lda $0000,y
  iny
  eor $E9
  clc
  adc $EA
  rep #$31
.a16
  bmi fbd9_minus
  and #$00FF
  bra fbd9_sum
fbd9_minus:
  ora #$FF00
fbd9_sum:
  adc $88
  sta $F2
  sep #$20
.a8
  named $FBF4
  rts

; The row writers' common part, after each one's band test: a hidden row
; ($E0 into byte 1 of its n = [$F0] + 1 entries, fields 00 into [$E8],
; the group byte stored only when the row completes the group, later groups
; left alone), or a visible row from its first entry (byte 0, the field
; (bit 8 of X, size), the group byte whenever [$E6] reaches a multiple of 4,
; byte 1, then the X step between entries).
.macro kvl_row_tail first, size, y_low, step
  .local hidden, full, partial, done, loop, next, same_group
  lda #$00
  xba                   ; a clean high byte for the transfers below
  lda #$E0
  ldy $F0
  iny
hidden:
  sta $0181,x
  inx
  inx
  inx
  inx
  dey
  bne hidden
  lda $E6
  and #$03
  beq done
  adc $F0               ; the band test left the carry set: p + n
  cmp #$04
  bcc partial
  stx $FC
  lda $E6
  and #$03
  eor #$03
  inc a                 ; 4 - p fields complete the group
full:
  lsr $E8
  lsr $E8
  dec a
  bne full
  lda $E6
  lsr a
  lsr a
  tay
  lda $E8
  sta $0308,y
  bra done
partial:
  ldy $F0
  iny
: lsr $E8
  lsr $E8
  dey
  bne :-
done:
  lda $E6
  sec
  adc $F0
  sta $E6
  ldy $FE
  rts
loop:
  rep #$21
.a16
  lda $F2
  adc step
  sta $F2
  sep #$20
.a8
  named first
  lda $F2
  sta $0180,x
  xba                   ; bit 8 of X, then the size
  lsr a
  ror $E8
  .if size
  sec
  .else
  clc
  .endif
  ror $E8
  inc $E6
  lda $E6
  and #$03
  bne same_group
  xba                   ; A is 0 here: the high byte is cleared
  lda $E6
  lsr a
  lsr a
  tay
  lda $E8
  sta $0307,y
same_group:
  lda y_low
  sta $0181,x
  inx
  inx
  inx
  inx
  dec $F0
  bpl loop
  ldy $FE
  rts
.endmacro

; A column's group boundary, with 8-bit registers: X entries still to come
; (into [$F0]), Y the count so far (a multiple of 4). The completed group
; byte, then [$E6] = Y + X, X >> 2 whole groups of the fill value and the
; fill value left in [$E8]; X and Y back, return.
.macro kvl_column_flush fill_loop, fill, ret
  .local loop, done
  stx $F0
  sty $E6
  txa
  clc
  adc $E6
  sta $E6
  tya
  lsr a
  lsr a
  tay
  lda $E8
  sta $0307,y
  lda $F0
  lsr a
  lsr a
  tax
  lda #fill
  sta $E8
  inx
  named fill_loop
loop:
  dex
  beq done
  sta $0308,y
  iny
  bra loop
done:
  rep #$10
.i16
  ldx $FC
  ldy $FE
  named ret
  rts
.i8
.endmacro

; $FBF5: a row of large entries at Y = [$F4]w (kept in [$E1]w), which
; moves 16 lines down for the next row; visible for Y from $FFF1 to $00DF.
  named $FBF5
  sty $FE
  rep #$31
.a16
  lda $F4
  sta $E1
  adc #$0010
  sta $F4
  dec a                 ; (Y + $000F): the band is below $00EF
  cmp #$00EF
  lda $F2
  sep #$20
.a8
  bcc fbf5_first
  named $FC0C
  kvl_row_tail $FC64, 1, $E1, $EC
fbf5_first = $FC64

; $FC93: a row of small entries at Y = [$E4]w, visible from $FFF9 to $00DF.
  named $FC93
  sty $FE
  rep #$31
.a16
  lda $E4
  adc #$0007
  cmp #$00E7
  lda $F2
  sep #$20
.a8
  bcc fc93_first
  named $FCA5
  kvl_row_tail $FCFD, 0, $E4, $EE
fc93_first = $FCFD

; $FD2C: a column of large entries from Y = [$F4]w down, 16 lines apart,
; all at one X. The head pass writes bytes 0 and 1 of every entry as one
; word ([$E0]w, or $E0E0 outside the band); the field pass shifts the
; column's one field into [$E8] per entry and, at the first group boundary,
; stores the group, fills the whole groups after it and leaves the fill
; value in [$E8] for the rest.
  named $FD2C
  sty $FE
  lda $F2
  sta $E0
  rep #$30
.a16
  ldy $F0
  named $FD36
fd2c_head:
  lda $F4
  sta $E1
  clc
  adc #$000F
  cmp #$00EF
  bcs fd2c_hidden
  lda $E0
  bra fd2c_store
fd2c_hidden:
  lda #$E0E0
fd2c_store:
  sta $0180,x
  lda $F4
  clc
  adc #$0010
  sta $F4
  inx
  inx
  inx
  inx
  dey
  bpl fd2c_head
  stx $FC
  sep #$30
.a8
.i8
  ldy $E6
  ldx $F0
  lda $F3
  lsr a
  bcc fd2c_clear
  ldy $E6               ; fields 11, kept in A
  ldx $F0
  lda $E8
  named $FD6F
fd2c_set:
  sec
  ror a
  sec
  ror a
  sta $E8
  iny
  tya
  and #$03
  beq fd2c_set_flush
  lda $E8
  dex
  bpl fd2c_set
  sty $E6
  rep #$10
.i16
  ldx $FC
  ldy $FE
  named $FD88
  rts
.i8
fd2c_set_flush:
  kvl_column_flush $FDA6, $FF, $FDB5
  named $FDB6
fd2c_clear:
  lsr $E8               ; fields 10
  sec
  ror $E8
  iny
  tya
  and #$03
  beq fd2c_clear_flush
  dex
  bpl fd2c_clear
  sty $E6
  rep #$10
.i16
  ldx $FC
  ldy $FE
  named $FDCC
  rts
.i8
fd2c_clear_flush:
  kvl_column_flush $FDEA, $AA, $FDF9
.i16

; $FDFA: a column of small entries from Y = [$E4]w down, 8 lines apart, all
; at one X. The head pass writes the word [$E3]w (byte 0 the low byte of X,
; byte 1 that of [$E4]w), or $E0E0 outside the small band, stepping [$E4]w
; after every entry and taking the step after the last one back; the field
; pass shifts the column's field (01 or 00) into [$E8] in memory and, at the
; first group boundary, stores the group, fills the whole groups after it
; and leaves the fill value in [$E8].
  named $FDFA
  sty $FE
  lda $F2
  sta $E3
  rep #$30
.a16
  ldy $F0
  lda $E4
  bra fdfa_test
  named $FE08
fdfa_head:
  lda $E4
fdfa_test:
  clc
  adc #$0007
  cmp #$00E7
  bcs fdfa_hidden
  lda $E3
  bra fdfa_store
fdfa_hidden:
  lda #$E0E0
fdfa_store:
  sta $0180,x
  lda $E4
  clc
  adc #$0008
  sta $E4
  inx
  inx
  inx
  inx
  dey
  bpl fdfa_head
  lda $E4               ; no step after the last entry
  sec
  sbc #$0008
  sta $E4
  stx $FC
  sep #$30
.a8
.i8
  ldy $E6
  ldx $F0
  lda $F3
  lsr a
  bcc fdfa_clear
  named $FE41
fdfa_set:               ; fields 01
  sec
  ror $E8
  lsr $E8
  iny
  tya
  and #$03
  beq fdfa_set_flush
  dex
  bpl fdfa_set
  sty $E6
  rep #$10
.i16
  ldx $FC
  ldy $FE
  named $FE57
  rts
.i8
fdfa_set_flush:
  kvl_column_flush $FE75, $55, $FE84
  named $FE85
fdfa_clear:             ; fields 00
  lsr $E8
  lsr $E8
  iny
  tya
  and #$03
  beq fdfa_clear_flush
  dex
  bpl fdfa_clear
  sty $E6
  rep #$10
.i16
  ldx $FC
  ldy $FE
  named $FE9A
  rts
.i8
fdfa_clear_flush:       ; fill 0: [$E8] cleared, A counts the whole groups
  stx $F0
  tya
  clc
  adc $F0
  sta $E6
  tya
  lsr a
  lsr a
  tax
  lda $E8
  sta $0307,x
  stz $E8
  lda $F0
  lsr a
  lsr a
  named $FEB2
fdfa_fill:
  dec a
  bmi fdfa_done
  stz $0308,x
  inx
  bra fdfa_fill
fdfa_done:
  rep #$10
.i16
  ldx $FC
  ldy $FE
  named $FEC1
  rts
