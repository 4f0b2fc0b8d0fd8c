// The render-normal worker lives from the first initialised mesh to the
// destruction of the last one, counts each mesh once, and is stopped by
// joining, never killed.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "legacy_display/mesh_helper_thread.h"
#include "mesh.h"

namespace {

using VornSDK::Testing::GetMeshHelperThreadCounts;

// Every test starts and ends with no mesh alive, so the worker's life is the
// test's to observe.
class MeshHelperThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MeshHelperThread::UserCount(), 0);
    ASSERT_FALSE(MeshHelperThread::IsRunning());
  }
  void TearDown() override {
    EXPECT_EQ(MeshHelperThread::UserCount(), 0);
    EXPECT_FALSE(MeshHelperThread::IsRunning());
  }
};

TEST_F(MeshHelperThreadTest, FirstUserStartsAndLastStopsTheWorker) {
  const auto before = GetMeshHelperThreadCounts();
  MeshHelperThread::AddUser();
  EXPECT_TRUE(MeshHelperThread::IsRunning());
  MeshHelperThread::AddUser();
  EXPECT_EQ(MeshHelperThread::UserCount(), 2);
  MeshHelperThread::RemoveUser();
  EXPECT_TRUE(MeshHelperThread::IsRunning()) << "one user is left";
  MeshHelperThread::RemoveUser();
  EXPECT_FALSE(MeshHelperThread::IsRunning());
  const auto after = GetMeshHelperThreadCounts();
  EXPECT_EQ(after.starts - before.starts, 1);
  EXPECT_EQ(after.stops - before.stops, 1);
}

TEST_F(MeshHelperThreadTest, UnbalancedRemoveChangesNothing) {
  const auto before = GetMeshHelperThreadCounts();
  MeshHelperThread::RemoveUser();
  EXPECT_EQ(MeshHelperThread::UserCount(), 0);
  EXPECT_EQ(GetMeshHelperThreadCounts().stops, before.stops);
  MeshHelperThread::AddUser();
  EXPECT_TRUE(MeshHelperThread::IsRunning());
  MeshHelperThread::RemoveUser();
}

TEST_F(MeshHelperThreadTest, TwoMeshesShareOneWorkerAndAThirdStartsAFreshOne) {
  const auto before = GetMeshHelperThreadCounts();
  {
    Mesh a;
    EXPECT_TRUE(MeshHelperThread::IsRunning());
    Mesh b;
    EXPECT_EQ(MeshHelperThread::UserCount(), 2);
    EXPECT_EQ(GetMeshHelperThreadCounts().starts - before.starts, 1);
  }
  auto mid = GetMeshHelperThreadCounts();
  EXPECT_EQ(mid.stops - before.stops, 1);
  EXPECT_FALSE(MeshHelperThread::IsRunning());
  {
    Mesh c;
    EXPECT_TRUE(MeshHelperThread::IsRunning());
  }
  const auto after = GetMeshHelperThreadCounts();
  EXPECT_EQ(after.starts - before.starts, 2);
  EXPECT_EQ(after.stops - before.stops, 2);
}

TEST_F(MeshHelperThreadTest, AMeshInitialisedAgainIsStillOneUser) {
  {
    Mesh m;
    m.Init();
    m.Init();
    EXPECT_EQ(MeshHelperThread::UserCount(), 1);
    Mesh copy(m);
    copy = m;
    copy.Init();
    EXPECT_EQ(MeshHelperThread::UserCount(), 2);
  }
  // TearDown checks that the worker stopped with the last mesh.
}

TEST_F(MeshHelperThreadTest, MeshesMadeCopiedAndDestroyedOnManyThreads) {
  const auto before = GetMeshHelperThreadCounts();
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int r = 0; r < kRounds; ++r) {
        auto m = std::make_unique<Mesh>();
        Mesh copy(*m);
        Mesh other;
        other.DeepCopy(m.get(), MeshChannelAll);
        other.ShallowCopy(&copy, MeshChannelTopo | MeshChannelGeom);
        m.reset();
        copy.Init();
      }
    });
  }
  for (auto& t : threads) t.join();
  const auto after = GetMeshHelperThreadCounts();
  // Every start was matched by a stop, whatever the interleaving.
  EXPECT_EQ(after.starts - before.starts, after.stops - before.stops);
  EXPECT_GE(after.starts - before.starts, 1);
}

}  // namespace
