// The host's configuration manager: integer settings read from an INI file,
// such as the switches of the mesh validator.
//
// The file is the one named by ConfigManager::SetConfigFile or, until that is
// called, by the environment variable VORN_CONFIG_FILE (read on first use).
// No file, or one that cannot be opened, means no sections.
//
// The file is never trusted:
//  - it is parsed line by line; a malformed line (no '=' or ':', a '[' without
//    ']', a line longer than kMaxLineLength bytes or holding a NUL byte, a
//    section name longer than kMaxSectionNameLength) is skipped, and the first
//    one is reported through DebugPrint;
//  - only the first kMaxFileBytes bytes are read;
//  - a value that is not a decimal 32-bit integer reads as absent.
// Lines are read as in the usual INI form: "[Section]" headers, "key = value"
// or "key: value", comments starting with ';' or '#', inline comments after
// " ;". Leading indentation is ignored, so a value never continues on the
// next line. Keys before the first header belong to the section named "".
// Section and key names compare without regard to ASCII case; the last of
// several assignments to one key holds. A section exists when it holds at
// least one key.
//
// Every operation is thread-safe; the current section is one per process.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

class ConfigManager {
 public:
  // Name of the environment variable that names the file.
  static constexpr const char kFileVariable[] = "VORN_CONFIG_FILE";
  static constexpr int kMaxLineLength = 199;
  static constexpr int kMaxSectionNameLength = 49;
  static constexpr std::size_t kMaxFileBytes = 1 << 20;

  ConfigManager() = default;
  ConfigManager(const ConfigManager&) = delete;
  ConfigManager& operator=(const ConfigManager&) = delete;

  // Whether the file has a section of that name. Null answers false.
  bool sectionExists(const wchar_t* section);
  // Makes `section` the one getInt reads (null: the section ""). A section
  // that does not exist is allowed; getInt then finds nothing.
  void setSection(const wchar_t* section);
  // Reads `key` of the current section as an integer. Answers true and
  // stores the value in *value (when `value` is not null) when the key holds
  // a decimal integer (optional sign) within the range of int; answers false
  // and leaves *value alone when the key is missing, its value is not such an
  // integer, or `key` is null.
  bool getInt(const wchar_t* key, int* value);

  // Reads the settings from `path` at once, replacing those read before, and
  // makes "" the current section. Null or "" forgets an explicit file and
  // reads the file named by VORN_CONFIG_FILE now (none when it is unset).
  // Answers false when a file was named but could not be opened (there are
  // then no sections), else true.
  bool SetConfigFile(const char* path);

 private:
  using Section = std::map<std::string, std::string>;

  void EnsureLoaded();
  bool Load(const char* path);
  static int OnEntry(void* user, const char* section, const char* name, const char* value);

  std::mutex mutex_;
  bool loaded_ = false;
  std::string explicitPath_;
  std::map<std::string, Section> sections_;  // keys in ASCII lower case
  std::string current_;                      // lower case
};

// The process-wide configuration manager; never null.
ConfigManager* getCfgMgr();
