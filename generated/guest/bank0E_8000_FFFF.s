; Bank 0E of the reconstructed guest image, $8000-$FFFF (the whole bank):
; the sixteen routines at $F3DD-$F5EC (set-up $F3DD, state dispatch $F3E0
; with its tables, the slide step $F404/$F482/$F491, group placement
; $F4BF/$F4D5/$F4DD, object layout $F4AC/$F564/$F598/$F5CD, tiles $F50C and
; the colour copy $F4ED), the layout table at $F53C with its records, and a
; stand-in where the state tables' out-of-bound words lead.

.include "guest.inc"
.include "fill_streams.inc"

.segment "GUEST0E"
.org $8000
.a8
.i16

; Test data: the fill-byte streams of the unpacker's loaders; the stand-in
; below lies between the table and the streams.
  fill_stream_table
; Stand-in: the code at $0E:859C, the word at $F404 that the state tables
; read for an index past their bound ($0C80 = $86 or $0C). It ends the
; dispatch as the table's routines do.
  at $859C
  inc $1F0E
  plb
  rtl
  fill_stream_bodies $0E

; Set-up: on into the layout, tiles and colours.
  at $F3DD
  jmp $F4A0

; State dispatch on DB:$0C80.
  named $F3E0
  phb
  phk
  plb
  lda #$00
  xba
  lda $0C80
  bpl $F3F4
  named $F3EB
  and #$7F
  sta $0C80
  tax
  named $F3F1
  jmp ($F3FE,x)
  named $F3F4
  tax
  named $F3F5
  jmp ($F3F8,x)
; The state table; its last three words are the table of the newly set
; states at $F3FE.
  named $F3F8
  .word $F46B, $F404, $F404
  named $F3FE
  .word $F46D, $F482, $F491

; Slide step with the current step.
  named $F404
  stz $0C85
  named $F407
  lda #$00
  xba
  lda $07E1
  and #$03
  asl a
  rep #$21
  .a16
  adc #$F53C
  tax
  ldy a:$0000,x
  ldx a:$0000,y
  lda $0C82
  adc $0C84
  sta $0C84
  sep #$20
  .a8
  lda $0C85
  sta $0C86
  clc
  adc $013C,x
  bcs $F43F
  named $F433
  cmp #$C0
  bcc $F43A
  named $F437
  jsr $F4D5
  named $F43A
  jsr $F4BF
  named $F43D
  bra $F457
  named $F43F
  cmp #$C0
  bcs $F446
  named $F443
  jsr $F4D5
  named $F446
  jsr $F4BF
  named $F449
  ldx a:$0004,y
  lda $013C,x
  sec
  sbc #$24
  bra $F460
  at $F457
  ldx a:$0002,y
  lda $013C,x
  clc
  adc #$24
  named $F460
  ldx a:$0006,y
  named $F463
  jsr $F4DD
  named $F466
  lda #$80
  sta a:$0047
  named $F46B
  plb
  rtl

; Refresh: the end of a sequence.
  named $F46D
  lda #$86
  sta $0C80
  named $F472
  jsr $F50C
  named $F475
  jsr $F4ED
  named $F478
  lda #$80
  sta a:$0047
  sta a:$0048
  plb
  named $F481
  rtl

; First steps of a slide by +8 and by -8 pixels.
  named $F482
  ldx #$0800
  stx $0C82
  ldx #$0000
  stx $0C84
  jmp $F407
  named $F491
  ldx #$F800
  stx $0C82
  ldx #$0000
  stx $0C84
  jmp $F407

; The set-up's own opening.
  named $F4A0
  phb
  phk
  plb
  lda #$00
  xba
  named $F4A6
  jsr $F4AC
  named $F4A9
  jmp $F472

; Layout: attribute bytes, Y positions, X positions, size bits.
  named $F4AC
  jsr $F5CD
  named $F4AF
  jsr $F598
  named $F4B2
  jsr $F564
  named $F4B5
  ldx #$AAAA
  stx $0303
  stx $0305
  named $F4BE
  rts

