// Feeds arbitrary bytes to MeshNormalSpec::Load and MeshVelocity::Load. Any
// input must be refused or read cleanly; a spec keeps its invariants either
// way and is then drawn, hit-tested, boxed, checked and printed against its
// mesh, which must stay within its arrays. A spec that loaded is saved again,
// and what it saves must load back to the same spec.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chunk_file.h"
#include "debug_print.h"
#include "graphics_window.h"
#include "mesh.h"
#include "mesh_normal_spec.h"
#include "mesh_velocity.h"
#include "software_window.h"
#include "sub_obj_hit_list.h"

namespace {

void Quiet(const char*, void*) {}

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void Check(const MeshNormalSpec& s) {
  if (s.numNormals < 0 || s.numFaces < 0 || s.numNormals > s.normalAlloc || s.numFaces > s.faceAlloc)
    Fail("spec counts exceed their arrays");
  if (s.normalExplicit.GetSize() < s.numNormals || s.normalSel.GetSize() < s.numNormals)
    Fail("spec bit sets shorter than the normals");
  for (int f = 0; f < s.numFaces; ++f) {
    for (int k = 0; k < 3; ++k) {
      const int id = s.faces[f].normalId[k];
      // Without normals (a topology-only stream) the ids wait for a
      // geometry stream; readers skip them.
      if (id < -1 || (s.numNormals > 0 && id >= s.numNormals)) Fail("spec corner id out of range");
      if (((s.faces[f].specified >> k) & 1) && id < 0) Fail("specified corner without a normal");
    }
  }
}

bool SameSpec(const MeshNormalSpec& a, const MeshNormalSpec& b) {
  if (a.numNormals != b.numNormals || a.numFaces != b.numFaces || a.flags != b.flags) return false;
  if (a.numNormals > 0 && std::memcmp(a.normals, b.normals, sizeof(Point3) * static_cast<std::size_t>(a.numNormals)) != 0)
    return false;
  for (int i = 0; i < a.numNormals; ++i) {
    if (a.normalExplicit[i] != b.normalExplicit[i] || a.normalSel[i] != b.normalSel[i]) return false;
  }
  for (int f = 0; f < a.numFaces; ++f) {
    if (std::memcmp(a.faces[f].normalId, b.faces[f].normalId, sizeof a.faces[f].normalId) != 0 ||
        a.faces[f].specified != b.faces[f].specified)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VornSDK::Testing::SetDebugPrintSink(Quiet, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A small mesh the normal spec is drawn against, kept across inputs; one face
  // names a vertex that does not exist.
  static Mesh* mesh = [] {
    auto* m = new Mesh;
    m->setNumVerts(4);
    m->setNumFaces(3);
    for (int i = 0; i < 4; ++i) m->verts[i] = Point3(10 * i, 5 * i, -20);
    const DWORD corners[3][3] = {{0, 1, 2}, {1, 3, 2}, {0, 3, 9}};
    for (int f = 0; f < 3; ++f) m->faces[f].setVerts(corners[f]);
    return m;
  }();

  MemoryLoad load;
  if (load.Open(data, size) != IO_OK) return 0;
  MeshNormalSpec spec;
  spec.parent = mesh;
  const IOResult r = spec.Load(&load);
  Check(spec);

  SoftwareGraphicsWindow gw(64, 64);
  spec.Display(&gw, true);
  spec.flags |= MeshNormalSpec::kDisplayHandles;
  spec.Display(&gw, false);
  HitRegion region;
  region.type = RegionRect;
  region.crossing = 1;
  region.rect = {0, 0, 63, 63};
  gw.SetHitRegion(&region);
  SubObjHitList hits;
  spec.HitTest(&gw, &region, 0, hits);
  Matrix3 tm;
  spec.GetBoundingBox(&tm, false);
  spec.CheckAllData(mesh->numFaces);
  spec.MyDebugPrint(true);

  MemoryLoad velocityLoad;
  if (velocityLoad.Open(data, size) == IO_OK) {
    MeshVelocity velocity;
    velocity.SetOwnerMesh(mesh);
    velocity.Load(&velocityLoad);
    int count = 0;
    velocity.Velocity(count);
  }

  if (r != IO_OK) return 0;
  spec.flags &= ~MeshNormalSpec::kDisplayHandles;
  MemorySave save;
  if (spec.Save(&save, MeshChannelAll) != IO_OK || save.Finish() != IO_OK) return 0;  // storage ran out
  MemoryLoad reload;
  MeshNormalSpec copy;
  if (reload.Open(save.Bytes().data(), save.Bytes().size()) != IO_OK || copy.Load(&reload) != IO_OK)
    Fail("a saved spec did not load back");
  // Loading clears the computed flag of streams without a version; a saved
  // spec always has one.
  if (!SameSpec(spec, copy)) Fail("a saved spec loaded back different");
  return 0;
}
