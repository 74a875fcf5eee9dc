; Bank 01 of the reconstructed guest image, $B000-$BFFF: the save-RAM record
; update behind slot $8039, the tables the code of $A000-$AFFF reads, and the
; state machine on the direct page $0C00 that slot $802D runs one step of
; per call: its level dispatchers and jump tables, the set-up, selector,
; closing and buffer steps of its pages, the save-RAM format step, the
; rewrite of the save-RAM records, the gateway calls and the record passes.
;
; Sections, in file order: The save-RAM record update behind slot $8039; The
; root of the state machine and its level dispatchers; Selector, countdown and
; closing steps, and the save-RAM format step; The record page and the slot
; page; The steps of $EA2F and $EAD5; Root entries 6 and 7 and the choice
; state's ways; Gateway calls and the record marks; Root entry 2 and the slot
; list page.

.include "guest.inc"

.segment "GUEST01B"
.org $B000
.a8
.i16

; The end of the six-byte walk of $AFDA, whose code starts at $AFDA.
  bpl $AFF3
  named $B002
  lda a:$0C74
  bmi $B008
  named $B007
  rts
  named $B008
  jsr $AE0C
  named $B00B
  bne $AFE0
  named $B00D
  rts

; ---------------------------------------------------------------------------
; The save-RAM record update behind slot $8039.

; Save-RAM record update behind slot $8039.
  at $B00E
  lda a:$0607
  cmp #$02
  bne $B016
  named $B015
  rtl
  named $B016
  phb
  phk
  plb
  lda #$00
  xba
  lda #$00
  tcd
  named $B01F
  jsr $AD3A
  named $B022
  stx $D2
  named $B024
  jsr $AD69
  named $B027
  bne $B084
  named $B029
  lda #$03
  ldx $D2
  named $B02D
  jsr $AD85
  named $B030
  lda f:$700004,x
  sec
  sbc a:$0600
  bcs $B042
  named $B03A
  lda a:$0600
  inc a
  sta f:$700004,x
  named $B042
  jsr $AF64
  named $B045
  ldx $D2
  named $B047
  jsr $AD8A
  named $B04A
  lda a:$0601
  ldx #$0E00
  stx $D6
  named $B052
  jsr $AD52
  named $B055
  stx $D2
  named $B057
  jsr $AD69
  named $B05A
  bne $B084
  named $B05C
  ldx $D2
  lda #$03
  named $B060
  jsr $AD85
  named $B063
  stz a:$0C74
  named $B066
  jsr $AFB9
  named $B069
  ldx $D2
  named $B06B
  jsr $AD8A
  named $B06E
  lda #$80
  sta a:$0C00
  sta a:$0C74
  named $B076
  jsr $A476
  named $B079
  lda $DA
  sta a:$0616
  stz a:$0C74
  stz a:$0C00
  named $B084
  plb
  named $B085
  rtl

; Test data: the constants of the split at $A724 and the weights of $A75A
; (10, 100, 1000, 10000, so that the split gives decimal digits).
  at $B086
  .word $000A, $0064, $03E8, $2710
; Test data: the digit table of the state-6 step, four digits for each of the
; slots 0-6 (0-9, with 9s and 5s so that sums reach and pass 10).
  at $B08E
  .byte 5, 0, 9, 1,  1, 2, 3, 4,  9, 9, 9, 9,  0, 0, 0, 0
  .byte 5, 5, 5, 5,  7, 3, 1, 8,  2, 6, 4, 0
; Test data: the five digits that state $1A draws at $7E:54B2.
  named $B0AA
  .byte 4, 0, 7, 0, 2, 1
; Test data: the two six-digit numbers the step $A1BF adds (by $A210).
  named $B0B0
  .byte 3, 0, 0, 0, 0, 0
  named $B0B6
  .byte 9, 9, 1, 0, 0, 0
; Test data: the four six-digit records that $A96E chooses from.
  at $B0BC
  .byte 1, 0, 0, 0, 0, 0,  5, 2, 0, 0, 0, 0,  0, 0, 1, 0, 0, 0,  9, 9, 9, 9, 9, 0
; Test data: the thresholds of $AAC2 and $AAD9, ascending, the last above
; every value of $0614 the tests use.
  at $B0E2
  .word $0010, $0020, $0030, $0100, $1000, $8000, $FFFF

; ---------------------------------------------------------------------------
; The root of the state machine and its level dispatchers.

