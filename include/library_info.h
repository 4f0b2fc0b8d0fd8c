// Identification of the library build a caller is linked against.
#pragma once

namespace VornSDK {

// Version of the mesh library as "major.minor.patch".
const char* LibraryVersion();

}  // namespace VornSDK
