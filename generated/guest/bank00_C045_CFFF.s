; Bank 00 of the reconstructed guest image, $C045-$CFFF: the frame wait, the
; joypad read, the fade step, the random bytes, the timed tilemap transfers,
; the DMA set-ups and the record offset pair, with stand-ins for the routines
; of this part of the bank not reconstructed yet that other ranges call.
; $C000-$C044, the end of the screen set-ups of $BFBC and $BFDC, lies in
; bank00_A06D_C044.s.
;
; Sections, in file order: $00:C0A4: tilemap row pairs to VRAM, as many as the
; beam allows; $00:C68F: the capped value $08DF of the record at $0800;
; $00:C6F9: post the $BB06 byte chosen by A, X and $087C at $0323; $00:C717 /
; $C741 / $C76D: post A in a request slot and mark it; $00:C792: clear the
; counters $0B90-$0B97; $00:C79E: clear the words $0938 and $093A; $00:C7A8:
; direct page $DD += $00D7, saturating at $FF; $00:C7B5: the running sum
; $092B, reset when it reaches $092E; $00:C7EC: direct page $9E += list entry
; $7D, high byte capped at $50; $00:CB50: the record's sprite stream ($F803
; form); $00:CB63: as $CB50, with $0988 held at $0180 meanwhile; $00:CB8A:
; $CA91 with $0988 held at $0180 meanwhile; $00:CBA1: DMA channel 3 set for
; the OAM image (not started); $00:CBB7: the screen offsets of the record at
; $0800; $00:CC21: the address of the $0900 record in X (DB = its bank);
; $00:CC45: one step of the screen fade; $00:CC96: the random byte $004D,
; stepped through the table $BC2F; $00:CCFE: the nine slots of one pad (X =
; its block offset); $00:CD42: one slot: A = its bits, X = its offset (8-bit
; index).

.include "guest.inc"


.segment "GUEST00C"
.org $C045
.a8
.i16

;---- $00:C045 / $C053: the palette set-up, then the process of $01:802D
; run frame by frame until its state byte $0C00 reads 0 ----
; $C045 does nothing while $0C10 is 0; else it saves D (which $C053 pulls at
; its end) and builds the display first.
  at $C045
r_C045:
  lda a:$0C10
  bne @build
  named $C04A
  rts
  named $C04B
@build:
  phd
  stz $00
  stz $01
  named $C050
  jsr $9965
  named $C053
r_C053:
  ldx #$5200
  stx a:$0762         ; CGWSEL $00, CGADSUB $52
  stz $2125           ; WOBJSEL
  rep #$20
.a16
  ldx #$8295
  ldy #$0400
  lda #$003F
  named $C067
  mvn #$00, #$00      ; colours 0-31
  ldx #$82F5
  ldy #$0460
  lda #$009F
  named $C073
  mvn #$00, #$00      ; colours 48-127
  sep #$20
.a8
  lda #$84
  sta a:$0C00         ; start the process
  named $C07D
  jsl $01802D
  named $C081
@frame:
  jsr $CC3A
  named $C084
  jsl $01802D
  named $C088
  jsl $088023
  named $C08C
  lda a:$0C00
  bne @frame
  named $C091
  pld
  ldx #$0000
  stx $40             ; interrupt task 0
  ldx #$0000
  stx a:$070C         ; no HDMA switch requests
  stz a:$070E
  stx $420B           ; MDMAEN and HDMAEN off
  named $C0A3
  rts

; ---- $00:C0A4: tilemap row pairs to VRAM, as many as the beam allows ----
; Sends three pairs on lines 0-3 and from 217 on, two on line 4, one on
; line 5 and none in the visible picture between.
  at $C0A4
r_C0A4:
  lda #$43
  xba
  lda #$00
  tcd                 ; D = $4300: the direct page is DMA channel 0
  lda #$80
  sta $2115           ; VMAIN: word increment after the high byte
  lda #$7E
  sta $04             ; A1B0: the tilemap copy's bank
  ldx #$1801
  stx $00             ; DMAP0/BBAD0: two registers once, to VMDATA
  lda $2137           ; SLHV: latch the counters
  lda $213D           ; OPVCT low
  xba
  lda $213D           ; OPVCT bit 8
  and #$01
  xba
  tay                 ; Y = the latched line
  lda #$01            ; MDMAEN bit of channel 0
  cpy #$0005
  beq @pair3
  named $C0CD
  bcs @late
  named $C0CF
  cpy #$0004
  beq @pair2
  named $C0D4
  bra @pair1
  named $C0D6
@late:
  cpy #$00D9
  bcc @done
  named $C0DB
@pair1:
  ldx #$4F21
  stx $2116
  ldx #$5642
  stx $02
  ldy #$003C
  sty $05
  sta $420B
  ldx #$4F41
  stx $2116
  ldx #$5682
  stx $02
  sty $05
  sta $420B
  named $C0FE
@pair2:
  ldx #$4C65
  stx $2116
  ldx #$50CA
  stx $02
  ldy #$002C
  sty $05
  sta $420B
  ldx #$4C85
  stx $2116
  ldx #$510A
  stx $02
  sty $05
  sta $420B
  named $C121
@pair3:
  ldx #$4C2A
  stx $2116
  ldx #$5054
  stx $02
  ldy #$0020
  sty $05
  sta $420B
  ldx #$4C4A
  stx $2116
  ldx #$5094
  stx $02
  sty $05
  sta $420B
  named $C144
