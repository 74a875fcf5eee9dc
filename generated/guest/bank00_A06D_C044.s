; Bank 00 of the reconstructed guest image, $A06D-$C044: the timer-interrupt
; handler with its tasks, the V-blank register commit and frame ends, the
; state machine on the state page $0B00 with its step handlers
; ($A06D-$A80A); the handlers of states 5-8, the slot writers, the set-up
; routines, the state sequence, the toggle step, the animator, the step
; sequencer and the phase controller ($A80B-$B03E); the transfer request at
; $B03F with its tables; the timed step sequence ($B616-$B6D7); the phase
; machine's driver, dispatchers and steps ($B6D8-$B950), with stand-ins
; for the interpreter-only steps; the display data load by the pass counters
; ($B95F-$BA0D); the step advance, the transfer-list pieces and the
; command-byte calls ($BA0E-$BAA3); test data that the code of $C000-$CFFF reads
; ($BB06-$BD2E); the pass counter setter, the frame byte reset, the scanline
; sample rings, the value stepping and the saturating increment
; ($BD2F-$BEE7); the screen set-up and fade-in sequences ($BEE8-$C044).
;
; Sections, in file order: Interrupt entry; Top-of-display path; Task 2; Short
; frame ends; V-blank register commit over DMA channel 0; Interrupt counter
; tail; State machine frame routine; State 5, steps 6-14; $A9D9; $AADB; $ABEB;
; $AD1B; $AE0B; $AFA8; $B03F; $B616 / $B643; $B6D8; $B95F; $BA0E; Stand-in for
; bank 00 $C000-$CFFF: the random step table at $BC2F; $BD2F; $BEE8.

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
; State 5, steps 6-14: the next state from the two record flags, then the
; set-up calls with their count-downs.
  named $A80B
  lda $087F
  bpl $A832
  named $A810
  lda $097F
  bpl $A83A
  named $A815
  lda $C1
  lsr a
  bcc $A846
  named $A81A
  stz $0872
  stz $AD
  lda #$05
  sta $A2
  lda #$81
  sta $E0
  lda #$40
  tsb $41
  lda #$20
  sta $A3
  jmp $A7A2
  named $A832
  lda #$40
  tsb $41
  lda #$06
  bra $A83C
  named $A83A
  lda #$04
  named $A83C
  sta $A4
  lda #$06
  sta $A6
  lda #$81
  sta $AA
  named $A846
  rts

  named $A847
  lda $C0
  bne $A846
  named $A84B
  dec $A3
  bne $A846
  named $A84F
  jsr $AA30
  named $A852
  lda #$30
  sta $A3
  jmp $A7A2

  named $A859
  dec $A3
  bne $A846
  named $A85D
  jsr $AA58
  named $A860
  lda #$30
  sta $A3
  jmp $A7A2

  named $A867
  dec $A3
  bne $A846
  named $A86B
  lda #$A3
  sta $0900
  lda #$01
  sta $A3
  jmp $A7A2

  named $A877
  dec $A3
  bne $A846
  named $A87B
  lda #$10
  sta $A4
  lda #$06
  sta $A6
  named $A883
  rts

; State 6: two steps through the table at $A888.
  named $A884
  tyx
  named $A885
  jmp ($A888,x)
  named $A888
  .word $A88C, $A8A9
  named $A88C
  lda $A8
  cmp #$81
  bne $A8D9
  named $A892
  stz $A8
  lda a:$0001
  bpl $A89D
  named $A899
  lda #$11
  bra $A89F
  named $A89D
  lda #$91
  named $A89F
  tsb $0327
  lda #$82
  sta $B0
  jmp $A93C

  named $A8A9
  lda #$81
  cmp $A9
  bne $A8D9
  named $A8AF
  sta $0800
  lda #$40
  trb $21
  trb $41
  lda $AA
  and $097B
  beq $A8C4
  named $A8BF
  lda $097C
  bra $A8C6
  named $A8C4
  lda #$81
  named $A8C6
  sta $0900
  lda #$02
  sta $A4
  stz $A6
  stz $A9
  named $A8D1
  lda a:$0001
  bmi $A8D9
  named $A8D6
  jmp $A58D
  named $A8D9
  rts

; State 7 ($0E): six steps through the table at $A8DE.
  named $A8DA
  tyx
  named $A8DB
  jmp ($A8DE,x)
  named $A8DE
  .word $A8EA, $A8F7, $A905, $A910, $A92D, $A941
  named $A8EA
  lda $C0
  bne $A940
  named $A8EE
  dec $A3
  bne $A940
  named $A8F2
  jsr $AA10
  named $A8F5
  bra $A93C
  named $A8F7
  dec $A3
  bne $A940
  named $A8FB
  jsr $AA4C
  named $A8FE
  lda #$91
  sta $0800
  bra $A93C
  named $A905
  lda $A8
  beq $A940
  named $A909
  stz $A8
  named $A90B
  jsr $AA7D
  named $A90E
  bra $A93C
  named $A910
  dec $A3
  bne $A940
  named $A914
  lda $0771
  and #$1F
  beq $A921
  named $A91B
  dec a
  dec a
  tay
  jmp $AABF
  named $A921
  lda #$82
  sta $0C00
  lda #$60
  named $A928
  jsr $A9D9
  named $A92B
  bra $A93C
  named $A92D
  lda $0C00
  bne $A940
  named $A932
  lda #$82
  sta a:$0049
  lda #$80
  sta $0320
  named $A93C
  inx
  inx
  stx $A6
  named $A940
  rts
  named $A941
  lda a:$0049
  bne $A940
  named $A946
  lda #$80
  sta $A1
  sta a:$0000
  named $A94D
  rts

