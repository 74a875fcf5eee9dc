; Bank 00 of the reconstructed guest image, $8000-$A06C: the routines of
; $00:87A7-$9F13 and the data they read (test data where the player's ROM
; bytes are not known).
;
; Sections, in file order: Test data: copied by the block moves of $9359;
; $00:8DCD: clears bit 7 of the eight bytes $95, $97, ..., $A3; $00:8DE7 and
; $00:8E05; $00:8ECB; $00:8EE4; $00:913B: display set-up, then the grid cursor
; until it is idle; $00:9205: sprite entries through $9266, then the high
; table; $00:9266: Y groups of four 4-byte records at direct page X; $00:92B6:
; display set-up, then the process of $0D:8061; $00:9359, running on into the
; code of $9386; $00:945C; $00:94CF, running on into $00:94F4; $00:9519;
; $00:9528, running on into the code of $9595 and $9762; $00:9762; $00:9899:
; descriptor loader; leaves DB = the descriptor bank; $00:9937 / $00:993C:
; reset of the record at $0602-$0638; $00:9965: display set-up with three
; graphics uploads; $00:99ED: sixteen tile and colour blocks from bank $0D;
; $00:9A72: graphics set and colour records by $0601 (far slot $FF99);
; $00:9B4F / $00:9B66: graphics set and colour record by $0600; $00:9B9D:
; unpack by $0600 to $7F at the address $9BC8 picks (far slot $FFA6);
; $00:9BB7: queue $0D80 bytes of $7F for VRAM $6000, then the colour record by
; $0600 (far slot $FF9C); $00:9BC8: $8000 + ($0600 & 3) * $1000 in A and Y;
; $00:9BD8 / $00:9BE7: graphics set and colour record by $0601; $00:9C28:
; glyph stream uploader (stream from bank $08); $00:9CB6 / $00:9CBA: post a
; request at a:$0049 and wait for it; $00:9CCA: a 26-byte register record at
; DB:Y, with D = $2100; $00:9D29 / $00:9D2F: post the VRAM transfer queue's
; first entry; $00:9D48 / $00:9D4B / $00:9D4D: start DMA channel 0; $00:9D5F:
; 16 zero words to VRAM from word X; $00:9D8C: grid cursor handler, with
; $9E4C, $9E63 and $9E6A; $00:9E89: clears the commit's four request bytes;
; $00:9E96 / $00:9E9C / $00:9EA2: work-RAM fill through WMDATA; $00:9EC5 /
; $00:9ED8: OAM shadow low table filled with $E0; $00:9EDE: the register list
; at D + $A004; Test data read from bank 00.

.include "guest.inc"

.segment "GUEST00"
.org $8000

; Test data: the descriptor table of $9899 for the bank $00 (the index word
; at $0991 picks an entry), leading to its records from $8010 on. The word
; for $098E-$098F is $1010: the graphics set that $9841 (bank $098F) and
; $B751 (bank $098E, offset $80:$098F) unpack, a record of the stream
; table in bank $10.
  at $800C
  .word $8010, $8010
  .word $8020, $8030
  at $8020
  .word $0101, $0202, $0303, $0404, $1010, $0606, $0707
  at $8030
  .word $1111, $2222, $8050, $4444, $5555, $6666, $7777, $8060
  at $8050
  .byte $9A
  at $8060
  .byte 0, 0, 0, 0, 0, 0
  .word $BBCC
  .byte $DD

; Test data: the rest of the palette blocks of $BEE8 ($8035-$8234) and of
; $BFBC and $BFDC ($8235-$8294), which begin in the records above.
  at $8070
  .repeat $225, i
    .byte (i * 11 + $35) & $FF
  .endrepeat

; ---- Stand-in for bank 00 $C000-$CFFF: the two palette blocks that $C053
; copies ($8295-$82D4 and $82F5-$8394). Test data: any pattern serves.
  at $8295
  .repeat $100, i
    .byte (i * 9 + $21) & $FF
  .endrepeat

; ---- Test data: copied by the block moves of $9359 ----
; (no ROM bytes are known for it; any pattern serves)
  at $8395
data_8395:
  .repeat $152, i
    .byte (i * 7 + $13) & $FF
  .endrepeat
  named $84E7
; Test data: $60 bytes moved to $08:0400 by $8EE4.
data_84E7:
  .repeat $60, i
    .byte (i * 3 + $41) & $FF
  .endrepeat

; ---- Interpreter-only entries: no native body; their code is the player's
; ROM's. Test data: each only returns, so an interpreted run ends.
; Test data: 32 bytes moved to the palette shadow $0500 by $913B.
  at $8787
  .repeat $20, i
    .byte (i * 9 + $21) & $FF
  .endrepeat
  named $87A7
  rts
  at $87B5
  rts
  at $87FE
  rts
  at $881D
  rts
  at $888E
  rts

; Test data: the $0100 bytes $8E05 sends to $7E:1000. Its first word is the
; pointer that the jump through $00:1000 follows; it leads to a handler that
; only returns.
  at $89EE
data_89EE:
  .word data_89EE + 2
  rts
  .repeat $FD, i
    .byte (i * 5 + 1) & $FF
  .endrepeat

; ---- $00:8DCD: clears bit 7 of the eight bytes $95, $97, ..., $A3 ----
  at $8DCD
.a8
.i16
r_8DCD:
  phd
  ldx #$0000
  phx
  pld                 ; D = 0
  txy
  named $8DD4
@next:
  lda $95,x
  bpl @skip
  named $8DD8
  and #$7F
  sta $95,x
  iny
  named $8DDD
@skip:
  inx
  inx
  cpx #$0010
  bcc @next
  named $8DE4
  pld
  tyx
  named $8DE6
  rts

; ---- $00:8DE7 and $00:8E05 ----
  named $8DE7
  jsl $009EC5
  phd
  ldx #$2100
  phx
  pld                 ; D = $2100
  ldy #$9C9C
  jsr $9CCA
  lda #$10
  sta $0760
  ldx #$8014
  lda #$10
  named $8E01
  jsl $018006
  named $8E05
  lda #$80
  sta $15             ; VMAIN
  ldx #$1801
  stx $4300           ; DMAP0/BBAD0
  ldy #$6000
  sty $16             ; VMADD
  jsr $9D48
  rep #$20
.a16
  lda #$003F
  ldx #$8E8A
  ldy #$0100
  named $8E22
  mvn #$00, #$00
  lda #$0011
  ldx #$9F34
  ldy #$0500
  named $8E2E
  mvn #$00, #$00
  sep #$20
