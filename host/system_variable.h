// System variables: named switches of the host that turn on diagnostic output
// (timing and data logs of the hit tests and the acceleration trees).
//
// A process-wide table holds the names that are set; it starts empty. A
// SystemVariable object names one entry and looks it up on every Exist(), so
// an object made at load time sees every later change of the table.
#pragma once

#include <string>

namespace VornSDK::Util {

class SystemVariable {
 public:
  // Names the variable; null names one that never exists.
  explicit SystemVariable(const char* name);

  // Whether the named variable is set now. Thread-safe.
  bool Exist() const;
  const std::string& Name() const noexcept { return name_; }

  // Sets the variable `name` (case-sensitive). Null or empty is ignored.
  // Throws std::bad_alloc when the table cannot grow.
  static void Set(const char* name);
  // Removes the variable `name`; an unset name or null does nothing.
  static void Remove(const char* name);
  // Removes every variable.
  static void RemoveAll();

 private:
  std::string name_;  // empty for a null name: no entry can have it
};

}  // namespace VornSDK::Util
