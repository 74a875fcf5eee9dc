; Bank 0D of the reconstructed guest image, $8000-$FFFF (the whole bank):
; the record flags bank 00 reads, the entry slots $801A, $802D, $8040,
; $8046 and $8058, the per-call step $EDB1 with $EDCF, the string builder
; $EDD6, the paced step $EE7D, the copy loop $EF1C and the word-block step
; $EF27, the line table builder $F4B5, the request handler $EA45,
; the state dispatcher $A17E with its states $A1A3-$A2B5 and their record
; routines $A25D and $A29B, the callees $E262 and $E267, the states and
; sub-state dispatchers $E63B-$E852 of the sequencer behind the slot $8061, the digit writers
; $E870 and $EED4, the tile map fills $ECAF-$EDB0, the exit $EDCC and the
; step states $EE51-$EE70, the byte-stream step $F058 with its commands
; $F08C, $F0A1 and $F0A7, the mode dispatcher $F0EB, the state dispatcher
; $F10A with its states $F127-$F210, the start of mode 1 at $F211, the
; tile row
; upload $F2B7 and the word fill $F358, the dispatcher on DP $1A at $F362
; with $F370, the ramp handlers $F376-$F4A0 and their tables, the double
; word store $F580, the fill-byte unpacker ($F87F-$FA68) with its loop
; entries $F8F7 and $F9C3 and its slots $8049-$8055, the slots $8043,
; $805B, $805E and $8061 with their routines $EC4F, $EAD4, $E998 and $E595,
; and stand-ins for the interpreter-only code at $A158 and $AB33.
;
; Sections, in file order: The entry slots; Upload sources, run lists and the
; string table; The state dispatcher $A17E and its states; Dispatcher words,
; descriptor and box records, command streams; The callees $E262 and $E267 and
; the sequencer behind slot $8061; The request dispatcher $E998 and the
; state-byte routine $EAD4; Tile map fills, exits and the per-call step; The
; paced step $EE7D and the copy loop $EF1C; The stream handlers, the mode
; dispatcher and the step sequence; The dispatcher on DP $1A and the ramps;
; The line table builder; The fill-byte unpacker and the interpreter-only
; code.

.include "guest.inc"

.segment "GUEST0D"
.org $8000
.a8
.i16

; Test data: a stream header at $0D:8000 for the unpacker slots $804F, $8052
; and $8055, which the record flags below lead to (a nonzero flag is also
; the stream's bank, $0D): E = $0007, mask $07, one group that unpacks to
; $D2, six bytes $D1 and $D3.
  at $8000
  .word $0007
  .byte $07
  .byte $D1, $81, $D2, $D3
; Test data: the descriptor table of $00:9899 (bank $0D when $0990 = $0D):
; entry words at $800C + the index at $0991, each giving the first and the
; second record; the second leads to a byte and to a third record.
  at $800C
  .word $C000, $C010
; Test data: the words read at $0D:8010 and $0D:8030.
  at $8010
  .word $A000
; Test data: the base of the box records of the step sequences.
  at $8018
  .word $D000
; The slot $801A: the jump to the dispatcher on DP $1A.
  at $801A
  jmp $F362

; Test data: flag bytes per record (indexed by the record number the table
; at $00:9F57 gives): $801D + n selects the call of $01:800C, $801E + n
; that of $01:800F. Records 0 to 7 cover every combination. The callers
; pass the flag as the bank of the stream, so a set flag is $0D or its
; mirror $8D (the header at $0D:8000). The flags at $8022 and $8023 are
; also the word $8D00, the address of the run-list directory of $01:CCB5.
  at $801D
  .byte $0D, $00, $0D, $00, $00, $00, $8D, $0D, $00

; Test data: the string table and the cell-list table of $01:D1FC.
  at $8028
  .word $9100, $9000

; ---------------------------------------------------------------------------
; The entry slots.

; The slot $802D: the jump to the per-call step $EDB1.
  at $802D
  jmp $EDB1
  at $8030
  .word $8100
; Test data: the address of the block table of $00:B95F (one word per pass
; count), in low work RAM.
  .word $1000

; The slot $8040: the jump to the line table builder $F4B5.
  at $8040
  jmp $F4B5
; The slot $8043: the jump to the tile map fill $EC4F.
  at $8043
  jmp $EC4F
; The slot $8046: a jump to code that runs only in the interpreter.
  at $8046
  jmp $FA70
; The fill-byte unpacker slots, each a jump to its set-up code.
  at $8049
  jmp $F8C9
  named $804C
  jmp $F8AE
  named $804F
  jmp $F9A4
  named $8052
  jmp $F87F
  named $8055
  jmp $F88D
; The slot $8058: the jump to the interpreter-only routine $A158.
  at $8058
  jmp $A158
; The slot $805B: the jump to the state-byte routine $EAD4.
  at $805B
  jmp $EAD4
; The slot $805E: the jump to the request dispatcher $E998.
  at $805E
  jmp $E998
; The slot $8061: the jump to the state machine $E595.
  at $8061
  jmp $E595

; ---------------------------------------------------------------------------
; Upload sources, run lists and the string table.

; Test data: the 256 source words of $9762's second uploads (indexed by
; $0600) and, $200 bytes into that source, the length word of the block
; it sends to $7E:0540 (the pointer words at $8100, named by $8030).
  at $8100
  .repeat $100
    .word $B000
  .endrepeat
; The records of the cursor column (string 7: one tile $40, attribute $20).
.macro cursor_column
  .repeat 32, k
    .byte 7, $20
    .word $5000 + k * $40 + $3E
  .endrepeat
