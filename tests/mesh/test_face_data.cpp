// The face-data channel manager: its channel list, the callbacks through
// which face operations reach the channels, and the pipeline-client
// operations, with channels shared between managers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "debug_print.h"
#include "face_data.h"
#include "face_data_doubles.h"
#include "mesh.h"

namespace {

using vorn_test::ChannelsOf;
using vorn_test::RecordingFaceDataChannel;
using Log = std::vector<std::string>;

const Class_ID kIdA(0xA, 1);
const Class_ID kIdB(0xB, 2);
const Class_ID kIdC(0xC, 3);

// How many lines of `log` are `line`.
int CountLines(const Log& log, const std::string& line) {
  int n = 0;
  for (const std::string& l : log) n += l == line ? 1 : 0;
  return n;
}

class FaceDataManager : public ::testing::Test {
 protected:
  RecordingFaceDataChannel* Add(MeshFaceDataMgrImpl& mgr, Class_ID id, const std::string& name,
                                std::vector<int> values = {}) {
    auto* c = new RecordingFaceDataChannel(id, name, &log, std::move(values));
    EXPECT_TRUE(mgr.AddFaceDataChan(c));
    return c;
  }
  Log log;
};

// ---- the channel list ---------------------------------------------------------------

TEST_F(FaceDataManager, AddKeepsOneChannelPerIdInOrder) {
  MeshFaceDataMgrImpl mgr;
  RecordingFaceDataChannel* a = Add(mgr, kIdA, "a");
  RecordingFaceDataChannel* b = Add(mgr, kIdB, "b");

  RecordingFaceDataChannel second(kIdA, "a2", &log);
  EXPECT_FALSE(mgr.AddFaceDataChan(&second)) << "a second channel of id A is refused and stays the caller's";
  EXPECT_FALSE(mgr.AddFaceDataChan(nullptr));

  EXPECT_EQ(mgr.NumFaceDataChans(), 2u);
  EXPECT_EQ(ChannelsOf(mgr), (std::vector<RecordingFaceDataChannel*>{a, b}));
  EXPECT_EQ(mgr.GetFaceDataChan(kIdA), a);
  EXPECT_EQ(mgr.GetFaceDataChan(kIdB), b);
  EXPECT_EQ(mgr.GetFaceDataChan(kIdC), nullptr);
  EXPECT_TRUE(log.empty());
}

TEST_F(FaceDataManager, RemoveDestroysTheChannel) {
  MeshFaceDataMgrImpl mgr;
  Add(mgr, kIdA, "a");
  RecordingFaceDataChannel* b = Add(mgr, kIdB, "b");
  EXPECT_FALSE(mgr.RemoveFaceDataChan(kIdC));
  EXPECT_TRUE(mgr.RemoveFaceDataChan(kIdA));
  EXPECT_EQ(log, Log{"a Destroy"});
  EXPECT_EQ(ChannelsOf(mgr), (std::vector<RecordingFaceDataChannel*>{b}));
  EXPECT_FALSE(mgr.RemoveFaceDataChan(kIdA));
}

TEST_F(FaceDataManager, RemoveAllAndTheDestructorDestroyEveryChannel) {
  {
    MeshFaceDataMgrImpl mgr;
    Add(mgr, kIdA, "a");
    Add(mgr, kIdB, "b");
    mgr.RemoveAllFaceDataChans();
    EXPECT_EQ(log, (Log{"a Destroy", "b Destroy"}));
    EXPECT_EQ(mgr.NumFaceDataChans(), 0u);
    log.clear();
    Add(mgr, kIdC, "c");
  }
  EXPECT_EQ(log, Log{"c Destroy"});
}

TEST_F(FaceDataManager, AppendFaceDataChanAppendsToTheChannelOfTheSameId) {
  MeshFaceDataMgrImpl mgr;
  RecordingFaceDataChannel* a = Add(mgr, kIdA, "a", {1, 2});
  RecordingFaceDataChannel other(kIdA, "other", &log, {3});
  RecordingFaceDataChannel stranger(kIdC, "stranger", &log, {4});

  EXPECT_TRUE(mgr.AppendFaceDataChan(&other));
  EXPECT_EQ(a->values, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(mgr.AppendFaceDataChan(&stranger)) << "no own channel of that id";
  EXPECT_FALSE(mgr.AppendFaceDataChan(nullptr));
  a->fail = true;
  EXPECT_FALSE(mgr.AppendFaceDataChan(&other)) << "the channel's own failure is answered";
  EXPECT_EQ(mgr.NumFaceDataChans(), 1u);
}

TEST_F(FaceDataManager, EnumerationStopsAtTheFirstRefusal) {
  struct Counting : IFaceDataChannelsEnumCallBack {
    int calls = 0;
    int refuseAt = -1;
    void* seen = nullptr;
    BOOL Proc(IFaceDataChannel*, void* data) override {
      seen = data;
      return calls++ == refuseAt ? FALSE : TRUE;
    }
  };
  MeshFaceDataMgrImpl mgr;
  Counting cb;
  EXPECT_TRUE(mgr.EnumFaceDataChans(cb, nullptr)) << "no channels: true";
  EXPECT_EQ(cb.calls, 0);

  Add(mgr, kIdA, "a");
  Add(mgr, kIdB, "b");
  Add(mgr, kIdC, "c");
  int token = 0;
  EXPECT_TRUE(mgr.EnumFaceDataChans(cb, &token));
  EXPECT_EQ(cb.calls, 3);
  EXPECT_EQ(cb.seen, &token);

  Counting refusing;
  refusing.refuseAt = 1;
  EXPECT_FALSE(mgr.EnumFaceDataChans(refusing, nullptr));
  EXPECT_EQ(refusing.calls, 2) << "the third channel is not visited";
}

// ---- interface plumbing ------------------------------------------------------------

TEST_F(FaceDataManager, AnswersItsTwoParts) {
  MeshFaceDataMgrImpl mgr;
  BaseInterface* base = mgr.GetInterface(kBaseInterfaceID);
  BaseInterface* own = mgr.GetInterface(FACEDATAMGR_INTERFACE_ID);
  BaseInterface* pipeline = mgr.GetInterface(kPipelineClientInterfaceID);

  EXPECT_EQ(base, static_cast<BaseInterface*>(static_cast<IFaceDataMgr*>(&mgr)));
  EXPECT_EQ(own, base) << "the manager part also answers the base-interface id";
  EXPECT_EQ(pipeline, static_cast<BaseInterface*>(static_cast<IPipelineClient*>(&mgr)));
  EXPECT_NE(pipeline, base);
  EXPECT_EQ(base->GetID(), FACEDATAMGR_INTERFACE_ID);
  EXPECT_EQ(pipeline->GetID(), kPipelineClientInterfaceID);
  EXPECT_EQ(mgr.GetID(), FACEDATAMGR_INTERFACE_ID);
  EXPECT_EQ(base->LifetimeControl(), 1);
  EXPECT_EQ(pipeline->LifetimeControl(), 1) << "the pipeline part forwards to the manager";
  EXPECT_EQ(pipeline->GetInterface(FACEDATAMGR_INTERFACE_ID), own);
  EXPECT_EQ(mgr.GetInterface(Interface_ID(1, 2)), nullptr);
  EXPECT_EQ(mgr.ReservedOperation1(), 0);
  EXPECT_EQ(mgr.ReservedOperation2(), 0);
}

TEST_F(FaceDataManager, DeleteInterfaceThroughEitherPartDestroysTheManager) {
  auto* a = new MeshFaceDataMgrImpl;
  Add(*a, kIdA, "a");
  a->GetInterface(kPipelineClientInterfaceID)->DeleteInterface();
  EXPECT_EQ(log, Log{"a Destroy"});
  log.clear();
  auto* b = new MeshFaceDataMgrImpl;
  Add(*b, kIdB, "b");
  b->GetInterface(kBaseInterfaceID)->DeleteInterface();
  EXPECT_EQ(log, Log{"b Destroy"});
}

TEST_F(FaceDataManager, CloneHoldsClonesOfTheChannels) {
  MeshFaceDataMgrImpl mgr;
  Add(mgr, kIdA, "a", {1, 2});
  Add(mgr, kIdB, "b", {3});

  BaseInterface* answer = mgr.CloneInterface();
  ASSERT_NE(answer, nullptr);
  auto* clone = dynamic_cast<MeshFaceDataMgrImpl*>(answer);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(answer, clone->GetInterface(kBaseInterfaceID)) << "answered as its base-interface part";
  const auto cloned = ChannelsOf(*clone);
  ASSERT_EQ(cloned.size(), 2u);
  EXPECT_EQ(cloned[0]->Name(), "a+");
  EXPECT_EQ(cloned[0]->values, (std::vector<int>{1, 2}));
  EXPECT_EQ(cloned[1]->Name(), "b+");

  answer->DeleteInterface();
  EXPECT_EQ(CountLines(log, "a+ Destroy"), 1);
  EXPECT_EQ(CountLines(log, "a Destroy"), 0) << "the original's channels are its own";
}

// ---- callbacks ----------------------------------------------------------------------

// A mesh of `n` faces, the state a mesh is in when it enumerates its channels
// before publishing a new count.
std::unique_ptr<Mesh> MeshWithFaces(int n) {
  auto mesh = std::make_unique<Mesh>();
  mesh->setNumFaces(n);
  return mesh;
}

TEST_F(FaceDataManager, SetNumFacesCallbackResizesEachChannel) {
  struct Case {
    const char* name;
    int oldCount;
    DWORD newCount;
    bool keep;
    int channelFaces;
    std::vector<std::string> calls;
    BOOL answer;
  };
  const std::vector<Case> cases = {
      {"shrink with keep", 10, 7, true, 10, {"c FacesDeleted 7 3"}, 1},
      {"grow with keep", 7, 10, true, 7, {"c FacesCreated 7 3"}, 1},
      {"grow from nothing", 0, 4, true, 0, {"c FacesCreated 0 4"}, 1},
      {"without keep", 7, 10, false, 7, {"c RemoveAllFaces", "c FacesCreated 0 10"}, 1},
      {"shrink without keep", 10, 3, false, 10, {"c RemoveAllFaces", "c FacesCreated 0 3"}, 1},
      {"already at the new count", 10, 7, true, 7, {}, 1},
      {"already at the new count without keep", 10, 7, false, 7, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    auto mesh = MeshWithFaces(c.oldCount);
    RecordingFaceDataChannel channel(kIdA, "c", &log, std::vector<int>(static_cast<std::size_t>(c.channelFaces), 5));
    MeshFaceDataMgrImpl::MeshSetNumFacesCB cb(c.newCount, c.keep);
    EXPECT_EQ(cb.Proc(&channel, mesh.get()), c.answer);
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(channel.NumFaces(), c.newCount);
  }
}

TEST_F(FaceDataManager, SetNumFacesCallbackKeepsTheValuesOfKeptFaces) {
  auto mesh = MeshWithFaces(3);
  RecordingFaceDataChannel channel(kIdA, "c", &log, {7, 8, 9});
  MeshFaceDataMgrImpl::MeshSetNumFacesCB grow(5, true);
  EXPECT_EQ(grow.Proc(&channel, mesh.get()), 1);
  const int n = RecordingFaceDataChannel::kNewValue;
  EXPECT_EQ(channel.values, (std::vector<int>{7, 8, 9, n, n}));
}

TEST_F(FaceDataManager, SetNumFacesCallbackAnswersTheChannelsFailure) {
  auto mesh = MeshWithFaces(2);
  RecordingFaceDataChannel channel(kIdA, "c", &log, {1, 2});
  channel.fail = true;
  MeshFaceDataMgrImpl::MeshSetNumFacesCB keep(4, true);
  EXPECT_EQ(keep.Proc(&channel, mesh.get()), 0);
  MeshFaceDataMgrImpl::MeshSetNumFacesCB fresh(4, false);
  EXPECT_EQ(fresh.Proc(&channel, mesh.get()), 0) << "judged by the FacesCreated that follows RemoveAllFaces";

  // Through the manager, a refusing channel stops the enumeration.
  MeshFaceDataMgrImpl mgr;
  auto* first = Add(mgr, kIdA, "first", {1, 2});
  auto* second = Add(mgr, kIdB, "second", {1, 2});
  first->fail = true;
  EXPECT_FALSE(mgr.EnumFaceDataChans(keep, mesh.get()));
  EXPECT_EQ(second->NumFaces(), 2u);
}

TEST_F(FaceDataManager, CallbacksRefuseNullArguments) {
  auto mesh = MeshWithFaces(1);
  RecordingFaceDataChannel channel(kIdA, "c", &log, {1});
  BitArray set(1);
  MeshFaceDataMgrImpl::CreatedFaceSources sources;
  MeshFaceDataMgrImpl receiver;

  MeshFaceDataMgrImpl::MeshSetNumFacesCB setNum(3, true);
  MeshFaceDataMgrImpl::DeleteFaceDataSetCB del;
  MeshFaceDataMgrImpl::MeshDeltaFaceCreatesCB creates(0);
  MeshFaceDataMgrImpl::CopyFaceDataCB copy;
  struct Row {
    IFaceDataChannelsEnumCallBack* cb;
    void* data;
  };
  for (const Row& r : {Row{&setNum, mesh.get()}, Row{&del, &set}, Row{&creates, &sources},
                       Row{&copy, static_cast<IFaceDataMgr*>(&receiver)}}) {
    EXPECT_EQ(r.cb->Proc(nullptr, r.data), 0);
    EXPECT_EQ(r.cb->Proc(&channel, nullptr), 0);
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(FaceDataManager, DeleteSetCallbackRemovesTheDeletedFaces) {
  RecordingFaceDataChannel channel(kIdA, "c", &log, {10, 11, 12, 13, 14});
  BitArray set(5);
  set.Set(1);
  set.Set(3);
  MeshFaceDataMgrImpl::DeleteFaceDataSetCB cb;
  EXPECT_EQ(cb.Proc(&channel, &set), TRUE);
  EXPECT_EQ(channel.values, (std::vector<int>{10, 12, 14}));
  channel.fail = true;
  EXPECT_EQ(cb.Proc(&channel, &set), FALSE);
}

TEST_F(FaceDataManager, DeltaCreatesCallbackCopiesFromEachSourceFace) {
  // The delta's created-face records: a source face, then a 20-byte face.
  struct FaceCreateRecord {
    DWORD sourceFace;
    Face face;
  };
  static_assert(sizeof(FaceCreateRecord) == 24);
  const FaceCreateRecord records[] = {{2, Face()}, {UNDEFINED, Face()}, {0, Face()}};
  MeshFaceDataMgrImpl::CreatedFaceSources sources{records, 3, sizeof(FaceCreateRecord)};

  RecordingFaceDataChannel channel(kIdA, "c", &log, {20, 21, 22, 0, 0, 0});
  MeshFaceDataMgrImpl::MeshDeltaFaceCreatesCB cb(3);
  EXPECT_EQ(cb.Proc(&channel, &sources), 1);
  EXPECT_EQ(log, (Log{"c CopyFace 2 3", "c CopyFace 0 5"}));
  EXPECT_EQ(channel.values, (std::vector<int>{20, 21, 22, 22, 0, 20}));

  MeshFaceDataMgrImpl::CreatedFaceSources none;
  EXPECT_EQ(cb.Proc(&channel, &none), 1);
}

TEST_F(FaceDataManager, CopyAppendsToChannelsOfTheSameIdAndClonesTheRest) {
  MeshFaceDataMgrImpl from;
  Add(from, kIdA, "fromA", {1});
  Add(from, kIdB, "fromB", {2});
  MeshFaceDataMgrImpl to;
  RecordingFaceDataChannel* toA = Add(to, kIdA, "toA", {9});

  EXPECT_TRUE(to.CopyFaceDataChans(&from));
  const auto channels = ChannelsOf(to);
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0], toA) << "appended, not replaced";
  EXPECT_EQ(toA->values, (std::vector<int>{9, 1}));
  EXPECT_EQ(channels[1]->Name(), "fromB+");
  EXPECT_EQ(channels[1]->values, (std::vector<int>{2}));
  EXPECT_FALSE(to.CopyFaceDataChans(nullptr));
}

TEST_F(FaceDataManager, CopyReleasesAClonePlacedNowhere) {
  MeshFaceDataMgrImpl from;
  RecordingFaceDataChannel* odd = Add(from, kIdB, "odd", {1});
  odd->SetCloneId(kIdA);  // its clone claims an id the receiver already has
  MeshFaceDataMgrImpl to;
  Add(to, kIdA, "toA");
  MeshFaceDataMgrImpl::CopyFaceDataCB cb;
  EXPECT_EQ(cb.Proc(odd, static_cast<IFaceDataMgr*>(&to)), FALSE);
  EXPECT_EQ(CountLines(log, "odd+ Destroy"), 1);
  EXPECT_EQ(to.NumFaceDataChans(), 1u);

  odd->refuseClone = true;
  EXPECT_EQ(cb.Proc(odd, static_cast<IFaceDataMgr*>(&to)), FALSE);
}

// ---- pipeline-client operations --------------------------------------------------------

class FaceDataPipeline : public FaceDataManager {
 protected:
  static IPipelineClient* Client(MeshFaceDataMgrImpl& m) { return &m; }
};

TEST_F(FaceDataPipeline, OperationsWithoutTheTopologyChannelChangeNothing) {
  MeshFaceDataMgrImpl from;
  Add(from, kIdA, "fromA");
  MeshFaceDataMgrImpl to;
  RecordingFaceDataChannel* own = Add(to, kIdB, "own");
  const DWORD others = MeshChannelAll & ~MeshChannelTopo;
  to.ShallowCopy(Client(from), others);
  to.DeepCopy(Client(from), others);
  to.NewAndCopyChannels(others);
  to.FreeChannels(others, 0);
  to.ZeroChannels(others);
  EXPECT_EQ(ChannelsOf(to), (std::vector<RecordingFaceDataChannel*>{own}));
  EXPECT_TRUE(log.empty());
}

TEST_F(FaceDataPipeline, NullOrSelfSourcesCopyNothing) {
  MeshFaceDataMgrImpl mgr;
  RecordingFaceDataChannel* own = Add(mgr, kIdA, "own", {1});
  mgr.ShallowCopy(nullptr, MeshChannelTopo);
  mgr.DeepCopy(nullptr, MeshChannelTopo);
  mgr.AppendAllChannels(nullptr);
  mgr.ShallowCopy(Client(mgr), MeshChannelTopo);
  mgr.DeepCopy(Client(mgr), MeshChannelTopo);
  EXPECT_EQ(ChannelsOf(mgr), (std::vector<RecordingFaceDataChannel*>{own}));
  EXPECT_TRUE(log.empty());
}

TEST_F(FaceDataPipeline, ShallowCopySharesTheChannelObjects) {
  MeshFaceDataMgrImpl from;
  RecordingFaceDataChannel* a = Add(from, kIdA, "a");
  RecordingFaceDataChannel* b = Add(from, kIdB, "b");
  MeshFaceDataMgrImpl to;
  Add(to, kIdC, "old");

  to.ShallowCopy(Client(from), MeshChannelTopo);
  EXPECT_EQ(ChannelsOf(to), (std::vector<RecordingFaceDataChannel*>{a, b}));
  EXPECT_EQ(log, Log{"old Destroy"}) << "a channel the copy alone held is not leaked";
}

TEST_F(FaceDataPipeline, ASharedChannelOutlivesWhicheverManagerGoesFirst) {
  for (bool sourceFirst : {true, false}) {
    SCOPED_TRACE(sourceFirst ? "source destroyed first" : "copy destroyed first");
    log.clear();
    auto from = std::make_unique<MeshFaceDataMgrImpl>();
    RecordingFaceDataChannel* a = Add(*from, kIdA, "a", {1, 2});
    auto to = std::make_unique<MeshFaceDataMgrImpl>();
    to->ShallowCopy(Client(*from), MeshChannelTopo);

    std::unique_ptr<MeshFaceDataMgrImpl>& first = sourceFirst ? from : to;
    std::unique_ptr<MeshFaceDataMgrImpl>& second = sourceFirst ? to : from;
    first.reset();
    EXPECT_TRUE(log.empty()) << "the other manager still holds the channel";
    EXPECT_EQ(second->GetFaceDataChan(kIdA), a);
    EXPECT_EQ(a->values, (std::vector<int>{1, 2}));
    second.reset();
    EXPECT_EQ(log, Log{"a Destroy"});
  }
}

TEST_F(FaceDataPipeline, DroppingSharedChannelsDestroysNothing) {
  struct Case {
    const char* name;
    void (*drop)(MeshFaceDataMgrImpl&);
  };
  const Case cases[] = {
      {"ZeroChannels(topology)", [](MeshFaceDataMgrImpl& m) { m.ZeroChannels(MeshChannelTopo); }},
      {"FreeChannels(0, 1)", [](MeshFaceDataMgrImpl& m) { m.FreeChannels(0, 1); }},
      {"FreeChannels(topology, 0)", [](MeshFaceDataMgrImpl& m) { m.FreeChannels(MeshChannelTopo, 0); }},
      {"RemoveAllFaceDataChans", [](MeshFaceDataMgrImpl& m) { m.RemoveAllFaceDataChans(); }},
      {"RemoveFaceDataChan", [](MeshFaceDataMgrImpl& m) { m.RemoveFaceDataChan(kIdA); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    MeshFaceDataMgrImpl from;
    RecordingFaceDataChannel* a = Add(from, kIdA, "a", {4});
    MeshFaceDataMgrImpl to;
    to.ShallowCopy(Client(from), MeshChannelTopo);
    c.drop(to);
    EXPECT_EQ(to.GetFaceDataChan(kIdA), nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(from.GetFaceDataChan(kIdA), a);
    EXPECT_EQ(a->values, (std::vector<int>{4}));
  }
}

TEST_F(FaceDataPipeline, FreeingDestroysChannelsNoOtherManagerHolds) {
  struct Case {
    const char* name;
    void (*drop)(MeshFaceDataMgrImpl&);
    bool destroys;
  };
  const Case cases[] = {
      {"FreeChannels(topology, 0)", [](MeshFaceDataMgrImpl& m) { m.FreeChannels(MeshChannelTopo, 0); }, true},
      {"FreeChannels(topology, 1)", [](MeshFaceDataMgrImpl& m) { m.FreeChannels(MeshChannelTopo, 1); }, true},
      // Forgetting a channel nobody else holds would leak it.
      {"FreeChannels(0, 1)", [](MeshFaceDataMgrImpl& m) { m.FreeChannels(0, 1); }, true},
      {"ZeroChannels(topology)", [](MeshFaceDataMgrImpl& m) { m.ZeroChannels(MeshChannelTopo); }, true},
      {"FreeChannels(0, 0)", [](MeshFaceDataMgrImpl& m) { m.FreeChannels(0, 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    MeshFaceDataMgrImpl mgr;
    Add(mgr, kIdA, "a");
    c.drop(mgr);
    EXPECT_EQ(log, c.destroys ? Log{"a Destroy"} : Log{});
    EXPECT_EQ(mgr.NumFaceDataChans(), c.destroys ? 0u : 1u);
  }
}

TEST_F(FaceDataPipeline, NewAndCopyChannelsGivesPrivateCopiesOfSharedChannels) {
  MeshFaceDataMgrImpl from;
  RecordingFaceDataChannel* a = Add(from, kIdA, "a", {1, 2});
  MeshFaceDataMgrImpl to;
  to.ShallowCopy(Client(from), MeshChannelTopo);
  RecordingFaceDataChannel* own = Add(to, kIdB, "own", {3});

  to.NewAndCopyChannels(MeshChannelTopo);
  const auto channels = ChannelsOf(to);
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0]->Name(), "a+");
  EXPECT_EQ(channels[1], own) << "a channel held by this manager alone is already private";

  // The copy's writes no longer reach the source.
  MeshFaceDataMgrImpl::MeshSetNumFacesCB grow(5, false);
  Mesh mesh;
  EXPECT_TRUE(to.EnumFaceDataChans(grow, &mesh));
  EXPECT_EQ(channels[0]->NumFaces(), 5u);
  EXPECT_EQ(a->values, (std::vector<int>{1, 2}));
  EXPECT_EQ(CountLines(log, "a Destroy"), 0);
}

TEST_F(FaceDataPipeline, NewAndCopyChannelsDropsASharedChannelThatCannotBeCloned) {
  MeshFaceDataMgrImpl from;
  RecordingFaceDataChannel* a = Add(from, kIdA, "a");
  MeshFaceDataMgrImpl to;
  to.ShallowCopy(Client(from), MeshChannelTopo);
  a->refuseClone = true;
  VornSDK::Testing::DebugPrintCapture capture;
  to.NewAndCopyChannels(MeshChannelTopo);
  EXPECT_NE(capture.Text().find("could not be cloned"), std::string::npos) << "the drop is reported";
  EXPECT_EQ(to.NumFaceDataChans(), 0u);
  EXPECT_EQ(from.GetFaceDataChan(kIdA), a);
  EXPECT_EQ(CountLines(log, "a Destroy"), 0);
}

TEST_F(FaceDataPipeline, DeepCopyReplacesTheChannelsByClonesInOrder) {
  MeshFaceDataMgrImpl from;
  Add(from, kIdB, "b", {1});
  RecordingFaceDataChannel* refusing = Add(from, kIdC, "refusing");
  Add(from, kIdA, "a", {2});
  refusing->refuseClone = true;
  MeshFaceDataMgrImpl to;
  Add(to, kIdA, "old");

  to.DeepCopy(Client(from), MeshChannelTopo);
  EXPECT_EQ(CountLines(log, "old Destroy"), 1);
  const auto channels = ChannelsOf(to);
  ASSERT_EQ(channels.size(), 2u) << "a channel that cannot be cloned is left out";
  EXPECT_EQ(channels[0]->Name(), "b+");
  EXPECT_EQ(channels[1]->Name(), "a+");
  EXPECT_EQ(channels[1]->values, (std::vector<int>{2}));
}

TEST_F(FaceDataPipeline, AppendAllChannelsAppendsOrClones) {
  MeshFaceDataMgrImpl from;
  Add(from, kIdA, "fromA", {1, 2});
  Add(from, kIdC, "fromC", {3});
  MeshFaceDataMgrImpl to;
  RecordingFaceDataChannel* toA = Add(to, kIdA, "toA", {0});

  to.AppendAllChannels(Client(from));
  EXPECT_EQ(toA->values, (std::vector<int>{0, 1, 2}));
  const auto channels = ChannelsOf(to);
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[1]->Name(), "fromC+");
  EXPECT_EQ(channels[1]->values, (std::vector<int>{3}));
}

// ---- through the mesh --------------------------------------------------------------------

IFaceDataMgr* ManagerOf(Mesh& mesh) { return static_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE_ID)); }

TEST_F(FaceDataManager, MeshCopiesCarryTheChannels) {
  Mesh src;
  src.setNumFaces(2);
  auto* c = new RecordingFaceDataChannel(kIdA, "c", &log, {5, 6});
  ASSERT_TRUE(ManagerOf(src)->AddFaceDataChan(c));

  Mesh assigned;
  assigned = src;
  const auto clones = ChannelsOf(*ManagerOf(assigned));
  ASSERT_EQ(clones.size(), 1u);
  EXPECT_EQ(clones[0]->Name(), "c+");
  EXPECT_EQ(clones[0]->values, (std::vector<int>{5, 6}));

  {
    Mesh shallow;
    shallow.ShallowCopy(&src, MeshChannelTopo);
    EXPECT_EQ(ManagerOf(shallow)->GetFaceDataChan(kIdA), c);
  }
  EXPECT_EQ(CountLines(log, "c Destroy"), 0) << "a shallow copy going away leaves the source's channel";
  EXPECT_EQ(ManagerOf(src)->GetFaceDataChan(kIdA), c);

  Mesh deep;
  deep.DeepCopy(&src, MeshChannelTopo);
  const auto deepChannels = ChannelsOf(*ManagerOf(deep));
  ASSERT_EQ(deepChannels.size(), 1u);
  EXPECT_NE(deepChannels[0], c);
  EXPECT_EQ(deepChannels[0]->values, (std::vector<int>{5, 6}));
}

TEST_F(FaceDataManager, ChannelsFollowTheMeshsFaceCount) {
  Mesh mesh;
  mesh.setNumFaces(3);
  auto* c = new RecordingFaceDataChannel(kIdA, "c", &log, {1, 2, 3});
  ASSERT_TRUE(ManagerOf(mesh)->AddFaceDataChan(c));
  const int n = RecordingFaceDataChannel::kNewValue;

  ASSERT_EQ(mesh.setNumFaces(5, 1), 1);
  EXPECT_EQ(c->values, (std::vector<int>{1, 2, 3, n, n}));
  ASSERT_EQ(mesh.setNumFaces(2, 1), 1);
  EXPECT_EQ(c->values, (std::vector<int>{1, 2}));
  ASSERT_EQ(mesh.setNumFaces(4, 0), 1);
  EXPECT_EQ(c->values, (std::vector<int>{n, n, n, n}));
  EXPECT_EQ(log, (Log{"c FacesCreated 3 2", "c FacesDeleted 2 3", "c RemoveAllFaces", "c FacesCreated 0 4"}));
  log.clear();
  ASSERT_EQ(mesh.setNumFaces(4, 1), 1);
  EXPECT_TRUE(log.empty()) << "an unchanged count leaves the channels alone";
}

TEST_F(FaceDataManager, MeshShallowCopyThenPrivateCopiesLeavesTheSourceAlone) {
  Mesh src;
  src.setNumFaces(2);
  auto* c = new RecordingFaceDataChannel(kIdA, "c", &log, {5, 6});
  ASSERT_TRUE(ManagerOf(src)->AddFaceDataChan(c));
  Mesh copy;
  copy.ShallowCopy(&src, MeshChannelTopo);
  copy.NewAndCopyChannels(MeshChannelTopo);
  IFaceDataChannel* own = ManagerOf(copy)->GetFaceDataChan(kIdA);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, c);
  copy.FreeChannels(MeshChannelTopo, 0);
  EXPECT_EQ(CountLines(log, "c+ Destroy"), 1);
  EXPECT_EQ(CountLines(log, "c Destroy"), 0);
  EXPECT_EQ(c->values, (std::vector<int>{5, 6}));
}

TEST_F(FaceDataManager, InitKeepsThePlugInsChannelsAndEmptiesThem) {
  Mesh mesh;
  mesh.setNumFaces(3);
  auto* c = new RecordingFaceDataChannel(kIdA, "c", &log, {1, 2, 3});
  ASSERT_TRUE(ManagerOf(mesh)->AddFaceDataChan(c));

  mesh.Init();

  EXPECT_EQ(ManagerOf(mesh)->GetFaceDataChan(kIdA), c) << "the channel stays registered";
  EXPECT_TRUE(c->values.empty()) << "no per-face data outlives the faces";
  EXPECT_EQ(CountLines(log, "c Destroy"), 0);
  ASSERT_EQ(mesh.setNumFaces(2), 1);
  EXPECT_EQ(c->values.size(), 2u) << "and it follows the faces made afterwards";
}

TEST_F(FaceDataManager, InitOfAShallowCopyEmptiesAPrivateCloneOnly) {
  Mesh src;
  src.setNumFaces(2);
  auto* c = new RecordingFaceDataChannel(kIdA, "c", &log, {5, 6});
  ASSERT_TRUE(ManagerOf(src)->AddFaceDataChan(c));
  Mesh copy;
  copy.ShallowCopy(&src, MeshChannelTopo);

  copy.Init();

  EXPECT_EQ(c->values, (std::vector<int>{5, 6})) << "the source's channel keeps its faces";
  IFaceDataChannel* own = ManagerOf(copy)->GetFaceDataChan(kIdA);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, c);
  EXPECT_EQ(own->NumFaces(), 0u);
}

}  // namespace
