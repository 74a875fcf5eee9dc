; Bank 00 of the reconstructed guest image, $C000-$CFFF: the frame wait, the
; joypad read, the fade step, the random bytes, the timed tilemap transfers,
; the DMA set-ups and the record offset pair, with stand-ins for the routines
; of this part of the bank not reconstructed yet that other ranges call.

.include "guest.inc"

.segment "GUEST00C"
.org $C000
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

;---- $00:C679: Y = X + A (+ $30 while direct page $7C is set) ----
  at $C679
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
