; Bank 00 of the reconstructed guest image, $D000-$E7FF: the dispatch step of
; the bank-08 command stream with its end command and jump table, stand-ins
; for the routines of this part of the bank that other ranges call, and the
; tables they read.

.include "guest.inc"

.segment "GUEST00D"
.org $D000
.a8
.i16

; Stand-ins for the state machine's frame routine at $A493: return only.
  at $E271
  rts                 ; $E271: stand-in
  at $E33D
  rts                 ; $E33D: stand-in

; ---------------------------------------------------------------------------
; The bank-08 command stream. A command byte's low nibble goes to $D5, its
; high nibble picks the handler; every handler ends in a copy of this step.
  at $E6F1
  lda f:$080000,x
  and #$0F
  sta $D5
  lda f:$080000,x
  inx
  stx $D7
  and #$F0
  lsr a
  lsr a
  lsr a
  tax
  named $E706
  jmp ($E72F,x)

; End of a stream: post the transfer request and return to whoever started
; the stream (its starter pushed the caller's data bank).
  named $E709
  ldx #$4D20
  stx $0380
  ldx #$5240
  stx $0382
  lda #$7E
  sta $0384
  ldx #$0300
  stx $0385
  lda #$7F
  sta $0387
  lda #$80
  sta $037D
  sta $037F
  plb
  named $E72E
  rts

  named $E72F
  .word $E709, $E8ED, $E870, $E843, $E810, $E7DD, $E7E1, $E847
  .word $E814, $E8C6, $E8A7, $E797, $E79B, $E74F, $E753, $E884

; Stand-ins for the six handlers of this part of the bank that the table
; names: the entries and their OR prefixes as they are; the runs themselves
; only skip their operand byte and go on with the next command.
.macro stand_in_pair plain, ored, run
  named plain
  ldx $D7
  bra run
  named ored
  ldx $D7
  lda f:$080000,x
  inx
  tsb $DA
  named run
  inx
  jmp $E6F1
.endmacro
  stand_in_pair $E74F, $E753, $E75C
  at $E797
  stand_in_pair $E797, $E79B, $E7A4
  at $E7DD
  stand_in_pair $E7DD, $E7E1, $E7EA