.a8
  pld
  lda #$80
  sta $48
  sta $47
  stz $01
  lda #$02
  sta $40
  jsr $9CBA
  stz $40
  lda #$81
  sta $0320
  named $8E4A
  jsl $01EC00
  named $8E4E
  lda $B3
  and #$7F
  sta $B3
  lda $B1
  and #$7F
  sta $B1
  lda #$00
  sta f:$70000F
  ldx #$89EE
  stx $4302           ; A1T0
  ldx #$0100
  stx $4305           ; DAS0
  ldx #$1000
  stx $2181           ; WMADDL/WMADDM
  ldx #$8000
  stx $4300           ; DMAP0/BBAD0: to WMDATA
  stz $4304           ; A1B0
  lda #$7E
  sta $2183           ; WMADDH
  lda #$01
  sta $420B           ; MDMAEN
  named $8E85
  jmp ($1000)         ; into what the transfer just loaded

; Test data: $40 bytes moved to $00:0100 by $8E05.
  at $8E8A
  .repeat $40, i
    .byte (i * 9 + $20) & $FF
  .endrepeat

; ---- $00:8ECB ----
  at $8ECB
r_8ECB:
  lda #$02
  sta $40
  lda #$00
  sta f:$70000F
  lda #$0E
  jsr $CC3C
  named $8EDA
@wait:
  jsr $CC3A
  lda $5B
  bne @wait
  named $8EE1
  jmp $9CB6

; ---- $00:8EE4 ----
  named $8EE4
r_8EE4:
  stz a:$0040
  lda #$08
  pha
  plb                 ; DB = $08
  ldx $8012
  jsr $F356
  ldx #$2100
  phx
  pld                 ; D = $2100
  lda #$0F
  ldx #$800A
  jsl $018006
  lda #$80
  sta $15
  ldy #$0000
  sty $16
  ldy #$1801
  sty $4300
  jsr $9D48
  lda #$07
  ldx #$8006
  jsl $018006
  ldy #$0C00
  sty $16
  jsr $9D48
  lda #$0E
  ldx #$8002
  jsl $018006
  jsr $9D48
  lda #$07
  ldx #$8000
  jsl $018006
  jsr $9D48
  lda #$07
  ldx #$8004
  jsl $018006
  jsr $9D48
  ldy #$5000
  sty $16
  lda #$7E
  ldy #$2000
  ldx #$1000
  jsr $9D4D
  jsl $088038
  rep #$20
.a16
  lda #$005F
  ldx #$84E7
  ldy #$0400
  named $8F65
  mvn #$00, #$08
  ldx $8018
  lda #$009F
  named $8F6E
  mvn #$08, #$00
  sep #$20
.a8
  ldy #$9C9C
  jsr $9CCA
  lda #$83
  sta $0320
  named $8F7E
  jsl $01EC00
  named $8F82
  lda a:$0000
  ldx #$0000
  stx a:$0000
  cmp #$7E
  bne $8F9B
  named $8F8F
  lda #$84
  sta $0C10
  lda #$80
  sta a:$0048
  bra $8FD7

; Interpreter-only entries reached from $8EE4. Test data: each leaves its
; mark at $1F00 and returns, so a run shows which one it reached.
  named $8F9B
  lda #$9B
  sta $1F00
  rts
  at $8FD7
  lda #$D7
  sta $1F00
  rts

; ---- Interpreter-only entries: no native body; their code is the player's
; ROM's. Test data: each only returns, so an interpreted run ends.
  at $9058
  rts
  at $90D7
  rts

; ---- $00:913B: display set-up, then the grid cursor until it is idle ----
  at $913B
r_913B:
  lda #$00
  sta $0608
  ldx #$0000
  stx $0604
  stx $0609
  lda #$02
  sta $40             ; through the caller's D
  lda #$40
  named $914F
  jsr $CC3C           ; 64 frames
  named $9152
  stz a:$0040
  ldx #$2100
  phx
  pld                 ; D = $2100
  ldy #$9F9C
  named $915D
  jsr $9CCA
  named $9160
  lda #$10
  sta $0760
  named $9165
  jsl $009EC5
  named $9169
  jsl $0099ED
  named $916D
  lda #$07
  ldx #$8002
  named $9172
  jsl $018006
  named $9176
  ldy #$6A00
  sty $16
  ldy #$1801
  sty $4300
  named $9181
  jsr $9D48
  named $9184
  lda #$0D
  pha
  plb                 ; DB = $0D: the registers through bank $0D
  sta $4304
  ldx #$0100
  lda #$01
  ldy $8010
  sty $4302
  stx $4305
  ldy #$6000
  sty $16
  sta $420B
  stx $4305           ; the source has moved on by $0100
  ldy #$6100
  sty $16
  sta $420B
  rep #$20
.a16
  clc
  lda f:$088010
  adc #$0060
  tax
  ldy #$0540
  lda #$003F
  named $91BD
  mvn #$08, #$00
  named $91C0
  ldx #$8787
  ldy #$0500
  lda #$001F
  named $91C9
  mvn #$00, #$00
  named $91CC
  ldx #$1463
  stx $0400
  stx $054E
  stx $0550
  sep #$20
.a8
  ldx #$0000
  phx
  pld                 ; D = 0
  named $91DF
  jsr $9205
  named $91E2
  lda #$84
  sta $0320
  named $91E7
  jsl $01EC00
  named $91EB
  lda #$81
  sta $47             ; OAM request
  sta $00             ; starts the grid cursor
  lda #$02
  sta $40
  named $91F5
  jsr $9CBA
  named $91F8
@frame:
  jsr $CC3A
  named $91FB
  jsr $9D8C
  named $91FE
  lda $00
  bne @frame
  named $9202
  jmp $9CB6

; ---- $00:9205: sprite entries through $9266, then the high table ----
  at $9205
r_9205:
  lda #$54
  sta $D8
  lda #$24
  sta $D1
  lda #$00
  sta $D2
  lda #$01
  sta $D3
  lda #$04
  sta $D4
  ldx #$0100
  named $921C
@row:
  lda $D8
  sta $D0
  ldy #$0004
  named $9223
  jsr $9266
  lda $D1
  adc #$28
  sta $D1
  dec $D4
  bne @row
  lda #$14
  sta $D0
  lda #$60
  sta $D1
  lda #$00
  sta $D2
  lda #$06
  sta $D3
  lda #$04
  sta $D4
  ldx #$0200
  ldy #$0001
  named $924A
  jsr $9266
  named $924D
  ldy #$683C
  sty $10,x
  ldy #$04E8
  sty $12,x
  sep #$20
  lda #$AA
  ldx #$0011
@fill:
  sta f:$000300,x
  dex
  bpl @fill
  named $9265
  rts

; ---- $00:9266: Y groups of four 4-byte records at direct page X ----
  named $9266
