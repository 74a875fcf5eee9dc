; Interrupt and beam timing conformance cartridge: checks the timer IRQ,
; NMI, RDNMI, TIMEUP and HVBJOY case by case against what the console's
; public hardware documentation says, and reports every case on the screen
; and in work RAM.
;
;   $7E:0200 + n      case n: $01 passed, $FF failed
;   $7E:0300 + 8n     case n: byte 0 the measured value (below), then what
;                     the case observed
;   $7E:01F0-$01F1    "OK" once every case has been judged
;   $7E:01F2          number of cases, $7E:01F3 number passed
; On the screen case n is one line, in column n / 23, row n mod 23: its
; number and its measured value in hex, then a cell, green when it passed,
; red when it failed. The columns lie 10 tiles apart.
;
; Where the handler of an interrupt is entered is read from the PPU's H/V
; counter latch: the handler's first instruction reads $2137 (SLHV). The
; documentation has the timer IRQ raised a few dots after the counters
; match (at most 4 dots, 16 master clocks), the CPU finish the instruction
; under way (the longest in the waits here, INC dp, takes 38 master clocks)
; or leave WAI, then run the eight-cycle interrupt sequence (60 master
; clocks from slow ROM and work RAM), and the handler reach the latch
; through JMP (abs) (40) and three slow-ROM fetches (24); a DRAM refresh
; pause (40) may fall in between. That is at most 218 master clocks, 55
; dots, after the position. This machine departs from it in one known way:
; its interrupt entry costs no clocks (the handler's first instruction runs
; where the instruction under way ended), so its latches lie the sequence's
; 60 master clocks (15 dots) earlier, 8 to 26 dots after the position. A
; case passes when the latched position lies in that band, TOL_LO to TOL_HI
; dots after the position it names, counted across the end of a line at
; 340 dots a line: an IRQ raised a few dots late fails.
;
; The measured value of the position cases is that distance in dots ($FF:
; outside 0-255 or more than a line away).
;
; Sections, in file order: Variables; Macros; Reset and the cases;
; Helpers; Interrupt handlers; Screen; Data.
.include "header.inc"
.include "report_screen.inc"

.p816

NCASES   = 52
TOL_LO   = 8
TOL_HI   = 26

; ---------------------------------------------------------------------------
; Variables (direct page, bank 0)

DONE     = $10        ; set by a handler
LAT_H    = $12        ; latched H counter (16-bit)
LAT_V    = $14        ; latched V counter (16-bit)
HT       = $16        ; HTIME of the case (16-bit)
VT       = $18        ; VTIME of the case (16-bit)
MODE     = $1A        ; NMITIMEN of the case
CASE     = $1B
WAITK    = $1C        ; 0: wait in WAI, 1: in a busy loop
T1       = $20        ; first and second TIMEUP / RDNMI read
T2       = $21
AFTER    = $22        ; set by the code after CLI
AFTER_AT = $23        ; AFTER as the handler found it
COUNT    = $24        ; handler entries
DIST     = $26        ; distance in dots (16-bit, signed)
FH       = $28        ; first entry of a two-entry case: H, V
FV       = $2A
SH       = $2C        ; second entry: H, V
SV       = $2E
REPV     = $30        ; lines of three entries (3 x 16-bit)
SEENP    = $38        ; pointer to the case's eight bytes
P_HVB    = $3A        ; HVBJOY as the probe handler read it
WV       = $3C        ; line where NMI was enabled (16-bit)
PACK     = $3E        ; bits gathered by probes
TMP      = $40        ; scratch (16-bit)
PREV_RP  = $42        ; scratch (16-bit)
RISE_LO  = $46        ; H-blank sweep: last read seen clear, first seen set
RISE_HI  = $48
FALL_LO  = $4A        ; last read seen set, first seen clear after
FALL_HI  = $4C
SPIN     = $4E        ; counted by the busy loops
IRQ_HOOK = $60        ; handler the IRQ vector jumps through
NMI_HOOK = $62        ; handler the NMI vector jumps through

VERDICT  = $0200
SEEN     = $0300
MARK     = $01F0
SWEEP    = $0800      ; H-blank sweep: 4 bytes a sample
NSWEEP   = 139

C_V      = 0          ; V-IRQ at VTIME 0, 224, 261: WAI, busy (cases 0-5)
C_H      = 6          ; H-IRQ at HTIME 0, 1, 339: WAI, busy (6-11)
C_HV     = 12         ; H+V IRQ, VTIME x HTIME, WAI and busy (12-29)
C_TIMEUP = 30
C_NOREP  = 31
C_NMI_W  = 32
C_NMI_B  = 33
C_RDNMI  = 34
C_RDNMI0 = 35
C_NMI_LATE = 36
C_HVB_V  = 37
C_HVB_HR = 38
C_HVB_HF = 39
C_HVB_J  = 40
C_MOVE_H = 41
C_MOVE_V = 42
C_HELD   = 43
C_JOY_END = 44
C_NMI_226 = 45
C_NMI_KEPT = 46
C_IRQ_NMI = 47       ; an IRQ due inside the NMI handler, with CLI
C_IRQ_NMI_SEI = 48   ; the same without CLI
C_IRQ_IRQ = 49       ; an IRQ due inside the IRQ handler, with CLI
C_IRQ_IRQ_SEI = 50   ; the same without CLI
C_WAI_SEI = 51       ; WAI with I set while the timer flag is raised

; ---------------------------------------------------------------------------
; Macros

.macro BEGIN n
  lda #(n)
  jsr begin_case
.endmacro

; Byte k of the case's eight from A.
.macro PUT k
  ldy #(k)
  sta (SEENP),y
.endmacro

