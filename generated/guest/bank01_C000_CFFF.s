; Bank 01 of the reconstructed guest image, $C000-$CFFF: the end of the
; options page's set-up step, the state handlers of the nested state machines
; on the direct page $0C00 (event, wait, countdown, blink and transition
; states with the state-advance exits they end in), the tile-map utilities,
; and stand-ins for the routines of this part of the bank not reconstructed
; yet (each only what its callers rely on).
;
; Sections, in file order: Mode 1 and its cursor; Mode 2's levels; The
; record-list mode; The states of $BB48, the advance tails and the closing
; sequences; The blink and the two-mode countdown; Mode 2's cursor countdown,
; the choices and the save-RAM reset; Mode 0, the menus and their cursors;
; Tile-map utilities; The record pages; Rectangle fills, numbers and the grid
; of cells.

.include "guest.inc"

.segment "GUEST01C"
.org $C000
.a8
.i16

; The rest of the set-up step of the options page at $01:BF85 (from the
; operand of its STX $00D0 at $BFFF): the page drawn, then the closing
; sequence at $C778.
  .word $00D0
  named $C002
  jsr $CC79
  named $C005
  lda a:$07E6
  sta $70
  named $C00A
  jsr $CB25
  named $C00D
  ldy $0E
  sty a:$00D0
  ldy #$0010
  named $C015
  jsr $CC01
  named $C018
  jsr $CA9D
  named $C01B
  lda a:$07E6
  sta $10
  ldx #$5F3C
  stx $52
  named $C025
  jsr $CAAE
  named $C028
  jsr $D774
  named $C02B
  jsr $D79C
  named $C02E
  lda #$02
  sta a:$0040
  named $C033
  jmp $C778

;; ---- Mode-0 event and exit states.
; State 2 of mode 0: one event of $D8F7. Event 9 moves the cursor kept in
; $07E6 and keeps the state; events 1, 2 and 8 send their sound request
; (event 2 also counts a leave request) and advance at $C77F; others keep it.
  named $C036
  jsr $D8F7
  named $C039
  cmp #$09
  beq $C05D
  named $C03D
  cmp #$01
  beq $C055
  named $C041
  cmp #$02
  beq $C04B
  named $C045
  cmp #$08
  beq $C055
  named $C049
  plb
  named $C04A
  rtl
  named $C04B
  inc $44
  lda #$E8
  named $C04F
  jsr $DA0F
  named $C052
  jmp $C77F
  named $C055
  lda #$E2
  named $C057
  jsr $DA16
  named $C05A
  jmp $C77F
  named $C05D
  lda a:$07E6
  sta $10
  named $C062
  jsr $CA16
  named $C065
  lda $10
  sta a:$07E6
  named $C06A
  jsr $CAAE
  named $C06D
  plb
  named $C06E
  rtl

;; ---- The 4 x 4 menus of mode 1 and mode 2.
; Mode 1's level of the word $07: its five states.
  named $C06F
  ldx $07
  named $C071
  jmp ($C074,x)
  named $C074
  .word $C07E, $C771, $C116, $C771, $C9EA

; ---------------------------------------------------------------------------
; Mode 1 and its cursor.

; State 0 of mode 1: the screen and the menu set up in one call. From $C0A5
; (which the set-up of mode 2 at $C329 joins): the menu slots reset, the
; entries after the record's count (save RAM +5) marked, $00:FFA6 for the
; cursor values 1 to 3, the counters armed, then the arming exit at $C778
; through the code at $C02E.
  named $C07E
  ldx #$0017
  stx $0760
  ldx #$5200
  stx $0762
  ldx #$0000
  stx $0600
  named $C090
  jsr $C711
  named $C093
  jsr $B9F2
  named $C096
  ldx #$000F
  ldy #$0092
  named $C09C
  jsr $CF6E
  named $C09F
  jsr $BA06
  named $C0A2
  jsr $BA60
  named $C0A5
  ldx #$0000
  stx $12
  stx $16
  ldx #$0003
  stx $14
  ldx #$000C
  stx $18
  stz $0600
  ldy #$000E
  ldx #$0000
  named $C0BF
: stx $20,y
  dey
  dey
  bpl :-
  named $C0C5
  jsr $AD3A
  named $C0C8
  stx a:$00D2
  lda #$00
  xba
  lda f:$700005,x
  cmp #$0F
  beq $C0E3
  named $C0D6
  tay
  iny
  lda #$01
  named $C0DA
: sta $0C20,y
  iny
  cpy #$0010
  bne :-
  named $C0E3
  stz $44
  named $C0E5
  jsr $D7A7
  named $C0E8
  inc $0600
  named $C0EB
  jsl $00FFA6
  named $C0EF
  inc $0600
  named $C0F2
  jsl $00FFA6
  named $C0F6
  inc $0600
  named $C0F9
  jsl $00FFA6
  named $C0FD
  stz $0600
  ldx #$1DA0
  ldy #$04C0
  named $C106
  jsr $D75E
  named $C109
  lda #$01
  sta $78
  lda #$10
  sta $1E
  stz $1F
  named $C113
  jmp $C02E

; Mode 1's level of the word $09: the eight states of one cursor move.
  named $C116
  ldx $09
  named $C118
  jmp ($C11B,x)
  named $C11B
  .word $C12B, $C824, $C2A0, $C7BC, $C2F5, $C7A1, $C2FD, $C303

; State 0 of mode 1's cursor: held through the repeat delay $1E and the move
; trigger $0093; the leave trigger $0097 leaves the level $07 (at $C156), a
; redraw request $1F calls $A001 (at $C148); a move by the direction $0092
; skips blocked entries (the bytes $20 + e) and wraps at the grid's edges.
  named $C12B
  lda $1E
  beq $C13A
  named $C12F
  dec $1E
  lda a:$0093
  bmi $C165
  named $C136
  bne $C16A
  named $C138
  bra $C13F
  named $C13A
  lda a:$0093
  bmi $C165
  named $C13F
  lda a:$0097
  bmi $C156
  named $C144
  lda $1F
  beq $C154
  named $C148
  ldx #$0017
  named $C14B
  jsr $A001
  named $C14E
  stz $1F
  lda #$10
  sta $1E
  named $C154
  plb
  named $C155
  rtl

; The leave trigger taken (also run by the move state of mode 2 and the wait
; for it at $C6CE): bit 7 of $0097 cleared, a leave request counted, the
; sound request $E8, then the advance at $C77F.
  named $C156
  and #$7F
  sta a:$0097
  inc $44
  lda #$E8
  named $C15F
  jsr $DA0F
  named $C162
  jmp $C77F
  named $C165
  and #$7F
  sta a:$0093
  named $C16A
  lda $0600
  sta $51
  lda a:$0092
  cmp #$08
  beq $C184
  cmp #$04
  beq $C184
  cmp #$02
  beq $C188
  cmp #$01
  beq $C188
  named $C182
  plb
  named $C183
  rtl
  named $C184
  lda #$E5
  bra $C18A
  named $C188
  lda #$E6
  named $C18A
  jsr $DA0F
