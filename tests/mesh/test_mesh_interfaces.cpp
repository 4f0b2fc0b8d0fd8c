// Mesh::GetInterface: every id the mesh knows is created once, kept in the
// list in the form the mesh keeps it, destroyed with the mesh and cloned by a
// copy; unknown ids and allocation failures; the version and cached
// bounding-box interfaces.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backface_wireframe.h"
#include "face_data.h"
#include "hardware_mesh.h"
#include "heap.h"
#include "mesh.h"
#include "mesh_display.h"
#include "mesh_interfaces.h"
#include "mesh_normal_spec.h"
#include "mesh_validator.h"
#include "mesh_velocity.h"
#include "ref_object.h"
#include "selection_converter.h"

namespace {

// One row of the table that several tests below walk. The name only labels failure messages.
struct KnownId {
  const char* name;
  Interface_ID id;
  // Whether the object's type is the expected one.
  std::function<bool(BaseInterface*)> isExpectedType;
  // Whether a copy of the mesh holds a clone of it.
  bool clones;
};

// Wraps a dynamic_cast to T in a predicate, so it also accepts classes derived from T and answers
// false for a null pointer.
template <class T>
std::function<bool(BaseInterface*)> Is() {
  return [](BaseInterface* bi) { return dynamic_cast<T*>(bi) != nullptr; };
}

// A row added here joins every loop over the table. With clones false, the copy test expects the
// copy to lack the interface unless that test names the id, and the out-of-memory test expects a
// throw unless the id is skipped there.
std::vector<KnownId> KnownIds() {
  return {
      {"hardware mesh", HARDWARE_MESH_INTERFACE_ID, Is<HardwareMesh>(), false},
      {"selection converter", MESH_SELECTION_CONVERTER_INTERFACE_ID, Is<MeshSelectionConverter>(), true},
      {"specified normals", MESH_NORMAL_SPEC_INTERFACE_ID, Is<MeshNormalSpec>(), true},
      {"face-data manager", FACEDATAMGR_INTERFACE_ID, Is<MeshFaceDataMgrImpl>(), true},
      {"display", MESH_DISPLAY_INTERFACE_ID, Is<VornGraphics::IMeshInternal>(), false},
      {"back-face utility", MESH_BACKFACE_WIREFRAME_INTERFACE_ID,
       Is<VornGraphics::BackfaceWireframe::IMeshBackfaceWireframeUtility>(), false},
      {"validator", MESH_VALIDATOR_INTERFACE_ID, Is<MeshDiagnostics::IMeshValidator>(), false},
      {"velocity", MESH_VELOCITY_INTERFACE_ID, Is<MeshVelocity>(), true},
      {"version", MESH_VERSION_INTERFACE_ID, Is<MeshVersion>(), true},
      {"cached bounding box", CACHED_BOUNDING_BOX_INTERFACE_ID, Is<CachedBoundingBoxInterface>(), true},
  };
}

// Walks the list by position instead of asking by id, because a lookup by id gives back one
// pointer and would hide a duplicate entry.
int CountId(const Mesh& m, Interface_ID id) {
  int n = 0;
  for (int i = 0; i < m.NumInterfaces(); ++i) n += m.GetInterfaceAt(i)->GetID() == id ? 1 : 0;
  return n;
}

TEST(MeshGetInterface, EveryKnownIdIsCreatedOnceAndKept) {
  for (const KnownId& k : KnownIds()) {
    SCOPED_TRACE(k.name);
    // Each row gets its own mesh, so that an interface made for an earlier id cannot influence
    // this one.
    Mesh m;
    BaseInterface* first = m.GetInterface(k.id);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(k.isExpectedType(first));
    EXPECT_EQ(first->GetID(), k.id);
    EXPECT_EQ(m.GetInterface(k.id), first);
    // The qualified call runs the base class lookup directly instead of Mesh::GetInterface, so the
    // creating path cannot supply the answer.
    EXPECT_EQ(m.BaseInterfaceServer::GetInterface(k.id), first) << "it is in the list";
    EXPECT_EQ(CountId(m, k.id), 1);
  }
}

TEST(MeshGetInterface, NewEntriesGoToTheEndOfTheList) {
  Mesh m;
  // Positions are taken relative to this count, because a new mesh need not start with an empty
  // list.
  const int before = m.NumInterfaces();
  BaseInterface* converter = m.GetInterface(MESH_SELECTION_CONVERTER_INTERFACE_ID);
  BaseInterface* hardware = m.GetInterface(HARDWARE_MESH_INTERFACE_ID);
  // Exactly two more: making one interface must not bring in others as a side effect.
  ASSERT_EQ(m.NumInterfaces(), before + 2);
  EXPECT_EQ(m.GetInterfaceAt(before), converter);
  EXPECT_EQ(m.GetInterfaceAt(before + 1), hardware);
}

TEST(MeshGetInterface, ObjectsAreBoundToTheMesh) {
  Mesh m;
  // These static_casts rely on each id giving the type that the table above checks; with another
  // type they would be undefined behaviour.
  EXPECT_EQ(static_cast<HardwareMesh*>(m.GetInterface(HARDWARE_MESH_INTERFACE_ID))->mesh, &m);
  auto* spec = static_cast<MeshNormalSpec*>(m.GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID));
  EXPECT_EQ(spec->parent, &m);
  EXPECT_EQ(spec->displayLength, 10.0f);
  EXPECT_EQ(spec->numFaces, 0);
  EXPECT_EQ(static_cast<VornGraphics::IMeshInternal*>(m.GetInterface(MESH_DISPLAY_INTERFACE_ID))->mesh, &m);
  EXPECT_TRUE(static_cast<VornGraphics::IMeshInternal*>(m.GetInterface(MESH_DISPLAY_INTERFACE_ID))->legacyNormals);
  EXPECT_EQ(static_cast<VornGraphics::BackfaceWireframe::IMeshBackfaceWireframeUtility*>(
                m.GetInterface(MESH_BACKFACE_WIREFRAME_INTERFACE_ID))
                ->mesh,
            &m);
  // The validator is reached through FromInterface and not by a plain cast, because the entry in
  // the list is a part inside the object and not its start.
  EXPECT_EQ(MeshDiagnostics::IMeshValidator::FromInterface(m.GetInterface(MESH_VALIDATOR_INTERFACE_ID))->GetMesh(),
            &m);
  EXPECT_EQ(static_cast<MeshVelocity*>(m.GetInterface(MESH_VELOCITY_INTERFACE_ID))->OwnerMesh(), &m);
}

