// Tab<T>: the host's growable array of trivially copyable elements, and
// DWORDTab, a Tab of 32-bit indices with a virtual destructor.
//
// A Tab holds a count and a capacity. Elements are moved and copied as raw
// bytes, which is why T must be trivially copyable. Storage comes from the
// host heap (heap.h); a Tab with capacity 0 holds no storage at all, which is
// how callers tell "no storage" from "storage with count 0".
//
// Every operation that needs storage and cannot get it throws
// UtilOutOfMemoryException and leaves the Tab exactly as it was.
// Elements a Tab adds without a source (SetCount growth, Append/Insert with a
// null source) are zero-filled, so no uninitialised bytes reach a caller or a
// file.
//
// Counts are ints. Negative counts are treated as 0 where a count is set, and
// make Append/Insert/Delete do nothing. A total beyond INT_MAX elements (or
// beyond what size_t can address) is an allocation failure.
#pragma once

#include <cstddef>
#include <type_traits>

#include "util_exceptions.h"
#include "vorn_types.h"

// Storage of a Tab, handled bytewise by the TB* functions below so that every
// instantiation shares one implementation. `data` is null exactly when
// `capacity` is 0; `count` <= `capacity`.
struct TabStorage {
  void* data = nullptr;
  int count = 0;
  int capacity = 0;
};

// Sets the capacity to exactly max(capacity, 0) elements; the count is cut to
// it. Capacity 0 releases the storage.
void TBMakeSize(TabStorage& s, int capacity, std::size_t elemSize);

// Inserts n elements at index `at` (0..count; at == count appends), copied
// from `el`, or zero-filled when `el` is null. `el` may point into the Tab
// itself. When the storage must grow, the capacity becomes
// count + n + max(extra, 0). Answers `at`, or -1 (nothing done) when `at` is
// outside 0..count or n < 0.
int TBInsertAt(TabStorage& s, int at, int n, const void* el, int extra, std::size_t elemSize);

// Sets the count to max(n, 0), zero-filling the elements added. Storage is
// never released here. When n exceeds the capacity it grows to exactly n if
// `exact`, else to max(n, capacity * 3 / 2) for callers that grow one step at
// a time.
void TBSetCount(TabStorage& s, int n, bool exact, std::size_t elemSize);

// Removes the elements [start, start + n) clipped to the count; later
// elements move down and the storage is kept. Does nothing when `start` is
// outside 0..count-1 or n <= 0. Answers the new count.
int TBDelete(TabStorage& s, int start, int n, std::size_t elemSize);

// Makes dst a copy of src's elements. dst keeps its storage when it is large
// enough, else gets a new block of exactly src.count elements.
void TBCopy(TabStorage& dst, const TabStorage& src, std::size_t elemSize);

// Returns *p to the host heap and sets it to null; *p may be null.
void zfree(void** p) noexcept;

template <class T>
class Tab {
  static_assert(std::is_trivially_copyable_v<T>, "Tab moves its elements as raw bytes");

 public:
  Tab() noexcept = default;
  Tab(const Tab& other) { TBCopy(s_, other.s_, sizeof(T)); }
  Tab(Tab&& other) noexcept : s_(other.s_) { other.s_ = TabStorage{}; }
  Tab& operator=(const Tab& other) {
    if (this != &other) TBCopy(s_, other.s_, sizeof(T));
    return *this;
  }
  Tab& operator=(Tab&& other) noexcept {
    if (this != &other) {
      zfree(&s_.data);
      s_ = other.s_;
      other.s_ = TabStorage{};
    }
    return *this;
  }
  ~Tab() { zfree(&s_.data); }

  // Number of elements.
  int Count() const noexcept { return s_.count; }
  // Number of elements the storage holds; 0 exactly when there is no storage.
  int Capacity() const noexcept { return s_.capacity; }

  // Sets the count to max(n, 0); added elements are zero. Storage is kept
  // when the count drops. `resize` false grows with headroom (see TBSetCount).
  void SetCount(int n, bool resize = true) { TBSetCount(s_, n, resize, sizeof(T)); }
  // Sets the count to 0 and keeps the storage.
  void ZeroCount() noexcept { s_.count = 0; }
  // Sets the capacity to exactly max(n, 0); the count is cut to it; 0
  // releases the storage.
  void Resize(int n) { TBMakeSize(s_, n, sizeof(T)); }
  // Cuts the capacity to the count (releasing the storage when it is 0).
  void Shrink() { TBMakeSize(s_, s_.count, sizeof(T)); }
  // Empties the Tab and releases its storage.
  void Init() noexcept {
    zfree(&s_.data);
    s_ = TabStorage{};
  }

  // Appends n elements copied from `el` (zero-filled when `el` is null; `el`
  // may point into this Tab). When the storage must grow it makes room for
  // `allocExtra` more elements beyond them. Answers the index of the first
  // appended element, or -1 when n < 0.
  int Append(int n, const T* el, int allocExtra = 0) {
    return TBInsertAt(s_, s_.count, n, el, allocExtra, sizeof(T));
  }
  // Inserts n elements from `el` (zero-filled when null) before index `at`
  // (0..Count(); Count() appends); later elements move up. Answers `at`, or
  // -1 (nothing done) when `at` is outside 0..Count() or n < 0.
  int Insert(int at, int n, const T* el) { return TBInsertAt(s_, at, n, el, 0, sizeof(T)); }
  // Removes n elements from index `start` (clipped to the count); later
  // elements move down. Does nothing for a start outside the Tab. Answers
  // the new count.
  int Delete(int start, int n) { return TBDelete(s_, start, n, sizeof(T)); }

  // Element i; throws VornSDK::Util::TabOutOfRangeException
  // (kTabIndexMessage) when i is outside [0, Count()).
  T& operator[](INT_PTR i) {
    if (i < 0 || i >= s_.count) throw VornSDK::Util::TabOutOfRangeException(VornSDK::Util::kTabIndexMessage);
    return static_cast<T*>(s_.data)[i];
  }
  const T& operator[](INT_PTR i) const { return const_cast<Tab&>(*this)[i]; }

  // Address of element i; throws VornSDK::Util::TabOutOfRangeException
  // (kTabAddrMessage) when i is outside [0, Count()), so always on an empty
  // Tab.
  T* Addr(INT_PTR i) {
    if (i < 0 || i >= s_.count) throw VornSDK::Util::TabOutOfRangeException(VornSDK::Util::kTabAddrMessage);
    return static_cast<T*>(s_.data) + i;
  }
  const T* Addr(INT_PTR i) const { return const_cast<Tab&>(*this).Addr(i); }

 private:
  TabStorage s_;
};

// A Tab of 32-bit indices with a virtual destructor of its own, so that an
// array of them made with array-new is destroyed element by element.
class DWORDTab : public Tab<DWORD> {
 public:
  DWORDTab() noexcept = default;
  DWORDTab(const DWORDTab&) = default;
  DWORDTab(DWORDTab&&) noexcept = default;
  DWORDTab& operator=(const DWORDTab&) = default;
  DWORDTab& operator=(DWORDTab&&) noexcept = default;
  virtual ~DWORDTab();
};
