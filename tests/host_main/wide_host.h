// The widescreen test program (wide_host_main.cpp): the korvalen program
// with a descriptor that asks for widescreen columns.
#pragma once

// Extra columns per side with [Graphics] Widescreen on and no
// TARVEX_WS_EXTRA: 256 + 2 x 43 columns show 16:9 at the 4:3 display aspect.
constexpr int kWideHostDefaultExtra = 43;
