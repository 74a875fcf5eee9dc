; MSU-1 video cartridge: seeks the data file to offset 0 and streams its first
; 512 bytes into VRAM word 0 onwards by one DMA from the data port ($00:2001,
; fixed A address, $2118/$2119), as MSU-1 video cartridges fetch their
; pictures; then reads the next data byte with the CPU.
;   $7E:0000  the byte read at $2001 after the DMA (data offset 512)
;   $7E:000F  $AA once everything above is stored
.p816
.smart
.include "header.inc"

.segment "CODE"
reset:
  sei
  clc
  xce
  rep #$30
  ldx #$1FFF
  txs
  lda #$0000
  tcd
  sep #$20
  lda #$00
  pha
  plb

  lda #$80
  sta a:$2100        ; forced blank
  sta a:$2115        ; VRAM address steps after the high byte
  stz a:$2116
  stz a:$2117

  stz a:$2000        ; seek to offset 0
  stz a:$2001
  stz a:$2002
  stz a:$2003

  lda #$09           ; A to B, fixed A address, two registers
  sta a:$4300
  lda #$18
  sta a:$4301
  lda #$01
  sta a:$4302
  lda #$20
  sta a:$4303
  lda #$00
  sta a:$4304
  stz a:$4305        ; 512 bytes
  lda #$02
  sta a:$4306
  lda #$01
  sta a:$420B

  lda a:$2001
  sta f:$7E0000

  lda #$AA
  sta f:$7E000F
done:
  bra done

nmi:
  rti
irq:
  rti

kvl_header "KORVALEN TEST MSUV", reset, nmi, irq