; State 8 ($10): seven steps through the table at $A952.
  named $A94E
  tyx
  named $A94F
  jmp ($A952,x)
  named $A952
  .word $A960, $A971, $A97F, $A98E, $A999, $A9B6, $A9CA
  named $A960
  lda $C0
  bne $A9C9
  named $A964
  dec $A3
  bne $A9C9
  named $A968
  jsr $AA10
  named $A96B
  lda #$40
  tsb $41
  bra $A9C5
  named $A971
  dec $A3
  bne $A9C9
  named $A975
  jsr $AA4C
  named $A978
  lda #$A2
  sta $0900
  bra $A9C5
  named $A97F
  lda $A9
  beq $A9C9
  named $A983
  stz $A9
  stz $A8
  lda #$91
  sta $0900
  bra $A9C5
  named $A98E
  lda $A9
  beq $A9C9
  named $A992
  stz $A9
  named $A994
  jsr $AA7D
  named $A997
  bra $A9C5
  named $A999
  dec $A3
  bne $A9C9
  named $A99D
  lda $0771
  and #$1F
  beq $A9AA
  named $A9A4
  dec a
  dec a
  tay
  jmp $AABF
  named $A9AA
  lda #$84
  sta $0C00
  lda #$61
  named $A9B1
  jsr $A9D9
  named $A9B4
  bra $A9C5
  named $A9B6
  lda $0C00
  bne $A9C9
  named $A9BB
  lda #$80
  sta $0320
  lda #$82
  sta a:$0049
  named $A9C5
  inx
  inx
  stx $A6
  named $A9C9
  rts
  named $A9CA
  lda a:$0049
  bne $A9C9
  named $A9CF
  lda #$01
  sta $A1
  lda #$80
  sta a:$0000
  named $A9D8
  rts

; ---------------------------------------------------------------------------
; $A9D9: keeps A at $00DF and posts it unless bit 7 of the mode byte is set.
  named $A9D9
  sta a:$00DF
  lda a:$0001
  bpl $A9E2
  named $A9E1
  rts
  named $A9E2
  lda a:$00DF
  named $A9E5
  jmp $AA07

; $A9E8: appends the byte the table at $A9F7 holds for the index $0600 to the
; list at $0328 + Y.
  named $A9E8
  lda #$00
  xba
  lda $0600
  tax
  lda $A9F7,x
  sta $0328,y
  iny
  named $A9F6
  rts
; Test data: the table at $A9F7 (no ROM bytes known). Its first word is a
; work-RAM address, so that an index past a jump table's bound whose word
; is read from here lands where a test places code.
  named $A9F7
  .byte $A0, $1C
  .repeat 14, i
    .byte $B1 + i
  .endrepeat

; $AA07: posts A into the request slot $0322 with bit 7 of the slot flags.
  named $AA07
  sta $0322
  lda #$80
  tsb $0326
  named $AA0F
  rts

; $AA10 / $AA30: set-up of the slot row, the flag bytes and the colour words;
; $AA5E copies the four colour words.
  named $AA10
  stz $AD
  lda #$40
  tsb $090F
  tsb $080F
  tsb $61
  clc
  lda $A2
  and #$01
  adc #$8C
  sta $D0
  named $AA25
  jsr $ABA1
  named $AA28
  tsb $0326
  lda #$0C
  sta $0323,y
  named $AA30
  lda #$22
  named $AA32
  jsr $C76D
  named $AA35
  lda #$81
  tsb $0327
  lda #$A0
  sta $0328
  named $AA3F
  jsr $AA5E
  named $AA42
  clc
  lda $A2
  and #$02
  adc #$61
  sta $A3
  named $AA4B
  rts

; $AA4C / $AA58: clear the record flag bits and post $20 in slot $0324.
  named $AA4C
  lda #$40
  trb $090F
  trb $080F
  lda #$81
  sta $E0
  named $AA58
  lda #$20
  named $AA5A
  jsr $C741
  named $AA5D
  rts

  named $AA5E
  ldy #$0006
  rep #$20
.a16
  named $AA63
  lda $AA75,y
  sta $0578,y
  dey
  dey
  bpl $AA63
  named $AA6D
  sep #$20
.a8
  lda #$81
  sta a:$0048
  named $AA74
  rts
; Test data: the four colour words at $AA75 (no ROM bytes known).
  named $AA75
  .byte $1F, $00, $E0, $03, $00, $7C, $FF, $7F

; $AA7D: the counterpart of $AA4C: flag bits set, display words, slot $0324,
; then the level bytes at $0770-$0773 (level 6).
  named $AA7D
  lda #$02
  trb $0762
  lda #$24
  trb $0763
  lda #$40
  tsb $080F
  tsb $090F
  stz $B0
  ldy #$0000
  sty $042A
  ldy #$252D
  sty $042C
  ldy #$4E75
  sty $042E
  lda #$91
  tsb $0327
  lda #$80
  named $AAAA
  jsr $C741
  named $AAAD
  lda #$80
  sta a:$0048
  sta $E0
  sta $BC
  sta $50
  lda #$01
  tsb $61
  ldy #$0006
  named $AABF
  tya
  ora #$20
  sta $0771
  tya
  ora #$40
  sta $0772
  tya
  ora #$80
  sta $0773
  lda #$80
  sta $0770
  lda #$06
  sta $A3
  named $AADA
  rts

; ---------------------------------------------------------------------------
; $AADB: the state sequence on the control byte $C0, its states through the
; table at $AB21, the slot choice $ABA1 and the shared start and end code.
  named $AADB
  lda $C0
  bmi $AAE2
  named $AADF
  bne $AB0C
  named $AAE1
  rts
  named $AAE2
  and #$7F
  sta $C0
  cmp #$02
  beq $AB05
  named $AAEA
  stz $C2
  lda #$01
  sta $C3
  stz $0763
  lda #$04
  trb $0761
  stz $C1
  ldx #$0000
  stx $C4
  named $AAFF
  jsr $ABA1
  named $AB02
  jmp $ABB5
  named $AB05
  lda $C4
  cmp #$02
  bne $AB14
  named $AB0B
  rts
  named $AB0C
  cmp #$02
  bcc $AB1C
  named $AB10
  dec $C3
  bne $AB50
  named $AB14
  lda #$02
  sta $D0
  stz $C2
  bra $AB92
  named $AB1C
  ldx $C4
  named $AB1E
  jmp ($AB21,x)
  named $AB21
  .word $AB29, $AB51, $AB82, $AB8E

; State 0: posts the next counter value in the chosen slot.
  named $AB29
  dec $C3
  bne $AB74
  named $AB2D
  lda $C2
  inc a
  sta $C2
  ora #$80
  sta $D0
  inc a
  inc a
  sta $0328
  ldy $C6
  lda $C2
  inc a
  sta $0323,y
  lda $C8
  tsb $0326
  lda #$20
  sta $C3
  inx
  inx
  stx $C4
  named $AB50
  rts

