// WStr: the host's wide-character string, used for every text the library
// hands to the host (error descriptions, fix lists, abstracts).
//
// wchar_t is 32 bits on Linux: a WStr holds Unicode code points. Conversions
// to and from narrow text use UTF-8, independently of the C locale.
#pragma once

#include <cstdarg>
#include <string>

class WStr {
 public:
  // Longest text printf produces; longer results fail.
  static constexpr int kMaxFormatLength = 1 << 20;

  WStr() = default;
  // Copies the text; null gives the empty string.
  WStr(const wchar_t* text);  // NOLINT: implicit like a string literal
  // Decodes UTF-8 (see FromUTF8); null gives the empty string.
  WStr(const char* utf8);  // NOLINT

  WStr& operator=(const wchar_t* text);

  // The text, NUL-terminated; never null (the empty string when empty).
  const wchar_t* data() const noexcept { return s_.c_str(); }
  // Number of characters, without the terminating NUL.
  int Length() const noexcept { return static_cast<int>(s_.size()); }
  bool IsEmpty() const noexcept { return s_.empty(); }

  // Appends; a null text appends nothing.
  WStr& operator+=(const WStr& other);
  WStr& operator+=(const wchar_t* text);
  friend WStr operator+(WStr a, const WStr& b) { return a += b; }

  friend bool operator==(const WStr& a, const WStr& b) noexcept { return a.s_ == b.s_; }
  friend bool operator!=(const WStr& a, const WStr& b) noexcept { return a.s_ != b.s_; }
  // Orders by code point.
  friend bool operator<(const WStr& a, const WStr& b) noexcept { return a.s_ < b.s_; }

  // Replaces the text with `fmt` formatted like swprintf, except that a plain
  // `%s`/`%c` takes a wide argument (const wchar_t*, wchar_t) and `%hs`/`%hc`
  // a narrow one; `%ls`/`%lc` stay wide. An argument may be this string's own
  // data(): the text is built apart and replaces the old one at the end.
  // Answers the new length, or -1 when `fmt` is null or formatting failed (a
  // narrow argument that is not ASCII, a result longer than
  // kMaxFormatLength); the text is then left unchanged.
  int printf(const wchar_t* fmt, ...);
  int vprintf(const wchar_t* fmt, va_list args);

  // The text as UTF-8. Values that are not Unicode scalar values (surrogates,
  // above U+10FFFF) become U+FFFD.
  std::string ToUTF8() const;
  // Decodes UTF-8; each byte that does not start a well-formed sequence (and
  // each overlong, surrogate or out-of-range sequence) becomes U+FFFD. Null
  // gives the empty string.
  static WStr FromUTF8(const char* utf8);

 private:
  std::wstring s_;
};