r_9266:
  clc
@group:
  lda $D0
  sta $00,x
  sta $08,x
  adc #$10
  sta $04,x
  sta $0C,x
  lda $D1
  sta $01,x
  sta $05,x
  adc #$10
  sta $09,x
  sta $0D,x
  lda $D3
  sta $03,x
  sta $07,x
  sta $0B,x
  sta $0F,x
  lda $D2
  sta $02,x
  adc #$02
  sta $06,x
  adc #$02
  sta $0A,x
  adc #$02
  sta $0E,x
  adc #$02            ; $D2 + 8
  bit #$10
  beq @keep
  adc #$10
@keep:
  sta $D2
  lda $D0
  adc #$28
  sta $D0
  rep #$20
.a16
  txa
  adc #$0010
  tax
  sep #$20
.a8
  dey
  bne @group
  named $92B5
  rts

; ---- $00:92B6: display set-up, then the process of $0D:8061 ----
  named $92B6
r_92B6:
  ldx #$0000
  phx
  pld                 ; D = 0
  stz $40
  named $92BD
  jsl $009EC5
  named $92C1
  ldx #$2100
  phx
  pld                 ; D = $2100
  ldy #$9FB6
  named $92C9
  jsr $9CCA
  named $92CC
  lda #$15
  sta $0760
  lda #$0E
  ldx #$8000
  named $92D6
  jsl $018006
  named $92DA
  lda #$80
  sta $15             ; VMAIN
  ldy #$6000
  sty $16
  ldy #$1801
  sty $4300
  named $92E9
  jsr $9D48
  named $92EC
  lda #$07
  ldx #$8004
  named $92F1
  jsl $018006
  named $92F5
  ldy #$3000
  sty $16
  named $92FA
  jsr $9D48
  named $92FD
  lda #$0F
  ldx #$8000
  named $9302
  jsl $018006
  named $9306
  ldy #$3300
  sty $16
  named $930B
  jsr $9D48
  named $930E
  rep #$20
.a16
  lda #$00FF
  ldx #$8395
  ldy #$0400
  named $9319
  mvn #$00, #$00
  named $931C
  ldx #$84D5
  ldy #$0502
  lda #$0011
  named $9325
  mvn #$00, #$00
  named $9328
  sep #$20
.a8
  lda #$82
  sta $0C10
  named $932F
  jsl $0D8061
  named $9333
  ldx #$0000
  phx
  pld                 ; D = 0
  lda #$80
  sta $48
  sta $47
  lda #$02
  sta $40
  stz $01
  named $9344
  jsr $9CBA
  named $9347
@frame:
  jsr $CC3A
  named $934A
  jsl $0D8061
  named $934E
  lda $0C10
  bne @frame
  named $9353
  jsr $9CB6
  named $9356
  stz $40
  named $9358
  rts

; ---- $00:9359, running on into the code of $9386 ----
  at $9359
r_9359:
  ldx #$0000
  phx
  pld                 ; D = 0
  stz $40
  jsl $009EC5
  ldx #$2100
  phx
  pld                 ; D = $2100
  ldy #$9FB6
  jsr $9CCA
  lda #$15
  sta $0760
  stz $0761
  stz $0762
  stz $0763
  lda #$0E
  ldx #$8000
  named $9382
  jsl $018006
  named $9386
  stx a:$00C0
  lda #$80
  sta $15
  ldy #$0000
  sty $16
  ldy #$1801
  sty $4300
  named $9398
  jsr $9D48
  named $939B
  ldx a:$00C0
  ldy #$6000
  sty $16
  named $93A3
  jsr $9D48
  named $93A6
  lda #$11
  ldx #$8016
  named $93AB
  jsl $018006
  named $93AF
  ldy #$2000
  sty $16
  named $93B4
  jsr $9D48
  named $93B7
  ldx #$1EF0
  named $93BA
  jsr $9D5F
  named $93BD
  lda #$07
  ldx #$8004
  named $93C2
  jsl $018006
  named $93C6
  ldy #$3000
  sty $16
  named $93CB
  jsr $9D48
  named $93CE
  lda #$0F
  ldx #$8000
  named $93D3
  jsl $018006
  named $93D7
  ldy #$3300
  sty $16
  named $93DC
  jsr $9D48
  named $93DF
  rep #$20
.a16
  lda #$00FF
  ldx #$8395
  ldy #$0400
  named $93EA
  mvn #$00, #$00
  named $93ED
  ldx #$8495
  ldy #$1D80
  lda #$003F
  named $93F6
  mvn #$00, #$00
  named $93F9
  ldx #$83D5
  lda #$001F
  named $93FF
  mvn #$00, #$00
  named $9402
  ldx #$8455
  lda #$001F
  named $9408
  mvn #$00, #$00
  named $940B
  ldx #$84D5
  ldy #$0502
  lda #$0011
  named $9414
  mvn #$00, #$00
  named $9417
  sep #$20
.a8
  lda #$84
  sta $0320
  named $941E
  jsl $01EC00
  named $9422
  jsl $01802D
  named $9426
  ldx #$0000
  phx
  pld                 ; D = 0
  lda #$80
  sta $48
  sta $47
  lda #$02
  sta $40
  stz $00
  stz $01
  stz $0670
  named $943C
@frame:
  jsr $CC3A
  named $943F
  jsl $01802D
  named $9443
  jsl $088023
  named $9447
  lda $0C00
  bne @frame
  named $944C
  jmp $CC3A
; Interpreter-only entry right after; test data: it only returns.
  named $944F
  rts

; ---- $00:945C ----
  at $945C
r_945C:
  jsr $9965
  jsl $009BD8
  jsl $009B4F
  lda #$82
  sta $0670
  jsl $088023
  ldx #$2601
  stx $4350           ; DMAP5/BBAD5: WH0/WH1
  ldx #$9F46
  stx $4352           ; A1T5
  stz $4354           ; A1B5
  lda #$20
  sta $070E
  jsr $94CF
  lda #$00
  xba
  lda $0600
  tax
  lda $94BF,x
  jsr $AA07
  phd
  lda #$02
  sta $40
  lda #$81
  sta $49
  named $949D
@frame:
  jsr $CC3A
  jsl $088023
  lda $0670
  bne @frame
  pld
  lda #$21
  jsr $C76D
  jsr $CC3A
  ldx #$0000
  stx $070C
  stz $070E
  stx $420B           ; MDMAEN/HDMAEN
  named $94BE
  rts

; Test data: byte table at $94BF, indexed by $0600.
  named $94BF
  .byte $10, $11, $12, $13, $14, $15, $16, $17
  .byte $18, $19, $1A, $1B, $1C, $1D, $1E, $1F

