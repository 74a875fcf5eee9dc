; Purpose-written routines for the native template's edge cases, translated
; by tools/recomp with edge_config/ (every address there is a segment start
; in edge.cfg). Markers are bytes at $0100-$010F.
.p816
.a8
.i16

.segment "HOST"
host_mark:          ; $8000: the interpreter calls the marker routine
  jsr $9000
h0: bra h0
host_move:          ; $8005: the interpreter calls the block move
  jsr $9060
h1: bra h1
host_words:         ; $800A: the interpreter calls the words at a bank's top
  jsr $91A0
h2: bra h2

.segment "R9000"    ; marker: one more at $0100 (any accumulator width)
  inc $0100
  rts

.segment "R9010"    ; JSR with live flags the callee has no variant for
  rep #$20
.a16
  jsr $9000
  sep #$20
.a8
  rts

.segment "R9020"    ; direct jump with tracked flags the target lacks
  rep #$20
.a16
  jmp $9000
.a8

.segment "R9030"    ; a bare return: the entry's hrv decides its path
  rts

.segment "R9040"    ; rewrites its own return address to $A050
  lda #$4F
  sta $01,s
  lda #$A0
  sta $02,s
  rts

.segment "R9050"    ; two direct-page instructions
  lda $10
  sta $12
  rts

.segment "R9060"    ; block move within bank $7E
  .byte $54, $7E, $7E   ; MVN $7E,$7E
  rts

.segment "R9070"    ; JMP ($9080,X): 2 entries, then the word read past them
  jmp ($9080,x)
  .res $9080 - $9073, $EA
  .word $9000, $9090   ; entry 0: the marker routine; entry 1: no entry
  .word $90A0          ; read for X = 4 (past the bound)

.segment "R9090"    ; no entry: the interpreter runs it
  inc $0104
  rts

.segment "R90A0"    ; no entry: reached only past the table's bound
  inc $0106
  rts

.segment "R90C0"    ; C calls A, whose callee returns into C
  jsr $90D0
  inc $0108
  rts

.segment "R90D0"    ; A: calls B
  jsr $90E0
  rts

.segment "R90E0"    ; B: drops its return address and returns one frame up
  pla
  pla
  rts

.segment "R90F0"    ; C' calls A', which tail-jumps to B
  jsr $9100
  inc $010A
  rts

.segment "R9100"    ; A': tail jump to B
  jmp $90E0

.segment "R9110"    ; C'' calls A'', whose JSL callee returns past A''
  jsr $9120
  phk
  pla
  sta $010C
  rts

.segment "R9120"    ; A'': JSL into bank $01
  jsl $018000
  rts

.segment "R9130"    ; SEP #$10 narrows X and Y
  sep #$10
.i8
  stx $010E
  rep #$10
.i16
  rts

.segment "R9140"    ; ping: X counts the round trips through pong
  dex
  beq done
  jmp $9150
done:
  rts

.segment "R9150"    ; pong: straight back to ping
  jmp $9140

.segment "R9160"    ; reads from open bus ($00:2200-$3FFF maps nothing)
  ldx #$0400
  lda $2080,x           ; $00:2480: the operand's high byte, $20
  sta $0104
  rep #$20
.a16
  lda #$0000
  ldx #$2480
  ldy #$0105
  .byte $54, $00, $80   ; MVN $80,$00: one byte from $80:2480, the source bank $80
  sep #$20
.a8
  rts

.segment "R9180"    ; indexed reads and a store (either index width)
  lda $80F0,x           ; abs,X
  ora ($10),y           ; (dp),Y
  adc $80F0,y           ; abs,Y
  sta $0120,x           ; a store pays no page crossing
  rts

.segment "R91A0"    ; words at $xx:FFFF: the high byte is the next byte of the
                    ; address space, in bank 0 for a direct-page word
  rep #$20
.a16
  lda $7EFFFF           ; long: $7E:FFFF, then $7F:0000
  sta $0110
  ldx #$FFFF
  lda $7E0000,x         ; long,X: the same two bytes
  sta $0112
  lda #$BEEF
  sta $7EFFFF           ; $EF to $7E:FFFF, $BE to $7F:0000
  pea $FF00
  pld
  lda $FF               ; direct page $00:FFFF (ROM), then $00:0000
  sta $0114
  pea $0000
  pld
  sep #$20
.a8
  rts

.segment "RA050"    ; the rewritten return's target (no entry)
  inc $0102
  rts

.segment "R18000"   ; $01:8000: drops the JSL's return address, returns by RTS
  pla
  pla
  pla
  rts

.segment "HEADER"
  .byte "RECOMP EDGE CASES    "  ; 21 bytes
  .byte $20, $00, $06, $00, $01, $00, $00
  .word $0000, $FFFF