TEST(MeshGetInterface, AliasAnswersTheDisplayInterface) {
  Mesh m;
  // The alias is asked first, on a mesh whose display interface has not been requested yet, so it
  // must be able to create the object and not just find it.
  BaseInterface* viaAlias = m.GetInterface(MESH_DISPLAY_INTERFACE_ALIAS_ID);
  ASSERT_NE(viaAlias, nullptr);
  EXPECT_EQ(viaAlias->GetID(), MESH_DISPLAY_INTERFACE_ID);
  EXPECT_EQ(m.GetInterface(MESH_DISPLAY_INTERFACE_ID), viaAlias);
  EXPECT_EQ(CountId(m, MESH_DISPLAY_INTERFACE_ID), 1);
  // The display interface answers the alias itself and hands the mesh's own
  // ids on to the mesh.
  EXPECT_EQ(viaAlias->GetInterface(MESH_DISPLAY_INTERFACE_ALIAS_ID), viaAlias);
  EXPECT_EQ(viaAlias->GetInterface(MESH_DISPLAY_INTERFACE_ID), viaAlias);
  // The order in which the two arguments are evaluated is unspecified; whichever call runs first,
  // both must give the one object that the mesh keeps.
  EXPECT_EQ(viaAlias->GetInterface(MESH_VERSION_INTERFACE_ID), m.GetInterface(MESH_VERSION_INTERFACE_ID));
}

TEST(MeshGetInterface, UnknownIdAnswersNullAndAddsNothing) {
  Mesh m;
  const int before = m.NumInterfaces();
  EXPECT_EQ(m.GetInterface(Interface_ID(0x12345678, 0x9ABCDEF0)), nullptr);
  // Objects in the list answer these two generic ids for themselves, as the test of the list
  // entries shows. The mesh must still answer null and not pass on one of its entries.
  EXPECT_EQ(m.GetInterface(kBaseInterfaceID), nullptr);
  EXPECT_EQ(m.GetInterface(kPipelineClientInterfaceID), nullptr);
  EXPECT_EQ(m.NumInterfaces(), before);
}

