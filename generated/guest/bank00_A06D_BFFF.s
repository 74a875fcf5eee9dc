; Bank 00 of the reconstructed guest image, $A06D-$BFFF: the timer-interrupt
; handler with its tasks, the V-blank register commit and frame ends, the
; state machine on the state page $0B00 with its step handlers
; ($A06D-$A80A), then stand-ins for the routines of $A80B-$BFFF that this
; code calls (each only what its callers rely on, until its range is
; reconstructed).

.include "guest.inc"

.segment "GUEST00A"
.org $A06D
.a8
.i16

; ---------------------------------------------------------------------------
; Interrupt entry: any flags. Saves A, DB, D, X and Y as 16-bit values, takes
; DB from PB and splits on the phase byte $004B.
  named $A06D
  rep #$30
.a16
  pha
  phb
  phd
  phx
  phy
  sep #$20
.a8
  phk
  plb
  lda a:$004B
  beq $A0A4
  named $A07D
  lda #$80
  sta $2100           ; INIDISP: forced blank
  stz $420C           ; HDMAEN
  lda $4211           ; TIMEUP: acknowledge
  ldx #$0007
  stx $4209           ; VTIMEL/VTIMEH: line 7
  lda #$02
  sta a:$004B
  cli
  ldx a:$0040           ; task index
  named $A097
  jmp ($A09A,x)
  named $A09A
  .word $A0D1, $A11C, $A11E, $A233, $A0D1

; ---------------------------------------------------------------------------
; Top-of-display path (phase 0).
  named $A0A4
  lda a:$0045
  bne $A0AB
  named $A0A9
  lda #$80
  named $A0AB
  sta $2100           ; INIDISP
  ldx #$0000
  stx $212C           ; TM/TS off until the next horizontal blank
  lda $4211           ; TIMEUP
  ldx #$00D7
  stx $4209           ; next interrupt on line 215
  lda #$01
  sta a:$004B
  named $A0C2
  jsr $A0D9
  named $A0C5
  lda $4212           ; HVBJOY: wait for the horizontal blank (bit 6)
  asl a
  bpl $A0C5
  named $A0CB
  ldx $0760
  stx $212C           ; TM/TS back from RAM

; Interrupt exit: the frame the entry pushed, then the interrupt's own.
  named $A0D1
  rep #$30
  ply
  plx
  pld
  plb
  pla
  rti

; HDMA restart of channels 4 and 5 from their records, mid-frame: the
; current-address and line-counter registers are set directly.
.a8
.i16
  named $A0D9
  lda $070E
  beq $A118
  named $A0DE
  ldx $0744
  stx $4340           ; DMAP4/BBAD4
  ldx $0746
  lda $0748
  sta $4344           ; A1B4
  lda $7E0000,x
  sta $434A           ; NLTR4
  inx
  inx
  stx $4348           ; A2A4
  ldx $0749
  stx $4350           ; DMAP5/BBAD5
  ldx $074B
  lda $074D
  sta $4354           ; A1B5
  lda $7E0000,x
  sta $435A           ; NLTR5
  inx
  inx
  inx
  stx $4358           ; A2A5
  lda $070E
  named $A118
  sta $420C           ; HDMAEN
  named $A11B
  rts

; Task 1: straight to the exit.
  named $A11C
  bra $A0D1

; ---------------------------------------------------------------------------
; Task 2: request slots $0FA0/$0FA8/$0FB0, then twenty tilemap rows on
; channel 7. D = $2100 reaches the PPU registers as the direct page.
  named $A11E
  lda #$21
  xba
  lda #$00
  tcd
  lda #$80
  sta $15             ; VMAIN
  lda $0FA0
  beq $A135
  named $A12D
  ldx $0FA1
  stx $16             ; VMADDL/VMADDH
  sta $420B           ; MDMAEN
  named $A135
  lda $0FA8
  beq $A142
  named $A13A
  ldx $0FA9
  stx $16
  sta $420B
  named $A142
  lda $0FB0
  beq $A14F
  named $A147
  ldx #$7200          ; this slot's VRAM address is fixed
  stx $16
  sta $420B
  named $A14F
  lda #$80
  ldy #$001C
  .repeat 20, k
    ldx #$5800 + $20 * k
    stx $16
    sty $4375         ; DAS7L/DAS7H
    sta $420B
  .endrepeat
  jmp $A264

