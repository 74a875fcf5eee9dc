; Bank 0D of the reconstructed guest image, $8000-$FFFF (the whole bank):
; the record flags bank 00 reads and
; stand-ins for the unpacker and loader entries behind bank 01's slots.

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
; Test data: flag bytes per record (indexed by the record number the table
; at $00:9F57 gives): $801D + n selects the call of $01:800C, $801E + n
; that of $01:800F. Records 0 to 7 cover every combination.
  at $801D
  .byte $01, $00, $01, $00, $00, $00, $01, $01, $00

  at $8030
  .word $A100

; Stand-in: the unpacker; returns the byte count $0040 in X.
  at $8049
  ldx #$0040
  rtl
  at $804F
  rtl
  at $8052
  rtl
  at $8055
  rtl
; Stand-in: the process step of $0D:8061; it finishes the process at once.
  at $8061
  stz $0C10
  rtl

; Test data: the 256 source words of $9762's second uploads (indexed by
; $0600) and, $200 bytes into that source, the length word of the block
; it sends to $7E:0540.
  at $A000
  .repeat $100, i
    .byte i
  .endrepeat
  at $A100
  .repeat $100
    .word $B000
  .endrepeat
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

; Test data: box corners of a record at $0D:FFF8, whose rectangles come from
; the next bank ($0E:0000-$000B, low work RAM).
  at $FFF8
  .word $2104, $2204, $2114, $2214