.endmacro
; Test data: the run lists of $01:CCB5 and their directory at $8D00 (one
; word a selector byte offset; the callers pass $00 to $28). A run is a
; destination word in bank $7E (0 ends the list), a count byte and the
; words. Selector $04 fills the two runs of $5E4E and $5E64 that $01:E5AE
; expands, $06 the row of $588E that $01:E595 expands; every other selector
; k of the callers writes three words at row k/2 of the map at $7E:6800,
; then one word over the third of them (the later run's word stays), then
; two words half a row further on. The selectors $2A to $FE (and the odd
; offsets among them) read $8E8E, an empty list.
  at $8A00
ccb5_list_00:
  .word $6800
  .byte 3
  .word $2401, $2402, $2403
  .word $6804
  .byte 1
  .word $2408
  .word $6820
  .byte 2
  .word $240A, $240B
  .word $0000
ccb5_list_02:
  .word $6840
  .byte 3
  .word $2411, $2412, $2413
  .word $6844
  .byte 1
  .word $2418
  .word $6860
  .byte 2
  .word $241A, $241B
  .word $0000
ccb5_list_04:
  .word $5E4E
  .byte 9
  .word $2C61, $2C62, $2C63, $2C64, $2C65, $2C66, $2C67, $2C68, $2C69
  .word $5E64
  .byte 6
  .word $2C70, $2C71, $2C72, $2C73, $2C74, $2C75
  .word $0000
ccb5_list_06:
  .word $588E
  .byte 18
  .word $2C41, $2C42, $2C43, $2C44, $2C45, $2C46, $2C47, $2C48, $2C49
  .word $2C4A, $2C4B, $2C4C, $2C4D, $2C4E, $2C4F, $2C50, $2C51, $2C52
  .word $0000
ccb5_list_08:
  .word $6900
  .byte 3
  .word $2441, $2442, $2443
  .word $6904
  .byte 1
  .word $2448
  .word $6920
  .byte 2
  .word $244A, $244B
  .word $0000
ccb5_list_0A:
  .word $6940
  .byte 3
  .word $2451, $2452, $2453
  .word $6944
  .byte 1
  .word $2458
  .word $6960
  .byte 2
  .word $245A, $245B
  .word $0000
ccb5_list_0C:
  .word $6980
  .byte 3
  .word $2461, $2462, $2463
  .word $6984
  .byte 1
  .word $2468
  .word $69A0
  .byte 2
  .word $246A, $246B
  .word $0000
ccb5_list_0E:
  .word $69C0
  .byte 3
  .word $2471, $2472, $2473
  .word $69C4
  .byte 1
  .word $2478
  .word $69E0
  .byte 2
  .word $247A, $247B
  .word $0000
ccb5_list_10:
  .word $6A00
  .byte 3
  .word $2481, $2482, $2483
  .word $6A04
  .byte 1
  .word $2488
  .word $6A20
  .byte 2
  .word $248A, $248B
  .word $0000
ccb5_list_12:
  .word $6A40
  .byte 3
  .word $2491, $2492, $2493
  .word $6A44
  .byte 1
  .word $2498
  .word $6A60
  .byte 2
  .word $249A, $249B
  .word $0000
ccb5_list_14:
  .word $6A80
  .byte 3
  .word $24A1, $24A2, $24A3
  .word $6A84
  .byte 1
  .word $24A8
  .word $6AA0
  .byte 2
  .word $24AA, $24AB
  .word $0000
ccb5_list_16:
  .word $6AC0
  .byte 3
  .word $24B1, $24B2, $24B3
  .word $6AC4
  .byte 1
  .word $24B8
  .word $6AE0
  .byte 2
  .word $24BA, $24BB
  .word $0000
ccb5_list_18:
  .word $6B00
  .byte 3
  .word $24C1, $24C2, $24C3
  .word $6B04
  .byte 1
  .word $24C8
  .word $6B20
  .byte 2
  .word $24CA, $24CB
  .word $0000
ccb5_list_1A:
  .word $6B40
  .byte 3
  .word $24D1, $24D2, $24D3
  .word $6B44
  .byte 1
  .word $24D8
  .word $6B60
  .byte 2
  .word $24DA, $24DB
  .word $0000
ccb5_list_1C:
  .word $6B80
  .byte 3
  .word $24E1, $24E2, $24E3
  .word $6B84
  .byte 1
  .word $24E8
  .word $6BA0
  .byte 2
  .word $24EA, $24EB
  .word $0000
ccb5_list_1E:
  .word $6BC0
  .byte 3
  .word $24F1, $24F2, $24F3
  .word $6BC4
  .byte 1
  .word $24F8
  .word $6BE0
  .byte 2
  .word $24FA, $24FB
  .word $0000
ccb5_list_20:
  .word $6C00
  .byte 3
  .word $2501, $2502, $2503
  .word $6C04
  .byte 1
  .word $2508
  .word $6C20
  .byte 2
  .word $250A, $250B
  .word $0000
ccb5_list_22:
  .word $6C40
  .byte 3
  .word $2511, $2512, $2513
  .word $6C44
  .byte 1
  .word $2518
  .word $6C60
  .byte 2
  .word $251A, $251B
  .word $0000
ccb5_list_24:
  .word $6C80
  .byte 3
  .word $2521, $2522, $2523
  .word $6C84
  .byte 1
  .word $2528
  .word $6CA0
  .byte 2
  .word $252A, $252B
  .word $0000
ccb5_list_26:
  .word $6CC0
  .byte 3
  .word $2531, $2532, $2533
  .word $6CC4
  .byte 1
  .word $2538
  .word $6CE0
  .byte 2
  .word $253A, $253B
  .word $0000
ccb5_list_28:
  .word $6D00
  .byte 3
  .word $2541, $2542, $2543
  .word $6D04
  .byte 1
  .word $2548
  .word $6D20
  .byte 2
  .word $254A, $254B
  .word $0000
  at $8D00
  .repeat 128, i
    .if i = 0
      .word ccb5_list_00
    .elseif i = 1
      .word ccb5_list_02
    .elseif i = 2
      .word ccb5_list_04
    .elseif i = 3
      .word ccb5_list_06
    .elseif i = 4
      .word ccb5_list_08
    .elseif i = 5
      .word ccb5_list_0A
    .elseif i = 6
      .word ccb5_list_0C
    .elseif i = 7
      .word ccb5_list_0E
    .elseif i = 8
      .word ccb5_list_10
    .elseif i = 9
      .word ccb5_list_12
    .elseif i = 10
      .word ccb5_list_14
    .elseif i = 11
      .word ccb5_list_16
    .elseif i = 12
      .word ccb5_list_18
    .elseif i = 13
      .word ccb5_list_1A
    .elseif i = 14
      .word ccb5_list_1C
    .elseif i = 15
      .word ccb5_list_1E
    .elseif i = 16
      .word ccb5_list_20
    .elseif i = 17
      .word ccb5_list_22
    .elseif i = 18
      .word ccb5_list_24
    .elseif i = 19
      .word ccb5_list_26
    .elseif i = 20
      .word ccb5_list_28
    .else
      .word $8E8E
    .endif
  .endrepeat
  at $8E8E
  .word $0000
; Test data: the cell lists of $01:D1FC. Every word of the list table,
; and every word at an odd offset in it, selects a list in this ROM,
; whatever offset a caller passes: list n (byte offset 2n) is the empty
; list at $9898 + (n AND 7), but for list 1 ($9980, two strings, the
; second with a skipped tile; its entry addresses $9980, $9984 and $9988
; are the same in decimal mode), list 2 ($9C9C, the cursor column below,
; then the string of 256 tiles), lists 0, 4, 5 and 9 ($9D9D, the cursor
; column: the lists of the set-up screens $01:B14D, $01:B927, $01:B5D8 and
; $01:BF85),
; list $1F ($9E9E, the slot page of $07E1 = 0) and list $20 ($9F9F). The
; words at odd offsets ($XX98, $8098, $809D, $9C99, $9D9D and the few
; beside the other lists) are zero bytes or these lists.
  at $9000
  .repeat 128, i
    .if i = 0 || i = 4 || i = 5 || i = 9
      .word $9D9D
    .elseif i = 1
      .word $9980
    .elseif i = 2
      .word $9C9C
    .elseif i = $1F
      .word $9E9E
    .elseif i = $20
      .word $9F9F
    .else
      .word $9898 + (i & 7)
    .endif
  .endrepeat
; The string table: string k at $9380 (one tile $40) but for strings 1-6;
; the unused string 0 makes the word at list offset $FF an empty list.
  at $9100
  .repeat 256, i
    .if i = 0
      .word $9898
    .elseif i = 1
      .word $9300
    .elseif i = 2
      .word $9310
    .elseif i = 3
      .word $9400
    .elseif i = 4
      .word $9320
    .elseif i = 5
      .word $9330
    .elseif i = 6
      .word $9340
    .else
      .word $9380
    .endif
  .endrepeat
; The strings: a count, then the tile bytes ($FF leaves a cell).
  at $9300
  .byte 3, $10, $11, $12
  at $9310
  .byte 4, $20, $FF, $22, $23
  at $9320
  .byte 1, $FF
  at $9330
  .byte 2, $01, $02
  at $9340
  .byte 10, $30, $31, $32, $33, $34, $35, $36, $37, $38, $39
  at $9380
  .byte 1, $40
; The count 0: 256 tiles.
  at $9400
  .byte 0
  .repeat 256, i
    .byte (i * 7 + 1) & $FF
  .endrepeat
; The lists: string, attribute, destination in bank $7E; 0 ends a list.
; $9898-$989F and $9998-$9F98 stay 0.
  at $9980
  .byte 1, $24
  .word $5100
  .byte 2, $2C
  .word $5180
  .byte 0
  at $9C9C
  cursor_column
  .byte 3, $30
  .word $6000
  .byte 0
; The cursor column (test data for the menus that place their cursor on the
; first non-blank entry of a line, $01:CAAE): a tile in the last column of
; every row of the map at $7E:5000, so that after the clear $01:D36D, whose
; fill the expansions $01:CB3F and $01:CB57 turn into blanks, every line
; such a screen scans ends at an entry (but row 0, which $01:CB3F blanks
; and no such screen scans).
  at $9D9D
  cursor_column
  .byte 0
  at $9E9E
  .byte 1, $28
  .word $53A8
  .byte 4, $28
  .word $53AE
  .byte 6, $20
  .word $5428
  .byte 0
  at $9F9F
  .byte 2, $2C
  .word $53A6
  .byte 0

  at $A000
  .repeat $100, i
    .byte i
  .endrepeat

; Stand-ins: the code at $A158 (reached by the slot $8058) and at $AB33,
; which run only in the interpreter; the first marks $7E:1F58 whatever
; the width of A.
  at $A158
  php
  sep #$20
  lda #$A1
  sta $7E1F58
  plp
  rtl

; ---------------------------------------------------------------------------
; The state dispatcher $A17E and its states.

; The state dispatcher $A17E on the word at DP $74, its 16-entry table and
; the handlers $A1A3 (entry 0) and $A240 (entry 15).
  at $A17E
  ldx $74
  named $A180
  jmp ($A183,x)
  named $A183
  .word $A1A3, $A2B5, $A208, $A2B5, $A223, $A2B5, $A212, $A2B5
  .word $A223, $A2B5, $A227, $A2B5, $A22B, $A2B5, $A22F, $A240
  named $A1A3
  ldy #$8040
  sty a:$00D0
  ldx #$0008
  ldy #$000C
  lda #$04
  sta a:$00D2
  named $A1B4
  jsr $A25D
  named $A1B7
  ldy #$9040
  sty a:$00D0
  ldy #$000D
  named $A1C0
  jsr $A25D
  named $A1C3
  ldy #$A040
  sty a:$00D0
  ldy #$000D
  named $A1CC
  jsr $A25D
  named $A1CF
  ldx #$7090
  stx a:$0100
  ldx #$70A0
  stx a:$0104
  ldx #$2000
  stx a:$0102
  inx
  inx
  stx a:$0106
  rep #$20
  .a16
  lda #$AAAA
  ldx #$000E
  named $A1EE
  sta a:$0300,x
  dex
  dex
  bpl $A1EE
  named $A1F5
  sep #$20
  .a8
  lda #$80
  sta a:$0047
  lda #$04
  sta $78
  stz $77
  named $A202
  inc $74
  inc $74
  plb
  named $A207
  rtl

; The states $A208-$A22B of the table: each stores its step byte at
; DB:$00D0, steps byte 1 of the 56 records by it and waits 4 calls;
; $A208 first sets up the request bytes at DB:$0324 and DB:$0326.
  named $A208
  lda #$5F
  sta a:$0324
  lda #$20
  tsb a:$0326
  named $A212
  lda #$03
  named $A214
  sta a:$00D0
  ldx #$0001
  named $A21A
  jsr $A29B
  named $A21D
  lda #$04
  sta $78
  bra $A202
  named $A223
  lda #$FD
  bra $A214
  named $A227
  lda #$02
  bra $A214
  named $A22B
  lda #$FE
  bra $A214
; The state $A22F waits for bit 7 of the request byte DP $77.
  named $A22F
  lda $77
  bmi $A235
  named $A233
  plb
  named $A234
  rtl
  named $A235
  and #$7F
  sta $77
  lda #$40
  sta $78
  jmp $A202

  at $A240
  dec $78
  lda $78
  beq $A259
  named $A246
  and #$01
  bne $A24C
  named $A24A
  plb
  named $A24B
  rtl
  named $A24C
  ldx #$0000
  lda #$FF
  sta a:$00D0
  named $A254
  jsr $A29B
  named $A257
  plb
  named $A258
  rtl
  named $A259
  stz $73
  plb
  named $A25C
  rtl

; The record writer $A25D: Y records of the bytes DB:$00D0, DB:$00D1,
; DB:$00D2 and $20 from DB:$0100 + X; DB:$00D2 advances by 2 (and $10 more
; when its low nibble becomes 0), DB:$00D0 by $10.
  named $A25D
  lda a:$00D0
  sta a:$0100,x
  lda a:$00D1
  sta a:$0101,x
  lda a:$00D2
  sta a:$0102,x
  lda #$20
  sta a:$0103,x
  inc a:$00D2
  inc a:$00D2
  lda a:$00D2
  and #$0F
  bne $A28A
  named $A281
  lda a:$00D2
  clc
  adc #$10
  sta a:$00D2
  named $A28A
  lda a:$00D0
  clc
  adc #$10
  sta a:$00D0
  inx
  inx
  inx
  inx
  dey
  bne $A25D
  named $A29A
  rts

; The record stepper $A29B: DB:$00D0 added to the byte at DB:$0100 + X of
; 56 records, 4 bytes apart.
  named $A29B
  ldy #$0038
  named $A29E
  lda a:$0100,x
  clc
  adc a:$00D0
  sta a:$0100,x
  inx
  inx
  inx
  inx
  dey
  bne $A29E
  named $A2AF
  lda #$80
  sta a:$0047
  named $A2B4
  rts
; The waiting state $A2B5 of the odd entries: DP $78 counts down to 0.
  named $A2B5
  dec $78
  beq $A2BB
  named $A2B9
  plb
  named $A2BA
  rtl
  named $A2BB
  jmp $A202

; ---------------------------------------------------------------------------
; Dispatcher words, descriptor and box records, command streams.

; Test data: the words the dispatcher reads at $A183 + X for X = $0200 and
; $0202, beyond its table: the waiting state $A2B5 and the handler $A240.
  at $A383
  .word $A2B5, $A240

; Test data: the code at $A9AB that the dispatcher on DP $1A reaches past
; its second table (the word read at $F4BF).
  at $A9AB
  lda #$55
  rtl
  at $AB33
  rtl
  at $B000
  .repeat $200, i
    .byte (i * 13) & $FF
  .endrepeat
  .word $0020
  .repeat $20, i
    .byte $40 + i
  .endrepeat

; Test data: the descriptor records of $00:9899. The fifth words ($098E-
; $098F) are graphics sets that $00:9841 and $00:B751 unpack: $0E0E and
; $1212 name records of the stream tables in banks $0E and $12.
  at $C000
  .word $C100, $C200
  at $C010
  .word $C120, $C220
  at $C100
  .word $1101, $1102, $1103, $1104, $0E0E, $1106, $1107
  at $C120
  .word $2101, $2102, $2103, $2104, $1212, $2106, $2107
  at $C200
  .word $3101, $3102, $C300, $3104, $3105, $3106, $3107, $C400
  at $C220
  .word $4101, $4102, $C301, $4104, $4105, $4106, $4107, $C410
  at $C300
  .byte $5A, $6B
  at $C400
  .byte 0, 0, 0, 0, 0, 0
  .word $7788
  .byte $99
  at $C410
  .byte 0, 0, 0, 0, 0, 0
  .word $AABB
  .byte $CC

; Test data: a box record just below the table (offset -$14, where a step
; back from offset 0 lands), in the same form as the records that follow.
  at $CFEC
  .word $2088, $21C8, $209C, $21DC, $7292, $0003, $0002, $2292, $0004, $0001

; Test data: 16 box records of 20 bytes: the corners (top-left, bottom-left,
; top-right, bottom-right), then the second rectangle (start, words, rows)
; in $7E:7xxx and the first in $7E:2xxx, inside the buffers the copies fill.
  at $D000
  .word $2086, $21C6, $209A, $21DA, $7290, $0003, $0002, $2290, $0004, $0001
  .word $20C6, $2206, $20DA, $221A, $72D2, $0004, $0003, $22D2, $0005, $0002
  .word $2106, $2246, $211A, $225A, $7314, $0005, $0002, $2314, $0006, $0003
  .word $2146, $2286, $215A, $229A, $7350, $0006, $0003, $2356, $0004, $0001
  .word $2088, $21C8, $209C, $21DC, $7392, $0003, $0002, $2390, $0005, $0002
  .word $20C8, $2208, $20DC, $221C, $73D4, $0004, $0003, $2292, $0006, $0003
  .word $2108, $2248, $211C, $225C, $7290, $0005, $0002, $22D4, $0004, $0001
  .word $2148, $2288, $215C, $229C, $72D2, $0006, $0003, $2316, $0005, $0002
  .word $208A, $21CA, $209E, $21DE, $7314, $0003, $0002, $2350, $0006, $0003
  .word $20CA, $220A, $20DE, $221E, $7350, $0004, $0003, $2392, $0004, $0001
  .word $210A, $224A, $211E, $225E, $7392, $0005, $0002, $2294, $0005, $0002
  .word $214A, $228A, $215E, $229E, $73D4, $0006, $0003, $22D6, $0006, $0003
  .word $208C, $21CC, $20A0, $21E0, $7290, $0003, $0002, $2310, $0004, $0001
  .word $20CC, $220C, $20E0, $2220, $72D2, $0004, $0003, $2352, $0005, $0002
  .word $210C, $224C, $2120, $2260, $7314, $0005, $0002, $2394, $0006, $0003
  .word $214C, $228C, $2160, $22A0, $7350, $0006, $0003, $2296, $0004, $0001

; Test data: the command stream of $F189 at $E118 (three words of $11,
; then the end).
  at $E118
  .byte $83, $11, $00
; Test data: the two command streams of $F211 at $E133 and $E161 (two words
; of $33 and of $44, then the end).
  at $E133
  .byte $82, $33, $00
  at $E161
  .byte $82, $44, $00
; Test data: the command stream of $EAD4 at $E172 (two words of $05, then
; the end).
  at $E172
  .byte $82, $05, $00
; Test data: the command stream of $E9B5 at $E1DE (three words of $21,
; then the end) and the two strings of $E9F4 at $E1FA and $E213.
  at $E1DE
  .byte $83, $21, $00
  at $E1FA
  .byte $41, $42, $00
  at $E213
  .byte $51, $00
; Test data: the three strings of $EDD6 at $E248, one after the other.
  at $E248
  .byte $21, $22, $23, $00
  .byte $31, $32, $33, $34, $00
  .byte $41, $42, $00

; ---------------------------------------------------------------------------
; The callees $E262 and $E267 and the sequencer behind slot $8061.

; $E262: A less 9 (16-bit A); $E267: the two bytes $08, $A1 below the list
; position X in the direct page while DB:$0609 is below 2.
  at $E262
  .a16
  sec
  sbc #$0009
  named $E266
  rts
  .a8
  named $E267
  lda a:$0609
  cmp #$02
  bcs $E27A
  named $E26E
  dex
  dex
  lda #$08
  sta $50,x
  inx
  lda #$A1
  sta $50,x
  inx
  named $E27A
  rts

; The sequencer behind the slot $8061: its main-state table at $E635, main
; state 4 at $E63B, the sub-states $E6DF, $E713 and $E73A of main state 2
; with their tail $E70C and exit $E710, and the sub-states $E7E3-$E852 of
; main state 0 with their exits $E7E0 and $E84F. The slot's own code is
; not here; the dispatchers $E645 and $E748 of main states 2 and 0 follow
; with their sub-states 0.
; The state machine $E595 behind the slot $8061 (DB = $0D, D = $0C00) on
; the state byte DP $10: a start request prepares the tile map $7E:5000
; with two strings and the upload request, a running state goes through
; the main-state table $E635 on DP $11.
  at $E595
  phb
  phd
  phk
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  lda $10
  beq $E5A8
  named $E5A3
  bmi $E5AB
  named $E5A5
  jmp $E630
  named $E5A8
  jmp $E710
  named $E5AB
  and #$7F
  sta $10
  rep #$20
  .a16
  stz $11
  stz $13
  stz $16
  stz $18
  lda #$1414
  sta a:$0760
  ldx #$5000
  ldy #$0400
  lda #$422F
  named $E5C8
  jsr $F358
  named $E5CB
  phd
  lda #$0600
  tcd
  sep #$20
  .a8
  lda #$08
  ldy #$E971
  sta $77
  ldx #$5316
  stx $72
  named $E5DE
  jsl $08802C
  named $E5E2
  ldy #$E985
  stz $77
  ldx #$518E
  stx $72
  named $E5EC
  jsl $08802C
  named $E5F0
  pld
  lda #$80
  sta a:$037F
  ldx #$5800
  stx a:$0380
  ldx #$5000
  stx a:$0382
  lda #$7E
  sta a:$0384
  ldx #$0800
  stx a:$0385
  lda #$7F
  sta a:$0387
  lda #$80
  sta a:$037D
  ldx #$20E0
  stx a:$0102
  ldx #$6044
  stx a:$0100
  lda #$02
  sta a:$0300
  lda #$80
  sta a:$0047
  jmp $E710
  named $E630
  ldx $11
  named $E632
  jmp ($E635,x)
  named $E635
  .word $E748, $E645, $E63B
  named $E63B
  lda #$80
  sta a:$0320
  stz $10
  jmp $E710
; Main state 2: the sub-state dispatcher $E645 on DP $13 with its table
; $E64A, and sub-state 0, $E652: the requests of DB:$00A1, DB:$0093 (codes
; 8, 1 and 2: DP $17 stepped through 0-54 and shown by $E870) and DB:$0095.
  named $E645
  ldx $13
  named $E647
  jmp ($E64A,x)
  named $E64A
  .word $E652, $E6DF, $E713, $E73A
  named $E652
  lda a:$00A1
  bpl $E662
  named $E657
  and #$7F
  sta a:$0093
  named $E65C
  jsr $E8BC
  named $E65F
  jmp $E710
  named $E662
  lda a:$0093
  bpl $E695
  named $E667
  lda a:$0092
  cmp #$08
  bne $E695
  named $E66E
  lda #$60
  sta a:$0101
  lda a:$0093
  and #$7F
  sta a:$0093
  lda #$80
  sta a:$0047
  sta a:$0323
  sta a:$0324
  sta a:$0325
  lda #$70
  sta a:$0326
  stz $11
  stz $18
  jmp $E710
  named $E695
  lda a:$0093
  bpl $E6CE
  named $E69A
  and #$7F
  sta a:$0093
  lda a:$0092
  cmp #$01
  beq $E6B5
  named $E6A6
  cmp #$02
  bne $E6CE
  named $E6AA
  lda $17
  dec a
  cmp #$FF
  bne $E6BE
  named $E6B1
  lda #$36
  bra $E6BE
  named $E6B5
  lda $17
  inc a
  cmp #$37
  bcc $E6BE
  named $E6BC
  lda #$00
  named $E6BE
  sta $17
  ldx #$53E6
  named $E6C3
  jsr $E870
  named $E6C6
  lda #$80
  sta a:$037D
  jmp $E710
  named $E6CE
  lda a:$0095
  bpl $E710
  named $E6D3
  and #$7F
  sta a:$0095
  lda #$02
  sta $13
  jmp $E710
  named $E6DF
  lda #$00
  xba
  lda $17
  asl a
  tax
  lda a:$E904,x
  sta $15
  lda a:$E903,x
  cmp $19
  beq $E70C
  named $E6F2
  sta $19
  ora #$80
  sta a:$0328
  lda #$80
  sta a:$0323
  sta a:$0324
  sta a:$0325
  lda #$70
  sta a:$0326
  stz a:$0327
  named $E70C
  inc $13
  inc $13
  named $E710
  pld
  plb
  named $E712
  rtl
  named $E713
  lda a:$0328
  bne $E710
  named $E718
  lda #$00
  xba
  lda $1C
  tay
  inc a
  cmp #$03
  bcc $E725
  named $E723
  lda #$00
  named $E725
  sta $1C
  lda $19
  sta a:$0323,y
  lda a:$E742,y
  sta a:$0326
  lda a:$E745,y
  sta a:$0327
  bra $E70C
  named $E73A
  dec $15
  bne $E710
  named $E73E
  stz $13
  bra $E710
; Test data: the two three-byte tables of $E713 (by D+$1C).
  named $E742
  .byte $31, $32, $33
  named $E745
  .byte $41, $42, $43

; Main state 0: the sub-state dispatcher $E748 on DP $13 with its table
; $E74D, and sub-state 0, $E75B: the requests of DB:$00A1, DB:$0097,
; DB:$0093 (codes 4, 1 and 2: DP $16 stepped through 0-29 and shown by
; $E870) and DB:$0095.
  at $E748
  ldx $13
  named $E74A
  jmp ($E74D,x)
  named $E74D
  .word $E75B, $E7E3, $E817, $E830, $E7F5, $E849, $E852
  named $E75B
  lda a:$00A1
  bpl $E76A
  named $E760
  and #$7F
  sta a:$0093
  named $E765
  jsr $E8BC
  named $E768
  bra $E7E0
  named $E76A
  lda a:$0097
  bpl $E77A
  named $E76F
  and #$7F
  sta a:$0097
  lda #$08
  sta $13
  bra $E7E0
  named $E77A
  lda a:$0093
  bpl $E79A
  named $E77F
  lda a:$0092
  cmp #$04
  bne $E79A
  named $E786
  lda #$80
  sta a:$0322
  sta a:$0326
  lda #$0C
  sta $13
  lda #$01
  sta $15
  stz $19
  bra $E7E0
  named $E79A
  lda a:$0093
  bpl $E7D2
  named $E79F
  and #$7F
  sta a:$0093
  lda a:$0092
  cmp #$01
  beq $E7BA
  named $E7AB
  cmp #$02
  bne $E7D2
  named $E7AF
  lda $16
  dec a
  cmp #$FF
  bne $E7C3
  named $E7B6
  lda #$1D
  bra $E7C3
  named $E7BA
  lda $16
  inc a
  cmp #$1E
  bcc $E7C3
  named $E7C1
  lda #$00
  named $E7C3
  sta $16
  ldx #$5326
  named $E7C8
  jsr $E870
  named $E7CB
  lda #$80
  sta a:$037D
  bra $E7E0
  named $E7D2
  lda a:$0095
  bpl $E7E0
  named $E7D7
  and #$7F
  sta a:$0095
  lda #$02
  sta $13
  named $E7E0
  pld
  plb
  named $E7E2
  rtl
  named $E7E3
  lda #$00
  xba
  lda $16
  asl a
  tax
  lda a:$E8C5,x
  stx $1A
  cmp $18
  beq $E801
  named $E7F3
  sta $18
  named $E7F5
  lda #$80
  sta a:$0322
  sta a:$0326
  lda #$01
  bra $E80F
  named $E801
  lda #$80
  sta a:$0322
  sta a:$0326
  lda #$05
  inc $13
  inc $13
  named $E80F
  inc $13
  inc $13
  sta $15
  bra $E7E0
  named $E817
  dec $15
  bne $E84F
  named $E81B
  stz a:$0040
  lda $18
  sta a:$0320
  named $E823
  jsl $01EC00
  named $E827
  lda #$02
  sta a:$0040
  lda #$01
  bra $E80F
  named $E830
  dec $15
  bne $E84F
  named $E834
  ldx $1A
  lda a:$E8C6,x
  sta a:$0322
  lda #$80
  sta a:$0326
  inc $13
  inc $13
  lda #$01
  bra $E80F
  named $E849
  dec $15
  bne $E84F
  named $E84D
  stz $13
  named $E84F
  pld
  plb
  named $E851
  rtl
  named $E852
  dec $15
  bne $E84F
  named $E856
  lda #$78
  sta a:$0101
  lda a:$0093
  and #$7F
  sta a:$0093
  lda #$80
  sta a:$0047
  lda #$02
  sta $11
  stz $1C
  bra $E84D

; $E870: the number A + 1 as two digits at $7E:X (tens $60 + t over $70 + t
; one row below, ones at X + 2), split by the hardware divider from 10 on;
; $E8BC: main state 4 of the sequencer, its sub-state word cleared.
  at $E870
  inc a
  cmp #$0A
  bcc $E89D
  named $E875
  sta a:$4204
  stz a:$4205
  lda #$0A
  sta a:$4206
  named $E880
  nop
  nop
  nop
  nop
  nop
  nop
  nop
  nop
  lda a:$4214
  clc
  adc #$60
  sta $7E0000,x
  adc #$10
  sta $7E0040,x
  lda a:$4216
  bra $E8AD
  named $E89D
  sta $1F
  lda #$60
  sta $7E0000,x
  lda #$70
  sta $7E0040,x
  lda $1F
  named $E8AD
  clc
  adc #$60
  sta $7E0002,x
  clc
  adc #$10
  sta $7E0042,x
  named $E8BB
  rts
  named $E8BC
  lda #$04
  sta $11
  stz $13
  stz $14
  named $E8C4
  rts

; Test data: the first pairs of the pair tables of $E7E3 and $E830 (at
; $E8C5) and of $E6DF (at $E903).
  at $E8C5
  .byte $11, $21, $12, $22, $13, $23, $14, $24
  at $E903
  .byte $51, $03, $52, $04, $53, $05, $54, $06

; Test data: the two strings the state machine's start draws through the
; text writer of $08:802C.
  at $E971
  .byte $21, $22, $00
  at $E985
  .byte $31, $00

; ---------------------------------------------------------------------------
; The request dispatcher $E998 and the state-byte routine $EAD4.

; The request dispatcher $E998 behind the slot $805E (DB = $0D, D = $0C00)
; on DP $20 through its table $E9AD, with its handlers $E9B5 (a command
; stream through $08:802F and an upload request), $E9F4 (one of two strings
; through $08:8032 and an upload request) and $EA72 (the buffer $7E:4000
; cleared, filled through $08:802F and uploaded), and $EA45 (a fractional
; step whose whole part moves a count up and the published level down).
  at $E998
  phb
  phd
  phk
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  xba
  lda $20
  beq $E9F1
  named $E9A7
  and #$7F
  tax
  named $E9AA
  jmp ($E9AD,x)
  named $E9AD
  .word $EA72, $EA45, $E9F4, $E9B5
  named $E9B5
  ldy #$E1DE
  lda #$08
  sta $03
  lda #$00
  sta $06
  ldx #$45D2
  stx $00
  named $E9C5
  jsl $08802F
  named $E9C9
  lda #$80
  sta a:$037F
  ldx #$56E9
  stx a:$0380
  ldx #$45D2
  stx a:$0382
  lda #$7E
  sta a:$0384
  ldx #$00C0
  stx a:$0385
  lda #$7F
  sta a:$0387
  lda #$80
  sta a:$037D
  stz $20
  named $E9F1
  pld
  plb
  named $E9F3
  rtl
  named $E9F4
  lda a:$060A
  cmp #$06
  bcc $EA00
  named $E9FB
  ldy #$E213
  bra $EA03
  named $EA00
  ldy #$E1FA
  named $EA03
  phd
  lda #$06
  xba
  lda #$00
  tcd
  ldx #$4088
  lda #$18
  sta $77
  lda #$1C
  sta $79
  named $EA15
  jsl $088032
  named $EA19
  pld
  lda #$80
  sta a:$037F
  ldx #$5444
  stx a:$0380
  ldx #$4088
  stx a:$0382
  lda #$7E
  sta a:$0384
  ldx #$0080
  stx a:$0385
  lda #$7F
  sta a:$0387
  lda #$80
  sta a:$037D
  stz $20
  pld
  plb
  named $EA44
  rtl
; $EA45: the word step DP $22 added to the fraction DP $24 (its high byte
; cleared first), the whole part DP $25 added to the count DP $26 and taken
; from DB:$0714; DP $20 cleared when the count reaches 12. The level is
; read with a long operand (bank $00: the same work RAM byte the DB = $0D
; mirror shows), which gives the routine its 40-byte first group.
  named $EA45
  stz $25
  rep #$21
  .a16
  lda $22
  adc $24
  sta $24
  sep #$20
  .a8
  lda $25
  clc
  adc $26
  sta $26
  lda f:$000714
  sec
  sbc $25
  sta a:$0714
  lda #$02
  tsb a:$070F
  lda $26
  cmp #$0C
  bne $EA6F
  named $EA6D
  stz $20
  named $EA6F
  pld
  plb
  named $EA71
  rtl
  at $EA72
  rep #$20
  .a16
  ldx #$4000
  ldy #$0400
  lda #$0000
  named $EA7D
  jsr $F358
  named $EA80
  sep #$20
  .a8
  ldx #$000C
  stx a:$0714
  lda #$02
  tsb a:$070F
  ldy #$E2AB
  lda #$0C
  sta $03
  lda #$00
  sta $06
  ldx #$42C0
  stx $00
  named $EA9D
  jsl $08802F
  named $EAA1
  ldy #$1801
  sty a:$4300
  ldx #$4000
  stx a:$4302
  ldy #$5400
  sty a:$2116
  lda #$7E
  sta a:$4304
  ldy #$0800
  sty a:$4305
  lda #$01
  sta a:$420B
  ldx #$0030
  stx $22
  ldx #$0000
  stx $24
  stz $26
  stz $20
  pld
  plb
  named $EAD3
  rtl

; The state-byte routine $EAD4 behind the slot $805B (DB = $0D, D = $0C00)
; on DP $10: a start request clears the tile map $7E:5000, runs the stream
; at $E172 through $08:802F, uploads the map and arms the counter; a running
; state steps the fraction by DP $11 and counts 24 whole units.
  named $EAD4
  phb
  phd
  phk
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  lda $10
  beq $EB43
  named $EAE2
  bpl $EB46
  named $EAE4
  stz $10
  rep #$20
  .a16
  ldx #$5000
  ldy #$0400
  lda #$0000
  named $EAF1
  jsr $F358
  named $EAF4
  sep #$20
  .a8
  ldx #$0018
  stx a:$0710
  lda #$01
  tsb a:$070F
  ldy #$E172
  lda #$10
  sta $03
  lda #$00
  sta $06
  ldx #$5144
  stx $00
  named $EB11
  jsl $08802F
  named $EB15
  ldy #$1801
  sty a:$4300
  ldx #$5000
  stx a:$4302
  ldy #$5000
  sty a:$2116
  lda #$7E
  sta a:$4304
  ldy #$0800
  sty a:$4305
  lda #$01
  sta a:$420B
  ldx #$0060
  stx $11
  ldx #$0000
  stx $13
  stz $15
  named $EB43
  pld
  plb
  named $EB45
  rtl
  named $EB46
  stz $14
  rep #$21
  .a16
  lda $11
  adc $13
  sta $13
  sep #$20
  .a8
  lda $14
  adc $15
  sta $15
  lda a:$0710
  sec
  sbc $14
  sta a:$0710
  lda #$01
  tsb a:$070F
  lda $15
  cmp #$18
  beq $EB6E
  named $EB6C
  bra $EB70
  named $EB6E
  stz $10
  named $EB70
  pld
  plb
  named $EB72
  rtl

; The tile map fill $EC4F behind the slot $8043 (DB = $7E, D = $0C00): DP
; $90 zero builds the block at $7E:5000-$5FFF and draws the pattern of
; $ED04 into it, nonzero the block at $7E:2800-$2FFF; both leave through
; the exit $ECAF or its copy at $EC86.
  at $EC4F
  phb
  phd
  lda #$7E
  pha
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  lda $90
  bne $EC8B
  named $EC5F
  rep #$20
  .a16
  ldy #$5000
  lda #$1C70
  sta $98
  named $EC69
  jsr $ECCE
  named $EC6C
  ldy #$5100
  sty $90
  lda #$0100
  sta $92
  lda #$0004
  sta $94
  ldx #$5000
  stx $96
  named $EC80
  jsr $ECB4
  named $EC83
  jsr $ED04
  named $EC86
  sep #$20
  .a8
  pld
  plb
  named $EC8A
  rtl
  named $EC8B
  rep #$20
  .a16
  ldy #$2800
  lda #$1505
  sta $98
  named $EC95
  jsr $ECCE
  named $EC98
  ldy #$2900
  sty $90
  lda #$0100
  sta $92
  lda #$0003
  sta $94
  ldx #$2800
  stx $96
  named $ECAC
  jsr $ECB4
  .a8

; ---------------------------------------------------------------------------
; Tile map fills, exits and the per-call step.

; The exit $ECAF, the doubling copy $ECB4 (passes of MVN whose length
; doubles), the block fill $ECCE of eight equal 4 x 4 blocks drawn by $ECE1,
; and the pair-column pattern $ED04 with $ED3F, $ED86 and the run $ED99
; (16-bit A and index).
  named $ECAF
  sep #$20
  pld
  plb
  named $ECB3
  rtl
  .a16
  named $ECB4
  ldx $96
  lda $92
  dec a
  named $ECB9
  mvn #$7E, #$7E
  lda $92
  clc
  adc $90
  tay
  sta $90
  lda $92
  asl a
  sta $92
  dec $94
  bne $ECB4
  named $ECCD
  rts
  named $ECCE
  ldx #$0008
  stx $94
  named $ECD3
  jsr $ECE1
  named $ECD6
  tya
  clc
  adc #$FF08
  tay
  dec $94
  bne $ECD3
  named $ECE0
  rts
  named $ECE1
  ldx #$0004
  lda $98
  named $ECE6
  sta a:$0000,y
  inc a
  sta a:$0002,y
  inc a
  sta a:$0004,y
  inc a
  sta a:$0006,y
  inc a
  sta $90
  tya
  clc
  adc #$0040
  tay
  lda $90
  dex
  bne $ECE6
  named $ED03
  rts
  named $ED04
  lda #$0800
  ldy #$5956
  sty $96
  sty $92
  ldx #$0008
  stx $98
  ldx #$0003
  stx $9A
  ldx #$0006
  stx $9C
  named $ED1D
  jsr $ED3F
  named $ED20
  dec $9A
  beq $ED3B
  named $ED24
  dex
  stx $9C
  sta $90
  lda $96
  clc
  adc #$00C4
  sta $96
  tay
  lda #$0008
  sta $98
  lda $90
  bra $ED1D
  named $ED3B
  jsr $ED99
  named $ED3E
  rts
  named $ED3F
  jsr $ED86
  named $ED42
  dec $98
  beq $ED60
  named $ED46
  dex
  bne $ED3F
  named $ED49
  ldx #$0006
  sta $90
  lda $92
  clc
  adc #$0004
  sta $92
  tay
  adc #$0040
  sta $94
  lda $90
  bra $ED3F
  named $ED60
  sta $90
  lda $96
  clc
  adc #$0040
  sta $96
  tay
  lda #$0008
  sta $98
  ldx $9C
  lda $90
  named $ED74
  jsr $ED86
  named $ED77
  dec $98
  beq $ED85
  named $ED7B
  dex
  bne $ED74
  named $ED7E
  ldx #$0006
  ldy $94
  bra $ED74
  named $ED85
  rts
  named $ED86
  sta a:$0000,y
  inc a
  sta a:$0002,y
  inc a
  sta $90
  tya
  clc
  adc #$0080
  tay
  lda $90
  named $ED98
  rts
  named $ED99
  ldx #$000B
  ldy #$5966
  named $ED9F
  sta a:$0000,y
  inc a
  sta $90
  tya
  clc
  adc #$0040
  tay
  lda $90
  dex
  bne $ED9F
  named $EDB0
  rts
  .a8

; The per-call step $EDB1 behind the slot $802D (unless DB:$005B is set):
; DB = $0D and D = $0C00 for the mode dispatcher $F0EB, the byte-stream
; step $F058, the word-block step $EF27 and $EDCF, which runs the string
; builder $EDD6 and the paced step $EE7D.
  named $EDB1
  lda a:$005B
  bne $EDCE
  named $EDB6
  phb
  phd
  phk
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  named $EDC0
  jsr $F0EB
  named $EDC3
  jsr $F058
  named $EDC6
  jsr $EF27
  named $EDC9
  jsr $EDCF
; The exit $EDCC (pull D and DB, RTL).
  named $EDCC
  pld
  plb
  named $EDCE
  rtl
  named $EDCF
  jsr $EDD6
  named $EDD2
  jsr $EE7D
  named $EDD5
  rts

; The string builder $EDD6 on DP $40: a start request builds the string at
; DP $50 (three strings from $E248 with the digits of DB:$0609 and
; DB:$060A), centres it at $7E:55C0 for the paced step and resets the state
; index DP $41; every running call goes through the state table $EE49.
  named $EDD6
  lda #$00
  xba
  lda $40
  beq $EDD5
  named $EDDD
  bmi $EDE2
  named $EDDF
  jmp $EE44
  named $EDE2
  and #$7F
  sta $40
  ldy #$E248
  ldx #$0000
  named $EDEC
  jsr $EF1C
  named $EDEF
  stz $50,x
  inx
  iny
  lda a:$0609
  named $EDF6
  jsr $EED4
  named $EDF9
  jsr $EF1C
  named $EDFC
  iny
  named $EDFD
  jsr $E267
  named $EE00
  lda #$01
  sta $50,x
  inx
  lda a:$060A
  named $EE08
  jsr $EED4
  named $EE0B
  jsr $EF1C
  named $EE0E
  stz $50,x
  rep #$20
  .a16
  txa
  named $EE13
  jsr $E262
; The offset: ($40 - 2 (n - 9)) / 2, rounded up to even. The load of $47
; overwrites the immediate load before it, which does nothing else.
  named $EE16
  asl a
  sta $47
  lda #$0040
  sec
  sbc $47
  lsr a
  sta $47
  lsr a
  lda #$0000
  lda $47
  bcc $EE2B
  named $EE2A
  inc a
  named $EE2B
  clc
  adc #$55C0
  sta a:$0678
  ldx #$0C50
  stx a:$067A
  ldx #$0000
  stx $41
  sep #$20
  .a8
  lda #$24
  sta a:$0677
  named $EE44
  ldx $41
  named $EE46
  jmp ($EE49,x)

; The state table of $EDD6 at $EE49 and its four states: $EE70 starts the
; first phase, $EE66 waits for DP $44 to run down, $EE58 counts DP $43
; out and starts the second, $EE51 waits and ends the sequence.
  at $EE49
  .word $EE70, $EE66, $EE58, $EE51
  named $EE51
  lda $44
  bne $EE57
  named $EE55
  stz $40
  named $EE57
  rts
  named $EE58
  dec $43
  bne $EE57
  named $EE5C
  lda #$82
  sta $44
  lda #$01
  sta $46
  bra $EE78
  named $EE66
  lda $44
  bne $EE57
  named $EE6A
  lda #$01
  sta $43
  bra $EE78
  named $EE70
  lda #$82
  sta $44
  lda #$01
  sta $46
  named $EE78
  inc $41
  inc $41
  named $EE7C
  rts

; ---------------------------------------------------------------------------
; The paced step $EE7D and the copy loop $EF1C.

; The paced step $EE7D on DP $44: a start (bit 7) runs at once, a running
; step every DP $46 calls; it runs the text command reader of $08:8026 on
; the string at $00:067A (D = $0600) and posts the upload record.
  named $EE7D
  lda $44
  beq $EE7C
  named $EE81
  bpl $EE8E
  named $EE83
  and #$7F
  sta $44
  lda #$24
  sta a:$0677
  bra $EE92
  named $EE8E
  dec $45
  bne $EE7C
  named $EE92
  phd
  lda #$06
  xba
  lda #$00
  tcd
  ldx $78
  ldy $7A
  named $EE9D
  jsl $088026
  named $EEA1
  sep #$20
  named $EEA3
  bne $EEA9
  named $EEA5
  stz a:$0C44
  iny
  named $EEA9
  stx $78
  sty $7A
  pld
  lda $46
  sta $45
  lda #$80
  sta a:$037F
  ldx #$5AE0
  stx a:$0380
  ldx #$55C0
  stx a:$0382
  lda #$7E
  sta a:$0384
  ldx #$0080
  stx a:$0385
  lda #$80
  sta a:$037D
  named $EED3
  rts

; The decimal digit writer $EED4: A (0-255) as one to three digit codes
; $10 + d at D+$50+X, through the divider step $EF01, whose RTS $EF1B is
; an entry of its own.
  at $EED4
  cmp #$64
  bcc $EEEE
  named $EED8
  sta a:$4204
  lda #$64
  named $EEDD
  jsr $EF01
  named $EEE0
  cmp #$0A
  bcs $EEF2
  named $EEE4
  lda #$10
  sta $50,x
  inx
  lda a:$4216
  bra $EEFA
  named $EEEE
  cmp #$0A
  bcc $EEFA
  named $EEF2
  sta a:$4204
  lda #$0A
  named $EEF7
  jsr $EF01
  named $EEFA
  clc
  adc #$10
  sta $50,x
  inx
  rts
  named $EF01
  stz a:$4205
  sta a:$4206
  nop
  nop
  nop
  nop
  nop
  nop
  nop
  nop
  lda a:$4214
  clc
  adc #$10
  sta $50,x
  inx
  lda a:$4216
  named $EF1B
  rts
; The copy loop $EF1C: bytes from DB:Y to DP $50 + X up to a zero byte.
  named $EF1C
  lda a:$0000,y
  beq $EF1B
  named $EF21
  iny
  sta $50,x
  inx
  bra $EF1C

; The word-block step $EF27 on DP $30: every twelfth call the next 15 words
; of the stream at $EF66 go to DB:$043E down to DB:$0422; a zero word ends.
  named $EF27
  lda $30
  beq $EF60
  named $EF2B
  bpl $EF3A
  named $EF2D
  and #$7F
  sta $30
  lda #$01
  sta $33
  ldy #$EF66
  sty $31
  named $EF3A
  dec $33
  bne $EF60
  named $EF3E
  ldy $31
  rep #$20
  .a16
  ldx #$001E
  named $EF45
  lda a:$0000,y
  beq $EF61
  named $EF4A
  iny
  iny
  sta a:$0420,x
  dex
  dex
  bne $EF45
  named $EF53
  sty $31
  sep #$20
  .a8
  lda #$80
  sta a:$0048
  lda #$0C
  sta $33
  named $EF60
  rts
  named $EF61
  sep #$20
  stz $30
  named $EF65
  rts
; Test data: the word stream of $EF66: two blocks of 15 words, then a
; short block of three words ended by the zero word.
  named $EF66
  .repeat 15, i
    .word $1100 + i
  .endrepeat
  .repeat 15, i
    .word $2200 + i
  .endrepeat
  .word $3300, $3301, $3302, $0000

; The byte-stream step $F058: DP $20 starts (bit 7) and stops the stream,
; DP $21-$22 points into it, DP $23 delays it; stream bytes with bit 7 load
; the delay, others are command indexes into the table $F086 (0: $F0A7
; stop, 2: $F0A1 wait, 4: $F08C add its operand to DB:$0712).
  at $F058
  lda $20
  beq $F0A9
  named $F05C
  bpl $F06B
  named $F05E
  and #$7F
  sta $20
  lda #$01
  sta $23
  ldy #$F0AA
  sty $21
  named $F06B
  dec $23
  bne $F0A9
  named $F06F
  lda #$00
  xba
  ldy $21
  lda a:$0000,y
  bmi $F07D
  named $F079
  tax
  named $F07A
  jmp ($F086,x)
  named $F07D
  and #$7F
  sta $23
  iny
  sty $21
  bra $F06F
  named $F086
  .word $F0A7, $F0A1, $F08C
  named $F08C
  iny
  lda a:$0000,y
  iny
  clc
  adc a:$0712
  sta a:$0712
  lda #$01
  sta a:$070F
  sty $21
  bra $F06F

; ---------------------------------------------------------------------------
; The stream handlers, the mode dispatcher and the step sequence.

; The stream handlers $F0A1 (step past the command byte, count it) and
; $F0A7 (end: DP $20 cleared) of the reader $F058.
  at $F0A1
  iny
  sty $21
  inc $23
  named $F0A6
  rts
  named $F0A7
  stz $20
  named $F0A9
  rts

; Test data: the stream the step $F058 starts at $F0AA: a delay of 5, an
; add of $10, a wait, a delay of 3, two adds ($F0, $01), a wait and the
; stop.
  named $F0AA
  .byte $85, $04, $10, $02, $83, $04, $F0, $04, $01, $02, $00

; The mode dispatcher $F0EB on DP $10 (bit 7: the start table $F0FE, else
; the step table $F104, the start table's last three entries) and the
; state dispatcher $F10A on DP $11.
  at $F0EB
  lda #$00
  xba
  lda $10
  bpl $F0FA
  named $F0F2
  and #$7F
  sta $10
  tax
  named $F0F7
  jmp ($F0FE,x)
  named $F0FA
  tax
  named $F0FB
  jmp ($F104,x)
; Test data for the entries without an entry point (0, 2 and 5): the
; returns at $F0A9, $EE57 and $F129, which the interpreter runs.
  named $F0FE
  .word $F0A9, $F211, $EE57
  named $F104
  .word $EDCC, $F10A, $F129
  named $F10A
  ldx $11
  named $F10C
  jmp ($F10F,x)

; The state table of the step sequence's dispatcher $F10A at $F10F and its
; states (entry 3, $F189, lies between them): counting states on DP $13,
; waiting states on DB:$0049 and DP $40, the request state $F132 on bit 7
; of DB:$0095 or DB:$00A1, and the end state $F127.
  named $F10F
  .word $F203, $F1F7, $F1EB, $F189, $F17B, $F16D, $F160, $F157
  .word $F150, $F132, $F12A, $F127
  named $F127
  stz $10
  named $F129
  rts
  named $F12A
  lda a:$0049
  bne $F129
  named $F12F
  jmp $F20C
  named $F132
  lda a:$0095
  bpl $F13E
  named $F137
  and #$7F
  sta a:$0095
  bra $F148
  named $F13E
  lda a:$00A1
  bpl $F129
  named $F143
  and #$7F
  sta a:$00A1
  named $F148
  lda #$82
  sta a:$0049
  jmp $F20C
  named $F150
  dec $13
  bne $F129
  named $F154
  jmp $F20C
  named $F157
  lda $40
  bne $F129
  named $F15B
  lda #$80
  jmp $F20A
  named $F160
  dec $13
  bne $F129
  named $F164
  lda #$82
  sta $40
  lda #$80
  jmp $F20A
  named $F16D
  dec $13
  bne $F129
  named $F171
  lda #$07
  sta a:$0760
  lda #$28
  jmp $F20A
  named $F17B
  dec $13
  bne $F129
  named $F17F
  lda #$04
  sta a:$0761
  lda #$08
  jmp $F20A
; State 3, $F189: after DP $13 calls, 4 rows of 6 words $2400 at $7E:69A2,
; the stream at $E118 through the command interpreter of $08:802F and the
; upload request of $7E:6800 to VRAM $5400.
  named $F189
  dec $13
  bne $F129
  named $F18D
  rep #$20
  .a16
  lda #$2400
  ldx #$69A2
  ldy #$0006
  named $F198
  sta $7E0000,x
  sta $7E0040,x
  sta $7E0080,x
  sta $7E00C0,x
  inx
  inx
  dey
  bne $F198
  named $F1AD
  sep #$20
  .a8
  lda #$24
  sta $03
  stz $05
  ldx #$6A22
  stx $00
  ldy #$E118
  named $F1BD
  jsl $08802F
  named $F1C1
  lda #$80
  sta a:$037F
  ldx #$5400
  stx a:$0380
  ldx #$6800
  stx a:$0382
  lda #$7E
  sta a:$0384
  ldx #$0800
  stx a:$0385
  lda #$7F
  sta a:$0387
  lda #$80
  sta a:$037D
  lda #$20
  bra $F20A
  named $F1EB
  dec $13
  bne $F210
  named $F1EF
  lda #$82
  sta $20
  lda #$08
  bra $F20A
  named $F1F7
  dec $13
  bne $F210
  named $F1FB
  lda #$82
  sta $30
  lda #$5D
  bra $F20A
  named $F203
  lda a:$0049
  bne $F210
  named $F208
  lda #$30
  named $F20A
  sta $13
  named $F20C
  inc $11
  inc $11
  named $F210
  rts

; The row loop of $F211 from $F298 on and the tile row upload $F2B7: the
; code bytes at DB:$0618 from index Y down to 0 become pairs of entries at
; $7E:X and $7E:X+$40, right to left ($F0 met by the loop: a blank pair);
; then the call of $08:802C, the uploads of $7E:6000 and $7E:5000 to VRAM
; and the reset of the row's variables.
; The start of mode 1 at $F211: the direct page from DP $12 cleared, the
; mode's work-RAM bytes set, the buffers $7E:6000, $7E:6800 and $7E:5000
; filled and drawn into by $08:802F, then the row loop below.
  at $F211
  stz a:$0040
  ldy #$0000
  ldx #$005D
  named $F21A
  sty $11,x
  dex
  dex
  bpl $F21A
  named $F220
  lda #$02
  sta a:$0762
  lda #$64
  sta a:$0763
  lda #$03
  sta a:$0760
  stz a:$0761
  lda #$E0
  sta a:$2132
  lda #$20
  sta a:$0771
  lda #$40
  sta a:$0772
  lda #$80
  sta a:$0773
  rep #$20
  .a16
  ldx #$6000
  lda #$0825
  ldy #$0400
  named $F251
  jsr $F358
  named $F254
  ldx #$6800
  ldy #$0400
  lda #$2400
  named $F25D
  jsr $F358
  named $F260
  ldx #$5000
  ldy #$0400
  lda #$120F
  named $F269
  jsr $F358
  named $F26C
  sep #$20
  .a8
  lda #$08
  sta $03
  stz $05
  ldx #$6006
  stx $00
  ldy #$E161
  named $F27C
  jsl $08802F
  named $F280
  lda #$24
  sta $03
  stz $05
  ldx #$69A2
  stx $00
  ldy #$E133
  named $F28E
  jsl $08802F
  named $F292
  ldx #$5296
  ldy #$0007

  named $F298
  lda a:$0618,y
  cmp #$F0
  bne $F2B7
  named $F29F
  rep #$21
  .a16
  and #$FF00
  ora #$03C1
  sta $7E0000,x
  adc #$0010
  sta $7E0040,x
  and #$FC00
  bra $F2D4
  .a8
  named $F2B7
  and #$0F
  sta $14
  lda a:$0618,y
  rep #$21
  .a16
  asl a
  and #$01E0
  adc #$0060
  ora $14
  sta $7E0000,x
  adc #$0010
  sta $7E0040,x
  named $F2D4
  sep #$20
  .a8
  dex
  dex
  dey
  bpl $F298
  named $F2DB
  phd
  lda #$06
  xba
  lda #$00
  tcd
  stz a:$0677
  ldy #$E22C
  ldx #$5348
  stx a:$0672
  named $F2EE
  jsl $08802C
  named $F2F2
  pld
  ldy #$1801
  sty a:$4300
  ldx #$6000
  stx a:$4302
  ldy #$5000
  sty a:$2116
  lda #$7E
  sta a:$4304
  ldy #$1000
  sty a:$4305
  lda #$01
  sta a:$420B
  ldx #$5000
  stx a:$4302
  ldy #$5800
  sty a:$2116
  ldy #$0800
  sty a:$4305
  sta a:$420B
  stz $11
  stz $20
  stz $30
  stz $40
  stz $44
  stz $21
  stz $22
  lda #$81
  sta a:$0049
  ldx #$001F
  stx a:$0712
  lda #$01
  sta a:$070F
  lda #$7E
  sta a:$0322
  lda #$80
  sta a:$0326
  lda #$02
  sta a:$0040
  named $F357
  rts

; The word fill $F358: Y words of A at $7E:X (16-bit A).
  named $F358
  .a16
  sta $7E0000,x
  inx
  inx
  dey
  bne $F358
  named $F361
  rts
  .a8

; ---------------------------------------------------------------------------
; The dispatcher on DP $1A and the ramps.

; The dispatcher on DP $1A: zero returns, $01-$7F go through $F370 and its
; table $F4AB, values with bit 7 set through the table $F4A1 (whose entries
; 5-9 are the table $F4AB).
  at $F362
  lda #$00
  xba
  lda $1A
  beq $F375
  named $F369
  bpl $F370
  named $F36B
  asl a
  tax
  named $F36D
  jmp ($F4A1,x)
  named $F370
  asl a
  tax
  named $F372
  jmp ($F4AB,x)
  named $F375
  rtl

; The ramp start $F376: the step (the distance over DP $1B steps, 8.8)
; from the hardware divider, then the first step; $F3B1 on is the step that
; later calls make, $F3C8 its falling half, $F3D9 the common tail.
  named $F376
  lda #$01
  sta $1A
  stz $1D
  lda $1C
  sec
  sbc a:$0714
  beq $F3F0
  named $F384
  bcs $F38B
  named $F386
  eor #$FF
  inc a
  sta $1D
  named $F38B
  sta a:$4205
  stz a:$4204
  lda $1B
  sta a:$4206
  lda a:$0714
  sta $1F
  stz $1E
  lda $1D
  rep #$20
  .a16
  beq $F3AC
  named $F3A3
  lda #$FFFF
  eor a:$4214
  inc a
  bra $F3AF
  named $F3AC
  lda a:$4214
  named $F3AF
  sta $1C
  named $F3B1
  rep #$21
  lda $1C
  named $F3B5
  bmi $F3C8
  named $F3B7
  adc $1E
  cmp #$B001
  bcc $F3D9
  named $F3BE
  lda #$0001
  sta $1B
  lda #$B000
  bra $F3D9
  named $F3C8
  adc $1E
  bcc $F3D1
  named $F3CC
  cmp #$F000
  bcc $F3D9
  named $F3D1
  lda #$0001
  sta $1B
  lda #$0000
  named $F3D9
  sta $1E
  sep #$20
  .a8
  xba
  sta a:$0714
  lda #$02
  tsb a:$070F
  dec $1B
  bne $F3F0
  named $F3EA
  lda $1A
  sta $1B
  stz $1A
  named $F3F0
  rtl

; The start $F3F1 of a counted ramp from DB:$0714, then the counted step
; $F3FC with its falling half $F413 (limit $0100).
  named $F3F1
  lda #$80
  trb $1A
  lda a:$0714
  sta $1F
  stz $1E
  named $F3FC
  rep #$21
  .a16
  lda $1C
  bmi $F413
  named $F402
  adc $1E
  cmp #$B001
  bcc $F3D9
  named $F409
  lda #$0001
  sta $1B
  lda #$B000
  bra $F3D9
  named $F413
  adc $1E
  cmp #$0100
  bcc $F41F
  named $F41A
  cmp #$F000
  bcc $F3D9
  named $F41F
  lda #$0001
  sta $1B
  lda #$0100
  bra $F3D9
  .a8
; The stop $F429.
  named $F429
  stz $1A
  named $F42B
  rtl
; The start $F42C of an 8-step ramp by +$0100 or -$0100: down from $B0, up
; from $00, otherwise as bit 7 of the next byte of $00:FFA0's sequence says.
  named $F42C
  lda a:$0714
  beq $F43C
  named $F431
  cmp #$B0
  beq $F454
  named $F435
  jsl $00FFA0
  named $F439
  asl a
  bcc $F454
  named $F43C
  lda #$01
  named $F43E
  sta $1D
  stz $1C
  lda #$08
  sta $1B
  lda a:$0714
  sta $1F
  stz $1E
  lda #$80
  trb $1A
  jmp $F3B1
  named $F454
  lda #$FF
  bra $F43E
; The start $F458 of an uncounted ramp, then the uncounted step $F463,
; which bit 7 of DP $00 stops.
  named $F458
  lda #$80
  trb $1A
  lda a:$0714
  sta $1F
  stz $1E
  named $F463
  lda $00
  bpl $F46E
  named $F467
  lda $1A
  sta $1B
  stz $1A
  named $F46D
  rtl
  named $F46E
  rep #$21
  .a16
  lda $1C
  bmi $F482
  named $F474
  adc $1E
  cmp #$B001
  bcc $F493
  named $F47B
  stz $1A
  lda #$B000
  bra $F493
  named $F482
  adc $1E
  cmp #$0100
  bcc $F48E
  named $F489
  cmp #$F000
  bcc $F493
  named $F48E
  stz $1A
  lda #$0100
  named $F493
  sta $1E
  sep #$20
  .a8
  xba
  sta a:$0714
  lda #$02
  tsb a:$070F
  named $F4A0
  rtl

; ---------------------------------------------------------------------------
; The line table builder.

; The two tables.
  named $F4A1
  .word $F429, $F376, $F3F1, $F42C, $F458
  named $F4AB
  .word $F370, $F3B1, $F3FC, $F3B1, $F463

; The line table builder $F4B5 behind the slot $8040: run-length records
; from $F594 on into 48 tables of $7E:1000-$3FFF, each written from its
; middle outwards (Y down, DP $D4 up) and closed by its HDMA markers.
  named $F4B5
  php
  phb
  phd
  rep #$10
  sep #$20
  lda #$7E
  pha
  plb
  lda #$0C
  xba
  lda #$00
  tcd
  ldx #$0000
  ldy #$107C
  sty $D4
  dey
  dey
  stz $D3
  named $F4D2
  lda #$3C
  sta $D1
  named $F4D6
  lda f:$0DF594,x
  and #$3F
  sta $D2
  lda $D1
  sec
  sbc $D2
  sta $D1
  lda f:$0DF594,x
  inx
  asl a
  bcs $F524
  named $F4ED
  asl a
  bcc $F513
  named $F4F0
  inc $D6
  dec $D7
  named $F4F4
  rep #$21
  .a16
  lda $D6
  cmp #$807F
  bne $F500
  named $F4FD
  lda #$00FF
  named $F500
  sta a:$0000,y
  dey
  dey
  sta ($D4)
  inc $D4
  inc $D4
  dec $D2
  bne $F500
  named $F50F
  sep #$20
  .a8
  bra $F546
  named $F513
  lda f:$0DF594,x
  beq $F51B
  named $F519
  ora #$80
  named $F51B
  sta $D7
  eor #$FF
  sta $D6
  inx
  bra $F4F4
  named $F524
  asl a
  bcc $F532
  named $F527
  inc $D6
  dec $D7
  named $F52B
  jsr $F580
  named $F52E
  bne $F527
  named $F530
  bra $F546
  named $F532
  lda f:$0DF594,x
  beq $F53A
  named $F538
  ora #$80
  named $F53A
  sta $D7
  eor #$FF
  sta $D6
  inx
  named $F541
  jsr $F580
  named $F544
  bne $F532
  named $F546
  lda $D1
  bne $F4D6
  named $F54A
  rep #$20
  .a16
  lda #$F800
  sta a:$0000,y
  dey
  dey
  lda #$FF18
  sta a:$0000,y
  lda #$FF01
  sta ($D4)
  inc $D4
  inc $D4
  lda #$0000
  sta ($D4)
  cpy #$3F00
  beq $F57C
  named $F56D
  tya
  clc
  adc #$017C
  sta $D4
  tay
  dey
  dey
  sep #$20
  .a8
  jmp $F4D2
  named $F57C
  pld
  plb
  plp
  named $F57F
  rtl

; The double word store $F580 of the line table builder: the word at DP $D6
; at DB:Y (Y down by 2) and through the pointer DP $D4 (its low byte up by
; 2); DP $D2 counted down.
  at $F580
  rep #$21
  .a16
  lda $D6
  sta a:$0000,y
  dey
  dey
  sta ($D4)
  sep #$20
  .a8
  inc $D4
  inc $D4
  dec $D2
  named $F593
  rts

; Test data: the record stream of $F594 (48 tables). Table 0 mixes every
; record type: 10 words of v = 0, 10 of v = $80, three single values ($80,
; $10, 0), one word of $10, a step run of 5, a stepped run of 6 and 25
; words of $7F; table 1 is one stepped run of 60; tables 2-47 one run of
; 60 words of their own number.
  named $F594
  .byte $0A, $00, $0A, $80, $83, $80, $10, $00, $01, $10, $45, $C6, $19, $7F
  .byte $FC
  .repeat 46, i
    .byte $3C, i + 2
  .endrepeat

; ---------------------------------------------------------------------------
; The fill-byte unpacker and the interpreter-only code.

; The fill-byte unpacker: set-up code of the slots $8052, $8055, $804C and
; $8049, then the loop that writes to bank $7F, whose head $F8F7 is an
; entry of its own.
  at $F87F
  php
  phb
  phd
  sep #$20
  pha
  plb
  rep #$30
  .i16
  .a16
  ldx #$0000
  bra $F899
  named $F88D
  php
  phb
  phd
  sep #$20
  pha
  plb
  rep #$30
  ldx #$8000
  named $F899
  lda #$0000
  tcd
  lda $8000
  sta $C4
  sep #$20
  .a8
  lda $8002
  sta $C7
  ldy #$0003
  bra $F8F5
  .a16
  named $F8AE
  php
  phb
  phd
  sep #$20
  pha
  plb
  rep #$30
  lda #$0000
  tcd
  lda a:$0002,x
  sta $C4
  sty $C0
  ldy a:$0000,x
  ldx $C0
  bra $F8E1
  named $F8C9
  php
  phb
  phd
  sep #$20
  pha
  plb
  rep #$30
  lda #$0000
  tcd
  lda a:$0002,x
  sta $C4
  ldy a:$0000,x
  ldx #$8000
  named $F8E1
  sep #$20
  .a8
  lda $8000,y
  sta $C6
  lda #$07
  named $F8EA
  lsr $C6
  bcs $F8F2
  named $F8EE
  sec
  rol a
  bra $F8EA
  named $F8F2
  sta $C7
  iny
  named $F8F5
  stx $C0
  named $F8F7
  lda $8000,y
  iny
  sta $C8
  named $F8FD
  lda $8000,y
  iny
  asl a
  sta $C3
  bcs $F90A
  named $F906
  lda $C8
  bra $F90E
  named $F90A
  lda $8000,y
  iny
  named $F90E
  sta $7F0000,x
  asl $C3
  bcs $F91A
  named $F916
  lda $C8
  bra $F91E
  named $F91A
  lda $8000,y
  iny
  named $F91E
  sta $7F0001,x
  asl $C3
  bcs $F92A
  named $F926
  lda $C8
  bra $F92E
  named $F92A
  lda $8000,y
  iny
  named $F92E
  sta $7F0002,x
  asl $C3
  bcs $F93A
  named $F936
  lda $C8
  bra $F93E
  named $F93A
  lda $8000,y
  iny
  named $F93E
  sta $7F0003,x
  asl $C3
  bcs $F94A
  named $F946
  lda $C8
  bra $F94E
  named $F94A
  lda $8000,y
  iny
  named $F94E
  sta $7F0004,x
  asl $C3
  bcs $F95A
  named $F956
  lda $C8
  bra $F95E
  named $F95A
  lda $8000,y
  iny
  named $F95E
  sta $7F0005,x
  asl $C3
  bcs $F96A
  named $F966
  lda $C8
  bra $F96E
  named $F96A
  lda $8000,y
  iny
  named $F96E
  sta $7F0006,x
  lda $C3
  bmi $F97A
  named $F976
  lda $C8
  bra $F97E
  named $F97A
  lda $8000,y
  iny
  named $F97E
  sta $7F0007,x
  rep #$21
  .a16
  txa
  adc #$0008
  tax
  sep #$20
  .a8
  bit $C7
  beq $F992
  named $F98F
  jmp $F8FD
  named $F992
  cpy $C4
  bcs $F999
  named $F996
  jmp $F8F7
  named $F999
  rep #$20
  .a16
  txa
  sec
  sbc $C0
  tax
  pld
  plb
  plp
  named $F9A3
  rtl
  .a8

; The set-up code of the slot $804F (header form) and its own copy of the
; loop, writing to bank $7E, with the entry $F9C3 at its head.
  named $F9A4
  php
  phb
  phd
  sep #$20
  pha
  plb
  rep #$30
  .a16
  lda #$0000
  tcd
  lda $8000
  sta $C4
  sep #$20
  .a8
  lda $8002
  sta $C7
  ldy #$0003
  ldx #$8000
  named $F9C3
  lda $8000,y
  iny
  sta $C8
  named $F9C9
  lda $8000,y
  iny
  asl a
  sta $C3
  bcs $F9D6
  named $F9D2
  lda $C8
  bra $F9DA
  named $F9D6
  lda $8000,y
  iny
  named $F9DA
  sta $7E0000,x
  asl $C3
  bcs $F9E6
  named $F9E2
  lda $C8
  bra $F9EA
  named $F9E6
  lda $8000,y
  iny
  named $F9EA
  sta $7E0001,x
  asl $C3
  bcs $F9F6
  named $F9F2
  lda $C8
  bra $F9FA
  named $F9F6
  lda $8000,y
  iny
  named $F9FA
  sta $7E0002,x
  asl $C3
  bcs $FA06
  named $FA02
  lda $C8
  bra $FA0A
  named $FA06
  lda $8000,y
  iny
  named $FA0A
  sta $7E0003,x
  asl $C3
  bcs $FA16
  named $FA12
  lda $C8
  bra $FA1A
  named $FA16
  lda $8000,y
  iny
  named $FA1A
  sta $7E0004,x
  asl $C3
  bcs $FA26
  named $FA22
  lda $C8
  bra $FA2A
  named $FA26
  lda $8000,y
  iny
  named $FA2A
  sta $7E0005,x
  asl $C3
  bcs $FA36
  named $FA32
  lda $C8
  bra $FA3A
  named $FA36
  lda $8000,y
  iny
  named $FA3A
  sta $7E0006,x
  lda $C3
  bmi $FA46
  named $FA42
  lda $C8
  bra $FA4A
  named $FA46
  lda $8000,y
  iny
  named $FA4A
  sta $7E0007,x
  rep #$21
  .a16
  txa
  adc #$0008
  tax
  sep #$20
  .a8
  bit $C7
  beq $FA5E
  named $FA5B
  jmp $F9C9
  named $FA5E
  cpy $C4
  bcs $FA65
  named $FA62
  jmp $F9C3
  named $FA65
  pld
  plb
  plp
  named $FA68
  rtl

; Stand-in: the code behind the slot $8046, which runs only in the
; interpreter; it marks $7E:1F46 whatever the width of A.
  at $FA70
  php
  sep #$20
  lda #$46
  sta $7E1F46
  plp
  rtl

; Test data: box corners of a record at $0D:FFF8, whose rectangles come from
; the next bank ($0E:0000-$000B, low work RAM).
  at $FFF8
  .word $2104, $2204, $2114, $2214
