; Bank 01 of the reconstructed guest image, $E9F0-$EBFF: the step tables of
; the step sequences and the request step between them. Each table entry is
; the handler of one step index (entry n for index 2n); the table at $EAD5
; is the last 34 entries of the one at $EA2F.

.include "guest.inc"

.segment "GUEST01E9"
.org $E9F0
.a8
.i16

; The sequence of $01:B25B: 27 steps.
  at $E9F0
  .word $DFB4, $E27B, $E39D, $E303, $E39D, $E303, $E39D, $E303
  .word $E39D, $E303, $E3AF, $E303, $E3C5, $B279, $B28E, $E303
  .word $E3AF, $E303, $E3D1, $E303, $E3D1, $E303, $E3D1, $E303
  .word $E3D1, $E303, $B321

; Request step (entry 115 of $EA2F, 32 of $EAD5): the second VRAM transfer
; request from block $0F of $D7BC's list, then the next step.
  named $EA26
  ldx #$000F
  named $EA29
  jsr $D7BC
  named $EA2C
  jmp $C784

; The sequence of $01:B661: 117 steps; from entry 83 on it is the sequence
; of $01:B6A9 at $EAD5.
  named $EA2F
  .word $B666, $E2BF, $E39D, $E303, $E39D, $E303, $E39D, $E303
  .word $E39D, $E303, $E47B, $E303, $E494, $E303, $E4AD, $E303
  .word $E4C1, $B2DB, $E4AD, $E303, $E494, $E303, $E47B, $E303
  .word $E3D1, $E303, $E3E6, $E303, $E3D1, $E303, $E3D1, $E303
  .word $B361, $E4CC, $E303, $E4E0, $E303, $E4F1, $E303, $E505
  .word $E303, $E51B, $E303, $E531, $E303, $E556, $B2DB, $E531
  .word $E303, $E51B, $E303, $E505, $E303, $E4F1, $E303, $E4E0
  .word $E303, $E4CC, $E303, $E3D1, $E303, $E580, $E303, $E3D1
  .word $E303, $E3D1, $E303, $B321, $E561, $E303, $E575, $B279
  .word $E561, $E303, $E3D1, $E303, $E3D1, $E303, $E3D1, $E303
  .word $E3D1, $E303, $B379
  named $EAD5
  .word $B6AE, $E2BF, $E39D, $E303, $E39D, $E303, $E39D, $E303
  .word $E39D, $E303, $E406, $E303, $E422, $E303, $E437, $E303
  .word $E467, $B6E3, $E437, $E303, $E422, $E303, $E406, $E303
  .word $E3D1, $E303, $E3D1, $E303, $E3D1, $E303, $E3D1, $E303
  .word $EA26, $B321
  named $EB19
; Test data (the player's ROM holds the real records): the two outline
; records (base word, then the top-left, bottom-left, top-right and
; bottom-right map addresses) that the record page set-up at $01:DDD8 draws
; through $01:CE0B, each a rectangle of the map at $7E:5000.
  .word $1800, $5104, $51C4, $510C, $51CC
  .word $1C00, $5204, $52C4, $520C, $52CC