; One interrupt position case: NMITIMEN mode, HTIME ht, VTIME vt, waiting
; in WAI (waitk 0) or a busy loop (1).
.macro POSCASE n, mode, ht, vt, waitk
  BEGIN n
  ldx #(ht)
  stx HT
  ldx #(vt)
  stx VT
  SET MODE, mode
  SET WAITK, waitk
  jsr pos_case
.endmacro

.macro HOOK_IRQ handler
  ldx #handler
  stx IRQ_HOOK
.endmacro

.macro HOOK_NMI handler
  ldx #handler
  stx NMI_HOOK
.endmacro

; Timer off, flag cleared, the IRQ masked.
.macro TIMER_OFF
  sei
  stz $4200
  lda $4211
.endmacro

.macro WAIT_DONE_WAI
  stz DONE
:
  wai
  lda DONE
  beq :-
.endmacro

; HTIME and VTIME from HT and VT.
.macro LOAD_TIMES
  lda HT
  sta $4207
  lda HT + 1
  sta $4208
  lda VT
  sta $4209
  lda VT + 1
  sta $420A
.endmacro

.segment "CODE"

; ---------------------------------------------------------------------------
; Reset and the cases

.a8
.i16
reset:
  kvl_native_start
  stz $4200
  SET $2100, $80
  rep #$20
  .a16
  lda #$0000
  tcd
  sep #$20
  .a8
  ldx #$0000
@clr:
  stz VERDICT,x
  stz SEEN,x
  stz SEEN + $100,x
  inx
  cpx #$0100
  bne @clr
  stz MARK
  stz MARK + 1
  HOOK_IRQ irq_ack
  HOOK_NMI nmi_ack

  ; V-IRQ: NMITIMEN $20, the handler at dot 0 of line VTIME
  POSCASE C_V + 0, $20, 0, 0, 0
  POSCASE C_V + 1, $20, 0, 0, 1
  POSCASE C_V + 2, $20, 0, 224, 0
  POSCASE C_V + 3, $20, 0, 224, 1
  POSCASE C_V + 4, $20, 0, 261, 0
  POSCASE C_V + 5, $20, 0, 261, 1
  ; H-IRQ: NMITIMEN $10, at dot HTIME of any line
  POSCASE C_H + 0, $10, 0, 0, 0
  POSCASE C_H + 1, $10, 0, 0, 1
  POSCASE C_H + 2, $10, 1, 0, 0
  POSCASE C_H + 3, $10, 1, 0, 1
  POSCASE C_H + 4, $10, 339, 0, 0
  POSCASE C_H + 5, $10, 339, 0, 1
  ; H+V IRQ: NMITIMEN $30, at dot HTIME of line VTIME
  POSCASE C_HV + 0, $30, 0, 0, 0
  POSCASE C_HV + 1, $30, 0, 0, 1
  POSCASE C_HV + 2, $30, 1, 0, 0
  POSCASE C_HV + 3, $30, 1, 0, 1
  POSCASE C_HV + 4, $30, 339, 0, 0
  POSCASE C_HV + 5, $30, 339, 0, 1
  POSCASE C_HV + 6, $30, 0, 224, 0
  POSCASE C_HV + 7, $30, 0, 224, 1
  POSCASE C_HV + 8, $30, 1, 224, 0
  POSCASE C_HV + 9, $30, 1, 224, 1
  POSCASE C_HV + 10, $30, 339, 224, 0
  POSCASE C_HV + 11, $30, 339, 224, 1
  POSCASE C_HV + 12, $30, 0, 261, 0
  POSCASE C_HV + 13, $30, 0, 261, 1
  POSCASE C_HV + 14, $30, 1, 261, 0
  POSCASE C_HV + 15, $30, 1, 261, 1
  POSCASE C_HV + 16, $30, 339, 261, 0
  POSCASE C_HV + 17, $30, 339, 261, 1

  jsr case_timeup
  jsr case_norepeat
  jsr case_nmi
  jsr case_rdnmi_off
  jsr case_nmi_late
  jsr case_hvb_vblank
  jsr case_hvb_hblank
  jsr case_hvb_joypad
  jsr case_move_h
  jsr case_move_v
  jsr case_held
  jsr case_joy_end
  jsr case_nmi_kept
  jsr case_irq_in_nmi
  jsr case_irq_in_irq
  jsr case_wai_held

  TIMER_OFF
  ; count the passes
  ldx #$0000
  ldy #$0000
@count:
  lda VERDICT,x
  cmp #$01
  bne @next
  iny
@next:
  inx
  cpx #NCASES
  bne @count
  REPORT_DONE

; TIMEUP: set when the IRQ fired, cleared by its own read (bit 7; the
; others are open bus). Measured: the first read's bit 7 and the second's.
case_timeup:
  BEGIN C_TIMEUP
  TIMER_OFF
  ldx #100
  stx VT
  stz HT
  stz HT + 1
  LOAD_TIMES
  HOOK_IRQ irq_timeup
  SET $4200, $20
  cli
  WAIT_DONE_WAI
  TIMER_OFF
  jmp judge_two_reads

; An acknowledged H-IRQ comes back on the next line, not again on the same
; one. Measured: lines from the first entry to the second.
case_norepeat:
  BEGIN C_NOREP
  TIMER_OFF
  ldx #150
  stx HT
  ldx #0
  stx VT
  LOAD_TIMES
  stz COUNT
  HOOK_IRQ irq_rep
  SET $4200, $10
  cli
  WAIT_DONE_WAI
  TIMER_OFF
  rep #$20
  .a16
  lda REPV + 2
  sec
  sbc REPV
  jsr wrap_lines
  sta TMP
  lda REPV + 4
  sec
  sbc REPV + 2
  jsr wrap_lines
  sep #$20
  .a8
  PUT 2
  lda TMP
  PUT 1
  PUT 0
  lda TMP
  cmp #1
  bne @fail
  ldy #2
  lda (SEENP),y
  cmp #1
  bne @fail
  sec
  jmp verdict
