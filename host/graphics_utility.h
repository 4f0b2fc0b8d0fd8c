// Switches of the host's graphics utility library that library code reads.
#pragma once

namespace VornGraphics {

// True asks the code that changes vertex positions to invalidate the
// caches of each changed vertex one by one (so the display's partial update
// can be verified against a full one). A process-wide setting; false until
// set.
bool IsVerifyPartialUpdateResult() noexcept;
void SetVerifyPartialUpdateResult(bool verify) noexcept;

}  // namespace VornGraphics
