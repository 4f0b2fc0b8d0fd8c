#include "wstr.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsScalarValue(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// glibc's wide printf reads a plain %s/%c as narrow, while the library's
// formats (written for the host's wide strings) mean wide. Rewrites each such
// conversion to %ls/%lc and turns %hs/%hc into the narrow %s/%c.
std::wstring TranslateFormat(const wchar_t* fmt) {
  std::wstring out;
  out.reserve(std::wcslen(fmt) + 8);
  const wchar_t* p = fmt;
  while (*p != L'\0') {
    if (*p != L'%') {
      out.push_back(*p++);
      continue;
    }
    out.push_back(*p++);
    if (*p == L'%') {
      out.push_back(*p++);
      continue;
    }
    // Flags, width, precision and positional "n$" parts pass unchanged.
    while (*p != L'\0' && std::wcschr(L"-+ #0'123456789.*$", *p) != nullptr) out.push_back(*p++);
    std::wstring length;
    while (*p != L'\0' && std::wcschr(L"hlLqjzt", *p) != nullptr) length.push_back(*p++);
    if (*p == L'\0') {
      out += length;  // a cut-off conversion; swprintf rejects it
      break;
    }
    const wchar_t conv = *p++;
    if (conv == L's' || conv == L'c') {
      if (length.empty() || length == L"l") {
        out.push_back(L'l');
      } else if (length != L"h") {
        out += length;
      }
    } else {
      out += length;
    }
    out.push_back(conv);
  }
  return out;
}

}  // namespace

WStr::WStr(const wchar_t* text) {
  if (text != nullptr) s_ = text;
}

WStr::WStr(const char* utf8) : WStr(FromUTF8(utf8)) {}

WStr& WStr::operator=(const wchar_t* text) {
  if (text == nullptr) {
    s_.clear();
  } else {
    s_ = text;  // std::wstring::assign copes with text pointing into s_
  }
  return *this;
}

WStr& WStr::operator+=(const WStr& other) {
  s_ += other.s_;
  return *this;
}

WStr& WStr::operator+=(const wchar_t* text) {
  if (text != nullptr) s_ += text;
  return *this;
}

int WStr::printf(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int n = vprintf(fmt, args);
  va_end(args);
  return n;
}

int WStr::vprintf(const wchar_t* fmt, va_list args) {
  if (fmt == nullptr) return -1;
  const std::wstring wideFmt = TranslateFormat(fmt);
  // vswprintf cannot tell the needed size: it fails when the buffer is too
  // small, so grow until the text fits or the limit is passed.
  std::size_t size = 256;
  for (;;) {
    std::wstring buf(size, L'\0');
    va_list copy;
    va_copy(copy, args);
    errno = 0;
    const int n = std::vswprintf(buf.data(), buf.size(), wideFmt.c_str(), copy);
    va_end(copy);
    if (n >= 0) {
      buf.resize(static_cast<std::size_t>(n));
      s_ = std::move(buf);
      return n;
    }
    // An encoding error does not go away with a larger buffer.
    if (errno == EILSEQ || size > static_cast<std::size_t>(kMaxFormatLength)) return -1;
    size = std::min(size * 2, static_cast<std::size_t>(kMaxFormatLength) + 1);
  }
}

std::string WStr::ToUTF8() const {
  std::string out;
  out.reserve(s_.size());
  for (wchar_t wc : s_) {
    std::uint32_t cp = static_cast<std::uint32_t>(wc);
    if (!IsScalarValue(cp)) cp = kReplacement;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

WStr WStr::FromUTF8(const char* utf8) {
  WStr out;
  if (utf8 == nullptr) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  const std::size_t n = std::strlen(utf8);
  out.s_.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const unsigned b0 = s[i];
    if (b0 < 0x80) {
      out.s_.push_back(static_cast<wchar_t>(b0));
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    std::uint32_t minimum = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
      minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
      minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
      minimum = 0x10000;
    }
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const unsigned b = s[i + k];
      if ((b & 0xC0) != 0x80) {
        ok = false;
      } else {
        cp = (cp << 6) | (b & 0x3F);
      }
    }
    if (ok && cp >= minimum && IsScalarValue(cp)) {
      out.s_.push_back(static_cast<wchar_t>(cp));
      i += len;
    } else {
      // Only the lead byte is consumed, so a valid sequence right after a
      // broken one is still decoded.
      out.s_.push_back(kReplacement);
      ++i;
    }
  }
  return out;
}