; State 1: back to state 0, or on to state 2 or 3 by the counter.
  named $AB51
  dec $C3
  bne $AB74
  named $AB55
  lda $C2
  cmp #$09
  beq $AB68
  named $AB5B
  bcs $AB75
  named $AB5D
  lda #$01
  sta $D0
  lda #$08
  named $AB63
  sta $C3
  stz $C4
  named $AB67
  rts
  named $AB68
  lda #$01
  sta $D0
  lda #$06
  sta $C3
  lda #$04
  sta $C4
  named $AB74
  rts
  named $AB75
  lda #$02
  sta $D0
  lda #$08
  sta $C3
  lda #$06
  sta $C4
  named $AB81
  rts

; State 2.
  named $AB82
  dec $C3
  bne $AB74
  named $AB86
  lda #$01
  tsb $C1
  lda #$02
  bra $AB63

; State 3: the end.
  named $AB8E
  dec $C3
  bne $AB74
  named $AB92
  stz $C0
  lda $076B
  sta $0763
  lda #$04
  tsb $0761
  bra $ABE5

; $ABA1: the slot choice by bit 7 of $097F.
  named $ABA1
  ldy #$0000
  lda $097F
  bpl $ABAD
  named $ABA9
  lda #$40
  bra $ABB0
  named $ABAD
  iny
  lda #$20
  named $ABB0
  sty $C6
  sta $C8
  named $ABB4
  rts

  named $ABB5
  lda #$00
  sta $0744
  lda #$31
  sta $0745
  ldx #$4F00
  stx $0746
  lda #$7E
  sta $0748
  lda #$02
  sta $0749
  lda #$11
  sta $074A
  ldx #$4F10
  stx $074B
  lda #$7E
  sta $074D
  lda #$30
  sta $070C
  named $ABE4
  rts
  named $ABE5
  lda #$30
  sta $070D
  named $ABEA
  rts

; ---------------------------------------------------------------------------
; $ABEB: the toggle step of the seven group bytes.
  named $ABEB
  lda $AD
  beq $ABF6
  named $ABEF
  lda $AE
  beq $ABF7
  named $ABF3
  dec a
  sta $AE
  named $ABF6
  rts
  named $ABF7
  lda a:$00A1
  bpl $AC57
  named $ABFC
  and #$7F
  sta a:$00A1
  lda $AC
  eor #$01
  cmp #$02
  beq $AC2D
  named $AC09
  sta $AC
  lda #$20
  sta $AE
  lda a:$004C
  bpl $AC1B
  named $AC14
  lda #$80
  ora $AC
  sta $0321
  named $AC1B
  lda $AC
  bne $AC47
  named $AC1F
  stz $BF
  lda #$02
  sta $DD
  lda #$80
  sta $100C
  jmp $ACE9
  named $AC2D
  lda #$82
  sta a:$0049
  lda #$80
  sta $0320
  tsb $0607
  trb $A0
  lda #$0E
  sta $A4
  lda #$0A
  sta $A6
  jmp $AD0B
  named $AC47
  lda #$20
  sta $BF
  lda #$82
  sta $DD
  dec a
  sta $100C
  dec a
  jmp $ACFA
  named $AC57
  lda $AC
  beq $AC72
  named $AC5B
  lda a:$00A3
  bpl $AC73
  named $AC60
  and #$7F
  sta a:$00A3
  lda $AC
  eor #$02
  sta $AC
  clc
  and #$02
  adc #$82
  sta $DD
  named $AC72
  rts
  named $AC73
  lda a:$004C
  bmi $AC88
  named $AC78
  dec a
  beq $AC88
  named $AC7B
  lda $BF
  beq $AC88
  named $AC7F
  dec a
  sta $BF
  bne $AC88
  named $AC84
  lda #$02
  sta $DD
  named $AC88
  lda a:$00A3
  and #$7F
  sta a:$00A3
  and a:$009F
  and a:$009D
  beq $ACAF
  named $AC98
  lda #$0E
  sta $A4
  lda #$04
  sta $A6
  sta $A8
  stz $0C00
  lda #$40
  named $ACA7
  jsr $ACFC
  named $ACAA
  stz $AD
  jmp $AC1F
  named $ACAF
  lda a:$009F
  beq $ACC3
  named $ACB4
  bpl $ACBB
  named $ACB6
  and #$7F
  sta a:$009F
  named $ACBB
  lda #$81
  sta $0980
  sta $0880
  named $ACC3
  lda a:$009D
  beq $ACE1
  named $ACC8
  bpl $ACD7
  named $ACCA
  and #$7F
  sta a:$009D
  named $ACCF
  lda #$FF
  sta $AF
  lda #$80
  bra $ACE9
  named $ACD7
  lda $AF
  bmi $ACE1
  named $ACDB
  dec a
  sta $AF
  beq $ACCF
  named $ACE0
  rts
  named $ACE1
  lda #$10
  sta $AF
  lda #$80
  bra $ACFA
  named $ACE9
  trb $A0
  trb $21
  trb $61
  trb $01
  trb $41
  trb $080F
  trb $090F
  named $ACF9
  rts
  named $ACFA
  tsb $A0
; $ACFC: sets the bits of A in the six flag bytes.
  named $ACFC
  tsb $21
  tsb $61
  tsb $01
  tsb $41
  tsb $080F
  tsb $090F
  named $AD0A
  rts
  named $AD0B
  stz $AD
  stz $C0
  stz $B0
  stz $BC
  stz $60
  stz $50
  stz $0810
  named $AD1A
  rts

; ---------------------------------------------------------------------------
; $AD1B: the three-track animator of object entries 116-118.
  named $AD1B
  lda $E0
  bmi $AD22
  named $AD1F
  bne $AD5B
  named $AD21
  rts
  named $AD22
  and #$7F
  sta $E0
  bne $AD39
  named $AD28
  lda #$E0
  sta $02D1
  sta $02D5
  sta $02D9
  lda #$80
  sta a:$0047
  named $AD38
  rts
  named $AD39
  lda #$FD
  sta $E4
  lda #$0A
  sta $E8
  lda #$17
  sta $EC
  lda #$21
  sta $02D3
  sta $02D7
  sta $02DB
  ldx #$0001
  stx $E1
  stx $E5
  stx $E9
  named $AD59
  beq $AD5B
  named $AD5B
  stz a:$00D0
  ldx #$0000
  rep #$20
