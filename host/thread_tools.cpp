#include "thread_tools.h"

#include <atomic>

namespace VornSDK::PerformanceTools {
namespace {

std::atomic<int> g_threads{0};

}  // namespace

int ThreadTools::GetNumberOfThreads(int /*threadType*/, int /*itemCount*/) {
  return g_threads.load(std::memory_order_relaxed);
}

int ThreadTools::SetNumberOfThreads(int n) { return g_threads.exchange(n > 0 ? n : 0, std::memory_order_relaxed); }

}  // namespace VornSDK::PerformanceTools
