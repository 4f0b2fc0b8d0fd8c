// Interface ids, the base interface's defaults, the interface server's list,
// and reference counting.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/heap.h"
#include "host/interfaces.h"
#include "host/ref_object.h"

namespace {

// ------------------------------------------------------------------------ ids

TEST(InterfaceId, ComparesBothWordsAndOrdersFirstWordFirst) {
  constexpr Interface_ID a(0x121970F0, 0x40C84D55);
  EXPECT_TRUE(a == Interface_ID(0x121970F0, 0x40C84D55));
  EXPECT_FALSE(a != Interface_ID(0x121970F0, 0x40C84D55));
  // The next lines change one word at a time, so an equality that skipped either word would fail.
  EXPECT_TRUE(a != Interface_ID(0x121970F0, 0x40C84D56));
  EXPECT_TRUE(a != Interface_ID(0x121970F1, 0x40C84D55));
  EXPECT_TRUE(a != Interface_ID(0x40C84D55, 0x121970F0)) << "the words are not interchangeable";
  EXPECT_TRUE(Interface_ID() == Interface_ID(0, 0));

  // Pairs appear in both directions, plus an equal pair that must not be less. {1, 9} comes before
  // {2, 0} although 9 > 0, because the second word counts only when the first words are equal.
  const struct {
    Interface_ID x, y;
    bool less;
  } order[] = {
      {{1, 9}, {2, 0}, true},  {{2, 0}, {1, 9}, false}, {{1, 1}, {1, 2}, true},
      {{1, 2}, {1, 1}, false}, {{1, 1}, {1, 1}, false}, {{0, 0xFFFFFFFF}, {1, 0}, true},
  };
  for (const auto& c : order) EXPECT_EQ(c.x < c.y, c.less) << c.x.PartA() << "," << c.x.PartB();

  // Each setter must write its own word; if they were swapped, the result would be a different id.
  Interface_ID id;
  id.SetPartA(0x62383D51);
  id.SetPartB(0x2D0F7D6A);
  EXPECT_EQ(id, kPipelineClientInterfaceID);
  EXPECT_EQ(kBaseInterfaceID, Interface_ID(0x00000000, 0x00000001));
  EXPECT_EQ(Class_ID(3, 4), Class_ID(3, 4));
  EXPECT_NE(Class_ID(3, 4), Class_ID(4, 3));
}

// -------------------------------------------------------------- BaseInterface

// Counts destructions and disposals into a shared log.
struct Log {
  // Events are kept in call order: "dispose x" comes from DeleteInterface and "~x" from the
  // destructor, so a test can tell the request from the actual destruction.
  std::vector<std::string> events;
};

// An entry that records what a server does to it. GetInterface counts its calls, so a test can
// prove that a search did not ask the entry. The log must outlive the probe, because the
// destructor still writes to it.
class Probe : public BaseInterface {
 public:
  Probe(Log* log, std::string name, Interface_ID id, bool deletes = true)
      : log_(log), name_(std::move(name)), id_(id), deletes_(deletes) {}
  ~Probe() override { log_->events.push_back("~" + name_); }
  Interface_ID GetID() override { return id_; }
  BaseInterface* GetInterface(Interface_ID id) override {
    ++getInterfaceCalls;
    return id == id_ ? this : BaseInterface::GetInterface(id);
  }
  void DeleteInterface() override {
    log_->events.push_back("dispose " + name_);
    // Nothing may touch a member after this, so the event is logged first.
    if (deletes_) delete this;
  }

  int getInterfaceCalls = 0;

 private:
  Log* log_;
  std::string name_;
  Interface_ID id_;
  bool deletes_;
};

// Uses every default of BaseInterface.
class Plain : public BaseInterface {
 public:
  explicit Plain(int* destroyed) : destroyed_(destroyed) {}
  ~Plain() override { ++*destroyed_; }