; Task 3: request slots $0F88, $0F80, $0F90 (in this order).
  named $A233
  lda #$21
  xba
  lda #$00
  tcd
  lda #$80
  sta $15
  lda $0F88
  beq $A24A
  named $A242
  ldx $0F89
  stx $16
  sta $420B
  named $A24A
  lda $0F80
  beq $A257
  named $A24F
  ldx $0F81
  stx $16
  sta $420B
  named $A257
  lda $0F90
  beq $A264
  named $A25C
  ldx $0F91
  stx $16
  sta $420B
; Shared tail: OAM transfer on channel 3, BG1/BG2 scroll, exit.
  named $A264
  ldx #$0000
  stx $02             ; OAMADDL/OAMADDH
  lda #$08
  sta $420B
  lda $0710
  sta $0D             ; BG1HOFS
  lda $0711
  sta $0D
  lda $0712
  sta $0E             ; BG1VOFS
  lda $0713
  sta $0E
  lda $0714
  sta $0F             ; BG2HOFS
  lda $0715
  sta $0F
  lda $0716
  sta $10             ; BG2VOFS
  lda $0717
  sta $10
  jmp $A0D1

; ---------------------------------------------------------------------------
; Short frame ends: sound exchange, frame count.
  at $A2BA
  jsl $01EC00
  named $A2BE
  dec a:$0043
  jmp $A0D1

; ---------------------------------------------------------------------------
; V-blank register commit over DMA channel 0 (D = $4300).
  named $A2C4
  lda #$43
  xba
  lda #$00
  tcd
  lda a:$0047
  bpl $A2EE
  named $A2CF
  stz a:$0047
  ldx #$0400
  stx $00             ; DMAP0/BBAD0: OAMDATA
  ldx #$0100
  stx $02             ; A1T0
  stz $04             ; A1B0
  ldx #$0220
  stx $05             ; DAS0
  ldy #$0000
  sty $2102           ; OAMADDL/OAMADDH
  lda #$01
  sta $420B
  named $A2EE
  lda a:$0048
  bpl $A30F
  named $A2F3
  stz a:$0048
  ldx #$2200
  stx $00             ; CGDATA
  ldx #$0400
  stx $02
  stz $04
  ldx #$0200
  stx $05
  stz $2121           ; CGADD
  lda #$01
  sta $420B
  named $A30F
  lda $037D
  bpl $A350
  named $A314
  stz $037D
  stz $037C
  ldy #$0000
  tya
  xba                 ; B = 0, so TAY below keeps the index's high byte 0
  ldx #$1801
  stx $00             ; VMDATAL/VMDATAH, two registers
  lda $037F,y
  named $A327
  sta $2115           ; VMAIN
  ldx $0380,y
  stx $2116           ; VMADDL/VMADDH
  ldx $0382,y
  stx $02             ; A1T0
  lda $0384,y
  sta $04             ; A1B0
  ldx $0385,y
  stx $05             ; DAS0
  lda #$01
  sta $420B
  tya
  clc
  adc #$08
  tay
  lda $037F,y
  cmp #$7F
  bne $A327
  named $A350
  lda #$07
  xba
  lda #$00
  tcd
  lda $0F             ; scroll commit mask
  beq $A3BC
  named $A35A
  stz $0F
  sep #$10
.i8
  lsr a
  bcc $A375
  named $A361
  ldx $10
  stx $210D           ; BG1HOFS
  ldx $11
  stx $210D
  ldx $12
  stx $210E           ; BG1VOFS
  ldx $13
  stx $210E
  named $A375
  lsr a
  bcc $A38C
  named $A378
  ldx $14
  stx $210F           ; BG2HOFS
  ldx $15
  stx $210F
  ldx $16
  stx $2110           ; BG2VOFS
  ldx $17
  stx $2110
  named $A38C
  lsr a
  bcc $A3A3
  named $A38F
  ldx $18
  stx $2111           ; BG3HOFS
  ldx $19
  stx $2111
  ldx $1A
  stx $2112           ; BG3VOFS
  ldx $1B
  stx $2112
  named $A3A3
  lsr a
  bcc $A3BA
  named $A3A6
  ldx $1C
  stx $2113           ; BG4HOFS
  ldx $1D
  stx $2113
  ldx $1E
  stx $2114           ; BG4VOFS
  ldx $1F
  stx $2114

