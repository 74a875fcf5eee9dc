; Bank 00 of the reconstructed guest image, $D000-$E7FF: command interpreter
; A ($D050, its dispatch step, handlers and tables), the dispatch step of the
; bank-08 command stream with its end command and jump table, stand-ins for
; the routines of this part of the bank that other ranges call, and the
; tables they read.
;
; Sections, in file order: Command interpreter A; Command interpreter C; The
; request byte D+$7B; Record positions; The word-run decoder; The strip
; buffer; The state dispatcher; The sprite-group step; The sprite-group
; set-ups; The five starts of a bank-08 stream.

.include "guest.inc"

.segment "GUEST00D"
.org $D000
.a8
.i16

; ---- Bank 00 $C000-$CFFF: the last part of the state update $00:CF51 (its
; one body runs on from $CFFE to $D04C; the rest is in bank00_C045_CFFF.s) ----
.i8
  named $D000
L_D000:
  ldx #$AB
  named $D002
L_D002:
  bra $CFD2
  named $D004
L_D004:
  ldx $EB
  named $D006
L_D006:
  beq L_D01A
  named $D008
L_D008:
  stz $EB
  named $D00A
L_D00A:
  ldx a:$0830
  named $D00D
L_D00D:
  bne $CFED
  named $D00F
L_D00F:
  ldx #$A8
  named $D011
L_D011:
  bit a:$0091
  named $D014
L_D014:
  bne $CFD2
  named $D016
L_D016:
  ldx #$AA
  named $D018
L_D018:
  bra $CFD2
  named $D01A
L_D01A:
  lda $76
  named $D01C
L_D01C:
  lsr a
  named $D01D
L_D01D:
  bcs $CFED
  named $D01F
L_D01F:
  lda $ED
  named $D021
L_D021:
  bne $CFDA
  named $D023
L_D023:
  lda a:$0091
  named $D026
L_D026:
  ldx $EE
  named $D028
L_D028:
  bne $CFAA
  named $D02A
L_D02A:
  lsr a
  named $D02B
L_D02B:
  bcc L_D031
  named $D02D
L_D02D:
  ldx #$83
  named $D02F
L_D02F:
  bra L_D03F
  named $D031
L_D031:
  lsr a
  named $D032
L_D032:
  bcc L_D038
  named $D034
L_D034:
  ldx #$82
  named $D036
L_D036:
  bra L_D03F
  named $D038
L_D038:
  lsr a
  named $D039
L_D039:
  bcc L_D046
  named $D03B
L_D03B:
  ldx #$84
  named $D03D
L_D03D:
  stz $75
  named $D03F
L_D03F:
  stx $00
  named $D041
L_D041:
  stx $EE
  named $D043
L_D043:
  stz $70
  named $D045
L_D045:
  rts
  named $D046
L_D046:
  lsr a
  named $D047
L_D047:
  bcs L_D04C
  named $D049
L_D049:
  jmp $CFA3
  named $D04C
L_D04C:
  rts
.i16

; ---------------------------------------------------------------------------
; Command interpreter A: the entry routine $D050, the dispatch step $D0B3
; (every handler that continues with the next command jumps back to it),
; the end sequence $D0D2-$D0D5 and the handlers of $D0D3-$D838. The entry
; routine's two exits before the first command lie just in front of it.
.a8
.i16
  named $D04D
  sta $01
  named $D04F
  rts

  named $D050
  rep #$10
  sep #$20
  lda $90
  pha
  plb
  lda $0F
  bne $D04F
  named $D05C
  lda $00
  bmi $D069
  named $D060
  lda $01
  dec a
  bne $D04D
  named $D065
  ldy $02
  bra $D0B3
  named $D069
  and #$7F
  sta $00
  cmp #$01
  bne $D07E
  named $D071
  lda $097F
  beq $D07C
  named $D076
  lda #$10
  sta $00
  bra $D07E
  named $D07C
  lda #$01
  named $D07E
  asl a
  rep #$21
.a16
  and #$00FF
  adc $800A
  tax
  sep #$20
.a8
  lda #$01
  sta $01
  stz $04
  stz $05
  stz $06
  stz $5B
  stz $77
  lda #$80
  trb $60
  lda #$FA
  trb $78
  stz $7E
  lda $20
  beq $D0B0
  named $D0A6
  lda #$80
  sta $20
  stz $2C
  stz $92
  stz $95
  named $D0B0
  ldy a:$0000,x

; The dispatch step: a byte $80-$FF selects its word of the command table
; at $D983; a byte $00-$7F its high nibble's word of the table at $D979,
; with the low nibble left at D+$01.
  named $D0B3
  lda #$00
  xba
  lda a:$0000,y
  bmi $D0CC
  named $D0BB
  and #$0F
  sta $01
  lda a:$0000,y
  lsr a
  lsr a
  lsr a
  and #$1E
  tax
  iny
  named $D0C9
  jmp ($D979,x)
  named $D0CC
  asl a
  tax
  iny
  named $D0CF
  jmp ($D983,x)

; The end sequence: the position after the last byte read is saved for the
; next call of $D050, and the RTS returns from its frame.
  named $D0D2
  iny
  named $D0D3
  sty $02
  named $D0D5
  rts

; $81, $60-$6F: one operand byte to D+$04.
  named $D0D6
  lda a:$0000,y
  sta $04
  iny
  bra $D0B3

; $82, $70-$7F: counted loop on D+$04 back to the operand address.
  named $D0DE
  dec $04
  bne $D0E6
  named $D0E2
  iny
  iny
  bra $D0B3

; $80, $50-$5F: jump to the operand address.
  named $D0E6
  ldx a:$0000,y
  txy
  bra $D0B3

; $83: the direct-page set-up of the position words and flags.
  named $D0EC
  ldx #$007C
  stx $88
  ldx #$0094
  stx $8A
  lda #$82
  tsb $80
  stz $05
  stz $06
  bra $D0B3

; $84: a new request byte, tested at once as the entry routine does.
  named $D100
  lda a:$0000,y
  sta $00
  jmp $D05C

; $A9: one operand byte to D+$5C.
  named $D108
  lda a:$0000,y
  sta $5C
  iny
  bra $D0B3

; $93: D+$72 = operand, D+$73 and D+$74 cleared.
  named $D110
  lda a:$0000,y
  sta $72
  stz $73
  stz $74
  iny
  bra $D0B3

; $9F: bit 0 of $0761 cleared while D+$7B is zero.
  named $D11C
  lda $7B
  bne $D0B3
  named $D120
  lda #$01
  trb $0761
  bra $D0B3

; $A0: bit 0 of $0761 set.
  named $D127
  lda #$01
  tsb $0761
  bra $D0B3

; $30-$3F: D+$81 = operand, D+$80 = $81; a non-zero nibble ends the run.
  named $D12E
  lda a:$0000,y
  sta $81
  lda #$81
  sta $80
  lda $01
  bne $D0D2
  named $D13B
  lda #$01
  sta $01
  iny
  jmp $D0B3

; $85: bit 7 of D+$75 set.
  named $D143
  lda #$80
  tsb $75
  jmp $D0B3

; $87: the operand is the count of the next calls, and the run ends.
  named $D14A
  lda a:$0000,y
  sta $01
  jmp $D0D2

; $88, $89: the mask operand set in or cleared from D+$76.
  named $D152
  lda a:$0000,y
  tsb $76
  iny
  jmp $D0B3
  named $D15B
  lda a:$0000,y
  trb $76
  iny
  jmp $D0B3

; $90: D+$70 = operand; a zero operand clears D+$71 too.
  named $D164
  lda a:$0000,y
  sta $70
  bne $D16D
  named $D16B
  stz $71
  named $D16D
  iny
  jmp $D0B3

; $91: one operand byte to D+$8C.
  named $D171
  lda a:$0000,y
  sta $8C
  iny
  jmp $D0B3

; $94: D+$7E = $80, two operands to D+$60/$61, D+$62/$63 cleared.
  named $D17A
  lda #$80
  sta $7E
  lda a:$0000,y
  sta $60
  iny
  lda a:$0000,y
  sta $61
  stz $62
  stz $63
  iny
  jmp $D0B3

; $95: one operand to D+$68 and D+$69.
  named $D191
  lda a:$0000,y
  sta $68
  sta $69
  iny
  jmp $D0B3

; $9A: a non-zero mask is set in D+$7F and clears bit 5 of $0B21/$0B41 and
; D+$7C; a zero mask clears D+$7F.
  named $D19C
  lda a:$0000,y
  beq $D1B1
  named $D1A1
  tsb $7F
  lda #$20
  trb $0B21
  trb $0B41
  stz $7C
  iny
  jmp $D0B3
  named $D1B1
  stz $7F
  iny
  jmp $D0B3

; $96, $97, $98: one operand to two of D+$68-$6B.
  named $D1B7
  lda a:$0000,y
  sta $6A
  sta $6B
  iny
  jmp $D0B3
  named $D1C2
  lda a:$0000,y
  sta $68
  sta $6A
  iny
  jmp $D0B3
  named $D1CD
  lda a:$0000,y
  sta $69
  sta $6B
  iny
  jmp $D0B3

; $9C: bit 7 of D+$60 set, D+$63 cleared.
  named $D1D8
  lda #$80
  tsb $60
  stz $63
  jmp $D0B3