.a16
  txa
  sep #$20
.a8
  named $AD66
  sta a:$00D0
  lda $E4,x
  tay
  dec $E1,x
  bne $ADAC
  named $AD70
  lda $E2,x
  beq $AD86
  named $AD74
  dec a
  dec a
  sta $E2,x
  bne $ADA0
  named $AD7A
  lda $E3,x
  sta $E1,x
  lda #$E0
  sta $02D1,x
  clc
  bra $ADBF
  named $AD86
  tya
  clc
  adc #$03
  named $AD8A
  and #$7F
  tay
  sta $E4,x
  lda $ADE4,y
  bmi $AD8A
  named $AD94
  sta $E3,x
  lda $ADE6,y
  sta $02D1,x
  lda #$06
  sta $E2,x
  named $ADA0
  sec
  lda #$E8
  sbc $E2,x
  sta $02D2,x
  lda #$02
  sta $E1,x
  named $ADAC
  lda $ADE5,y
  rep #$20
.a16
  asl a
  sec
  sbc $0714
  sep #$20
.a8
  sta $02D0,x
  lda #$00
  xba
  lsr a
  named $ADBF
  lda a:$00D0
  ror a
  sec
  ror a
  inx
  inx
  inx
  inx
  cpx #$000C
  bne $AD66
  named $ADCE
  lsr a
  lsr a
  sta a:$00D0
  lda $031D
  and #$C0
  ora a:$00D0
  sta $031D
  lda #$80
  sta a:$0047
  named $ADE3
  rts
; Test data: the step table at $ADE4 (no ROM bytes known): hold time, X/2,
; Y per step. The tracks start at offsets 0, $0D and $1A; each runs four
; steps, then a jump marker sends it back to its first step.
  named $ADE4
  .byte $03, $10, $20,  $02, $08, $30,  $05, $F0, $40,  $01, $80, $50
  .byte $80
  .byte $04, $60, $60,  $01, $A0, $70,  $06, $40, $80,  $02, $C0, $90
  .byte $8D
  .byte $03, $20, $A0,  $01, $30, $B0,  $05, $50, $C0,  $02, $E0, $D0
  .byte $9A

; ---------------------------------------------------------------------------
; $AE0B: the step sequencer; $AE4B runs a copy list (16-bit A and index).
  named $AE0B
  lda #$00
  xba
  lda $BC
  bmi $AE15
  named $AE12
  bne $AE23
  named $AE14
  rts
  named $AE15
  and #$7F
  sta $BC
  bne $AE1F
  named $AE1B
  lda #$09
  bra $AE29
  named $AE1F
  lda #$00
  bra $AE29
  named $AE23
  dec $BE
  bne $AE4A
  named $AE27
  lda $BD
  named $AE29
  tay
  lda $AE5D,y
  bpl $AE33
  named $AE2F
  lda #$00
  bra $AE29
  named $AE33
  iny
  sta $BE
  ldx $AE5D,y
  iny
  iny
  tya
  sta $BD
  rep #$20
.a16
  named $AE40
  jsr $AE4B
  named $AE43
  sep #$20
.a8
  lda #$81
  sta a:$0048
  named $AE4A
  rts

.a16
  named $AE4B
  lda a:$0000,x
  bne $AE51
  named $AE50
  rts
  named $AE51
  inx
  inx
  ldy a:$0000,x
  inx
  inx
  named $AE58
  mvn $00,$00
  named $AE5B
  bra $AE4B
.a8
; Test data: the step table at $AE5D (no ROM bytes known): duration, copy-list
; address per step. The address bytes all have bit 7 set, so an index that
; lands on one reads an end marker and starts again at 0; step 12 (index
; 36) is an end marker. The copy lists follow at $AF80.
  named $AE5D
  .repeat 86, k
    .if k = 12
      .byte $80, $80, $AF
    .else
      .byte 1 + (k .mod 4), .lobyte($AF80 + ((k .mod 3) * 10 + (k .mod 3 = 2) * 5)), $AF
    .endif
  .endrepeat
  at $AF80
; Copy lists: four bytes to $0400; two bytes to $0410 and three to $0420;
; an empty list.
  .word $0003, $0400
  .byte $11, $22, $33, $44
  .word $0000
  .word $0001, $0410
  .byte $55, $66
  .word $0002, $0420
  .byte $77, $88, $99
  .word $0000
  named $AF99
  .word $0000

; ---------------------------------------------------------------------------
; $AFA8: the phase and transfer controller.
  at $AFA8
  lda #$00
  pha
  plb
  xba
  lda $B0
  bmi $AFB4
  named $AFB1
  bne $AFF8
  named $AFB3
  rts
  named $AFB4
  and #$7F
  sta $B7
  inc a
  sta $B0
  dec a
  beq $AFC4
  named $AFBE
  cmp #$02
  beq $AFCE
  named $AFC2
  bra $AFE2
  named $AFC4
  lda #$0C
  sta $B2
  sta $B3
  stz $B4
  bra $B023
  named $AFCE
  lda #$80
  sta $BC
  lda #$0C
  sta $B3
  lda $B4
  inc a
  inc a
  and #$03
  sta $B5
  stz $B6
  bra $B02B
  named $AFE2
  lda $B4
  inc a
  inc a
  and #$03
  sta $B5
  lda #$08
  sta $B3
  lda #$04
  sta $B6
  lda #$81
  sta $BC
  bra $B023
  named $AFF8
  lda a:$005B
  beq $AFFE
  named $AFFD
  rts
  named $AFFE
  lda $B7
  beq $B023
  named $B002
  lda $037D
  bne $B023
  named $B007
  lda $B5
  tay
  lda $B6
  named $B00C
  jsr $B03F
  named $B00F
  lda $B6
  inc a
  sta $B6
  and #$03
  beq $B021
  named $B018
  lda $B5
  inc a
  and #$03
  sta $B5
  bra $B023
  named $B021
  stz $B7
  named $B023
  dec $B2
  bne $B03E
  named $B027
  lda $B3
  sta $B2
  named $B02B
  lda $B4
  tay
  inc a
  and #$03
  sta $B4
  lda $B079,y
  sta $0717
  lda #$02
  tsb $070F
  named $B03E
  rts