; Continuation (D = $0700): HDMA requests, layer and colour registers.
  named $A3BA
  rep #$10
.i16
  named $A3BC
  lda a:$0001           ; mode byte
  bne $A3FE
  named $A3C1
  lda $0C             ; channels to switch on
  beq $A3EF
  named $A3C5
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  bcc $A3DB
  named $A3CC
  ldx $44
  stx $4340           ; DMAP4/BBAD4
  ldx $46
  stx $4342           ; A1T4
  ldx $47
  stx $4343           ; A1T4H/A1B4
  named $A3DB
  lsr a
  bcc $A3ED
  named $A3DE
  ldx $49
  stx $4350
  ldx $4B
  stx $4352
  ldx $4C
  stx $4353
  named $A3ED
  lsr a
  lsr a
  named $A3EF
  lda $0D
  trb $0E
  lda $0C
  tsb $0E
  stz $0D
  lda $0E
  sta $420C           ; HDMAEN
  named $A3FE
  stz $0C
  ldx $60
  stx $212C           ; TM/TS
  ldx $62
  stx $2130           ; CGWSEL/CGADSUB
  lda $70
  beq $A41F
  named $A40E
  stz $70
  lda $71
  sta $2132           ; COLDATA
  lda $72
  sta $2132
  lda $73
  sta $2132
  named $A41F
  lda $74
  beq $A42A
  named $A423
  stz $74
  lda $75
  sta $2106           ; MOSAIC
  named $A42A
  lda #$00
  xba
  lda #$00
  tcd                 ; D = 0: $43-$46 are the counters and brightness
  lda $01
  beq $A449
; Short frame end.
  named $A434
  lda $45
  bpl $A43E
  named $A438
  and #$7F
  sta $45
  sta $46
  named $A43E
  dec $43
  lda $44
  beq $A446
  named $A444
  dec $44
  named $A446
  jmp $A0D1
; Full frame end.
  named $A449
  ldx $0764
  stx $212E           ; TMW/TSW
  lda $45
  bpl $A460
  named $A453
  and #$7F
  sta $45
  sta $46
  bne $A45D
  named $A45B
  lda #$80
  named $A45D
  sta $2100           ; INIDISP
  named $A460
  dec $43
  lda $44
  beq $A468
  named $A466
  dec $44
  named $A468
  jsr $CCB7
  named $A46B
  jsr $CCD5           ; joypad read
  named $A46E
  jsl $01EC00         ; sound exchange
  named $A472
  jsr $CC45
  named $A475
  jmp $A0D1

; ---------------------------------------------------------------------------
; Interrupt counter tail: brightness acknowledge, counters, exit.
  named $A478
  lda a:$0045
  bpl $A485
  named $A47D
  and #$7F
  sta a:$0045
  sta a:$0046
  named $A485
  dec a:$0043
  lda a:$0044
  beq $A490
  named $A48D
  dec a:$0044
  named $A490
  jmp $A0D1

; ---------------------------------------------------------------------------
; State machine frame routine.
  named $A493
  lda a:$0000           ; request byte
  bmi $A49B
  bne $A4D7
  named $A49A
  rts
  named $A49B
  and #$7F
  sta a:$0000
  stz $0BAC
  stz $0BC0
  stz $0BA0
  lda #$86
  sta $0C00
  lda #$FF
  sta $0901
  lda #$80
  sta $0BB0
  lda #$60
  sta $0BA3
  ldx #$0000
  stx $0BAD
  stx $0BA4
  lda a:$0001
  bpl $A4D3
  named $A4CB
  lda #$01
  sta $0BA3
  ldx #$0002
  named $A4D3
  stx $0BA6
  named $A4D6
  rts
  named $A4D7
  ldy #$0B00
  phy
  pld                 ; D = the state page
  lda #$00
  xba
  phk
  plb
  lda a:$005B
  bne $A507
  named $A4E6
  jsr $ABEB
  named $A4E9
  lda $A0             ; hold byte
  bne $A507
  named $A4ED
  jsr $A50A
  named $A4F0
  phb
  phd
  named $A4F2
  jsl $01803C
  named $A4F6
  pld
  plb
  named $A4F8
  jsr $AFA8
  named $A4FB
  jsr $AE0B
  named $A4FE
  jsr $AD1B
  named $A501
  jsr $AADB
  named $A504
  jsr $E33D
  named $A507
  jmp $E271