; $AB: one operand byte to D+$75.
  named $D1E1
  lda a:$0000,y
  sta $75
  iny
  jmp $D0B3

; $9D: a wait on bit 6 of D+$60: the command runs again until it is set.
  named $D1EA
  lda a:$0000,y
  beq $D1F5
  named $D1EF
  lda $60
  bit #$40
  beq $D1FF
  named $D1F5
  lda #$C0
  trb $60
  stz $7E
  iny
  jmp $D0B3
  named $D1FF
  ora #$40
  sta $60
  dey
  jmp $D0D3

; $86: three targets, chosen by D+$70 AND $7F (0: none).
  named $D207
  lda $70
  and #$7F
  bne $D219
  named $D20D
  rep #$21
.a16
  tya
  adc #$0006
  tay
  sep #$20
.a8
  jmp $D0B3
  named $D219
  dec a
  bne $D223
  named $D21C
  ldx a:$0000,y
  txy
  jmp $D0B3
  named $D223
  dec a
  bne $D22D
  named $D226
  ldx a:$0002,y
  txy
  jmp $D0B3
  named $D22D
  ldx a:$0004,y
  txy
  jmp $D0B3

; $8A, $8D, $8F, $92: a jump to the operand address when the condition
; holds, else past it.
  named $D234
  lda $71
  bne $D23D
  named $D238
  iny
  iny
  jmp $D0B3
  named $D23D
  ldx a:$0000,y
  txy
  jmp $D0B3

  named $D244
  lda $0714
  cmp #$58
  bcs $D250
  named $D24B
  iny
  iny
  jmp $D0B3
  named $D250
  ldx a:$0000,y
  txy
  jmp $D0B3

  named $D257
  lda $74
  bne $D260
  named $D25B
  iny
  iny
  jmp $D0B3
  named $D260
  ldx a:$0000,y
  txy
  jmp $D0B3

  named $D267
  lda $097F
  beq $D271
  named $D26C
  iny
  iny
  jmp $D0B3
  named $D271
  ldx a:$0000,y
  txy
  jmp $D0B3

; $B9: a jump on bits 6 and 7 of D+$63.
  named $D278
  lda $63
  bit #$40
  bne $D282
  named $D27E
  lda $63
  bmi $D287
  named $D282
  iny
  iny
  jmp $D0B3
  named $D287
  ldx a:$0000,y
  txy
  jmp $D0B3

; $AA: a jump while $0BC0 is zero (the jump block of $92).
  named $D28E
  lda $0BC0
  beq $D271
  named $D293
  iny
  iny
  jmp $D0B3

; $9E and the stream entry $D2A5 (Z and bit 0 of A choose).
  at $D29F
  named $D29F
  lda $63
  bmi $D2AA
  named $D2A3
  bit #$40
  named $D2A5
  bne $D2AA
  named $D2A7
  lsr a
  bcs $D2AF
  named $D2AA
  iny
  iny
  jmp $D0B3
  named $D2AF
  ldx a:$0000,y
  txy
  jmp $D0B3

; $B6: two targets on bits 6, 7 and 0 of D+$63.
  named $D2B6
  lda $63
  bit #$40
  bne $D2D1
  named $D2BC
  bit #$80
  bne $D2C3
  named $D2C0
  lsr a
  bcs $D2CA
  named $D2C3
  iny
  iny
  iny
  iny
  jmp $D0B3
  named $D2CA
  ldx a:$0000,y
  txy
  jmp $D0B3
  named $D2D1
  iny
  iny
  ldx a:$0000,y
  txy
  jmp $D0B3

; $A6: a jump when the compare byte equals $0BC2.
  named $D2DA
  lda $0BC2
  cmp a:$0000,y
  beq $D2E8
  named $D2E2
  iny
  iny
  iny
  jmp $D0B3
  named $D2E8
  ldx a:$0001,y
  txy
  jmp $D0B3

; $A4: four targets chosen by D+$9D and D+$DF.
  named $D2EF
  lda $9D
  cmp #$03
  beq $D328
  named $D2F5
  lda $DF
  beq $D321
  named $D2F9
  bmi $D31D
  named $D2FB
  cmp #$30
  bcs $D30A
  named $D2FF
  cmp #$14
  bcs $D316
  named $D303
  ldx a:$0002,y
  txy
  jmp $D0B3
  named $D30A
  rep #$21
.a16
  tya
  adc #$0008
  tay
  sep #$20
.a8
  jmp $D0B3
  named $D316
  ldx a:$0000,y
  txy
  jmp $D0B3
  named $D31D
  cmp #$F0
  bcc $D328
  named $D321
  ldx a:$0004,y
  txy
  jmp $D0B3
  named $D328
  ldx a:$0006,y
  txy
  jmp $D0B3

; $A5: D+$DF steps by the table byte of 4 * d + b1, and D+$9F takes it
; bounded to $03-$50.
  named $D32F
  lda #$00
  xba
  lda a:$0000,y
  sec
  sbc $0BC2
  beq $D368
  named $D33B
  bmi $D368
  named $D33D
  asl a
  asl a
  clc
  adc a:$0001,y
  tax
  lda f:$00D370,x
  clc
  adc $DF
  sta $DF
  lda $DF
  bmi $D36C
  named $D351
  cmp #$50
  bcc $D357
  named $D355
  lda #$50
  named $D357
  cmp #$03
  bcs $D35D
  named $D35B
  lda #$03
  named $D35D
  sta $9F
  stz $DC
  stz $DD
  iny
  iny
  jmp $D0B3
  named $D368
  lda $DF
  bpl $D357
  named $D36C
  lda #$03
  bra $D35D

; Test data: the step table of $A5 (no ROM bytes are known for it; any
; small signed steps serve). Indices past its 40 bytes read the code after.
  named $D370
  .repeat 40, i
    .byte (((i * 5 + 3) & $0F) - 6) & $FF
  .endrepeat

; $A7: D+$9F plus a signed operand, kept when it stays in $01-$50.
  named $D398
  lda a:$0000,y
  clc
  adc $9F
  beq $D3AA
  named $D3A0
  bmi $D3AA
  named $D3A2
  cmp #$50
  bcc $D3A8
  named $D3A6
  lda #$50
  named $D3A8
  sta $9F
  named $D3AA
  iny
  jmp $D0B3

; $A1: one of two counts, chosen by D+$7C and $0938; a zero count goes on.
  named $D3AE
  lda $7C
  bne $D3B7
  named $D3B2
  lda $0938
  bpl $D3BF
  named $D3B7
  iny
  lda a:$0000,y
  beq $D3CB
  named $D3BD
  bra $D3C5
  named $D3BF
  lda a:$0000,y
  beq $D3CA
  named $D3C4
  iny
  named $D3C5
  sta $01
  jmp $D0D2
  named $D3CA
  iny
  named $D3CB
  iny
  jmp $D0B3

; $9B: one of six counts, chosen by D+$63 and $0938; the run ends.
  named $D3CF
  lda $63
  bmi $D3ED
  named $D3D3
  iny
  iny
  bit #$40
  bne $D418
  named $D3D9
  iny
  lsr a
  bcs $D405
  named $D3DD
  iny
  lsr a
  bcs $D40F
  named $D3E1
  lsr a
  bcs $D40F
  named $D3E4
  iny
  lda a:$0000,y
  sta $01
  jmp $D0D2
  named $D3ED
  lda $0938
  bpl $D3F8
  named $D3F2
  iny
  lda a:$0000,y
  bra $D3FC
  named $D3F8
  lda a:$0000,y
  iny
  named $D3FC
  sta $01
  iny
  iny
  iny
  iny
  jmp $D0D2
  named $D405
  lda a:$0000,y
  sta $01
  iny
  iny
  jmp $D0D2
  named $D40F
  lda a:$0000,y
  sta $01
  iny
  jmp $D0D2
  named $D418
  lda a:$0000,y
  sta $01
  iny
  iny
  iny
  jmp $D0D2

; $BA: one of fourteen counts in two rows; a non-zero count ends the run.
  named $D423
  lda $7C
  bne $D48B
  named $D427
  lda $63
  bmi $D446
  named $D42B
  lsr a
  bcs $D43C
  named $D42E
  lsr a
  bcs $D441
  named $D431
  lsr a
  bcs $D441
  named $D434
  lsr a
  bcs $D441
  named $D437
  lda a:$0006,y
  bra $D46B
  named $D43C
  lda a:$0004,y
  bra $D46B
  named $D441
  lda a:$0005,y
  bra $D46B
  named $D446
  lda $0900
  cmp #$34
  bcc $D456
  named $D44D
  cmp #$38
  bcs $D456
  named $D451
  lda a:$0003,y
  bra $D46B
  named $D456
  lda $0938
  bpl $D468
  named $D45B
  asl a
  bpl $D463
  named $D45E
  lda a:$0002,y
  bra $D46B
  named $D463
  lda a:$0001,y
  bra $D46B
  named $D468
  lda a:$0000,y
  named $D46B
  bne $D47D
  named $D46D
  lda #$01
  sta $01
  rep #$21
.a16
  tya
  adc #$000E
  tay
  sep #$20
.a8
  jmp $D0B3
  named $D47D
  sta $01
  rep #$21
.a16
  tya
  adc #$000E
  tay
  sep #$20
