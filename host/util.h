// Kept only for the configuration files' include; new code includes
// host/text_scan.h (lines, tokens, whole-file reads) or host/byte_blocks.h.
#pragma once

#include "host/text_scan.h"