@fail:
  clc
  jmp verdict

; NMI at the start of V-blank, from WAI and from a busy loop; then RDNMI
; as the handler read it. RDNMI is read first so that the enable itself
; cannot raise the NMI.
case_nmi:
  BEGIN C_NMI_W
  stz WAITK
  jsr nmi_case
  BEGIN C_RDNMI
  jsr judge_two_reads
  BEGIN C_NMI_B
  SET WAITK, 1
  jmp nmi_case

nmi_case:
  TIMER_OFF
  HOOK_NMI nmi_pos
  stz DONE
  lda $4210
  SET $4200, $80
  jsr wait_done
  stz $4200
  HOOK_NMI nmi_ack
  rep #$20
  .a16
  ldx #225
  stx VT
  stz HT
  sep #$20
  .a8
  SET MODE, $20        ; measured as a V position: dot 0 of line 225
  jmp judge_position

; RDNMI with NMI off: set at the start of V-blank, cleared by its read.
case_rdnmi_off:
  BEGIN C_RDNMI0
  TIMER_OFF
  jsr wait_vblank_start
  lda $4210
  sta T1
  lda $4210
  sta T2
  jmp judge_two_reads

; NMI enabled at line 230 (and, a second case, at line 226), while RDNMI
; is still set from the start of V-blank: the NMI is taken at once.
; Measured: lines from the enable to the handler.
case_nmi_late:
  BEGIN C_NMI_LATE
  lda #230
  jsr nmi_late_at
  BEGIN C_NMI_226
  lda #226
  ; fall through

; The NMI enabled at line A of V-blank.
nmi_late_at:
  sta PREV_RP
  TIMER_OFF
  HOOK_NMI nmi_pos
  jsr wait_vblank_start
@p:
  bit $2137
  jsr read_latch
  lda LAT_V + 1
  bne @p
  lda LAT_V
  cmp PREV_RP
  bcc @p
  ldx LAT_V
  stx WV
  stz DONE
  SET $4200, $80
@w:
  lda DONE
  beq @w
  stz $4200
  HOOK_NMI nmi_ack
  rep #$20
  .a16
  lda LAT_V
  sec
  sbc WV
  jsr wrap_lines
  sta TMP
  cmp #$0100
  sep #$20
  .a8
  bcc @small
  lda #$FF
@small:
  PUT 0
  lda WV
  PUT 1
  lda LAT_V
  PUT 2
  lda LAT_H
  PUT 3
  lda LAT_H + 1
  PUT 4
  rep #$20
  .a16
  lda TMP
  cmp #2
  sep #$20
  .a8
  jmp verdict_below

; HVBJOY bit 7 (V-blank) probed at (223, 200), (225, 100), (261, 100),
; (0, 200): clear, set, set, clear. Measured: the four bits, first in bit 0;
; bytes 1-4 the four HVBJOY reads. The probes lie more than a line apart,
; so that each handler and the code that sets the next position are done
; before the beam reaches it.
case_hvb_vblank:
  BEGIN C_HVB_V
  lda #$80
  ldx #$0000
  jsr probe_four
  cmp #%0110
  jmp verdict_equal

; HVBJOY bit 0 (auto-joypad read busy) with the read on, probed at
; (223, 200), (225, 200), (227, 200), (229, 0): clear, set, set, clear.
; The read starts early in line 225 (by dot 96) and lasts 4224 master
; clocks, into line 228.
case_hvb_joypad:
  BEGIN C_HVB_J
  lda #$01
  ldx #probes_joy - probes_vbl
  jsr probe_four
  cmp #%0110
  jmp verdict_equal

; Four probes with the H+V IRQ at the positions of table probes_vbl + X;
; A = the HVBJOY bit tested. Returns the four results packed in A.
probe_four:
  sta TMP
  stz PACK
  TIMER_OFF
  phx
  HOOK_IRQ irq_probe
  plx
  lda TMP
  lsr a                ; $01: the joypad case keeps the auto-read on
  lda #$30
  bcc @mode
  ora #$01
@mode:
  sta MODE
  rep #$20
  .a16
  lda probes_vbl,x
  sta VT
  lda probes_vbl + 2,x
  sta HT
  sep #$20
  .a8
  LOAD_TIMES
  lda MODE
  sta $4200
  cli
  ldy #$0000
@probe:
  phy
  phx
  WAIT_DONE_WAI
  plx
  ply
  inx
  inx
  inx
  inx
  cpy #3
  beq @last
  rep #$20
  .a16
  lda probes_vbl,x
  sta VT
  lda probes_vbl + 2,x
  sta HT
  sep #$20
  .a8
  LOAD_TIMES
@last:
  lda P_HVB
  and TMP
  beq @clear
  lda bit_of,y
  ora PACK
  sta PACK
@clear:
  phy
  lda P_HVB
  iny
  sta (SEENP),y
  ply
  iny
  cpy #4
  bne @probe
  TIMER_OFF
  lda PACK
  PUT 0
  rts