; ---------------------------------------------------------------------------
; $B03F: queues one transfer of $0400 bytes from bank $7E to VRAM: the first
; record of the list at $037F, its end mark and the request flag.
  named $B03F
  tax
  lda #$80
  sta $037F
  stz $0380
  lda $B06D,y
  sta $0381
  stz $0382
  lda $B071,x
  sta $0383
  lda #$7E
  sta $0384
  ldx #$0400
  stx $0385
  lda #$7F
  sta $0387
  lda #$81
  sta $037D
  named $B06C
  rts
; Test data (no ROM bytes known): the VRAM address high bytes at $B06D, the
; source address high bytes at $B071 and the phase table of $AFA8 at $B079.
  named $B06D
  .byte $50, $54, $58, $5C
  named $B071
  .byte $20, $24, $28, $2C, $30, $34, $38, $3C
  named $B079
  .byte $00, $01, $02, $03
  named $B07D

; $B287: stand-in for the interpreter-only routine that $BD2F goes on to (its
; code is not described): returns to the caller of $BD2F.
  at $B287
  rts

; ---------------------------------------------------------------------------
; $B616 / $B643: the timed step sequence on $0BA0 with its nine steps through
; the table at $B661.
  at $B616
  lda $0BA0
  bmi $B61E
  named $B61B
  bne $B64F
  named $B61D
  rts
  named $B61E
  and #$7F
  sta $0BA0
  lda #$01
  sta $0BA3
  ldx #$0000
  stx $0BA4
  lda $060A
  cmp #$0A
  bcs $B639
  named $B635
  lda #$A6
  bra $B643
  named $B639
  cmp #$1E
  bcs $B641
  named $B63D
  lda #$A8
  bra $B643
  named $B641
  lda #$A9
  named $B643
  sta $0328
  sta $0BA8
  ldx #$A2A7
  stx $0329
  named $B64F
  dec $0BA3
  bne $B61D
  named $B654
  lda #$01
  sta $0BA3
  phk
  plb
  ldx $0BA4
  named $B65E
  jmp ($B661,x)
  named $B661
  .word $B673, $B67B, $B69D, $B6A4, $B6AD, $B6B1, $B6C4, $B6CD, $B6D4
; Step 0: waits for $1C in $0C74.
  named $B673
  lda $0C74
  cmp #$1C
  beq $B697
  named $B67A
  rts
; Step 1.
  named $B67B
  lda #$02
  sta $0C10
  lda #$82
  sta $0C20
  lda #$80
  sta $0C77
  lda $0BA8
  and #$7F
  named $B68F
  jsr $C717
  named $B692
  lda #$40
  named $B694
  sta $0BA3
  named $B697
  inx
  inx
  stx $0BA4
  named $B69C
  rts
; Steps 2-8.
  named $B69D
  lda #$84
  sta $0C20
  bra $B692
  named $B6A4
  lda #$80
  sta $0C76
  lda #$FF
  bra $B694
  named $B6AD
  lda #$40
  bra $B694
  named $B6B1
  lda #$86
  sta $0C20
  lda $060A
  bne $B6D4
  named $B6BB
  lda #$27
  named $B6BD
  jsr $C717
  named $B6C0
  lda #$40
  bra $B694
  named $B6C4
  lda #$22
  named $B6C6
  jsr $C76D
  named $B6C9
  lda #$C0
  bra $B694
  named $B6CD
  lda #$11
  tsb $0327
  bra $B697
  named $B6D4
  stz $0BA0
  named $B6D7
  rts

; ---------------------------------------------------------------------------
; $B6D8: the phase machine's driver, its phase dispatchers through the tables
; at $B716, $B724 and $B7DB, and the steps of phases 0 and 1 told here.
  named $B6D8
  lda $0BA0
  bmi $B6E0
  named $B6DD
  bne $B70E
  named $B6DF
  rts
  named $B6E0
  and #$7F
  sta $0BA0
  lda #$58
  sta $0BA3
  ldx #$0000
  stx $0BA4
  stx $0600
  ldx #$0002
  stx $0BA6
  stz $0900
  stz $0980
  lda #$80
  sta $0BB0
  lda #$03
  sta $0602
  lda #$70
  named $B70B
  jsr $AA07
  named $B70E
  phk
  plb
  ldx $0BA4
  named $B713
  jmp ($B716,x)
  named $B716
  .word $B71E, $B7D5, $B88A, $B8DF
; Phase 0.
  named $B71E
  ldx $0BA6
  named $B721
  jmp ($B724,x)
  named $B724
  .word $B730, $B73B, $B751, $B778, $B789, $B7C7
  named $B730
  lda #$18
  sta $0BA3
  inx
  inx
  stx $0BA6
  named $B73A
  rts
; $B73B: stand-in for the interpreter-only step 1 of phase 0 (its code is
; not described): returns.
  named $B73B
  rts

; Step 2: a far-called unpack, then the transfer list rebuilt from three
; pieces.
  at $B751
  lda #$80
  xba
  lda $098F
  tax
  lda $098E
  beq $B764
  named $B75D
  jsl $018006
  named $B761
  stx $0BA8
  named $B764
  stz $037E
  named $B767
  jsr $BA15
  named $B76A
  jsr $BA1A
  named $B76D
  jsr $BA1F
  named $B770
  lda #$80
  sta $037D
  named $B775
  jmp $BA0E
; Step 3: the one-record list of the unpacked block.
  named $B778
  lda $098E
  beq $B786
  named $B77D
  ldy $0BA8
  ldx #$7400
  named $B783
  jsr $BA8A
  named $B786
  jmp $BA0E
; Step 4: the three far calls of the record in the bank of $0990.
  named $B789
  lda $0990
  pha
  plb
  ldx $0991
  lda $801D,x
  beq $B79A
  named $B796
  jsl $01800C
  named $B79A
  ldx $0991
  lda $801E,x
  beq $B7A6
  named $B7A2
  jsl $01800F
  named $B7A6
  ldx $0991
  lda $801F,x
  beq $B7B2
  named $B7AE
  jsl $018012
  named $B7B2
  stz a:$0040
  lda $0600
  ora #$90
  sta $0320
  lda #$01
  sta $0BA3
  phk
  plb
  named $B7C4
  jmp $BA0E
