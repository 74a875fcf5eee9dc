; Bank 00 of the reconstructed guest image, $FFC0-$FFFF: the cartridge
; header (LoROM, 2 MiB, no coprocessor) and the vectors. The vectors point
; at a spin loop in the header's bank until a range reconstructs the
; handlers.
.p816
.segment "HEADER"
  .byte "KORVALEN GUEST IMAGE "  ; 21 bytes
  .byte $20                      ; map mode: LoROM
  .byte $02                      ; ROM and save RAM
  .byte $0B                      ; ROM size: 2^11 KiB = 2 MiB
  .byte $03                      ; save RAM: 8 KiB
  .byte $01                      ; region
  .byte $00                      ; licensee
  .byte $00                      ; version
  .word $0000                    ; checksum complement (unchecked)
  .word $FFFF                    ; checksum
spin:
  bra spin
.segment "VECTORS"
  ; native COP, BRK, ABORT, NMI, unused, IRQ
  .word spin, spin, spin, spin, spin, spin
  ; emulation: unused x2, COP, unused, ABORT, NMI, RESET, IRQ/BRK
  .word spin, spin, spin, spin, spin, spin, spin, spin