; The move: the row moves (in from mode 2 at $C1A8 and $C1E5) fall back to
; the previous column when the column 0 of the reached row is free and $07E6
; is clear; the column moves step the column within the row.
  named $C18D
  lda a:$0092
  cmp #$08
  beq $C1A8
  cmp #$04
  beq $C1E5
  cmp #$02
  beq $C1A2
  cmp #$01
  beq $C1A5
  named $C1A0
  plb
  named $C1A1
  rtl
  named $C1A2
  jmp $C222
  named $C1A5
  jmp $C22D
  named $C1A8
  inc $4F
  named $C1AA
  lda $0600
  and #$03
  sta a:$00D0
  lda $0600
  and #$FC
  cmp $16
  beq $C1C0
  named $C1BB
  sec
  sbc #$04
  bra $C1C2
  named $C1C0
  lda $18
  named $C1C2
  clc
  adc a:$00D0
  sta $0600
  tax
  lda $20,x
  beq $C24B
  named $C1CE
  lda $07E6
  bne $C1AA
  named $C1D3
  lda $0600
  and #$FC
  tax
  lda $20,x
  bne $C1AA
  named $C1DD
  lda #$02
  sta a:$0092
  jmp $C18D
  named $C1E5
  inc $4F
  named $C1E7
  lda $0600
  and #$03
  sta a:$00D0
  lda $0600
  and #$FC
  cmp $18
  beq $C1FD
  named $C1F8
  clc
  adc #$04
  bra $C1FF
  named $C1FD
  lda $16
  named $C1FF
  clc
  adc a:$00D0
  sta $0600
  tax
  lda $20,x
  beq $C24B
  named $C20B
  lda $07E6
  bne $C1E7
  named $C210
  lda $0600
  and #$FC
  tax
  lda $20,x
  bne $C1E7
  named $C21A
  lda #$02
  sta a:$0092
  jmp $C18D
  named $C222
  lda $0600
  sta a:$00D1
  named $C228
  jsr $CA62
  named $C22B
  bra $C236
  named $C22D
  lda $0600
  sta a:$00D1
  named $C233
  jsr $CA53
  named $C236
  and #$03
  clc
  adc a:$00D0
  sta $0600
  xba
  lda #$00
  xba
  tax
  lda $20,x
  beq $C24B
  named $C248
  jmp $C18D
; The result: the cursor back where it was clears $4F; a move fills the two
; rectangles, calls $A001 and advances the word $09.
  named $C24B
  lda $0600
  cmp $51
  bne $C256
  named $C252
  stz $4F
  plb
  named $C255
  rtl
  named $C256
  lsr a
  lsr a
  sta $0601
  lda #$0A
  sta $78
  stz $50
  ldy #$5180
  sty a:$00D0
  ldy #$0020
  sty a:$00D2
  ldy #$0010
  sty a:$00D4
  ldy #$022F
  sty a:$00D6
  named $C279
  jsr $CEE4
  named $C27C
  ldy #$561A
  sty a:$00D0
  ldy #$0007
  sty a:$00D2
  ldy #$0002
  sty a:$00D4
  ldy #$022F
  sty a:$00D6
  named $C294
  jsr $CEE4
  named $C297
  ldx #$0017
  named $C29A
  jsr $A001
  named $C29D
  jmp $C78A

; State 2 of both cursor levels: the countdown $06, the pair $0775/$0774
; after a row move, the two marks (not under mode 2, $05 = 4) and the
; rectangle from $7E:609C; from $C2E9 (which state 4 joins) $0760 and $A001.
  named $C2A0
  lda #$06
  sta $78
  lda $4F
  beq $C2B2
  named $C2A8
  lda #$32
  sta $0775
  lda #$80
  sta $0774
  named $C2B2
  lda $05
  cmp #$04
  beq $C2CC
  named $C2B8
  lda #$FF
  sta f:$7E609A
  sta f:$7E60DA
  lda #$0C
  sta f:$7E609B
  sta f:$7E60DB
  named $C2CC
  ldy #$609C
  sty a:$00D0
  ldy #$000F
  sty a:$00D2
  ldy #$0002
  sty a:$00D4
  ldy #$0CFF
  sty a:$00D6
  named $C2E4
  jsr $CEE4
  named $C2E7
  lda #$07
  named $C2E9
  sta $0760
  ldx #$0057
  named $C2EF
  jsr $A001
  named $C2F2
  jmp $C78A

; State 4 of both cursor levels: the countdown $09, $0760 = $17.
  named $C2F5
  lda #$09
  sta $78
  lda #$17
  bra $C2E9

; State 6 of mode 1's cursor: $BA06, then the advance.
  named $C2FD
  jsr $BA06
  named $C300
  jmp $C78A

; The last state of mode 1's cursor: $BA60; from $C306 (which mode 2's last
; state joins) the word $09 back to state 0, the ring $12/$14 reset, a
; redraw requested and the repeat delay restarted.
  named $C303
  jsr $BA60
  named $C306
  stz $09
  ldx #$0000
  stx $12
  ldx #$0003
  stx $14
  inc $1F
  lda #$10
  sta $1E
  named $C318
  plb
  named $C319
  rtl

; ---------------------------------------------------------------------------
; Mode 2's levels.

; Mode 2's level of the word $07: its five states.
  named $C31A
  ldx $07
  named $C31C
  jmp ($C31F,x)
  named $C31F
  .word $C329, $C771, $C350, $C771, $C9EA

; State 0 of mode 2: its own set-up calls, then the code of $C07E from $C0A5.
  named $C329
  ldx #$0017
  stx $0760
  ldx #$5200
  stx $0762
  ldx #$0000
  stx $0600
  named $C33B
  jsr $C711
  named $C33E
  jsr $BA7E
  named $C341
  ldx #$0007
  ldy #$0092
  named $C347
  jsr $CF6E
  named $C34A
  jsr $BA92
  named $C34D
  jmp $C0A5

; Mode 2's level of the word $09: its seven states.
  named $C350
  ldx $09
  named $C352
  jmp ($C355,x)
  named $C355
  .word $C363, $C7A1, $C2A0, $C867, $C2F5, $C7A1, $C3B7

; State 0 of mode 2's cursor: the triggers as at $C12B, the cursor put in
; column 3 of its row, then only the row moves of $C12B ($C1A8, $C1E5).
  named $C363
  lda $1E
  beq $C372
  named $C367
  dec $1E
  lda a:$0093
  bmi $C388
  named $C36E
  bne $C38D
  named $C370
  bra $C377
  named $C372
  lda a:$0093
  bmi $C388
  named $C377
  lda a:$0097
  bmi $C385
  named $C37C
  lda $1F
  bne $C382
  named $C380
  plb
  named $C381
  rtl
  named $C382
  jmp $C148
  named $C385
  jmp $C156
  named $C388
  and #$7F
  sta a:$0093
  named $C38D
  lda $0600
  and #$FC
  clc
  adc #$03
  sta $51
  sta $0600
  lda a:$0092
  cmp #$08
  beq $C3A7
  named $C3A1
  cmp #$04
  beq $C3AF
  named $C3A5
  plb
  named $C3A6
  rtl
  named $C3A7
  lda #$E5
  named $C3A9
  jsr $DA0F
  named $C3AC
  jmp $C1A8
  named $C3AF
  lda #$E5
  named $C3B1
  jsr $DA0F
  named $C3B4
  jmp $C1E5

; The last state of mode 2's cursor: $BA92, then the closing code at $C306.
  named $C3B7
  jsr $BA92
  named $C3BA
  jmp $C306

; The record-list mode: its five states by the word $07.
  named $C3BD
  ldx $07
  named $C3BF
  jmp ($C3C2,x)
  named $C3C2
  .word $C3CC, $C771, $C6CE, $C771, $C9EA

; ---------------------------------------------------------------------------
; The record-list mode.