TEST(MeshGetInterface, ListEntriesAreThePartsTheMeshKeeps) {
  Mesh m;
  // The face-data manager is kept as its answer to the base-interface id.
  BaseInterface* faceData = m.GetInterface(FACEDATAMGR_INTERFACE_ID);
  auto* manager = dynamic_cast<MeshFaceDataMgrImpl*>(faceData);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(faceData, manager->GetInterface(kBaseInterfaceID));
  // The validator is kept as its interface part, not the object's start.
  BaseInterface* entry = m.GetInterface(MESH_VALIDATOR_INTERFACE_ID);
  MeshDiagnostics::IMeshValidator* validator = MeshDiagnostics::IMeshValidator::FromInterface(entry);
  ASSERT_NE(validator, nullptr);
  // The conversion to BaseInterface moves the pointer to the interface part, so this comparison
  // holds, while the raw addresses in the next one differ by that part's offset. Treating the
  // entry's address as the validator's would therefore read the wrong memory.
  EXPECT_EQ(entry, static_cast<BaseInterface*>(validator));
  EXPECT_NE(static_cast<void*>(entry), static_cast<void*>(validator));
  // Pipeline clients answer the pipeline-client id with themselves.
  for (Interface_ID id : {MESH_NORMAL_SPEC_INTERFACE_ID, FACEDATAMGR_INTERFACE_ID, MESH_VELOCITY_INTERFACE_ID}) {
    BaseInterface* bi = m.GetInterface(id);
    // A null answer passes through the dynamic_cast as null, so a client that does not know the id
    // fails the check instead of crashing.
    EXPECT_NE(dynamic_cast<IPipelineClient*>(bi->GetInterface(kPipelineClientInterfaceID)), nullptr);
  }
}

TEST(MeshGetInterface, FoundVelocityIsBoundToTheMeshAgain) {
  Mesh m;
  auto* velocity = static_cast<MeshVelocity*>(m.GetInterface(MESH_VELOCITY_INTERFACE_ID));
  // The owner is cleared by hand so that the next request has something to restore. Getting the
  // same pointer back shows that the object was found and bound again, not replaced.
  velocity->SetOwnerMesh(nullptr);
  EXPECT_EQ(m.GetInterface(MESH_VELOCITY_INTERFACE_ID), velocity);
  EXPECT_EQ(velocity->OwnerMesh(), &m);
}

TEST(MeshGetInterface, CopyConstructedMeshClonesWhatClones) {
  Mesh src;
  // The source holds every known interface before the copy is made; otherwise a missing clone
  // could simply mean that there was nothing to clone.
  for (const KnownId& k : KnownIds()) src.GetInterface(k.id);
  Mesh copy(src);
  for (const KnownId& k : KnownIds()) {
    SCOPED_TRACE(k.name);
    // Only the base lookup is usable here: Mesh::GetInterface would create a missing entry, and
    // the null expected in the last branch could not be observed.
    BaseInterface* mine = copy.BaseInterfaceServer::GetInterface(k.id);
    if (k.clones) {
      ASSERT_NE(mine, nullptr);
      EXPECT_NE(mine, src.BaseInterfaceServer::GetInterface(k.id));
      EXPECT_TRUE(k.isExpectedType(mine));
    } else if (k.id == MESH_VALIDATOR_INTERFACE_ID) {
      // Not cloned; the copy's topology invalidation makes its own.
      ASSERT_NE(mine, nullptr);
      EXPECT_NE(mine, src.BaseInterfaceServer::GetInterface(k.id));
    } else if (k.id == MESH_DISPLAY_INTERFACE_ID) {
      // Not cloned; made to take the source's display state.
      ASSERT_NE(mine, nullptr);
      EXPECT_EQ(static_cast<VornGraphics::IMeshInternal*>(mine)->mesh, &copy);
    } else {
      // This leaves the hardware mesh and the back-face utility, which the copy does without until
      // somebody asks for them.
      EXPECT_EQ(mine, nullptr);
    }
  }
}

// Reports its own destruction.
class DestructionProbe : public BaseInterface {
 public:
  // The flag belongs to the test and has to outlive the mesh that holds the probe, since the
  // destructor writes to it.
  explicit DestructionProbe(bool* destroyed) : destroyed_(destroyed) {}
  ~DestructionProbe() override { *destroyed_ = true; }
  Interface_ID GetID() override { return Interface_ID(0x7E57, 0xDEAD); }

 private:
  bool* destroyed_;
};

