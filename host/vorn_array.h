// VornSDK::Array<T>: the host SDK's growable array for element types of any
// kind, including types that own heap storage.
//
// Elements are constructed, moved and destroyed as objects (never copied as
// raw bytes): when the storage grows, each element is move-constructed into
// the new block (copy-constructed when its move may throw) and the old one is
// destroyed. Elements are destroyed in index order. The storage comes from the
// host heap (UtilAllocateMemory) and goes back through UtilDeallocateMemory.
//
// Growth: when an append finds the array full, the capacity becomes
// count + max(growth step, count / 2) (at least count + 1).
//
// Allocation failure throws UtilOutOfMemoryException and leaves the array as
// it was. An exception from an element's constructor also leaves the array as
// it was (strong guarantee).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "heap.h"
#include "util_exceptions.h"

namespace VornSDK {

template <class T>
class Array {
  static_assert(alignof(T) <= alignof(std::max_align_t), "host heap blocks are aligned for fundamental types only");

 public:
  static constexpr std::size_t kDefaultGrowthStep = 8;

  // An empty array with no storage. A growth step of 0 counts as 1.
  explicit Array(std::size_t growthStep = kDefaultGrowthStep) noexcept
      : growthStep_(growthStep ? growthStep : 1) {}
  // Copies every element (capacity = other's length) and the growth step.
  Array(const Array& other) : growthStep_(other.growthStep_) {
    if (other.count_ == 0) return;
    T* block = Allocate(other.count_);
    std::size_t done = 0;
    try {
      for (; done < other.count_; ++done) ::new (static_cast<void*>(block + done)) T(other.data_[done]);
    } catch (...) {
      Destroy(block, done);
      UtilDeallocateMemory(block);
      throw;
    }
    data_ = block;
    count_ = capacity_ = other.count_;
  }
  Array(Array&& other) noexcept
      : data_(other.data_), capacity_(other.capacity_), count_(other.count_), growthStep_(other.growthStep_) {
    other.data_ = nullptr;
    other.capacity_ = other.count_ = 0;
  }
  Array& operator=(const Array& other) {
    if (this != &other) {
      Array copy(other);
      Swap(copy);
    }
    return *this;
  }
  Array& operator=(Array&& other) noexcept {
    if (this != &other) {
      Array taken(std::move(other));
      Swap(taken);
    }
    return *this;
  }
  ~Array() {
    Destroy(data_, count_);
    UtilDeallocateMemory(data_);
  }

  // Number of elements.
  std::size_t length() const noexcept { return count_; }
  // Number of elements the storage holds without growing.
  std::size_t capacity() const noexcept { return capacity_; }
  std::size_t growthStep() const noexcept { return growthStep_; }
  bool isEmpty() const noexcept { return count_ == 0; }

  // Element i; throws VornSDK::Util::OutOfRangeException (kArrayIndexMessage)
  // when i >= length() (a negative int index converts to a huge one).
  T& operator[](std::size_t i) {
    if (i >= count_) throw Util::OutOfRangeException(Util::kArrayIndexMessage);
    return data_[i];
  }
  const T& operator[](std::size_t i) const { return const_cast<Array&>(*this)[i]; }

  // The elements as a plain array; null when there is no storage.
  T* asArrayPtr() noexcept { return data_; }
  const T* asArrayPtr() const noexcept { return data_; }

  // Appends a copy of (or moves) `el`, which may be an element of this array.
  // Answers the index of the new element.
  std::size_t append(const T& el) { return Emplace(el); }
  std::size_t append(T&& el) { return Emplace(std::move(el)); }

  // Destroys every element (in index order); the storage is kept.
  void removeAll() noexcept {
    Destroy(data_, count_);
    count_ = 0;
  }

  // Sets the length to n: new elements are value-initialised (zero for
  // plain types), elements at n and beyond are destroyed in index order.
  // Growing past the capacity makes it exactly n.
  void setLengthUsed(std::size_t n) {
    if (n <= count_) {
      Destroy(data_ + n, count_ - n);
      count_ = n;
      return;
    }
    reserve(n);
    std::size_t done = count_;
    try {
      for (; done < n; ++done) ::new (static_cast<void*>(data_ + done)) T();
    } catch (...) {
      Destroy(data_ + count_, done - count_);
      throw;
    }
    count_ = n;
  }

  // Makes the capacity at least n; never shrinks.
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    T* block = Allocate(n);
    try {
      Relocate(data_, count_, block);
    } catch (...) {
      UtilDeallocateMemory(block);
      throw;
    }
    UtilDeallocateMemory(data_);
    data_ = block;
    capacity_ = n;
  }

 private:
  static T* Allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw UtilOutOfMemoryException();
    return static_cast<T*>(UtilAllocateMemory(n * sizeof(T)));
  }
  static void Destroy(T* p, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) p[i].~T();
  }
  // Constructs from[0..n) in `to` and destroys the originals. When a copy
  // throws, what was built in `to` is destroyed and `from` is untouched.
  static void Relocate(T* from, std::size_t n, T* to) {
    std::size_t done = 0;
    try {
      for (; done < n; ++done) ::new (static_cast<void*>(to + done)) T(std::move_if_noexcept(from[done]));
    } catch (...) {
      Destroy(to, done);
      throw;
    }
    Destroy(from, n);
  }
  void Swap(Array& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
    std::swap(count_, other.count_);
    std::swap(growthStep_, other.growthStep_);
  }

  template <class U>
  std::size_t Emplace(U&& el) {
    if (count_ < capacity_) {
      ::new (static_cast<void*>(data_ + count_)) T(std::forward<U>(el));
      return count_++;
    }
    std::size_t step = count_ / 2 > growthStep_ ? count_ / 2 : growthStep_;
    if (step > SIZE_MAX - count_) throw UtilOutOfMemoryException();
    std::size_t newCapacity = count_ + step;
    T* block = Allocate(newCapacity);
    // The new element is built first: `el` may live in the old block.
    try {
      ::new (static_cast<void*>(block + count_)) T(std::forward<U>(el));
    } catch (...) {
      UtilDeallocateMemory(block);
      throw;
    }
    try {
      Relocate(data_, count_, block);
    } catch (...) {
      block[count_].~T();
      UtilDeallocateMemory(block);
      throw;
    }
    UtilDeallocateMemory(data_);
    data_ = block;
    capacity_ = newCapacity;
    return count_++;
  }

  T* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
  std::size_t growthStep_ = kDefaultGrowthStep;
};

}  // namespace VornSDK
