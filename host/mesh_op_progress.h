// MeshOpProgress: the progress callback that callers of long mesh operations
// (booleans, mesh-level tools, editing operations) implement.
#pragma once

class MeshOpProgress {
 public:
  // First operation of the interface. The library never deletes a caller's
  // progress object, so it never calls this.
  virtual ~MeshOpProgress() = default;
  // Called once before the work starts, with the number of steps to come.
  virtual void Init(int total) = 0;
  // Called as the work advances, with the step reached (0..total). Answer 0
  // to cancel the operation, non-zero to go on.
  virtual int Progress(int p) = 0;
};