; Three groups of a layout record around one X.
  named $F4BF
  jsr $F4DD
  named $F4C2
  clc
  adc #$34
  ldx a:$0002,y
  named $F4C8
  jsr $F4DD
  named $F4CB
  sec
  sbc #$38
  ldx a:$0004,y
  named $F4D1
  jsr $F4DD
  named $F4D4
  rts

; End of a slide.
  named $F4D5
  lda #$86
  sta $0C80
  lda #$C0
  named $F4DC
  rts

; One group as a 2 x 2 square by the X of its right column.
  named $F4DD
  sta $013C,x
  sta $0134,x
  sec
  sbc #$10
  sta $0130,x
  sta $0138,x
  named $F4EC
  rts

; Colour set into colours 192-255.
  named $F4ED
  lda #$00
  xba
  lda $07E1
  and #$0C
  rep #$21
  .a16
  asl a
  asl a
  asl a
  asl a
  asl a
  adc #$1E00
  tax
  ldy #$0580
  lda #$007F
  named $F506
  mvn #$00, #$01
  sep #$20
  .a8
  named $F50B
  rts

; Tile numbers from the tile base.
  named $F50C
  lda #$00
  xba
  lda $07E1
  and #$0C
  asl a
  asl a
  asl a
  asl a
  sta $0C83
  ldx #$0000
  ldy #$0002
  sty $0C81
  named $F524
  ldy #$0008
  named $F527
  sta $0132,x
  inc a
  inc a
  inx
  inx
  inx
  inx
  dey
  bne $F527
  named $F533
  clc
  adc #$10
  dec $0C81
  bne $F524
  named $F53B
  rts

; Test data: the layout table and its four records (each the offsets from
; $0130 of the groups at X $C0, $E4, $9C and $08).
  named $F53C
  .word $F544, $F54C, $F554, $F55C
  .word $0000, $0010, $0020, $0030
  .word $0010, $0020, $0030, $0000
  .word $0020, $0030, $0000, $0010
  .word $0030, $0000, $0010, $0020

; X positions of the four groups.
  named $F564
  lda #$00
  xba
  lda $07E1
  and #$03
  asl a
  rep #$21
  .a16
  adc #$F53C
  tax
  ldy a:$0000,x
  sep #$20
  .a8
  lda #$C0
  ldx a:$0000,y
  named $F57D
  jsr $F4DD
  named $F580
  lda #$E4
  ldx a:$0002,y
  named $F585
  jsr $F4DD
  named $F588
  lda #$9C
  ldx a:$0004,y
  named $F58D
  jsr $F4DD
  named $F590
  lda #$08
  ldx a:$0006,y
  named $F595
  jmp $F4DD

; Y positions: top rows, then bottom rows.
  named $F598
  lda #$47
  sta $0131
  sta $0135
  sta $0141
  sta $0145
  sta $0151
  sta $0155
  sta $0161
  sta $0165
  lda #$57
  sta $0139
  sta $013D
  sta $0149
  sta $014D
  sta $0159
  sta $015D
  sta $0169
  sta $016D
  named $F5CC
  rts

; Attribute bytes: palettes 4 to 7, one per group.
  named $F5CD
  ldy #$0004
  sty $0C80
  ldx #$0000
  lda #$09
  named $F5D8
  ldy #$0004
  named $F5DB
  sta $0133,x
  inx
  inx
  inx
  inx
  dey
  bne $F5DB
  named $F5E5
  inc a
  inc a
  dec $0C80
  bne $F5D8
  named $F5EC
  rts

; Test data: the initial entries of save-RAM records 12 to 31 that the
; format routine at $01:ABAD copies (20 records x 11 entries x 7 bytes).
  at $F5FB
  .repeat 1540, i
  .byte (i * 29 + 3) & $FF
  .endrepeat
  named $FBFF
; Test data: the 8-byte groups of the 128 character codes that $01:D4D1
; reads (the first seven of each).
  .repeat 1023, i
  .byte (i * 37 + 11) & $FF
  .endrepeat
