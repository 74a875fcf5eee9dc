; Bank 08 of the reconstructed guest image: the words that bank 00 reads and
; stand-ins for the two entry slots it calls.

.include "guest.inc"

.segment "GUEST08"
.org $8000
.a8
.i16

; Test data: the pointer words read at $08:8012 and $08:8018.
  at $8012
  .word $9100
  at $8018
  .word $9000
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

; Stand-in: the process step; it finishes the process at once (also the
; one of $01:802D that $00:C053 waits on through $0C00).
  at $D044
  stz $0670
  stz $0C00
  rtl
