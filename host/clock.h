// The host's millisecond clock, used for the timing logs.
#pragma once

#include "vorn_types.h"

// Milliseconds of a steady clock (never set back, unaffected by changes of
// the wall-clock time) from an unspecified origin, as a 32-bit counter that
// wraps after about 49.7 days. Differences taken as DWORD stay right across
// the wrap. Thread-safe.
DWORD timeGetTime();