@done:
  lda #$00
  xba
  lda #$00
  tcd                 ; D = 0 (not the caller's: it is not restored)
  named $C14A
  rts

;---- $00:C14B: one turn over the records at $0800 and $0900 ----
; $0B00 = 0: nothing to do; bit 7 set: start a turn (no pass in that call);
; else, unless $0B01 holds the turn, switch DB to $0990 and run the passes.
  at $C14B
r_C14B:
  lda a:$0B00
  bmi @start
  bne @held
  named $C152
  rts
  named $C153
@start:
  and #$7F
  sta a:$0B00         ; request taken, the low bits stay
  stz a:$0B01
  lda #$02
  sta a:$0879
  stz a:$0860
  stz a:$0960
  named $C166
@ret:
  rts
  named $C167
@held:
  lda a:$0B01
  bmi @ret
  named $C16C
  lda a:$0990
  pha
  plb                 ; DB for the rest of the routine (not restored)
  named $C171
  ldx a:$089E
  stx a:$088E         ; the counters as they were at the turn's start
  ldx a:$099E
  stx a:$098E
  stz a:$08DB
  stz a:$09DB
  lda #$80
  sta a:$087D
  sta a:$097D
  named $C18B
  lda a:$093E
  beq @first
  named $C190
  jmp $C55E           ; only the 32-byte records this turn
  named $C193
@first:
  lda a:$0860
  bmi @acts
  named $C198
  jmp $C3F9           ; the $0800 record does not act
  named $C19B
@acts:
  sta a:$00D0         ; slot mask for $C868
  stz a:$00D7
  named $C1A1
  lda #$00
  xba
  lda #$00
  tcd                 ; A = $0000, D = 0
  named $C1A7
  ldx a:$0968
  ldy a:$096A
  lda a:$0862
  named $C1B0
  jsr $C868
  named $C1B3
  stx $D0             ; the slot number to $00D0-$00D1
  ldy #$0800
  phy
  pld
  sta $63
  and #$20
  sta a:$0963
  lda #$00
  xba                 ; high byte 0 for the index below
  lda $61
  sta a:$096D
  and #$0F
  tax
  lda $63
  named $C1CE
  bmi @tail
  named $C1D0
  lsr a
  named $C1D1
  bcs @bit0
  named $C1D3
  lda $60
  asl a
  named $C1D6
  bpl @next
  named $C1D8
  lda #$02
  named $C1DA
  jsr $C6F9
  named $C1DD
@next:
  jmp $C3F9           ; bit 7 of $0860 stays set this way
  named $C1E0
@bit0:
  jsr $C79E
  named $C1E3
  txa
  and #$02
  named $C1E6
  beq @req1
  named $C1E8
  lda a:$09DA
  named $C1EB
  bne @other
  named $C1ED
@req1:
  lda #$01
  named $C1EF
  jsr $C6F9
  named $C1F2
  bra @mark
  named $C1F4
@other:
  jsr $C741
  named $C1F7
@mark:
  lda #$01
  tsb a:$09DB
  lda #$0C
  named $C1FE
  jsr $C679
  named $C201
  lda ($D0),y
  named $C203
  beq @short
  named $C205
  jsr $C828
  named $C208
  bne @short
  named $C20A
  lda $63
  and #$F0
  ora #$80
  sta $63
  stz a:$0B53
  named $C215
  jmp $C344
  named $C218
@short:
  lda f:$00BB92,x
  sta a:$0900
  lda #$00
  named $C221
  jmp $C2D3
  named $C224
@tail:
  lda #$02
  sta $79
  lda a:$0958
  named $C22B
  beq @flagged
  named $C22D
  lda #$80
  tsb a:$095B
  named $C232
@flagged:
  lda #$01
  tsb a:$09DB
  txy                 ; the handlers take the index in Y
  txa
  and #$0C
  lsr a
  tax
  named $C23D
  jmp ($C240,x)
  named $C240
  .word $C26D, $C255, $C246

;---- $00:C246 / $C255 / $C26D: the handlers of the tail jump above, one
; stretch of code to $C55D; each takes its index from Y ----
  named $C246
r_C246:
  inc a:$0B92
  lda a:$0B71
  sta a:$0B6A
  tyx
  named $C250
  jsr $C79E           ; clears $0938-$093B
  named $C253
  bra r_C291
  named $C255
r_C255:
  inc a:$0B93
  lda a:$0B71
  sta a:$0B6A
  tyx
  lda $60
  and #$0F
  and a:$0938
  named $C266
  beq r_C291
  named $C268
  lda #$00
  named $C26A
  jmp $C2ED
  named $C26D
r_C26D:
  lda a:$0B70
  sta a:$0B6A
  tyx
  lda $60
  and #$0F
  and a:$092A
  beq @count
  named $C27D
  jmp $C310
  named $C280
@count:
  inc a:$0B90
  lda $60
  and #$0F
  and a:$0938
  bne r_C2E0
  named $C28C
  lda #$04
  sta a:$0B53
; path P
  named $C291
r_C291:
  lda a:$092C
  named $C294
  jsr $C7B5
  named $C297
  txa
  sta $7D
  named $C29A
  jsr $C79E
  named $C29D
  lda a:$0967
  bpl @sub
  named $C2A2
  inc a:$0B96
  stz a:$099F
  named $C2A8
  jmp $C338
  named $C2AB
@sub:
  lda #$00
  named $C2AD
  jsr $C679
  named $C2B0
  jsr $C828
  named $C2B3
  bne @keep
  named $C2B5
  jmp $C344
  named $C2B8
@keep:
  jsr $C74A
  named $C2BB
  lda f:$00BB9E,x
; short way: store the value, request 0, bit 5 of $63 and $0963
  named $C2BF
r_C2BF:
  sta a:$0900
  lda #$00
  named $C2C4
  jsr $C6F9
  named $C2C7
  lda #$20
  tsb $63
  tsb a:$0963
  named $C2CE
r_C2CE:
  txa
  and #$01
  eor #$01            ; 1 for an even index
  named $C2D3
  sta a:$098C
  named $C2D6
  jsr $C7A8
  named $C2D9
  lda #$80
  trb $60             ; the record has acted
  named $C2DD
  jmp $C3F9
  named $C2E0
r_C2E0:
  lda a:$0938
  asl a
  lda #$05
  bcc @store
  named $C2E8
  lda #$02
  named $C2EA
@store:
  sta a:$0B53
; path Q
  named $C2ED
  lda #$00
  named $C2EF
  jsr $C7B5
  named $C2F2
  txa
  ora #$0C
  sta $7D
  lda a:$0939
  beq @wide
  named $C2FC
  lda #$00
  bra @sum
  named $C300
@wide:
  lda #$18
  named $C302
@sum:
  jsr $C679
  named $C305
  jsr $C828
  named $C308
  beq r_C344
  named $C30A
  lda f:$00BBB6,x
  named $C30E
  bra r_C2BF
; path R ($C26D only)
  named $C310
  inc a:$0B91
  lda #$07
  sta a:$0B53
  txa
  sta $7D
  lda a:$092D
  named $C31E
  jsr $C7B5
  named $C321
  lda #$24
  named $C323
  jsr $C679
  named $C326
  jsr $C828
  named $C329
  beq r_C33E
  named $C32B
  ldy #$0002
  named $C32E
  jsr $C755
  named $C331
  lda f:$00BBC2,x
  named $C335
  jmp $C2BF
; long way: the value, requests 3 and $80, then the $0900 record update
  named $C338
  lda f:$00BBDA,x
  bra r_C354
  named $C33E
r_C33E:
  lda f:$00BBCE,x
  bra r_C354
  named $C344
r_C344:
  lda a:$0967
  asl a
  asl a
  named $C349
  bpl @table
  named $C34B
  lda a:$096C
  named $C34E
  bra r_C354
  named $C350
@table:
  lda f:$00BBAA,x
  named $C354
r_C354:
  sta a:$0900
  named $C357
  jsr $C79E
  named $C35A
  lda #$03
  named $C35C
  jsr $C6F9
  named $C35F
  lda #$80
  named $C361
  jsr $C76D
  named $C364
  lda #$02
  tsb a:$09DB
  txa
  cmp #$04
  named $C36C
  bcs @high
  named $C36E
  inc a:$0B94
  named $C371
  bra @page
  named $C373
@high:
  inc a:$0B95
  named $C376
@page:
  phd
  ldy #$0900
  phy
  pld
  lda $58
  named $C37E
  beq @counter
  named $C380
  lda #$80
  sta $58
  named $C384
@counter:
  lda $8F
  sta $DE
  sta a:$00D7
  lda $9D
  sta a:$00D2         ; the counter before the step
  inc a
  sta $9D
  cmp #$03
  named $C395
  bcc @value
  named $C397
  lda #$04
  tsb a:$09DB
  named $C39C
  bra @restore
  named $C39E
@value:
  lda a:$0861
  and #$0C
  lsr a
  sta a:$00D3
  lsr a
  ora a:$00D3
  and #$02
  ora a:$00D2
  tay
  lda ($D4),y
  sta a:$00D2
  named $C3B6
  ldy $D4
  lda a:$0014,y
  sta a:$00D4
  lda $DC
  named $C3C0
@walk:
  cmp a:$0004,y       ; no bound: the record ends with a threshold above
  iny
  iny
  named $C3C5
  bcs @walk
  named $C3C7
  lda a:$0003,y
  sta a:$00D3
  lda $DD
  lsr a
  lsr a
  clc
  adc a:$00D3
  sta a:$00D3
  lda $DE
  lsr a
  lsr a
  clc
  adc a:$00D3
  adc a:$00D2
  sec
  sbc a:$00D4
  named $C3E7
  bcc @put            ; a borrow stores the wrapped difference
  named $C3E9
  cmp #$51
  named $C3EB
  bcc @put
  named $C3ED
  lda #$50
  named $C3EF
@put:
  sta $DF
  named $C3F1
@restore:
  pld
  lda #$40
  tsb $63
  named $C3F6
  jmp r_C2CE

;---- $C3F9: the pass over the record at $0900 ----
  named $C3F9
r_C3F9:
  lda a:$0960
  named $C3FC
  bmi @acts
  named $C3FE
  jmp r_C4FB
  named $C401
@acts:
  sta a:$00D0
  stz a:$00D7
  lda #$00
  xba
  lda #$00
  tcd
  ldx a:$0868         ; X and Y from the $0800 record, A from $0900's
  ldy a:$086A
  lda a:$0962
  named $C416
  jsr $C868
  named $C419
  stx $D0
  ldy #$0900
  phy
  pld
  tsb $63             ; merged, not stored: the first pass may have set it
  and #$20
  tsb a:$0863
  lda #$00
  xba
  lda $61
  sta a:$086D
  and #$1F
  tax
  lda $63
  named $C434
  bmi r_C47C
  named $C436
  lsr a
  named $C437
  bcs r_C462
  named $C439
  lda $60
  asl a
  named $C43C
  bpl r_C461
  named $C43E
  lda #$02
  named $C440
  jsr $C720
  named $C443
  lda $61
  named $C445
  bpl @pick
  named $C447
  inc a:$0B97
  named $C44A
@pick:
  lda $63
  and #$06
  named $C44E
  beq @bit3
  named $C450
  lda a:$0B73
  named $C453
  bra @copy
  named $C455
@bit3:
  lda $63
  and #$08
  named $C459
  beq r_C461
  named $C45B
  lda a:$0B74
  named $C45E
@copy:
  sta a:$0B6A
  named $C461
r_C461:
  rts                 ; the turn end does not run this way
  named $C462
r_C462:
  lda #$01
  named $C464
  jsr $C720
  named $C467
  lda a:$0B72
  sta a:$0B6A
  txa
  and #$03
  tax
  lda f:$00BB82,x
  sta a:$0800
  lda #$00
  named $C47A
  bra r_C4D8
  named $C47C
r_C47C:
  lda #$00
  named $C47E
  jsr $C720
  named $C481
  lda #$01
  tsb a:$08DB
  lda f:$00FF9F
  sta a:$0B53
  txa
  sta $7D
  lda $62
  named $C492
  bpl @clamp
  named $C494
  stz a:$089F
  named $C497
  bra r_C4E4
  named $C499
@clamp:
  txy
  named $C49A
  jsr $C80D
  named $C49D
  beq r_C4E4
  named $C49F
  lda $62
  asl a
  named $C4A2
  bpl @tables
  named $C4A4
  lda $64
  named $C4A6
  bra @state
  named $C4A8
@tables:
  txa
  and #$03
  tax
  lda $60
  and #$20
  named $C4B0
  beq @second
  named $C4B2
  lda f:$00BB8A,x
  named $C4B6
  bra @state
  named $C4B8
@second:
  lda f:$00BB86,x
  named $C4BC
@state:
  sta a:$0800
  cpy #$0008          ; Y is the five-bit index, not X AND 3
  named $C4C2
  bcc @step
  named $C4C4
  lda #$5D
  named $C4C6
  jsr $C717
  named $C4C9
@step:
  jsr $C77B
  named $C4CC
  lda #$20
  named $C4CE
  tsb a:$0863
  tsb $63
  named $C4D3
r_C4D3:
  txa
  and #$01
  eor #$01
  named $C4D8
r_C4D8:
  sta a:$088C
  named $C4DB
  jsr $C7A8
  named $C4DE
  lda #$80
  trb $60
  named $C4E2
  bra r_C4FB
  named $C4E4
r_C4E4:
  txa
  and #$03
  tax
  lda f:$00BB8E,x
  sta a:$0800
  named $C4EF
  jsr $C68F
  named $C4F2
  lda #$60
  tsb a:$0863
  tsb $63
  named $C4F9
  bra r_C4D3

;---- $C4FB: the turn end, on the flag bytes $08DB and $09DB ----
; Neither: return. Bit 0 not in both: both running-sum updates. Bits 0-1 in
; both: bit 2 of $08DB resets the $0900 side, else bit 2 of $09DB the $0800
; side. D is left at the page worked on; the caller's D is not restored.
  named $C4FB
r_C4FB:
  ldy #$0900
  phy
  pld
  lda $DB
  ora a:$08DB
  named $C505
  beq r_C537
  named $C507
  and #$02
  named $C509
  beq :+              ; lands on the next instruction either way
  named $C50B
: lda $DB
  and a:$08DB
  lsr a
  named $C511
  bcc r_C552
  named $C513
  lsr a
  named $C514
  bcc r_C548
  named $C516
  lda a:$08DB
  and #$04
  named $C51B
  bne r_C538
  named $C51D
  lda $DB
  and #$04
  named $C521
  beq r_C537
  named $C523
  ldy a:$088E
  sty a:$089E
  dec a:$089D
  lda #$01
  sta a:$0800
  stz a:$088C
  stz a:$0B53
  named $C537
r_C537:
  rts
  named $C538
r_C538:
  ldy $8E
  sty $9E
  dec $9D
  lda #$01
  sta $00
  stz $8C
  named $C544
  jsr $C792           ; clears the event counters
  named $C547
  rts
  named $C548
r_C548:
  lda $DB
  ora a:$08DB
  and #$02
  named $C54F
  beq r_C537
  named $C551
  rts
  named $C552
r_C552:
  jsr $C7EC
  named $C555
  ldy #$0800
  phy
  pld
  named $C55A
  jsr $C7EC
  named $C55D
  rts

;---- $C55E: the 32-byte records $0A00, $0A20, $0A40 (C14B only) ----
; A pending record goes to $C5A4; a negative +$1B after it ends the tail.
  named $C55E
  lda a:$0A18
  named $C561
  bpl @second
  named $C563
  ldx #$0A00
  named $C566
  jsr $C5A4
  named $C569
  beq @second
  named $C56B
  lda $1B             ; D is at the record now
  sta a:$0963
  named $C570
  bmi @clear
  named $C572
@second:
  lda a:$0A38
  named $C575
  bpl @third
  named $C577
  ldx #$0A20
  named $C57A
  jsr $C5A4
  named $C57D
  beq @third
  named $C57F
  lda $1B
  sta a:$0963
  named $C584
  bmi @clear
  named $C586
@third:
  lda a:$0A58
  named $C589
  bpl @done
  named $C58B
  ldx #$0A40
  named $C58E
  jsr $C5A4
  named $C591
  beq @done
  named $C593
  lda $1B
  sta a:$0963
  named $C598
@clear:
  lda #$80
  trb a:$0A18
  trb a:$0A38
  trb a:$0A58
  named $C5A3
@done:
  rts

;---- $00:C5A4: the turn of one 32-byte record at X ($0A00, $0A20, $0A40) ----
; A's bit 5 picks the slot filter; the record's flag byte $1B then picks a
; quiet return (A = 0 or 1) or the full turn (A = $80).
  at $C5A4
r_C5A4:
  sta a:$00D0
  stz a:$00D7
  stx a:$00D8
  asl a
  asl a
  asl a               ; C = bit 5 of A
  lda a:$001A,x
  ldx #$0000
  phx
  pld
  ldx a:$0868
  ldy a:$086A
  bcc @filter2
  named $C5C0
  jsr $C83E
  named $C5C3
  bra @merge
  named $C5C5
@filter2:
  jsr $C868
  named $C5C8
@merge:
  stx $D0
  ldy $D8
  phy
  pld                 ; D = the record
  tsb $1B
  and #$20
  tsb a:$0863
  lda #$00
  xba
  lda $19
  sta a:$086D
  and #$1F
  tax
  lda $1B
  bmi @turn
  named $C5E4
  lda $18
  asl a
  bpl @zero
  named $C5E9
  lda $19
  bpl @one
  named $C5ED
  inc a:$0B97
  named $C5F0
@one:
  lda #$01
  named $C5F2
  rts
  named $C5F3
@zero:
  lda #$00
  named $C5F5
  rts
  named $C5F6
@turn:
  phd
  ldy #$0900
  phy
  pld
  lda #$00
  named $C5FE
  jsr $C720
  named $C601
  pld
  lda #$01
  tsb a:$08DB
  lda #$F3
  sta a:$0B53
  lda $1A
  bpl @count
  named $C610
  stz a:$089F
  bra @other          ; pulls with no D pushed (as the guest does)
  named $C615
@count:
  phd
  ldy #$0900
  phy
  pld
  txy
  named $C61C
  jsr $C80D
  named $C61F
  beq @other
  named $C621
  pld
  txa
  and #$03
  tax
  lda f:$00BB86,x
  sta a:$0800
  cpy #$000C
  bcs @mark
  named $C632
  lda #$5D
  named $C634
  jsr $C717
  named $C637
  jsr $C77B
  named $C63A
@mark:
  lda #$20
  tsb a:$0863
  tsb $1B
  named $C641
@finish:
  txa
  and #$01
  eor #$01            ; 1 for an even X, 0 for an odd one
  sta a:$088C
  phd
  ldy #$0900
  phy
  pld
  named $C64F
  jsr $C7A8
  named $C652
  pld
  lda #$80
  trb $18
  lda #$80
  named $C659
  rts
  named $C65A
@other:
  pld
  txa
  and #$03
  tax
  lda f:$00BB8E,x
  sta a:$0800
  named $C666
  jsr $C68F
  named $C669
  lda #$40
  tsb a:$0863
  tsb $1B
  lda #$20
  trb a:$0863
  trb $1B
  bra @finish

;---- $00:C679: Y = X + A (+ $30 while direct page $7C is set) ----
  named $C679
r_C679:
  sta a:$00D8
  lda $7C
  beq @add
  named $C680
  lda #$30
  named $C682
@add:
  clc
  adc a:$00D8
  sta a:$00D8
  txa                 ; low byte of X, high byte of A kept
  adc a:$00D8         ; with the carry of the first addition
  tay
  named $C68E
  rts

; ---- $00:C68F: the capped value $08DF of the record at $0800 ----
  named $C68F
r_C68F:
  lda #$02
  tsb a:$08DB
  lda #$E5
  sta a:$0B53
  phd
  ldy #$0800
  phy
  pld
  lda $8F
  sta $DE
  sta a:$00D7
  lda $9D
  tay                 ; Y = the counter before the increment
  inc a
  sta $9D
  cmp #$03
  bcc @compute
  named $C6B0
  lda #$04
  tsb a:$08DB
  bra @done
  named $C6B7
@compute:
  lda ($D4),y
  sta a:$00D2
  ldy $D4
  lda a:$0012,y
  sta a:$00D4
  lda $DC
  named $C6C6
@walk:
  cmp a:$0002,y       ; the walk moves past thresholds not above A
  iny
  iny
  bcs @walk
  named $C6CD
  lda a:$0001,y
  sta a:$00D3
  lda $DD
  lsr a
  lsr a
  clc
  adc a:$00D3
  sta a:$00D3
  lda $DE
  lsr a
  lsr a
  clc
  adc a:$00D3
  adc a:$00D2
  sec
  sbc a:$00D4
  bcc @store          ; a borrow stores the wrapped difference
  named $C6EF
  cmp #$51
  bcc @store
  named $C6F3
  lda #$50
  named $C6F5
@store:
  sta $DF
  named $C6F7
@done:
  pld
  named $C6F8
  rts

; ---- $00:C6F9: post the $BB06 byte chosen by A, X and $087C at $0323 ----
  named $C6F9
r_C6F9:
  sta a:$00D0
  lda a:$087C
  beq @keep
  named $C701
  lda #$18
  named $C703
@keep:
  sta a:$00D1
  txy
  txa
  and #$0E
  asl a
  ora a:$00D0
  adc a:$00D1
  tax
  lda f:$00BB06,x
  tyx

; ---- $00:C717 / $C741 / $C76D: post A in a request slot and mark it ----
  named $C717
r_C717:
  sta a:$0323
  lda #$40
  tsb a:$0326
  named $C71F
  rts

; ---- $00:C720: post a byte of $BB36 (X below 12) or of the list at
; direct page $D2 at $0324, unless it is zero ----
  named $C720
r_C720:
  sta a:$00D0
  txa
  and #$1E
  asl a
  ora a:$00D0
  cpx #$000C
  bcs @list
  named $C72F
  txy
  tax
  lda f:$00BB36,x
  tyx
  tay                 ; the test takes the high byte of A as well
  bra @test
  named $C739
@list:
  sbc #$18            ; the compare left the carry set
  tay
  lda ($D2),y
  named $C73E
@test:
  bne r_C741
  named $C740
  rts

  named $C741
r_C741:
  sta a:$0324
  lda #$20
  tsb a:$0326
  named $C749
  rts

; ---- $00:C74A / $C755 / $C77B: post $FA or $F9 at $0325 when the drawn
; value is below the first or the second threshold of pair Y ----
  named $C74A
r_C74A:
  ldy #$0000
  cpx #$0008
  bcc r_C755
  named $C752
  ldy #$0004
  named $C755
r_C755:
  jsl $00CC96
  named $C759
  and #$0F
  inc a
  phx
  tyx
  cmp f:thresholds,x
  bcc c755_first
  named $C764
  cmp f:thresholds + 1,x
  plx
  bcs c755_ret
  named $C76B
  lda #$F9
  named $C76D
r_C76D:
  sta a:$0325
  lda #$10
  tsb a:$0326
  named $C775
c755_ret:
  rts
  named $C776
c755_first:
  plx
  lda #$FA
  bra r_C76D

  named $C77B
r_C77B:
  ldy #$0006
  cpx #$000C
  bcc r_C755
  named $C783
  ldy #$0008
  bra r_C755

; Test data: five threshold pairs (the player's ROM has its own).
  named $C788
thresholds:
  .byte $04, $0C, $06, $0A, $02, $08, $08, $0E, $01, $10

; ---- $00:C792: clear the counters $0B90-$0B97 ----
  named $C792
r_C792:
  ldy #$0007
  lda #$00
  named $C797
@clear:
  sta a:$0B90,y
  dey
  bpl @clear
  named $C79D
  rts

; ---- $00:C79E: clear the words $0938 and $093A ----
  named $C79E
r_C79E:
  ldy #$0000
  sty a:$0938
  sty a:$093A
  named $C7A7
  rts

; ---- $00:C7A8: direct page $DD += $00D7, saturating at $FF ----
  named $C7A8
r_C7A8:
  clc
  lda a:$00D7
  adc $DD
  bcc @store
  named $C7B0
  lda #$FF
  named $C7B2
@store:
  sta $DD
  named $C7B4
  rts

; ---- $00:C7B5: the running sum $092B, reset when it reaches $092E ----
  named $C7B5
r_C7B5:
  sta a:$00D8
  lda $7C
  bne @ret
  named $C7BC
  txa
  lsr a
  tay
  lda a:$00D8
  clc
  adc ($D2),y
  adc a:$092B
  bcc @limit
  named $C7CA
  lda #$FF
  named $C7CC
@limit:
  cmp a:$092E
  bcc @store
  named $C7D1
  lda #$80
  sta a:$0922
  lda a:$0920
  bmi @keep0
  named $C7DB
  stz a:$0920
  named $C7DE
@keep0:
  lda a:$0921
  bmi @keep1
  named $C7E3
  stz a:$0921
  named $C7E6
@keep1:
  lda #$00
  named $C7E8
@store:
  sta a:$092B
  named $C7EB
@ret:
  rts

; ---- $00:C7EC: direct page $9E += list entry $7D, high byte capped at $50 ----
  named $C7EC
r_C7EC:
  lda $7D
  bmi @ret
  named $C7F0
  asl a
  tay
  lda $9F
  beq @ret
  named $C7F6
  lda ($D6),y
  clc
  adc $9E
  sta $9E
  iny
  lda ($D6),y
  adc $9F
  cmp #$51
  bcc @store
  named $C806
  stz $9E
  lda #$50
  named $C80A
@store:
  sta $9F
  named $C80C
@ret:
  rts

;---- $00:C80D / $C828: lower the counters $089E / $099E by the byte at
; ($D0),Y, clamped at 0, unless $0B01 holds them ----
  named $C80D
r_C80D:
  lda a:$0B01
  bne @ret
  named $C812
  lda ($D0),y
  sta a:$00D7         ; the amount, also when it is 0
  sec
  lda a:$089F
  sbc ($D0),y
  bcs @store
  named $C81F
  stz a:$089E
  lda #$00
  named $C824
@store:
  sta a:$089F
  named $C827
@ret:
  rts

  named $C828
r_C828:
  lda a:$0B01
  bne @ret
  named $C82D
  sec
  lda a:$099F
  sbc ($D0),y
  bcs @store
  named $C835
  stz a:$099E
  lda #$00
  named $C83A
@store:
  sta a:$099F
  named $C83D
@ret:
  rts

; ---- $00:C83E / $C868: four slots (X, Y) through the slot mask $D0 and a
; mask of A; an early code in A, else the first nonzero slot ----
  named $C83E
r_C83E:
  and #$06
  sta $D1
  stx $D3
  sty $D5
  ldx #$0000
  named $C849
@slot:
  lda #$00
  lsr $D0
  bcc @put            ; unselected: 0
  named $C84F
  lda $D3,x
  bpl @put            ; bit 7 clear: as it was
  named $C853
  and $D1
  beq @keep
  named $C857
  lda #$A0
  rts
  named $C85A
@keep:
  lda $D3,x
  and #$06
  named $C85E
@put:
  sta $D3,x
  inx
  cpx #$0004
  bcc @slot
  named $C866
  bra slots_first

  named $C868
r_C868:
  and #$0F
  eor #$FF
  sta $D1
  stx $D3
  sty $D5
  ldx #$0000
  named $C875
@slot:
  lda #$00
  lsr $D0
  bcc @put
  named $C87B
  lda $D3,x
  bpl @put
  named $C87F
  and $D1
  sta $D2
  and #$0F
  bne @keep
  named $C887
  lda $D2
  and #$A0
  rts
  named $C88C
@keep:
  lda $D2
  and #$2F
  named $C890
@put:
  sta $D3,x
  inx
  cpx #$0004
  bcc @slot
  named $C898
slots_first:
  ldx #$0000
  lda $D3
  bne @ret
  named $C89F
  inx
  lda $D4
  bne @ret
  named $C8A4
  inx
  lda $D5
  bne @ret
  named $C8A9
  inx
  lda $D6
  named $C8AC
@ret:
  rts

; ---- Interpreter-only entries: no native body; their code is the player's
; ROM's. Test data: each only returns, so an interpreted run ends.
  at $C8AD
  rts
  at $C95C
  rts
  at $CA82
  rts


; One channel of $CA91: A = the record's entry number (0 = none), high byte
; clear. Programs channel n and its shadow block from the three tables.
.macro vram_channel n, skip
  beq skip
  dec a
  tay                 ; Y = entry - 1
  lda ($E2),y         ; source bank
  sta a:$0F85 + 8 * n
  sta a:$4304 + $10 * n
  rep #$20
.a16
  tya
  asl a
  tay
  lda ($E0),y         ; source address
  sta a:$0F83 + 8 * n
  sta a:$4302 + $10 * n
  lda ($E4),y         ; byte count
  sta a:$0F86 + 8 * n
  sta a:$4305 + $10 * n
  sep #$20
.a8
  ldy #$1801          ; mode 1 to VMDATAL/H
  sty a:$4300 + $10 * n
  lda #(1 << n)
.endmacro

; ---- $00:CA91: up to three VRAM transfers of the $0900 record (not
; started), then the record's sprite stream ----
  at $CA91
r_CA91:
  jsr r_CC21
  named $CA94
  phx
  ldx $91
  ldy a:$8000,x       ; source-address table
  sty $E0
  ldy a:$8002,x       ; source-bank table
  sty $E2
  ldy a:$8004,x       ; byte-count table
  sty $E4
  plx
  lda #$00
  xba
  lda a:$0000,x
  named $CAAD
  vram_channel 0, @none0
  named $CAD8
@none0:
  sta a:$0F80         ; channel 0's enable bit, or 0
  named $CADB
  lda #$00
  xba
  lda a:$0001,x
  named $CAE1
  vram_channel 1, @none1
  named $CB0C
@none1:
  sta a:$0F88
  named $CB0F
  lda #$00
  xba
  lda a:$0002,x
  named $CB15
  vram_channel 2, @none2
  named $CB40
@none2:
  sta a:$0F90
  named $CB43
  ldy a:$0003,x
  named $CB46
  jsl $01F800
  named $CB4A
  lda #$80
  trb a:$0980
  named $CB4F
  rts

; ---- $00:CB50: the record's sprite stream ($F803 form) ----
  named $CB50
r_CB50:
  jsr r_CC21
  named $CB53
  ldy a:$0003,x
  named $CB56
  jsl $01F803
  named $CB5A
  lda #$80
  sta a:$0047         ; OAM upload wanted
  trb a:$0980
  named $CB62
  rts

; ---- $00:CB63: as $CB50, with $0988 held at $0180 meanwhile ----
  named $CB63
r_CB63:
  lda #$84
  bra @go
  ; Test data: two bytes off this routine's path (the player's ROM has its
  ; own).
  .byte $A9, $04
  named $CB69
@go:
  trb a:$0980
  ldx a:$0988
  phx
  ldx #$0180
  stx a:$0988
  named $CB76
  jsr r_CC21
  named $CB79
  ldy a:$0003,x
  named $CB7C
  jsl $01F803
  named $CB80
  lda #$80
  sta a:$0047
  plx
  stx a:$0988         ; through the record bank
  named $CB89
  rts

; ---- $00:CB8A: $CA91 with $0988 held at $0180 meanwhile ----
  named $CB8A
r_CB8A:
  lda #$04
  trb a:$0980
  ldx a:$0988
  phx
  ldx #$0180
  stx a:$0988
  named $CB99
  jsr r_CA91
  named $CB9C
  plx
  stx a:$0988
  named $CBA0
  rts

; ---- $00:CBA1: DMA channel 3 set for the OAM image (not started) ----
  at $CBA1
r_CBA1:
  ldx #$0400
  stx $4330           ; DMAP3 = $00, BBAD3 = $04 (OAMDATA)
  named $CBA7
  ldx #$0100
  stx $4332           ; from $0100
  named $CBAD
  stz $4334           ; bank $00
  named $CBB0
  ldx #$0220
  stx $4335           ; 544 bytes: the table and its high part
  named $CBB6
  rts

; ---- $00:CBB7: the screen offsets of the record at $0800 ----
  named $CBB7
r_CBB7:
  lda a:$0890
  pha
  plb                 ; DB = the record's bank
  rep #$21
.a16
  lda #$0800
  tcd
  named $CBC2
  lda $81
  adc a:$8006
  tay
  ldx a:$0000,y       ; X = the offset pair's address
  dex
  named $CBCC
  lda $8C
  lsr a               ; C = mirror the first offset
  named $CBCF
  lda a:$0000,x       ; high byte: the first offset
  bmi @neg1
  named $CBD4
  and #$FF00
  xba
  bcc @add1
  named $CBDA
  eor #$FFFF
  inc a
  bra @add1
  named $CBE0
@neg1:
  ora #$00FF
  xba
  bcc @add1
  named $CBE6
  clc
  adc #$0070          ; a mirrored negative offset also moves by $70
  eor #$FFFF
  inc a
  named $CBEE
@add1:
  clc
  adc $88
  sta $F0
  lda #$0100
  sec
  sbc $F0
  sta a:$0710
  named $CBFC
  inx
  lda a:$0000,x       ; high byte: the second offset
  bmi @neg2
  named $CC02
  and #$FF00
  bra @add2
  named $CC07
@neg2:
  ora #$00FF
  named $CC0A
@add2:
  xba
  clc
  adc $8A
  sta $F0
  lda #$0200
  sec
  sbc $F0
  sta a:$0712
  named $CC19
  sep #$20
.a8
  lda #$01
  tsb a:$070F         ; new offsets wait
  named $CC20
  rts

; ---- $00:CC21: the address of the $0900 record in X (DB = its bank) ----
  named $CC21
r_CC21:
  lda a:$0990
  pha
  plb
  rep #$21
.a16
  lda #$0900
  tcd
  ldx $91
  lda $81
  adc a:$8006,x
  tay
  ldx a:$0000,y
  sep #$20
.a8
  named $CC39
  rts

; ---- $00:CC3A / $00:CC3C: wait until the frame interrupt has counted the
; wait counter $0044 down to 0 ($CC3A waits one frame, $CC3C A frames) ----
  at $CC3A
r_CC3A:
  lda #$01
  named $CC3C
  sta a:$0044
  named $CC3F
@wait:
  lda a:$0044
  bne @wait
  named $CC44
  rts

; ---- $00:CC45: one step of the screen fade ----
; $49: 0 idle, bit 7 start request, 1 fading in, else fading out; $4A the
; countdown, $59/$5A the passes per level, $45 the level to commit (bit 7:
; new level waits for the V-blank commit).
  named $CC45
r_CC45:
  lda #$00
  xba
  lda #$00
  tcd
  lda $49
  bmi @start
  named $CC4F
  bne @running
  named $CC51
@ret:
  rts
  named $CC52
@start:
  and #$7F
  sta $49
  dec a
  bne @start_out
  named $CC59
  lda $59
  bne @in_timed
  named $CC5D
  lda #$0F
  bra @in_last
  named $CC61
@in_timed:
  lda #$00
  bra @in_store
  named $CC65
@start_out:
  lda $5A
  beq @out_last
  named $CC69
  lda #$0F            ; the first step waits for the countdown left in $4A
  bra @ret
  named $CC6D
@running:
  dec $4A
  bne @ret
  named $CC71
  dec a
  bne @out_step
  named $CC74
  lda $45
  inc a
  cmp #$0F
  bne @in_store
  named $CC7B
@in_last:
  stz $49
  named $CC7D
@in_store:
  ora #$80
  sta $45
  lda $59
  sta $4A
  rts
  named $CC86
@out_step:
  lda $45
  dec a
  bne @out_store
  named $CC8B
@out_last:
  stz $49
  named $CC8D
@out_store:
  ora #$80
  sta $45
  lda $5A
  sta $4A
  rts

; ---- $00:CC96: the random byte $004D, stepped through the table $BC2F ----
  named $CC96
r_CC96:
  phd
  phb
  phx
  php
  rep #$10
  sep #$20
  lda #$00
  pha
  plb
  xba
  lda #$00
  tcd
  named $CCA6
  lda a:$004D
  pha
  tax
  lda a:$BC2F,x
  sta a:$004D
  pla                 ; the value before the step
  plp
  plx
  plb
  pld
  named $CCB6
  rtl

; ---- $00:CCB7: reseed the random byte from pad 1, the mixing byte and the
; interrupt counter ----
  named $CCB7
r_CCB7:
  lda #$00
  xba
  lda a:$0090
  clc
  adc a:$0091
  adc a:$004E
  sta a:$004E
  lda a:$0043
  sbc a:$004E         ; the borrow is the carry the last addition left
  tax
  lda a:$BC2F,x
  sta a:$004D
  named $CCD4
  rts

; ---- $00:CCD5: both pads into their button slots, once the automatic read
; is over ----
  named $CCD5
r_CCD5:
  lda a:$4212
  lsr a
  bcs r_CCD5          ; automatic read still running
  named $CCDB
  ldx a:$4218
  stx $90
  stx $F0
  ldx #$0000
  named $CCE5
  jsr r_CCFE
  named $CCE8
  ldx a:$421A
  stx $A4
  stx $F0
  ldx #$0014
  named $CCF2
  jsr r_CCFE
  named $CCF5
  lda $4C
  bmi @ret
  named $CCF9
  lda $B7
  sta $5B             ; pad 2's Select state, unless $4C holds it
  named $CCFD
@ret:
  rts

; ---- $00:CCFE: the nine slots of one pad (X = its block offset) ----
  named $CCFE
r_CCFE:
  sep #$10
.i8
  lda $F1
  and #$0F            ; the direction nibble is one slot
  jsr r_CD42
  named $CD07
  lda $F0
  and #$80
  jsr r_CD42
  named $CD0E
  lda $F1
  and #$80
  jsr r_CD42
  named $CD15
  lda $F0
  and #$40
  jsr r_CD42
  named $CD1C
  lda $F1
  and #$40
  jsr r_CD42
  named $CD23
  lda $F0
  and #$20
  jsr r_CD42
  named $CD2A
  lda $F0
  and #$10
  jsr r_CD42
  named $CD31
  lda $F1
  and #$10
  jsr r_CD42
  named $CD38
  lda $F1
  and #$20
  jsr r_CD42
  named $CD3F
  rep #$10
.i16
  rts

; ---- $00:CD42: one slot: A = its bits, X = its offset (8-bit index) ----
; State bits 7 and 0 set once the same nonzero value is read twice; bit 7
; cleared on a change; both cleared after two reads of zero.
  named $CD42
.i8
r_CD42:
  cmp $92,x
  bne @changed
  named $CD46
  and #$FF
  beq @zero
  named $CD4A
  lda $93,x
  lsr a
  bcs @next           ; already settled
  named $CD4F
  lda $93,x
  ora #$81
  named $CD53
@store:
  sta $93,x
  named $CD55
@next:
  inx
  inx
  rts
  named $CD58
@zero:
  lda #$7E
  bra @mask
  named $CD5C
@changed:
  sta a:$0092,x
  lda #$7F
  named $CD61
@mask:
  and $93,x
  bra @store
.i16

; ---- $00:CD65: one step of the record at $0800: its pad actions, its state
; update and the six routines of its step ----
  named $CD65
r_CD65:
  lda a:$005B
  bne @ret            ; held by the Select slot of pad 2
  named $CD6A
  lda a:$0800
  beq @ret
  named $CD6F
  cmp #$A1
  bne @not_a1
  named $CD73
  lda #$81
  tsb a:$0876
  stz a:$085C
  named $CD7B
@not_a1:
  lda a:$0800
  cmp #$81
  bne @step
  named $CD82
  lda #$81
  trb a:$0876
  named $CD87
@step:
  php
  rep #$20
  sep #$10
.a16
.i8
  lda #$0800
  tcd
  ldx $0F
  bne @routines       ; no pad part
  named $CD94
  jsr r_CDCF
  named $CD97
  lda a:$0090
  sta $E0             ; the word the next step compares with
  sep #$31
.a8
  ldx a:$0001
  dex
  beq @selector1
  named $CDA4
  lda $00
  cmp #$A8
  bcc @routines
  named $CDAA
  jsr $CFDA
  named $CDAD
  bra @routines
  named $CDAF
@selector1:
  xba                 ; pad 1's high byte
  and #$07            ; Down, Left, Right
  bne @update
  named $CDB4
  stz $EE
  named $CDB6
@update:
  jsr $CF51
  named $CDB9
@routines:
  phb
  named $CDBA
  jsr $D050
  named $CDBD
  jsr $DA15
  named $CDC0
  jsr $DC9A
  named $CDC3
  jsr $DCB3
  named $CDC6
  jsr $DD98
  named $CDC9
  jsr $DE27
  named $CDCC
  plb
  plp
  named $CDCE
@ret:
  rts
.a8
.i16

; ---- $00:CDCF: the four action flags $EA-$ED from the masks $E2-$E8, the
; last pad word $E0 and pad 1 now (16-bit A, 8-bit index) ----
  named $CDCF
.a16
.i8
r_CDCF:
  ldx #$00
  lda $E0
  bit $E6             ; none held last time: flag off
  bne :+
  stx $EC
: bit $E2
  bne :+
  stx $EA
: bit $E4
  bne :+
  stx $EB
: bit $E8
  bne :+
  stx $ED
:
  named $CDEB
  ldx #$80
  lda $E0
  eor a:$0090
  and a:$0090         ; newly pressed
  bit $E6
  beq :+
  stx $EC
: bit $E2
  beq :+
  stx $EA
: bit $E4
  beq :+
  stx $EB
: bit $E8
  beq :+
  stx $ED
:
  named $CE0D
  rts
.a8
.i16

; ---- $00:CF51 / $CFDA: the state update of the $0800 record (8-bit A and
; index registers, D = the record): the pad actions and the record's bytes
; choose its next state code. One body from $CE0E to $D04C; its last part
; lies in bank 00 $D000 on (its source is there). $CFDA runs the tail that
; arms $7C and $10.
.i8
  at $CE0E
  named $CE0E
L_CE0E:
  lda a:$0830
  named $CE11
L_CE11:
  ora a:$0831
  named $CE14
L_CE14:
  bne L_CE24
  named $CE16
L_CE16:
  ldx #$C2
  named $CE18
L_CE18:
  lda $00
  named $CE1A
L_CE1A:
  cmp #$30
  named $CE1C
L_CE1C:
  beq L_CE20
  named $CE1E
L_CE1E:
  ldx #$C3
  named $CE20
L_CE20:
  stx $00
  named $CE22
L_CE22:
  stz $EC
  named $CE24
L_CE24:
  rts
  named $CE25
L_CE25:
  lda #$02
  named $CE27
L_CE27:
  sta $07
  named $CE29
L_CE29:
  lda #$09
  named $CE2B
L_CE2B:
  bra L_CE44
  named $CE2D
L_CE2D:
  lda #$01
  named $CE2F
L_CE2F:
  sta $07
  named $CE31
L_CE31:
  lda #$0A
  named $CE33
L_CE33:
  bra L_CE44
  named $CE35
L_CE35:
  lda $00
  named $CE37
L_CE37:
  sec
  named $CE38
L_CE38:
  sbc #$03
  named $CE3A
L_CE3A:
  beq L_CE2D
  named $CE3C
L_CE3C:
  bmi L_CE25
  named $CE3E
L_CE3E:
  lda #$04
  named $CE40
L_CE40:
  sta $07
  named $CE42
L_CE42:
  lda #$0B
  named $CE44
L_CE44:
  sta $08
  named $CE46
L_CE46:
  lda a:$0091
  named $CE49
L_CE49:
  dex
  named $CE4A
L_CE4A:
  dex
  named $CE4B
L_CE4B:
  bmi L_CE71
  named $CE4D
L_CE4D:
  beq L_CE50
  named $CE4F
L_CE4F:
  rts
  named $CE50
L_CE50:
  bit $07
  named $CE52
L_CE52:
  bne L_CE70
  named $CE54
L_CE54:
  bit $08
  named $CE56
L_CE56:
  bne L_CE64
  named $CE58
L_CE58:
  lda $EA
  named $CE5A
L_CE5A:
  bne L_CE64
  named $CE5C
L_CE5C:
  lda $EB
  named $CE5E
L_CE5E:
  bne L_CE64
  named $CE60
L_CE60:
  lda $EC
  named $CE62
L_CE62:
  beq L_CE70
  named $CE64
L_CE64:
  lda #$83
  named $CE66
L_CE66:
  sta $70
  named $CE68
L_CE68:
  sta $71
  named $CE6A
L_CE6A:
  lda #$80
  named $CE6C
L_CE6C:
  tsb $00
  named $CE6E
L_CE6E:
  sta $EE
  named $CE70
L_CE70:
  rts
  named $CE71
L_CE71:
  bit $07
  named $CE73
L_CE73:
  bne L_CE70
  named $CE75
L_CE75:
  bit $08
  named $CE77
L_CE77:
  bne L_CE64
  named $CE79
L_CE79:
  lda $EA
  named $CE7B
L_CE7B:
  bne L_CE64
  named $CE7D
L_CE7D:
  lda $EB
  named $CE7F
L_CE7F:
  bne L_CE64
  named $CE81
L_CE81:
  lda $EC
  named $CE83
L_CE83:
  bne L_CE64
  named $CE85
L_CE85:
  lda #$82
  named $CE87
L_CE87:
  sta $70
  named $CE89
L_CE89:
  lda #$80
  named $CE8B
L_CE8B:
  tsb $00
  named $CE8D
L_CE8D:
  sta $EE
  named $CE8F
L_CE8F:
  rts
  named $CE90
L_CE90:
  lda a:$0095
  named $CE93
L_CE93:
  bmi L_CEB1
  named $CE95
L_CE95:
  lda a:$0097
  named $CE98
L_CE98:
  bmi L_CEB1
  named $CE9A
L_CE9A:
  lda a:$0099
  named $CE9D
L_CE9D:
  bmi L_CEB1
  named $CE9F
L_CE9F:
  lda a:$009B
  named $CEA2
L_CEA2:
  bmi L_CEB1
  named $CEA4
L_CEA4:
  lda a:$009D
  named $CEA7
L_CEA7:
  bmi L_CEB1
  named $CEA9
L_CEA9:
  lda a:$009F
  named $CEAC
L_CEAC:
  bmi L_CEB1
  named $CEAE
L_CEAE:
  stz $74
  named $CEB0
L_CEB0:
  rts
  named $CEB1
L_CEB1:
  inc $73
  named $CEB3
L_CEB3:
  lda #$80
  named $CEB5
L_CEB5:
  sta $74
  named $CEB7
L_CEB7:
  trb a:$0095
  named $CEBA
L_CEBA:
  trb a:$0097
  named $CEBD
L_CEBD:
  trb a:$0099
  named $CEC0
L_CEC0:
  trb a:$009B
  named $CEC3
L_CEC3:
  trb a:$009D
  named $CEC6
L_CEC6:
  trb a:$009F
  named $CEC9
L_CEC9:
  rts
  named $CECA
L_CECA:
  lda $72
  named $CECC
L_CECC:
  bne L_CE90
  named $CECE
L_CECE:
  lda a:$0BA4
  named $CED1
L_CED1:
  cmp #$02
  named $CED3
L_CED3:
  bne L_CEC9
  named $CED5
L_CED5:
  lda $ED
  named $CED7
L_CED7:
  beq L_CF17
  named $CED9
L_CED9:
  lda $7C
  named $CEDB
L_CEDB:
  bne L_CF17
  named $CEDD
L_CEDD:
  lda a:$0B63
  named $CEE0
L_CEE0:
  beq L_CF17
  named $CEE2
L_CEE2:
  lda $00
  named $CEE4
L_CEE4:
  cmp #$42
  named $CEE6
L_CEE6:
  beq L_CEF6
  named $CEE8
L_CEE8:
  cmp #$30
  named $CEEA
L_CEEA:
  bne L_CEFC
  named $CEEC
L_CEEC:
  lda $2C
  named $CEEE
L_CEEE:
  bne L_CEFC
  named $CEF0
L_CEF0:
  stz $92
  named $CEF2
L_CEF2:
  lda #$06
  named $CEF4
L_CEF4:
  sta $95
  named $CEF6
L_CEF6:
  lda #$82
  named $CEF8
L_CEF8:
  sta $20
  named $CEFA
L_CEFA:
  bra L_CF12
  named $CEFC
L_CEFC:
  cmp #$43
  named $CEFE
L_CEFE:
  beq L_CF0E
  named $CF00
L_CF00:
  cmp #$31
  named $CF02
L_CF02:
  bne L_CF14
  named $CF04
L_CF04:
  lda $2C
  named $CF06
L_CF06:
  bne L_CF14
  named $CF08
L_CF08:
  stz $95
  named $CF0A
L_CF0A:
  lda #$06
  named $CF0C
L_CF0C:
  sta $92
  named $CF0E
L_CF0E:
  lda #$81
  named $CF10
L_CF10:
  sta $20
  named $CF12
L_CF12:
  stz $21
  named $CF14
L_CF14:
  jmp L_CFE3
  named $CF17
L_CF17:
  lda $70
  named $CF19
L_CF19:
  and #$7F
  named $CF1B
L_CF1B:
  tax
  named $CF1C
L_CF1C:
  beq L_CF21
  named $CF1E
L_CF1E:
  jmp L_CE35
  named $CF21
L_CF21:
  lda $EC
  named $CF23
L_CF23:
  beq L_CF2E
  named $CF25
L_CF25:
  lda $78
  named $CF27
L_CF27:
  cmp #$03
  named $CF29
L_CF29:
  bne L_CF2E
  named $CF2B
L_CF2B:
  jmp L_CE0E
  named $CF2E
L_CF2E:
  lda $76
  named $CF30
L_CF30:
  bit #$40
  named $CF32
L_CF32:
  bne L_CF35
  named $CF34
L_CF34:
  rts
  named $CF35
L_CF35:
  lda a:$0091
  named $CF38
L_CF38:
  ldy $75
  named $CF3A
L_CF3A:
  bne L_CF41
  named $CF3C
L_CF3C:
  and #$08
  named $CF3E
L_CF3E:
  bne L_CFA3
  named $CF40
L_CF40:
  rts
  named $CF41
L_CF41:
  and #$08
  named $CF43
L_CF43:
  beq L_CFA3
  named $CF45
L_CF45:
  rts
  named $CF46
L_CF46:
  lda #$FE
  named $CF48
L_CF48:
  trb $78
  named $CF4A
L_CF4A:
  lda $00
  named $CF4C
L_CF4C:
  cmp #$81
  named $CF4E
L_CF4E:
  beq L_CF55
  named $CF50
L_CF50:
  rts
  named $CF51
L_CF51:
  lda $00
  named $CF53
L_CF53:
  bmi L_CF46
  named $CF55
L_CF55:
  lda $76
  named $CF57
L_CF57:
  bpl L_CF5C
  named $CF59
L_CF59:
  jmp L_CECA
  named $CF5C
L_CF5C:
  lda $75
  named $CF5E
L_CF5E:
  and #$7F
  named $CF60
L_CF60:
  tay
  named $CF61
L_CF61:
  bne L_CFAB
  named $CF63
L_CF63:
  lda $76
  named $CF65
L_CF65:
  bit #$02
  named $CF67
L_CF67:
  bne L_CF87
  named $CF69
L_CF69:
  lda #$08
  named $CF6B
L_CF6B:
  ldx $78
  named $CF6D
L_CF6D:
  beq L_CF73
  named $CF6F
L_CF6F:
  ldx $EC
  named $CF71
L_CF71:
  bne L_CFBB
  named $CF73
L_CF73:
  ldx $EA
  named $CF75
L_CF75:
  bne L_CFF2
  named $CF77
L_CF77:
  ldx $EB
  named $CF79
L_CF79:
  beq L_CF7E
  named $CF7B
L_CF7B:
  jmp $D008
  named $CF7E
L_CF7E:
  lda $76
  named $CF80
L_CF80:
  lsr a
  named $CF81
L_CF81:
  bcs L_CFAA
  named $CF83
L_CF83:
  ldx $ED
  named $CF85
L_CF85:
  bne L_CFDA
  named $CF87
L_CF87:
  lda $EE
  named $CF89
L_CF89:
  bne L_CFAA
  named $CF8B
L_CF8B:
  lda a:$0091
  named $CF8E
L_CF8E:
  lsr a
  named $CF8F
L_CF8F:
  bcc L_CF94
  named $CF91
L_CF91:
  jmp $D02D
  named $CF94
L_CF94:
  lsr a
  named $CF95
L_CF95:
  bcc L_CF9A
  named $CF97
L_CF97:
  jmp $D034
  named $CF9A
L_CF9A:
  lsr a
  named $CF9B
L_CF9B:
  bcc L_CFA0
  named $CF9D
L_CF9D:
  jmp $D03B
  named $CFA0
L_CFA0:
  lsr a
  named $CFA1
L_CFA1:
  bcc L_CFAA
  named $CFA3
L_CFA3:
  tya
  named $CFA4
L_CFA4:
  eor #$01
  named $CFA6
L_CFA6:
  ora #$80
  named $CFA8
L_CFA8:
  sta $75
  named $CFAA
L_CFAA:
  rts
  named $CFAB
L_CFAB:
  lda $76
  named $CFAD
L_CFAD:
  bit #$02
  named $CFAF
L_CFAF:
  bne $D023
  named $CFB1
L_CFB1:
  lda #$08
  named $CFB3
L_CFB3:
  ldx $78
  named $CFB5
L_CFB5:
  beq L_CFEE
  named $CFB7
L_CFB7:
  ldx $EC
  named $CFB9
L_CFB9:
  beq L_CFEE
  named $CFBB
L_CFBB:
  stz $EC
  named $CFBD
L_CFBD:
  bit a:$0091
  named $CFC0
L_CFC0:
  bne L_CFCB
  named $CFC2
L_CFC2:
  lda a:$0830
  named $CFC5
L_CFC5:
  bne L_CFED
  named $CFC7
L_CFC7:
  ldx #$B1
  named $CFC9
L_CFC9:
  bra L_CFD2
  named $CFCB
L_CFCB:
  lda a:$0831
  named $CFCE
L_CFCE:
  bne L_CFED
  named $CFD0
L_CFD0:
  ldx #$B0
  named $CFD2
L_CFD2:
  stx $00
  named $CFD4
L_CFD4:
  lda $E8
  named $CFD6
L_CFD6:
  ora $E9
  named $CFD8
L_CFD8:
  bne L_CFED
  named $CFDA
L_CFDA:
  lda $7C
  named $CFDC
L_CFDC:
  bne L_CFED
  named $CFDE
L_CFDE:
  lda a:$0B63
  named $CFE1
L_CFE1:
  beq L_CFED
  named $CFE3
L_CFE3:
  lda #$8C
  named $CFE5
L_CFE5:
  sta $7C
  named $CFE7
L_CFE7:
  lda #$81
  named $CFE9
L_CFE9:
  sta $10
  named $CFEB
L_CFEB:
  stz $ED
  named $CFED
L_CFED:
  rts
  named $CFEE
L_CFEE:
  ldx $EA
  named $CFF0
L_CFF0:
  beq $D004
  named $CFF2
L_CFF2:
  stz $EA
  named $CFF4
L_CFF4:
  ldx a:$0831
  named $CFF7
L_CFF7:
  bne L_CFED
  named $CFF9
L_CFF9:
  ldx #$A9
  named $CFFB
L_CFFB:
  bit a:$0091
  named $CFFE
L_CFFE:
  bne L_CFD2
.i16
