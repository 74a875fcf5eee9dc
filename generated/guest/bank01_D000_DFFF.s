; Bank 01 of the reconstructed guest image, $D000-$DFFF: stand-ins for the
; routines of this part of the bank that other code calls (each only what its
; callers rely on).

.include "guest.inc"

.segment "GUEST01D"
.org $D000
.a8
.i16

; The end of the two-row block of $01:CFED: the lower words in the three
; maps, then 8-bit A again.
.a16
  sta f:$7E58EA,x
  sta f:$7E60EA,x
  sta f:$7E68EA,x
  sep #$20
.a8
  named $D00E
  rts

; Stand-in: the save-slot set-up of $D191; nothing is copied.
  at $D191
  rts


; Stand-in: the slot page set-up of $D1AC: nothing.
  at $D1AC
  rts

; Stand-ins for the menu routines of bank 01 $D000-$DFFF.
; Stand-in: the text writer at $D1FC: the text number is left in its work
; byte $00D7.
  at $D1FC
  sta a:$00D7
  rts

; Stand-in: the row marks of $D28C: nothing.
  at $D28C
  rts

; Stand-in: the multiplication at $D314: the two bytes of A through the
; hardware multiplier, kept at $0C7E-$0C7F as the routine keeps them, the
; product in A. The routine's NMITIMEN writes around it are left out: no
; caller here relies on them, and a test run must not turn the NMI on.
  at $D314
  sta a:$0C7F
  xba
  sta a:$0C7E
  lda a:$0C7F
  sta a:$4202
  lda a:$0C7E
  sta a:$4203
  lda a:$4217
  sta a:$0C7F
  lda a:$4216
  sta a:$0C7E
  lda a:$0C7F
  xba
  lda a:$0C7E
  rts

; Stand-in: the buffer clear at $D36D: only the byte $0040.
  at $D36D
  lda #$08
  sta a:$0040
  rts

; Stand-in: the buffer fill at $D384: only the byte $0040.
  at $D384
  lda #$08
  sta a:$0040
  rts
; Stand-ins: the record head of $D39B and the entry lookup of $D3DD:
; nothing (X and A as they were).
  at $D39B
  rts
  at $D3DD
  rts
; Stand-in: the record lines of $D3F8: nothing is drawn.
  at $D3F8
  rts

; Stand-ins: the name rows of $D47F and $D4D1, the row end of $D513, the
; record line of $D52B, the entry line of $D54A and the slot lines of $D5C8:
; nothing.
  at $D47F
  rts
  at $D4D1
  rts
  at $D513
  rts
  at $D52B
  rts
  at $D54A
  rts
  at $D5C8
  rts
; The record value of $D641, as the routine gives it: 0 after a save-RAM
; error, else the record byte +4 shifted right twice, the record offset kept
; at $00D2.
  at $D641
  lda a:$07E9
  beq d641_record
  lda #$00
  named $D648
  rts
d641_record:
  jsr $AD3A
  stx a:$00D2
  lda f:$700004,x
  lsr a
  lsr a
  named $D655
  rts
; Stand-in: the slot title of $D656: nothing.
  at $D656
  rts
; The row step of $D6FA, as the routine makes it: $00DE - $0080, $00D1 - 1
; (Z set when it reaches 0).
  at $D6FA
  rep #$20
.a16
  lda a:$00DE
  sec
  sbc #$0080
  sta a:$00DE
  sep #$20
.a8
  dec a:$00D1
  named $D70B
  rts

; Stand-ins: the corner tiles of $D70C and the tile row of $D72E: nothing.
  at $D70C
  rts
  at $D72E
  rts

; Stand-in: the 32-byte copy of $D75E: nothing.
  at $D75E
  rts

; Stand-ins: the two buffer uploads at $D774 and $D79C.
  at $D774
  rts

  at $D79C
  rts

; Stand-in: the third buffer upload at $D7AC: nothing.
  at $D7AC
  rts

; Stand-in: the request copy of $D7BC: the 8 bytes at $D7CB+X to $D7D2+X
; into request slot 1 ($0388-$038F), last byte first; pending flag raised.
  at $D7BC
  ldy #$0008
d7bc_byte:
  lda $D7D2,x
  sta $0387,y
  dex
  dey
  bne d7bc_byte
  lda #$80
  sta $037D
  sta $0387
  rts
; Test data: the two request blocks ($D7D2 for X = 7, $D7DA for X = $0F).
  named $D7D2
  .byte $80, $00, $58, $D2, $71, $7E, $DD, $03
  .byte $80, $00, $60, $D2, $21, $7E, $DD, $03