; State 0 of the record-list mode: the whole screen of the record $0608 in
; one pass. The maps cleared, the two text blocks the record's bytes +4 and
; +5 choose, the frame and fixed parts; the first list (n + 1 entries of 5
; bytes from +$14) and the second (+4 >> 2 entries of 6 bytes from +$64),
; each row with the position number the record walks of $A495 and $A476
; leave in $00DA ($2C from 9 on); the recolouring, the attribute column, the
; upload (the code at $C028) and the arming exit at $C778. Row stores below
; the row address use the base $7DFFxx: the 24-bit sum with X lands in $7E.
  named $C3CC
  jsr $D36D
  named $C3CF
  jsr $CB3F
  named $C3D2
  ldx #$0040
  stx $74
  named $C3D7
  jsr $AD3A
  named $C3DA
  stx a:$00DA
  lda #$00
  xba
  lda f:$700004,x
  sta $4D
  named $C3E6
  beq $C3F4
  named $C3E8
  lsr a
  lsr a
  dec a
  eor #$03
  asl a
  clc
  adc #$36
  named $C3F1
  jsr $D1FC
  named $C3F4
  ldx a:$00DA
  lda f:$700005,x
  sta $4C
  eor #$0F
  asl a
  clc
  adc #$16
  named $C403
  jsr $D1FC
  named $C406
  ldx #$0082
  ldy #$0010
  named $C40C
  jsr $CB57
  named $C40F
  jsr $CF0A
  named $C412
  ldx #$0C00
  stx a:$00D4
  ldx #$5040
  stx a:$00D6
  ldx #$5680
  stx a:$00D8
  ldx #$507C
  stx a:$00DA
  ldx #$56BC
  stx a:$00DC
  named $C430
  jsr $CD20
  named $C433
  ldx #$0C3B
  stx a:$00D0
  ldx #$0002
  stx a:$00D2
  ldx #$513C
  stx a:$00DE
  ldx #$5100
  named $C448
  jsr $CD09
  named $C44B
  ldx #$557C
  stx a:$00DE
  ldx #$5540
  named $C454
  jsr $CD09
  named $C457
  ldx #$000B
  ldy #$007A
  named $C45D
  jsr $CF6E
  named $C460
  ldx #$58A4
  stx a:$00DA
  lda $0608
  named $C469
  jsr $D47F
  named $C46C
  ldx #$58A4
  ldy #$0008
  named $C472
  jsr $CBA8
  named $C475
  ldx #$08A4
  ldy #$3400
  sty a:$00D0
  ldy #$0008
  named $C481
  jsr $CC01
  named $C484
  stz $4E
  ldx #$5968
  stx a:$00DA
  lda $0608
  xba
  lda #$80
  named $C492
  jsr $D314
  named $C495
  xba
  sta a:$00D9
  xba
  ldx #$0112
  named $C49D
  jsr $ADAE
  named $C4A0
  stx a:$00DC
  stx $18
; The first list: one row a pass from $7E:5968, the entry's bytes copied to
; $0B26 for the record walk.
  named $C4A5
  ldx a:$00DC
  named $C4A8
  jsr $D558
  named $C4AB
  ldx a:$00DC
  ldy #$0000
  named $C4B1
: lda f:$700002,x
  sta $0B26,y
  inx
  iny
  cpy #$0005
  bne :-
  named $C4BF
  ldx a:$00DA
  stx $16
  lda #$80
  sta $74
  lda $4E
  sta $0600
  named $C4CD
  jsr $A495
  named $C4D0
  lda a:$00DA
  sec
  sbc #$09
  named $C4D6
  bcc $C4DC
  named $C4D8
  lda #$2C
  bra $C4DF
  named $C4DC
  lda a:$00DA
  named $C4DF
  ldx $16
  stx a:$00DA
  sta f:$7E0010,x
  lda #$2E
  sta f:$7DFFFE,x
  sta f:$7DFFFC,x
  sta f:$7DFFFA,x
  lda #$44
  sta f:$7E000E,x
  sta f:$7E0012,x
  lda #$6C
  sta f:$7E0013,x
  lda #$25
  sta f:$7E0002,x
  lda #$28
  sta f:$7E0008,x
  lda #$2C
  sta f:$7DFFFB,x
  sta f:$7DFFFD,x
  sta f:$7DFFFF,x
  sta f:$7E000F,x
  sta f:$7E0003,x
  sta f:$7E0009,x
  sta f:$7E0011,x
  named $C530
  rep #$21
.a16
  lda a:$00DA
  adc #$0040
  sta a:$00DA
  sep #$20
.a8
  lda a:$00DC
  adc #$05
  sta a:$00DC
  inc $4E
  dec $4C
  named $C549
  bmi $C54E
  named $C54B
  jmp $C4A5
  named $C54E
  ldx #$0800
  stx a:$00D0
  ldx #$0946
  ldy #$0080
  named $C55A
  jsr $CC01
  ldx #$0000
  stx a:$00D0
  ldx #$0A46
  ldy #$0080
  named $C569
  jsr $CC01
  ldx #$0400
  stx a:$00D0
  ldx #$0B46
  ldy #$0080
  named $C578
  jsr $CC01
  ldx #$1C00
  stx a:$00D0
  ldx #$0C46
  ldy #$0080
  named $C587
  jsr $CC01
  named $C58A
  ldx $18
  lda #$57
  named $C58E
  jsr $ADAB
  named $C591
  stx a:$00DC
  lda $4D
  named $C596
  bne $C59B
  named $C598
  jmp $C68D
; The second list: one row a pass from $7E:5DBA, the entry's six bytes
; copied to $0C30 and $0610, the number drawn by $D7E2.
  named $C59B
  lsr a
  lsr a
  sta $4D
  stz $4E
  ldx #$5DBA
  stx a:$00DE
  named $C5A7
  ldx a:$00DE
  lda #$2E
  sta f:$7DFFF0,x
  sta f:$7DFFEE,x
  sta f:$7DFFEC,x
  sta f:$7DFFEA,x
  sta f:$7DFFE8,x
  ldx a:$00DC
  ldy #$0005
  named $C5C6
: lda f:$700000,x
  sta $0C30,y
  sta $0610,y
  dex
  dey
  bpl :-
  named $C5D4
  stz $36
  named $C5D6
  jsr $D7E2
  named $C5D9
  lda #$80
  sta $74
  lda $4E
  sta $0601
  named $C5E2
  jsr $A476
  named $C5E5
  lda a:$00DA
  sec
  sbc #$09
  named $C5EB
  bcc $C5F1
  named $C5ED
  lda #$2C
  bra $C5F4
  named $C5F1
  lda a:$00DA
  named $C5F4
  ldx a:$00DE
  sta f:$7DFFFE,x
  lda #$00
  sta f:$7DFFFA,x
  lda #$44
  sta f:$7E0000,x
  sta f:$7DFFFC,x
  lda #$6C
  sta f:$7E0001,x
  lda #$2C
  sta f:$7DFFFB,x
  sta f:$7DFFF1,x
  sta f:$7DFFEF,x
  sta f:$7DFFED,x
  sta f:$7DFFEB,x
  sta f:$7DFFE9,x
  sta f:$7DFFFD,x
  sta f:$7DFFFF,x
  named $C633
  rep #$21
.a16
  lda a:$00DE
  adc #$0040
  sta a:$00DE
  sep #$20
.a8
  lda a:$00DC
  adc #$06
  sta a:$00DC
  inc $4E
  dec $4D
  named $C64C
  beq $C651
  named $C64E
  jmp $C5A7
  named $C651
  ldx #$0800
  stx a:$00D0
  ldx #$0D84
  ldy #$0019
  named $C65D
  jsr $CC01
  ldx #$0000
  stx a:$00D0
  ldx #$0DC4
  ldy #$0019
  named $C66C
  jsr $CC01
  ldx #$0400
  stx a:$00D0
  ldx #$0E04
  ldy #$0019
  named $C67B
  jsr $CC01
  ldx #$1C00
  stx a:$00D0
  ldx #$0E44
  ldy #$0019
  named $C68A
  jsr $CC01
