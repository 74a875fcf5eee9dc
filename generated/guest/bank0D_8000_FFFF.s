; Bank 0D of the reconstructed guest image, $8000-$FFFF (the whole bank):
; the record flags bank 00 reads, the entry slots $801A, $8046 and $8058,
; the state dispatcher $A17E with its handlers $A1A3 and $A240, the
; dispatcher on DP $1A at $F362 with $F370 and its tables, the fill-byte unpacker
; ($F87F-$FA68) with its loop entries $F8F7 and $F9C3, stand-ins for the
; unpacker and process slots behind bank 00's and 01's calls, and stand-ins
; for the interpreter-only code at $A158 and $AB33.

.include "guest.inc"

.segment "GUEST0D"
.org $8000
.a8
.i16

; Test data: the descriptor table of $00:9899 (bank $0D when $0990 = $0D):
; entry words at $800C + the index at $0991, each giving the first and the
; second record; the second leads to a byte and to a third record.
  at $800C
  .word $C000, $C010
; Test data: the words read at $0D:8010 and $0D:8030.
  at $8010
  .word $A000
; Test data: the base of the box records of the step sequences.
  at $8018
  .word $D000
; The slot $801A: the jump to the dispatcher on DP $1A.
  at $801A
  jmp $F362

; Test data: flag bytes per record (indexed by the record number the table
; at $00:9F57 gives): $801D + n selects the call of $01:800C, $801E + n
; that of $01:800F. Records 0 to 7 cover every combination.
  at $801D
  .byte $01, $00, $01, $00, $00, $00, $01, $01, $00

; Stand-in: the slot $802D (the bank's per-frame work) only returns.
  at $802D
  rtl
  at $8030
  .word $8100
; Test data: the address of the block table of $00:B95F (one word per pass
; count), in low work RAM.
  .word $1000

; The slot $8046: a jump to code that runs only in the interpreter.
  at $8046
  jmp $FA70
; Stand-in: the unpacker slots; $8049 returns the byte count $0040 in X.
  at $8049
  ldx #$0040
  rtl
  at $804F
  rtl
  at $8052
  rtl
  at $8055
  rtl
; The slot $8058: the jump to the interpreter-only routine $A158.
  at $8058
  jmp $A158
; Stand-in: the process step of $0D:8061; it finishes the process at once.
  at $8061
  stz $0C10
  rtl

; Test data: the 256 source words of $9762's second uploads (indexed by
; $0600) and, $200 bytes into that source, the length word of the block
; it sends to $7E:0540 (the pointer words at $8100, named by $8030).
  at $8100
  .repeat $100
    .word $B000
  .endrepeat
  at $A000
  .repeat $100, i
    .byte i
  .endrepeat

; Stand-ins: the code at $A158 (reached by the slot $8058) and at $AB33,
; which run only in the interpreter; the first marks $7E:1F58 whatever
; the width of A.
  at $A158
  php
  sep #$20
  lda #$A1
  sta $7E1F58
  plp
  rtl

; The state dispatcher $A17E on the word at DP $74, its 16-entry table and
; the handlers $A1A3 (entry 0) and $A240 (entry 15).
  at $A17E
  ldx $74
  named $A180
  jmp ($A183,x)
  named $A183
  .word $A1A3, $A2B5, $A208, $A2B5, $A223, $A2B5, $A212, $A2B5
  .word $A223, $A2B5, $A227, $A2B5, $A22B, $A2B5, $A22F, $A240
  named $A1A3
  ldy #$8040
  sty a:$00D0
  ldx #$0008
  ldy #$000C
  lda #$04
  sta a:$00D2
  named $A1B4
  jsr $A25D
  named $A1B7
  ldy #$9040
  sty a:$00D0
  ldy #$000D
  named $A1C0
  jsr $A25D
  named $A1C3
  ldy #$A040
  sty a:$00D0
  ldy #$000D
  named $A1CC
  jsr $A25D
  named $A1CF
  ldx #$7090
  stx a:$0100
  ldx #$70A0
  stx a:$0104
  ldx #$2000
  stx a:$0102
  inx
  inx
  stx a:$0106
  rep #$20
  .a16
  lda #$AAAA
  ldx #$000E
  named $A1EE
  sta a:$0300,x
  dex
  dex
  bpl $A1EE
  named $A1F5
  sep #$20
  .a8
  lda #$80
  sta a:$0047
  lda #$04
  sta $78
  stz $77
  inc $74
  inc $74
  plb
  named $A207
  rtl

