#include "system_variable.h"

#include <mutex>
#include <set>
#include <string_view>

namespace VornSDK::Util {
namespace {

struct Table {
  std::mutex mutex;
  std::set<std::string, std::less<>> names;
};

// Function-local so that SystemVariable objects made during static
// initialisation of other translation units find it constructed.
Table& GetTable() {
  static Table table;
  return table;
}

}  // namespace

SystemVariable::SystemVariable(const char* name) {
  if (name != nullptr) name_ = name;
}

bool SystemVariable::Exist() const {
  if (name_.empty()) return false;
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.names.find(name_) != t.names.end();
}

void SystemVariable::Set(const char* name) {
  if (name == nullptr || *name == '\0') return;
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.names.emplace(name);
}

void SystemVariable::Remove(const char* name) {
  if (name == nullptr) return;
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.names.find(std::string_view(name));
  if (it != t.names.end()) t.names.erase(it);
}

void SystemVariable::RemoveAll() {
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.names.clear();
}

}  // namespace VornSDK::Util