// Records that it was destroyed, not how many times: the destructor just sets the flag.
class CountedObject : public VornSDK::Graphics::ARefObject {
 public:
  explicit CountedObject(bool* destroyed) : destroyed_(destroyed) {}
  ~CountedObject() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST(MeshGetInterface, InterfacesDieWithTheMesh) {
  bool probeDestroyed = false;
  bool geometryDestroyed = false;
  {
    // The inner scope ends the mesh before the checks, while both flags live on outside it.
    Mesh m;
    for (const KnownId& k : KnownIds()) m.GetInterface(k.id);
    // The object hangs inside the utility, so its destruction shows that the utility's own members
    // were released and not merely that its list entry went away.
    static_cast<VornGraphics::BackfaceWireframe::IMeshBackfaceWireframeUtility*>(
        m.GetInterface(MESH_BACKFACE_WIREFRAME_INTERFACE_ID))
        ->cachedGeometry.reset(new CountedObject(&geometryDestroyed));
    m.AddInterface(new DestructionProbe(&probeDestroyed));
  }
  EXPECT_TRUE(probeDestroyed);
  EXPECT_TRUE(geometryDestroyed) << "the back-face utility went with its mesh";
}

// An interface that asks its mesh for the validator while the mesh disposes
// of it: a mesh being destroyed must not make one then.
class ValidatorProbe : public BaseInterface {
 public:
  ValidatorProbe(Mesh* mesh, bool* askedAndGotNull) : mesh_(mesh), result_(askedAndGotNull) {}
  Interface_ID GetID() override { return Interface_ID(0x7E57, 0x9409); }
  // The question is put here because the mesh releases its entries through this call while it is
  // being destroyed. Overriding it also means the probe has to free itself, and no member may be
  // touched after that.
  void DeleteInterface() override {
    *result_ = mesh_->GetInterface(MESH_VALIDATOR_INTERFACE_ID) == nullptr;
    delete this;
  }