; HVBJOY bit 6 (H-blank) sampled once a line with an H-IRQ whose HTIME
; steps by 1 dot from 200 to 338: the handler reads $4212 and then $2137,
; whose read comes 30 master clocks (7.5 dots) later, so the read was at
; the latched H less 8 (to half a dot). H-blank is documented to begin at
; H = 274 and to end at H = 1. The rise passes when the last read seen
; clear and the first seen set lie within 2 dots of its edge. The fall
; tells dot 0 from dot 1: it passes when a read at dot 0 of the next line
; or later still saw the bit set and the first read seen clear lies at dot
; 2 or earlier. Measured: the first read after the edge, low byte; bytes
; 1-2 the last read before it, 3-4 the first after it (dots, 340 + H on
; the next line).
case_hvb_hblank:
  TIMER_OFF
  HOOK_IRQ irq_probe
  ldx #200
  stx HT
  ldx #0
  stx VT
  LOAD_TIMES
  SET $4200, $10
  cli
  ldy #$0000
@sample:
  phy
  WAIT_DONE_WAI
  ply
  lda P_HVB
  sta SWEEP,y
  lda LAT_H
  sta SWEEP + 1,y
  lda LAT_H + 1
  sta SWEEP + 2,y
  lda LAT_V
  sta SWEEP + 3,y
  rep #$20
  .a16
  lda HT
  clc
  adc #1
  sta HT
  sep #$20
  .a8
  lda HT
  sta $4207
  lda HT + 1
  sta $4208
  iny
  iny
  iny
  iny
  cpy #NSWEEP * 4
  bne @sample
  TIMER_OFF
  ; The edges from the extremes, whatever the order of the samples (a
  ; refresh pause may delay one): the rise between the last clear read
  ; before dot 300 and the first set one, the fall between the last set
  ; read and the first clear one from dot 300 on.
  rep #$20
  .a16
  lda #$0000
  sta RISE_LO
  sta FALL_LO
  lda #$FFFF
  sta RISE_HI
  sta FALL_HI
  ldy #$0000
@edge:
  lda SWEEP + 1,y
  and #$01FF
  cmp #128
  bcs @same_line
  adc #340             ; the next line (C clear)
@same_line:
  sec
  sbc #8
  sta TMP              ; read position
  lda SWEEP,y
  and #$0040
  beq @clear
  lda TMP              ; set: the first set read, the last set read
  cmp RISE_HI
  bcs @not_first
  sta RISE_HI
@not_first:
  cmp FALL_LO
  bcc @next
  sta FALL_LO
  bra @next
@clear:
  lda TMP
  cmp #300
  bcs @after
  cmp RISE_LO          ; clear before dot 300: the last such read
  bcc @next
  sta RISE_LO
  bra @next
@after:
  cmp FALL_HI          ; clear from dot 300: the first such read
  bcs @next
  sta FALL_HI
@next:
  iny
  iny
  iny
  iny
  cpy #NSWEEP * 4
  bne @edge
  sep #$20
  .a8
  ; rise: within 2 dots of H = 274
  BEGIN C_HVB_HR
  ldx RISE_LO
  ldy RISE_HI
  jsr put_edge
  rep #$20
  .a16
  lda RISE_HI
  cmp #274 - 2
  bcc @rise_fail
  lda RISE_LO
  cmp #274 + 3
  bcs @rise_fail
  sep #$20
  .a8
  sec
  jsr verdict
  bra @fall
@rise_fail:
  sep #$20
  .a8
  clc
  jsr verdict
@fall:
  ; fall: at H = 1 of the next line (340 + 1): set at dot 0 or later,
  ; clear by dot 2
  BEGIN C_HVB_HF
  ldx FALL_LO
  ldy FALL_HI
  jsr put_edge
  rep #$20
  .a16
  lda FALL_LO
  cmp #340
  bcc @fall_fail
  lda FALL_HI
  cmp #342 + 1
  bcs @fall_fail
  sep #$20
  .a8
  sec
  jmp verdict
@fall_fail:
  sep #$20
  .a8
  clc
  jmp verdict

; X = last position before the edge, Y = first after: bytes 1-4; byte 0 =
; the first after, low byte.
put_edge:
  stx TMP
  sty PREV_RP
  lda TMP
  PUT 1
  lda TMP + 1
  PUT 2
  lda PREV_RP
  PUT 3
  lda PREV_RP + 1
  PUT 4
  lda PREV_RP
  PUT 0
  rts

; HTIME written in the handler of an H-IRQ at dot 20 (early in the
; handler) moves the next IRQ to dot 300 of the same line. Measured: the
; second entry's dots after (first line, 300).
MOVE_H   = 300
case_move_h:
  BEGIN C_MOVE_H
  TIMER_OFF
  ldx #20
  stx HT
  ldx #0
  stx VT
  LOAD_TIMES
  stz COUNT
  HOOK_IRQ irq_move_h
  SET $4200, $10
  cli
  WAIT_DONE_WAI
  TIMER_OFF
  ldx #MOVE_H
  stx HT
  ldx FV
  stx VT
  SET MODE, $30
  jmp judge_move

; VTIME written in the handler of a V-IRQ at line 50 moves the next IRQ to
; line 52 of the same frame.
case_move_v:
  BEGIN C_MOVE_V
  TIMER_OFF
  ldx #0
  stx HT
  ldx #50
  stx VT
  LOAD_TIMES
  stz COUNT
  HOOK_IRQ irq_move_v
  SET $4200, $20
  cli
  WAIT_DONE_WAI
  TIMER_OFF
  ldx #52
  stx VT
  SET MODE, $20
  ; fall through

; The second entry (SH, SV) judged as a position against HT/VT and MODE.
judge_move:
  ldx SH
  stx LAT_H
  ldx SV
  stx LAT_V
  jsr pos_distance
  php
  jsr put_position
  lda FV
  PUT 5
  lda FH
  PUT 6
  plp
  jmp verdict