; ---- $00:94CF, running on into $00:94F4 ----
  named $94CF
r_94CF:
  lda #$08
  sta $0890
  lda $0600
  asl
  tax
  ldy $9F57,x
  sty $0990
  stz $0992
  tya
  pha
  plb                 ; DB = low byte of the word
  ldx $0991
  lda $801D,x
  bne @call
  jmp $94F4
  named $94F0
@call:
  jsl $01800C
  named $94F4
  ldx $0991
  lda $801E,x
  beq @sound
  named $94FC
  jsl $01800F
@sound:
  lda #$82
  sta $0320
  named $9505
  jsl $01EC00
  phk
  plb
  named $950B
  rts
; Interpreter-only entry; test data: it only returns.
  named $950C
  rts

; ---- $00:9519 ----
  at $9519
r_9519:
  jsr $94CF
  lda #$02
  sta $40
  lda #$21
  named $9522
  jsr $C76D
  jmp $CC3A

; ---- $00:9528, running on into the code of $9595 and $9762 ----
  named $9528
r_9528:
  stz $40
  stz $00
  stz $01
  jsr $9E89
  jsl $009EC5
  ldx #$0006
@copy:
  lda $9F50,x
  sta f:$7E4F00,x
  dex
  bpl @copy
  lda #$7E
  pha
  plb                 ; DB = $7E
  lda #$3F
  sta $4F10
  stz $4F11
; The table stores after $7E:4F11 are told only as loops of 16-bit and 8-bit
; stores; these fill the bytes up to the next named instruction with such
; loops.
  rep #$20
.a16
  ldx #$000E
  lda #$0000
@words:
  sta $4F12,x
  dex
  dex
  bpl @words
  sep #$20
.a8
  ldx #$000F
  lda #$FF
@bytes:
  sta $4F30,x
  dex
  bpl @bytes
  ldx #$0007
@index:
  txa
  sta $4F20,x
  dex
  bpl @index
  rep #$20
.a16
  lda #$3F00
  sta $4F40
  sep #$20
.a8
  ldx #$2100
  phx
  pld                 ; D = $2100
  ldy #$9FD0
  jsr $9CCA
  lda $0890
  pha
  plb                 ; DB = the bank at $0890
  named $958E
  phd
  ldy $8012
  named $9592
  jsr $F356
; $9595: pulls the pushed D back.
  named $9595
  pld
  ldx #$5800
  stx $16
  ldx #$1809
  stx $4300           ; fixed source: a VRAM fill
  ldy #$9F9B
  lda #$00
  ldx #$1000
  named $95A9
  jsr $9D4D
  named $95AC
  lda #$07
  ldx #$8006
  named $95B1
  jsl $018006
  named $95B5
  ldy #$0C00
  sty $16
  ldy #$1801
  sty $4300
  named $95C0
  jsr $9D48
  named $95C3
  lda #$07
  ldx #$8000
  named $95C8
  jsl $018006
  named $95CC
  ldy #$3DA0
  sty $16
  named $95D1
  jsr $9D48
  named $95D4
  ldy #$5000
  sty $16
  ldy #$2000
  lda #$7E
  ldx #$1000
  named $95E1
  jsr $9D4D
  named $95E4
  lda #$07
  ldx #$8002
  named $95E9
  jsl $018006
  named $95ED
  ldy #$7A00
  sty $16
  named $95F2
  jsr $9D48
  named $95F5
  ldy #$8000
  sty $4300           ; to WMDATA
  ldy #$0400
  sty $81             ; WMADDL/WMADDM
  lda #$7E
  sta $83             ; WMADDH
  ldy $8010
  lda $0890
  ldx #$0060
  named $960D
  jsr $9D4D
  named $9610
  ldy #$0040
  sty $4305
  ldy #$0500
  sty $81
  lda #$01
  sta $420B
  ldx #$0000
  stx $0FA1
  ldx #$0800
  stx $0FA9
  lda #$08
  sta $0884
  lda #$20
  sta $0885
  lda #$00
  sta $0892
  sta $0895
  lda #$20
  sta $0893
  sta $0896
  lda $0601
  sta $4202           ; WRMPYA
  ldy #$00A0
  tya
  sta $4203           ; WRMPYB: m x 160
  ldx #$8000
  stx $4300
  rep #$20
.a16
  clc
  lda $8018
  adc $4216           ; RDMPYL/RDMPYH
  sta $4302
  sep #$20
.a8
  lda $0890
  sta $4304
  sty $4305
  ldy #$0460
  sty $81
  lda #$7E
  sta $83
  lda #$01
  sta $420B
  phk
  named $967F
  plb                 ; DB = $00
  ldx #$0000
  ldy #$0024
  named $9686
@oam:
  lda $9F77,x
  sta $02DC,x
  inx
  dey
  bne @oam
  named $9690
  lda #$80
  sta $031D
  ldx #$AAAA
  stx $031E
  lda #$80
  sta $0900
  lda #$A1
  sta $0800
  lda #$50
  sta $089F
  sta $099F
  stz $089C
  phk
  plb
  lda #$80
  xba
  lda $0601
  inc a
  asl a
  tax
  lda #$0E
  named $96BD
  jsl $018006
  named $96C1
  ldy #$1801
  sty $4300
  ldy #$3200
  sty $16
  named $96CC
  jsr $9D48
  named $96CF
  lda #$00
  xba
  lda $0601
  asl a
  asl a
  asl a
  sec
  sbc $0601           ; 7 x m
  tax
  ldy $F5B4,x
  sty $0B68
  ldy #$0000
  named $96E6
@rec7:
  lda $F5B6,x
  sta $0B70,y
  inx
  iny
  cpy #$0005
  bne @rec7
  named $96F3
  lda $0601
  asl a
  asl a
  tay
  ldx #$0000
  lda $F5A4,y
  sta $0B43
  lda $F5A5,y
  sta $0B4C
  stz $0B4D
  stx $0B4E
  stx $0B46
  ldx $F5A6,y
  stx $0B48
  lda a:$004C
  dec a
  named $971B
  bne $9762
  named $971D
  ldy #$79F0
  sty $16
  ldy #$0000
  lda #$10
  named $9727
@row:
  ldx $9F14,y
  stx $18             ; VMDATAL/VMDATAH
  iny
  iny
  dec a
  bne @row
  named $9731
  lda #$00
  sta $017C
  sta $0178
  lda #$04
  sta $017D
  stz $0179
  lda #$9F
  sta $017E
  sta $017A
  lda #$2D
  sta $017F
  lda #$2F
  sta $017B
  stz $0307
  ldx #$7FFF
  stx $05CE
  ldx #$001F
  named $975F
  stx $05EE