; The attribute column: 21 rows, each whose tile at $7E:5976 is not the fill
; byte $2F.
  named $C68D
  ldy #$0015
  ldx #$0000
  named $C693
  lda f:$7E5976,x
  cmp #$2F
  beq $C6AB
  named $C69B
  lda #$2C
  sta f:$7E5977,x
  sta f:$7E5979,x
  lda #$6C
  sta f:$7E597B,x
  named $C6AB
  rep #$20
.a16
  txa
  clc
  adc #$0040
  tax
  sep #$20
.a8
  dey
  named $C6B6
  bne $C693
  named $C6B8
  lda #$07
  sta $0760
  ldx #$03FB
  stx $0710
  stx $0718
  lda #$05
  sta $070F
  named $C6CB
  jmp $C028

; State 2 of the record-list mode: held until the leave trigger $0097 (bit
; 7) is set.
  named $C6CE
  lda a:$0097
  named $C6D1
  bmi $C6D5
  named $C6D3
  plb
  named $C6D4
  rtl
  named $C6D5
  jmp $C156

; The dispatcher of the level $05 under state 3 of $BB61: its five states by
; the word $05.
  at $C6D8
  ldx $05
  named $C6DA
  jmp ($C6DD,x)
  named $C6DD
  .word $E69B, $C758, $E7A7, $C758, $C94F

; ---------------------------------------------------------------------------
; The states of $BB48, the advance tails and the closing sequences.

; State 0 of $BB48: the screen set-up of $C711, then the choice of $C6EA.
  named $C6E7
  jsr $C711
; State 4 of $BB48: three ways by the cursor byte $10: bit 1 the first way
; ($C703), bit 0 clear the second (the level $05 to state 8), else the third
; (the maps redrawn at $B87A; state 4 first when the mode byte is 4).
  named $C6EA
  lda $10
  and #$02
  named $C6EE
  bne $C703
  named $C6F0
  lda $10
  and #$01
  named $C6F4
  beq $C706
  named $C6F6
  lda $00
  cmp #$04
  named $C6FA
  bne $C700
  named $C6FC
  lda #$08
  sta $05
  named $C700
  jmp $B87A
  named $C703
  jmp $B85A
  named $C706
  lda #$02
  sta a:$0040
  lda #$10
  sta $05
  named $C70F
  plb
  named $C710
  rtl