; The H+V IRQ at (100, 50) fires while I is set: its flag stays set and
; the IRQ is taken after CLI, once, within the next two instructions.
; Measured: bit 7 TIMEUP in the handler, bit 0 AFTER was already set there,
; bit 1 the handler ran more than once, bit 2 entered before line 103.
case_held:
  BEGIN C_HELD
  TIMER_OFF
  ldx #50
  stx HT
  ldx #100
  stx VT
  LOAD_TIMES
  stz DONE
  stz AFTER
  stz COUNT
  HOOK_IRQ irq_held
  SET $4200, $30
@p0:
  bit $2137
  jsr read_latch
  lda LAT_V + 1
  bne @p0
  lda LAT_V
  cmp #100
  bcs @p0
@p:
  bit $2137
  jsr read_latch
  lda LAT_V + 1
  bne @p
  lda LAT_V
  cmp #103
  bcc @p
  cmp #200
  bcs @p
  cli
  nop
  nop
  lda #1
  sta AFTER
@w:
  lda DONE
  beq @w
  TIMER_OFF
  lda T1
  and #$80
  sta TMP
  lda AFTER_AT
  beq @a
  lda #$01
  tsb TMP
@a:
  lda COUNT
  cmp #1
  beq @c
  lda #$02
  tsb TMP
@c:
  lda FV + 1
  bne @l
  lda FV
  cmp #103
  bcs @l
  lda #$04
  tsb TMP
@l:
  lda FV
  PUT 1
  lda FH
  PUT 2
  lda TMP
  PUT 0
  cmp #$80
  jmp verdict_equal

; HVBJOY bit 0 polled with no IRQ on: from line 224 until the auto-joypad
; read is busy, then until it is done, the counters latched after each.
; The read starts at dot 32.5 to 95.5 of line 225 and lasts 4224 master
; clocks (3 lines and 33 dots, 1053 dots). A pass of the poll takes 66
; master clocks, and the latch comes 54 to 66 after the read that sees the
; change: the latch lies 13.5 to 33 dots after each edge. Passed when the
; start is latched on line 225 at dot 44 to 131 and the end 1030 to 1076
; dots after it. Measured: the start's H; bytes 1-2 the start's H, 3-4 the
; end's H, 5 the end's line.
case_joy_end:
  BEGIN C_JOY_END
  TIMER_OFF
  SET $4200, $01
@l224:
  bit $2137
  jsr read_latch
  lda LAT_V + 1
  bne @l224
  lda LAT_V
  cmp #224
  bne @l224
  ldx #$0000
@busy:
  lda $4212
  lsr a
  bcs @started
  dex
  bne @busy
@started:
  bit $2137
  jsr read_latch
  ldx LAT_H
  stx FH
  ldx LAT_V
  stx FV
@poll:
  lda $4212
  lsr a
  bcs @poll
  bit $2137
  jsr read_latch
  stz $4200
  lda FH
  PUT 0
  PUT 1
  lda FH + 1
  PUT 2
  lda LAT_H
  PUT 3
  lda LAT_H + 1
  PUT 4
  lda LAT_V
  PUT 5
  rep #$20
  .a16
  lda FV
  cmp #225
  bne @fail
  lda FH
  cmp #44
  bcc @fail
  cmp #132
  bcs @fail
  lda LAT_V            ; the duration: lines of 340 dots and the H difference
  sec
  sbc FV
  tax
  lda LAT_H
  sec
  sbc FH
@line:
  dex
  bmi @dur
  clc
  adc #340
  bra @line
@dur:
  cmp #1030
  bcc @fail
  cmp #1077
  bcs @fail
  sep #$20
  .a8
  sec
  jmp verdict
@fail:
  sep #$20
  .a8
  clc
  jmp verdict

