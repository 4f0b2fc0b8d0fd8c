// Exceptions of the host utility library: out-of-range element access of the
// two array templates, and allocation failure.
#pragma once

#include <new>
#include <stdexcept>

namespace VornSDK::Util {

// Messages carried by the range-checked accessors. Callers and tests compare
// what() with these texts, so they never change.
inline constexpr const char kTabIndexMessage[] =
    "Invalid index passed into a Vorn SDK Tab::operator[]";
inline constexpr const char kTabAddrMessage[] =
    "Invalid index passed into a Vorn SDK Tab::Addr(const INT_PTR i)";
inline constexpr const char kArrayIndexMessage[] =
    "Argument index out of bounds, passed into a VornSDK::Array::operator[]";

// Thrown by Tab::operator[] (kTabIndexMessage) and Tab::Addr (kTabAddrMessage)
// for an index outside [0, Count()).
class TabOutOfRangeException : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// Thrown by VornSDK::Array::operator[] (kArrayIndexMessage) for an index at
// or beyond length().
class OutOfRangeException : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

}  // namespace VornSDK::Util

// Thrown by the host allocation functions and the containers when storage
// cannot be obtained. It is a std::bad_alloc, so handlers written for the
// standard allocation exception catch it too.
class UtilOutOfMemoryException : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "Out of memory: the host heap could not supply the storage"; }
};
