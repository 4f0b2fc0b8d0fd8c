// The host's thread budget: how many threads a parallel loop of the library
// should use.
#pragma once

namespace VornSDK::PerformanceTools {

class ThreadTools {
 public:
  // Thread count for a parallel loop over `itemCount` items. `threadType`
  // identifies the kind of loop asking (the library passes 0 or 1, each call
  // site the value its own rule names); this budget gives every type and
  // every item count the same answer.
  // 0 means "no budget": each caller applies its own rule to it (keep the
  // parallel runtime's count, or run serially). Callers that divide by the
  // answer must test for 0 first. Thread-safe.
  static int GetNumberOfThreads(int threadType, int itemCount);

  // Sets what GetNumberOfThreads answers from now on (0 at start); a value
  // <= 0 sets 0. Answers the previous setting, so a test can restore it.
  static int SetNumberOfThreads(int n);
};

}  // namespace VornSDK::PerformanceTools
