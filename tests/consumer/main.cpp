// Links against the installed library and uses a little of it.
#include <cstdio>
#include <cstring>

#include "library_info.h"

int main() {
  const char* v = VornSDK::LibraryVersion();
  if (v == nullptr || std::strlen(v) == 0) return 1;
  std::printf("consumer: linked against the mesh library %s\n", v);
  return 0;
}