; NMI left on from before V-blank and stored again at line 230, RDNMI
; still set (the handler leaves it): the store does not turn the NMI on,
; so it raises none. Measured: NMI entries from the enable to line 240;
; passed at 1 (the start of V-blank's).
case_nmi_kept:
  BEGIN C_NMI_KEPT
  TIMER_OFF
  HOOK_NMI nmi_count
  stz COUNT
  jsr wait_vblank_end
  lda $4210
  SET $4200, $80
  lda #230
  jsr wait_line
  SET $4200, $80
  lda #240
  jsr wait_line
  stz $4200
  HOOK_NMI nmi_ack
  lda COUNT
  PUT 0
  cmp #1
  jmp verdict_equal

; A V-IRQ due at line 230 while the NMI handler (entered at line 225) runs
; to line 236. With CLI in the handler the IRQ is taken at its own
; position, judged as the position cases; without, after the handler's RTI:
; passed when latched on line 236 or 237 (measured: its line's low byte).
case_irq_in_nmi:
  BEGIN C_IRQ_NMI
  HOOK_NMI nmi_cli_wait
  jsr irq_in_nmi
  jsr judge_position
  BEGIN C_IRQ_NMI_SEI
  HOOK_NMI nmi_sei_wait
  jsr irq_in_nmi
  lda #236
  jmp judge_line

; The V-IRQ at line 230 with the NMI on, taken while the NMI handler set
; by the caller runs; MODE, HT and VT left for the judge.
irq_in_nmi:
  TIMER_OFF
  ldx #230
  stx VT
  ldx #0
  stx HT
  LOAD_TIMES
  HOOK_IRQ irq_pos
  SET MODE, $20
  jsr wait_vblank_end
  lda $4210
  stz DONE
  SET $4200, $A0
  cli
@w:
  lda DONE
  beq @w
  TIMER_OFF
  HOOK_NMI nmi_ack
  HOOK_IRQ irq_ack
  rts

; A V-IRQ at line 100 whose handler moves VTIME to 110 and runs to line
; 120. With CLI in the handler the second IRQ is taken at line 110, judged
; as the position cases; without, after the first handler's RTI: passed
; when latched on line 120 or 121 (measured: its line's low byte).
case_irq_in_irq:
  BEGIN C_IRQ_IRQ
  HOOK_IRQ irq_nest_cli
  jsr irq_in_irq
  jsr judge_position
  BEGIN C_IRQ_IRQ_SEI
  HOOK_IRQ irq_nest_sei
  jsr irq_in_irq
  lda #120
  jmp judge_line

irq_in_irq:
  TIMER_OFF
  ldx #100
  stx VT
  ldx #0
  stx HT
  LOAD_TIMES
  stz COUNT
  stz DONE
  SET MODE, $20
  SET $4200, $20
  cli
@w:
  lda DONE
  beq @w
  TIMER_OFF
  HOOK_IRQ irq_ack
  ldx #110
  stx VT
  rts

; The latched line (LAT_V) is line A or the next: passed. Measured: the
; line's low byte; bytes 1-4 the latched H and V.
judge_line:
  sta TMP
  stz TMP + 1
  lda LAT_H
  PUT 1
  lda LAT_H + 1
  PUT 2
  lda LAT_V
  PUT 3
  PUT 0
  lda LAT_V + 1
  PUT 4
  rep #$20
  .a16
  lda LAT_V
  sec
  sbc TMP
  cmp #2
  sep #$20
  .a8
  jmp verdict_below

; WAI with I set, begun on line 106 while the V-IRQ of line 105 has raised
; the timer flag (not acknowledged): the WAI ends at once. Measured: dots
; from the latch before the WAI to the one after it ($FF: 255 or more);
; passed below 256 (a WAI that idles to the next line is 340 or more).
case_wai_held:
  BEGIN C_WAI_SEI
  TIMER_OFF
  ldx #105
  stx VT
  ldx #0
  stx HT
  LOAD_TIMES
@p0:
  bit $2137
  jsr read_latch
  lda LAT_V + 1
  bne @p0
  lda LAT_V
  cmp #100
  bcs @p0
  SET $4200, $20
@p:
  bit $2137
  jsr read_latch
  lda LAT_V + 1
  bne @p
  lda LAT_V
  cmp #106
  bcc @p
  ldx LAT_H
  stx FH
  ldx LAT_V
  stx FV
  wai
  bit $2137
  jsr read_latch
  TIMER_OFF
  rep #$20
  .a16
  lda LAT_V
  sec
  sbc FV
  jsr wrap_lines
  tax
  lda LAT_H
  sec
  sbc FH
@line:
  dex
  bmi @d
  clc
  adc #340
  bra @line
@d:
  sta DIST
  cmp #$0100
  sep #$20
  .a8
  bcc @small
  lda #$FF
  bra @put
@small:
  lda DIST
@put:
  PUT 0
  lda FV
  PUT 1
  lda LAT_V
  PUT 2
  lda LAT_H
  PUT 3
  lda LAT_H + 1
  PUT 4
  rep #$20
  .a16
  lda DIST
  cmp #$0100
  sep #$20
  .a8
  jmp verdict_below

; ---------------------------------------------------------------------------
; Helpers

; A = case number: CASE and the pointer to its eight bytes.
begin_case:
  sta CASE
  rep #$20
  .a16
  and #$00FF
  asl a
  asl a
  asl a
  clc
  adc #SEEN
  sta SEENP
  sep #$20
  .a8
  rts

; The case's verdict: C set passed.
verdict:
  php
  rep #$20
  .a16
  lda CASE
  and #$00FF
  tax
  sep #$20
  .a8
  plp
  lda #$01
  bcs @put
  lda #$FF
@put:
  sta VERDICT,x
  rts

; T1 and T2, bit 7 of each (the rest is open bus or the chip version):
; bytes 1 and 2; byte 0 = T1.7 | T2.7 >> 1. Passed when the first read
; found the flag set and the second found it clear ($80).
judge_two_reads:
  lda T2
  and #$80
  PUT 2
  lsr a
  sta TMP
  lda T1
  and #$80
  PUT 1
  ora TMP
  PUT 0
  cmp #$80
  jmp verdict_equal

; Passed when A equals the value compared (Z set).
verdict_equal:
  beq @pass
  clc
  jmp verdict
@pass:
  sec
  jmp verdict

; Passed when A was below the value compared (C clear).
verdict_below:
  bcc @pass
  clc
  jmp verdict
@pass:
  sec
  jmp verdict

; A 16-bit line difference in A (a16) into 0..261.
.a16
wrap_lines:
  bpl @ok
  clc
  adc #262
@ok:
  rts
.a8

; One position case: the timer set, the IRQ taken from WAI or a busy loop,
; the latched position judged.
pos_case:
  TIMER_OFF
  LOAD_TIMES
  HOOK_IRQ irq_pos
  stz DONE
  lda MODE
  sta $4200
  cli
  jsr wait_done
  TIMER_OFF
  ; fall through

judge_position:
  jsr pos_distance
  php
  jsr put_position
  plp
  jmp verdict

; Bytes 0-4 and 7: the distance (clamped), LAT_H, LAT_V, MODE.
put_position:
  rep #$20
  .a16
  lda DIST
  cmp #$0100
  sep #$20
  .a8
  bcc @small
  lda #$FF
  bra @d
@small:
  lda DIST
@d:
  PUT 0
  lda LAT_H
  PUT 1
  lda LAT_H + 1
  PUT 2
  lda LAT_V
  PUT 3
  lda LAT_V + 1
  PUT 4
  lda MODE
  PUT 7
  rts

; DIST = dots from (VT, HT) to the latched position for MODE (H only: HT
; of any line; V only: dot 0 of line VT); C set when TOL_LO <= DIST <=
; TOL_HI.
pos_distance:
  rep #$20
  .a16
  lda MODE
  and #$0030
  cmp #$0010
  beq @h_only
  lda LAT_V
  sec
  sbc VT
  jsr wrap_lines
  cmp #2
  bcs @far
  tax
  lda #0
  cpx #0
  beq @line
  lda #340
@line:
  clc
  adc LAT_H
  sta DIST
  lda MODE
  and #$0010
  beq @judge
  lda DIST
  sec
  sbc HT
  sta DIST
  bra @judge
@h_only:
  lda LAT_H
  sec
  sbc HT
  bpl @h
  clc
  adc #340
@h:
  sta DIST
  bra @judge
@far:
  lda #$7FFF
  sta DIST
@judge:
  lda DIST
  bmi @fail
  cmp #TOL_LO
  bcc @fail
  cmp #TOL_HI + 1
  bcs @fail
  sep #$20
  .a8
  sec
  rts
@fail:
  sep #$20
  .a8
  clc
  rts

; The latched counters into LAT_H and LAT_V ($213F first resets the
; byte order; the high reads carry open bus above bit 0).
read_latch:
  lda $213F
  lda $213C
  sta LAT_H
  lda $213C
  and #$01
  sta LAT_H + 1
  lda $213D
  sta LAT_V
  lda $213D
  and #$01
  sta LAT_V + 1
  rts

; Waits until a handler sets DONE: in WAI (WAITK 0) or in a busy loop.
wait_done:
  lda WAITK
  bne @busy
@w:
  wai
  lda DONE
  beq @w
  rts
@busy:
  inc SPIN             ; a store each pass: the loop keeps running
  lda DONE
  beq @busy
  rts

; Waits until the beam is on line A (8-bit, below 256) or past it.
wait_line:
  sta PREV_RP
@p:
  bit $2137
  jsr read_latch
  lda LAT_V + 1
  bne @p
  lda LAT_V
  cmp PREV_RP
  bcc @p
  rts

; Waits for V-blank to end (HVBJOY bit 7 clear).
wait_vblank_end:
@a:
  lda $4212
  bmi @a
  rts

; Waits for V-blank to begin (HVBJOY bit 7 clear, then set).
wait_vblank_start:
@a:
  lda $4212
  bmi @a
@b:
  lda $4212
  bpl @b
  rts

; ---------------------------------------------------------------------------
; Interrupt handlers (entered through IRQ_HOOK / NMI_HOOK with A 8-bit and
; X, Y 16-bit; the waits reload what they test, so A and X are free)

irq_vector:
  jmp (IRQ_HOOK)

nmi_vector:
  jmp (NMI_HOOK)

irq_ack:
  lda $4211
  rti

nmi_ack:
  lda $4210
  rti

nmi_count:
  inc COUNT
  rti

; NMI handlers that run to line 236, with I cleared or left set. They poll
; the line without the latch variables, which an IRQ inside sets.
nmi_cli_wait:
  lda $4210
  cli
  bra nmi_to_236
nmi_sei_wait:
  lda $4210
nmi_to_236:
  lda #236
  jsr line_wait_a
  rti

; IRQ handlers of the nested cases: the first entry acknowledges, moves
; VTIME to 110 and runs to line 120, with I cleared or left set; the second
; keeps its latch and ends the case. Both latch first, as irq_pos does.
irq_nest_cli:
  bit $2137
  lda COUNT
  bne irq_nest_second
  inc COUNT
  lda $4211
  SET $4209, 110
  stz $420A
  cli
  bra irq_nest_wait
irq_nest_sei:
  bit $2137
  lda COUNT
  bne irq_nest_second
  inc COUNT
  lda $4211
  SET $4209, 110
  stz $420A
irq_nest_wait:
  lda #120
  jsr line_wait_a
  rti
irq_nest_second:
  jsr read_latch
  lda $4211
  inc COUNT
  lda #1
  sta DONE
  rti

; Returns once the beam is on line A (below 256) or past it, with only A
; and the stack used.
line_wait_a:
  pha
@p:
  lda $213F
  bit $2137
  lda $213D
  xba
  lda $213D
  and #$01
  bne @out
  xba
  cmp 1,s
  bcc @p
@out:
  pla
  rts

irq_pos:
  bit $2137
  jsr read_latch
  lda $4211
  lda #1
  sta DONE
  rti

nmi_pos:
  bit $2137
  jsr read_latch
  lda $4210
  sta T1
  lda $4210
  sta T2
  lda #1
  sta DONE
  rti

irq_timeup:
  lda $4211
  sta T1
  lda $4211
  sta T2
  lda #1
  sta DONE
  rti

irq_probe:
  lda $4212
  bit $2137
  sta P_HVB
  jsr read_latch
  lda $4211
  lda #1
  sta DONE
  rti

irq_rep:
  bit $2137
  jsr read_latch
  lda $4211
  lda COUNT
  cmp #3
  bcs @out
  rep #$20
  .a16
  and #$00FF
  asl a
  tax
  lda LAT_V
  sta REPV,x
  sep #$20
  .a8
  inc COUNT
  lda COUNT
  cmp #3
  bcc @out
  lda #1
  sta DONE
@out:
  rti

irq_move_h:
  bit $2137
  lda COUNT
  bne @second
  SET $4207, <MOVE_H
  SET $4208, >MOVE_H
  jsr read_latch
  lda $4211
  ldx LAT_H
  stx FH
  ldx LAT_V
  stx FV
  inc COUNT
  rti
@second:
  jsr read_latch
  lda $4211
  lda COUNT
  cmp #1
  bne @out
  ldx LAT_H
  stx SH
  ldx LAT_V
  stx SV
  inc COUNT
  lda #1
  sta DONE
@out:
  rti

irq_move_v:
  bit $2137
  jsr read_latch
  lda $4211
  lda COUNT
  bne @second
  ldx LAT_H
  stx FH
  ldx LAT_V
  stx FV
  SET $4209, 52
  stz $420A
  inc COUNT
  rti
@second:
  cmp #1
  bne @out
  ldx LAT_H
  stx SH
  ldx LAT_V
  stx SV
  inc COUNT
  lda #1
  sta DONE
@out:
  rti

irq_held:
  bit $2137
  jsr read_latch
  lda $4211
  sta T1
  lda AFTER
  sta AFTER_AT
  ldx LAT_H
  stx FH
  ldx LAT_V
  stx FV
  inc COUNT
  lda #1
  sta DONE
  rti

; ---------------------------------------------------------------------------
; Screen: BG1 in mode 0. Tile 0 blank, 1 green, 2 red, 3-18 the hex digits
; (colour 3). Case n: row 3 + n mod 23, column 1 + 10 (n / 23): its number,
; a space, the measured value, a space, a two-tile cell.

draw:
  REPORT_SCREEN_TILES
  ldx #$0000
@glyphs:
  lda font,x
  sta $2118
  sta $2119
  inx
  cpx #16 * 8
  bne @glyphs
  stz $2116
  SET $2117, $04
  ldx #$0000
@clear:
  stz $2118
  stz $2119
  inx
  cpx #$0400
  bne @clear
  ldx #$0000
@line:
  stx TMP
  ; map word address: $0400 + 32 (3 + n mod 23) + 1 + 10 (n / 23)
  rep #$20
  .a16
  txa
  ldy #$0000
@div:
  cmp #23
  bcc @divd
  sbc #23
  iny
  bra @div
@divd:
  clc
  adc #3
  asl a
  asl a
  asl a
  asl a
  asl a
  sta PREV_RP
  tya
  asl a
  sta RISE_LO          ; 2 (n / 23); the sweep is done with it
  asl a
  asl a
  clc
  adc RISE_LO
  adc PREV_RP
  adc #$0401
  sta PREV_RP
  sep #$20
  .a8
  lda PREV_RP
  sta $2116
  lda PREV_RP + 1
  sta $2117
  lda TMP
  jsr put_hex
  stz $2118
  stz $2119
  rep #$20
  .a16
  lda TMP
  asl a
  asl a
  asl a
  tax
  sep #$20
  .a8
  lda SEEN,x
  jsr put_hex
  stz $2118
  stz $2119
  ldx TMP
  lda VERDICT,x
  cmp #$01
  beq @green
  lda #2
  bra @cell
@green:
  lda #1
@cell:
  sta $2118
  stz $2119
  sta $2118
  stz $2119
  inx
  cpx #NCASES
  bne @line
  stz $2121
  ldx #$0000
@pal:
  lda palette,x
  sta $2122
  inx
  cpx #8
  bne @pal
  SET $2100, $0F
  rts

; A as two hex digits at the VRAM address.
put_hex:
  pha
  lsr a
  lsr a
  lsr a
  lsr a
  clc
  adc #3
  sta $2118
  stz $2119
  pla
  and #$0F
  clc
  adc #3
  sta $2118
  stz $2119
  rts

; ---------------------------------------------------------------------------
; Data

; Probe positions (line, dot), four each: V-blank, then the auto-read.
probes_vbl:
  .word 223, 200, 225, 100, 261, 100, 0, 200
probes_joy:
  .word 223, 200, 225, 200, 227, 200, 229, 0

bit_of:
  .byte $01, $02, $04, $08

; Tiles 0-2 in 2 bits a pixel: blank, colour 1, colour 2.
tiles:
  .res 16, $00
  .repeat 8
    .byte $FF, $00
  .endrepeat
  .repeat 8
    .byte $00, $FF
  .endrepeat

; The hex digits, one byte a row (both planes take it: colour 3).
font:
  .byte $70, $88, $98, $A8, $C8, $88, $70, $00   ; 0
  .byte $20, $60, $20, $20, $20, $20, $70, $00   ; 1
  .byte $70, $88, $08, $30, $40, $80, $F8, $00   ; 2
  .byte $F8, $10, $20, $10, $08, $88, $70, $00   ; 3
  .byte $10, $30, $50, $90, $F8, $10, $10, $00   ; 4
  .byte $F8, $80, $F0, $08, $08, $88, $70, $00   ; 5
  .byte $30, $40, $80, $F0, $88, $88, $70, $00   ; 6
  .byte $F8, $08, $10, $20, $40, $40, $40, $00   ; 7
  .byte $70, $88, $88, $70, $88, $88, $70, $00   ; 8
  .byte $70, $88, $88, $78, $08, $10, $60, $00   ; 9
  .byte $70, $88, $88, $F8, $88, $88, $88, $00   ; A
  .byte $F0, $88, $88, $F0, $88, $88, $F0, $00   ; B
  .byte $70, $88, $80, $80, $80, $88, $70, $00   ; C
  .byte $E0, $90, $88, $88, $88, $90, $E0, $00   ; D
  .byte $F8, $80, $80, $F0, $80, $80, $F8, $00   ; E
  .byte $F8, $80, $80, $F0, $80, $80, $80, $00   ; F

palette:
  .word $0000, $03E0, $001F, $7FFF

kvl_header "IRQ CONFORM", reset, nmi_vector, irq_vector
