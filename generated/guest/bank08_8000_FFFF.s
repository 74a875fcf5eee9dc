; Bank 08 of the reconstructed guest image, $8000-$FFFF (the whole bank):
; the words that bank 00 reads and
; stand-ins for the two entry slots it calls.

.include "guest.inc"

.segment "GUEST08"
.org $8000
.a8
.i16

; Test data: the base of the colour block $913B moves from $08:8010 + $60.
  at $8010
  .word $9400
; Test data: the pointer words read at $08:8012 and $08:8018.
  at $8012
  .word $9100
  at $8018
  .word $9000
; Test data: the address of the glyph stream table of $00:9C28.
  at $801E
  .word $9200
; Entry slots.
  at $8023
  jmp $D044
  at $8038
  rtl

; Test data: $A0 bytes moved to $00:0460 by $8EE4.
  at $9000
  .repeat $A0, i
    .byte (i * 11 + $05) & $FF
  .endrepeat

; Test data: the glyph stream table (128 words, four streams) and the
; streams: codes $00-$07 end, $08 g a glyph of the second base, $09-$0F lo hi
; the VRAM word address, $10-$FF a glyph of the first base.
  at $9200
  .repeat $80, i
    .word $9300 + (i & 3) * $10
  .endrepeat
  at $9300
  .byte $09, $00, $40, $10, $1F, $20, $08, $05, $08, $25, $00
  at $9310
  .byte $00
  at $9320
  .byte $0A, $34, $12, $FF, $0F, $00, $60, $8A, $07
  at $9330
  .byte $08, $0F, $30, $03
; Test data: the colour block $913B moves ($08:9460, 64 bytes).
  at $9460
  .repeat $40, i
    .byte (i * 5 + $80) & $FF
  .endrepeat

; Stand-in: the process step; it finishes the process at once (also the
; one of $01:802D that $00:C053 waits on through $0C00).
  at $D044
  stz $0670
  stz $0C00
  rtl