; State dispatch: X = state word, Y = step word.
  named $A50A
  ldx $A4
  ldy $A6
  named $A50E
  jmp ($A511,x)
  named $A511
  .word $A523, $A5A0, $A64D, $A6C4, $A739, $A7C7, $A884, $A8DA, $A94E

; State 0.
  named $A523
  tyx
  named $A524
  jmp ($A527,x)
  named $A527
  .word $A52F, $A549, $A559, $A569
  named $A52F
  dec $A3
  bne $A568
  named $A533
  stz $A1
  stz $A2
  lda $0600
  clc
  adc #$0F
  sta $0323
  lda #$40
  tsb $0326
  sta $A3
  bra $A564
  named $A549
  dec $A3
  bne $A568
  named $A54D
  lda #$01
  sta $0901
  lda #$9F
  sta $0328
  bra $A564
  named $A559
  lda $A8
  cmp #$81
  bne $A568
  named $A55F
  lda #$11
  tsb $0327
  named $A564
  inx
  inx
  stx $A6
  named $A568
  rts
  named $A569
  lda $A9
  cmp #$81
  bne $A568
  named $A56F
  lda #$40
  trb $21
  trb $41
  trb $61
  lda #$01
  sta $AD
  lda #$81
  sta $0800
  sta $0900
  lda #$02
  sta $A4
  stz $A6
  stz $A8
  stz $A9
  lda a:$0001
  bpl $A597
  named $A592
  lda #$6E
  jmp $AA07
  named $A597
  lda #$64
  clc
  adc $0601
  jmp $AA07

; State 1.
  named $A5A0
  tyx
  named $A5A1
  jmp ($A5A4,x)
  named $A5A4
  .word $A5A6
  named $A5A6
  ldy #$0000
  lda $21
  lsr a
  bcs $A610
  named $A5AE
  lda $087F
  bne $A5D1
  named $A5B3
  lda $097F
  beq $A60F
  named $A5B8
  lda #$40
  tsb $41
  named $A5BC
  lda a:$0001
  bmi $A5C6
  named $A5C1
  lda #$81
  tsb $0327
  named $A5C6
  lda #$40
  sta $A3
  named $A5CA
  jsr $A9E8
  named $A5CD
  lda #$06
  bra $A5E8
  named $A5D1
  lda $097F
  bne $A5DF
  named $A5D6
  lda #$FB
  named $A5D8
  jsr $C76D
  named $A5DB
  lda #$04
  bra $A5E8
  named $A5DF
  lda #$40
  sta $A3
  named $A5E3
  jsr $A9E8
  named $A5E6
  lda #$0A
  named $A5E8
  sta $A4
  stz $AA
  lda #$84
  sta $B0
  lda #$A2
  sta $0328,y
  iny
  lda #$03
  cmp $089D
  beq $A606
  named $A5FD
  cmp $099D
  beq $A606
  named $A602
  lda #$82
  bra $A608
  named $A606
  lda #$8C
  named $A608
  sta $0328,y
  lda #$40
  tsb $21
  named $A60F
  rts
  named $A610
  lda #$40
  tsb $41
  lda #$80
  tsb $01
  lda $087F
  bne $A637
  named $A61D
  lda $097F
  beq $A629
  named $A622
  lda #$80
  sta $09DF
  bra $A5BC
  named $A629
  lda #$08
  sta $A4
  lda #$A3
  sta $0328,y
  iny
  lda #$8E
  bra $A608
  named $A637
  lda $097F
  bne $A643
  named $A63C
  lda #$80
  sta $08DF
  bra $A5D6
  named $A643
  lda #$80
  sta $08DF
  sta $09DF
  bra $A5DF