; Stand-in: the digit line of $D7E2: nothing.
  at $D7E2
  rts

; Stand-in: the assignment at $D802, as the routine makes it: the mask in Y
; leaves every other item ($FFFF) and goes to the current item.
  at $D802
  sty a:$00D8
  rep #$20
.a16
  ldx #$0006
: lda a:$0640,x
  cmp a:$00D8
  bne :+
  lda #$FFFF
  sta a:$0640,x
: dex
  dex
  bpl :--
  lda a:$07E8
  and #$00FF
  asl a
  tax
  lda a:$00D8
  sta a:$0640,x
  sep #$20
.a8
  rts

; Stand-in: the label writer at $D83A: the mask word itself at $7E:5000+X
; and in the row below.
  at $D83A
  rep #$20
.a16
  tya
  sta f:$7E5000,x
  sta f:$7E5040,x
  sep #$20
.a8
  rts

; Stand-in: the packing at $D890: the first item's mask word into bytes 6-7
; of the current save record.
  at $D890
  ldy a:$0640
  jsr $AD3A
  rep #$20
.a16
  tya
  sta f:$700006,x
  sep #$20
.a8
  rts

; Stand-in: the event scan at $D8F7 (its body at $DD00).
  at $D8F7
  jmp $DD00


; Stand-in: the handlers of commands $14, $1E and $28 of the $8103 stream
; (no operand, one, two) and of command $08 of the $8400 stream.
  at $D900
  jmp $8105
  at $D904
  iny
  jmp $8105
  at $D908
  iny
  iny
  jmp $8105
  at $D910
  jmp $8400
; Stand-in: the copy of block $70:1000 over block $70:0000.
  at $D920
  phb
  rep #$20
  .a16
  lda #$0FFF
  ldx #$1000
  ldy #$0000
  mvn #$70, #$70
  sep #$20
  .a8
  plb
  rts

; Stand-in: the unpacking at $D972: bytes 6-7 of the current save record
; back into the first item's mask word.
  at $D972
  jsr $AD3A
  stx a:$00D2
  rep #$20
.a16
  lda f:$700006,x
  sta a:$0640
  sep #$20
.a8
  rts
; Stand-in: the sound code sender at $DA0F, as the routine sends: the code
; into $0323 and bit 6 of $0326 set (A = $40); it shares the bit store of
; $DA16.
  at $DA0F
  sta a:$0323
  lda #$40
  bra $DA1B
; Stand-in: the sound request at $DA16, as the routine makes it.
  named $DA16
  sta a:$0324
  lda #$20
  named $DA1B
  tsb a:$0326
  rts
; Stand-in: the sound request at $DA26, as the routine makes it.
  at $DA26
  lda #$6D
  named $DA28
  sta a:$0322
  lda #$80
  tsb a:$0326
  rts
; The sound request of $DA31, as the routine makes it: D+$78 = $18, then
; the store of $DA26 with $80.
  at $DA31
  lda #$18
  sta $78
  lda #$80
  bra $DA28
; Stand-ins: the picture uploads of $DA39 and $DA44 and the transfer of
; $DA68: nothing.
  at $DA39
  rts
  at $DA44
  rts
  at $DA68
  rts

; Stand-ins: the steps of the root states 6 ($DA7C) and 8 ($DB67) of the
; state machine at $B0F0: each keeps its state at $1F0C for the tests and
; finishes the process at once (the byte $0C00 that $00:9447 and $00:C08C
; wait on).
  at $DA7C
  lda $00
  sta a:$1F0C
  stz $00
  plb
  rtl
  at $DB67
  lda $00
  sta a:$1F0C
  stz $00
  plb
  rtl

; Stand-in: the routine behind slot $8015.
  at $DC19
  rtl

; Stand-in: the body of the event scan at $D8F7, as the routine scans: the
; first event byte with bit 7 set, in this order, gives its code (bit 7
; cleared); none gives A = 0.
.macro kvl_event cell, code
  .local skip
  lda a:cell
  bpl skip
  and #$7F
  sta a:cell
  ldx #code
  txa
  rts
skip:
.endmacro
  at $DD00
  kvl_event $0095, 1
  kvl_event $0097, 2
  kvl_event $0099, 3
  kvl_event $009B, 4
  kvl_event $009D, 5
  kvl_event $009F, 6
  kvl_event $00A3, 7
  kvl_event $00A1, 8
  kvl_event $0093, 9
  lda #$00
  rts