 private:
  // Points outside the object so that the count can still be read once the object is gone.
  int* destroyed_;
};

TEST(BaseInterface, DefaultsAnswerTheBaseIdAndRefuseOrIgnoreTheRest) {
  int destroyed = 0;
  auto* bi = new Plain(&destroyed);
  EXPECT_EQ(bi->GetInterface(kBaseInterfaceID), bi);
  EXPECT_EQ(bi->GetInterface(kPipelineClientInterfaceID), nullptr);
  EXPECT_EQ(bi->GetInterface(Interface_ID()), nullptr);
  EXPECT_EQ(bi->GetID(), kBaseInterfaceID);
  EXPECT_EQ(bi->LifetimeControl(), 0);
  EXPECT_FALSE(bi->RegisterNotifyCallback(nullptr));
  bi->UnRegisterNotifyCallback(nullptr);
  // Acquiring returns the same pointer without taking a reference, so the release that follows
  // must leave the object alive.
  EXPECT_EQ(bi->AcquireInterface(), bi);
  bi->ReleaseInterface();
  EXPECT_EQ(bi->CloneInterface(), nullptr);
  EXPECT_EQ(bi->CloneInterface(&destroyed), nullptr);
  EXPECT_EQ(destroyed, 0) << "acquire and release count nothing";
  // The default deletes the object; from here on bi dangles and just the outside counter may be
  // read.
  bi->DeleteInterface();
  EXPECT_EQ(destroyed, 1);

  // A plain InterfaceServer finds nothing by default, not even the base id that a BaseInterface
  // answers for itself.
  InterfaceServer server;
  EXPECT_EQ(server.GetInterface(kBaseInterfaceID), nullptr);
}

TEST(BaseInterface, LivesOnTheHostHeap) {
  int destroyed = 0;
  VornSDK::Testing::FailNthAllocation(1);
  // Throws only if the object is allocated through the host heap; the global operator new would
  // not see the armed failure.
  EXPECT_THROW(new Plain(&destroyed), UtilOutOfMemoryException);
  // No fixture cleans up in this suite, so a failure left pending would strike an allocation in a
  // later test.
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(destroyed, 0);
}

// ------------------------------------------------------- BaseInterfaceServer

const Interface_ID kIdA(0x11111111, 0x1);
const Interface_ID kIdB(0x22222222, 0x2);
// No entry has this id after SetUp, so it serves both for failed lookups and for entries that a
// test adds itself.
const Interface_ID kIdC(0x33333333, 0x3);

// A server holding a, b1 and b2 (b1 and b2 share one id), in that order.
class ServerTest : public testing::Test {
 protected:
  // A successful AddInterface makes the server responsible for disposing of the entry. The raw
  // pointers are kept for comparison and dangle once the server has disposed of their objects.
  void SetUp() override {
    server = std::make_unique<BaseInterfaceServer>();
    a = new Probe(&log, "a", kIdA);
    b1 = new Probe(&log, "b1", kIdB);
    b2 = new Probe(&log, "b2", kIdB);
    ASSERT_TRUE(server->AddInterface(a));
    ASSERT_TRUE(server->AddInterface(b1));
    ASSERT_TRUE(server->AddInterface(b2));
  }

  // Must stay declared before server: members are destroyed in reverse order, and the server's
  // destructor disposes of probes that still write to this log.
  Log log;
  std::unique_ptr<BaseInterfaceServer> server;
  Probe* a = nullptr;
  Probe* b1 = nullptr;
  Probe* b2 = nullptr;
};

TEST_F(ServerTest, SearchComparesIdsInListOrderAndAsksNoEntry) {
  EXPECT_EQ(server->GetInterface(kIdA), a);
  EXPECT_EQ(server->GetInterface(kIdB), b1) << "the first match in list order wins";
  EXPECT_EQ(server->GetInterface(kIdC), nullptr);
  EXPECT_EQ(server->GetInterface(kBaseInterfaceID), nullptr)
      << "every entry answers the base id itself, but none has it as its id";
  EXPECT_EQ(a->getInterfaceCalls + b1->getInterfaceCalls + b2->getInterfaceCalls, 0);
  EXPECT_EQ(server->NumInterfaces(), 3) << "searching creates nothing";
}

// An entry whose GetInterface passes the request back to its server, as the
// mesh's display interface does: a search that asked the entries would never
// end.
class ForwardingEntry : public BaseInterface {
 public:
  explicit ForwardingEntry(InterfaceServer* server) : server_(server) {}
  Interface_ID GetID() override { return kIdC; }
  BaseInterface* GetInterface(Interface_ID id) override { return server_->GetInterface(id); }