; State 2.
  named $A64D
  tyx
  named $A64E
  jmp ($A651,x)
  named $A651
  .word $A659, $A664, $A68D, $A697
  named $A659
  lda $A8
  beq $A663
  named $A65D
  stz $A8
  named $A65F
  inx
  inx
  stx $A6
  named $A663
  rts
  named $A664
  lda $A9
  beq $A663
  named $A668
  stz $A9
  lda $089D
  cmp #$03
  beq $A67C
  named $A671
  lda #$10
  sta $A3
  lda #$62
  named $A677
  jsr $A9D9
  named $A67A
  bra $A65F
  named $A67C
  lda #$18
  sta $A3
  lda #$10
  sta $A4
  stz $A6
  lda #$02
  sta $A2
  stz $AD
  named $A68C
  rts
  named $A68D
  dec $A3
  bne $A663
  named $A691
  lda #$81
  sta $C0
  bra $A65F
  named $A697
  lda $087F
  bpl $A6B8
  named $A69C
  lda $C1
  lsr a
  bcc $A6B7
  named $A6A1
  stz $0872
  lda #$01
  sta $A2
  lda #$40
  tsb $080F
  lda #$18
  sta $A3
  lda #$10
  named $A6B3
  sta $A4
  stz $A6
  named $A6B7
  rts
  named $A6B8
  lda #$82
  sta $C0
  lda #$80
  tsb $AA
  lda #$0C
  bra $A6B3

; State 3.
  named $A6C4
  tyx
  named $A6C5
  jmp ($A6C8,x)
  named $A6C8
  .word $A6D0, $A6E4, $A709, $A714
  named $A6D0
  stz $B2
  stz $BE
  dec $A3
  bne $A72C
  named $A6D8
  lda #$FB
  named $A6DA
  jsr $C76D
  named $A6DD
  inc $B2
  inc $BE
  jmp $A65F
  named $A6E4
  lda $A8
  beq $A72C
  named $A6E8
  lda $A9
  beq $A72C
  named $A6EC
  stz $A8
  stz $A9
  lda $099D
  cmp #$03
  beq $A703
  named $A6F7
  lda #$10
  sta $A3
  lda #$63
  named $A6FD
  jsr $A9D9
  named $A700
  jmp $A65F
  named $A703
  lda #$02
  sta $A2
  bra $A722
  named $A709
  dec $A3
  bne $A72C
  named $A70D
  lda #$81
  sta $C0
  jmp $A7A2
  named $A714
  lda $097F
  bpl $A72D
  named $A719
  lda $C1
  lsr a
  bcc $A72C
  named $A71E
  lda #$01
  sta $A2
  named $A722
  lda #$18
  sta $A3
  lda #$0E
  named $A728
  sta $A4
  stz $A6
  named $A72C
  rts
  named $A72D
  lda #$82
  sta $C0
  lda #$01
  tsb $AA
  lda #$0C
  bra $A728

; State 4.
  named $A739
  tyx
  named $A73A
  jmp ($A73D,x)
  named $A73D
  .word $A747, $A760, $A76A, $A7A7, $A7BA
  named $A747
  lda #$40
  tsb $080F
  tsb $090F
  tsb $61
  stz $AD
  sta $A3
  lda #$80
  sta $1000
  lda #$08
  sta $A2
  bra $A7A2
  named $A760
  dec $A3
  bne $A7A6
  named $A764
  lda #$01
  sta $A3
  bra $A7A2
  named $A76A
  dec $A3
  bne $A7A6
  named $A76E
  lda #$8B
  sta $D0
  lda #$81
  tsb $0327
  lda #$0E
  named $A779
  jsr $C717
  named $A77C
  lda #$23
  named $A77E
  jsr $C76D
  named $A781
  lda #$A0
  sta $0328
  lda #$80
  sta $A3
  trb $01
  stz $0860
  stz $0960
  lda #$8F
  sta $0800
  sta $0900
  lda #$40
  trb $080F
  trb $090F
  named $A7A2
  inx
  inx
  stx $A6
  named $A7A6
  rts
  named $A7A7
  dec $A3
  bne $A7A6
  named $A7AB
  lda #$20
  named $A7AD
  jsr $C741
  named $A7B0
  lda #$03
  sta $D0
  lda #$80
  sta $A3
  bra $A7A2
  named $A7BA
  dec $A3
  bne $A7A6
  named $A7BE
  lda #$10
  sta $A4
  lda #$06
  sta $A6
  named $A7C6
  rts