.a8
  jmp $D0D3
  named $D48B
  lda $63
  bmi $D4AA
  named $D48F
  lsr a
  bcs $D4A0
  named $D492
  lsr a
  bcs $D4A5
  named $D495
  lsr a
  bcs $D4A5
  named $D498
  lsr a
  bcs $D4A5
  named $D49B
  lda a:$000D,y
  bra $D46B
  named $D4A0
  lda a:$000B,y
  bra $D46B
  named $D4A5
  lda a:$000C,y
  bra $D46B
  named $D4AA
  lda $0900
  cmp #$34
  bcc $D4BA
  named $D4B1
  cmp #$38
  bcs $D4BA
  named $D4B5
  lda a:$000A,y
  bra $D46B
  named $D4BA
  lda $0938
  bpl $D4CC
  named $D4BF
  asl a
  bpl $D4C7
  named $D4C2
  lda a:$0009,y
  bra $D46B
  named $D4C7
  lda a:$0008,y
  bra $D46B
  named $D4CC
  lda a:$0007,y
  jmp $D46B

; $8B: the hand-over on bit 5 of D+$63 and D+$77.
  named $D4D2
  lda $63
  and #$20
  bne $D4DB
  named $D4D8
  jmp $D0B3
  named $D4DB
  lda $77
  bmi $D4F8
  named $D4DF
  beq $D4EB
  named $D4E1
  lda #$01
  tsb $0977
  named $D4E6
  stz $77
  jmp $D0B3
  named $D4EB
  lda #$80
  sta $77
  lda #$01
  tsb $0977
  dey
  jmp $D0D3
  named $D4F8
  cmp #$81
  beq $D4E6
  named $D4FC
  dey
  jmp $D0D3

; $8C: the same without waiting.
  named $D500
  lda $63
  and #$20
  bne $D509
  named $D506
  jmp $D0B3
  named $D509
  lda $77
  bmi $D514
  named $D50D
  beq $D519
  named $D50F
  lda #$01
  tsb $0977
  named $D514
  stz $77
  jmp $D0B3
  named $D519
  lda #$81
  sta $0977
  jmp $D0B3

; $B7: a jump on bit 5 of D+$63 and D+$77.
  named $D521
  lda $63
  and #$20
  bne $D52C
  named $D527
  iny
  iny
  jmp $D0B3
  named $D52C
  lda $77
  beq $D53C
  named $D530
  lda #$81
  tsb $0977
  stz $77
  iny
  iny
  jmp $D0B3
  named $D53C
  ldx a:$0000,y
  txy
  jmp $D0B3

; $99: bit 5 of D+$63 and of $0963 set.
  named $D543
  lda #$20
  tsb $63
  tsb $0963
  jmp $D0B3

; $A8: bit 7 of $0BA9 (non-zero operand) or $0BA8 (zero) set.
  named $D54D
  lda a:$0000,y
  beq $D55B
  named $D552
  lda #$80
  tsb $0BA9
  iny
  jmp $D0B3
  named $D55B
  lda #$80
  tsb $0BA8
  iny
  jmp $D0B3

; $A3: the run waits on itself while $097F is non-zero.
  named $D564
  lda $097F
  beq $D56D
  named $D569
  dey
  jmp $D0D3
  named $D56D
  jmp $D0B3

; $8E: a signed word added to D+$05, its carry into D+$8A; the run ends.
  named $D570
  rep #$21
.a16
  lda a:$0000,y
  adc $05
  sta $05
  bmi $D58C
  named $D57B
  and #$FF00
  beq $D5B3
  named $D580
  clc
  xba
  adc $8A
  sta $8A
  sep #$20
.a8
  stz $06
  bra $D5A7
.a16
  named $D58C
  eor #$FFFF
  inc a
  and #$FF00
  beq $D5B3
  named $D595
  xba
  sta $07
  clc
  xba
  adc $05
  sta $05
  sec
  lda $8A
  sbc $07
  sta $8A
  sep #$20
.a8
  named $D5A7
  lda $80
  bmi $D5AF
  named $D5AB
  lda #$82
  bra $D5B1
  named $D5AF
  ora #$82
  named $D5B1
  sta $80
  named $D5B3
  sep #$20
  named $D5B5
  iny
  jmp $D0D2

; $10-$1F: two signed nibble steps for the words D+$8A and D+$88; a
; non-zero nibble of the command ends the run.
  named $D5B9
  lda $80
  bmi $D5C1
  named $D5BD
  lda #$82
  bra $D5C3
  named $D5C1
  ora #$82
  named $D5C3
  sta $80
  lda a:$0000,y
  bit #$08
  rep #$21
.a16
  bne $D5D3
  named $D5CE
  and #$000F
  bra $D5D6
  named $D5D3
  ora #$FFF0
  named $D5D6
  adc $8A
  sta $8A
  sep #$20
.a8
  lda a:$0000,y
  bmi $D5EC
  named $D5E1
  lsr a
  lsr a
  lsr a
  lsr a
  rep #$21
.a16
  and #$000F
  bra $D5F5
.a8
  named $D5EC
  lsr a
  lsr a
  lsr a
  lsr a
  rep #$21
.a16
  ora #$FFF0
  named $D5F5
  adc $88
  sta $88
  sep #$20
.a8
  dey
  lda a:$0000,y
  and #$0F
  bne $D60C
  named $D603
  lda #$01
  sta $01
  iny
  iny
  jmp $D0B3
  named $D60C
  iny
  jmp $D0D2

; $20-$2F and $40-$4F: signed steps for the words D+$88 and D+$8A; the run
; ends.
  named $D610
  lda $80
  bmi $D618
  named $D614
  lda #$82
  bra $D61A
  named $D618
  ora #$82
  named $D61A
  sta $80
  lda a:$0000,y
  rep #$21
.a16
  bmi $D628
  named $D623
  and #$00FF
  bra $D62B
  named $D628
  ora #$FF00
  named $D62B
  adc $88
  sta $88
  lda a:$0000,y
  bmi $D639
  named $D634
  and #$FF00
  bra $D63C
  named $D639
  ora #$00FF
  named $D63C
  clc
  xba
  adc $8A
  sta $8A
  sep #$20
.a8
  iny
  jmp $D0D2
  named $D648
  lda a:$0000,y
  sta $81
  iny
  lda #$81
  bra $D61A

; $A2: the word D+$8A limited to $0104; a jump from $00CD on.
  named $D652
  rep #$21
.a16
  lda $8A
  cmp #$0104
  bcc $D660
  named $D65B
  lda #$0104
  sta $8A
  named $D660
  cmp #$00CD
  sep #$20
.a8
  bcs $D672
  named $D667
  lda $74
  beq $D66D
  named $D66B
  dec $73
  named $D66D
  iny
  iny
  jmp $D0B3
  named $D672
  ldx a:$0000,y
  txy
  jmp $D0B3

; $B5: D+$EE = 1.
  named $D679
  lda #$01
  sta $EE
  jmp $D0B3

; $AC, $AD, $B1: operand stores to the data bank, with a flag bit.
  named $D680
  lda a:$0000,y
  sta $0323
  lda #$40
  tsb $0326
  iny
  jmp $D0B3
  named $D68F
  lda a:$0000,y
  sta $0325
  lda #$10
  tsb $0326
  iny
  jmp $D0B3

; $B0: the run waits on itself while $0328 is non-zero.
  named $D69E
  lda $0328
  beq $D6A7
  named $D6A3
  dey
  jmp $D0D3
  named $D6A7
  jmp $D0B3

  named $D6AA
  lda a:$0000,y
  sta $0328
  iny
  jmp $D0B3

; $B4: two operand bytes to $0328/$0329.
  named $D6B4
  lda a:$0000,y
  sta $0328
  iny
  lda a:$0000,y
  sta $0329
  iny
  jmp $D0B3

; $AE: a jump while $0607 is zero and $0602 is zero.
  named $D6C5
  lda $0607
  bne $D6CF
  named $D6CA
  lda $0602
  beq $D6D4
  named $D6CF
  iny
  iny
  jmp $D0B3
  named $D6D4
  ldx a:$0000,y
  txy
  jmp $D0B3

; $AF: a countdown in D+$04 that holds the run, with the set-up of bit 7
; of D+$75.
  named $D6DB
  lda $75
  bpl $D705
  named $D6DF
  and #$7F
  sta $75
  beq $D6F3
  named $D6E5
  ldx #$A0A0
  stx $6A
  ldx #$A0A1
  stx $68
  lda #$02
  bra $D6FF
  named $D6F3
  ldx #$A0A0
  stx $68
  ldx #$A0A1
  stx $6A
  lda #$00
  named $D6FF
  sta $81
  lda #$81
  sta $80
  named $D705
  lda $04
  bmi $D717
  named $D709
  beq $D717
  named $D70B
  dec $04
  bne $D713
  named $D70F
  iny
  jmp $D0B3
  named $D713
  dey
  jmp $D0D3
  named $D717
  lda a:$0000,y
  sta $04
  bra $D713