 private:
  InterfaceServer* server_;
};

TEST_F(ServerTest, SearchDoesNotRecurseThroughForwardingEntries) {
  auto* fwd = new ForwardingEntry(server.get());
  ASSERT_TRUE(server->AddInterface(fwd));
  EXPECT_EQ(server->GetInterface(kIdC), fwd);
  // An id that no entry has forces the search past every entry, the forwarding one included, which
  // is the case that would loop.
  EXPECT_EQ(server->GetInterface(Interface_ID(9, 9)), nullptr);
}

TEST_F(ServerTest, EntriesByIndexAndOutOfRange) {
  EXPECT_EQ(server->GetInterfaceAt(0), a);
  EXPECT_EQ(server->GetInterfaceAt(1), b1);
  EXPECT_EQ(server->GetInterfaceAt(2), b2);
  // Valid indexes are 0 to 2 here: -1 lies just below, 3 just past the end, and 1 << 30 far beyond
  // it.
  for (int i : {-1, 3, 1 << 30}) EXPECT_EQ(server->GetInterfaceAt(i), nullptr) << i;
}

TEST_F(ServerTest, AddRefusesNullAndDuplicates) {
  EXPECT_FALSE(server->AddInterface(nullptr));
  // If b1 were listed twice, the server would dispose of it twice, the second time through a
  // dangling pointer.
  EXPECT_FALSE(server->AddInterface(b1));
  EXPECT_EQ(server->NumInterfaces(), 3);
  server.reset();
  EXPECT_EQ(log.events, (std::vector<std::string>{"dispose a", "~a", "dispose b1", "~b1", "dispose b2", "~b2"}))
      << "each entry is disposed of exactly once, in list order";
}

TEST_F(ServerTest, RemoveHandsTheEntryBackAndKeepsTheOrder) {
  EXPECT_TRUE(server->RemoveInterface(b1));
  EXPECT_FALSE(server->RemoveInterface(b1));
  EXPECT_FALSE(server->RemoveInterface(nullptr));
  EXPECT_EQ(server->NumInterfaces(), 2);
  EXPECT_EQ(server->GetInterfaceAt(1), b2);
  // With b1 gone, b2 has moved up to index 1 and is now the first match for the id they shared.
  EXPECT_EQ(server->GetInterface(kIdB), b2);
  EXPECT_TRUE(log.events.empty()) << "removing disposes of nothing";
  server.reset();
  EXPECT_EQ(log.events, (std::vector<std::string>{"dispose a", "~a", "dispose b2", "~b2"}));
  // Removal gave the entry back to the test, which must delete it. The destructor logs once more,
  // after the comparison above.
  delete b1;
}

TEST_F(ServerTest, DisposalGoesThroughDeleteInterface) {
  // An entry owned elsewhere overrides DeleteInterface to keep itself.
  Probe kept(&log, "kept", kIdC, /*deletes=*/false);
  ASSERT_TRUE(server->AddInterface(&kept));
  // The list has to let go of kept before this body ends: the fixture's server outlives the local
  // object and would otherwise call into it after its destruction.
  server->DeleteAllInterfaces();
  EXPECT_EQ(server->NumInterfaces(), 0);
  EXPECT_EQ(log.events, (std::vector<std::string>{"dispose a", "~a", "dispose b1", "~b1", "dispose b2", "~b2",
                                                  "dispose kept"}));
  server.reset();  // empty: disposes of nothing more
  // Three entries log two events each and kept logs one, 3 * 2 + 1 = 7. The destructor of kept has
  // not run yet.
  EXPECT_EQ(log.events.size(), 7u);
}

// Searches its server while it is disposed of, as an interface that looks
// for a companion on the way out would.
class SearchingOnDispose : public BaseInterface {
 public:
  SearchingOnDispose(BaseInterfaceServer* server, int* seen) : server_(server), seen_(seen) {}
  void DeleteInterface() override {
    *seen_ = server_->NumInterfaces();
    // Adding 100 lets one number report both results: 0 means an empty list and no match, while
    // four listed entries with a found would give 104.
    if (server_->GetInterface(kIdA) != nullptr) *seen_ += 100;
    delete this;
  }

