; Bank 00 of the reconstructed guest image, $D000-$E7FF: the dispatch step of
; the bank-08 command stream with its end command and jump table, stand-ins
; for the routines of this part of the bank that other ranges call, and the
; tables they read.

.include "guest.inc"

.segment "GUEST00D"
.org $D000
.a8
.i16

; ---- Bank 00 $C000-$CFFF: the last part of the state update $00:CF51 (its
; one body runs on from $CFFE to $D04C; the rest is in bank00_C045_CFFF.s) ----
.i8
  named $D000
L_D000:
  ldx #$AB
  named $D002
L_D002:
  bra $CFD2
  named $D004
L_D004:
  ldx $EB
  named $D006
L_D006:
  beq L_D01A
  named $D008
L_D008:
  stz $EB
  named $D00A
L_D00A:
  ldx a:$0830
  named $D00D
L_D00D:
  bne $CFED
  named $D00F
L_D00F:
  ldx #$A8
  named $D011
L_D011:
  bit a:$0091
  named $D014
L_D014:
  bne $CFD2
  named $D016
L_D016:
  ldx #$AA
  named $D018
L_D018:
  bra $CFD2
  named $D01A
L_D01A:
  lda $76
  named $D01C
L_D01C:
  lsr a
  named $D01D
L_D01D:
  bcs $CFED
  named $D01F
L_D01F:
  lda $ED
  named $D021
L_D021:
  bne $CFDA
  named $D023
L_D023:
  lda a:$0091
  named $D026
L_D026:
  ldx $EE
  named $D028
L_D028:
  bne $CFAA
  named $D02A
L_D02A:
  lsr a
  named $D02B
L_D02B:
  bcc L_D031
  named $D02D
L_D02D:
  ldx #$83
  named $D02F
L_D02F:
  bra L_D03F
  named $D031
L_D031:
  lsr a
  named $D032
L_D032:
  bcc L_D038
  named $D034
L_D034:
  ldx #$82
  named $D036
L_D036:
  bra L_D03F
  named $D038
L_D038:
  lsr a
  named $D039
L_D039:
  bcc L_D046
  named $D03B
L_D03B:
  ldx #$84
  named $D03D
L_D03D:
  stz $75
  named $D03F
L_D03F:
  stx $00
  named $D041
L_D041:
  stx $EE
  named $D043
L_D043:
  stz $70
  named $D045
L_D045:
  rts
  named $D046
L_D046:
  lsr a
  named $D047
L_D047:
  bcs L_D04C
  named $D049
L_D049:
  jmp $CFA3
  named $D04C
L_D04C:
  rts
.i16

; ---- Stand-ins for bank 00 $C000-$CFFF: the six routines of the step of
; the $0800 record ($00:CD65 relies only on their return).
  at $D050
  rts
  at $DA15
  rts
  at $DC9A
  rts
  at $DCB3
  rts
  at $DD98
  rts
  at $DE27
  rts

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