; $B2: the wait with counters while $097F is non-zero.
  named $D71E
  lda $097F
  bne $D726
  named $D723
  jmp $D0B3
  named $D726
  lda $04
  bpl $D740
  named $D72A
  lda $74
  bne $D732
  named $D72E
  dey
  jmp $D0D3
  named $D732
  lda #$36
  sta $81
  lda #$81
  sta $80
  lda #$08
  sta $05
  bra $D75C
  named $D740
  lda $74
  bne $D75C
  named $D744
  dec $04
  bne $D775
  named $D748
  lda #$80
  sta $04
  lda #$02
  sta $81
  lda #$CC
  sta $8A
  lda #$81
  sta $80
  dey
  jmp $D0D3
  named $D75C
  stz $74
  lda #$10
  sta $04
  inc $06
  lda $06
  cmp #$03
  bcc $D775
  named $D76A
  stz $06
  lda $9F
  cmp #$50
  bcs $D775
  named $D772
  inc a
  sta $9F
  named $D775
  dec $05
  bne $D72E
  named $D779
  lda #$08
  sta $05
  lda $8A
  cmp #$CC
  bne $D787
  named $D783
  lda #$CA
  bra $D789
  named $D787
  lda #$CC
  named $D789
  sta $8A
  lda #$82
  tsb $80
  dey
  jmp $D0D3

; $B3: the run waits on itself while $097F is non-zero and $0BC2 is not 1.
  named $D793
  lda $097F
  beq $D7A3
  named $D798
  lda $0BC2
  cmp #$01
  beq $D7A3
  named $D79F
  dey
  jmp $D0D3
  named $D7A3
  jmp $D0B3

; $B8: D+$78 toggled by the operand; a zero operand clears bits 1-7.
  named $D7A6
  lda a:$0000,y
  beq $D7B3
  named $D7AB
  eor $78
  sta $78
  iny
  jmp $D0B3
  named $D7B3
  lda #$FE
  trb $78
  iny
  jmp $D0B3

; $BB: with D+$7C set, a jump to one of two targets by bit 2 of D+$78,
; which it toggles.
  named $D7BB
  lda $7C
  bne $D7C6
  named $D7BF
  iny
  iny
  iny
  iny
  jmp $D0B3
  named $D7C6
  lda #$04
  bit $78
  bne $D7D1
  named $D7CC
  ldx a:$0000,y
  bra $D7D4
  named $D7D1
  ldx a:$0002,y
  named $D7D4
  txy
  eor $78
  sta $78
  jmp $D0B3

; $BC: bit 3 of D+$78 toggled unless bits 7 and 6 of $0938 are both set.
  named $D7DC
  lda $0938
  bpl $D7E4
  named $D7E1
  asl a
  bmi $D7F3
  named $D7E4
  lda #$08
  bit $78
  bne $D7F1
  named $D7EA
  tsb $78
  stz $EC
  jmp $D0B3
  named $D7F1
  trb $78
  named $D7F3
  jmp $D0B3

; $BD: D+$5B = 1.
  named $D7F6
  lda #$01
  sta $5B
  jmp $D0B3

; $BE: the bytes D+$20, D+$21, D+$92, D+$95 and D+$2C from one operand.
  named $D7FD
  lda $20
  bne $D807
  named $D801
  lda $7C
  beq $D82D
  named $D805
  lda $20
  named $D807
  and #$7F
  sta $21
  lda a:$0000,y
  sta $20
  and #$7F
  beq $D827
  named $D814
  lsr a
  lda #$06
  bcc $D81F
  named $D819
  stz $95
  sta $92
  bra $D823
  named $D81F
  sta $95
  stz $92
  named $D823
  iny
  jmp $D0B3
  named $D827
  stz $92
  stz $95
  bra $D823
  named $D82D
  lda a:$0000,y
  cmp #$80
  bne $D823
  named $D834
  inc a
  sta $2C
  bra $D823

; $BF: D+$9D picks $A6, $A8 or $A9 (0, 1, more) for DB:$0328.
  named $D839
  lda $9D
  named $D83B
  beq $D848
  named $D83D
  dec a
  named $D83E
  beq $D850
  named $D840
  lda #$A9
  sta $0328
  jmp $D0B3
  named $D848
  lda #$A6
  sta $0328
  jmp $D0B3
  named $D850
  lda #$A8
  sta $0328
  jmp $D0B3

; $C0: bit 6 of DB:$0326, then $26, $28 or $29 for DB:$0323.
  named $D858
  lda #$40
  tsb $0326
  lda $9D
  named $D85F
  beq $D86C
  named $D861
  dec a
  beq $D874
  named $D864
  lda #$29
  sta $0323
  jmp $D0B3
  named $D86C
  lda #$26
  sta $0323
  jmp $D0B3
  named $D874
  lda #$28
  sta $0323
  jmp $D0B3

; $C1: $80 at D+$20 and D+$10.
  named $D87C
  lda #$80
  sta $20
  sta $10
  jmp $D0B3

; $C2: a jump inside the stream unless DB:$0900 is $1C-$1F or $78-$7B.
  named $D885
  lda $0900
  cmp #$1C
  bcc $D892
  named $D88C
  cmp #$20
  bcs $D892
  named $D890
  bra $D89A
  named $D892
  cmp #$78
  bcc $D89F
  named $D896
  cmp #$7C
  bcs $D89F
  named $D89A
  iny
  iny
  jmp $D0B3
  named $D89F
  ldx a:$0000,y
  txy
  jmp $D0B3

; $C3: the operand into the low nibble of D+$60.
  named $D8A6
  lda $60
  and #$F0
  ora a:$0000,y
  sta $60
  iny
  jmp $D0B3

; $C4: a countdown of D+$04 periods of D+$05 runs; every run that does not
; finish it stops the stream at the $C4 byte.
  named $D8B3
  bit $04
  bpl $D8C1
  named $D8B7
  lda #$0A
  sta $04
  lda #$11
  sta $05
  stz $06
  named $D8C1
  lda $74
  beq $D8D7
  named $D8C5
  inc $06
  lda $73
  cmp #$0A
  bcc $D8D7
  named $D8CD
  stz $73
  lda #$CA
  sta $0900
  jmp $D0B3
  named $D8D7
  lda $05
  dec a
  sta $05
  bne $D8FD
  named $D8DE
  dec $04
  bne $D8E5
  named $D8E2
  jmp $D0B3
  named $D8E5
  lda #$10
  sta $05
  lda $9F
  cmp #$03
  bcc $D8F2
  named $D8EF
  dec a
  sta $9F
  named $D8F2
  ldx #$0094
  named $D8F5
  stx $8A
  lda #$82
  tsb $80
  bra $D913
  named $D8FD
  cmp #$08
  bne $D90F
  named $D901
  lda $9F
  cmp #$03
  bcc $D90A
  named $D907
  dec a
  sta $9F
  named $D90A
  ldx #$0098
  bra $D8F5
  named $D90F
  and #$03
  bne $D923
  named $D913
  lda $06
  beq $D923
  named $D917
  stz $06
  lda $8C
  eor #$01
  sta $8C
  lda #$82
  tsb $80
  named $D923
  dey
  jmp $D0D3

; $C5: a start request for stream 1, served at once by the stream-start code.
  named $D927
  lda #$81
  jmp $D103

; $C6: $81 at D+$31 (D+$8C zero) or D+$30.
  named $D92C
  lda $8C
  bne $D937
  named $D930
  lda #$81
  sta $31
  jmp $D0B3
  named $D937
  lda #$81
  sta $30
  jmp $D0B3

; $C7: with the word $200C at DB:$0990, a jump to the first or second
; operand word by bit 0 of DB:$0961; else both are skipped.
  named $D93E
  ldx $0990
  cpx #$200C
  beq $D94D
  named $D946
  iny
  iny
  iny
  iny
  jmp $D0B3
  named $D94D
  lda $0961
  and #$01
  beq $D95B
  named $D954
  ldx a:$0002,y
  txy
  jmp $D0B3
  named $D95B
  ldx a:$0000,y
  txy
  jmp $D0B3

; $C8: $82, the operand byte and the operand word to DB:$091A-$091D.
  named $D962
  lda #$82
  sta $091A
  lda a:$0000,y
  sta $091B
  ldx a:$0001,y
  stx $091C
  iny
  iny
  iny
  jmp $D0B3