 private:
  BaseInterfaceServer* server_;
  int* seen_;
};

TEST_F(ServerTest, DisposedEntriesSeeAnEmptyList) {
  // Starts at -1 so that an entry which was never disposed of cannot pass for one that saw an
  // empty list.
  int seen = -1;
  ASSERT_TRUE(server->AddInterface(new SearchingOnDispose(server.get(), &seen)));
  // The searching entry is last of four, so the other three are already deleted when it runs. The
  // list must be emptied before the first disposal, or the search would read destroyed entries.
  server->DeleteAllInterfaces();
  EXPECT_EQ(seen, 0);
}

TEST_F(ServerTest, AddThatCannotGrowTheListLeavesItUnchanged) {
  // Appends until one needs storage (the list may have spare room), with
  // that allocation made to fail.
  std::vector<Probe*> added;
  for (;;) {
    auto* p = new Probe(&log, "extra", kIdC);
    // Armed only after the probe exists, because the probe comes from the host heap too and would
    // take the failure meant for the list.
    VornSDK::Testing::FailNthAllocation(1);
    bool threw = false;
    try {
      server->AddInterface(p);
    } catch (const UtilOutOfMemoryException&) {
      threw = true;
    }
    // If the list had spare room, the failure is still pending and would hit the next new Probe
    // instead.
    VornSDK::Testing::ClearAllocationFailure();
    if (threw) {
      EXPECT_EQ(server->NumInterfaces(), 3 + static_cast<int>(added.size()));
      // Extra entries share one id, so the search must still find the first one added, or nothing
      // if the very first append failed.
      EXPECT_EQ(server->GetInterface(kIdC), added.empty() ? nullptr : added.front());
      EXPECT_FALSE(server->RemoveInterface(p));
      delete p;  // still the caller's
      break;
    }
    // The server owns p now; this vector only supplies the expected count and the first match.
    added.push_back(p);
  }
}

// --------------------------------------------------------- ARefObject, RefPtr

using VornSDK::Graphics::ARefObject;
using VornSDK::Graphics::IRefObject;
using VornSDK::Graphics::RefPtr;

class Counted : public ARefObject {
 public:
  explicit Counted(std::atomic<int>* disposals) : disposals_(disposals) {}
  // Copies the pointer to the counter as well, so an original and its copies report to the same
  // one.
  Counted(const Counted&) = default;

 protected:
  void DeleteThis() override {
    // Counted before the base call, since disposals_ may not be read once the object has been
    // destroyed.
    disposals_->fetch_add(1);
    ARefObject::DeleteThis();
  }

