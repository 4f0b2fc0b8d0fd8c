/*
 * Formats narrow and wide diagnostic text and passes each finished message to one process-wide
 * sink. Both DebugPrint overloads format first, outside the lock, and then go through Emit, which
 * calls the sink under the mutex in State(). SetDebugPrintSink swaps the sink under that same
 * mutex, and DebugPrintCapture uses it to install Collect for its lifetime.
 */
#include "debug_print.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "wstr.h"

namespace {

void StandardErrorSink(const char* text, void*) { std::fputs(text, stderr); }

struct SinkState {
  std::mutex mutex;
  VornSDK::Testing::DebugPrintSink sink = StandardErrorSink;
  void* user = nullptr;
};

// Function-local so that DebugPrint works during static initialisation of
// other translation units.
SinkState& State() {
  static SinkState state;
  return state;
}

void Emit(const char* text) {
  SinkState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  st.sink(text, st.user);
}

}  // namespace

void DebugPrint(const char* fmt, ...) {
  if (fmt == nullptr) return;
  char small[512];
  va_list args;
  va_start(args, fmt);
  // The first vsnprintf uses up args, so the second pass for a long text needs its own copy.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n < 0) {
    va_end(copy);
    Emit("DebugPrint: the format could not be applied\n");
    return;
  }
  // n leaves out the terminator: 511 characters still fit the 512 bytes, while 512 take the second
  // pass with a 513-byte string.
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(copy);
    Emit(small);
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, copy);
  va_end(copy);
  Emit(big.c_str());
}

void DebugPrint(const wchar_t* fmt, ...) {
  if (fmt == nullptr) return;
  WStr text;
  va_list args;
  va_start(args, fmt);
  const int n = text.vprintf(fmt, args);
  va_end(args);
  if (n < 0) {
    Emit("DebugPrint: a wide text could not be formatted\n");
    return;
  }
  Emit(text.ToUTF8().c_str());
}

namespace VornSDK::Testing {

void SetDebugPrintSink(DebugPrintSink sink, void* user, DebugPrintSink* previous, void** previousUser) {
  SinkState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  if (previous != nullptr) *previous = st.sink;
  if (previousUser != nullptr) *previousUser = st.user;
  // Sink and user change together under the lock, so Emit never pairs one sink with another's user
  // value.
  st.sink = sink != nullptr ? sink : StandardErrorSink;
  st.user = sink != nullptr ? user : nullptr;
}

DebugPrintCapture::DebugPrintCapture() { SetDebugPrintSink(&Collect, this, &previous_, &previousUser_); }

// The swap waits for the sink lock, so no Collect call is still appending to text_ when it is
// destroyed.
DebugPrintCapture::~DebugPrintCapture() { SetDebugPrintSink(previous_, previousUser_); }

// Runs under the sink lock, which therefore also guards text_. A text that
// cannot be stored is dropped: debug output must never throw into its caller.
void DebugPrintCapture::Collect(const char* text, void* user) {
  try {
    static_cast<DebugPrintCapture*>(user)->text_ += text;
  } catch (...) {
  }
}

std::string DebugPrintCapture::Text() const {
  std::lock_guard<std::mutex> lock(State().mutex);
  return text_;
}

void DebugPrintCapture::Clear() {
  std::lock_guard<std::mutex> lock(State().mutex);
  text_.clear();
}

}  // namespace VornSDK::Testing