; The nibble table at $D979 (its own five words, then the command table's)
; and the command table at $D983, 73 handlers for the bytes $80-$C8.
  at $D979
  named $D979
  .word $D0D3, $D5B9, $D610, $D12E, $D648
  named $D983
  .word $D0E6, $D0D6, $D0DE, $D0EC, $D100, $D143, $D207, $D14A
  .word $D152, $D15B, $D234, $D4D2, $D500, $D244, $D570, $D257
  .word $D164, $D171, $D267, $D110, $D17A, $D191, $D1B7, $D1C2
  .word $D1CD, $D543, $D19C, $D3CF, $D1D8, $D1EA, $D29F, $D11C
  .word $D127, $D3AE, $D652, $D564, $D2EF, $D32F, $D2DA, $D398
  .word $D54D, $D108, $D28E, $D1E1, $D680, $D68F, $D6C5, $D6DB
  .word $D69E, $D6AA, $D71E, $D793, $D6B4, $D679, $D2B6, $D521
  .word $D7A6, $D278, $D423, $D7BB, $D7DC, $D7F6, $D7FD, $D839
  .word $D858, $D87C, $D885, $D8A6, $D8B3, $D927, $D92C, $D93E
  .word $D962

; ---------------------------------------------------------------------------
; Command interpreter C: a wait count at D+$5D and a stream in bank 00 at
; D+$5E; a start request in D+$5C picks the stream from the table at $DADD.
; Its commands place and move the four-byte records from $0120.
  named $DA15
  lda #$00
  pha
  plb
  xba
  lda $0F
  bne $DA4D
  named $DA1E
  lda $5C
  beq $DA4D
  named $DA22
  bmi $DA31
  named $DA24
  lda $5D
  beq $DA2D
  named $DA28
  dec a
  sta $5D
  bne $DA4D
  named $DA2D
  ldy $5E
  bra $DA3E
  named $DA31
  and #$7F
  sta $5C
  tax
  lda #$AA
  sta a:$0302
  ldy $DADD,x
; The step: the command byte's high nibble picks the handler.
  named $DA3E
  lda a:$0000,y
  lsr a
  lsr a
  lsr a
  and #$1E
  tax
  named $DA47
  jmp ($DAD3,x)
  named $DA4A
  iny
  sty $5E
  named $DA4D
  rts

; Kind 0: wait the command byte's count of calls.
  named $DA4E
  lda a:$0000,y
  sta $5D
  bra $DA4A

; Kind 1: record n's position from D+$88 and D+$8A.
  named $DA55
  lda a:$0000,y
  and #$0F
  tax
  lda $88
  sta a:$0120,x
  lda $8A
  sta a:$0121,x
  iny
  bra $DA3E

; Kind 2: record n moved by two operand bytes, its tile and attributes set.
  named $DA68
  lda a:$0000,y
  and #$0F
  tax
  iny
  clc
  lda a:$0120,x
  adc a:$0000,y
  sta a:$0120,x
  iny
  clc
  lda a:$0121,x
  adc a:$0000,y
  sta a:$0121,x
  iny
  lda a:$0000,y
  sta a:$0122,x
  iny
  lda a:$0000,y
  sta a:$0123,x
  iny
  lda #$80
  sta a:$0047
  bra $DA3E

; Kind 3: record n moved by two operand bytes.
  named $DA9A
  lda a:$0000,y
  and #$0F
  tax
  iny
  clc
  lda a:$0120,x
  adc a:$0000,y
  sta a:$0120,x
  iny
  clc
  lda a:$0121,x
  adc a:$0000,y
  sta a:$0121,x
  iny
  lda #$80
  sta a:$0047
  bra $DA3E

; Kind 4: the first three records off screen, the interpreter idle.
  named $DABE
  lda #$E0
  sta a:$0121
  sta a:$0125
  sta a:$0129
  lda #$80
  sta a:$0047
  stz $5C
  jmp $DA4A

  named $DAD3
  .word $DA4E, $DA55, $DA68, $DA9A, $DABE
; The stream table (test data: the image has no bytes of its own here).
; Offset 0 names a stream in work RAM at $1000 (tests lay it out); every
; other offset, odd ones too, reads the word $DBDB. The words past the
; five-entry jump table are these too: kind 5 runs the code at $1000, kinds
; 6-15 the code at $DBDB, an RTS, which is also the stream there (a kind 6).
  named $DADD
  .word $1000
  .res 126, $DB
  at $DBDB
  rts

; ---------------------------------------------------------------------------
; The request byte D+$7B: a request with further bits is taken at once, the
; bare $80 once D+$00 holds 1.
  at $DC9A
  named $DC9A
  lda $7B
  bpl $DCA4
  named $DC9E
  and #$7F
  beq $DCA5
  named $DCA2
  sta $7B
  named $DCA4
  rts
  named $DCA5
  lda $00
  cmp #$01
  bne $DCA4
  named $DCAB
  stz $7B
  lda #$01
  trb $0761
  rts

; The active colour words $0518-$051F alternate between the fixed set and
; the set saved at D+$14-$1B, under the mode D+$10 and the control D+$7C,
; with periods and counts from the table at $DD3E.
  named $DCB3
  sep #$30
.i8
  lda $10
  bmi $DD1D
  named $DCB9
  beq $DD30
  named $DCBB
  dec a
  bne $DCE5
  named $DCBE
  lda $7C
  beq $DD2B
  named $DCC2
  cmp #$03
  beq $DCDB
  named $DCC6
  dec $11
  bne $DD30
  named $DCCA
  lda #$03
  sta $11
  lda $13
  dec a
  sta $13
  lsr a
  bcs $DD0E
  named $DCD6
  jsr $DD63
  named $DCD9
  bra $DD30
  named $DCDB
  stz $12
  ldx #$00
  lda #$02
  sta $10
  bra $DCF5
  named $DCE5
  lda $7C
  beq $DD2B
  named $DCE9
  dec $11
  bne $DD30
  named $DCED
  ldx $12
  dec $13
  bne $DD13
  named $DCF3
  inx
  inx
  named $DCF5
  lda f:$00DD3E,x
  bne $DD01
  named $DCFB
  dex
  dex
  lda f:$00DD3E,x
  named $DD01
  stx $12
  sta $11
  lda f:$00DD3F,x
  sta $13
  named $DD0B
  lsr a
  bcc $DCD6
  named $DD0E
  jsr $DD43
  named $DD11
  bra $DD30
  named $DD13
  lda f:$00DD3E,x
  sta $11
  lda $13
  bra $DD0B
  named $DD1D
  cmp #$80
  bne $DD33
  named $DD21
  lda #$87
  cmp $0518
  beq $DD2B
  named $DD28
  stz $10
  named $DD2A
  rts
  named $DD2B
  stz $10
  named $DD2D
  jsr $DD63
  named $DD30
  rep #$10
  named $DD32
  rts
  named $DD33
  jsr $DD7F
  named $DD36
  lda #$01
  sta $10
  sta $13
  bra $DCCA

; The alternation table: period and count per entry, a period of 0 ends it
; (test data: the image has no bytes of its own here).
  named $DD3E
  .byte $04, $03, $02, $05, $00

; The fixed set into the active words.
  named $DD43
  rep #$10
.i16
  ldx #$0187
  stx $0518
  ldx #$0267
  stx $051A
  ldx #$272C
  stx $051C
  ldx #$47F4
  stx $051E
  lda #$80
  sta a:$0048
  named $DD62
  rts

; The saved set into the active words.
  named $DD63
  rep #$10
  ldx $14
  stx $0518
  ldx $16
  stx $051A
  ldx $18
  stx $051C
  ldx $1A
  stx $051E
  lda #$80
  sta a:$0048
  named $DD7E
  rts

; The active words into the saved set.
  named $DD7F
  rep #$10
  ldx $0518
  stx $14
  ldx $051A
  stx $16
  ldx $051C
  stx $18
  ldx $051E
  stx $1A
  sep #$30
  named $DD97
  rts
.i16

; The active colour words $0578-$057F alternate between a fixed set and the
; set saved at D+$22-$29 under the request D+$20 and the countdown D+$21.
; With 8-bit index registers the immediate loads take one byte and the
; bytes after them read as other instructions.
  named $DD98
  lda $20
  beq $DDA9
  named $DD9C
  bmi $DDE8
  named $DD9E
  lda $21
  dec a
  beq $DDAA
  named $DDA3
  cmp #$02
  beq $DDCC
  named $DDA7
  sta $21
  named $DDA9
  rts
  named $DDAA
  lda #$04
  sta $21
  ldx #$7DA8
  stx $0578
  ldx #$7E88
  stx $057A
  ldx #$7F4D
  stx $057C
  ldx #$7FF5
  stx $057E
  lda #$80
  sta a:$0048
  named $DDCB
  rts
  named $DDCC
  sta $21
  ldx $22
  stx $0578
  ldx $24
  stx $057A
  ldx $26
  stx $057C
  ldx $28
  stx $057E
  lda #$80
  sta a:$0048
  named $DDE7
  rts
  named $DDE8
  and #$7F
  sta $20
  bne $DE01
  named $DDEE
  lda $21
  beq $DDE7
  named $DDF2
  ldx $2A
  beq $DDE7
  named $DDF6
  stx $056E
  lda #$81
  sta $80
  lda #$00
  bra $DDCC
  named $DE01
  lda $21
  bne $DDAA
  named $DE05
  ldx $0578
  stx $22
  ldx $057A
  stx $24
  ldx $057C
  stx $26
  ldx $057E
  stx $28
  ldx $056E
  stx $2A
  ldx #$7FFF
  stx $056E
  bra $DDAA

; Two timed slots: a state byte (D+$30, D+$31), a limit (D+$32, D+$33) and
; an output (D+$92, D+$95) each, with the step counter D+$34 they share.
; Neither routine touches X or Y, so both index widths run the same code.
  at $DE27
  named $DE27
  lda $30
  ora $31
  bpl $DE4C
  named $DE2D
  clc
  lda $0B2D
  adc #$0A
  pha
  lda $30
  bpl $DE41
  named $DE38
  pla
  sta $32
  lda #$01
  sta $30
  bra $DE48
  named $DE41
  pla
  sta $33
  lda #$01
  sta $31
  named $DE48
  lda #$0D
  sta $34
  named $DE4C
  lda $30
  beq $DE76
  named $DE50
  lda $7F
  ora $097F
  beq $DE60
  named $DE57
  stz $30
  stz $92
  stz $31
  stz $95
  named $DE5F
  rts
  named $DE60
  lda $0B2D
  cmp $32
  bcs $DE6E
  named $DE67
  jsr $DE9C
  named $DE6A
  sta $92
  bra $DE76
  named $DE6E
  stz $30
  stz $92
  lda #$81
  sta $80
  named $DE76
  lda $31
  beq $DE9B
  named $DE7A
  lda $7F
  ora $097F
  bne $DE57
  named $DE81
  lda $0B2D
  cmp $33
  bcs $DE93
  named $DE88
  lda $92
  bne $DE8F
  named $DE8C
  jsr $DE9C
  named $DE8F
  sta $95
  bra $DE9B
  named $DE93
  stz $31
  stz $95
  lda #$81
  sta $80
  named $DE9B
  rts

; The shared step: D+$34 from 12 down to 1, $81 at D+$80 every fourth
; step, and 14, 12 or 10 in A and D+$07.
  named $DE9C
  lda $34
  dec a
  bne $DEA3
  named $DEA1
  lda #$0C
  named $DEA3
  sta $34
  and #$03
  bne $DEAD
  named $DEA9
  lda #$81
  sta $80
  named $DEAD
  lda $34
  dec a
  lsr a
  lsr a
  asl a
  sbc #$0D
  eor #$FF
  inc a
  sta $07
  named $DEBA
  rts

; Two entries the interpreter alone runs. Test code: the image has no bytes
; of its own for them; each leaves its mark in $7E:1F00 and returns with the
; flags it was entered with.
  named $DEBB
  php
  sep #$20
  lda #$BB
  sta f:$7E1F00
  plp
  rts
  at $DEF5
  named $DEF5
  php
  sep #$20
  lda #$F5
  sta f:$7E1F00
  plp
  rts

; ---------------------------------------------------------------------------
; Record positions: bytes 0 and 1 of the four 4-byte records at DB:$0100+Y
; (two rows and two columns 16 apart) from the signed bytes D+$F6, D+$F7 and
; the offsets D+$88, D+$8A; bit 8 of each column's X goes to D+$F1. A Y
; outside -32..223 goes to the shared tail at $E088.
  at $DF28
  named $DF28
  rep #$20
.a16
  lda $F6
  jsr $E097
  named $DF2F
  clc
  adc $8A
  bmi $DF3C
  named $DF34
  cmp #$00E0
  bcc $DF41
  named $DF39
  jmp $E088
  named $DF3C
  cmp #$FFE0
  bcc $DF39
  named $DF41
  sep #$20
.a8
  sta $0101,y
  sta $0105,y
  rep #$21
.a16
  adc #$0010
  sep #$20
.a8
  sta $0109,y
  sta $010D,y
  lda $8C
  lsr a
  rep #$20
.a16
  bcs $DF64
  named $DF5D
  lda $F5
  jsr $E097
  named $DF62
  bra $DF71
  named $DF64
  lda $F5
  jsr $E097
  named $DF69
  eor #$FFFF
  inc a
  sec
  sbc #$0020
  named $DF71
  clc
  adc $88
  sta $F3
  sep #$20
.a8
  sta $0100,y
  sta $0108,y
  xba
  lsr a
  bcc $DF88
  named $DF82
  lda $F1
  ora #$11
  sta $F1
  named $DF88
  rep #$20
.a16
  lda $F3
  clc
  adc #$0010
  sep #$20
.a8
  sta $0104,y
  sta $010C,y
  xba
  lsr a
  bcc $DFA2
  named $DF9C
  lda $F1
  ora #$44
  sta $F1
  named $DFA2
  rts

; Record values: bytes 2 and 3 of the same records. Bit 6 of A swaps the
; rows, bit 7 swaps the common bytes DB:$00D0 and DB:$00D1 (through $00D2)
; and with D+$8C decides whether the columns swap; Z set at entry takes the
; shared tail at $E088 instead.
  named $DFA3
  beq $DFF0
  named $DFA5
  asl a
  bpl $DFAB
  named $DFA8
  jmp $E019
  named $DFAB
  rol a
  and #$01
  beq $DFC8
  named $DFB0
  lda a:$00D0
  sta a:$00D2
  lda a:$00D1
  sta a:$00D0
  lda a:$00D2
  sta a:$00D1
  lda $8C
  beq $DFF3
  named $DFC6
  bra $DFCC
  named $DFC8
  lda $8C
  bne $DFF3
  named $DFCC
  lda $F0
  sta $0102,y
  inc a
  inc a
  sta $0106,y
  inc a
  inc a
  sta $010A,y
  inc a
  inc a
  sta $010E,y
  lda a:$00D0
  sta $0103,y
  sta $0107,y
  sta $010B,y
  sta $010F,y
  named $DFEF
  rts
  named $DFF0
  jmp $E088
  named $DFF3
  lda $F0
  sta $0106,y
  inc a
  inc a
  sta $0102,y
  inc a
  inc a
  sta $010E,y
  inc a
  inc a
  sta $010A,y
  lda a:$00D1
  ora #$40
  sta $0103,y
  sta $0107,y
  sta $010B,y
  sta $010F,y
  named $E018
  rts
  named $E019
  rol a
  and #$01
  beq $E036
  named $E01E
  lda a:$00D0
  sta a:$00D2
  lda a:$00D1
  sta a:$00D0
  lda a:$00D2
  sta a:$00D1
  lda $8C
  beq $E060
  named $E034
  bra $E03A
  named $E036
  lda $8C
  bne $E060
  named $E03A
  lda $F0
  sta $010A,y
  inc a
  inc a
  sta $010E,y
  inc a
  inc a
  sta $0102,y
  inc a
  inc a
  sta $0106,y
  lda #$80
  ora a:$00D0
  sta $0103,y
  sta $0107,y
  sta $010B,y
  sta $010F,y
  named $E05F
  rts
  named $E060
  lda $F0
  sta $010E,y
  inc a
  inc a
  sta $010A,y
  inc a
  inc a
  sta $0106,y
  inc a
  inc a
  sta $0102,y
  lda a:$00D1
  ora #$40
  ora #$80
  sta $0103,y
  sta $0107,y
  sta $010B,y
  sta $010F,y
  named $E087
  rts

; The shared tail: with an 8-bit accumulator $E0 into byte 1 of the four
; records; with a 16-bit one the same bytes read LDA #$99E0, ORA ($01,X) and
; three word stores from byte 1 of record 1.
  named $E088
  lda #$E0
  sta $0101,y
  sta $0105,y
  sta $0109,y
  sta $010D,y
  named $E096
  rts

; The high byte of the 16-bit A, extended with the sign the N flag gives.
.a16
  named $E097
  bpl $E09E
  named $E099
  xba
  ora #$FF00
  named $E09D
  rts
  named $E09E
  xba
  and #$00FF
  named $E0A2
  rts
.a8

; ---------------------------------------------------------------------------
; The word-run decoder: command bytes at DB:Y (opcode in the high nibble,
; count in the low one) become 16-bit words at D+X, falling from D+$051A
; when D+$8C is nonzero, rising from D+$0500 when it is zero. The initial
; high byte is D+$84 OR D+$85 (with $40 when falling). Each mode has its own
; step and sixteen-word table; every handler that goes on jumps back to it.
  named $E0A3
  lda $8C
  bne $E0AA
  named $E0A7
  jmp $E19B
  named $E0AA
  lda #$40
  ora $84
  ora $85
  sta $F2
  sta $F4
  sta $83
  lda #$00
  sta $F3
  xba
  ldx #$051A
  named $E0BE
  lda a:$0000,y
  and #$F0
  lsr a
  lsr a
  lsr a
  stx $F7
  tax
  lda a:$0000,y
  iny
  and #$0F
  sta $F0
  named $E0D1
  jmp ($E0D4,x)
  named $E0D4
  .word $E0F4, $E106, $E117, $E169, $E186, $E139, $E14E, $E0F6
  .word $E0F6, $E0F6, $E0F6, $E0F6, $E0F6, $E0F6, $E0F6, $E0F6

; Falling: 0 toggles bit 6 of the high byte (n = 0 ends the stream), 1 and
; 2 fill (2 then moves the pointer up by $38), 3 and 4 store rising runs,
; 5 literal bytes under the high byte, 6 a falling run; 7-15 end.
  named $E0F4
  bne $E0F7
  named $E0F6
  rts
  named $E0F7
  ldx $F7
  lda $83
  eor #$40
  sta $83
  sta $F2
  sta $F6
  jmp $E0BE
  named $E106
  ldx $F7
  sty $F7
  ldy $F3
  named $E10C
  sty $00,x
  dex
  dex
  dec a
  bne $E10C
  named $E113
  ldy $F7
  bra $E0BE
  named $E117
  ldx $F7
  cmp #$00
  beq $E12A
  named $E11D
  sty $F7
  ldy $F3
  named $E121
  sty $00,x
  dex
  dex
  dec a
  bne $E121
  named $E128
  ldy $F7
  named $E12A
  rep #$20
.a16
  clc
  txa
  adc #$0038
  tax
  lda #$0000
  sep #$20
.a8
  bra $E0BE
  named $E139
  ldx $F7
  named $E13B
  lda $83
  sta $01,x
  dex
  lda a:$0000,y
  iny
  sta $01,x
  dex
  dec $F0
  bne $E13B
  named $E14B
  jmp $E0BE
  named $E14E
  ldx $F7
  lda a:$0000,y
  iny
  sta $F1
  sty $F7
  ldy $F1
  lda $F0
  named $E15C
  sty $00,x
  dey
  dex
  dex
  dec a
  bne $E15C
  named $E164
  ldy $F7
  jmp $E0BE
  named $E169
  ldx $F7
  lda a:$0000,y
  iny
  sta $F1
  sty $F7
  ldy $F1
  lda $F0
  named $E177
  sty $00,x
  iny
  dex
  dex
  dec a
  bne $E177
  named $E17F
  sty $F5
  ldy $F7
  jmp $E0BE
  named $E186
  ldx $F7
  sty $F7
  ldy $F5
  named $E18C
  sty $00,x
  iny
  dex
  dex
  dec a
  bne $E18C
  named $E194
  sty $F5
  ldy $F7
  jmp $E0BE

; Rising: the same set-up without bit 6, from D+$0500.
  named $E19B
  lda #$00
  ora $84
  ora $85
  sta $F2
  sta $F4
  sta $83
  lda #$00
  sta $F3
  xba
  ldx #$0500
  named $E1AF
  lda a:$0000,y
  and #$F0
  lsr a
  lsr a
  lsr a
  stx $F7
  tax
  lda a:$0000,y
  iny
  and #$0F
  sta $F0
  named $E1C2
  jmp ($E1C5,x)
  named $E1C5
  .word $E1E5, $E1F7, $E208, $E23F, $E25C, $E210, $E224, $E1E7
  .word $E1E7, $E1E7, $E1E7, $E1E7, $E1E7, $E1E7, $E1E7, $E1E7

; Rising handlers: as the falling ones, but 2 fills through the code of 1
; and moves nothing more, and 5 stores each word's low byte first.
  named $E1E5
  bne $E1E8
  named $E1E7
  rts
  named $E1E8
  ldx $F7
  lda $83
  eor #$40
  sta $83
  sta $F2
  sta $F6
  jmp $E1AF
  named $E1F7
  ldx $F7
  named $E1F9
  sty $F7
  ldy $F3
  named $E1FD
  sty $00,x
  inx
  inx
  dec a
  bne $E1FD
  named $E204
  ldy $F7
  bra $E1AF
  named $E208
  ldx $F7
  cmp #$00
  bne $E1F9
  named $E20E
  bra $E1AF
  named $E210
  ldx $F7
  named $E212
  lda a:$0000,y
  iny
  sta $00,x
  inx
  lda $83
  sta $00,x
  inx
  dec $F0
  bne $E212
  named $E222
  bra $E1AF
  named $E224
  ldx $F7
  lda a:$0000,y
  iny
  sta $F1
  sty $F7
  ldy $F1
  lda $F0
  named $E232
  sty $00,x
  dey
  inx
  inx
  dec a
  bne $E232
  named $E23A
  ldy $F7
  jmp $E1AF
  named $E23F
  ldx $F7
  lda a:$0000,y
  iny
  sta $F1
  sty $F7
  ldy $F1
  lda $F0
  named $E24D
  sty $00,x
  iny
  inx
  inx
  dec a
  bne $E24D
  named $E255
  sty $F5
  ldy $F7
  jmp $E1AF
  named $E25C
  ldx $F7
  sty $F7
  ldy $F5
  named $E262
  sty $00,x
  iny
  inx
  inx
  dec a
  bne $E262
  named $E26A
  sty $F5
  ldy $F7
  jmp $E1AF

; ---------------------------------------------------------------------------
; The strip buffer: a request in D+$DD blanks the two six-word rows at
; $7E:515A and $7E:519A (bit 7 clear) or copies rows of the program bank
; into them through the table at $E2A4 (bit 7 set, the low bits the index),
; then queues both rows for VRAM in the transfer list at $037F.
  named $E271
  lda a:$005B
  bne $E27A
  named $E276
  lda $DD
  bne $E27B
  named $E27A
  rts
  named $E27B
  lda a:$037D
  bne $E27A
  named $E280
  phd
  phb
  phk
  plb
  lda $DD
  bmi $E297
  named $E288
  ldx #$004A
  lda #$FF
  named $E28D
  sta f:$7E515A,x
  dex
  dex
  bpl $E28D
  named $E295
  bra $E2C4
  named $E297
  and #$7F
  sta $DD
  rep #$20
.a16
  and #$00FF
  tax
  named $E2A1
  jmp ($E2A4,x)
; Entry 0 is test data (the image has no word of its own here): the end of
; the request's own exit, which pulls DB and D and returns.
  named $E2A4
  .word $E301, $E2B5, $E2AA
  named $E2AA
  ldx #$519A
  ldy #$E331
  named $E2B0
  jsr $E304
  named $E2B3
  bra $E2C4
  named $E2B5
  ldx #$515A
  ldy #$E319
  named $E2BB
  jsr $E304
  named $E2BE
  ldx #$519A
  named $E2C1
  jsr $E304
  named $E2C4
  sep #$20
.a8
  stz $DD
  ldx #$4CAD
  stx $0380
  ldx #$4CCD
  stx $0388
  ldx #$515A
  stx $0382
  ldx #$519A
  stx $038A
  lda #$7E
  sta $0384
  sta $038C
  ldx #$000C
  stx $0385
  stx $038D
  lda #$7F
  sta $038F
  lda #$80
  sta $037D
  sta $037F
  sta $0387
  plb
  pld
  named $E303
  rts
; Six words from DB:Y to $7E:X.
.a16
  named $E304
  lda #$0006
  sta $DE
  named $E309
  lda a:$0000,y
  sta f:$7E0000,x
  iny
  iny
  inx
  inx
  dec $DE
  bne $E309
  named $E318
  rts
.a8
; Source rows A, B and C (test data: the image has no bytes of its own here).
  named $E319
  .byte $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $1A, $1B
  .byte $20, $21, $22, $23, $24, $25, $26, $27, $28, $29, $2A, $2B
  .byte $30, $31, $32, $33, $34, $35, $36, $37, $38, $39, $3A, $3B

; ---------------------------------------------------------------------------
; The state dispatcher: state byte D+$D0 (bit 7 set: table $E37F, else table
; $E365, each by twice the state minus one), idle while $005B or the
; transfer request $037D is set. The handler runs with DB = $7E and the
; caller's DB pushed; it pulls it before its return.
  named $E33D
  lda a:$005B
  bne $E3AA
  named $E342
  lda $D0
  beq $E3AA
  named $E346
  lda a:$037D
  bne $E3AA
  named $E34B
  phb
  lda #$7E
  pha
  plb
  stz $D6
  lda #$00
  xba
  lda $D0
  bpl $E35F
  named $E359
  dec a
  asl a
  tax
  named $E35C
  jmp ($E37F,x)
  named $E35F
  dec a
  asl a
  tax
  named $E362
  jmp ($E365,x)
  named $E365
  .word $E912, $E921, $E930
; Words past the table's three (test data: the image has no words of its own
; here): the pull of DB and return at $E3A9.
  .word $E3A9, $E3A9, $E3A9, $E3A9, $E3A9, $E3A9, $E3A9, $E3A9, $E3A9, $E3A9
  named $E37F
  .word $E6A3, $E6A3, $E6A3, $E6AE, $E6AE, $E6AE, $E6B9, $E6B9, $E6B9, $E6C4
  .word $E6CF, $E4A6, $E5A3