; The root of the state machine, far-called through slot $802D: DB = $01
; (the caller's pushed), D = $0C00, the early end of $AB1E, then one step
; by the state byte $0C00 (bit 7: restart, the five state words cleared).
  at $B0F0
  phb
  phk
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  named $B0F9
  jsr $AB1E
  named $B0FC
  lda $00
  bmi $B104
  named $B100
  bne $B115
  named $B102
  plb
  named $B103
  rtl
  named $B104
  and #$7F
  sta $00
  ldx #$0000
  stx $01
  stx $03
  stx $05
  stx $07
  stx $09
  named $B115
  xba
  lda #$00
  xba
  tax
  named $B11A
  jmp ($B11D,x)

; The root table: by the state byte $0C00 (bit 7 cleared).
  at $B11D
  .word $9D90, $B12D, $BB48, $DA7C, $DB67, $9D90, $B80B, $B81C

; First level: by the word at $0C01.
  named $B12D
  ldx $01
  named $B12F
  jmp ($B132,x)
  named $B132
  .word $B138, $BB61, $B8A3

; Second level: by the word at $0C03.
  named $B138
  ldx $03
  named $B13A
  jmp ($B13D,x)
  named $B13D
  .word $B14D, $C739, $B20E, $C739, $C8E9, $B24C, $B389, $B5C3

; Set-up step: the choice of $07E0 from the save-RAM count, then the
; picture built by seventeen calls and the wait byte set.
  named $B14D
  stz $20
  lda a:$07E9
  bne $B159
  named $B154
  lda a:$07FF
  bne $B165
  named $B159
  ldx #$8080
  stx a:$07E2
  stx a:$07E4
  stx a:$07E6
  named $B165
  lda #$80
  sta a:$07E7
  lda a:$07E9
  bne $B18A
  named $B16F
  lda f:$700005
  beq $B18A
  named $B175
  ldx #$0000
  stx $21
  cmp #$08
  beq $B182
  named $B17E
  lda #$01
  bra $B191
  named $B182
  lda #$01
  sta $20
  lda #$01
  bra $B191
  named $B18A
  ldx #$0101
  stx $21
  lda #$00
  named $B191
  sta a:$07E0
  named $B194
  jsr $CA71
  named $B197
  ldx #$0002
  stx $14
  ldx #$0356
  stx $47
  ldx #$000B
  stx $40
  named $B1A6
  jsl $00FFA3
  named $B1AA
  jsr $DA44
  named $B1AD
  jsr $D36D
  named $B1B0
  jsr $DA39
  named $B1B3
  lda #$00
  named $B1B5
  jsr $D1FC
  named $B1B8
  jsr $CB3F
  named $B1BB
  ldx #$5994
  ldy #$000C
  named $B1C1
  jsr $CBA8
  named $B1C4
  ldx #$0190
  ldy #$01AE
  named $B1CA
  jsr $D70C
  named $B1CD
  ldx $47
  stx a:$00D0
  named $B1D2
  jsr $CC79
  named $B1D5
  lda a:$07E0
  sta $70
  named $B1DA
  jsr $CB25
  named $B1DD
  ldy $0E
  sty a:$00D0
  ldy #$0010
  named $B1E5
  jsr $CC01
  named $B1E8
  jsr $CA9D
  named $B1EB
  lda a:$07E0
  sta $10
  ldx #$6754
  stx $52
  named $B1F5
  jsr $CAAE
  named $B1F8
  jsr $DA26
  named $B1FB
  lda #$17
  sta a:$0760
  named $B200
  jsr $D774
  named $B203
  jsr $D79C
  named $B206
  lda #$02
  sta a:$0040
  named $B20B
  jmp $C740

; ---------------------------------------------------------------------------
; Selector, countdown and closing steps, and the save-RAM format step.

; Selector step: 1 or 8 ends it, 9 moves the choice of $07E0.
  named $B20E
  jsr $D8F7
  named $B211
  cmp #$01
  beq $B21F
  named $B215
  cmp #$08
  beq $B21F
  named $B219
  cmp #$09
  beq $B227
  named $B21D
  bra $B24A
  named $B21F
  lda #$E2
  named $B221
  jsr $DA16
  named $B224
  jmp $C747
  named $B227
  lda a:$07E0
  sta $10
  named $B22C
  jsr $CA16
  named $B22F
  lda $10
  sta a:$07E0
  named $B234
  jsr $CAAE
  named $B237
  lda $4B
  bpl $B24A
  named $B23B
  ldx #$8080
  stx a:$07E2
  stx a:$07E4
  ldx #$0080
  stx a:$07E6
  named $B24A
  plb
  named $B24B
  rtl

; Third level under $0C03 = 10: by the word at $0C05.
  named $B24C
  ldx $05
  named $B24E
  jmp ($B251,x)
  named $B251
  .word $DDD8, $C758, $B25B, $C758, $C946

; The countdown of $0C1C with the byte swap, then the step table $E9F0.
  named $B25B
  dec $1C
  bne $B274
  named $B25F
  lda $1D
  xba
  lda a:$0105
  sta $1D
  xba
  sta a:$0105
  lda #$10
  sta $1C
  lda #$80
  sta a:$0047
  named $B274
  ldx $07
  named $B276
  jmp ($E9F0,x)

; Step: waits for the selector 2.
  named $B279
  jsr $D8F7
  named $B27C
  cmp #$02
  beq $B282
  named $B280
  plb
  named $B281
  rtl
  named $B282
  lda #$E8
  named $B284
  jsr $DA0F
  named $B287
  lda #$05
  sta $78
  named $B28B
  jmp $C784

; Step: six runs of nine words $022F, then the request record by $0C1F.
  named $B28E
  stz $1A
  lda #$A8
  sta a:$0104
  lda #$80
  sta a:$0047
  rep #$20
.a16
  lda #$022F
  ldx #$0010
  named $B2A2
  sta f:$7E58AA,x
  sta f:$7E58EA,x
  sta f:$7E60AA,x
  sta f:$7E60EA,x
  sta f:$7E68AA,x
  sta f:$7E68EA,x
  dex
  dex
  bpl $B2A2
  named $B2BE
  sep #$20
.a8
  lda $1F
  beq $B2CD
  named $B2C4
  cmp #$01
  beq $B2D2
  named $B2C8
  ldx #$0047
  bra $B2D5
  named $B2CD
  ldx #$0037
  bra $B2D5
  named $B2D2
  ldx #$003F
  named $B2D5
  jsr $A001
  named $B2D8
  jmp $C784

; Step handler of the entries 17 and 46 of $EA2F: the byte $0100 stepped.
  named $B2DB
  jsr $D8F7
  named $B2DE
  cmp #$09
  beq $B2FD
  named $B2E2
  cmp #$01
  beq $B300
  named $B2E6
  cmp #$02
  beq $B2F0
  named $B2EA
  cmp #$08
  beq $B300
  named $B2EE
  plb
  named $B2EF
  rtl
  named $B2F0
  lda $17
  sta a:$0100
  named $B2F5
  lda #$E8
  named $B2F7
  jsr $DA0F
  named $B2FA
  jmp $C784
  named $B2FD
  jmp $B6FE
  named $B300
  lda a:$0100
  cmp $17
  beq $B319
  named $B307
  lda $07
  cmp #$5C
  bne $B311
  named $B30D
  lda #$E7
  bra $B313
  named $B311
  lda #$E2
  named $B313
  jsr $DA16
  named $B316
  jmp $C784
  named $B319
  lda #$E8
  named $B31B
  jsr $DA0F
  named $B31E
  jmp $C784

; Closing step of the step sequences.
  named $B321
  lda $03
  cmp #$0A
  beq $B343
  named $B327
  jsl $00FFA3
  named $B32B
  lda $05
  cmp #$0E
  beq $B34D
  named $B331
  jsr $CA9D
  named $B334
  lda a:$07E2
  sta $10
  ldx #$6754
  stx $52
  named $B33E
  jsr $CAAE
  named $B341
  bra $B34D
  named $B343
  lda $20
  sta a:$0101
  lda $21
  sta a:$0109
  named $B34D
  ldx #$000F
  named $B350
  jsr $A001
  named $B353
  stz $07
  named $B355
  lda #$17
  sta a:$0760
  lda #$80
  sta a:$0047
  plb
  named $B360
  rtl

; Guarded closing step: closes unless $0100 is back at D+$16.
  named $B361
  ldx #$000F
  named $B364
  jsr $A001
  named $B367
  ldx #$0000
  stx $32
  lda a:$0100
  cmp $16
  bne $B376
  named $B373
  jmp $C784
  named $B376
  jmp $B327

; Save-RAM format step.
  named $B379
  jsr $ABAD
  named $B37C
  jsr $ACB7
  named $B37F
  lda #$80
  sta a:$07E4
  stz $07
  named $B386
  jmp $C766

; Third level under $0C03 = 12: by the word at $0C05.
  named $B389
  ldx $05
  named $B38B
  jmp ($B38E,x)
  named $B38E
  .word $B398, $C758, $B4A6, $C758, $C91C

; ---------------------------------------------------------------------------
; The record page and the slot page.

; Set-up step of the record page.
  named $B398
  ldx #$0C00
  stx $0E
  named $B39D
  jsr $B3CD
  named $B3A0
  ldx #$0090
  ldy #$00AE
  named $B3A6
  jsr $D70C
  named $B3A9
  jsr $CA71
  named $B3AC
  ldx #$0007
  stx $14
  ldx #$0060
  stx $74
  named $B3B6
  lda #$07
  sta a:$0760
  named $B3BB
  jsl $00FFA3
  named $B3BF
  jsr $D774
  named $B3C2
  jsr $D79C
  named $B3C5
  lda #$02
  sta a:$0040
  named $B3CA
  jmp $C75F

; Buffer build of the record page (second entry at $B3F0).
  named $B3CD
  lda a:$07E4
  bpl $B3EA
  named $B3D2
  ldx #$0000
  stz a:$07E4
  named $B3D8
  lda f:$700006,x
  bne $B3EA
  named $B3DE
  inc a:$07E4
  inx
  cpx #$000A
  bne $B3D8
  named $B3E7
  stz a:$07E4
  named $B3EA
  jsr $D384
  named $B3ED
  jsr $CB3F
  named $B3F0
  ldx #$5800
  ldy #$0200
  named $B3F6
  jsr $CBA8
  named $B3F9
  lda #$02
  named $B3FB
  jsr $D1FC
  named $B3FE
  ldy #$000C
  ldx #$5894
  named $B404
  jsr $CBA8
  named $B407
  ldx #$0438
  stx $71
  ldx #$0140
  stx $73
  lda #$61
  ldx #$09C8
  named $B416
  jsr $D72E
  named $B419
  ldx #$0438
  stx $71
  ldx #$0140
  stx $73
  lda #$65
  ldx #$09E4
  named $B428
  jsr $D72E
  named $B42B
  ldx #$1800
  stx a:$00D4
  ldx #$0000
  stx $30
  named $B436
  jsr $CDB8
  named $B439
  lda $30
  clc
  adc #$08
  sta $30
  cmp #$40
  bne $B436
  named $B444
  ldx #$0000
  stx $3A
  stx $30
  ldx #$01CC
  stx $32
  named $B450
  jsr $D3F8
  named $B453
  ldx #$0200
  stx $3A
  ldx #$01E8
  stx $32
  ldx #$0020
  stx $30
  named $B462
  jsr $D3F8
  named $B465
  jsr $E5AE
  named $B468
  ldx #$0009
  named $B46B
  lda f:$700006,x
  eor #$01
  sta $20,x
  dex
  bpl $B46B
  named $B476
  ldx #$0000
  stx a:$00D0
  ldx #$019E
  stx a:$00D2
  named $B482
  jsr $CE33
  named $B485
  ldx #$0200
  stx a:$00D0
  ldx #$01BA
  stx a:$00D2
  named $B491
  jsr $CE33
  named $B494
  lda a:$07E4
  asl a
  asl a
  asl a
  sta $30
  stz $31
  ldx $0E
  stx a:$00D4
  named $B4A3
  jmp $CDB8

; Step of the record page: selector 2 leaves, 8 or 1 takes the record, 9
; moves the cursor through the groups of four.
  named $B4A6
  jsr $D8F7
  named $B4A9
  cmp #$09
  beq $B4BB
  named $B4AD
  cmp #$08
  beq $B4C6
  named $B4B1
  cmp #$01
  beq $B4C6
  named $B4B5
  cmp #$02
  beq $B4BE
  named $B4B9
  plb
  named $B4BA
  rtl
  named $B4BB
  jmp $B4E5
  named $B4BE
  lda #$E8
  named $B4C0
  jsr $DA0F
  named $B4C3
  jmp $E0C3
  named $B4C6
  lda #$E2
  named $B4C8
  jsr $DA16
  named $B4CB
  jsr $D191
  named $B4CE
  ldx a:$00D2
  lda f:$70007E,x
  sta a:$0609
  lda f:$70007F,x
  sta a:$060A
  named $B4DF
  jsr $D972
  named $B4E2
  jmp $C766
  named $B4E5
  lda a:$07E4
  sta $10
  sta $11
  lda a:$07E4
  ora #$03
  sta $14
  lda a:$07E4
  and #$FC
  sta $12
  named $B4FA
  jsr $CAEA
  named $B4FD
  xba
  lda $10
  sta a:$07E4
  xba
  cmp #$00
  beq $B581
  named $B508
  lda a:$0092
  cmp #$02
  beq $B515
  named $B50F
  cmp #$01
  beq $B515
  named $B513
  plb
  named $B514
  rtl
  named $B515
  ldy #$0004
  lda #$00
  xba
  lda a:$07E4
  eor #$04
  and #$FC
  tax
  named $B523
  lda $20,x
  beq $B532
  named $B527
  inx
  dey
  bne $B523
  named $B52B
  lda #$E6
  named $B52D
  jsr $DA0F
  named $B530
  plb
  named $B531
  rtl
  named $B532
  lda a:$07E4
  and #$FC
  eor #$04
  sta $12
  lda a:$07E4
  eor #$04
  ora #$03
  sta $14
  lda #$00
  xba
  lda a:$07E4
  sta $11
  eor #$04
  sta a:$07E4
  tax
  lda $20,x
  beq $B581
  named $B556
  lda a:$07E4
  inc a
  inc a
  cmp #$09
  beq $B56F
  named $B55F
  cmp #$08
  beq $B56F
  named $B563
  cmp #$05
  beq $B56B
  named $B567
  cmp #$04
  bne $B571
  named $B56B
  lda #$04
  bra $B571
  named $B56F
  lda #$08
  named $B571
  sta a:$07E4
  lda #$08
  sta a:$0092
  lda a:$07E4
  sta $10
  named $B57E
  jmp $B4FA
  named $B581
  lda $11
  asl a
  asl a
  asl a
  sta $30
  stz $31
  ldx $0C
  stx a:$00D4
  named $B58F
  jsr $CDB8
  named $B592
  lda a:$07E4
  asl a
  asl a
  asl a
  sta $30
  stz $31
  ldx $0E
  stx a:$00D4
  named $B5A1
  jsr $CDB8
  named $B5A4
  ldx #$000F
  named $B5A7
  jsr $A001
  named $B5AA
  lda $4B
  bpl $B5BC
  named $B5AE
  ldx #$0080
  stx a:$07E6
  lda #$80
  sta a:$07E5
  sta a:$07E3
  named $B5BC
  lda #$E6
  named $B5BE
  jsr $DA0F
  named $B5C1
  plb
  named $B5C2
  rtl

; Third level under $0C03 = 14: by the word at $0C05.
  named $B5C3
  ldx $05
  named $B5C5
  jmp ($B5C8,x)
  named $B5C8
  .word $B5D8, $C758, $B661, $C758, $C957, $E595, $C758, $B6A9

; Set-up step of the slot page.
  named $B5D8
  stz a:$07E2
  named $B5DB
  jsr $D384
  named $B5DE
  jsl $00FFA3
  named $B5E2
  lda #$0E
  ldx #$8000
  named $B5E7
  jsl $018006
  named $B5EB
  ldy #$6000
  sty $2116
  ldy #$1801
  sty $4300
  named $B5F7
  jsr $DA68
  named $B5FA
  jsr $CA71
  named $B5FD
  ldx #$0001
  stx $14
  ldx #$0356
  stx $47
  ldx #$000A
  stx $40
  ldx #$0000
  stx $20
  lda #$0A
  named $B613
  jsr $D1FC
  named $B616
  jsr $CB3F
  named $B619
  ldx #$5800
  ldy #$0200
  named $B61F
  jsr $CBA8
  named $B622
  ldx #$0192
  ldy #$01AC
  named $B628
  jsr $D70C
  named $B62B
  jsr $E5AE
  named $B62E
  ldx $47
  stx a:$00D0
  named $B633
  jsr $CC79
  named $B636
  lda a:$07E2
  sta $70
  named $B63B
  jsr $CB25
  named $B63E
  ldy $0E
  sty a:$00D0
  ldy #$0010
  named $B646
  jsr $CC01
  named $B649
  jsr $CA9D
  named $B64C
  lda a:$07E2
  sta $10
  ldx #$6754
  stx $52
  named $B656
  jsr $CAAE
  named $B659
  lda #$17
  sta a:$0760
  named $B65E
  jmp $B3BF

; Fourth level under $0C05 = 4: the step table $EA2F by the word at $0C07.
  named $B661
  ldx $07
  named $B663
  jmp ($EA2F,x)

; ---------------------------------------------------------------------------
; The steps of $EA2F and $EAD5.

; Step 0 of $EA2F: the choice of $07E2.
  named $B666
  jsr $D8F7
  named $B669
  cmp #$09
  beq $B697
  named $B66D
  cmp #$01
  beq $B688
  named $B671
  cmp #$02
  beq $B67B
  named $B675
  cmp #$08
  beq $B688
  named $B679
  plb
  named $B67A
  rtl
  named $B67B
  lda #$E8
  named $B67D
  jsr $DA0F
  named $B680
  lda #$02
  sta a:$07E2
  named $B685
  jmp $C766
  named $B688
  lda #$E2
  named $B68A
  jsr $DA16
  named $B68D
  lda a:$07E2
  cmp #$01
  bne $B685
  named $B694
  jmp $C784
  named $B697
  lda a:$07E2
  sta $10
  named $B69C
  jsr $CA16
  named $B69F
  lda $10
  sta a:$07E2
  named $B6A4
  jsr $CAAE
  named $B6A7
  plb
  named $B6A8
  rtl

; Fourth level under $0C05 = 14: the step table $EAD5 by the word at $0C07.
  named $B6A9
  ldx $07
  named $B6AB
  jmp ($EAD5,x)

; Step 0 of $EAD5 (83 of $EA2F): the slot choice.
  named $B6AE
  jsr $D8F7
  named $B6B1
  cmp #$09
  beq $B6C3
  named $B6B5
  cmp #$01
  beq $B6DB
  named $B6B9
  cmp #$02
  beq $B6C6
  named $B6BD
  cmp #$08
  beq $B6DB
  named $B6C1
  plb
  named $B6C2
  rtl
  named $B6C3
  jmp $B4BB
  named $B6C6
  lda #$E8
  named $B6C8
  jsr $DA0F
  named $B6CB
  lda #$82
  sta a:$0049
  lda #$06
  sta $05
  lda #$80
  sta a:$07E2
  plb
  named $B6DA
  rtl
  named $B6DB
  lda #$E2
  named $B6DD
  jsr $DA16
  named $B6E0
  jmp $C784

; Step 100 of $EA2F (17 of $EAD5): the record choice, and the rewrite of the
; chosen record with the twenty records that name it.
  named $B6E3
  jsr $D8F7
  named $B6E6
  cmp #$09
  beq $B6FE
  named $B6EA
  cmp #$01
  beq $B6F8
  named $B6EE
  cmp #$02
  beq $B6FB
  named $B6F2
  cmp #$08
  beq $B6F8
  named $B6F6
  plb
  named $B6F7
  rtl
  named $B6F8
  jmp $B727
  named $B6FB
  jmp $B2F5
  named $B6FE
  lda a:$0092
  cmp #$02
  beq $B70B
  named $B705
  cmp #$01
  beq $B70B
  named $B709
  plb
  named $B70A
  rtl
  named $B70B
  lda #$E6
  named $B70D
  jsr $DA0F
  named $B710
  lda a:$0100
  cmp $17
  bne $B71B
  named $B717
  lda $16
  bra $B71E
  named $B71B
  clc
  adc $45
  named $B71E
  sta a:$0100
  sta a:$0108
  named $B724
  jmp $B355
  named $B727
  lda a:$0100
  cmp $16
  beq $B736
  named $B72E
  lda #$E8
  named $B730
  jsr $DA0F
  named $B733
  jmp $C784
  named $B736
  lda #$E7
  named $B738
  jsr $DA16
  named $B73B
  lda a:$07E4
  xba
  lda #$80
  named $B741
  jsr $D314
  named $B744
  rep #$21
.a16
  adc #$0100
  sta a:$00DC
  clc
  adc #$0080
  sta a:$00DE
  ldy #$0080
  sep #$20
.a8
  ldx a:$00DC
  lda #$00
  named $B75D
  sta f:$700000,x
  inx
  dey
  bne $B75D
  named $B765
  ldx a:$00DC
  named $B768
  jsr $AB7F
  named $B76B
  ldx a:$00DC
  named $B76E
  jsr $ACFB
  named $B771
  ldx a:$00DC
  lda a:$00D4
  sta f:$700001,x
  lda a:$00D5
  sta f:$700002,x
  ldx #$0600
  named $B785
  stx a:$00D2
  lda #$05
  named $B78A
  jsr $AD85
  named $B78D
  ldy #$000B
  named $B790
  lda f:$700011,x
  cmp a:$07E4
  bne $B7A1
  named $B799
  lda f:$700010
  sta f:$700011,x
  named $B7A1
  lda #$08
  named $B7A3
  jsr $ADAB
  named $B7A6
  dey
  bne $B790
  named $B7A9
  ldx a:$00D2
  named $B7AC
  jsr $AD8A
  named $B7AF
  lda #$80
  named $B7B1
  jsr $ADAB
  named $B7B4
  cpx #$1000
  bne $B785
  named $B7B9
  ldx #$0000
  stx a:$00D2
  lda #$05
  named $B7C1
  jsr $AD85
  named $B7C4
  lda #$00
  xba
  lda a:$07E4
  tax
  lda #$00
  sta f:$700006,x
  lda f:$700005
  dec a
  sta f:$700005
  bne $B7E1
  named $B7DC
  lda #$02
  sta a:$07E2
  named $B7E1
  lda #$80
  sta a:$07E4
  lda f:$700010
  inc a
  bne $B7EF
  named $B7ED
  lda #$80
  named $B7EF
  sta f:$700010
  ldx a:$00D2
  named $B7F6
  jsr $AD8A
  named $B7F9
  lda #$06
  sta $05
  stz $07
  lda #$07
  sta a:$0760
  lda #$82
  sta a:$0049
  plb
  named $B80A
  rtl

; ---------------------------------------------------------------------------
; Root entries 6 and 7 and the choice state's ways.

; Root entry 6: the state bytes set to 2, then the set-up step $BC82.
  named $B80B
  lda #$02
  sta $00
  sta $01
  sta $03
  named $B813
  jsr $DA39
  named $B816
  jsr $DA26
  named $B819
  jmp $BC82

; Root entry 7: the counter $07E5 stepped, the value of $D641, then $B12D or
; the closing sequence at $B8D1.
  named $B81C
  lda #$02
  sta $00
  lda #$04
  sta $01
  lda a:$0607
  bmi $B834
  named $B829
  lda a:$07E5
  cmp #$03
  beq $B834
  named $B830
  inc a
  sta a:$07E5
  named $B834
  jsr $D641
  named $B837
  cmp #$04
  bne $B83C
  named $B83B
  dec a
  named $B83C
  sta a:$00D4
  sta $14
  named $B841
  jsr $DA39
  named $B844
  jsr $DA26
  named $B847
  lda a:$07E9
  beq $B857
  named $B84C
  stz $01
  stz $03
  stz $05
  stz $07
  named $B854
  jmp $B12D
  named $B857
  jmp $B8D1

; The first and the third way of the choice state $C6EA (bank 01 $C000):
; the record page redrawn by $B9F2, $BA06 and $BA60, bit 1 of the cursor
; byte $10 cleared and bit 7 set, the upload of $D7A7; the third way fills
; the map at $7E:5000 with $00EF, sets the font base $74 = $0060, draws the
; page by $BA7E and $BA92 and, with bit 0 of $10 cleared, uploads ($D7A7) or
; with bit 7 set requests ($A001, X = $0017). Both close at $B86E: $0040 =
; 2, the countdown 8, then the arming exit $C75F.
  named $B85A
  jsr $B9F2
  named $B85D
  jsr $BA06
  named $B860
  jsr $BA60
  named $B863
  lda #$02
  trb $10
  lda #$80
  tsb $10
  named $B86B
  jsr $D7A7
  named $B86E
  lda #$02
  sta a:$0040
  lda #$08
  sta $78
  named $B877
  jmp $C75F
  named $B87A
  ldy #$00EF
  ldx #$5000
  named $B880
  jsr $D354
  named $B883
  ldx #$0060
  stx $74
  named $B888
  jsr $BA7E
  named $B88B
  jsr $BA92
  named $B88E
  lda #$01
  trb $10
  lda $10
  named $B894
  bmi $B89B
  named $B896
  jsr $D7A7
  named $B899
  bra $B86E
  named $B89B
  ldx #$0017
  named $B89E
  jsr $A001
  named $B8A1
  bra $B86E

; Fourth level under $0C01 = 4: by the word at $0C03.
  at $B8A3
  ldx $03
  named $B8A5
  jmp ($B8A8,x)
  named $B8A8
  .word $B8B4, $C739, $B9A2, $C7AA, $C739, $C9BB

; Its first step: the value of $D641 as the counter, then the closing
; sequence, which ends in $B915 or $B927.
  named $B8B4
  jsr $D641
  named $B8B7
  cmp #$04
  bne $B8BC
  named $B8BB
  dec a
  named $B8BC
  sta a:$00D4
  sta $14
  lda a:$07E0
  beq $B8CB
  named $B8C6
  lda a:$07E5
  bpl $B8D1
  named $B8CB
  lda a:$00D4
  sta a:$07E5
  named $B8D1
  jsr $D36D
  named $B8D4
  jsl $00FFA3
  named $B8D8
  jsr $CA71
  named $B8DB
  ldx #$0288
  stx $47
  ldx #$0000
  stx $20
  stx $22
  ldx #$000F
  stx $40
  stz $44
  lda $14
  cmp #$03
  beq $B8FB
  named $B8F4
  lda a:$07E5
  cmp #$03
  bne $B927
  named $B8FB
  ldy #$0003
  ldx a:$00D2
  named $B901
  lda f:$700010,x
  cmp #$40
  bne $B915
  named $B909
  inx
  dey
  bne $B901
  named $B90D
  lda f:$700080
  bne $B915
  named $B913
  bra $B927

; Closing routine: the counters at 3 go back to 2, then on into $B927.
  named $B915
  lda $14
  cmp #$03
  bne $B91D
  named $B91B
  dec $14
  named $B91D
  lda a:$07E5
  cmp #$03
  bne $B927
  named $B924
  dec a:$07E5
; The marks at D+$21-D+$23, the list 6 or 8 and the page drawn.
  named $B927
  ldy #$0006
  ldx $14
  cpx #$0003
  beq $B94C
  named $B931
  inx
  lda #$01
  named $B934
  sta $20,x
  inx
  cpx #$0004
  bne $B934
  named $B93C
  lda a:$00D4
  cmp #$03
  bne $B949
  named $B943
  lda f:$700080
  beq $B94C
  named $B949
  ldy #$0008
  named $B94C
  tya
  named $B94D
  jsr $D1FC
  named $B950
  ldx #$0000
  ldy #$0200
  named $B956
  jsr $CB57
  named $B959
  jsr $E5C5
  named $B95C
  ldx #$5800
  ldy #$0200
  ldx #$5800
  named $B965
  jsr $CBA8
  named $B968
  ldx #$018E
  ldy #$01B0
  named $B96E
  jsr $D70C
  named $B971
  jsr $E5AE
  named $B974
  ldx $47
  stx a:$00D0
  named $B979
  jsr $CC79
  named $B97C
  lda a:$07E5
  sta $70
  named $B981
  jsr $CB25
  named $B984
  ldy $0E
  sty a:$00D0
  ldy #$0010
  named $B98C
  jsr $CC01
  named $B98F
  jsr $CA9D
  named $B992
  lda a:$07E5
  sta $10
  ldx #$4F1C
  stx $52
  named $B99C
  jsr $CAAE
  named $B99F
  jmp $B1FB

; Selector step of $B8A3.
  named $B9A2
  jsr $D8F7
  named $B9A5
  cmp #$09
  beq $B9E0
  named $B9A9
  cmp #$01
  beq $B9C5
  named $B9AD
  cmp #$02
  beq $B9B7
  named $B9B1
  cmp #$08
  beq $B9C5
  named $B9B5
  plb
  named $B9B6
  rtl
  named $B9B7
  lda #$E8
  named $B9B9
  jsr $DA0F
  named $B9BC
  inc $44
  inc $03
  inc $03
  named $B9C2
  jmp $C747
  named $B9C5
  lda #$E2
  named $B9C7
  jsr $DA16
  named $B9CA
  jsr $DA31
  named $B9CD
  lda a:$07E5
  sta a:$0601
  asl a
  asl a
  sta a:$0600
  lda #$03
  sta a:$0602
  named $B9DD
  jmp $C74C
  named $B9E0
  lda a:$07E5
  sta $10
  named $B9E5
  jsr $CA16
  named $B9E8
  lda $10
  sta a:$07E5
  named $B9ED
  jsr $CAAE
  named $B9F0
  plb
  named $B9F1
  rtl

; ---------------------------------------------------------------------------
; Gateway calls and the record marks.

; Gateway calls: the slot picture of $FF93 and of $FF99, then the marks.
  named $B9F2
  jsl $00FF93
  named $B9F6
  lda #$84
  sta a:$0670
  lda #$81
  sta a:$0C80
  lda #$80
  sta a:$0047
  named $BA05
  rts

; Eight entries of the record selected by $0600, drawn row by row.
  named $BA06
  lda $12
  dec a
  xba
  lda #$80
  named $BA0C
  jsr $D314
  named $BA0F
  rep #$21
.a16
  adc #$0180
  sta $13
  sep #$20
.a8
  named $BA18
  jsr $D39B
  named $BA1B
  lda a:$0600
  ldx #$0600
  stx a:$00D6
  named $BA24
  jsr $AD52
  named $BA27
  stx a:$00D2
  lda #$08
  sta a:$00D1
  ldx #$5524
  stx a:$00DE
  ldx #$2C00
  stx $0D
  named $BA3A
  jsr $D3DD
  named $BA3D
  jsr $D54A
  named $BA40
  ldx a:$00DE
  stx a:$00DA
  ldx a:$00DC
  lda f:$700001,x
  bpl $BA54
  named $BA4F
  jsr $D4D1
  named $BA52
  bra $BA57
  named $BA54
  jsr $D47F
  named $BA57
  jsr $D513
  named $BA5A
  jsr $D6FA
  named $BA5D
  bne $BA3A
  named $BA5F
  rts

; The marks of the record selected by $0600 (the match loop at $CC27).
  named $BA60
  ldx #$561A
  stx a:$00DA
  named $BA66
  jsr $D52B
  named $BA69
  jsr $D28C
  named $BA6C
  lda a:$0600
  ldx #$0600
  stx a:$00D6
  named $BA75
  jsr $AD52
  named $BA78
  stx a:$00D2
  named $BA7B
  jmp $CC27

  named $BA7E
  jsl $00FF99
  named $BA82
  lda #$86
  sta a:$0670
  lda #$82
  sta a:$0C80
  lda #$80
  sta a:$0047
  named $BA91
  rts

; The record selected by $0601: its eight entries, its seven-byte field
; and its marks.
  named $BA92
  jsr $D39B
  named $BA95
  lda a:$0601
  ldx #$0E00
  stx a:$00D6
  named $BA9E
  jsr $AD52
  named $BAA1
  stx a:$00D2
  lda #$08
  sta a:$00D1
  ldx #$5524
  stx a:$00DE
  lda $11
  dec a
  xba
  lda #$80
  named $BAB5
  jsr $D314
  named $BAB8
  rep #$21
.a16
  adc #$0180
  sta $13
  sep #$20
.a8
  named $BAC1
  jsr $D3DD
  named $BAC4
  ldy #$0005
  ldx a:$00DC
  named $BACA
  lda f:$700007,x
  sta a:$0C30,y
  dex
  dey
  bne $BACA
  named $BAD5
  stz $36
  named $BAD7
  jsr $D7E2
  named $BADA
  ldx a:$00DE
  stx a:$00DA
  ldx a:$00DC
  lda f:$700001,x
  bpl $BAEE
  named $BAE9
  jsr $D4D1
  named $BAEC
  bra $BAF1
  named $BAEE
  jsr $D47F
  named $BAF1
  jsr $D513
  named $BAF4
  jsr $D6FA
  named $BAF7
  bne $BAC1
  named $BAF9
  jsr $AD3A
  named $BAFC
  stx a:$00D2
  lda a:$0601
  xba
  lda #$06
  named $BB05
  jsr $D314
  named $BB08
  ldx a:$00D2
  named $BB0B
  jsr $ADAB
  named $BB0E
  stx a:$00D2
  ldy #$0000
  ldx a:$00D2
  named $BB17
  lda f:$700064,x
  sta a:$0C30,y
  inx
  iny
  cpy #$0007
  bne $BB17
  named $BB25
  lda #$2C
  xba
  lda #$06
  ldy #$0C30
  ldx #$561A
  named $BB30
  jsr $A81D
  named $BB33
  jsr $D28C
  named $BB36
  lda a:$0601
  ldx #$0E00
  stx a:$00D6
  named $BB3F
  jsr $AD52
  named $BB42
  stx a:$00D2
  named $BB45
  jmp $CC27

; ---------------------------------------------------------------------------
; Root entry 2 and the slot list page.

; Root entry 2: by the word at $0C05.
  named $BB48
  ldx $05
  named $BB4A
  jmp ($BB4D,x)
  named $BB4D
  .word $C6E7, $C799, $C89B, $C758, $C6EA, $C790, $C799, $C89B, $C758, $C989
; Under $0C01 = 2: by the word at $0C03.
  named $BB61
  ldx $03
  named $BB63
  jmp ($BB66,x)
  named $BB66
  .word $BB6E, $BC71, $BF69, $C6D8
; Under $0C03 = 0: by the word at $0C05.
  named $BB6E
  ldx $05
  named $BB70
  jmp ($BB73,x)
  named $BB73
  .word $BB7D, $C758, $BC2B, $C758, $C905

; Set-up step of the title page: $BBAD when no save-RAM error was found.
  named $BB7D
  jsr $D36D
  named $BB80
  jsr $DA39
  named $BB83
  lda a:$07E3
  bpl $BB8B
  named $BB88
  stz a:$07E3
  named $BB8B
  jsl $00FFA3
  named $BB8F
  jsr $CA71
  named $BB92
  ldx #$0003
  stx $14
  ldx #$024C
  stx $47
  lda a:$07E9
  named $BB9F
  beq $BBAD
  named $BBA1
  ldx #$0100
  stx $20
  ldx #$0101
  stx $22
  bra $BBB7
  named $BBAD
  ldx #$0000
  stx $20
  ldx #$0001
  stx $22
  named $BBB7
  ldx #$0014
  stx $40
  stz $44
  lda #$04
  named $BBC0
  jsr $D1FC
  named $BBC3
  jsr $CB3F
  named $BBC6
  ldy #$000C
  ldx #$5914
  named $BBCC
  jsr $CBA8
  named $BBCF
  ldx #$0110
  ldy #$012E
  named $BBD5
  jsr $D70C
  named $BBD8
  jsr $E5AE
  named $BBDB
  jsr $AD3A
  named $BBDE
  lda f:$700010,x
  bne $BBE6
  named $BBE4
  inc $21
  named $BBE6
  lda f:$70007E,x
  beq $BBF3
  named $BBEC
  lda a:$07E9
  bne $BBF3
  named $BBF1
  stz $22
  named $BBF3
  ldx $47
  stx a:$00D0
  named $BBF8
  jsr $CC79
  named $BBFB
  lda a:$07E3
  sta $70
  ldx #$0040
  stx $74
  named $BC05
  jsr $CB25
  named $BC08
  ldy $0E
  sty a:$00D0
  ldy #$0014
  named $BC10
  jsr $CC01
  named $BC13
  jsr $CA9D
  named $BC16
  lda a:$07E3
  sta $10
  ldx #$472C
  stx $52
  named $BC20
  jsr $CAAE
  named $BC23
  lda #$17
  sta a:$0760
  named $BC28
  jmp $B3BF

; Step 2 of $BB73: the choice of $07E3.
  named $BC2B
  jsr $D8F7
  named $BC2E
  cmp #$09
  beq $BC52
  named $BC32
  cmp #$01
  beq $BC4A
  named $BC36
  cmp #$02
  beq $BC40
  named $BC3A
  cmp #$08
  beq $BC4A
  named $BC3E
  plb
  named $BC3F
  rtl
  named $BC40
  inc $44
  lda #$E8
  named $BC44
  jsr $DA0F
  named $BC47
  jmp $C766
  named $BC4A
  lda #$E2
  named $BC4C
  jsr $DA16
  named $BC4F
  jmp $C766
  named $BC52
  lda a:$07E3
  sta $10
  named $BC57
  jsr $CA16
  named $BC5A
  lda $10
  sta a:$07E3
  named $BC5F
  jsr $CAAE
  named $BC62
  lda $4B
  bpl $BC6F
  named $BC66
  ldx #$8080
  stx a:$07E5
  stz a:$07E7
  named $BC6F
  plb
  named $BC70
  rtl

; Under $0C03 = 2: by the word at $0C05.
  named $BC71
  ldx $05
  named $BC73
  jmp ($BC76,x)
  named $BC76
  .word $BC82, $C758, $BE8C, $C7B3, $C758, $C98D

; Set-up step of the slot list page, with the window and colour-math
; registers.
  named $BC82
  jsr $D36D
  named $BC85
  jsl $00FFA3
  named $BC89
  ldx #$0217
  stx a:$0760
  lda #$12
  sta a:$0764
  ldx #$D002
  stx a:$0762
  ldx #$0104
  stx $212A
  lda #$00
  sta $2132
  named $BCA5
  jsl $00FF96
  named $BCA9
  jsr $D641
  named $BCAC
  dec a
  sta a:$00D4
  sta $14
  lda a:$07E5
  bpl $BCBD
  named $BCB7
  lda a:$00D4
  sta a:$07E5
  named $BCBD
  jsr $CA71
  named $BCC0
  ldx #$0204
  stx $47
  ldx #$0080
  stx $49
  ldx #$0000
  stx $20
  stx $22
  ldx #$000F
  stx $40
  stz $44
  ldy #$000C
  lda $14
  cmp #$02
  beq $BCEC
  named $BCE1
  cmp #$03
  beq $BD0D
  named $BCE5
  lda a:$07E5
  cmp #$02
  bne $BD0A
  named $BCEC
  lda #$03
  sta $78
  ldx a:$00D2
  named $BCF3
  lda f:$700010,x
  and #$F0
  cmp #$40
  bne $BD0A
  named $BCFD
  inx
  dec $78
  bne $BCF3
  named $BD02
  lda f:$700080
  bne $BD0A
  named $BD08
  bra $BD0D
  named $BD0A
  ldy #$000E
  named $BD0D
  tya
  named $BD0E
  jsr $D1FC
  named $BD11
  ldx $14
  cpx #$0003
  beq $BD23
  named $BD18
  inx
  lda #$01
  named $BD1B
  sta $20,x
  inx
  cpx #$0004
  bne $BD1B
  named $BD23
  ldx #$0000
  ldy #$0200
  named $BD29
  jsr $CB57
  named $BD2C
  ldx #$5840
  ldy #$01C0
  named $BD32
  jsr $CBA8
  named $BD35
  lda #$2C
  named $BD37
  jsr $A7A6
  named $BD3A
  stz a:$037D
  ldy #$0007
  ldx #$04C4
  named $BD43
  jsr $CB57
  named $BD46
  ldx #$0584
  ldy #$0007
  named $BD4C
  jsr $CB57
  named $BD4F
  ldx #$014C
  ldy #$0172
  named $BD55
  jsr $D70C
  named $BD58
  jsr $E5AE
  named $BD5B
  ldx $47
  stx a:$00D0
  named $BD60
  jsr $CC79
  named $BD63
  lda #$02
  sta $78
  ldx #$DDBA
  named $BD6A
  jsr $CE0B
  named $BD6D
  ldx #$103B
  stx a:$00D0
  ldx #$0002
  stx a:$00D2
  ldx #$557C
  stx a:$00DE
  ldx #$5544
  named $BD82
  jsr $CD09
  named $BD85
  ldx #$103C
  stx a:$00D0
  ldx #$0040
  stx a:$00D2
  ldx #$5612
  stx a:$00DE
  ldx #$54D2
  named $BD9A
  jsr $CD09
  named $BD9D
  ldx #$562A
  stx a:$00DE
  ldx #$54EA
  named $BDA6
  jsr $CD09
  named $BDA9
  ldx #$000F
  ldy #$005A
  named $BDAF
  jsr $CF6E
  named $BDB2
  lda #$10
  named $BDB4
  jsr $D1FC
  named $BDB7
  lda a:$07E5
  asl a
  asl a
  sta a:$00D0
  lda a:$07E7
  bne $BDCC
  named $BDC4
  inc a:$07E7
  lda a:$00D0
  bra $BDD5
  named $BDCC
  lda a:$07E1
  and #$03
  clc
  adc a:$00D0
  named $BDD5
  sta a:$07E1
  named $BDD8
  jsr $D1AC
  named $BDDB
  jsr $D656
  named $BDDE
  ldx #$5DAC
  stx a:$00DA
  lda a:$0608
  named $BDE7
  jsr $D47F
  named $BDEA
  ldx #$5D9C
  stx a:$00DA
  named $BDF0
  jsr $D52B
  named $BDF3
  ldx #$0D9C
  ldy #$3400
  sty a:$00D0
  ldy #$0010
  named $BDFF
  jsr $CC01
  named $BE02
  ldx #$5CD6
  ldy #$0003
  named $BE08
  jsr $CBA8
  named $BE0B
  ldx #$5D94
  ldy #$0014
  named $BE11
  jsr $CBA8
  named $BE14
  jsr $D5C8
  named $BE17
  lda a:$07E5
  sta $70
  named $BE1C
  jsr $CB25
  named $BE1F
  ldy $0E
  sty a:$00D0
  ldy #$0010
  named $BE27
  jsr $CC01
  named $BE2A
  ldx #$1D80
  ldy #$0440
  named $BE30
  jsr $D75E
  named $BE33
  ldx #$1DA0
  ldy #$04C0
  named $BE39
  jsr $D75E
  named $BE3C
  ldy #$2A6C
  sty a:$00D0
  ldy #$0004
  sty a:$00D2
  ldy #$0004
  sty a:$00D4
  ldy #$00EF
  sty a:$00D6
  named $BE54
  jsr $CEE4
  named $BE57
  ldx #$2601
  stx a:$0744
  ldx #$DDCE
  stx a:$0746
  lda #$01
  sta a:$0748
  lda #$20
  sta $2123
  lda #$03
  sta $2125
  lda #$10
  tsb a:$070C
  named $BE77
  jsr $D7AC
  named $BE7A
  jsl $0EF3DD
  named $BE7E
  stz a:$0714
  stz a:$0716
  lda #$02
  tsb a:$070F
  named $BE89
  jmp $B3BF

; Step 4 of $BC76: the request byte $0C80 and the selection on the page.
  named $BE8C
  lda a:$0C80
  beq $BECE
  named $BE91
  cmp #$86
  beq $BE9B
  named $BE95
  jsl $0EF3E0
  named $BE99
  plb
  named $BE9A
  rtl
  named $BE9B
  stz a:$0C80
  named $BE9E
  jsr $D1AC
  named $BEA1
  ldx #$5D9C
  stx a:$00DA
  named $BEA7
  jsr $D52B
  named $BEAA
  jsr $D5C8
  named $BEAD
  ldx #$0D9C
  ldy #$3400
  sty a:$00D0
  ldy #$0007
  named $BEB9
  jsr $CC01
  named $BEBC
  ldy #$0008
  ldx #$5D9C
  named $BEC2
  jsr $CBA8
  named $BEC5
  jsr $D656
  named $BEC8
  ldx #$000F
  named $BECB
  jsr $D7BC
  named $BECE
  jsr $D8F7
  named $BED1
  cmp #$09
  beq $BEFC
  named $BED5
  cmp #$01
  beq $BEF1
  named $BED9
  cmp #$02
  beq $BEE3
  named $BEDD
  cmp #$08
  beq $BEF1
  named $BEE1
  plb
  named $BEE2
  rtl
  named $BEE3
  lda #$E8
  named $BEE5
  jsr $DA0F
  named $BEE8
  inc $44
  inc $05
  inc $05
  named $BEEE
  jmp $C766
  named $BEF1
  lda #$E2
  named $BEF3
  jsr $DA16
  named $BEF6
  jsr $DA31
  named $BEF9
  jmp $C76B
  named $BEFC
  lda a:$0092
  cmp #$08
  beq $BF11
  named $BF03
  cmp #$04
  beq $BF11
  named $BF07
  cmp #$02
  beq $BF4B
  named $BF0B
  cmp #$01
  beq $BF3B
  named $BF0F
  bra $BF67
  named $BF11
  lda #$80
  sta a:$0C80
  lda a:$07E5
  sta $10
  named $BF1B
  jsr $CA16
  named $BF1E
  lda $10
  sta a:$07E5
  asl a
  asl a
  sta a:$00D0
  lda a:$07E1
  and #$03
  clc
  adc a:$00D0
  sta a:$07E1
  lda #$E5
  named $BF36
  jsr $DA0F
  named $BF39
  plb
  named $BF3A
  rtl
  named $BF3B
  lda #$84
  sta a:$0C80
  lda a:$07E1
  sta a:$00D1
  named $BF46
  jsr $CA53
  named $BF49
  bra $BF59
  named $BF4B
  lda #$82
  sta a:$0C80
  lda a:$07E1
  sta a:$00D1
  named $BF56
  jsr $CA62
  named $BF59
  and #$03
  clc
  adc a:$00D0
  sta a:$07E1
  lda #$E6
  named $BF64
  jsr $DA0F
  named $BF67
  plb
  named $BF68
  rtl

; Under $0C03 = 4: by the word at $0C05, then by the word at $0C07.
  named $BF69
  ldx $05
  named $BF6B
  jmp ($BF6E,x)
  named $BF6E
  .word $BF76, $C06F, $C31A, $C3BD
  named $BF76
  ldx $07
  named $BF78
  jmp ($BF7B,x)
  named $BF7B
  .word $BF85, $C771, $C036, $C771, $C9CA

; Set-up step of the options page; its code runs on to $C035.
  named $BF85
  jsr $D36D
  named $BF88
  jsr $DA39
  named $BF8B
  stz a:$0763
  named $BF8E
  jsl $00FFA3
  named $BF92
  lda #$80
  ldx #$0017
  stx a:$0760
  lda a:$07E6
  bpl $BFA2
  named $BF9F
  stz a:$07E6
  named $BFA2
  jsr $CA71
  named $BFA5
  ldx #$0002
  stx $14
  ldx #$0310
  stx $47
  ldx #$0100
  stx $20
  stz $22
  ldx #$0010
  stx $40
  stz $44
  named $BFBD
  jsr $AD3A
  named $BFC0
  lda f:$700010,x
  and #$F0
  cmp #$40
  bne $BFCC
  named $BFCA
  stz $21
  named $BFCC
  lda #$12
  named $BFCE
  jsr $D1FC
  named $BFD1
  ldx #$0000
  ldy #$0200
  named $BFD7
  jsr $CB57
  named $BFDA
  ldx #$5A14
  ldy #$000C
  named $BFE0
  jsr $CBA8
  named $BFE3
  lda #$14
  named $BFE5
  jsr $D1FC
  named $BFE8
  ldx #$00CE
  ldy #$0013
  named $BFEE
  jsr $CB57
  named $BFF1
  ldx #$0210
  ldy #$022E
  named $BFF7
  jsr $D70C
  named $BFFA
  jsr $E5AE
  named $BFFD
  ldx $47
; STX $00D0 at $BFFF: its operand lies at $01:C000-$C001, with the rest of
; the step.
  .byte $8E