; Stand-ins: the handlers $A208, $A212, $A223, $A227, $A22B and $A22F of the
; table; each leaves its own mark in A and ends as the handlers do.
  named $A208
  lda #$02
  plb
  rtl
  at $A212
  lda #$06
  plb
  rtl
  at $A223
  lda #$04
  plb
  rtl
  named $A227
  lda #$0A
  plb
  rtl
  named $A22B
  lda #$0C
  plb
  rtl
  named $A22F
  lda #$0E
  plb
  rtl

  at $A240
  dec $78
  lda $78
  beq $A259
  named $A246
  and #$01
  bne $A24C
  named $A24A
  plb
  named $A24B
  rtl
  named $A24C
  ldx #$0000
  lda #$FF
  sta a:$00D0
  named $A254
  jsr $A29B
  named $A257
  plb
  named $A258
  rtl
  named $A259
  stz $73
  plb
  named $A25C
  rtl

; Stand-in: the record writer $A25D: Y records of the bytes DB:$00D0,
; DB:$00D1, DB:$00D2 and $20 from DB:$0100 + X, DB:$00D2 advancing by 2.
  named $A25D
  lda a:$00D0
  sta a:$0100,x
  lda a:$00D1
  sta a:$0101,x
  lda a:$00D2
  sta a:$0102,x
  lda #$20
  sta a:$0103,x
  inc a:$00D2
  inc a:$00D2
  inx
  inx
  inx
  inx
  dey
  bne $A25D
  rts
; Test data: the words the dispatcher reads at $A183 + X for X = $0100 and
; $0102, beyond its table: the stand-in handler $A2B5 and the handler $A240.
  at $A283
  .word $A2B5, $A240

; Stand-in: the record adder $A29B: DB:$00D0 added to the byte at DB:$0100
; + X of 56 records, 4 bytes apart.
  at $A29B
  ldy #$0038
  named $A29E
  lda a:$0100,x
  clc
  adc a:$00D0
  sta a:$0100,x
  inx
  inx
  inx
  inx
  dey
  bne $A29E
  rts
; Stand-in: the handler $A2B5 of the odd entries.
  at $A2B5
  lda #$01
  plb
  rtl

  at $AB33
  rtl
  at $B000
  .repeat $200, i
    .byte (i * 13) & $FF
  .endrepeat
  .word $0020
  .repeat $20, i
    .byte $40 + i
  .endrepeat

; Test data: the descriptor records of $00:9899.
  at $C000
  .word $C100, $C200
  at $C010
  .word $C120, $C220
  at $C100
  .word $1101, $1102, $1103, $1104, $1105, $1106, $1107
  at $C120
  .word $2101, $2102, $2103, $2104, $2105, $2106, $2107
  at $C200
  .word $3101, $3102, $C300, $3104, $3105, $3106, $3107, $C400
  at $C220
  .word $4101, $4102, $C301, $4104, $4105, $4106, $4107, $C410
  at $C300
  .byte $5A, $6B
  at $C400
  .byte 0, 0, 0, 0, 0, 0
  .word $7788
  .byte $99
  at $C410
  .byte 0, 0, 0, 0, 0, 0
  .word $AABB
  .byte $CC

; Test data: a box record just below the table (offset -$14, where a step
; back from offset 0 lands), in the same form as the records that follow.
  at $CFEC
  .word $2088, $21C8, $209C, $21DC, $7292, $0003, $0002, $2292, $0004, $0001

