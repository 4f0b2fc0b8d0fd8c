// Reference counting of the graphics utility library: the counted-object
// interface, its standard implementation, and the smart pointer that holds
// one reference.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "heap.h"
#include "interfaces.h"
#include "vorn_types.h"

namespace VornSDK::Graphics {

// An object whose lifetime is a count of references.
class IRefObject {
 public:
  virtual ~IRefObject() = default;
  // Adds a reference; answers the new count.
  virtual ULONG AddRef() = 0;
  // Drops a reference; the object goes away when none is left. Answers the
  // count left (0 when the object is gone).
  virtual ULONG Release() = 0;
  // The object's part for the interface `id`, or null when it has none.
  virtual void* QueryInterface(Interface_ID id) = 0;
};

// The standard counted object, on the host heap. A new object holds no
// reference: the first RefPtr to it (or the first AddRef) makes the count 1.
// Copying an object never copies its count. The count is atomic, so
// references may be taken and dropped on several threads.
class ARefObject : public IRefObject, public VornHeapOperators {
 public:
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG before = refs_.fetch_sub(1, std::memory_order_acq_rel);
    assert(before != 0 && "Release without a reference");
    if (before == 1) {
      DeleteThis();
      return 0;
    }
    return before - 1;
  }
  // None by default.
  void* QueryInterface(Interface_ID) override { return nullptr; }
  // Current count; only a hint while other threads hold references.
  ULONG RefCount() const noexcept { return refs_.load(std::memory_order_relaxed); }

 protected:
  ARefObject() noexcept = default;
  ARefObject(const ARefObject&) noexcept : IRefObject(), VornHeapOperators() {}
  ARefObject& operator=(const ARefObject&) noexcept { return *this; }
  ~ARefObject() override = default;
  // Disposes of the object when its last reference is dropped: deletes it
  // by default.
  virtual void DeleteThis() { delete this; }

 private:
  std::atomic<ULONG> refs_{0};
};

// Holds one reference to a T (any type with AddRef and Release), or none.
// Every operation is null-safe. Like a plain pointer, one RefPtr object must
// not be changed on two threads at once; distinct RefPtrs to one object may.
template <class T>
class RefPtr {
 public:
  RefPtr() noexcept = default;
  RefPtr(std::nullptr_t) noexcept {}  // NOLINT: null converts implicitly
  // Takes a new reference to `p` (may be null).
  explicit RefPtr(T* p) : p_(p) {
    if (p_ != nullptr) p_->AddRef();
  }
  RefPtr(const RefPtr& other) : RefPtr(other.p_) {}
  RefPtr(RefPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefPtr(const RefPtr<U>& other) : RefPtr(other.get()) {}  // NOLINT: like pointer conversion
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefPtr(RefPtr<U>&& other) noexcept : p_(other.detach()) {}  // NOLINT
  ~RefPtr() {
    if (p_ != nullptr) p_->Release();
  }

  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  // Holds `p` (may be null) instead, taking a reference to it before the old
  // one is dropped, so resetting to the object already held is safe.
  void reset(T* p = nullptr) { RefPtr(p).swap(*this); }
  // Gives up the reference without dropping it; answers the object. The
  // caller now owns that reference.
  T* detach() noexcept { return std::exchange(p_, nullptr); }
  void swap(RefPtr& other) noexcept { std::swap(p_, other.p_); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  friend bool operator==(const RefPtr& a, const RefPtr& b) noexcept { return a.p_ == b.p_; }
  friend bool operator!=(const RefPtr& a, const RefPtr& b) noexcept { return a.p_ != b.p_; }
  friend bool operator==(const RefPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }
  friend bool operator!=(const RefPtr& a, std::nullptr_t) noexcept { return a.p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace VornSDK::Graphics