; Step 5: the count-down to phase 1.
  named $B7C7
  dec $0BA3
  bne $B7D4
  named $B7CC
  lda #$02
  sta $0BA4
  stz $0BA6
  named $B7D4
  rts
; Phase 1.
  named $B7D5
  ldx $0BA6
  named $B7D8
  jmp ($B7DB,x)
  named $B7DB
  .word $B7E5, $B823, $B837, $B849, $B869
  named $B7E5
  lda $0605
  bne $B818
  named $B7EA
  lda #$84
  sta $0900
  ldx #$FFFF
  stx $0912
  ldx #$2601
  stx $0749
  ldx #$1000
  stx $074B
  lda #$7E
  sta $074D
  lda #$20
  sta $070C
  lda $0760
  sta $212E
  lda #$81
  sta $0B00
  bra $B820
  named $B818
  lda #$30
  sta $0BA3
  named $B81D
  jsr $BA0E
  named $B820
  jmp $BA0E

; Phase 1, steps 1-4; phase 2 with its table at $B890.
  named $B823
  lda $074C
  inc a
  cmp #$40
  beq $B82F
  named $B82B
  sta $074C
  named $B82E
  rts
  named $B82F
  lda #$01
  sta $0BA3
  named $B834
  jmp $BA0E
  named $B837
  dec $0BA3
  bne $B852
  named $B83C
  lda #$82
  sta $0C50
  lda #$E0
  sta $0BA3
  named $B846
  jmp $BA0E
; $B849: stand-in for the interpreter-only step 3 of phase 1 (its code is
; not described): returns. The return at $B852 inside its code is shared.
  named $B849
  rts
  at $B852
  rts
  at $B869
  dec $0BA3
  bne $B852
  named $B86E
  jsr $BA80
  named $B871
  stz $037E
  named $B874
  jsr $BA1A
  named $B877
  lda #$40
  sta $0BA3
  lda #$81
  sta $037D
  lda #$04
  sta $0BA4
  stz $0BA6
  named $B889
  rts
  named $B88A
  ldx $0BA6
  named $B88D
  jmp ($B890,x)
  named $B890
  .word $B896, $B8AD, $B8CC
  named $B896
  dec $0BA3
  bne $B8B8
  named $B89B
  lda $0605
  bne $B8A2
  named $B8A0
  bra $B8AA
  named $B8A2
  lda #$30
  sta $0BA3
  named $B8A7
  jsr $BA0E
  named $B8AA
  jmp $BA0E
  named $B8AD
  lda $074C
  dec a
  cmp #$0F
  beq $B8B9
  named $B8B5
  sta $074C
  named $B8B8
  rts
  named $B8B9
  lda #$01
  sta $0BA3
  lda #$20
  sta $070D
  stz $0B00
  stz $0900
  named $B8C9
  jmp $BA0E
  named $B8CC
  dec $0BA3
  bne $B8B8
  named $B8D1
  lda #$E0
  sta $0BA3
  lda #$06
  sta $0BA4
  stz $0BA6
  named $B8DE
  rts

; Phase 3 with its table at $B8E5: the pass count, another pass or the end.
  named $B8DF
  ldx $0BA6
  named $B8E2
  jmp ($B8E5,x)
  named $B8E5
  .word $B8ED, $B932, $B939, $B945
  named $B8ED
  dec $0BA3
  bne $B938
  named $B8F2
  lda $0600
  inc a
  sta $0600
  cmp #$10
  beq $B927
  named $B8FD
  lda $0602
  dec a
  bpl $B908
  named $B903
  inc $0601
  lda #$03
  named $B908
  sta $0602
  named $B90B
  jsr $BA7C
  named $B90E
  jsr $BA80
  named $B911
  stz $037E
  named $B914
  jsr $BA15
  named $B917
  jsr $BA1A
  named $B91A
  jsr $BA24
  named $B91D
  jsr $BA29
  named $B920
  lda #$81
  sta $037D
  bra $B92F
  named $B927
  lda #$20
  sta $0BA3
  named $B92C
  jsr $BA0E
  named $B92F
  jmp $BA0E
  named $B932
  stz $0BA4
  stz $0BA6
  named $B938
  rts
  named $B939
  dec $0BA3
  bne $B938
  named $B93E
  lda #$82
  sta a:$0049
  bra $B92F
  named $B945
  lda a:$0046
  bne $B938
  named $B94A
  stz $0BB0
  stz $0BA0
  named $B950
  rts
  named $B951

; ---------------------------------------------------------------------------
; $B95F: the display data of the pass counters $0600 and $0601: the OAM
; shadow fill, the expanded block at $7F:8000, three colour blocks, the record
; of the table at $9F57, the command bytes $06 and $08, the one-record VRAM
; list, and the three request flags.
  at $B95F
  jsl $009EC5
  named $B963
  lda #$80
  xba
  lda $0600
  and #$07
  asl
  tax
  lda $0600
  cmp #$08
  lda #$10
  adc #$00
  jsl $018006
  named $B97A
  lda $0600
  sta $4202
  lda #$20
  sta $4203
  ldy #$0440
  rep #$20
.a16
  lda #$FE00
  clc
  adc $4216
  tax
  lda #$001F
  named $B995
  mvn #$10, #$00
  sep #$20
.a8
  lda $0601
  sta $4202
  lda #$A0
  sta $4203
  ldy #$0460
  rep #$20
.a16
  lda f:$088018
  clc
  adc $4216
  tax
  lda #$001F
  named $B9B6
  mvn #$08, #$00
  sep #$20
.a8
  lda $0600
  rep #$20
.a16
  and #$00FF
  asl
  adc f:$0D8032
  tax
  lda f:$0D0000,x
  tax
  lda f:$0D0000,x
  inx
  inx
  ldy #$0540
  dec
  named $B9D8
  mvn #$0D, #$00
  sep #$20
.a8
  lda #$00
  xba
  lda $0600
  asl
  tax
  ldy $9F57,x
  sty $0990
  stz $0992
  phb
  jsr $9899
  named $B9F2
  plb
  jsr $BA7C
  named $B9F6
  jsr $BA80
  named $B9F9
  ldx #$0000
  ldy #$0D80
  jsr $BA8A
  named $BA02
  lda #$81
  sta a:$0048
  sta a:$0047
  sta $037D
  named $BA0D
  rts