 private:
  std::atomic<int>* disposals_;
};

class Derived : public Counted {
 public:
  using Counted::Counted;
};

TEST(RefPtr, HoldsOneReferenceAndDisposesAtTheLast) {
  std::atomic<int> disposals{0};
  auto* obj = new Counted(&disposals);
  EXPECT_EQ(obj->RefCount(), 0u) << "a new object holds no reference";
  {
    RefPtr<Counted> p(obj);
    EXPECT_EQ(obj->RefCount(), 1u);
    RefPtr<Counted> q = p;
    EXPECT_EQ(obj->RefCount(), 2u);
    // A copy adds a reference, a move only transfers one: the count stays at 2 and q is left
    // empty.
    RefPtr<Counted> r = std::move(q);
    EXPECT_EQ(q.get(), nullptr);
    EXPECT_EQ(obj->RefCount(), 2u);
    RefPtr<Counted>& alias = p;
    p = alias;  // self-assignment keeps it
    // p already holds obj, so the reset must leave the count as it was: one for p and one for r.
    p.reset(obj);
    EXPECT_EQ(obj->RefCount(), 2u);
    r.reset();
    EXPECT_EQ(obj->RefCount(), 1u);
    EXPECT_EQ(disposals.load(), 0);
  }
  // Leaving the block destroyed p, the last holder.
  EXPECT_EQ(disposals.load(), 1);
}

TEST(RefPtr, EmptyPointersAreSafe) {
  RefPtr<Counted> empty;
  RefPtr<Counted> alsoEmpty(nullptr);
  EXPECT_FALSE(empty);
  EXPECT_TRUE(empty == nullptr);
  EXPECT_TRUE(empty == alsoEmpty);
  empty = alsoEmpty;
  empty.reset();
  RefPtr<Counted> moved(std::move(empty));
  EXPECT_EQ(moved.get(), nullptr);
  EXPECT_EQ(moved.detach(), nullptr);
}

TEST(RefPtr, ConvertsToBasesAndSurvivesAssignmentFromItsOwnHolder) {
  std::atomic<int> disposals{0};
  RefPtr<Derived> d(new Derived(&disposals));
  RefPtr<IRefObject> base = d;
  // Both sides are compared as IRefObject pointers, because a base part need not lie at the same
  // address as the whole object.
  EXPECT_EQ(base.get(), static_cast<IRefObject*>(d.get()));
  EXPECT_EQ(d->RefCount(), 2u);
  // A converting move takes over d's reference, so the count stays at 2, for base and mid, and
  // falls to 1 when base lets go.
  RefPtr<Counted> mid(std::move(d));
  EXPECT_EQ(mid->RefCount(), 2u);
  base = nullptr;
  EXPECT_EQ(mid->RefCount(), 1u);
  EXPECT_EQ(mid->QueryInterface(kBaseInterfaceID), nullptr);

  // The only reference is replaced by a copy of itself: it must not be
  // dropped before it is taken again.
  mid = RefPtr<Counted>(mid.get());
  EXPECT_EQ(disposals.load(), 0);
  mid = nullptr;
  EXPECT_EQ(disposals.load(), 1);
}

TEST(RefPtr, DetachHandsOverTheReference) {
  std::atomic<int> disposals{0};
  RefPtr<Counted> p(new Counted(&disposals));
  // Detaching gives up the pointer without releasing it, so the count stays at 1 and the caller
  // owes the Release that brings it to 0 and disposes of the object.
  Counted* raw = p.detach();
  EXPECT_EQ(raw->RefCount(), 1u);
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_EQ(disposals.load(), 1);
}

TEST(ARefObject, CopyStartsWithoutReferences) {
  std::atomic<int> disposals{0};
  RefPtr<Counted> p(new Counted(&disposals));
  RefPtr<Counted> copy(new Counted(*p));
  // If the count were copied along with the object, the copy would start at 1, reach 2 here and
  // never be disposed of.
  EXPECT_EQ(copy->RefCount(), 1u);
  EXPECT_EQ(p->RefCount(), 1u);
  *copy = *p;  // assignment leaves the counts alone
  EXPECT_EQ(copy->RefCount(), 1u);
}

TEST(ARefObject, ReferencesFromManyThreadsDisposeOnce) {
  std::atomic<int> disposals{0};
  RefPtr<Counted> shared(new Counted(&disposals));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Capturing by value gives each thread a reference of its own, dropped when the thread is
    // done, so after the joins only shared is left.
    threads.emplace_back([shared] {
      for (int i = 0; i < 20000; ++i) {
        RefPtr<Counted> local = shared;
        // Building a second RefPtr from a raw pointer works because the count lives in the object.
        // Together the threads take and drop 8 * 20000 * 2 = 320000 references here, enough to
        // make a count that is not atomic likely to drift.
        RefPtr<Counted> other(local.get());
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(shared->RefCount(), 1u);
  EXPECT_EQ(disposals.load(), 0);
  shared.reset();
  EXPECT_EQ(disposals.load(), 1);
}

}  // namespace