; ---- $00:9762 ----
; Its middle is told only by its calls and sites; the tests and the
; uploads between them are reconstructed from that account.
  named $9762
r_9762:
  lda #$0D
  pha
  plb                 ; DB = $0D
  sta $4304           ; A1B0
  ldx #$1801
  stx $4300
  ldx $8010
  stx $4302
  ldx #$0100
  stx $4305
  ldy #$7000
  sty $16
  lda #$01
  sta $420B
  stx $4305
  ldy #$7100
  sty $16
  sta $420B
  lda #$00
  xba
  lda $0600
  rep #$20
.a16
  asl a
  adc $8030
  tax
  lda a:$0000,x       ; the source that entry $0600 names
  sta $4302
  sep #$20
.a8
  ldx #$0100
  stx $4305
  ldy #$7080
  sty $16
  lda #$01
  sta $420B
  stx $4305
  ldy #$7180
  sty $16
  sta $420B
  ldx $4302           ; where the source stands now
  ldy a:$0000,x       ; the length of the block that follows
  sty $4305
  inx
  inx
  stx $4302
  ldx #$8000
  stx $4300           ; to WMDATA
  ldx #$0540
  stx $81
  lda #$7E
  sta $83
  lda #$01
  sta $420B
  named $97E2
  jsr $9899
  ldy #$3EE0
  sty $16
  ldx #$0000
  lda #$20
@zero1:
  stx $18
  dec a
  bne @zero1
  ldy #$3FE0
  sty $16
  lda #$20
@zero2:
  stx $18
  dec a
  bne @zero2
  lda #$07
  ldx #$8004
  named $9805
  jsl $018006
  ldy #$4000
  sty $16
  ldy #$1801
  sty $4300
  jsr $9D48
  lda #$0F
  ldx #$8000
  named $981C
  jsl $018006
  ldy #$4800
  sty $16
  jsr $9D48
  lda $0600
  beq @no_9c28
  tay
  named $982E
  jsr $9C28
@no_9c28:
  lda $098E
  beq @no_set
  ldy #$6800
  sty $16
  lda $098F
  ldx #$8002
  named $9841
  jsl $018006
  jsr $9D48
@no_set:
  lda $0991
  beq @no_block
  ldy #$5C00
  sty $16
  lda $0600
  sta f:$00098E
  ldx #$0200
  ldy #$9000
  named $985F
  jsr $9D4B
@no_block:
  phd
  named $9863
  jsr $E986
  pld
  ldy #$4C00
  sty $16
  lda #$7E
  ldy #$5000
  ldx #$0800
  named $9874
  jsr $9D4D
  lda $0990
  beq @no_8012
  ldx $0990
  named $987F
  jsl $018012
@no_8012:
  lda #$E0
  sta $32             ; COLDATA
  stz $0770
  lda $0600
  ora #$90
  sta $0320
  named $9892
  jsl $01EC00
  phk
  plb
  named $9898
  rts

; ---- $00:9899: descriptor loader; leaves DB = the descriptor bank ----
  at $9899
r_9899:
  lda $0990
  pha
  plb                 ; DB = K
  ldy $0991
  ldx $800C,y
  ldy a:$0000,x       ; R1
  ldx a:$0000,y
  stx $0F81
  ldx a:$0002,y
  stx $0F89
  ldx a:$0004,y
  stx $0F91
  ldx #$0080
  stx $0988
  ldx #$0088
  stx $098A
  ldx a:$0006,y
  stx $097B
  ldx a:$0008,y
  stx $098E
  ldx a:$000A,y
  stx $0994
  ldx a:$000C,y
  stx $0996
  stz $0986
  lda #$08
  sta $0984
  lda #$20
  sta $0985
  ldy $0991
  ldx $800C,y
  ldy a:$0002,x       ; R2
  ldx a:$0000,y
  stx $08D0
  ldx a:$0002,y
  stx $09D0
  ldx a:$0004,y       ; P
  lda a:$0000,x
  sta $09DA
  inx
  stx $09D2
  ldx a:$0006,y
  stx $08D4
  ldx a:$0008,y
  stx $09D4
  ldx a:$000A,y
  stx $08D6
  ldx a:$000C,y
  stx $09D6
  ldx a:$000E,y       ; R3
  stx $08D2
  ldy a:$0006,x
  sty $092C
  lda a:$0008,x
  sta $092E
  named $9936
  rts

; ---- $00:9937 / $00:993C: reset of the record at $0602-$0638 ----
  named $9937
r_9937:
  lda #$03
  sta $0602
  named $993C
  lda #$03
  sta $0606
  stz $0603
  ldx #$0000
  stx $0604
  stx $0610
  stx $0612
  stx $0614
  stz $0616
  lda #$80
  sta $0620
  sta $0628
  sta $0630
  sta $0638
  named $9964
  rts

; ---- $00:9965: display set-up with three graphics uploads ----
  named $9965
r_9965:
  jsl $009EC5
  named $9969
  phd
  ldx #$2100
  phx
  pld                 ; D = $2100
  ldy #$9FB6
  named $9972
  jsr $9CCA
  named $9975
  lda #$0E
  ldx #$8000
  named $997A
  jsl $018006
  named $997E
  lda #$80
  sta $15             ; VMAIN
  ldy #$0000
  sty $16             ; VMADD
  ldy #$1801
  sty $4300           ; DMAP0/BBAD0
  named $998D
  jsr $9D48
  named $9990
  lda #$07
  ldx #$8004
  named $9995
  jsl $018006
  named $9999
  ldy #$3000
  sty $16
  ldx #$0600          ; a fixed count, not the unpacker's
  named $99A1
  jsr $9D48
  named $99A4
  lda #$0F
  ldx #$8000
  named $99A9
  jsl $018006
  named $99AD
  jsr $9D48           ; follows the previous upload in VRAM
  named $99B0
  ldx #$0000
  stx $0764
  stx $23             ; W12SEL/W34SEL
  lda #$30
  sta $25             ; WOBJSEL
  lda #$E0
  sta $32             ; COLDATA
  stz $0770
  lda $0601
  sta $4202           ; WRMPYA
  lda #$C0
  sta $4203           ; WRMPYB
  rep #$20
.a16
  lda #$FB00
  ldy #$0400
  clc
  adc $4216           ; RDMPY
  tax
  lda #$00BF
  named $99DE
  mvn #$10, #$00
  sep #$20
.a8
  lda #$81
  sta a:$0047
  sta a:$0048
  pld
  named $99EC
  rts

; ---- $00:99ED: sixteen tile and colour blocks from bank $0D ----
  named $99ED