; ---------------------------------------------------------------------------
; $BA0E: the step word advances by one entry (its low byte only).
  at $BA0E
  inc $0BA6
  inc $0BA6
  named $BA14
  rts

; $BA15-$BA29: append one of five 9-byte pieces to the transfer list at the
; offset in $037E.
  named $BA15
  ldy #$BA4B
  bra $BA2C
  named $BA1A
  ldy #$BA54
  bra $BA2C
  named $BA1F
  ldy #$BA5D
  bra $BA2C
  named $BA24
  ldy #$BA66
  bra $BA2C
  named $BA29
  ldy #$BA6F
  named $BA2C
  lda #$00
  xba
  lda $037E
  tax
  lda #$09
  sta a:$00D0
  named $BA38
  lda a:$0000,y
  sta $037F,x
  iny
  inx
  dec a:$00D0
  bne $BA38
  named $BA45
  dex
  txa
  sta $037E
  named $BA4A
  rts
; Test data: the five pieces at $BA4B (no ROM bytes known): a record, then
; the byte that ends the list.
  named $BA4B
  .byte $80, $00, $10, $00, $80, $7F, $00, $04, $7F
  .byte $80, $00, $14, $00, $84, $7F, $00, $04, $7F
  .byte $80, $00, $18, $00, $88, $7F, $00, $02, $7F
  .byte $81, $00, $1C, $00, $90, $7F, $00, $01, $7F
  .byte $80, $00, $20, $00, $A0, $7F, $40, $00, $7F

; $BA78-$BA80: a command byte to $0C00 for the runner behind $01:802D.
  named $BA78
  lda #$86
  bra $BA82
  named $BA7C
  lda #$06
  bra $BA82
  named $BA80
  lda #$08
  named $BA82
  sta $0C00
  named $BA85
  jsl $01802D
  named $BA89
  rts

; $BA8A: one transfer record from $7F:8000 (X = VRAM word address, Y = the
; byte count) as the whole list.
  named $BA8A
  lda #$80
  sta $037F
  stx $0380
  ldx #$8000
  stx $0382
  lda #$7F
  sta $0384
  sty $0385
  sta $0387
  named $BAA3
  rts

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

; ---------------------------------------------------------------------------
; $BD2F: sets the pass counters and goes on at $B287 (interpreter only).
  at $BD2F
  lda #$80
  sta $0602
  stz $0603
  ldy #$030F
  sty $0600
  jmp $B287

; $BD40: clears the six task bytes and the frame bytes of the direct page.
  named $BD40
  stz $0FA0
  stz $0FA8
  stz $0FB0
  stz $0F80
  stz $0F88
  stz $0F90
  stz $47
  ldx #$0000
  stx $40
  lda #$02
  sta $42
  named $BD5D
  rts

; $BD6A / $BD79: a vertical-counter sample into the rings at $7E:7C00 and
; $7E:7D00, each with its write index.
  at $BD6A
  lda #$7C
  xba
  lda f:$7E7FF2
  named $BD71
  jsr $BDFC
  named $BD74
  sta f:$7E7FF2
  named $BD78
  rts
  named $BD79
  lda #$7D
  xba
  lda f:$7E7FF0
  named $BD80
  jsr $BDFC
  named $BD83
  sta f:$7E7FF0
  named $BD87
  rts

; $BDA5: marks the newest entry of the ring at $7E:7E00 when the frame count
; does not match, and holds the peak of the derived value.
  at $BDA5
  lda a:$004C
  dec a
  beq $BDAC
  named $BDAB
  rts
  named $BDAC
  phb
  lda #$7E
  pha
  plb
  ldx #$0100
  phx
  pld
  lda #$00
  xba
  lda $7FF1
  dec a
  dec a
  tax
  ldy $7E00,x
  lda $7FF3
  inc a
  cmp $7FF4
  beq $BDD5
  named $BDCB
  lda $7E01,x
  ora #$80
  sta $7E01,x
  bra $BDDB
  named $BDD5
  tya
  cpy #$00D8
  bcc $BDE0
  named $BDDB
  sta a:$005C
  lda #$DC
  named $BDE0
  sec
  sbc #$04
  sta $7D
  cmp $79
  bcs $BDEE
  named $BDE9
  dec a:$0050
  bne $BDF5
  named $BDEE
  sta $79
  lda #$40
  sta a:$0050
  named $BDF5
  lda #$81
  sta a:$0047
  plb
  named $BDFB
  rts

; $BDFC: stores the latched vertical counter (OPVCT, low byte then bit 8) as
; a word at $7E:A.
  named $BDFC
  tax
  lda $213D
  xba
  lda $213D
  and #$01
  xba
  rep #$20
.a16
  sta f:$7E0000,x
  tay
  inx
  inx
  sep #$20
.a8
  txa
  named $BE13
  rts

; $BE14: one request of the value stepping on the record at $0800 or $0900.
  named $BE14
  phk
  plb
  ldx #$0900
  ldy #$0800
  lda f:$7E7FFE
  bmi $BE2B
  named $BE22
  bne $BE25
  named $BE24
  rts
  named $BE25
  tyx
  lda #$10
  sta $0600
  named $BE2B
  phd
  phx
  pld
  lda a:$00A1
  bpl $BE4B
  named $BE33
  and #$7F
  sta a:$00A1
  lda #$17
  sta $212C
  sta $0760
  stz $212D
  stz $0761
  stz $098E
  bra $BE67
  named $BE4B
  lda #$00
  xba
  lda $0600
  tax
  lda a:$0095
  bpl $BE74
  named $BE57
  and #$7F
  sta a:$0095
  lda $81
  inc a
  inc a
  cmp $BEBA,x
  beq $BE69
  named $BE65
  bcc $BE69
  named $BE67
  lda #$00
  named $BE69
  sta $81
  named $BE6B
  jsr $BECB
  named $BE6E
  lda #$81
  sta $80
  named $BE72
  pld
  named $BE73
  rts
  named $BE74
  lda a:$0097
  bpl $BE8B
  named $BE79
  and #$7F
  sta a:$0097
  lda $81
  dec a
  dec a
  cmp #$FE
  bne $BE69
  named $BE86
  lda $BEBA,x
  bra $BE69
  named $BE8B
  lda a:$00A3
  bpl $BE9D
  named $BE90
  and #$7F
  sta a:$00A3
  lda $8C
  eor #$01
  sta $8C
  bra $BE6E
  named $BE9D
  lda a:$009F
  and a:$009D
  bpl $BE72
  named $BEA5
  lda #$00
  sta f:$7E7FFE
  sta $0C00
  lda #$0E
  sta $0BA4
  lda #$08
  sta $0BA6
  bra $BE72