; Test data: 16 box records of 20 bytes: the corners (top-left, bottom-left,
; top-right, bottom-right), then the second rectangle (start, words, rows)
; in $7E:7xxx and the first in $7E:2xxx, inside the buffers the copies fill.
  at $D000
  .word $2086, $21C6, $209A, $21DA, $7290, $0003, $0002, $2290, $0004, $0001
  .word $20C6, $2206, $20DA, $221A, $72D2, $0004, $0003, $22D2, $0005, $0002
  .word $2106, $2246, $211A, $225A, $7314, $0005, $0002, $2314, $0006, $0003
  .word $2146, $2286, $215A, $229A, $7350, $0006, $0003, $2356, $0004, $0001
  .word $2088, $21C8, $209C, $21DC, $7392, $0003, $0002, $2390, $0005, $0002
  .word $20C8, $2208, $20DC, $221C, $73D4, $0004, $0003, $2292, $0006, $0003
  .word $2108, $2248, $211C, $225C, $7290, $0005, $0002, $22D4, $0004, $0001
  .word $2148, $2288, $215C, $229C, $72D2, $0006, $0003, $2316, $0005, $0002
  .word $208A, $21CA, $209E, $21DE, $7314, $0003, $0002, $2350, $0006, $0003
  .word $20CA, $220A, $20DE, $221E, $7350, $0004, $0003, $2392, $0004, $0001
  .word $210A, $224A, $211E, $225E, $7392, $0005, $0002, $2294, $0005, $0002
  .word $214A, $228A, $215E, $229E, $73D4, $0006, $0003, $22D6, $0006, $0003
  .word $208C, $21CC, $20A0, $21E0, $7290, $0003, $0002, $2310, $0004, $0001
  .word $20CC, $220C, $20E0, $2220, $72D2, $0004, $0003, $2352, $0005, $0002
  .word $210C, $224C, $2120, $2260, $7314, $0005, $0002, $2394, $0006, $0003
  .word $214C, $228C, $2160, $22A0, $7350, $0006, $0003, $2296, $0004, $0001

; The dispatcher on DP $1A: zero returns, $01-$7F go through $F370 and its
; table $F4AB, values with bit 7 set through the table $F4A1 (whose entries
; 5-9 are the table $F4AB).
  at $F362
  lda #$00
  xba
  lda $1A
  beq $F375
  named $F369
  bpl $F370
  named $F36B
  asl a
  tax
  named $F36D
  jmp ($F4A1,x)
  named $F370
  asl a
  tax
  named $F372
  jmp ($F4AB,x)
  named $F375
  rtl

; Stand-ins: the targets of the two tables, each ending the JSL frame of
; $F362 with its own mark in A.
  named $F376
  lda #$01
  rtl
  at $F3B1
  lda #$06
  rtl
  at $F3F1
  lda #$02
  rtl
  at $F3FC
  lda #$07
  rtl
  at $F429
  lda #$00
  rtl
  named $F42C
  lda #$03
  rtl
  at $F458
  lda #$04
  rtl
  at $F463
  lda #$09
  rtl

; The two tables.
  at $F4A1
  .word $F429, $F376, $F3F1, $F42C, $F458
  named $F4AB
  .word $F370, $F3B1, $F3FC, $F3B1, $F463

; The fill-byte unpacker: set-up code of the slots $8052, $8055, $804C and
; $8049 (the slots themselves still hold the stand-ins above), then the loop
; that writes to bank $7F, whose head $F8F7 is an entry of its own.
  at $F87F
  php
  phb
  phd
  sep #$20
  pha
  plb
  rep #$30
  .i16
  .a16
  ldx #$0000
  bra $F899
  named $F88D
  php
  phb
  phd
  sep #$20
  pha
  plb
  rep #$30
  ldx #$8000
  named $F899
  lda #$0000
  tcd
  lda $8000
  sta $C4
  sep #$20
  .a8
  lda $8002
  sta $C7
  ldy #$0003
  bra $F8F5
  .a16
  named $F8AE
  php
  phb
  phd
  sep #$20
  pha
  plb
  rep #$30
  lda #$0000
  tcd
  lda a:$0002,x
  sta $C4
  sty $C0
  ldy a:$0000,x
  ldx $C0
  bra $F8E1
  named $F8C9
  php
  phb
  phd
  sep #$20
  pha
  plb
  rep #$30
  lda #$0000
  tcd
  lda a:$0002,x
  sta $C4
  ldy a:$0000,x
  ldx #$8000
  named $F8E1
  sep #$20
  .a8
  lda $8000,y
  sta $C6
  lda #$07
  named $F8EA
  lsr $C6
  bcs $F8F2
  named $F8EE
  sec
  rol a
  bra $F8EA
  named $F8F2
  sta $C7
  iny
  named $F8F5
  stx $C0
  named $F8F7
  lda $8000,y
  iny
  sta $C8
  named $F8FD
  lda $8000,y
  iny
  asl a
  sta $C3
  bcs $F90A
  named $F906
  lda $C8
  bra $F90E
  named $F90A
  lda $8000,y
  iny
  named $F90E
  sta $7F0000,x
  asl $C3
  bcs $F91A
  named $F916
  lda $C8
  bra $F91E
  named $F91A
  lda $8000,y
  iny
  named $F91E
  sta $7F0001,x
  asl $C3
  bcs $F92A
  named $F926
  lda $C8
  bra $F92E
  named $F92A
  lda $8000,y
  iny
  named $F92E
  sta $7F0002,x
  asl $C3
  bcs $F93A
  named $F936
  lda $C8
  bra $F93E
  named $F93A
  lda $8000,y
  iny
  named $F93E
  sta $7F0003,x
  asl $C3
  bcs $F94A
  named $F946
  lda $C8
  bra $F94E
  named $F94A
  lda $8000,y
  iny
  named $F94E
  sta $7F0004,x
  asl $C3
  bcs $F95A
  named $F956
  lda $C8
  bra $F95E
  named $F95A
  lda $8000,y
  iny
  named $F95E
  sta $7F0005,x
  asl $C3
  bcs $F96A
  named $F966
  lda $C8
  bra $F96E
  named $F96A
  lda $8000,y
  iny
  named $F96E
  sta $7F0006,x
  lda $C3
  bmi $F97A
  named $F976
  lda $C8
  bra $F97E
  named $F97A
  lda $8000,y
  iny
  named $F97E
  sta $7F0007,x
  rep #$21
  .a16
  txa
  adc #$0008
  tax
  sep #$20
  .a8
  bit $C7
  beq $F992
  named $F98F
  jmp $F8FD
  named $F992
  cpy $C4
  bcs $F999
  named $F996
  jmp $F8F7
  named $F999
  rep #$20
  .a16
  txa
  sec
  sbc $C0
  tax
  pld
  plb
  plp
  named $F9A3
  rtl
  .a8