 private:
  Mesh* mesh_;
  bool* result_;
};

TEST(MeshGetInterface, ADyingMeshCreatesNothing) {
  // Starts as false, so the test also fails if the probe is not asked at all.
  bool gotNull = false;
  {
    Mesh m;
    m.AddInterface(new ValidatorProbe(&m, &gotNull));
  }
  // Under LeakSanitizer a validator made during destruction would also show
  // as a leak.
  EXPECT_TRUE(gotNull);
}

// ---- allocation failure -----------------------------------------------------------------

class MeshGetInterfaceOutOfMemory : public ::testing::Test {
 protected:
  // The answer false stands for a warning that could not be delivered, which the tests below need
  // as their starting state.
  void SetUp() override {
    VornSDK::Testing::ResetOutOfMemoryWarnings();
    VornSDK::Testing::SetOutOfMemoryWarningAnswer(false);
  }
  // Runs after a failed assertion too, so an allocation failure that is still armed cannot strike
  // a later test.
  void TearDown() override {
    VornSDK::Testing::ClearAllocationFailure();
    VornSDK::Testing::SetOutOfMemoryWarningAnswer(true);
    VornSDK::Testing::ResetOutOfMemoryWarnings();
  }
  // Asks `m` for `id` with the n-th allocation failing.
  static BaseInterface* AskFailing(Mesh& m, Interface_ID id, int n) {
    // The failure is armed for this one request only. The helper suits entries that report failure
    // with null; an exception would skip the disarming call, so the test of the throwing entries
    // arms and disarms by itself.
    VornSDK::Testing::FailNthAllocation(n);
    BaseInterface* bi = m.GetInterface(id);
    VornSDK::Testing::ClearAllocationFailure();
    return bi;
  }
};

TEST_F(MeshGetInterfaceOutOfMemory, ValidatorAndVelocityWarnUntilTheWarningIsDelivered) {
  for (Interface_ID id : {MESH_VELOCITY_INTERFACE_ID, MESH_VALIDATOR_INTERFACE_ID}) {
    VornSDK::Testing::ResetOutOfMemoryWarnings();
    // The previous id's round ended with the answer true, so both the count and the answer have to
    // be put back for each id.
    VornSDK::Testing::SetOutOfMemoryWarningAnswer(false);
    Mesh m;
    // An emptied list makes the expected count of 0 exact, whatever a new mesh starts with.
    m.DeleteAllInterfaces();
    // Allocation 1 is the object, 2 the list's growth: both are caught.
    for (int n : {1, 2, 1}) {
      EXPECT_EQ(AskFailing(m, id, n), nullptr);
      // With n = 2 the object already exists when the list fails to grow; it must not be left
      // behind as an entry.
      EXPECT_EQ(m.NumInterfaces(), 0);
    }
    EXPECT_EQ(VornSDK::Testing::OutOfMemoryWarningCount(), 3) << "an undelivered warning is shown again";
    VornSDK::Testing::SetOutOfMemoryWarningAnswer(true);
    // The three failures above gave three warnings. This fourth failure is warned about and
    // delivered, making 4, and the fifth adds none.
    EXPECT_EQ(AskFailing(m, id, 1), nullptr);
    EXPECT_EQ(AskFailing(m, id, 1), nullptr);
    EXPECT_EQ(VornSDK::Testing::OutOfMemoryWarningCount(), 4) << "once delivered, never again for this entry";
    // Earlier failures are not remembered against the id: a later request simply tries again.
    EXPECT_NE(m.GetInterface(id), nullptr) << "with memory the interface is made";
  }
}

TEST_F(MeshGetInterfaceOutOfMemory, OtherEntriesThrowAndAddNothing) {
  for (const KnownId& k : KnownIds()) {
    if (k.id == MESH_VALIDATOR_INTERFACE_ID || k.id == MESH_VELOCITY_INTERFACE_ID) continue;
    for (int n : {1, 2}) {
      SCOPED_TRACE(std::string(k.name) + ", allocation " + std::to_string(n));
      Mesh m;
      m.DeleteAllInterfaces();
      VornSDK::Testing::FailNthAllocation(n);
      bool threw = false;
      // Only this exception type counts as the expected one; another type would leave the try
      // block uncaught and fail the test.
      try {
        m.GetInterface(k.id);
      } catch (const UtilOutOfMemoryException&) {
        threw = true;
      }
      // Reached whether or not the request threw, so the checks below and the next round run with
      // allocation working.
      VornSDK::Testing::ClearAllocationFailure();
      EXPECT_TRUE(threw);
      EXPECT_EQ(m.NumInterfaces(), 0);
      EXPECT_EQ(VornSDK::Testing::OutOfMemoryWarningCount(), 0);
    }
  }
}

// ---- MeshVersion and CachedBoundingBoxInterface ---------------------------------------------

TEST(MeshVersion, CloneKeepsTheVersion) {
  MeshVersion v;
  EXPECT_EQ(v.GetVersion(), 2);
  // Differs from the default of 2, so a clone that was merely default-constructed would be
  // noticed.
  v.SetVersion(1);
  BaseInterface* clone = v.CloneInterface();
  auto* copy = dynamic_cast<MeshVersion*>(clone);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &v);
  EXPECT_EQ(copy->GetVersion(), 1);
  EXPECT_EQ(copy->GetInterface(MESH_VERSION_INTERFACE_ID), copy);
  EXPECT_EQ(copy->GetInterface(CACHED_BOUNDING_BOX_INTERFACE_ID), nullptr);
  // The caller owns the clone and gives it back through DeleteInterface instead of the delete
  // operator.
  clone->DeleteInterface();
}

TEST(CachedBoundingBoxInterface, CopiesAllThreeFields) {
  CachedBoundingBoxInterface box;
  EXPECT_FALSE(box.valid);
  EXPECT_TRUE(box.tm.IsIdentity());
  EXPECT_TRUE(box.box.IsEmpty());
  // Each field is moved away from the default checked above, so a field that a copy misses shows
  // up.
  box.valid = true;
  box.tm.SetTrans(Point3(1, 2, 3));
  box.box = Box3(Point3(0, 0, 0), Point3(4, 5, 6));

  CachedBoundingBoxInterface copied(box);
  CachedBoundingBoxInterface assigned;
  assigned = box;
  BaseInterface* clone = box.CloneInterface();
  const CachedBoundingBoxInterface* cloned = dynamic_cast<CachedBoundingBoxInterface*>(clone);
  // The casts give all three pointers one type, which a braced list in a range-for needs. The
  // clone comes from a dynamic_cast, so it is the one that can be null.
  for (const CachedBoundingBoxInterface* c : {static_cast<const CachedBoundingBoxInterface*>(&copied),
                                              static_cast<const CachedBoundingBoxInterface*>(&assigned), cloned}) {
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->valid);
    EXPECT_EQ(c->tm, box.tm);
    EXPECT_EQ(c->box.pmax, Point3(4, 5, 6));
  }
  EXPECT_EQ(clone->GetInterface(CACHED_BOUNDING_BOX_INTERFACE_ID), clone);
  clone->DeleteInterface();
}

}  // namespace
