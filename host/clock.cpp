#include "clock.h"

#include <chrono>

DWORD timeGetTime() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  // Truncation to 32 bits is the wrap of the counter.
  return static_cast<DWORD>(static_cast<ULONG64>(ms.count()));
}
