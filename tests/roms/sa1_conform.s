; SA-1 conformance cartridge: checks the chip case by case against what its
; public register documentation says, and reports every case on the screen
; and in work RAM.
;
; The SA-1 runs the cases that are its own (arithmetic unit, bit reader,
; normal DMA, character conversion type 2, the bitmap view, the H/V and
; linear timer and its IRQ), then serves commands from the main CPU for the
; cases that need both processors (character conversion type 1, messages
; and interrupts both ways, the main CPU's vector overrides, the conversion
; IRQ). Each case leaves eight observed bytes in I-RAM; the main CPU then
; compares them with the expected bytes below and reports:
;   $7E:0200 + n      case n: $01 passed, $FF failed
;   $7E:0300 + 8n     case n: the eight bytes observed
;   $7E:01F0-$01F1    "OK" once every case has been judged
;   $7E:01F2          number of cases, $7E:01F3 number passed
; On the screen case n is a cell in row n / 8, column n mod 8: green when
; it passed, red when it failed.
;
; Sections, in file order: Case macros; Main CPU; SA-1; Conversion sources and
; what each case observes.
KVL_CART_TYPE = $35   ; SA-1 with save RAM
KVL_SRAM_SIZE = $03   ; 8 KiB BW-RAM
.include "header.inc"
.include "report_screen.inc"

.p816

NCASES   = 44
OBS      = $3000      ; I-RAM: eight observed bytes per case
DONE1    = $3200      ; $A5: the SA-1's own cases are done
CMD      = $3201      ; command from the main CPU
ACK      = $3202      ; last command served
TCOUNT   = $3204      ; timer IRQs taken
XCOUNT   = $3205      ; other SA-1 IRQs taken
CMDSAVE  = $3206
TSTAT    = $3208      ; $2301 in the timer handler
TLATCH   = $3209      ; $2302-$2305 latched there (4 bytes)
TAFTER   = $320D      ; $2301 after the handler cleared the flag
XSTAT    = $320E      ; $2301 in the handler of other SA-1 IRQs

