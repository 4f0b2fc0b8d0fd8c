/*
 * Holds one process-wide switch in a relaxed atomic, so threads may read and set it concurrently
 * without ordering other data.
 */
#include "graphics_utility.h"

#include <atomic>

namespace VornGraphics {

namespace {
std::atomic<bool> verifyPartialUpdate{false};
}  // namespace

bool IsVerifyPartialUpdateResult() noexcept { return verifyPartialUpdate.load(std::memory_order_relaxed); }

void SetVerifyPartialUpdateResult(bool verify) noexcept { verifyPartialUpdate.store(verify, std::memory_order_relaxed); }

}  // namespace VornGraphics