; The set-up code of the slot $804F (header form) and its own copy of the
; loop, writing to bank $7E, with the entry $F9C3 at its head.
  named $F9A4
  php
  phb
  phd
  sep #$20
  pha
  plb
  rep #$30
  .a16
  lda #$0000
  tcd
  lda $8000
  sta $C4
  sep #$20
  .a8
  lda $8002
  sta $C7
  ldy #$0003
  ldx #$8000
  named $F9C3
  lda $8000,y
  iny
  sta $C8
  named $F9C9
  lda $8000,y
  iny
  asl a
  sta $C3
  bcs $F9D6
  named $F9D2
  lda $C8
  bra $F9DA
  named $F9D6
  lda $8000,y
  iny
  named $F9DA
  sta $7E0000,x
  asl $C3
  bcs $F9E6
  named $F9E2
  lda $C8
  bra $F9EA
  named $F9E6
  lda $8000,y
  iny
  named $F9EA
  sta $7E0001,x
  asl $C3
  bcs $F9F6
  named $F9F2
  lda $C8
  bra $F9FA
  named $F9F6
  lda $8000,y
  iny
  named $F9FA
  sta $7E0002,x
  asl $C3
  bcs $FA06
  named $FA02
  lda $C8
  bra $FA0A
  named $FA06
  lda $8000,y
  iny
  named $FA0A
  sta $7E0003,x
  asl $C3
  bcs $FA16
  named $FA12
  lda $C8
  bra $FA1A
  named $FA16
  lda $8000,y
  iny
  named $FA1A
  sta $7E0004,x
  asl $C3
  bcs $FA26
  named $FA22
  lda $C8
  bra $FA2A
  named $FA26
  lda $8000,y
  iny
  named $FA2A
  sta $7E0005,x
  asl $C3
  bcs $FA36
  named $FA32
  lda $C8
  bra $FA3A
  named $FA36
  lda $8000,y
  iny
  named $FA3A
  sta $7E0006,x
  lda $C3
  bmi $FA46
  named $FA42
  lda $C8
  bra $FA4A
  named $FA46
  lda $8000,y
  iny
  named $FA4A
  sta $7E0007,x
  rep #$21
  .a16
  txa
  adc #$0008
  tax
  sep #$20
  .a8
  bit $C7
  beq $FA5E
  named $FA5B
  jmp $F9C9
  named $FA5E
  cpy $C4
  bcs $FA65
  named $FA62
  jmp $F9C3
  named $FA65
  pld
  plb
  plp
  named $FA68
  rtl

; Stand-in: the code behind the slot $8046, which runs only in the
; interpreter; it marks $7E:1F46 whatever the width of A.
  at $FA70
  php
  sep #$20
  lda #$46
  sta $7E1F46
  plp
  rtl

; Test data: box corners of a record at $0D:FFF8, whose rectangles come from
; the next bank ($0E:0000-$000B, low work RAM).
  at $FFF8
  .word $2104, $2204, $2114, $2214