r_99ED:
  phb
  ldy #$7000
  sty a:$00D0
  ldy #$1E00
  sty $2181           ; WMADDL/WMADDM
  lda #$7E
  sta $2183           ; WMADDH
  lda #$0D
  pha
  plb                 ; DB = $0D
  sta $4304           ; A1B0
  ldx $8030
  named $9A09
@block:
  ldy a:$0000,x
  sty $4302           ; A1T0
  ldy #$1801
  sty $4300
  ldy a:$00D0
  sty $2116
  ldy #$0100
  sty $4305           ; DAS0
  lda #$01
  sta $420B
  inc a:$00D1
  sty $4305
  ldy a:$00D0
  sty $2116
  lda #$01
  sta $420B
  lda a:$00D0
  beq @even
  named $9A3C
  inc a:$00D1
  bra @next
  named $9A41
@even:
  dec a:$00D1
  named $9A44
@next:
  eor #$80
  sta a:$00D0
  ldy #$8000
  sty $4300           ; one register: WMDATA
  ldy $4302
  iny
  iny                 ; skips two bytes
  sty $4302
  ldy #$0020
  sty $4305
  lda #$01
  sta $420B
  inx
  inx
  lda a:$00D1
  cmp #$80
  bcc @block
  named $9A6B
  plb
  lda #$81
  sta a:$0048
  named $9A71
  rtl

; ---- $00:9A72: graphics set and colour records by $0601 (far slot $FF99) ----
; With $0046 clear four pieces are unpacked and sent to VRAM at once (the
; first three from $6000 on, the last to $7000) and a 128-byte colour block
; follows; otherwise one piece, picked by $0C50, is queued for the V-blank
; commit and a 32-byte colour block follows.
  named $9A72
r_9A72:
  lda #$80
  xba
  lda $0601
  and #$01
  asl
  asl
  asl
  tax                 ; X = $8000 + 8 * (m & 1)
  stx a:$00D0
  lda $0601
  cmp #$02
  lda #$10
  adc #$00            ; bank $11 from m = 2 on
  sta a:$00D2
  lda a:$0046
  bne @queued
  named $9A92
  ldy #$6000
  sty $2116           ; VMADD
  ldy #$1801
  sty $4300           ; DMAP0/BBAD0
  named $9A9E
@piece:
  ldx a:$00D0
  lda a:$00D2
  named $9AA4
  jsl $018006
  named $9AA8
  lda a:$00D0
  inc
  inc                 ; only the low byte steps
  sta a:$00D0
  and #$07
  beq @last
  named $9AB4
  ldx #$0800
  named $9AB7
  jsr $9D48
  named $9ABA
  bra @piece
  named $9ABC
@last:
  ldy #$7000
  sty $2116
  named $9AC2
  jsr $9D48           ; the count the unpacker returned
  named $9AC5
  lda $0601
  asl
  asl
  sta $4202           ; WRMPYA
  lda #$20
  sta $4203           ; WRMPYB
  rep #$20
.a16
  ldy #$0580
  lda #$FE00
  clc
  adc $4216           ; RDMPY
  tax
  phb
  lda #$007F
  named $9AE3
  mvn #$10, #$00
  plb
  sep #$20
.a8
  lda #$81
  sta a:$0048
  named $9AEE
  rtl
  named $9AEF
@queued:
  lda $0C50
  asl
  sta a:$00D1
  adc a:$00D0         ; with the bit shifted out
  tax
  lda a:$00D2
  named $9AFD
  jsl $018006
  named $9B01
  lda a:$00D1
  asl
  cmp #$0C
  bcc @short
  named $9B09
  adc #$03            ; + 4: the carry is set
  bra @queue
  named $9B0D
@short:
  ldx #$0800
  named $9B10
@queue:
  adc #$60
  xba
  lda #$00
  tay                 ; VRAM word address
  named $9B16
  jsr $9D29
  named $9B19
  lda $0601
  asl
  asl
  ora $0C50
  sta $4202
  lda #$20
  sta $4203
  lda #$05
  xba
  lda a:$00D1
  asl
  asl
  asl
  asl                 ; bit 4 goes to the carry
  ora #$80
  tay
  rep #$20
.a16
  lda #$FE00
  adc $4216           ; plus that carry
  tax
  phb
  lda #$001F
  named $9B43
  mvn #$10, #$00
  plb
  sep #$20
.a8
  lda #$81
  sta a:$0048
  named $9B4E
  rtl

; ---- $00:9B4F / $00:9B66: graphics set and colour record by $0600 ----
  at $9B4F
r_9B4F:
  lda #$80
  xba
  lda $0600
  and #$07
  asl
  tax                 ; X = $8000 + 2 * (n & 7)
  lda $0600
  cmp #$08
  lda #$10
  adc #$00            ; bank $11 from n = 8 on
  named $9B62
  jsl $018006
  named $9B66
  ldy #$6000
  sty $2116
  ldy #$1801
  sty $4300
  named $9B72
  jsr $9D48
  named $9B75
  lda $0600
  sta $4202
  lda #$20
  sta $4203
  rep #$20
.a16
  ldy #$0580
  lda #$FE00
  clc
  adc $4216
  tax
  phb
  lda #$001F
  named $9B91
  mvn #$10, #$00
  plb
  sep #$20
.a8
  lda #$81
  sta a:$0048
  named $9B9C
  rtl

; ---- $00:9B9D: unpack by $0600 to $7F at the address $9BC8 picks (far slot $FFA6) ----
  named $9B9D
r_9B9D:
  lda #$80
  xba
  lda $0600
  and #$07
  asl
  tax                 ; X = $8000 + 2 * (n & 7)
  named $9BA7
  jsr $9BC8
  named $9BAA
  lda $0600
  cmp #$08
  lda #$10
  adc #$00            ; bank $11 from n = 8 on
  jml $018009

; ---- $00:9BB7: queue $0D80 bytes of $7F for VRAM $6000, then the colour record by $0600 (far slot $FF9C) ----
  named $9BB7
r_9BB7:
  ldy #$6000
  sty $0380
  named $9BBD
  jsr $9BC8
  named $9BC0
  ldx #$0D80
  named $9BC3
  jsr $9D2F
  named $9BC6
  bra $9B75

; ---- $00:9BC8: $8000 + ($0600 & 3) * $1000 in A and Y ----
  at $9BC8
r_9BC8:
  lda $0600
  and #$03
  asl
  asl
  asl
  asl
  adc #$80
  xba
  lda #$00
  tay
  named $9BD7
  rts

; ---- $00:9BD8 / $00:9BE7: graphics set and colour record by $0601 ----
  named $9BD8