; State 5.
  named $A7C7
  tyx
  named $A7C8
  jmp ($A7CB,x)
  named $A7CB
  .word $A7DB, $A7EE, $A7FC, $A80B, $A847, $A859, $A867, $A877
  named $A7DB
  stz $B2
  stz $BE
  dec $A3
  bne $A846
  named $A7E3
  lda #$FB
  named $A7E5
  jsr $C76D
  named $A7E8
  inc $B2
  inc $BE
  bra $A7A2
  named $A7EE
  lda $A8
  cmp #$81
  bne $A846
  named $A7F4
  stz $A8
  lda #$10
  sta $A3
  bra $A7A2
  named $A7FC
  dec $A3
  bne $A846
  named $A800
  lda #$81
  sta $C0
  lda #$62
  named $A806
  jsr $A9D9
  named $A809
  bra $A7A2

; ---------------------------------------------------------------------------
; Stand-ins from here on.

; Step handlers of state 5 (steps 6-14): return to the frame routine. The
; code of $A80B ends in the return at $A846, which the handlers above reach.
  named $A80B
  rts                 ; $A80B: stand-in
  at $A846
  rts
  named $A847
  rts                 ; $A847: stand-in
  at $A859
  rts                 ; $A859: stand-in
  at $A867
  rts                 ; $A867: stand-in
  at $A877
  rts                 ; $A877: stand-in
; Dispatchers of states 6, 7 and 8: stand-ins returning to the frame routine.
  at $A884
  rts                 ; $A884: stand-in
  at $A8DA
  rts                 ; $A8DA: stand-in
  at $A94E
  rts                 ; $A94E: stand-in

; $A9D9: stand-in: keeps A at $00DF and posts it unless bit 7 of the mode
; byte is set.
  at $A9D9
  sta a:$00DF
  lda a:$0001
  bpl r_A9E2
  named $A9E1
  rts
r_A9E2:
  lda a:$00DF
  jmp $AA07

; $A9E8: stand-in: appends the byte the table at $A9F7 holds for the index
; $0600 to the list at $0328 + Y.
  at $A9E8
  lda #$00
  xba
  lda $0600
  tax
  lda $A9F7,x
  sta $0328,y
  iny
  rts
; Test data: the table at $A9F7 (no ROM bytes known). Its first word is a
; work-RAM address, so that an index past a jump table's bound whose word
; is read from here lands where a test places code.
  named $A9F7
  .byte $A0, $1C
  .repeat 14, i
    .byte $B1 + i
  .endrepeat

; $AA07: stand-in: posts A into the request slot $0322 with bit 7 of the
; pending mask $0326.
  named $AA07
  sta $0322
  lda #$80
  tsb $0326
  rts

; Per-frame calls of the frame routine: stand-ins.
  at $AADB
  rts                 ; $AADB: stand-in
  at $ABEB
  rts                 ; $ABEB: stand-in
  at $AD1B
  rts                 ; $AD1B: stand-in
  at $AE0B
  rts                 ; $AE0B: stand-in
  at $AFA8
  rts                 ; $AFA8: stand-in

; ---- Stand-in for bank 00 $C000-$CFFF: the byte tables at $BB06-$BC2E
; that its request and turn routines read. Test data: the player's ROM holds
; the real tables; every eighth byte is 0, so the paths for a zero byte run.
  at $BB06
  .repeat $BC2F - $BB06, i
    .byte ((i & 7) = 7) * 0 + ((i & 7) <> 7) * ((i * 13 + 5) & $FF | 1)
  .endrepeat

; ---- Stand-in for bank 00 $C000-$CFFF: the random step table at $BC2F ----
; Test data: the player's ROM holds the real table. x -> 5x + 1 visits all
; 256 values, so a walk never settles.
  at $BC2F
  .repeat 256, i
    .byte (i * 5 + 1) & $FF
  .endrepeat
