#include "config_manager.h"

#include <ini.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug_print.h"
#include "wstr.h"

namespace {

// inih copies a section name into a buffer of this many bytes and cuts
// longer names silently; such a header is treated as malformed instead.
constexpr std::size_t kInihSectionBuffer = 50;
static_assert(ConfigManager::kMaxSectionNameLength == kInihSectionBuffer - 1);

// What inih treats as a malformed line: a header without its ']'.
constexpr char kMalformedLine[] = "[";

struct ReadState {
  std::FILE* file = nullptr;
  std::size_t bytes = 0;
  bool truncated = false;
};

bool IsIndent(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The fgets-style reader handed to inih. It delivers one whole line per call
// and defuses what inih would otherwise misread:
//  - a line longer than inih's buffer would reach it in pieces, and a piece
//    of a long comment or value could read as a key of its own;
//  - a NUL byte would hide the rest of its line;
//  - a section name longer than inih's buffer would be cut and could alias
//    another section;
//  - an indented line would continue the previous key's value.
// The first three become a line inih rejects; the indentation is dropped.
char* ReadLine(char* str, int num, void* stream) {
  auto* st = static_cast<ReadState*>(stream);
  if (num < 2 || st->truncated) return nullptr;
  const std::size_t room =
      std::min(static_cast<std::size_t>(num - 1), static_cast<std::size_t>(ConfigManager::kMaxLineLength));
  std::size_t len = 0;
  bool any = false;
  bool bad = false;
  int c;
  while ((c = std::fgetc(st->file)) != EOF) {
    any = true;
    if (++st->bytes > ConfigManager::kMaxFileBytes) {
      st->truncated = true;  // a line that runs past the limit is dropped whole
      bad = true;
      break;
    }
    if (c == '\n') break;
    if (len == 0 && IsIndent(c)) continue;
    if (c == '\0' || len == room) {
      bad = true;  // keep consuming: the rest of this line is part of it
      continue;
    }
    str[len++] = static_cast<char>(c);
  }
  if (!any) return nullptr;
  str[len] = '\0';
  if (!bad && len > 0 && str[0] == '[') {
    const char* close = std::strchr(str, ']');
    if (close != nullptr && static_cast<std::size_t>(close - str - 1) > ConfigManager::kMaxSectionNameLength) bad = true;
  }
  if (bad) std::memcpy(str, kMalformedLine, sizeof kMalformedLine);
  return str;
}

std::string Lower(std::string s) {
  for (char& ch : s) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return s;
}

std::string Trim(const char* s) {
  std::string out = s;
  const std::size_t first = out.find_first_not_of(" \t\r\v\f");
  if (first == std::string::npos) return std::string();
  const std::size_t last = out.find_last_not_of(" \t\r\v\f");
  return out.substr(first, last - first + 1);
}

std::string NameKey(const wchar_t* name) { return Lower(WStr(name).ToUTF8()); }

// A decimal integer with an optional sign, nothing else, within int.
bool ParseInt(const std::string& text, int* out) {
  const char* first = text.c_str();
  const char* last = first + text.size();
  // from_chars takes a '-' but no '+'; after either sign a digit must follow.
  const char* digits = first;
  if (digits != last && (*digits == '+' || *digits == '-')) ++digits;
  if (digits == last || *digits < '0' || *digits > '9') return false;
  if (*first == '+') first = digits;
  int v = 0;
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last) return false;
  *out = v;
  return true;
}

}  // namespace

int ConfigManager::OnEntry(void* user, const char* section, const char* name, const char* value) {
  auto* self = static_cast<ConfigManager*>(user);
  if (section == nullptr || name == nullptr || value == nullptr || *name == '\0') return 1;
  try {
    self->sections_[Lower(Trim(section))][Lower(name)] = value;
  } catch (const std::bad_alloc&) {
    return 0;  // inih then reports the line as an error
  }
  return 1;
}

bool ConfigManager::Load(const char* path) {
  sections_.clear();
  current_.clear();
  loaded_ = true;
  if (path == nullptr || *path == '\0') return true;
  ReadState st;
  st.file = std::fopen(path, "rb");
  if (st.file == nullptr) {
    DebugPrint("ConfigManager: cannot open \"%s\"; no settings are read\n", path);
    return false;
  }
  const int result = ini_parse_stream(&ReadLine, &st, &OnEntry, this);
  std::fclose(st.file);
  if (result > 0) {
    DebugPrint("ConfigManager: \"%s\" line %d is malformed and skipped (later malformed lines are skipped too)\n", path,
               result);
  } else if (result < 0) {
    DebugPrint("ConfigManager: \"%s\" could not be parsed (%d); settings read so far are kept\n", path, result);
  }
  if (st.truncated) {
    DebugPrint("ConfigManager: \"%s\" is longer than %zu bytes; the rest is ignored\n", path, kMaxFileBytes);
  }
  return true;
}

void ConfigManager::EnsureLoaded() {
  if (loaded_) return;
  Load(explicitPath_.empty() ? std::getenv(kFileVariable) : explicitPath_.c_str());
}

bool ConfigManager::SetConfigFile(const char* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  explicitPath_ = path != nullptr ? path : "";
  return Load(explicitPath_.empty() ? std::getenv(kFileVariable) : explicitPath_.c_str());
}

bool ConfigManager::sectionExists(const wchar_t* section) {
  if (section == nullptr) return false;
  const std::string key = NameKey(section);
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  return sections_.find(key) != sections_.end();
}

void ConfigManager::setSection(const wchar_t* section) {
  std::string key = section != nullptr ? NameKey(section) : std::string();
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  current_ = std::move(key);
}

bool ConfigManager::getInt(const wchar_t* key, int* value) {
  if (key == nullptr) return false;
  const std::string name = NameKey(key);
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  const auto sec = sections_.find(current_);
  if (sec == sections_.end()) return false;
  const auto entry = sec->second.find(name);
  if (entry == sec->second.end()) return false;
  int v = 0;
  if (!ParseInt(entry->second, &v)) {
    DebugPrint("ConfigManager: [%s] %s = \"%s\" is not a 32-bit integer; read as absent\n", current_.c_str(),
               name.c_str(), entry->second.c_str());
    return false;
  }
  if (value != nullptr) *value = v;
  return true;
}

ConfigManager* getCfgMgr() {
  static ConfigManager manager;
  return &manager;
}