r_9BD8:
  lda #$80
  xba
  lda $0601
  inc
  asl
  tax                 ; X = $8000 + (2 * (m + 1) & $FF)
  lda #$0F
  named $9BE3
  jsl $018006
  named $9BE7
  ldy #$1000
  lda a:$0046
  beq @now
  named $9BEF
  jsr $9D29           ; queued for the V-blank commit
  named $9BF2
  bra @colours
  named $9BF4
@now:
  sty $2116
  ldy #$1801
  sty $4300
  named $9BFD
  jsr $9D48
  named $9C00
@colours:
  lda $0601
  sta $4202
  lda #$C0
  sta $4203
  rep #$20
.a16
  ldy #$0440
  lda #$FB40
  clc
  adc $4216
  tax
  phb
  lda #$001F
  named $9C1C
  mvn #$10, #$00
  plb
  sep #$20
.a8
  lda #$81
  sta a:$0048
  named $9C27
  rtl

; ---- $00:9C28: glyph stream uploader (stream from bank $08) ----
  named $9C28
r_9C28:
  phd
  phb
  lda #$00
  xba
  lda #$00
  tcd                 ; D = 0
  lda #$08            ; A = $0008
  pha
  plb                 ; DB = $08
  ldx $801E
  stx $C0
  lda $0600
  asl
  rep #$20
.a16
  tay
  lda ($C0),y
  tax
  sep #$20
.a8
  named $9C45
@code:
  lda a:$0000,x
  cmp #$10
  bcs @first
  named $9C4C
  cmp #$08
  beq @second
  named $9C50
  bcs @address
  named $9C52
  jmp $9CB3
  named $9C55
@address:
  inx
  ldy a:$0000,x
  sty $2116
  inx
  inx
  bra @code
  named $9C60
@first:
  ldy #$8000
  bra @glyph
  named $9C65
@second:
  inx
  lda a:$0000,x
  ldy #$9E00
  named $9C6C
@glyph:
  sty $C4
  and #$0F
  asl
  asl
  asl
  asl
  sta $C2
  stz $C3
  lda a:$0000,x
  rep #$20
.a16
  and #$00F0
  sec
  sbc #$0010
  asl
  asl
  asl
  asl
  asl
  adc $C2
  adc $C4
  sta $4302
  adc #$0100
  sta $C2
  sep #$20
.a8
  ldy #$0010
  sty $4305
  lda #$01
  sta $420B
  ldy $C2
  sty $4302
  ldy #$0010
  sty $4305
  sta $420B
  inx
  bra @code
  named $9CB3
  plb
  pld
  named $9CB5
  rts

; ---- $00:9CB6 / $00:9CBA: post a request at a:$0049 and wait for it ----
  named $9CB6
r_9CB6:
  lda #$82
  bra @post
  named $9CBA
  lda #$81
  named $9CBC
@post:
  sta a:$0049
  named $9CBF
@wait:
  jsr $CC3A
  named $9CC2
  lda a:$0049
  bne @wait
  named $9CC7
  jmp $CC3A

; ---- $00:9CCA: a 26-byte register record at DB:Y, with D = $2100 ----
  named $9CCA
r_9CCA:
  lda a:$0000,y
  sta $15             ; VMAIN
  lda a:$0001,y
  sta $01             ; OBSEL
  lda a:$0002,y
  sta $05             ; BGMODE
  ldx a:$0003,y
  stx $07             ; BG1SC/BG2SC
  ldx a:$0005,y
  stx $09             ; BG3SC/BG4SC
  ldx a:$0007,y
  stx $0B             ; BG12NBA/BG34NBA
  ldx a:$0009,y
  stx $0710
  ldx a:$000B,y
  stx $0712
  ldx a:$000D,y
  stx $0714
  ldx a:$000F,y
  stx $0716
  ldx a:$0011,y
  stx $0718
  ldx a:$0013,y
  stx $071A
  lda a:$0015,y
  sta $070F
  ldx a:$0016,y
  stx $2C             ; TM/TS
  stx $0760
  stx $0768
  ldx a:$0018,y
  stx $30             ; CGWSEL/CGADSUB
  stx $0762
  stx $076A
  named $9D28
  rts

; ---- $00:9D29 / $00:9D2F: post the VRAM transfer queue's first entry ----
  named $9D29
r_9D29:
  sty $0380
  ldy #$8000
  named $9D2F
  sty $0382
  lda #$80
  sta $037F           ; VMAIN
  lda #$7F
  sta $0384
  stx $0385
  sta $0387           ; end mark
  lda #$80
  sta $037D           ; pending, last
  named $9D47
  rts

; ---- $00:9D48 / $00:9D4B / $00:9D4D: start DMA channel 0 ----
  named $9D48
r_9D48:
  ldy #$8000
  named $9D4B
  lda #$7F
  named $9D4D
  sty $4302           ; A1T0
  sta $4304           ; A1B0
  stx $4305           ; DAS0
  lda #$01
  sta $420B           ; MDMAEN
  named $9D5B
  rts

; ---- $00:9D5F: 16 zero words to VRAM from word X ----
  at $9D5F
r_9D5F:
  rep #$20
.a16
  stx $16
  ldx #$0010
  named $9D66
@zero:
  stz $18
  dex
  bne @zero
  named $9D6B
  sep #$20
.a8
  named $9D6D
  rts

; ---- $00:9D8C: grid cursor handler, with $9E4C, $9E63 and $9E6A ----
  at $9D8C
r_9D8C:
  lda $00
  bmi @start
  named $9D90
  bne @state
  named $9D92
  rts
  named $9D93
@start:
  and #$7F
  sta $00
  ldx #$0000
  stx $02
  bra @redraw
  named $9D9E
@state:
  cmp #$02
  beq @active
  named $9DA2
  lda $49
  bne @stay
  named $9DA6
  lda #$02
  sta $00
  named $9DAA
@stay:
  rts
  named $9DAB
@active:
  lda $A1
  bmi @finish
  named $9DAF
  lda $93
  bmi @step
  named $9DB3
  rts
  named $9DB4
@finish:
  and #$7F
  sta $A1
  lda $0600
  bmi @idle
  named $9DBD
  lsr
  lsr
  sta $0601
  lda $0600
  and #$03
  eor #$03
  sta $0602
  named $9DCC
@idle:
  stz $00
  named $9DCE
  rts
  named $9DCF
@step:
  and #$7F
  sta $93
  lda $0600
  bmi @redraw
  named $9DD8
  lda #$01
  sta $D0
  named $9DDC
  jsr $9E6A
  named $9DDF
  lda $92
  and #$0F
  lsr
  bcs @right
  named $9DE6
  lsr
  bcs @left
  named $9DE9
  lsr
  bcs @down
  named $9DEC
  lda $03
  dec
  bra @row
  named $9DF1
