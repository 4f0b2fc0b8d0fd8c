/*
 * Returns the version string that the library itself was built with.
 */
#include "library_info.h"

namespace VornSDK {

const char* LibraryVersion() { return VORN_LIBRARY_VERSION; }

}  // namespace VornSDK