; ---------------------------------------------------------------------------
; The sprite-group step (its first two bytes are the table's last word):
; groups A and C move apart 8 a call while D+$DA is negative, D+$DA then
; counts up to $50, then group B rises $18 a call and groups A and C part
; $18 until group B reaches $D0, when all eighteen sprites are hidden.
  named $E399
  lda $D2
  bne $E3C4
  named $E39D
  lda $DA
  bmi $E3AB
  named $E3A1
  inc $DA
  cmp #$50
  bne $E3A9
  named $E3A7
  inc $D2
  named $E3A9
  plb
  named $E3AA
  rts
  named $E3AB
  inc $DA
  rep #$20
.a16
  lda $D3
  sec
  sbc #$0008
  sta $D3
  lda $D7
  clc
  adc #$0008
  sta $D7
  sep #$20
.a8
  jmp $E456
  named $E3C4
  rep #$20
.a16
  lda $D5
  sec
  sbc #$0018
  sta $D5
  cmp #$00D0
  bne $E416
  named $E3D3
  sep #$20
.a8
  lda #$E0
  sta $0121
  sta $0125
  sta $0129
  sta $012D
  sta $0131
  sta $0135
  sta $0139
  sta $013D
  sta $0141
  sta $0145
  sta $0149
  sta $014D
  sta $0151
  sta $0155
  sta $0159
  sta $015D
  sta $0161
  sta $0165
  lda #$80
  sta a:$0047
  stz $D0
  plb
  named $E415
  rts
.a16
  named $E416
  lda $D7
  clc
  adc #$0018
  sta $D7
  lda $D3
  sec
  sbc #$0018
  sta $D3
  sep #$20
.a8
  bne $E440
  named $E42A
  lda #$BB
  sta $0302
  lda #$AB
  sta $0303
  lda #$EE
  sta $0305
  lda #$0E
  tsb $0306
  bra $E456
  named $E440
  bpl $E456
  named $E442
  lda #$FF
  sta $0302
  lda #$AF
  sta $0303
  lda #$FF
  sta $0305
  lda #$0F
  tsb $0306

; The write-out of the three positions: group A's and C's X bytes, group
; B's Y bytes, the OAM upload request; then the pull of the dispatcher's
; saved DB.
  named $E456
  lda $D3
  sta $0124
  sta $012C
  sta $0134
  sec
  sbc #$10
  sta $0120
  sta $0128
  sta $0130
  lda $D5
  sta $0139
  sta $013D
  clc
  adc #$10
  sta $0141
  sta $0145
  adc #$10
  sta $0149
  sta $014D
  lda $D7
  sta $0154
  sta $015C
  sta $0164
  sec
  sbc #$10
  sta $0150
  sta $0158
  sta $0160
  pha
  lda #$80
  sta a:$0047
  pla
  plb
  named $E4A5
  rts

; ---------------------------------------------------------------------------
; The sprite-group set-ups (the dispatcher's states $8C and $8D): positions,
; step counter, phase flag and the next state in the direct page, then the
; fixed coordinates, tiles and attributes of OAM entries 8-25 and their size
; bits, then the write-out of the positions at $E456. The image gives no
; bytes of its own here: the order and widths of the stores are test data
; that keep each routine's size (253 and 256 bytes), its stores and its
; final A = $0A and X = $AAAA.
  named $E4A6
  lda #$0C
  sta $D0
  lda #$FC
  sta $DA
  stz $D2
  ldx #$0080
  stx $D3
  stx $D7
  ldx #$0060
  stx $D5
; Group A: each value loaded once for all the bytes that take it.
  lda #$60
  sta $0121
  sta $0125
  lda #$C0
  sta $0122
  sta $0126
  lda #$37
  sta $0123
  sta $012B
  sta $0133
  lda #$77
  sta $0127
  sta $012F
  sta $0137
  lda #$70
  sta $0129
  sta $012D
  lda #$C2
  sta $012A
  sta $012E
  lda #$80
  sta $0131
  sta $0135
  lda #$C4
  sta $0132
  sta $0136
; Group B: X bytes, then the tile and attribute pairs as words through X.
  lda #$70
  sta $0138
  sta $0140
  sta $0148
  lda #$80
  sta $013C
  sta $0144
  sta $014C
  ldx #$37C6
  stx $013A
  ldx #$37C8
  stx $013E
  ldx #$37CA
  stx $0142
  ldx #$37CC
  stx $0146
  ldx #$B7C6
  stx $014A
  ldx #$B7C8
  stx $014E
; Group C: Y bytes, attributes, tiles.
  lda #$60
  sta $0151
  sta $0155
  lda #$70
  sta $0159
  sta $015D
  lda #$80
  sta $0161
  sta $0165
  lda #$37
  sta $0153
  lda #$77
  sta $0157
  lda #$37
  sta $015B
  lda #$77
  sta $015F
  lda #$B7
  sta $0163
  lda #$F7
  sta $0167
  lda #$CE
  sta $0152
  sta $0156
  lda #$E0
  sta $015A
  sta $015E
  lda #$CE
  sta $0162
  sta $0166
; Sizes in the high table; $0306 keeps its upper four bits.
  ldx #$AAAA
  stx $0302
  stx $0304
  lda $0306
  and #$F0
  sta $0306
  lda #$0A
  tsb $0306
  jmp $E456

; The same for state $8D, with the second sprite set.
  named $E5A3
  lda #$0D
  sta $D0
  lda #$FE
  sta $DA
  stz $D2
  ldx #$0080
  stx $D3
  stx $D7
  ldx #$0060
  stx $D5
; Group A: each value loaded once for all the bytes that take it.
  lda #$60
  sta $0121
  sta $0125
  lda #$C6
  sta $0122
  sta $0132
  lda #$37
  sta $0123
  sta $0127
  sta $012B
  sta $012F
  lda #$C8
  sta $0126
  sta $0136
  lda #$70
  sta $0129
  sta $012D
  lda #$CA
  sta $012A
  lda #$CC
  sta $012E
  lda #$80
  sta $0131
  sta $0135
  lda #$B7
  sta $0133
  sta $0137
; Group B the same way.
  lda #$70
  sta $0138
  sta $0140
  sta $0148
  lda #$EE
  sta $013A
  sta $013E
  sta $0142
  sta $0146
  sta $014A
  sta $014E
  lda #$37
  sta $013B
  sta $013F
  sta $0143
  sta $0147
  sta $014B
  sta $014F
  lda #$80
  sta $013C
  sta $0144
  sta $014C
; Group C: Y bytes, attributes, tiles.
  lda #$60
  sta $0151
  sta $0155
  lda #$70
  sta $0159
  sta $015D
  lda #$80
  sta $0161
  sta $0165
  lda #$37
  sta $0153
  lda #$77
  sta $0157
  lda #$37
  sta $015B
  lda #$77
  sta $015F
  lda #$B7
  sta $0163
  lda #$F7
  sta $0167
  lda #$CE
  sta $0152
  sta $0156
  lda #$E0
  sta $015A
  sta $015E
  lda #$CE
  sta $0162
  sta $0166
; Sizes in the high table; $0306 is built from the tile byte still in A ($CE AND $C0).
  ldx #$AAAA
  stx $0302
  stx $0304
  and #$C0
  sta $0306
  lda #$0A
  tsb $0306
  jmp $E456


; ---------------------------------------------------------------------------
; The five starts of a bank-08 stream (the dispatcher's states $81-$8B):
; each sets the attribute byte D+$DA and D+$DC and the first output address,
; then the shared set-up at $E6DA takes the stream's offset from the table
; whose offset is the word at $08:8016 and runs into the step.
.macro stream_start attr, out
  lda #attr
  sta $DA
  sta $DC
  ldy #out
  bra $E6DA
.endmacro
  at $E6A3
  named $E6A3
  stream_start $24, $5258
  named $E6AE
  stream_start $28, $5258
  named $E6B9
  stream_start $34, $5258
  named $E6C4
  stream_start $34, $5250
  named $E6CF
  stream_start $34, $538E
  named $E6DA
  sty $D3
  stz $D0
  rep #$20
.a16
  clc
  txa
  adc f:$088016
  tax
  lda f:$080000,x
  tax
  lda #$0000
  sep #$20
.a8

; The bank-08 command stream. A command byte's low nibble goes to $D5, its
; high nibble picks the handler; every handler ends in a copy of this step.
  named $E6F1
  lda f:$080000,x
  and #$0F
  sta $D5
  lda f:$080000,x
  inx
  stx $D7
  and #$F0
  lsr a
  lsr a
  lsr a
  tax
  named $E706
  jmp ($E72F,x)

; End of a stream: post the transfer request and return to whoever started
; the stream (its starter pushed the caller's data bank).
  named $E709
  ldx #$4D20
  stx $0380
  ldx #$5240
  stx $0382
  lda #$7E
  sta $0384
  ldx #$0300
  stx $0385
  lda #$7F
  sta $0387
  lda #$80
  sta $037D
  sta $037F
  plb
  named $E72E
  rts

  named $E72F
  .word $E709, $E8ED, $E870, $E843, $E810, $E7DD, $E7E1, $E847
  .word $E814, $E8C6, $E8A7, $E797, $E79B, $E74F, $E753, $E884

; The run handlers, two entries each: the second takes an attribute operand
; first and sets its bits in D+$DA. Both end with D+$DA back at the base
; D+$DC. $E74F/$E753: a falling run, the marker word ($6F under the run's
; high byte) and one more word; $E797/$E79B: a word, the marker and a rising
; run; $E7DD/$E7E1: a falling run.
.macro run_entries common
  ldx $D7
  bra common
  ldx $D7
  lda f:$080000,x
  inx
  tsb $DA
.endmacro
.macro run_operand
  lda f:$080000,x
  sta $D9
  inx
  stx $D7
  ldx $D5
  rep #$20
.a16
  lda $D9
.endmacro
.macro run_end
  lda #$0000
  sep #$20
.a8
  ldx $D7
  lda $DC
  sta $DA
  jmp $E6F1
.endmacro
  named $E74F
  run_entries $E75C
  named $E75C
  lda #$6F
  sta $DB
  run_operand
.a16
  named $E76F
  sta a:$0000,y
  dec a
  iny
  iny
  dex
  bne $E76F
  named $E778
  sta $D9
  lda $DA
  xba
  sta a:$0000,y
  iny
  iny
  lda $D9
  sta a:$0000,y
  iny
  iny
  run_end
  named $E797
  run_entries $E7A4
  named $E7A4
  lda #$6F
  sta $DB
  run_operand
.a16
  sta a:$0000,y
  lda $DA
  xba
  iny
  iny
  sta a:$0000,y
  iny
  iny
  lda $D9
  named $E7C6
  inc a
  sta a:$0000,y
  iny
  iny
  dex
  bne $E7C6
  named $E7CF
  run_end
  named $E7DD
  run_entries $E7EA
  named $E7EA
  run_operand
.a16
  named $E7F9
  sta a:$0000,y
  dec a
  iny
  iny
  dex
  bne $E7F9
  named $E802
  run_end