@down:
  lda $03
  inc
  named $9DF4
@row:
  and #$03
  sta $03
  bra @redraw
  named $9DFA
@right:
  lda $02
  named $9DFC
  jsr $9E4C
  named $9DFF
  bmi @blocked
  named $9E01
  inc
  bra @column
  named $9E04
@blocked:
  lda #$E6
  named $9E06
  jsr $C76D
  named $9E09
  lda #$81
  sta $47
  named $9E0D
  rts
  named $9E0E
@left:
  lda $02
  dec
  named $9E11
@column:
  and #$03
  sta $02
  named $9E15
@redraw:
  lda #$E6
  named $9E17
  jsr $C76D
  named $9E1A
  jsr $9E63
  named $9E1D
  lda #$03
  sta $D0
  named $9E21
  jsr $9E6A
  named $9E24
  lda $D1
  sta $0600
  sta $4202
  lda #$20
  sta $4203
  rep #$21            ; 16-bit A, carry clear
.a16
  ldy #$0520
  lda #$1E00
  adc $4216
  tax
  lda #$001F
  named $9E40
  mvn #$00, #$00
  sep #$20
.a8
  lda #$81
  sta $48
  sta $47
  named $9E4B
  rts

  named $9E4C
r_9E4C:
  ldy #$0203          ; column 3, row 2
  cpy $02
  bne @plain
  named $9E53
  lda $9D
  bpl @plain
  named $9E57
  jsr $9E63
  named $9E5A
  lda #$90
  sta $0600
  named $9E5F
  rts
  named $9E60
@plain:
  lda $02
  named $9E62
  rts

  named $9E63
r_9E63:
  lda $9D
  and #$7F
  sta $9D
  named $9E69
  rts

  named $9E6A
r_9E6A:
  lda #$00
  xba
  lda $03
  asl
  asl
  ora $02
  sta $D1
  asl
  asl
  asl
  asl
  tax
  lda $D0
  sta $0103,x
  sta $0107,x
  sta $010B,x
  sta $010F,x
  named $9E88
  rts

; ---- $00:9E89: clears the commit's four request bytes ----
  named $9E89
r_9E89:
  stz $070C
  stz $070F
  stz $037D
  stz $0770
  named $9E95
  rts

; ---- $00:9E96 / $00:9E9C / $00:9EA2: work-RAM fill through WMDATA ----
  named $9E96
r_9E96:
  ldy #$0800
  ldx #$0900
  named $9E9C
  sty $2181           ; WMADDL/WMADDM
  ldy #$9F9B
  named $9EA2
  sty $4302
  stx $4305
  ldy #$8008
  sty $4300           ; fixed source, one register: WMDATA
  lda #$00
  sta $4304
  lda #$7E
  sta $2183
  plx                 ; the caller's return address
  lda #$01
  sta $420B
  inx
  stx a:$0051
  named $9EC2
; Test data: the player's code here is not in this program; this goes on
; where the caller's call returns to.
  jmp ($0051)

; ---- $00:9EC5 / $00:9ED8: OAM shadow low table filled with $E0 ----
  named $9EC5
r_9EC5:
  php
  phb
  rep #$20
.a16
  lda #$E0E0
  sta $0100
  ldx #$0100
  ldy #$0101
  lda #$01FE
  named $9ED8
  mvn #$00, #$00
  plb
  plp
.a8
  named $9EDD
  rtl

; ---- $00:9EDE: the register list at D + $A004 ----
  named $9EDE
r_9EDE:
  ldx #$A004
  named $9EE1
@record:
  ldy $00,x
  beq @done
  named $9EE5
  inx
  inx
  lda $00,x
  bpl @single
  named $9EEB
  and #$7F
  sta $C0
  named $9EEF
@pair:
  inx
  lda $00,x
  sta a:$0000,y
  inx
  lda $00,x
  sta a:$0000,y
  iny
  dec $C0
  bne @pair
  named $9F00
  inx
  bra @record
  named $9F03
@single:
  sta $C0
  named $9F05
@byte:
  inx
  lda $00,x
  sta a:$0000,y
  iny
  dec $C0
  bne @byte
  named $9F10
  inx
  bra @record
  named $9F13
@done:
  rts

; ---- Test data read from bank 00 ----
; $9F14: 16 words sent to VRAM words $79F0-$79FF by $9595.
  at $9F14
  .repeat 16, i
    .word $1000 + i * $0111
  .endrepeat
; $9F34: $12 bytes moved to $00:0500 by $8E05.
  at $9F34
  .repeat $12, i
    .byte $C0 + i
  .endrepeat
; $9F46: the HDMA table of channel 5 (two lines, then the end byte).
  at $9F46
  .byte $01, $20, $E0, $00
; $9F50: 7 bytes copied to $7E:4F00.
  at $9F50
  .byte $01, $02, $03, $04, $05, $06, $07
; $9F57: words indexed by $0600: low byte = data bank, high byte = record
; index into that bank's flag bytes at $801D/$801E.
  at $9F57
  .word $000D, $010D, $020D, $030D, $040D, $050D, $060D, $070D
; $9F77: 36 bytes copied to the OAM shadow $02DC-$02FF by $9595; $9F9B:
; the byte of its VRAM fill.
  at $9F77
  .repeat 36, i
    .byte $F0 - i
  .endrepeat
  .byte $5A
; Test data: the 26-byte register records of $9CCA at $9F9C ($913B),
; $9FB6 ($92B6, $9359, $9965) and $9FD0 ($9528): VMAIN, OBSEL, BGMODE, the
; BG1SC-BG4SC and BG12NBA/BG34NBA words, six scroll words, the scroll mask,
; the TM/TS and CGWSEL/CGADSUB words.
  named $9F9C
  .byte $80, $02, $09
  .word $5C58, $7C78, $2200
  .word $0001, $0102, $0203, $0304, $0405, $0506
  .byte $07
  .word $0113, $2202
  named $9FB6
  .byte $80, $63, $01
  .word $6C68, $7470, $3300
  .word $0010, $0020, $0030, $0040, $0050, $0060
  .byte $3F
  .word $1517, $0230
  named $9FD0
  .byte $80, $A2, $03
  .word $7A78, $7C7E, $4411
  .word $1000, $2000, $3000, $4000, $5000, $6000
  .byte $15
  .word $0411, $8102

; Test data: the register list of $9EDE at $A004 (with D = 0): three single
; bytes to $1E40, two pairs from $1E50, then the end mark.
  at $A004
  .word $1E40
  .byte $03, $A1, $A2, $A3
  .word $1E50
  .byte $82, $B1, $B2, $B3, $B4
  .word $0000