; The screen set-up: $0040 = 8, the transfer of $DA44, the slot $00:FF90,
; the map at $7E:5000 filled with $00EF and the one at $7E:6000 with $0CFF
; (the tail jump into $D354 returns to this routine's caller); the menu
; words $0E = $2C00 and $74 = $0060.
  named $C711
  lda #$08
  sta a:$0040
  named $C716
  jsr $DA44
  named $C719
  jsl $00FF90
  named $C71D
  ldy #$00EF
  ldx #$5000
  named $C723
  jsr $D354
  named $C726
  ldx #$2C00
  stx $0E
  ldx #$0060
  stx $74
  ldx #$6000
  ldy #$0CFF
  named $C736
  jmp $D354

;; The wait routines, the state-advance exits and the countdown routines.
; Each level's state word (direct page $01-$09) goes up by 2 at its advance
; exit; the arming exits put $81 or $82 in the wait byte $0049 first. Every
; path ends the chain: the pushed data bank pulled, then RTL.

; The wait of the level $03: held while the wait byte is set.
  at $C739
  lda a:$0049
  beq $C74C
  named $C73E
  plb
  named $C73F
  rtl
  named $C740
  lda #$81
  sta a:$0049
  bra $C74C
  named $C747
  lda #$82
  sta a:$0049
; The advance tail of the sub-state word $03 (the ends of the path of $87E8
; whose X differs from $09 and of the first call of state $22): the next
; sub-state, then the saved data bank pulled and the chain left.
  at $C74C
  inc $03
  inc $03
  plb
  named $C751
  rtl
  named $C752
  inc $01
  inc $01
  plb
  named $C757
  rtl

; The wait of the level $05.
  named $C758
  lda a:$0049
  beq $C76B
  named $C75D
  plb
  named $C75E
  rtl
; The closing sequences of the page steps: $C75F after a set-up step, $C766
; when a page is left; both raise the sub-state index by 2 and leave the
; chain.
  named $C75F
  lda #$81
  sta a:$0049
  named $C764
  bra $C76B
  named $C766
  lda #$82
  sta a:$0049
  named $C76B
  inc $05
  inc $05
  named $C76F
  plb
  named $C770
  rtl

; The wait step of the word $07: the chain is left while the byte $0049 is
; nonzero, else the next step; $C778 and $C77F set the byte and run on into
; the advance tail.
  at $C771
  lda a:$0049
  beq $C784
  named $C776
  plb
  named $C777
  rtl
  named $C778
  lda #$81
  sta a:$0049
  bra $C784
  named $C77F
  lda #$82
  sta a:$0049
; The advance tail of the step sequences: the next step index, then the
; step ends.
  named $C784
  inc $07
  named $C786
  inc $07
  named $C788
  plb
  named $C789
  rtl
  named $C78A
  inc $09
  inc $09
  plb
  named $C78F
  rtl

; The entry state of the blink: the upload flag, then the next state of the
; level $05, whose code follows.
  named $C790
  lda #$80
  sta a:$0047
  inc $05
  inc $05

; ---------------------------------------------------------------------------
; The blink and the two-mode countdown.

; The blink: counted while the wait byte is set (the code at $C8A6), the
; next state once it is clear.
  named $C799
  lda a:$0049
  named $C79C
  beq $C76B
  named $C79E
  jmp $C8A6

; The countdown routines of the levels $09, $03 and $05.
  named $C7A1
  dec $78
  beq $C7A7
  named $C7A5
  plb
  named $C7A6
  rtl
  named $C7A7
  jmp $C78A
  named $C7AA
  dec $78
  beq $C7B0
  named $C7AE
  plb
  named $C7AF
  rtl
  named $C7B0
  jmp $C747
  named $C7B3
  dec $78
  beq $C7B9
  named $C7B7
  plb
  named $C7B8
  rtl
  named $C7B9
  jmp $C766

; The two-mode countdown of the level $09: one step a call while $4F is
; zero, two while it is set; the slots $00:FF9C, $FFA6 and $FF90 at fixed
; counts, the pair $0775/$0774 written after them.
  named $C7BC
  dec $78
  lda $4F
  named $C7C0
  bne $C7CE
  named $C7C2
  lda $78
  named $C7C4
  beq $C7DE
  named $C7C6
  lda $78
  cmp #$04
  named $C7CA
  beq $C7F1
  named $C7CC
  plb
  named $C7CD
  rtl
  named $C7CE
  dec $78
  lda $78
  named $C7D2
  beq $C7DA
  named $C7D4
  cmp #$02
  named $C7D6
  beq $C805
  named $C7D8
  bra $C81C
  named $C7DA
  jsl $00FF9C
  named $C7DE
  lda #$88
  sta a:$0670
  stz $4F
  lda #$00
  sta a:$0775
  lda #$80
  sta a:$0774
  bra $C7A7
  named $C7F1
  jsl $00FF9C
  named $C7F5
  lda $4F
  named $C7F7
  beq $C803
  named $C7F9
  lda #$62
  named $C7FB
  sta a:$0775
  lda #$80
  sta a:$0774
  named $C803
  plb
  named $C804
  rtl
  named $C805
  lda a:$0600
  sta $51
  and #$FC
  sta a:$0600
  named $C80F
  jsl $00FFA6
  named $C813
  lda $51
  sta a:$0600
  lda #$32
  bra $C7FB
  named $C81C
  jsl $00FF90
  named $C820
  lda #$62
  bra $C7FB

; State 1 of $C116: the step countdown. At 0 the next state; while $4F is
; set the counts 8 (the row start + 1 into $0600, the old cursor kept in
; $51), 6 and 4 (the slot $00:FFA6, then the next entry) and 2 (the slot,
; the cursor back, the next state).
  at $C824
  dec $78
  named $C826
  beq $C840
  named $C828
  lda $4F
  named $C82A
  beq $C83E
  named $C82C
  lda $78
  cmp #$08
  named $C830
  beq $C843
  named $C832
  cmp #$06
  named $C834
  beq $C852
  named $C836
  cmp #$04
  named $C838
  beq $C852
  named $C83A
  cmp #$02
  named $C83C
  beq $C85B
  named $C83E
  plb
  named $C83F
  rtl
  named $C840
  jmp $C78A
  named $C843
  lda a:$0600
  sta $51
  and #$FC
  sta a:$0600
  inc a:$0600
  named $C850
  plb
  named $C851
  rtl
  named $C852
  jsl $00FFA6
  named $C856
  inc a:$0600
  named $C859
  plb
  named $C85A
  rtl
  named $C85B
  jsl $00FFA6
  named $C85F
  lda $51
  sta a:$0600
  named $C864
  jmp $C78A

; ---------------------------------------------------------------------------
; Mode 2's cursor countdown, the choices and the save-RAM reset.

; State 3 of mode 2's cursor: counted down a step a call; $00:FF99 at the
; counts 5 to 3, $00:FF90 and the pair $0775/$0774 at 2, $00:FF99 and the
; end of $C7BC's state (from $C7E0, with $8A for $0670) at 1.
  at $C867
  dec $78
  lda $78
  named $C86B
  cmp #$05
  beq $C881
  named $C86F
  cmp #$04
  beq $C881
  named $C873
  cmp #$03
  beq $C881
  named $C877
  cmp #$02
  beq $C889
  named $C87B
  cmp #$01
  beq $C892
  named $C87F
  plb
  named $C880
  rtl
  named $C881
  jsl $00FF99
  named $C885
  inc $50
  plb
  named $C888
  rtl
  named $C889
  jsl $00FF90
  named $C88D
  lda #$32
  jmp $C7FB
  named $C892
  jsl $00FF99
  named $C896
  lda #$8A
  jmp $C7E0

; The priority blink of the level $05: the rows blink until event 8 or 1,
; which leaves their priority bits set and arms the wait byte.
  named $C89B
  jsr $D8F7
  named $C89E
  cmp #$08
  beq $C8CC
  named $C8A2
  cmp #$01
  beq $C8CC
  named $C8A6
  dec $78
  named $C8A8
  beq $C8AC
  named $C8AA
  plb
  named $C8AB
  rtl
  named $C8AC
  ldy #$0040
  ldx $13
  named $C8B1
: lda f:$7E5001,x
  eor #$20
  sta f:$7E5001,x
  inx
  inx
  dey
  named $C8BE
  bne :-
  named $C8C0
  lda #$08
  sta $78
  ldx #$0017
  named $C8C7
  jsr $A001
  named $C8CA
  plb
  named $C8CB
  rtl
  named $C8CC
  ldy #$0040
  ldx $13
  named $C8D1
: lda f:$7E5001,x
  ora #$20
  sta f:$7E5001,x
  inx
  inx
  dey
  bne :-
  named $C8E0
  ldx #$0017
  named $C8E3
  jsr $A001
  named $C8E6
  jmp $C766

;; ---- State-word transition handlers (the state words hold twice the state
; number; only their low bytes are written).
; Level $03 to state 5, 6 or 7 by the byte $07E0 (0 also clears $07E5), level
; $05 to state 0.
  named $C8E9
  lda a:$07E0
  named $C8EC
  beq $C8FA
  named $C8EE
  cmp #$01
  named $C8F0
  beq $C901
  named $C8F2
  lda #$0E
  named $C8F4
  sta $03
  stz $05
  plb
  named $C8F9
  rtl
  named $C8FA
  stz a:$07E5
  lda #$0A
  bra $C8F4
  named $C901
  lda #$0C
  bra $C8F4

; The choice by the leave-request counter $44, $07E9 and $07E3 (the move of
; $C91C, the level $03 advanced, or the level $03 set and the deeper levels
; cleared; with a leave request and $07E9 set the chain restarts at $B84C).
  named $C905
  lda $44
  named $C907
  bne $C936
  named $C909
  lda a:$07E3
  named $C90C
  beq $C91C
  named $C90E
  cmp #$01
  beq $C926
  named $C912
  cmp #$02
  beq $C930
  named $C916
  lda #$06
  sta $03
  bra $C951
; $0607 and the levels $03 and $05 cleared, the level $01 advanced.
  named $C91C
  stz a:$0607
  stz $03
  stz $05
  named $C923
  jmp $C752
  named $C926
  lda #$01
  sta a:$0607
  stz $05
  named $C92D
  jmp $C74C
  named $C930
  lda #$04
  sta $03
  bra $C951
  named $C936
  stz $01
  lda #$0C
  sta $03
  lda a:$07E9
  named $C93F
  beq $C944
  named $C941
  jmp $B84C
  named $C944
  bra $C951

; The upload flag, the level $01 to state 1, then on into $C94F.
  named $C946
  lda #$80
  sta a:$0047
  lda #$02
  sta $01
; The levels $03, $05 and $07 to state 0 ($C951: $05 and $07 only).
  named $C94F
  stz $03
  named $C951
  stz $05
  stz $07
  plb
  named $C956
  rtl

; The save-RAM reset state, by the choice $07E2: $00 the next state of the
; level $05; $02 back to the top level; $80 the level $03 restarted at its
; state 7; any other value formats the save RAM and copies its first 4 KiB
; over the second before going back to the top level.
  named $C957
  lda a:$07E2
  named $C95A
  beq $C97B
  named $C95C
  cmp #$02
  beq $C96D
  named $C960
  cmp #$80
  beq $C983
  named $C964
  jsr $ABAD
  named $C967
  jsr $ACB7
  named $C96A
  stz a:$07E4
  named $C96D
  stz a:$07E0
  stz $03
  named $C972
  stz $01
  stz a:$07E2
  stz $05
  plb
  named $C97A
  rtl
  named $C97B
  ldx #$0040
  stx $74
  named $C980
  jmp $C76B
  named $C983
  lda #$0E
  sta $03
  bra $C972

; The mode byte cleared: the chain's outermost routine ends.
  named $C989
  stz $00
  plb
  named $C98C
  rtl

; The end of the record pages: the two 32-byte blocks restored, all DMA and
; HDMA stopped (one word to $420B/$420C), the window logic and selections of
; the backgrounds and sprites cleared, then on into $C9BB.
  named $C98D
  ldx #$1DC0
  ldy #$0440
  named $C993
  jsr $D75E
  named $C996
  ldx #$1DE0
  ldy #$04C0
  named $C99C
  jsr $D75E
  named $C99F
  lda #$10
  tsb a:$070D
  ldx #$0000
  stx a:$420B
  stx a:$212A
  stz a:$0764
  stz a:$2123
  stz a:$2125
  lda #$80
  sta a:$0047
; A leave request goes to the top level's state 1 with the deeper levels
; cleared; without one the chain's mode byte is cleared.
  named $C9BB
  lda $44
  named $C9BD
  bne $C9C1
  named $C9BF
  bra $C989
  named $C9C1
  stz $44
  lda #$02
  sta $01
  named $C9C7
  jmp $C94F

; ---------------------------------------------------------------------------
; Mode 0, the menus and their cursors.

; State 4 of mode 0: the next mode by the cursor $07E6 (the level $05 up by
; 2, 4 or 6, the level $07 cleared), or the levels cleared on a leave request.
  named $C9CA
  lda $44
  named $C9CC
  bne $C9E7
  named $C9CE
  lda a:$07E6
  named $C9D1
  beq $C9DF
  named $C9D3
  cmp #$01
  named $C9D5
  beq $C9DB
  named $C9D7
  inc $05
  inc $05
  named $C9DB
  inc $05
  inc $05
  named $C9DF
  inc $05
  inc $05
  stz $07
  plb
  named $C9E6
  rtl
  named $C9E7
  jmp $C94F

; The last state of the modes: the two 32-byte blocks restored, the words
; $0710, $0714-$0719 cleared (not $0712), $070F = 7, and back to mode 0
; through the second half of $C94F.
  named $C9EA
  stz a:$0670
  ldx #$1DC0
  ldy #$0440
  named $C9F3
  jsr $D75E
  named $C9F6
  ldx #$1DE0
  ldy #$04C0
  named $C9FC
  jsr $D75E
  named $C9FF
  ldx #$0000
  stx a:$0710
  stx a:$0714
  stx a:$0716
  stx a:$0718
  lda #$07
  sta a:$070F
  named $CA13
  jmp $C951


; The cursor move of a menu: the old index kept in $11, the step of $CAEA;
; when the cursor moved, the entry left gets the palette of word $0C and the
; entry reached that of word $0E (word $40 columns each), the sound request
; $E6, and the tail jump to $A001 with X = $000F.
  at $CA16
  lda $10
  sta $11
  stz $4B
  named $CA1C
  jsr $CAEA
  named $CA1F
  bne $CA52
  named $CA21
  lda $11
  sta $70
  named $CA25
  jsr $CB25
  named $CA28
  ldy $0C
  sty a:$00D0
  ldy $40
  named $CA2F
  jsr $CC01
  named $CA32
  lda $10
  sta $70
  named $CA36
  jsr $CB25
  named $CA39
  ldy $0E
  sty a:$00D0
  ldy $40
  named $CA40
  jsr $CC01
  named $CA43
  lda #$80
  sta $4B
  lda #$E6
  named $CA49
  jsr $DA0F
  named $CA4C
  ldx #$000F
  named $CA4F
  jmp $A001
  named $CA52
  rts

; The split of the byte $00D1 (as the routines make it): $00D0 = the byte
; AND $FC, A = its low two bits plus 1 ($CA53) or minus 1 ($CA62).
  at $CA53
  lda a:$00D1
  and #$FC
  sta a:$00D0
  lda a:$00D1
  and #$03
  inc a
  rts
  named $CA62
  lda a:$00D1
  and #$FC
  sta a:$00D0
  lda a:$00D1
  and #$03
  dec a
  rts

; The menu record's defaults: ring start, font base, entry step and the two
; palettes.
  named $CA71
  ldx #$0000
  stx $12
  ldx #$0040
  stx $74
  ldx #$0100
  stx $49
  ldx #$1400
  stx $0C
  ldx #$0C00
  stx $0E
  rts

; The sprite tiles: tile words $20B0 and $20B1 of sprites 0 and 2, high-table
; byte 0.
  named $CA8B
  ldx #$20B0
  stx a:$0102
  ldx #$20B1
  stx a:$010A
  lda #$00
  sta a:$0300
  rts

; The cursor sprite: tile word $20E0, its high-table byte, the upload flag.
  named $CA9D
  ldx #$20E0
  stx a:$0112
  lda #$0A
  sta a:$0301
  lda #$80
  sta a:$0047
  rts

; The cursor placed on line [$10] of 32 pixels ($CAAE) or on the line in B of
; the height in A ($CAB3): y = [$53] + line x height + 1, then from x = [$52]
; + 4 right in steps of 8 up to the first entry that the cell test $D082
; finds not blank; the cursor 20 pixels left of it and one pixel up, and the
; upload flag. The scan has no bound: the line must hold a non-blank entry.
  at $CAAE
  lda $10
  xba
  lda #$20
  named $CAB3
  jsr $D314
  named $CAB6
  clc
  adc $53
  inc a
  sta a:$0111
  lda $52
  sta a:$0110
  clc
  adc #$04
  sta a:$0110
  named $CAC8
  jsr $D082
  named $CACB
  bne $CAD8
  named $CACD
  lda a:$0110
  clc
  adc #$08
  sta a:$0110
  bra $CAC8
  named $CAD8
  lda a:$0110
  sec
  sbc #$14
  sta a:$0110
  dec a:$0111
  lda #$80
  sta a:$0047
  named $CAE9
  rts

; The cursor step by the direction code $0092: $08 to the next lower index
; (from [$12] round to [$14]), $04 to the next higher (from [$14] round to
; [$12]), until an entry whose state byte $20 + n is 0; Z set and A = 0 then.
; Any other code: no step, A = 1. B is cleared first for the 16-bit TAX.
  at $CAEA
  lda #$00
  xba
  lda #$80
  sta $4B
  named $CAF1
  lda a:$0092
  cmp #$08
  named $CAF6
  beq caea_up
  named $CAF8
  cmp #$04
  named $CAFA
  beq caea_down
  named $CAFC
  lda #$01
  rts
caea_up:
  lda $10
  cmp $12
  bne :+
  lda $14
  bra :++
: dec a
: sta $10
  tax
  lda $20,x
  bne caea_up
  rts
caea_down:
  lda $10
  cmp $14
  bne :+
  lda $12
  bra :++
: inc a
: sta $10
  tax
  lda $20,x
  bne caea_down
  rts

;; ---- Tile-map utilities: menu entry offsets and palettes, fills and
; outlines, block moves, rectangle fill and list scatter.

; The offset of menu entry [$70]: word $47 + n x word $49 (the carry of one
; addition enters the next); the word $70 is 0 afterwards.
  at $CB25
  stz $71
  lda $70
  bne :+
  ldx $47
  rts
: rep #$21
.a16
  lda #$0000
: adc $49
  dec $70
  bne :-
  adc $47
  tax
  sep #$20
.a8
  rts

; ---------------------------------------------------------------------------
; Tile-map utilities.

; The map at $7E:5000 prepared: row 0 all $00EF, then the 448 entries of
; rows 1, 3, ..., 27 expanded by the loop of $CB57 (on into it with 8-bit A).
  at $CB3F
  rep #$20
.a16
  lda #$00EF
  ldx #$003E
  named $CB47
: sta f:$7E5000,x
  dex
  dex
  bpl :-
  named $CB4F
  sep #$20
.a8
  ldx #$0040
  ldy #$01C0
; The two-row expansion in the map at $7E:5000 (offsets X, Y entries): an
; entry W whose character is neither $00EF nor $00FF becomes, with S = W - 5
; and the font base word $74, U = 2 x (S AND $03F0) + base + (S AND $3C0F)
; (the column and attribute bits kept in $0C76), and the entry below it U +
; $10; after each row of 32 the row below is passed over. $CB59 is the loop
; entered with 16-bit A.
  named $CB57
  rep #$21
.a16
  named $CB59
  lda f:$7E5000,x
  and #$03FF
  cmp #$00EF
  beq cb59_next
  cmp #$00FF
  beq cb59_next
  lda f:$7E5000,x
  sec
  sbc #$0005
  and #$3C0F
  sta a:$0C76
  lda f:$7E5000,x
  sec
  sbc #$0005
  and #$03F0
  asl a
  adc $74
  adc a:$0C76
  sta f:$7E5000,x
  adc #$0010
  sta f:$7E5040,x
cb59_next:
  inx
  inx
  txa
  and #$003F
  bne :+
  txa
  clc
  adc #$0040
  tax
: dey
  bne $CB59
  sep #$20
.a8
  rts

; The two-row expansion in any map of bank $7E (addresses X, Y entries): an
; entry W whose character is $022F is left as it is; one whose character is
; $00FF first becomes (W AND $3C00) + $00EF; every other W (and that one)
; becomes U = 2 x (W AND $03F0) + $0060 + (W AND $3C0F) (the column and
; attribute bits kept in $0C76), and the entry below it U + $10; after each
; row of 32 the row below is passed over. $CBCA is the expansion step
; entered with 16-bit A, then the loop.
  at $CBA8
  rep #$21
.a16
cba8_loop:
  lda f:$7E0000,x
  and #$03FF
  cmp #$022F
  beq cbca_next
  cmp #$00FF
  bne $CBCA
  lda f:$7E0000,x
  and #$3C00
  clc
  adc #$00EF
  sta f:$7E0000,x
  named $CBCA
  lda f:$7E0000,x
  and #$3C0F
  sta a:$0C76
  lda f:$7E0000,x
  and #$03F0
  asl a
  adc #$0060
  adc a:$0C76
  sta f:$7E0000,x
  adc #$0010
  sta f:$7E0040,x
cbca_next:
  inx
  inx
  txa
  and #$003F
  bne :+
  txa
  clc
  adc #$0040
  tax
: dey
  bne cba8_loop
  sep #$20
.a8
  rts

; The palette of a two-row strip: Y entries from $7E:5000+X and the row
; below get the bits of $00D0 in place of their palette field.
  at $CC01
  rep #$21
.a16
: lda f:$7E5000,x
  and #$E3FF
  ora a:$00D0
  sta f:$7E5000,x
  lda f:$7E5040,x
  and #$E3FF
  ora a:$00D0
  sta f:$7E5040,x
  inx
  inx
  dey
  bne :-
  sep #$20
.a8
  rts

; ---------------------------------------------------------------------------
; The record pages: the match loop, run lists, outlines and marks.

; The match loop of the record pages ($01:BA60 and $01:BA92 jump here):
; eight entries of the record at $70:[$00D2], the one whose number is the
; byte $0608 drawn with the palette $1400 and the others with $0800.
  at $CC27
  stx a:$00D4
  ldx #$0800
  stx $70
  ldy #$018C
  sty $72
  named $CC34
  ldx a:$00D4
  lda f:$700005,x
  ldx a:$00D2
  named $CC3E
  jsr $ADAB
  named $CC41
  lda f:$700001,x
  cmp a:$0608
  bne $CC66
  named $CC4A
  lda $70
  bne $CC58
  named $CC4E
  ldy #$1400
  sty a:$00D0
  inc $70
  bra $CC5E
  named $CC58
  ldy #$0800
  sty a:$00D0
  named $CC5E
  ldx $72
  ldy #$0014
  named $CC63
  jsr $CC01
  named $CC66
  inc a:$00D4
  rep #$21
.a16
  lda $72
  adc #$0080
  sta $72
  sep #$20
.a8
  dec $71
  bne $CC34
  named $CC78
  rts

; The palette of byte $0D for both rows of every selectable entry 0 to
; [$14], from the offset $00D0 on in steps of word $49.
  at $CC79
  ldx #$0000
  stx a:$00D2
cc79_entry:
  ldx a:$00D2
  lda $20,x
  bne cc79_next
  ldy #$0040
  ldx a:$00D0
: lda f:$7E5001,x
  and #$E3
  ora $0D
  sta f:$7E5001,x
  inx
  inx
  dey
  bne :-
cc79_next:
  rep #$21
.a16
  lda a:$00D0
  adc $49
  sta a:$00D0
  sep #$20
.a8
  lda a:$00D2
  inc a:$00D2
  cmp $14
  bne cc79_entry
  rts

; The run-list copy: the list that the directory entry A (its low byte, a
; byte offset) of the directory named by the word $0D:8022 points to; each
; run is a destination word in bank $7E (0 ends the list), a count byte and
; that many words. $00D0 is the read address in bank $0D, $00D2 the write
; address in bank $7E.
  at $CCB5
  rep #$20
.a16
  and #$00FF
  sta a:$00D0
  lda f:$0D8022
  clc
  adc a:$00D0
  tax
  lda f:$0D0000,x
  sta a:$00D0
ccb5_run:
  ldx a:$00D0
  lda f:$0D0000,x
  bne ccb5_copy
  sep #$20
.a8
  rts
.a16
ccb5_copy:
  sta a:$00D2
  inx
  inx
  lda f:$0D0000,x
  and #$00FF
  inx
  stx a:$00D0
  tay
ccb5_word:
  ldx a:$00D0
  lda f:$0D0000,x
  ldx a:$00D2
  sta f:$7E0000,x
  inc a:$00D0
  inc a:$00D0
  inc a:$00D2
  inc a:$00D2
  dey
  bne ccb5_word
  bra ccb5_run
.a8

; The strided fill: the word $00D0 at $7E:X, X + [$00D2], ... up to, not
; including, the end offset $00DE.
  at $CD09
  rep #$20
.a16
  named $CD0B
: lda a:$00D0
  sta f:$7E0000,x
  txa
  clc
  adc a:$00D2
  tax
  cpx a:$00DE
  bne :-
  sep #$20
.a8
  rts

; The outline of the rectangle of the record $00D4-$00DC: rows of $3B, columns
; of $3C (flipped for the bottom row and the right column), then the corners
; $3A with their flips.
  named $CD20
  lda #$3B
  named $CD22
  jsr $CDAA
  ldx #$0002
  stx a:$00D2
  ldx a:$00D6
  ldy a:$00DA
  sty a:$00DE
  named $CD34
  jsr $CD09
  clc
  lda a:$00D1
  adc #$80
  sta a:$00D1
  ldx a:$00D8
  ldy a:$00DC
  sty a:$00DE
  named $CD49
  jsr $CD09
  lda #$3C
  named $CD4E
  jsr $CDAA
  ldx #$0040
  stx a:$00D2
  ldx a:$00D6
  ldy a:$00D8
  sty a:$00DE
  named $CD60
  jsr $CD09
  clc
  lda a:$00D1
  adc #$40
  sta a:$00D1
  ldx a:$00DA
  ldy a:$00DC
  sty a:$00DE
  named $CD75
  jsr $CD09
  rep #$21
.a16
  lda #$003A
  adc a:$00D4
  ldx a:$00D6
  sta f:$7E0000,x
  clc
  adc #$8000
  ldx a:$00D8
  sta f:$7E0000,x
  clc
  adc #$4000
  ldx a:$00DC
  sta f:$7E0000,x
  and #$7FFF
  ldx a:$00DA
  sta f:$7E0000,x
  sep #$20
.a8
  rts

; The tile-map word of character A: $00D0 = (A AND $FF) + word $00D4.
  named $CDAA
  rep #$21
.a16
  and #$00FF
  adc a:$00D4
  sta a:$00D0
  sep #$20
.a8
  rts

; The outline of the corner set [$30] of the table at $DD7A (four words:
; top-left, bottom-left, top-right, bottom-right) in the base word $00D4,
; then the divider two columns right of its left edge: $3D at the top and,
; flipped, three rows lower, $3C on the two rows between (without the
; vertical flip), and $022F on those two rows of the next map.
  at $CDB8
  rep #$20
.a16
  ldx $30
  lda a:$DD7A,x
  sta a:$00D6
  lda a:$DD7C,x
  sta a:$00D8
  lda a:$DD7E,x
  sta a:$00DA
  lda a:$DD80,x
  sta a:$00DC
  sep #$20
.a8
  ; Two bytes here are not described; a filler that changes nothing stands
  ; there.
  nop
  nop
  named $CDD8
  jsr $CD20
  ldx a:$00D6
  lda a:$00D5
  xba
  lda #$3D
  rep #$20
.a16
  sta f:$7E0004,x
  ora #$8000
  sta f:$7E00C4,x
  and #$7FFF
  dec a
  sta f:$7E0044,x
  sta f:$7E0084,x
  lda #$022F
  sta f:$7E0844,x
  sta f:$7E0884,x
  sep #$20
.a8
  rts

; A run of outlines: [$78] records of 10 bytes from X (0 counts 256), each
; copied into $00D4-$00DD and drawn by $CD20; the record address kept in $32.
  at $CE0B
  stx $32
  named $CE0D
  rep #$20
.a16
  ldy #$0008
  ldx $32
  named $CE14
: lda a:$0008,x
  sta a:$00D4,y
  dex
  dex
  dey
  dey
  bpl :-
  sep #$20
.a8
  named $CE22
  jsr $CD20
  named $CE25
  lda #$0A
  ldx $32
  named $CE29
  jsr $ADAB
  named $CE2C
  stx $32
  dec $78
  bne $CE0D
  named $CE32
  rts

; The marks of four save-RAM records ($70:0100 + [$00D0] on, $80 apart) in
; the map at $7E:5800 from the offset [$00D2], a block of four rows for each
; record, five rows apart: first the attribute bytes of all four blocks,
; then for a record in use one mark a row ($DC for a mark byte $40, $CC for
; any other) until a zero mark byte or four marks.
  named $CE33
  lda #$04
  sta a:$00D4
  ldx a:$00D2
  ldy #$0004
  named $CE3E
  lda #$2A
  sta f:$7E5801,x
  lda #$22
  sta f:$7E5841,x
  lda #$26
  sta f:$7E5881,x
  lda #$3E
  sta f:$7E58C1,x
  rep #$21
.a16
  txa
  adc #$0140
  tax
  sep #$20
.a8
  dey
  bne $CE3E
  named $CE62
  ldx a:$00D0
  stx a:$00D6
  ldx a:$00D2
  stx a:$00DA
  ldy #$0004
  ldx a:$00D6
  lda f:$700100,x
  beq $CEAB
  named $CE7A
  ldx a:$00D6
  lda f:$700110,x
  beq $CEAB
  named $CE83
  cmp #$40
  bne $CE8B
  named $CE87
  lda #$DC
  bra $CE8D
  named $CE8B
  lda #$CC
  named $CE8D
  ldx a:$00DA
  sta f:$7E5800,x
  lda f:$7E5801,x
  inc a
  sta f:$7E5801,x
  lda #$40
  named $CE9F
  jsr $ADAB
  named $CEA2
  stx a:$00DA
  inc a:$00D6
  dey
  bne $CE7A
  named $CEAB
  rep #$21
.a16
  lda a:$00D0
  adc #$0080
  sta a:$00D0
  lda a:$00D2
  adc #$0140
  sta a:$00D2
  sep #$20
.a8
  dec a:$00D4
  bne $CE62
  named $CEC6
  rts


; The block moves of $03DD bytes in bank $7E: $51D2 to $21D2 ($CEC7), and
; from the offset at direct page $30 to $71D2 ($CEDA, on into the move of
; $CEC7).
  at $CEC7
  rep #$20
.a16
  phb
  ldx #$51D2
  ldy #$21D2
  named $CED0
  lda #$03DC
  named $CED3
  mvn #$7E, #$7E
  plb
  sep #$20
.a8
  rts
  named $CEDA
  rep #$20
.a16
  phb
  ldx $30
  ldy #$71D2
  bra $CED0
.a8

; ---------------------------------------------------------------------------
; Rectangle fills, numbers and the grid of cells.

; The rectangle fill: [$00D4] rows of [$00D2] words [$00D6] from $7E:[$00D0],
; $40 bytes a row.
  named $CEE4
  rep #$20
.a16
  named $CEE6
  ldx a:$00D0
  ldy a:$00D2
  lda a:$00D6
  named $CEEF
: sta f:$7E0000,x
  inx
  inx
  dey
  bne :-
  named $CEF8
  lda a:$00D0
  clc
  adc #$0040
  sta a:$00D0
  dec a:$00D4
  bne $CEE6
  named $CF07
  sep #$20
.a8
  named $CF09
  rts

; The two numbers $0609 (attribute $28, row 2) and $060A (attribute $34, row
; 3) as digit cells of the map at $7E:5800; the second on into $CF29.
  at $CF0A
  ldx #$0000
  stx a:$00D6
  lda #$28
  sta a:$00DA
  lda a:$0609
  named $CF18
  jsr $CF29
  named $CF1B
  ldx #$0040
  stx a:$00D6
  lda #$34
  sta a:$00DA
  lda a:$060A
; One number A as up to three digit cells at $7E:58B6 + [$00D6] with the
; attribute byte $00DA: the digits of $A724 (hundreds in $31, tens in $30),
; leading zeros left out; the ones cell always.
  named $CF29
  sta a:$00D0
  ldx #$0000
  ldy #$0000
  stx a:$00D1
  stx $30
  named $CF37
  jsr $A724
  named $CF3A
  clc
  adc #$0A
  ldx a:$00D6
  sta f:$7E58BA,x
  lda $31
  beq $CF57
  named $CF48
  sta f:$7E58B6,x
  lda a:$00DA
  sta f:$7E58B7,x
  lda $30
  bra $CF5B
  named $CF57
  lda $30
  beq $CF66
  named $CF5B
  sta f:$7E58B8,x
  lda a:$00DA
  sta f:$7E58B9,x
  named $CF66
  lda a:$00DA
  sta f:$7E58BB,x
  named $CF6D
  rts

; The scatter from bank $0D: X + 1 words of the value list ($0D:8024) to the
; offsets from $7E:5000 of the offset list ($0D:8026), both from byte Y on.
  at $CF6E
  rep #$21
.a16
  sty a:$00D2
  lda f:$0D8024
  adc a:$00D2
  sta a:$00D4
  lda f:$0D8026
  adc a:$00D2
  sta a:$00D2
  stx a:$00D0
  named $CF8A
: ldx a:$00D2
  lda f:$0D0000,x
  sta a:$00D6
  ldx a:$00D4
  lda f:$0D0000,x
  ldx a:$00D6
  sta f:$7E5000,x
  inc a:$00D2
  inc a:$00D2
  inc a:$00D4
  inc a:$00D4
  dec a:$00D0
  bpl :-
  named $CFB3
  sep #$20
.a8
  named $CFB5
  rts

; The grid of numbered cells in the map at $7E:5800: Y words counting up from
; A, every other entry, five to a grid row, the next grid row two map rows
; down (the column count in $00D0). The loop at $CFB8 is an entry of its own
; for 16-bit A.
  named $CFB6
  rep #$20
.a16
  named $CFB8
  sta f:$7E5800,x
  inc a
  inc a:$00D0
  inx
  inx
  inx
  inx
  dey
  named $CFC5
  beq $CFEA
  named $CFC7
  sta a:$00D2
  stx a:$00D4
  lda a:$00D0
  cmp #$0005
  named $CFD3
  bne $CFE2
  named $CFD5
  stz a:$00D0
  lda a:$00D4
  clc
  adc #$006C
  sta a:$00D4
  named $CFE2
  lda a:$00D2
  ldx a:$00D4
  named $CFE8
  bra $CFB8
  named $CFEA
  sep #$20
.a8
  named $CFEC
  rts

; The two-row block at the word $1A in the maps at $7E:5800, $6000 and
; $6800: A above, A + $10 below; the lower row's stores and the return go on
; at $D000.
  named $CFED
  rep #$21
.a16
  ldx $1A
  sta f:$7E58AA,x
  sta f:$7E60AA,x
  sta f:$7E68AA,x
  adc #$0010
.a8
