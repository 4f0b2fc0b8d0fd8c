// The host's debug output: printf-style diagnostic text that the library sends
// about malformed input, internal inconsistencies and debug dumps.
//
// Text goes to one process-wide sink, standard error by default. Tests swap
// the sink, usually through VornSDK::Testing::DebugPrintCapture. Every call is
// thread-safe: each message reaches the sink whole, one message at a time.
#pragma once

#include <string>

// Formats like printf and sends the text to the sink. A null `fmt` prints
// nothing. `%d`/`%x` take 32-bit arguments (int, DWORD).
void DebugPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Wide form: formats like WStr::printf (a plain `%s` or `%c` takes a wide
// argument, `%hs`/`%hc` a narrow one) and sends the text as UTF-8. A null
// `fmt` prints nothing; a text that cannot be formatted (an argument that is
// not valid in the C locale, a result of more than WStr::kMaxFormatLength
// characters) prints a line saying so instead.
void DebugPrint(const wchar_t* fmt, ...);

namespace VornSDK::Testing {

// Receives each message, NUL-terminated, with the `user` value it was set
// with. Called while the sink lock is held: it must not call DebugPrint or
// SetDebugPrintSink.
using DebugPrintSink = void (*)(const char* text, void* user);

// Installs `sink` (null restores the standard-error sink) and answers the
// previous sink and its user value through `previous`/`previousUser` (either
// may be null).
void SetDebugPrintSink(DebugPrintSink sink, void* user, DebugPrintSink* previous = nullptr,
                       void** previousUser = nullptr);

// Collects the debug output of every thread into a string while it lives,
// instead of sending it to the sink that was installed before; that sink is
// put back on destruction. Captures nest: destroy them in reverse order of
// construction.
class DebugPrintCapture {
 public:
  DebugPrintCapture();
  ~DebugPrintCapture();
  DebugPrintCapture(const DebugPrintCapture&) = delete;
  DebugPrintCapture& operator=(const DebugPrintCapture&) = delete;

  // Everything printed since construction or the last Clear().
  std::string Text() const;
  // Forgets the text collected so far.
  void Clear();

 private:
  static void Collect(const char* text, void* user);

  std::string text_;
  DebugPrintSink previous_ = nullptr;
  void* previousUser_ = nullptr;
};

}  // namespace VornSDK::Testing
