; Interpreter self-test cartridge: runs instruction checks in native and then
; emulation mode and records results for the host test to compare.
;
; Bus contract (the test's flat bus):
;   ROM at $00:8000-$FFFF, mirrored at $80:8000-$FFFF; everything else is RAM.
;   A byte written to $00:4000 rings a doorbell: 1 requests an NMI, 2 raises
;   the IRQ line, 0 lowers it.
; On the console the doorbell rings nothing: after each ring the program asks
; the hardware instead (NMI at the next V-blank, a V-timer IRQ two lines on)
; and waits for it in WAI with the flags it had at the ring, so both buses
; record the same results.
; Results: slot n at $7E:2000 + 4n: value low, value high, P, $A5 (written).
; The run ends with "OK" at $7E:1FF0 and STP; a vector the core must never use
; writes "BV" there instead.
;
; Sections, in file order: Native mode; Emulation mode; Console fallbacks for
; the doorbell; Subroutines, tables and handlers.
.p816
.a8
.i8

RES      = $2000
DOORBELL = $004000
DONE     = $7E1FF0
NMITIMEN = $004200
VTIMEL   = $004209
VTIMEH   = $00420A
RDNMI    = $004210
TIMEUP   = $004211
SLHV     = $002137
OPVCT    = $00213D
STAT78   = $00213F

; Interrupt handler records in bank 0: count, P inside the handler, P of the
; frame, PB of the frame, return PC (2 bytes).
NMI_REC  = $80
IRQ_REC  = $88
BRK_REC  = $90
COP_REC  = $98
EBRK_REC = $A0
; Interrupt counts already seen by the console fallbacks (bank 0, long).
NMI_SEEN = $0000C0
IRQ_SEEN = $0000C1

; Every recorder keeps A, X, Y, P and the widths; DB must be $7E. They use no
; immediate operands, so the assembler's idea of the widths stays valid.
; Each saves P twice (one copy to record) and A, then works with 8-bit A.
.macro REC_OPEN
  php
  php
  sep #$20
  pha
.endmacro

; P of the check and the marker into the slot, then A and P back.
.macro REC_CLOSE slot
  lda 3,s
  sta a:RES+(slot)*4+2
  lda f:marker_byte
  sta a:RES+(slot)*4+3
  pla
  plp
  plp
.endmacro

.macro REC slot
  REC_OPEN
  sta a:RES+(slot)*4
  xba
  sta a:RES+(slot)*4+1
  xba
  REC_CLOSE slot
.endmacro

.macro REC_X slot
  REC_OPEN
  lda f:zero_byte
  sta a:RES+(slot)*4+1
  stx a:RES+(slot)*4
  REC_CLOSE slot
.endmacro

.macro REC_Y slot
  REC_OPEN
  lda f:zero_byte
  sta a:RES+(slot)*4+1
  sty a:RES+(slot)*4
  REC_CLOSE slot
.endmacro

; Two bytes of memory at a 24-bit address, and P.
.macro REC_MEM slot, addr
  REC_OPEN
  lda f:addr
  sta a:RES+(slot)*4
  lda f:addr+1
  sta a:RES+(slot)*4+1
  REC_CLOSE slot
.endmacro

; Clears N, V, Z and C so that each check starts from known flags.
.macro BEGIN
  rep #$C3
.endmacro

; The handler body shared by every interrupt kind.
.macro HANDLER base, ack
  php
  sep #$20
  pha
  inc z:base
  lda 2,s
  sta z:base+1
  lda 3,s
  sta z:base+2
  lda 6,s
  sta z:base+3
  lda 4,s
  sta z:base+4
  lda 5,s
  sta z:base+5
.ifnblank ack
  lda f:TIMEUP         ; the console holds its timer IRQ until read
.endif
  pla
  plp
  rti
.endmacro

.segment "CODE"
reset:
  sei
  clc
  xce
  rep #$30
  .a16
  .i16
  ldx #$1FFF
  txs
  lda #$0000
  tcd
  sep #$20
  .a8
  lda #$7E
  pha
  plb

; ---------------------------------------------------------------------------
; Native mode.

  ; 1: LDA immediate, 16-bit.
  rep #$30
  .a16
  BEGIN
  lda #$8001
  REC 1

  ; 2: 8-bit LDA keeps B.
  lda #$1234
  sep #$20
  .a8
  BEGIN
  lda #$00
  REC 2

  ; 3: STA abs / LDA long, 16-bit.
  rep #$20
  .a16
  BEGIN
  lda #$BEEF
  sta a:$3000
  lda #$0000
  lda f:$7E3000
  REC 3

  ; 4: ADC with carry in, signed overflow.
  BEGIN
  sec
  lda #$7FFF
  adc #$0000
  REC 4

  ; 5: SBC 8-bit with borrow out, B kept.
  lda #$5500
  sep #$20
  .a8
  BEGIN
  sec
  lda #$10
  sbc #$20
  REC 5

  ; 6: decimal ADC 8-bit.
  rep #$20
  .a16
  lda #$0000
  sep #$20
  .a8
  sed
  BEGIN
  lda #$99
  adc #$01
  REC 6
  cld

  ; 7: decimal SBC 16-bit.
  rep #$20
  .a16
  sed
  BEGIN
  sec
  lda #$1000
  sbc #$0001
  REC 7
  cld

  ; 8: CPX 16-bit below.
  BEGIN
  ldx #$1234
  cpx #$1235
  REC_X 8

  ; 9: CMP abs,X 16-bit equal.
  lda #$4000
  sta a:$3010
  ldx #$0010
  BEGIN
  lda #$4000
  cmp a:$3000,x
  REC 9

  ; 10: AND dp, ORA immediate, EOR immediate, 16-bit.
  lda #$F0F0
  sta z:$10
  BEGIN
  lda #$FF00
  and z:$10
  ora #$000F
  eor #$FFFF
  REC 10

  ; 11: BIT abs 16-bit takes N and V from bits 15 and 14.
  lda #$C000
  sta a:$3020
  BEGIN
  lda #$0001
  bit a:$3020
  REC 11

  ; 12: TSB then TRB on dp, 8-bit.
  sep #$20
  .a8
  lda #$0F
  sta z:$20
  stz z:$21
  BEGIN
  lda #$F0
  tsb z:$20
  lda #$0F
  trb z:$20
  REC_MEM 12, $000020

  ; 13: ASL, ROL, ROR, LSR on abs, 16-bit.
  rep #$20
  .a16
  lda #$8001
  sta a:$3030
  BEGIN
  asl a:$3030
  rol a:$3030
  ror a:$3030
  lsr a:$3030
  REC_MEM 13, $7E3030

  ; 14: INC abs wraps to zero and leaves C alone.
  lda #$FFFF
  sta a:$3040
  BEGIN
  sec
  inc a:$3040
  REC_MEM 14, $7E3040

  ; 15: INX, DEX 16-bit.
  BEGIN
  ldx #$FFFF
  inx
  dex
  dex
  REC_X 15

  ; 16: accumulator shifts 16-bit.
  BEGIN
  lda #$4000
  asl a
  asl a
  ror a
  REC 16

  ; 17: conditional branches, taken and not taken; X counts wrong paths.
  ldx #$0000
  BEGIN
  bne :+
  inx
: bcc :+
  inx
: bvc :+
  inx
: bpl :+
  inx
: beq :+
  bra :++
: inx
: bcs :+
  bra :++
: inx
: sec
  bcs :+
  inx
: lda #$8000
  bmi :+
  inx
: lda #$0000
  beq :+
  inx
: bne :+
  bra :++
: inx
: sep #$40
  bvs :+
  inx
: bra :+
  inx
: brl :+
  inx
: BEGIN
  REC_X 17

  ; 18: a backward loop.
  BEGIN
  ldy #$0003
: dey
  bne :-
  REC_Y 18

  ; 19: JSR, JSL and JSR (abs,X) calls.
  BEGIN
  lda #$0000
  jsr sub_inc
  jsl sub_inc_long
  ldx #$0002
  jsr (sub_table,x)
  REC 19

  ; 20: JMP (abs), JMP (abs,X), JML [abs] into the $80 mirror, JML back.
  BEGIN
  lda #.loword(jump1)
  sta z:$40
  jmp ($0040)
  stp
jump1:
  ldx #$0002
  jmp (jump_table,x)
  stp
jump2:
  lda #.loword(jump3)
  sta z:$44
  lda #$0080
  sta z:$46
  jml [$0044]
  stp
jump3:
  lda #$0000
  sep #$20
  .a8
  phk
  pla
  REC 20
  jml f:jump4
  stp
jump4:

  ; 21: PEA and PLA.
  rep #$30
  .a16
  BEGIN
  pea $1234
  pla
  REC 21

  ; 22: PEI and PLX.
  lda #$ABCD
  sta z:$50
  BEGIN
  pei ($50)
  plx
  REC_X 22

  ; 23: PER pushes the address of its target.
  BEGIN
  per per_target
per_target:
  pla
  sec
  sbc #.loword(per_target)
  REC 23

  ; 24: TCD, PHD, PLD, TDC.
  BEGIN
  lda #$0100
  tcd
  phd
  lda #$0000
  tcd
  pld
  tdc
  REC 24
  lda #$0000
  tcd

  ; 25: PHB and PLB.
  lda #$0000
  sep #$20
  .a8
  lda #$12
  pha
  plb
  lda #$00
  phb
  pla
  tax
  lda #$7E
  pha
  plb
  BEGIN
  txa
  REC 25

  ; 26: PHP and PLP restore every flag.
  rep #$30
  .a16
  lda #$0000
  sep #$C3
  php
  rep #$C3
  plp
  REC 26

  ; 27, 28: PHX, PHY, PLX, PLY swap X and Y.
  BEGIN
  ldx #$1111
  ldy #$2222
  phx
  phy
  plx
  ply
  REC_X 27
  REC_Y 28

  ; 29: TAX, TXY, TYA, XBA.
  BEGIN
  lda #$1234
  tax
  txy
  lda #$0000
  tya
  xba
  REC 29

  ; 30: after all of the above the stack is balanced.
  BEGIN
  tsc
  sec
  sbc #$1FFF
  REC 30

  ; 31: TCS and TSC, with a push in between.
  BEGIN
  tsc
  tax
  lda #$1E00
  tcs
  pha
  tsc
  txs
  REC 31

  ; 32, 33: MVN moves four bytes from $7F:4000 to $7E:4100.
  lda #$2211
  sta f:$7F4000
  lda #$4433
  sta f:$7F4002
  ldx #$4000
  ldy #$4100
  lda #$0003
  BEGIN
  mvn #$7F, #$7E      ; source bank, destination bank
  REC_MEM 32, $7E4100
  REC_MEM 33, $7E4102
  ; 34: A ends at $FFFF.
  REC 34

  ; 35: MVP moves the same bytes down from the top.
  ldx #$4103
  ldy #$4203
  lda #$0003
  mvp #$7E, #$7E
  REC_MEM 35, $7E4200

  ; 36..40: indirect and indexed loads, 16-bit.
  lda #$3050
  sta z:$60           ; (dp) pointer -> $7E:3050
  lda #$5555
  sta a:$3050
  lda #$6666
  sta a:$3052
  BEGIN
  lda ($60)
  REC 36
  ldy #$0002
  lda ($60),y
  REC 37
  ldx #$0002
  lda ($5E,x)          ; pointer at $60
  REC 38
  lda #$4000
  sta z:$64
  lda #$007F
  sta z:$66           ; [dp] pointer -> $7F:4000
  lda [$64]
  REC 39
  lda [$64],y
  REC 40

  ; 41: (sr,S),Y and sr,S.
  BEGIN
  pea $3050
  ldy #$0002
  lda ($01,s),y
  sta z:$68
  lda $01,s
  clc
  adc z:$68
  ply
  REC 41

  ; 42: long,X and abs,Y.
  BEGIN
  ldx #$0002
  lda f:$7F4000,x
  ldy #$0002
  clc
  adc a:$3050,y
  REC 42

  ; 43: abs,X across the bank end reads from bank DB+1.
  BEGIN
  lda #$7788
  sta f:$7F0010
  ldx #$0020
  lda a:$FFF0,x
  REC 43

  ; 44, 45, 46: STZ, STX, STY in their forms; LDY and LDX back.
  BEGIN
  ldx #$0004
  lda #$FFFF
  sta a:$3060
  sta a:$3064
  stz a:$3060
  stz a:$3060,x
  ldy #$0102
  sty z:$70
  ldx #$0304
  stx z:$72
  ldy z:$70
  ldx z:$72
  lda a:$3060
  ora a:$3064
  ora #$0000
  REC 44
  REC_X 45
  REC_Y 46

  ; 47: dp,X, dp,Y and STY dp,X / STX dp,Y.
  BEGIN
  ldx #$0002
  ldy #$0004
  lda #$0000
  sta z:$74
  sta z:$76
  lda #$0A0B
  sty z:$72,x          ; $74 = $0004
  stx z:$72,y          ; $76 = $0002
  lda z:$72,x
  clc
  adc z:$74,x          ; + $0002 (at $76)
  ldx z:$72,y          ; $0002
  REC 47

  ; 48: CPY and CPX on memory, INY, DEY.
  BEGIN
  ldy #$00FF
  iny
  cpy z:$7A             ; $7A holds zero: Y=$0100 is above
  REC_Y 48

  ; 49: BIT immediate changes only Z.
  BEGIN
  lda #$00F0
  sep #$C0              ; N and V set
  bit #$000F
  REC 49

  ; 50: WDM and NOP are no-ops.
  BEGIN
  lda #$1357
  wdm $00
  nop
  REC 50

  ; 51, 52: an NMI through the doorbell; D is cleared inside the handler.
  sed
  BEGIN
  lda #$0001
  sta f:DOORBELL
  jsr console_nmi
  REC_MEM 51, NMI_REC
  REC_MEM 52, NMI_REC+2
  cld

  ; 53, 54: an IRQ with I clear.
  BEGIN
  cli
  lda #$0002
  sta f:DOORBELL
  jsr console_irq
  sei
  REC_MEM 53, IRQ_REC
  REC_MEM 54, IRQ_REC+2

  ; 55: WAI with I set wakes on the IRQ line and runs on.
  BEGIN
  lda #$0002
  sta f:DOORBELL
  jsr console_arm_irq
  wai
  jsr console_disarm_irq
  lda #$0000
  sta f:DOORBELL
  lda #$C0DE
  REC 55

  ; 56, 57, 58: BRK in native mode.
  BEGIN
  brk $12
brk_ret:
  REC_MEM 56, BRK_REC
  REC_MEM 57, BRK_REC+2
  lda z:BRK_REC+4
  sec
  sbc #.loword(brk_ret)
  REC 58

  ; 59, 60, 61: COP in native mode.
  BEGIN
  cop $34
cop_ret:
  REC_MEM 59, COP_REC
  REC_MEM 60, COP_REC+2
  lda z:COP_REC+4
  sec
  sbc #.loword(cop_ret)
  REC 61

  ; 62: PEA $C2AE clears Y.
  BEGIN
  ldy #$1234
  pea $C2AE
  pla
  REC_Y 62

  ; 63: 16-bit ROR and LSR on dp and TSB/TRB 16-bit.
  lda #$0001
  sta z:$7C
  BEGIN
  sec
  ror z:$7C            ; $8000, C=1
  lda #$00FF
  tsb z:$7C            ; $80FF
  lda #$8000
  trb z:$7C            ; $00FF, Z=0
  REC_MEM 63, $00007C

  ; 64: SEP then REP of the index width clears the high bytes.
  BEGIN
  ldx #$ABCD
  sep #$10
  rep #$10
  REC_X 64

  ; 65: XCE into emulation mode: C takes the old E, S moves to page 1.
  BEGIN
  sec
  xce
  .a8
  .i8
  REC 65
  tsc
  REC 66

; ---------------------------------------------------------------------------
; Emulation mode.

  ; 67: ADC overflow 8-bit, B kept.
  lda #$00
  xba
  BEGIN
  lda #$7F
  adc #$01
  REC 67

  ; 68: decimal SBC.
  sed
  BEGIN
  sec
  lda #$46
  sbc #$12
  REC 68
  cld

  ; 69, 70: dp,X with D=$0100 leaves page 1 instead of wrapping in it.
  BEGIN
  lda #$01
  xba
  lda #$00
  tcd
  ldx #$F8
  lda #$5A
  sta z:$10,x
  lda #$00
  xba
  lda #$00
  tcd
  REC_MEM 69, $000208
  REC_MEM 70, $000108

  ; 71, 72: TXS takes all sixteen bits; the push wraps into page 1.
  BEGIN
  tsx
  stx z:$E0
  ldx #$42
  txs
  lda #$99
  pha
  tsc
  ldx z:$E0
  txs
  rep #$00             ; any flag write moves S back into page 1
  REC 71
  REC_MEM 72, $000042

  ; 73, 74: pushes and pulls wrap inside page 1.
  BEGIN
  ldx #$00
  txs
  rep #$00             ; S = $0100
  lda #$77
  pha                  ; writes $0100, S = $01FF
  tsc
  REC 73
  lda #$00
  pla                  ; reads $0100 again
  ldx z:$E0            ; restore S before recording: sr,S does not wrap
  txs
  rep #$00
  REC 74

  ; 75: JSR and JSL with 8-bit A.
  BEGIN
  lda #$00
  xba
  lda #$00
  jsr sub_inc
  jsl sub_inc_long
  REC 75

  ; 76, 77, 78: BRK in emulation mode uses $FFFE and the four-byte frame.
  BEGIN
  brk $56
ebrk_ret:
  REC_MEM 76, EBRK_REC
  REC_MEM 77, EBRK_REC+2
  lda z:EBRK_REC+4
  sec
  sbc #<ebrk_ret
  sta z:$B0
  lda z:EBRK_REC+5
  sbc #>ebrk_ret
  ora z:$B0
  REC 78

  ; 79, 80: COP in emulation mode uses the native vector.
  BEGIN
  cop $78
ecop_ret:
  REC_MEM 79, COP_REC
  REC_MEM 80, COP_REC+2

  ; 81, 82: NMI in emulation mode.
  BEGIN
  lda #$01
  sta f:DOORBELL
  jsr console_nmi
  REC_MEM 81, NMI_REC
  REC_MEM 82, NMI_REC+2

  ; 83, 84: IRQ in emulation mode.
  BEGIN
  cli
  lda #$02
  sta f:DOORBELL
  jsr console_irq
  sei
  REC_MEM 83, IRQ_REC
  REC_MEM 84, IRQ_REC+2

  ; 85: WAI released by a masked IRQ.
  BEGIN
  lda #$02
  sta f:DOORBELL
  jsr console_arm_irq
  wai
  jsr console_disarm_irq
  lda #$00
  sta f:DOORBELL
  lda #$3C
  REC 85

  ; 86, 87, 88: MVN with 8-bit indexes wraps X.
  BEGIN
  lda #$A1
  sta f:$7F00FE
  lda #$A2
  sta f:$7F00FF
  lda #$A3
  sta f:$7F0000
  lda #$00
  xba
  lda #$02
  ldx #$FE
  ldy #$20
  mvn #$7F, #$7E
  REC_MEM 86, $7E0020
  REC_MEM 87, $7E0022
  REC_X 88

  ; 89: branches in emulation mode; X counts wrong paths.
  ldx #$00
  BEGIN
  bne :+
  inx
: bcs :+
  bra :++
: inx
: sec
  bcs :+
  inx
: bvc :+
  inx
: lda #$80
  bpl :+
  bra :++
: inx
: bmi :+
  inx
: bra :+
  inx
: brl :+
  inx
: BEGIN
  REC_X 89

  ; 90: transfers with 8-bit registers.
  BEGIN
  lda #$12
  xba
  lda #$F0
  tax                  ; $F0
  txy
  lda #$00
  tya                  ; A = $12F0
  REC 90
  ; 91: TCD and TDC move sixteen bits.
  BEGIN
  lda #$34
  xba
  lda #$12
  tcd
  lda #$00
  xba
  lda #$00
  tdc
  REC 91
  lda #$00
  xba
  lda #$00
  tcd

  ; 92, 93: read-modify-write in emulation mode.
  lda #$81
  sta z:$30
  BEGIN
  asl z:$30            ; $02, C=1
  rol z:$30            ; $05, C=0
  inc z:$30            ; $06
  ldx #$01
  dec z:$2F,x          ; $05
  lsr z:$30            ; $02, C=1
  ror z:$30            ; $81, C=0
  REC_MEM 92, $000030
  lda #$0F
  sta a:$3070
  lda #$F0
  tsb a:$3070          ; $FF, Z=1
  lda #$0F
  trb a:$3070          ; $F0, Z=0
  REC_MEM 93, $7E3070

  ; 94: compares and BIT with 8-bit registers.
  BEGIN
  lda #$40
  sta z:$32
  lda #$40
  cmp z:$32            ; Z=1 C=1
  ldx #$41
  cpx z:$32            ; C=1 Z=0
  ldy #$3F
  cpy #$40             ; C=0 N=1
  bit z:$32            ; V=1 N=0, Z from $40 AND $40 = 0
  REC_Y 94

  ; 95: PEA and two PLA in emulation mode.
  BEGIN
  pea $2468
  pla
  xba
  pla
  REC 95
  ; 96: PHD and PLD move sixteen bits.
  BEGIN
  lda #$01
  xba
  lda #$23
  tcd
  phd
  lda #$00
  xba
  lda #$00
  tcd
  pld
  tdc
  REC 96
  lda #$00
  xba
  lda #$00
  tcd

  ; 97..100: indirect addressing in emulation mode.
  BEGIN
  lda #$50
  sta z:$60
  lda #$30
  sta z:$61            ; (dp) pointer $3050
  lda #$00
  sta z:$64
  lda #$40
  sta z:$65
  lda #$7F
  sta z:$66            ; [dp] pointer $7F:4000
  lda ($60)
  REC 97
  ldy #$02
  lda ($60),y
  REC 98
  lda [$64],y
  REC 99
  ldx #$02
  lda ($5E,x)
  REC 100

  ; 103: AND, ORA, EOR with 8-bit A.
  BEGIN
  lda #$F0
  and #$3C
  ora #$01
  eor #$FF
  REC 103

  ; 104: STZ and STY dp.
  BEGIN
  lda #$55
  sta z:$34
  stz z:$34
  ldy #$66
  sty z:$35
  REC_MEM 104, $000034

  ; 101: back to native mode; the widths stay 8-bit until REP.
  BEGIN
  clc
  xce
  REC 101
  rep #$30
  .a16
  .i16
  tsc
  REC 102

  sep #$20
  .a8
  lda #'O'
  sta f:DONE
  lda #'K'
  sta f:DONE+1
  stp

; ---------------------------------------------------------------------------
; Console fallbacks for the doorbell. Each keeps A, X, Y and P as the caller
; left them (also across the WAI), works in native and emulation mode, and
; does nothing the test bus can see beyond plain RAM writes.

; The NMI just rung, unless the test bus took it already: enable it and wait
; for the next V-blank. RDNMI is read first: enabled while its flag is set,
; the NMI would be taken at once, and then once more after the WAI.
console_nmi:
  php
  sep #$20
  pha
  lda f:NMI_REC
  cmp f:NMI_SEEN
  bne @seen
  lda f:RDNMI
  lda #$80
  sta f:NMITIMEN
  pla
  plp
  wai
  php
  sep #$20
  pha
  lda #$00
  sta f:NMITIMEN
@seen:
  lda f:NMI_REC
  sta f:NMI_SEEN
  pla
  plp
  rts

; The IRQ just rung with I clear, unless the test bus took it already: a
; V-timer IRQ two lines on, taken in WAI.
console_irq:
  php
  sep #$20
  pha
  lda f:IRQ_REC
  cmp f:IRQ_SEEN
  bne @seen
  pla
  plp
  jsr console_arm_irq
  wai
  jsr console_disarm_irq
  php
  sep #$20
  pha
@seen:
  lda f:IRQ_REC
  sta f:IRQ_SEEN
  pla
  plp
  rts

; Arms a V-timer IRQ two lines below the beam (line 2 when that would pass
; the last line), far more than the few instructions before the WAI.
console_arm_irq:
  php
  sep #$20
  pha
  cld
  lda f:STAT78         ; reset the counter read order
  lda f:SLHV           ; latch the beam
  lda f:OPVCT
  clc
  adc #2
  sta f:VTIMEL
  lda f:OPVCT
  and #$01
  adc #0
  sta f:VTIMEH
  beq @armed
  lda f:VTIMEL
  cmp #6               ; 262 and 263 are past the last line
  bcc @armed
  lda #2
  sta f:VTIMEL
  lda #0
  sta f:VTIMEH
@armed:
  lda #$20
  sta f:NMITIMEN
  pla
  plp
  rts

; Acknowledges and disarms the V-timer IRQ.
console_disarm_irq:
  php
  sep #$20
  pha
  lda f:TIMEUP
  lda #$00
  sta f:NMITIMEN
  pla
  plp
  rts

; ---------------------------------------------------------------------------
; Subroutines, tables and handlers.

sub_inc:
  inc a
  rts

sub_inc_long:
  inc a
  rtl

marker_byte:
  .byte $A5
zero_byte:
  .byte $00

sub_table:
  .word wrong_vector, sub_inc

jump_table:
  .word wrong_vector, jump2

nmi_handler:
  HANDLER NMI_REC
irq_handler:
  HANDLER IRQ_REC, ack
brk_handler:
  HANDLER BRK_REC
cop_handler:
  HANDLER COP_REC
emu_brk_handler:
  HANDLER EBRK_REC

wrong_vector:
  sep #$20
  .a8
  lda #'B'
  sta f:DONE
  lda #'V'
  sta f:DONE+1
  stp

.segment "HEADER"
  .byte "KORVALEN INTERP TEST "   ; 21 bytes
  .byte $20                       ; LoROM
  .byte $00                       ; ROM only
  .byte $05                       ; 32 KiB
  .byte $00                       ; no save RAM
  .byte $01
  .byte $00
  .byte $00
  .word $0000
  .word $FFFF

.segment "VECTORS"
  ; $FFE4: COP, BRK, ABORT, NMI, unused, IRQ (native)
  .word cop_handler, brk_handler, wrong_vector, nmi_handler, wrong_vector, irq_handler
  ; $FFF0: unused, unused, COP, unused, ABORT, NMI, RESET, IRQ/BRK (emulation)
  .word wrong_vector, wrong_vector, wrong_vector, wrong_vector, wrong_vector, wrong_vector
  .word reset, emu_brk_handler