VERDICT  = $0200      ; work RAM (bank $7E through bank 0's mirror)
SEEN     = $0300
MARK     = $01F0
CONVBUF  = $0800

C_MUL      = 0
C_DIV      = 1
C_DIVU     = 2
C_DIV0     = 3
C_SUM      = 4
C_SUMOVF   = 5
C_VBR      = 6        ; widths 1-16: cases 6-21
C_DMA_RI   = 22
C_DMA_RB   = 23
C_DMA_BI   = 24
C_DMA_IB   = 25
C_CC2_2    = 26
C_CC2_4    = 27
C_CC2_8    = 28
C_BMP4     = 29
C_BMP2     = 30
C_TIMER_H  = 31
C_TIMER_V  = 32
C_CC1_2    = 33
C_CC1_4    = 34
C_CC1_8    = 35
C_MSG_IRQ  = 36
C_MSG_NMI  = 37
C_MSG_MAIN = 38
C_VEC_READ = 39
C_VEC_TAKE = 40
C_DMA_IRQ  = 41
C_CONV_IRQ = 42
C_TIMER_L  = 43

.define O(n, k) OBS + (n) * 8 + (k)

; ---------------------------------------------------------------------------
; Case macros.

; One arithmetic operation: $2251-$2254 (the last write starts it), then
; the few cycles the unit takes before the result is read.
.macro ARITH m16, v16
  SET $2251, <(m16)
  SET $2252, >(m16)
  SET $2253, <(v16)
  SET $2254, >(v16)
  nop
  nop
  nop
.endmacro

.macro RESULT n, k, count
  .repeat count, i
    lda $2306 + i
    sta O((n), (k) + i)
  .endrepeat
.endmacro

.macro VBR_ADDR
  SET $2259, <vbr_data
  SET $225A, >vbr_data
  SET $225B, ^vbr_data
.endmacro

; Bit reader of width w: fixed mode steps by writes of $2258, auto mode by
; reads of $230D.
.macro VBR_CASE n, w
  VBR_ADDR
  SET $2258, (w) & 15           ; fixed mode: one step now
  lda $230C
  sta O((n), 0)
  lda $230D
  sta O((n), 1)
  SET $2258, (w) & 15
  lda $230C
  sta O((n), 2)
  lda $230D
  sta O((n), 3)
  VBR_ADDR
  SET $2258, $80 | ((w) & 15)   ; auto mode: no step on the write
  lda $230C
  lda $230D                     ; bits 0.., then a step
  lda $230C
  sta O((n), 4)
  lda $230D
  sta O((n), 5)
  lda $230C
  lda $230D
  lda $230C
  sta O((n), 6)
  lda $230D
  sta O((n), 7)
.endmacro

; The converted bytes observed: planes 0-3 of rows 0 and 1 (4 bits), planes
; 0-7 of row 0 (8 bits).
.macro PICK4 src, n
  .repeat 8, i
    lda src + ((i & 1) + (i & 2) * 8 + (i & 4) / 2)
    sta O((n), i)
  .endrepeat
.endmacro

.macro PICK8 src, n
  .repeat 8, i
    lda src + ((i & 1) + (i / 2) * 16)
    sta O((n), i)
  .endrepeat
.endmacro

.segment "CODE"

; ---------------------------------------------------------------------------
; Main CPU

.a8
.i16
reset:
  kvl_native_start
  stz $4200
  stz $2201
  lda #$80
  sta $2226            ; main-CPU BW-RAM writes on
  lda #$FF
  sta $2229            ; main-CPU I-RAM writes on
  stz $2224            ; main-CPU BW-RAM block 0
  stz DONE1
  stz CMD
  stz ACK
  ldx #$0000
@clrwram:
  stz VERDICT,x
  stz SEEN,x
  stz SEEN + $100,x
  inx
  cpx #$0100
  bne @clrwram
  stz MARK
  stz MARK + 1
  ; the bitmaps character conversion 1 reads, at BW-RAM $1000
  ldx #$0000
@bm:
  lda #$00
  sta f:$401000,x
  inx
  cpx #$0040
  bne @bm
  SET $2203, <sa1_entry
  SET $2204, >sa1_entry
  SET $2205, <sa1_nmi
  SET $2206, >sa1_nmi
  SET $2207, <sa1_irq
  SET $2208, >sa1_irq
  stz $2200            ; the SA-1 leaves reset
@wait1:
  lda DONE1
  cmp #$A5
  bne @wait1

  ; character conversion type 1 at 2, 4 and 8 bits per pixel
  ldx #$0000
@cp2:
  lda bm2,x
  sta f:$401000,x
  inx
  cpx #16
  bne @cp2
  lda #1
  jsr command
  lda $2300
  and #$20
  sta O(C_CC1_2, 6)     ; conversion IRQ flag raised by the start
  ldx #16
  jsr conv_read
  SET $2231, $82       ; conversion end, 2 bits per pixel
  SET $2202, $20
  lda $2300
  and #$20
  sta O(C_CC1_2, 7)
  ldx #$0000
@o2:
  lda CONVBUF,x
  sta O(C_CC1_2, 0),x
  inx
  cpx #6
  bne @o2

  ldx #$0000
@cp4:
  lda bm4,x
  sta f:$401000,x
  inx
  cpx #32
  bne @cp4
  lda #2
  jsr command
  ldx #32
  jsr conv_read
  SET $2231, $81
  SET $2202, $20
  PICK4 CONVBUF, C_CC1_4

  ldx #$0000
@cp8:
  lda bm8,x
  sta f:$401000,x
  inx
  cpx #8
  bne @cp8
  lda #3
  jsr command
  ldx #64
  jsr conv_read
  SET $2231, $80
  SET $2202, $20
  PICK8 CONVBUF, C_CC1_8

  ; messages and interrupts, main CPU to SA-1: IRQ with message 9, then
  ; NMI with message 6
  SET $2200, $89
  ldx #$0000
@wi:
  lda O(C_MSG_IRQ, 2)
  bne @wi_done
  dex
  bne @wi
@wi_done:
  SET $2200, $16
  ldx #$0000
@wn:
  lda O(C_MSG_NMI, 2)
  bne @wn_done
  dex
  bne @wn
@wn_done:
  stz $2200

  ; SA-1 to main CPU: IRQ with message 3
  SET $2201, $80
  cli
  lda #4
  jsr command
  ldx #$0000
@wm:
  lda O(C_MSG_MAIN, 2)
  bne @wm_done
  dex
  bne @wm
@wm_done:
  sei
  stz $2201

  ; the main CPU's vectors as the SA-1 substitutes them
  lda #5
  jsr command
  lda $FFEA
  sta O(C_VEC_READ, 0)
  lda $FFEB
  sta O(C_VEC_READ, 1)
  lda $FFEE
  sta O(C_VEC_READ, 2)
  lda $FFEF
  sta O(C_VEC_READ, 3)
  lda $FFEC
  sta O(C_VEC_READ, 4)
  lda $FFED
  sta O(C_VEC_READ, 5)
  lda $2300
  sta O(C_VEC_READ, 6)
  ; and taken: an NMI at the next V-blank, an IRQ from the SA-1
  lda $4210
  SET $4200, $80
  ldy #$0004
@wvn:
  ldx #$0000
@wvn1:
  lda O(C_VEC_TAKE, 0)
  bne @wvn_done
  dex
  bne @wvn1
  dey
  bne @wvn
@wvn_done:
  stz $4200
  SET $2201, $80
  cli
  lda #6
  jsr command
  ldx #$0000
@wvi:
  lda O(C_VEC_TAKE, 2)
  bne @wvi_done
  dex
  bne @wvi
@wvi_done:
  sei
  stz $2201
  lda #7
  jsr command

  ; the conversion IRQ taken by the main CPU
  ldx #$0000
@cpi:
  lda bm2,x
  sta f:$401000,x
  inx
  cpx #16
  bne @cpi
  SET $2201, $20
  cli
  lda #1
  jsr command
  ldx #$0000
@wci:
  lda O(C_CONV_IRQ, 2)
  bne @wci_done
  dex
  bne @wci
@wci_done:
  sei
  stz $2201
  SET $2231, $82

  ; judge every case
  ldx #$0000
@ok:
  lda #$01
  sta VERDICT,x
  inx
  cpx #NCASES
  bne @ok
  ldx #$0000
@cmp:
  lda OBS,x
  sta SEEN,x
  cmp expected,x
  beq @same
  rep #$20
  .a16
  txa
  lsr a
  lsr a
  lsr a
  tay
  sep #$20
  .a8
  lda #$FF
  sta VERDICT,y
@same:
  inx
  cpx #NCASES * 8
  bne @cmp
  ldx #$0000
  ldy #$0000
@count:
  lda VERDICT,x
  cmp #$01
  bne @count_next
  iny
@count_next:
  inx
  cpx #NCASES
  bne @count
  REPORT_DONE

; A = command; returns once the SA-1 has served it.
command:
  sta CMD
@w:
  cmp ACK
  bne @w
  rts

; Reads X bytes of BW-RAM from $40:1000 into CONVBUF.
conv_read:
  stx CONVBUF + $100
  ldx #$0000
@r:
  lda f:$401000,x
  sta CONVBUF,x
  inx
  cpx CONVBUF + $100
  bne @r
  rts

; The verdicts on BG1 (mode 0): tile 1 is colour 1 (green), tile 2 colour 2
; (red); case n fills two tiles at row 4 + 2 (n / 8), column 2 + 3 (n mod 8).
draw:
  REPORT_SCREEN_TILES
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
@cell:
  rep #$20
  .a16
  txa
  and #$0007
  sta CONVBUF
  asl a
  clc
  adc CONVBUF          ; 3 (n mod 8)
  sta CONVBUF
  txa
  and #$00F8
  asl a
  asl a
  asl a                ; 64 (n / 8): two rows of 32 words
  clc
  adc CONVBUF
  adc #$0482           ; the map at $0400, row 4, column 2
  sta CONVBUF
  sep #$20
  .a8
  lda CONVBUF
  sta $2116
  lda CONVBUF + 1
  sta $2117
  lda VERDICT,x
  cmp #$01
  beq @green
  lda #2
  bra @put
@green:
  lda #1
@put:
  sta $2118
  stz $2119
  sta $2118
  stz $2119
  inx
  cpx #NCASES
  bne @cell
  stz $2121
  ldx #$0000
@pal:
  lda palette,x
  sta $2122
  inx
  cpx #6
  bne @pal
  SET $2100, $0F
  rts

nmi:
  pha
  lda $4210
  inc O(C_VEC_TAKE, 1)
  pla
  rti

irq:
  pha
  lda $2300
  bit #$20
  beq @message
  sta O(C_CONV_IRQ, 0)
  SET $2202, $20
  lda $2300
  sta O(C_CONV_IRQ, 1)
  inc O(C_CONV_IRQ, 2)
  pla
  rti
@message:
  sta O(C_MSG_MAIN, 0)
  SET $2202, $80
  lda $2300
  sta O(C_MSG_MAIN, 1)
  inc O(C_MSG_MAIN, 2)
  pla
  rti

alt_nmi:
  pha
  lda $4210
  stz $4200
  inc O(C_VEC_TAKE, 0)
  pla
  rti

alt_irq:
  pha
  SET $2202, $80
  inc O(C_VEC_TAKE, 2)
  pla
  rti

; ---------------------------------------------------------------------------
; SA-1

sa1_entry:
  clc
  xce
  rep #$10
  .i16
  sep #$20
  .a8
  ldx #$07FF           ; stack at the top of I-RAM
  txs
  SET $222A, $FF       ; SA-1 I-RAM writes on
  SET $2227, $80       ; SA-1 BW-RAM writes on
  stz $2225
  stz $223F
  stz $2230
  stz $220A
  stz $2210
  ldx #$0000
@clr:
  stz OBS,x
  stz $3400,x
  stz $3500,x
  inx
  cpx #$0100
  bne @clr
  ldx #$0000
@clr2:
  stz OBS + $100,x
  inx
  cpx #$0100
  bne @clr2

  ; signed multiply: $1234 x -256, -32768 x -32768
  stz $2250
  ARITH $1234, $FF00
  RESULT C_MUL, 0, 4
  ARITH $8000, $8000
  RESULT C_MUL, 4, 4

  ; divide: signed dividend, unsigned divisor; quotient then remainder
  SET $2250, $01
  ARITH $FFF9, 2       ; -7 / 2
  RESULT C_DIV, 0, 4
  ARITH 1000, 7
  RESULT C_DIV, 4, 4
  ARITH 30000, 40000
  RESULT C_DIVU, 0, 4
  ARITH $FFFF, $FFFF   ; -1 / 65535
  RESULT C_DIVU, 4, 4

  ; divide by zero, after a product left in the result
  stz $2250
  ARITH 3, 5
  SET $2250, $01
  ARITH 1234, 0
  RESULT C_DIV0, 0, 5

  ; cumulative sum: 100 x 200 + 300 x 400 + -5 x 7
  SET $2250, $02       ; cumulative, result cleared
  ARITH 100, 200
  ARITH 300, 400
  ARITH $FFFB, 7
  RESULT C_SUM, 0, 5
  lda $230B
  sta O(C_SUM, 5)

  ; cumulative overflow: 1024 x 32767^2 fits in 40 bits, 1025 do not
  SET $2250, $02
  SET $2251, $FF
  SET $2252, $7F
  ldx #1024
@sum:
  SET $2253, $FF
  SET $2254, $7F
  dex
  bne @sum
  nop
  nop
  nop
  lda $230B
  sta O(C_SUMOVF, 0)
  SET $2253, $FF
  SET $2254, $7F
  nop
  nop
  nop
  RESULT C_SUMOVF, 1, 5
  lda $230B
  sta O(C_SUMOVF, 6)
  stz $2250

  ; variable-length bit reader, every width
  .repeat 16, w
    VBR_CASE C_VBR + w, w + 1
  .endrepeat

  ; normal DMA: ROM to I-RAM
  SET $220B, $20
  lda #$EE
  sta $3410
  SET $2230, $80       ; enabled, ROM to I-RAM
  SET $2232, <dma_src
  SET $2233, >dma_src
  SET $2234, ^dma_src
  SET $2238, 16
  stz $2239
  SET $2235, $00
  SET $2236, $34       ; I-RAM $3400: starts
  ldx #$3400
  ldy #C_DMA_RI * 8
  jsr dma_seen_iram

  ; ROM to BW-RAM
  SET $220B, $20
  ldx #$0000
@bwclr:
  lda #$00
  sta f:$400100,x
  sta f:$400200,x
  inx
  cpx #16
  bne @bwclr
  lda #$EE
  sta f:$400110
  sta f:$400210
  SET $2230, $84       ; enabled, ROM to BW-RAM
  SET $2232, <dma_src
  SET $2233, >dma_src
  SET $2234, ^dma_src
  SET $2238, 16
  stz $2239
  SET $2235, $00
  SET $2236, $01
  SET $2237, $40       ; BW-RAM $40:0100: starts
  lda f:$400100
  sta O(C_DMA_RB, 0)
  lda f:$400101
  sta O(C_DMA_RB, 1)
  lda f:$40010E
  sta O(C_DMA_RB, 2)
  lda f:$40010F
  sta O(C_DMA_RB, 3)
  lda f:$400110
  sta O(C_DMA_RB, 4)
  lda $2301
  and #$20
  sta O(C_DMA_RB, 5)
  SET $220B, $20
  lda $2301
  and #$20
  sta O(C_DMA_RB, 6)

  ; BW-RAM to I-RAM
  lda #$EE
  sta $3430
  SET $2230, $81       ; enabled, BW-RAM to I-RAM
  SET $2232, $00
  SET $2233, $01
  SET $2234, $40       ; BW-RAM $40:0100
  SET $2238, 16
  stz $2239
  SET $2235, $20
  SET $2236, $34       ; I-RAM $3420: starts
  ldx #$3420
  ldy #C_DMA_BI * 8
  jsr dma_seen_iram

  ; I-RAM to BW-RAM
  SET $2230, $86       ; enabled, I-RAM to BW-RAM
  SET $2232, $00
  SET $2233, $34
  SET $2234, $00       ; I-RAM $3400
  SET $2238, 16
  stz $2239
  SET $2235, $00
  SET $2236, $02
  SET $2237, $40       ; BW-RAM $40:0200: starts
  lda f:$400200
  sta O(C_DMA_IB, 0)
  lda f:$400201
  sta O(C_DMA_IB, 1)
  lda f:$40020E
  sta O(C_DMA_IB, 2)
  lda f:$40020F
  sta O(C_DMA_IB, 3)
  lda f:$400210
  sta O(C_DMA_IB, 4)
  lda $2301
  and #$20
  sta O(C_DMA_IB, 5)
  SET $220B, $20
  lda $2301
  and #$20
  sta O(C_DMA_IB, 6)
  stz $2230

  ; the DMA IRQ taken by the SA-1
  SET $220B, $20
  stz XCOUNT
  SET $220A, $20       ; DMA IRQ enabled
  SET $2230, $80
  SET $2232, <dma_src
  SET $2233, >dma_src
  SET $2234, ^dma_src
  SET $2238, 4
  stz $2239
  SET $2235, $40
  SET $2236, $34       ; I-RAM $3440: starts
  cli
  ldx #$1000
@wdma:
  lda XCOUNT
  bne @wdma_done
  dex
  bne @wdma
@wdma_done:
  sei
  stz $220A
  stz $2230
  lda XCOUNT
  sta O(C_DMA_IRQ, 0)
  lda XSTAT
  and #$20
  sta O(C_DMA_IRQ, 1)
  lda $2301
  and #$20
  sta O(C_DMA_IRQ, 2)
  lda $3443
  sta O(C_DMA_IRQ, 3)

  ; character conversion type 2: rows from the bitmap register file
  lda #$02
  jsr conv2_start
  ldx #$0000
@c2a:
  lda px2,x
  sta $2240,x
  inx
  cpx #16
  bne @c2a
  ldx #$0000
@c2b:
  lda $3500,x
  sta O(C_CC2_2, 0),x
  inx
  cpx #5
  bne @c2b

  lda #$01
  jsr conv2_start
  ldx #$0000
@c4a:
  lda px4,x
  sta $2240,x
  inx
  cpx #16
  bne @c4a
  PICK4 $3500, C_CC2_4

  lda #$00
  jsr conv2_start
  ldx #$0000
@c8a:
  lda bm8,x
  sta $2240,x
  inx
  cpx #8
  bne @c8a
  PICK8 $3500, C_CC2_8
  stz $2230

  ; BW-RAM bitmap view, 4 bits per pixel
  stz $223F
  lda #$00
  sta f:$400000
  sta f:$400001
  SET f:$600000, $0A
  SET f:$600001, $05
  SET f:$600003, $FC     ; only the low four bits land
  lda f:$400000
  sta O(C_BMP4, 0)
  lda f:$400001
  sta O(C_BMP4, 1)
  lda f:$600000
  sta O(C_BMP4, 2)
  lda f:$600001
  sta O(C_BMP4, 3)
  lda f:$600003
  sta O(C_BMP4, 4)
  lda f:$600002
  sta O(C_BMP4, 5)
  SET $2225, $80       ; the $6000 window as bitmap, block 0
  SET $6002, $07
  lda f:$400001
  sta O(C_BMP4, 6)
  lda $6003
  sta O(C_BMP4, 7)
  stz $2225

  ; 2 bits per pixel
  SET $223F, $80
  lda #$00
  sta f:$400010
  sta f:$400011
  SET f:$600040, $01
  SET f:$600041, $02
  SET f:$600042, $03
  SET f:$600043, $FE     ; only the low two bits land
  lda f:$400010
  sta O(C_BMP2, 0)
  lda f:$600040
  sta O(C_BMP2, 1)
  lda f:$600041
  sta O(C_BMP2, 2)
  lda f:$600042
  sta O(C_BMP2, 3)
  lda f:$600043
  sta O(C_BMP2, 4)
  SET $2225, $80
  SET $6044, $03
  lda f:$400011
  sta O(C_BMP2, 5)
  lda $6044
  sta O(C_BMP2, 6)
  stz $2225
  stz $223F

  ; H/V timer: an H IRQ at dot 100, then a V IRQ at line 2
  SET $2212, 100
  stz $2213
  stz $2214
  stz $2215
  lda #$01
  ldy #C_TIMER_H * 8
  jsr timer_case
  lda $320A            ; latched H / 4 within 100..163
  bne @th_late
  lda $3209
  cmp #100
  bcc @th_late
  cmp #164
  bcs @th_late
  lda #$01
  sta O(C_TIMER_H, 4)
@th_late:
  SET $2212, 0
  SET $2214, 2
  lda #$02
  ldy #C_TIMER_V * 8
  jsr timer_case
  lda $320A            ; latched H / 4 below 64: the start of the line
  bne @tv_late
  lda $3209
  cmp #64
  bcs @tv_late
  lda #$01
  sta O(C_TIMER_V, 4)
@tv_late:
  ; linear mode: an H IRQ at dot 400, past the end of an H/V line
  SET $2212, <400
  SET $2213, >400
  stz $2214
  lda #$81
  ldy #C_TIMER_L * 8
  jsr timer_case
  lda $320A            ; latched H / 4 within 400..463
  cmp #$01
  bne @tl_late
  lda $3209
  cmp #$90
  bcc @tl_late
  cmp #$D0
  bcs @tl_late
  lda #$01
  sta O(C_TIMER_L, 4)
@tl_late:

  ; serve the main CPU
  SET DONE1, $A5
  SET $220A, $90       ; IRQ and NMI from the main CPU
  cli
@cmd:
  lda CMD
  beq @cmd
  sta CMDSAVE
  stz CMD
  cmp #4
  bcs @not_conv
  eor #$03             ; 1, 2, 3: depth code 2, 1, 0
  jsr conv1_start
  bra @served
@not_conv:
  cmp #4
  bne @c5
  SET $2209, $83       ; IRQ to the main CPU, message 3
  bra @served
@c5:
  cmp #5
  bne @c6
  SET $220C, <alt_nmi
  SET $220D, >alt_nmi
  SET $220E, <alt_irq
  SET $220F, >alt_irq
  SET $2209, $50       ; both vector selects
  bra @served
@c6:
  cmp #6
  bne @c7
  SET $2209, $D0       ; IRQ to the main CPU through its substituted vector
  bra @served
@c7:
  stz $2209
@served:
  lda CMDSAVE
  sta ACK
  bra @cmd

; X = I-RAM destination, Y = observation offset: five bytes of the copy and
; the DMA IRQ flag before and after it is cleared.
dma_seen_iram:
  lda 0,x
  sta OBS,y
  lda 1,x
  sta OBS + 1,y
  lda 14,x
  sta OBS + 2,y
  lda 15,x
  sta OBS + 3,y
  lda 16,x
  sta OBS + 4,y
  lda $2301
  and #$20
  sta OBS + 5,y
  SET $220B, $20
  lda $2301
  and #$20
  sta OBS + 6,y
  rts

; A = depth code: conversion type 2 into I-RAM $3500, row counter at 0.
conv2_start:
  stz $2230
  pha
  SET $2230, $A0       ; enabled, character conversion, type 2
  pla
  sta $2231
  SET $2235, $00
  SET $2236, $35
  rts

; A = depth code: conversion type 1 of BW-RAM $40:1000 into I-RAM $3600.
conv1_start:
  stz $2230
  pha
  SET $2230, $B0       ; enabled, character conversion, type 1
  pla
  sta $2231            ; one character wide
  SET $2232, $00
  SET $2233, $10
  SET $2234, $40
  SET $2235, $00
  SET $2236, $36       ; starts
  rts

; A = $2210 value, Y = observation offset. Runs the timer from 0 until its
; IRQ, which the handler takes once.
timer_case:
  pha
  stz $2210
  SET $220B, $40
  stz TCOUNT
  SET $220A, $40       ; timer IRQ enabled
  stz $2211            ; H = V = 0
  pla
  sta $2210
  cli
  ldx #$0000
@w:
  lda TCOUNT
  bne @got
  dex
  bne @w
@got:
  sei
  stz $2210
  stz $220A
  lda TSTAT
  and #$40
  sta OBS,y
  lda TAFTER
  and #$40
  sta OBS + 1,y
  lda TLATCH + 2
  sta OBS + 2,y
  lda TLATCH + 3
  sta OBS + 3,y
  lda TCOUNT
  sta OBS + 5,y
  rts

sa1_irq:
  pha
  lda $2301
  bit #$40
  beq @not_timer
  sta TSTAT
  lda $2302            ; latches H and V
  sta TLATCH
  lda $2303
  sta TLATCH + 1
  lda $2304
  sta TLATCH + 2
  lda $2305
  sta TLATCH + 3
  SET $220B, $40
  stz $2210
  lda $2301
  sta TAFTER
  inc TCOUNT
  pla
  rti
@not_timer:
  bit #$80
  beq @other
  sta O(C_MSG_IRQ, 0)
  SET $220B, $80
  lda $2301
  sta O(C_MSG_IRQ, 1)
  inc O(C_MSG_IRQ, 2)
  pla
  rti
@other:
  sta XSTAT
  SET $220B, $E0
  inc XCOUNT
  pla
  rti

sa1_nmi:
  pha
  lda $2301
  sta O(C_MSG_NMI, 0)
  SET $220B, $10
  lda $2301
  sta O(C_MSG_NMI, 1)
  inc O(C_MSG_NMI, 2)
  pla
  rti

.segment "RODATA"

vbr_data:
  .byte $A5, $3C, $F0, $0F, $77, $12, $C9, $5E, $81, $E4, $3B, $6D

dma_src:
  .byte $01, $02, $03, $04, $05, $06, $07, $08, $09, $0A, $0B, $0C, $0D, $0E, $0F, $10, $99

; ---------------------------------------------------------------------------
; Conversion sources and what each case observes.

; Character conversion sources. Type 1 reads packed pixels from BW-RAM, one
; row of a character every 8 / bpp bytes: row 0 pixels 0,1,2,3,0,1,2,3 and
; row 1 all 3 (2 bits), rows 0-1 pixels 0-15 (4 bits), row 0 pixel k = 1 << k
; (8 bits).
bm2:
  .byte $E4, $E4, $FF, $FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
bm4:
  .byte $10, $32, $54, $76, $98, $BA, $DC, $FE
  .res 24, 0
bm8:
  .byte $01, $02, $04, $08, $10, $20, $40, $80
; Type 2 takes one pixel a byte from the register file, two rows.
px2:
  .byte 0, 1, 2, 3, 0, 1, 2, 3, 3, 3, 3, 3, 0, 0, 0, 0
px4:
  .byte 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
tiles:
  .word 0, 0, 0, 0, 0, 0, 0, 0
  .word $00FF, $00FF, $00FF, $00FF, $00FF, $00FF, $00FF, $00FF
  .word $FF00, $FF00, $FF00, $FF00, $FF00, $FF00, $FF00, $FF00
palette:
  .word $0000, $03E0, $001F

; What the documentation says each case observes.
expected:
  ; 0 signed multiply: $FFEDCC00, $40000000
  .byte $00, $CC, $ED, $FF, $00, $00, $00, $40
  ; 1 divide: -7 / 2 = -4 rem 1, 1000 / 7 = 142 rem 6
  .byte $FC, $FF, $01, $00, $8E, $00, $06, $00
  ; 2 divisor unsigned: 30000 / 40000 = 0 rem 30000, -1 / 65535 = -1 rem 65534
  .byte $00, $00, $30, $75, $FF, $FF, $FE, $FF
  ; 3 divide by zero: result 0
  .byte $00, $00, $00, $00, $00, $00, $00, $00
  ; 4 cumulative sum 139965, no overflow
  .byte $BD, $22, $02, $00, $00, $00, $00, $00
  ; 5 overflow clear after 1024 terms; 1025 terms wrap to $003BFF0401, flag set
  .byte $00, $01, $04, $FF, $3B, $00, $80, $00
  ; 6-21 bit reader, widths 1-16: fixed mode after one and two steps, auto
  ; mode after one and three steps
  .byte $52,$1E, $29,$0F, $52,$1E, $94,$07
  .byte $29,$0F, $CA,$03, $29,$0F, $F2,$C0
  .byte $94,$07, $F2,$C0, $94,$07, $1E,$F8
  .byte $CA,$03, $3C,$F0, $CA,$03, $03,$FF
  .byte $E5,$81, $0F,$FC, $E5,$81, $E0,$1F
  .byte $F2,$C0, $03,$FF, $F2,$C0, $FC,$C3
  .byte $79,$E0, $C0,$3F, $79,$E0, $7F,$B8
  .byte $3C,$F0, $F0,$0F, $3C,$F0, $0F,$77
  .byte $1E,$F8, $FC,$C3, $1E,$F8, $E1,$4E
  .byte $0F,$FC, $FF,$70, $0F,$FC, $DC,$49
  .byte $07,$FE, $3F,$DC, $07,$FE, $3B,$89
  .byte $03,$FF, $0F,$77, $03,$FF, $27,$91
  .byte $81,$7F, $C3,$9D, $81,$7F, $24,$92
  .byte $C0,$3F, $70,$27, $C0,$3F, $44,$B2
  .byte $E0,$1F, $DC,$49, $E0,$1F, $48,$F6
  .byte $F0,$0F, $77,$12, $F0,$0F, $C9,$5E
  ; 22-25 normal DMA: first two, last two and the next byte; DMA IRQ flag
  ; set, then cleared
  .byte $01, $02, $0F, $10, $EE, $20, $00, $00
  .byte $01, $02, $0F, $10, $EE, $20, $00, $00
  .byte $01, $02, $0F, $10, $EE, $20, $00, $00
  .byte $01, $02, $0F, $10, $EE, $20, $00, $00
  ; 26 conversion type 2, 2 bits: rows 0 and 1, the next byte
  .byte $55, $33, $F0, $F0, $00, $00, $00, $00
  ; 27 4 bits: planes 0-3 of rows 0 and 1
  .byte $55, $33, $0F, $00, $55, $33, $0F, $FF
  ; 28 8 bits: planes 0-7 of row 0
  .byte $80, $40, $20, $10, $08, $04, $02, $01
  ; 29 bitmap view, 4 bits
  .byte $5A, $C0, $0A, $05, $0C, $00, $C7, $0C
  ; 30 bitmap view, 2 bits
  .byte $B9, $01, $02, $03, $02, $03, $03, $00
  ; 31 H timer IRQ: flag in the handler, cleared, V 0, H in range, one IRQ
  .byte $40, $00, $00, $00, $01, $01, $00, $00
  ; 32 V timer IRQ: V 2 at the start of the line
  .byte $40, $00, $02, $00, $01, $01, $00, $00
  ; 33 conversion type 1, 2 bits: rows 0-2 of the character, the conversion
  ; IRQ flag raised by the start and cleared by $2202
  .byte $55, $33, $FF, $FF, $00, $00, $20, $00
  ; 34 4 bits
  .byte $55, $33, $0F, $00, $55, $33, $0F, $FF
  ; 35 8 bits
  .byte $80, $40, $20, $10, $08, $04, $02, $01
  ; 36 IRQ with message 9 to the SA-1: $2301 before and after the clear, one
  .byte $89, $09, $01, $00, $00, $00, $00, $00
  ; 37 NMI with message 6 to the SA-1
  .byte $16, $06, $01, $00, $00, $00, $00, $00
  ; 38 IRQ with message 3 to the main CPU: $2300 before and after the clear
  .byte $83, $03, $01, $00, $00, $00, $00, $00
  ; 39 vector selects: NMI and IRQ vectors from $220C-$220F, $FFEC from ROM,
  ; $2300 with both select bits
  .byte <alt_nmi, >alt_nmi, <alt_irq, >alt_irq, <kvl_halt, >kvl_halt, $50, $00
  ; 40 the substituted vectors taken: one NMI and one IRQ, none through ROM's
  .byte $01, $00, $01, $00, $00, $00, $00, $00
  ; 41 the DMA IRQ taken by the SA-1: one, its flag in the handler, cleared,
  ; the last byte copied
  .byte $01, $20, $00, $04, $00, $00, $00, $00
  ; 42 the conversion IRQ taken by the main CPU: $2300 before and after the
  ; clear, one
  .byte $20, $00, $01, $00, $00, $00, $00, $00
  ; 43 linear timer: an H IRQ at dot 400 on line 0
  .byte $40, $00, $00, $00, $01, $01, $00, $00

  kvl_header "KVL SA1 CONFORM", reset, nmi, irq
