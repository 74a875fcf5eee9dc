; Bank 00 of the reconstructed guest image: the routines of $00:87A7-$9762,
; the data they read, and stand-ins for the routines of other ranges that
; they call (each stand-in does only what these callers rely on, until its
; own range is reconstructed).

.include "guest.inc"

.segment "GUEST00"
.org $8000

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
  at $87A7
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
  lda a:$0000,x         ; the source that entry $0600 names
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
  ldy a:$0000,x         ; the length of the block that follows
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

; ---- Stand-ins for the callees of other ranges ----
  at $9899
  rts                 ; $9899
  at $9965
  rts                 ; $9965
; ---- Stand-in for bank 00 $E800-$FFFF (the gateway slot $FF96) ----
  at $99ED
  rtl                 ; $99ED
  at $9B4F
  rtl                 ; $9B4F
  at $9BD8
  rtl                 ; $9BD8
  at $9C28
  rts                 ; $9C28
; $9CB6: stores A at $0049 and waits until it reads 0; $9CBA waits only.
  at $9CB6
r_9CB6:
  sta f:$000049
  named $9CBA
@wait:
  jsr $CC3A
  lda $0049
  bne @wait
  jmp $CC3A
  at $9CCA
  rts                 ; $9CCA: register record loader
; $9D48 / $9D4B / $9D4D: start DMA channel 0 with X bytes from $7F:8000,
; $7F:Y and A:Y.
  at $9D48
  ldy #$8000
  named $9D4B
  lda #$7F
  named $9D4D
  sty $4302
  sta $4304
  stx $4305
  lda #$01
  sta $420B
  rts
  at $9D5F
  rts                 ; $9D5F
  at $9E89
  rts                 ; $9E89
; $9EC5: fills $0100-$02FF with $E0.
  at $9EC5
  php
  phb
  rep #$30
.a16
  lda #$E0E0
  sta $0100
  ldx #$0100
  ldy #$0102
  lda #$01FD
  mvn #$00, #$00
  plb
  plp
.a8
  rtl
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
