; Bank 07 of the reconstructed guest image, $8000-$8DFF: the table of
; fill-byte streams that the loaders calling bank 0D's unpacker read here
; (test data, see fill_streams.inc).

.include "guest.inc"
.include "fill_streams.inc"

.segment "GUEST07"
.org $8000

  fill_streams $07
