; Pad echo test cartridge: shows player 1's pad in work RAM and on screen.
;   $7E:0000 = $01 once the program has started.
;   $7E:0010-0011 = $4218-$4219 of the last auto-joypad read (A is bit 7 of
;   $0010), rewritten every frame.
;   $7E:0012 = $01 from the first frame A was held on, and the backdrop turns
;   from blue to green for good.
.p816
.smart
.include "header.inc"

.segment "CODE"
reset:
  kvl_native_start
  lda #$80
  sta $2100           ; forced blank while the palette is set
  stz $2121
  stz $2122
  lda #$7C
  sta $2122           ; backdrop blue (BGR555 $7C00)
  stz $212C           ; no layers: the backdrop fills the screen
  lda #$0F
  sta $2100           ; display on
  lda #$00
  sta f:$7E0012
  lda #$01
  sta $4200           ; auto-joypad read, no NMI
  sta f:$7E0000
frame:
@to_vblank:
  lda $4212
  bpl @to_vblank
@reading:
  lda $4212
  and #$01
  bne @reading
  lda $4218
  sta f:$7E0010
  lda $4219
  sta f:$7E0011
  lda f:$7E0010
  bpl @out_of_vblank  ; A not held
  lda #$01
  sta f:$7E0012
  stz $2121
  lda #$E0
  sta $2122
  lda #$03
  sta $2122           ; backdrop green ($03E0)
@out_of_vblank:
  lda $4212
  bmi @out_of_vblank
  bra frame

nmi:
  rti
irq:
  rti

kvl_header "KORVALEN PAD ECHO", reset, nmi, irq
