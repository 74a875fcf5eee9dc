; Bank 0F of the reconstructed guest image, $8000-$8DFF: the table of
; fill-byte streams that the loaders calling bank 0D's unpacker read here
; (test data, see fill_streams.inc).

.include "guest.inc"
.include "fill_streams.inc"

.segment "GUEST0F"
.org $8000

  fill_streams $0F