; Test data: the 17 upper limits at $BEBA (no ROM bytes known).
  named $BEBA
  .byte $10, $12, $14, $16, $18, $1A, $1C, $1E, $20, $22, $24, $26, $28, $2A, $2C, $2E, $FE

; $BECB: the two hex digits of A to $7E:509A (high) and $7E:509C (low).
  named $BECB
  tay
  and #$0F
  sta f:$7E509C
  tya
  lsr a
  lsr a
  lsr a
  lsr a
  sta f:$7E509A
  named $BEDB
  rts

; $BEDC: a saturating increment of the byte at X.
  named $BEDC
  lda a:$0000,x
  inc a
  bne $BEE4
  named $BEE2
  lda #$FF
  named $BEE4
  sta a:$0000,x
  named $BEE7
  rts

; ---------------------------------------------------------------------------
; $BEE8: the screen set-up with the pass-dependent blocks and the fade-in
; wait. D = $2100 while it programs the PPU; returns at $BFBB.
  named $BEE8
  ldx #$2100
  phx
  pld
  ldy #$9FB6
  named $BEF0
  jsr $9CCA
  named $BEF3
  lda #$0E
  ldx #$8000
  named $BEF8
  jsl $018006
  named $BEFC
  lda #$80
  sta $15             ; VMAIN
  ldy #$1801
  sty $4300           ; DMAP0, BBAD0: VMDATAL, two registers
  ldy #$0000
  sty $16             ; VMADD
  ldy #$8800
  ldx #$0800
  named $BF11
  jsr $9D4B
  named $BF14
  lda #$80
  xba
  lda $0601
  asl a               ; bit 7 of $0601 is lost
  tax                 ; X = $80:(2 x $0601)
  lda #$12
  named $BF1E
  jsl $018006
  named $BF22
  jsr $9D48
  named $BF25
  jsl $009BD8
  named $BF29
  lda #$0F
  ldx #$8000
  named $BF2E
  jsl $018006
  named $BF32
  ldy #$3300
  sty $16
  named $BF37
  jsr $9D48
  named $BF3A
  lda #$07
  ldx #$800C
  named $BF3F
  jsl $018006
  named $BF43
  ldy #$6000
  sty $16
  named $BF48
  jsr $9D48
  named $BF4B
  rep #$20
.a16
  ldx #$8035
  ldy #$0400
  lda #$01FF
  named $BF56
  mvn #$00, #$00      ; the whole palette buffer
  sep #$20
.a8
; No code is known for $BF5B-$BF5F beyond its 6 cycles, a conditional
; branch whose next instruction starts the group at $BF60 and its target,
; which starts the group at $BF66. A load that leaves Z clear and a BEQ that
; so never branches stand for it (step 17 reloads A, and the pulls set N and
; Z again).
  lda #$01
  nop
  named $BF5E
  beq $BF66
; The word behind the return address becomes $8894; Y keeps the old one.
  named $BF60
  plx
  ply
  pea $8894
  phx
  named $BF66
  lda $0601
  sta $4202           ; WRMPYA
  lda #$C0
  sta $4203           ; WRMPYB
  ldy #$0460
  rep #$20
.a16
  clc
  lda #$FB40
  adc $4216           ; RDMPYL: $FB40 + $C0 x $0601, the carry dropped
  tax
  lda #$001F
  named $BF81
  mvn #$10, #$00      ; colours 48-63
  sep #$20
.a8
  ldx #$0000
  phx
  pld
  named $BF8B
  jsl $009EC5
  named $BF8F
  lda #$80
  sta $48             ; palette upload request
  sta $47             ; object upload request
  lda #$82
  sta $0C10           ; the fade counter
  lda #$6F
  named $BF9C
  jsr $AA07
  named $BF9F
  lda #$02
  sta $40
  named $BFA3
  jsr $CC3A
  named $BFA6
  jsl $088020
  named $BFAA
  lda $0C10
  bne $BFA3
  named $BFAF
  ldx #$0000
  stx $420B           ; MDMAEN and HDMAEN
  stx $070C
  stz $070E
  named $BFBB
  rts

; $BFBC: the second screen set-up, running on into $BFDC, which is also an
; entry of its own (D = $2100 and X = the byte count of the block at
; $7F:8000 on entry); both return at $C044.
  named $BFBC
  ldx #$2100
  phx
  pld
  ldy #$9FB6
  named $BFC4
  jsr $9CCA
  named $BFC7
  ldx #$0007
  stx $0760
  ldx #$0000
  stx $0762
  lda #$11
  ldx #$8014
  named $BFD8
  jsl $018006
  named $BFDC
  lda #$80
  sta $15             ; VMAIN
  ldy #$1801
  sty $4300
  ldy #$0000
  sty $16             ; VMADD
  named $BFEB
  jsr $9D48
  named $BFEE
  lda #$0E
  ldx #$800A
  named $BFF3
  jsl $018006
  named $BFF7
  ldy #$1000
  sty $16
  named $BFFC
  jsr $9D48
  named $BFFF
  lda #$0F
  ldx #$8000
  named $C004
  jsl $018006
  named $C008
  ldy #$3300
  sty $16
  named $C00D
  jsr $9D48
  named $C010
  rep #$20
.a16
  ldy #$0400
  ldx #$8235
  lda #$005F
  named $C01B
  mvn #$00, #$00      ; colours 0-47
  sep #$20
.a8
  ldx #$0000
  phx
  pld
  named $C025
  jsl $009EC5
  named $C029
  lda #$80
  sta $48
  sta $47
  lda #$82
  sta $0C10
  lda #$02
  sta $40
  named $C038
  jsr $CC3A
  named $C03B
  jsl $0D802D
  named $C03F
  lda $0C10
  bne $C038
  named $C044
  rts
