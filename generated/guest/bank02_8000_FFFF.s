; Bank 02 of the reconstructed guest image, $8000-$FFFF (the whole bank):
; the block the boot streams to
; the sound processor's loader and the data the catalogue items name. No
; bytes of the game are known here: all of it is test data.

.include "guest.inc"

.segment "GUEST02"
.org $8000

; $02:8000: 4352 bytes the loader stores from the sound processor's $0200.
; The first 512 are 4-byte records, the first word the destination of
; catalogue item k.
  named $8000
.repeat $80, k
  .word $3000 + k * $100, $0000
.endrepeat

; $02:8200, run at the sound processor's $0400: the sound program. It
; acknowledges every new port-0 value (port 3 answers the byte at $13), logs
; each message (ports 0-3) from $2000 on ($10-$11 point past the last, the
; ring wraps at $F000), and after a message with ports 1-3 = $80, $80, $FE and
; two more messages goes back to the IPL.
  named $8200
  .byte $E4, $04              ; $0400  mov a,$04     (the loader's last counter)
  .byte $C4, $12              ; $0402  mov $12,a
  .byte $8F, $00, $10         ; $0404  mov $10,#$00
  .byte $8F, $20, $11         ; $0407  mov $11,#$20
  .byte $8F, $00, $14         ; $040A  mov $14,#0    (hand-back stage)
  .byte $E4, $F4              ; $040D  mov a,$f4
  .byte $64, $12              ; $040F  cmp a,$12
  .byte $F0, $FA              ; $0411  beq $040D
  .byte $C4, $12              ; $0413  mov $12,a
  .byte $FA, $F5, $15         ; $0415  mov $15,$f5
  .byte $FA, $F6, $16         ; $0418  mov $16,$f6
  .byte $FA, $F7, $17         ; $041B  mov $17,$f7
  .byte $8D, $00              ; $041E  mov y,#0
  .byte $E4, $12, $D7, $10, $FC ; $0420 mov a,$12; mov [$10]+y,a; inc y
  .byte $E4, $15, $D7, $10, $FC ; $0425
  .byte $E4, $16, $D7, $10, $FC ; $042A
  .byte $E4, $17, $D7, $10    ; $042F
  .byte $E4, $13, $C4, $F7    ; $0433  mov a,$13; mov $f7,a
  .byte $E4, $12, $C4, $F4    ; $0437  mov a,$12; mov $f4,a (acknowledge)
  .byte $E4, $10              ; $043B  mov a,$10
  .byte $60                   ; $043D  clrc
  .byte $88, $04              ; $043E  adc a,#4
  .byte $C4, $10              ; $0440  mov $10,a
  .byte $90, $0A              ; $0442  bcc $044E
  .byte $AB, $11              ; $0444  inc $11
  .byte $78, $F0, $11         ; $0446  cmp $11,#$f0
  .byte $D0, $03              ; $0449  bne $044E
  .byte $8F, $20, $11         ; $044B  mov $11,#$20
  .byte $E4, $14              ; $044E  mov a,$14
  .byte $F0, $0A              ; $0450  beq $045C
  .byte $BC                   ; $0452  inc a
  .byte $C4, $14              ; $0453  mov $14,a
  .byte $68, $03              ; $0455  cmp a,#3
  .byte $D0, $B4              ; $0457  bne $040D
  .byte $5F, $73, $04         ; $0459  jmp $0473
  .byte $78, $FE, $17         ; $045C  cmp $17,#$fe
  .byte $D0, $AC              ; $045F  bne $040D
  .byte $78, $80, $15         ; $0461  cmp $15,#$80
  .byte $D0, $A7              ; $0464  bne $040D
  .byte $78, $80, $16         ; $0466  cmp $16,#$80
  .byte $D0, $A2              ; $0469  bne $040D
  .byte $8F, $01, $14         ; $046B  mov $14,#1
  .byte $2F, $9D              ; $046E  bra $040D
  .byte $00, $00, $00         ; $0470
  .byte $8F, $80, $F1         ; $0473  mov $f1,#$80  (map the IPL)
  .byte $5F, $C0, $FF         ; $0476  jmp $ffc0
  named $8279

; The rest of the block: a pattern, so a test can tell every byte's place.
.repeat $9100 - $8279, i
  .byte <((i + $79) * 7 + $35)
.endrepeat
  named $9100

; $02:9100-$9FFF: the data of the catalogue items and direct entries.
.repeat $0F00, i
  .byte <(i * 13 + 7)
.endrepeat
