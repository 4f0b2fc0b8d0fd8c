// The main road of the library, as far as it stands: build a mesh, copy it
// (copies share their channel blocks until one of them takes private
// copies), validate it, break a copy and let the validator find and repair
// what is broken, record edits in deltas, apply them and compose two of
// them into one, subtract a sphere from the mesh, extrude the top of a copy
// with Mesh::ExtrudeFaces, save the meshes through the chunk streams into a
// file, load them into new meshes, and report what happened.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include <unistd.h>

#include "chunk_file.h"
#include "debug_print.h"
#include "library_info.h"
#include "mesh.h"
#include "mesh_boolean.h"
#include "mesh_delta.h"
#include "mesh_validator.h"

namespace {

const char* YesNo(bool b) { return b ? "yes" : "no"; }

bool Same(const void* a, const void* b) { return a == b; }

// A unit cube: 8 vertices, 12 faces, one smoothing group per side, every
// outer edge visible, a texture channel laid over it and two faces selected.
bool BuildCube(Mesh& m) {
  static const Point3 corners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  static const DWORD quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                    {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  if (!m.setNumVerts(8) || !m.setNumFaces(12)) return false;
  for (int i = 0; i < 8; ++i) m.verts[i] = corners[i];
  for (int q = 0; q < 6; ++q) {
    const DWORD* c = quads[q];
    Face& a = m.faces[2 * q];
    Face& b = m.faces[2 * q + 1];
    const DWORD va[3] = {c[0], c[1], c[2]};
    const DWORD vb[3] = {c[0], c[2], c[3]};
    a.setVerts(va);
    b.setVerts(vb);
    a.smGroup = b.smGroup = 1u << q;
    a.setEdgeVisFlags(1, 1, 0);  // the diagonal (edge 2 of a, edge 0 of b) stays hidden
    b.setEdgeVisFlags(0, 1, 1);
    m.setFaceMtlIndex(2 * q, static_cast<unsigned short>(q));
    m.setFaceMtlIndex(2 * q + 1, static_cast<unsigned short>(q));
  }
  m.setMapSupport(1, 1);
  m.MakeMapPlanar(1);
  m.FaceSel().Set(0);
  m.FaceSel().Set(1);
  m.selLevel = MESH_FACE;
  return true;
}

// Copies share their channel blocks until one of them takes private copies.
void ShowSharing(Mesh& original) {
  const DWORD channels = MeshChannelTopo | MeshChannelGeom;

  Mesh shallow;
  shallow.ShallowCopy(&original, channels);
  std::printf("shallow copy: %d verts, %d faces; shares the vertex array: %s\n", int(shallow.numVerts),
              int(shallow.numFaces), YesNo(Same(shallow.verts, original.verts)));

  // Writes never copy: take a private copy before changing shared channels.
  shallow.NewAndCopyChannels(MeshChannelGeom);
  shallow.verts[6] = Point3(2, 2, 2);
  std::printf("after NewAndCopyChannels: shares vertices: %s, faces: %s; vertex 6 x: copy %.1f, original %.1f\n",
              YesNo(Same(shallow.verts, original.verts)), YesNo(Same(shallow.faces, original.faces)),
              shallow.verts[6].x, original.verts[6].x);

  Mesh deep;
  deep.DeepCopy(&original, channels);
  std::printf("deep copy: %d verts, %d faces; shares vertices: %s, faces: %s\n", int(deep.numVerts),
              int(deep.numFaces), YesNo(Same(deep.verts, original.verts)), YesNo(Same(deep.faces, original.faces)));
}

bool Matches(const Mesh& a, const Mesh& b) {
  const BitArray* selA = a.FaceSel();
  const BitArray* selB = b.FaceSel();
  return a.numVerts == b.numVerts && a.numFaces == b.numFaces &&
         std::memcmp(a.verts, b.verts, sizeof(Point3) * a.numVerts) == 0 &&
         std::memcmp(a.faces, b.faces, sizeof(Face) * a.numFaces) == 0 && b.mapSupport(1) &&
         a.getNumMapVerts(1) == b.getNumMapVerts(1) &&
         std::memcmp(a.mapVerts(1), b.mapVerts(1), sizeof(Point3) * a.getNumMapVerts(1)) == 0 &&
         std::memcmp(a.mapFaces(1), b.mapFaces(1), sizeof(TVFace) * a.numFaces) == 0 &&
         selA != nullptr && selB != nullptr && *selA == *selB && a.selLevel == b.selLevel;
}

MeshDiagnostics::IMeshValidator* ValidatorOf(Mesh& m) {
  return MeshDiagnostics::IMeshValidator::FromInterface(m.GetInterface(MESH_VALIDATOR_INTERFACE_ID));
}

// A text of the validator on one line.
std::string Line(const WStr& text) {
  std::string s;
  for (char c : text.ToUTF8())
    if (c != '\n') s += c;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The automatic validation the host runs after a change: answers whether the
// mesh is sound and prints what was found.
bool Validate(Mesh& m, const char* what) {
  MeshDiagnostics::IMeshValidator* validator = ValidatorOf(m);
  if (validator == nullptr) return false;
  validator->Invalidate();
  const bool sound = validator->ValidateMeshDataLevel1();
  std::printf("validator on %s: %s\n", what, sound ? "no errors" : "errors found");
  WStr text;
  while (validator->PopErrorDescription(text)) std::printf("  found: %s\n", Line(text).c_str());
  return sound;
}

// Breaks a copy of the cube the way a faulty plug-in might and lets the
// validator find and repair it: the automatic pass mends the map channel in
// place, the full repair (after the host's dialog) the rest.
bool ShowRepair(const Mesh& cube) {
  Mesh broken;
  broken = cube;
  broken.verts[3].y = std::numeric_limits<float>::quiet_NaN();
  broken.verts[5].z = std::numeric_limits<float>::infinity();
  broken.mapFaces(1)[4].t[2] = 1000;
  broken.faces[7].v[1] = 8;  // one past the last vertex
  broken.InvalidateTopologyCache();
  Validate(broken, "a copy with bad coordinates, a bad map corner and a bad face corner");

  MeshDiagnostics::IMeshValidator* validator = ValidatorOf(broken);
  std::printf("  records left for the full repair after the automatic pass: %zu\n", validator->ErrorCount());
  validator->ValidateMeshDataLevel2();
  VornSDK::Array<WStr> fixes;
  validator->GetFixDescriptions(fixes);
  for (std::size_t i = 0; i < fixes.length(); ++i) std::printf("  %s\n", Line(fixes[i]).c_str());
  std::printf("  the copy now has %d faces\n", int(broken.numFaces));
  return Validate(broken, "the repaired copy");
}

void ToStdout(const char* text, void*) { std::fputs(text, stdout); }

// What a delta records, in one line.
void Summarise(const char* name, const MeshDelta& d) {
  std::printf("%s: %d verts move, %d new verts, %d new faces, %d faces and %d verts deleted (%d verts, %d faces "
              "in, %d verts, %d faces out)\n",
              name, d.vMove.Count(), d.vClone.Count(), d.fCreate.Count(), int(d.DeletedFaceCount()),
              int(d.DeletedVertCount()), int(d.vnum), int(d.fnum), int(d.OutVNum()), int(d.OutFNum()));
}

// Records an edit of the cube in a delta (the top side raised and replaced
// by a pyramid), applies it, records a second edit on the result, applies
// that too, and composes the two into one delta that a fresh cube takes in
// one step.
bool ShowDeltas(const Mesh& cube) {
  Mesh edited;
  edited = cube;
  MeshDelta a(edited);
  BitArray top(8);
  for (int v = 4; v < 8; ++v) top.Set(v);
  a.Move(top, Point3(0, 0, 0.5f));
  const Point3 apex(0.5f, 0.5f, 2);
  const DWORD tip = a.VCreate(&apex, 1);
  Face sides[4];
  for (int k = 0; k < 4; ++k) {
    const DWORD v[3] = {static_cast<DWORD>(4 + k), static_cast<DWORD>(4 + (k + 1) % 4), tip};
    sides[k].setVerts(v);
    sides[k].setEdgeVisFlags(1, 1, 1);
    sides[k].smGroup = 1u << 1;
  }
  a.FCreate(sides, 4);
  a.CreateDefaultMapFaces(4);  // filled in from the mesh when applied
  BitArray oldTop(static_cast<int>(a.OutFNum()));
  oldTop.Set(2);
  oldTop.Set(3);
  a.FDelete(oldTop);
  Summarise("delta a", a);
  const Point3 before = a.OutVert(edited, a.VLut(tip));
  std::printf("  before applying, a says vertex %d will be at (%.1f, %.1f, %.1f)\n", int(tip), before.x, before.y,
              before.z);
  a.Apply(edited);
  std::printf("  applied: %d verts, %d faces, vertex 6 at z = %.1f\n", int(edited.numVerts), int(edited.numFaces),
              edited.verts[6].z);
  if (!Validate(edited, "the cube after delta a")) return false;

  MeshDelta b(edited);
  b.Move(static_cast<int>(tip), Point3(0, 0, 1));
  BitArray side(edited.numFaces);
  side.Set(10);
  b.FDelete(side);
  Summarise("delta b, recorded on that result", b);
  b.Apply(edited);

  Mesh once;
  once = cube;
  a.Compose(b);
  Summarise("a followed by b, composed", a);
  a.Apply(once);
  const bool same = Matches(once, edited);
  std::printf("  the composed delta applied to a fresh cube gives what a, then b gave: %s (apex at z = %.1f)\n",
              same ? "yes" : "NO", once.verts[tip].z);
  std::printf("  the composed delta prints itself:\n");
  VornSDK::Testing::DebugPrintSink previous = nullptr;
  void* previousUser = nullptr;
  VornSDK::Testing::SetDebugPrintSink(ToStdout, nullptr, &previous, &previousUser);
  a.MyDebugPrint(false, true);
  VornSDK::Testing::SetDebugPrintSink(previous, previousUser);
  return same && Validate(once, "the fresh cube after the composed delta");
}

// Saves the mesh into a file, loads it into a new mesh and compares the two.
bool SaveAndReload(Mesh& mesh, const std::string& path) {
  {
    ChunkFileSave save;
    if (save.Open(path) != IO_OK || mesh.Save(&save) != IO_OK || save.Close() != IO_OK) {
      std::printf("could not save the mesh to %s\n", path.c_str());
      return false;
    }
  }
  const std::uintmax_t bytes = std::filesystem::file_size(path);
  Mesh loaded;
  std::uint32_t format = 0;
  {
    // The reader checks the file's length against the one its header states
    // before reading a chunk: a file cut short is refused, not half loaded.
    ChunkFileLoad load;
    if (load.Open(path) != IO_OK || loaded.Load(&load) != IO_OK) {
      std::printf("could not load the mesh from %s\n", path.c_str());
      return false;
    }
    format = load.FormatVersion();
  }
  std::filesystem::remove(path);
  const bool same = Matches(mesh, loaded);
  std::printf("saved to %s (%ju bytes, chunk format %u) and loaded into a new mesh: %d verts, %d faces, map "
              "channel 1 with %d map verts, %d faces selected: %s\n",
              path.c_str(), static_cast<uintmax_t>(bytes), static_cast<unsigned>(format), int(loaded.numVerts),
              int(loaded.numFaces),
              loaded.getNumMapVerts(1), loaded.FaceSel().NumberSet(),
              same ? "matches the original" : "DIFFERS from the original");
  return same;
}

// A closed sphere of `rings` x `segments` quads (fans at the poles), every
// face turned outwards.
bool BuildSphere(Mesh& m, Point3 centre, float radius, int rings, int segments) {
  const int numVerts = 2 + (rings - 1) * segments;
  const int numFaces = 2 * segments * (rings - 1);
  if (!m.setNumVerts(numVerts) || !m.setNumFaces(numFaces)) return false;
  const double pi = 3.14159265358979323846;
  m.verts[0] = centre + Point3(0, 0, radius);
  m.verts[numVerts - 1] = centre - Point3(0, 0, radius);
  for (int r = 1; r < rings; ++r) {
    const double polar = pi * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double azimuth = 2 * pi * s / segments;
      m.verts[1 + (r - 1) * segments + s] =
          centre + Point3(static_cast<float>(radius * std::sin(polar) * std::cos(azimuth)),
                          static_cast<float>(radius * std::sin(polar) * std::sin(azimuth)),
                          static_cast<float>(radius * std::cos(polar)));
    }
  }
  auto ring = [segments](int r, int s) { return static_cast<DWORD>(1 + (r - 1) * segments + (s % segments)); };
  int f = 0;
  auto add = [&m, &f](DWORD a, DWORD b, DWORD c) {
    const DWORD v[3] = {a, b, c};
    m.faces[f].setVerts(v);
    m.faces[f].smGroup = 1;
    m.faces[f].setEdgeVisFlags(1, 1, 1);
    ++f;
  };
  for (int s = 0; s < segments; ++s) {
    add(0, ring(1, s), ring(1, s + 1));
    add(static_cast<DWORD>(numVerts - 1), ring(rings - 1, s + 1), ring(rings - 1, s));
    for (int r = 1; r + 1 < rings; ++r) {
      add(ring(r, s), ring(r + 1, s), ring(r + 1, s + 1));
      add(ring(r, s), ring(r + 1, s + 1), ring(r, s + 1));
    }
  }
  m.InvalidateGeomCache();
  m.InvalidateTopologyCache();
  return f == numFaces;
}

// The volume a closed mesh encloses (divergence theorem).
double Volume(const Mesh& m) {
  double sum = 0.0;
  for (int f = 0; f < m.numFaces; ++f) {
    const Point3& a = m.verts[m.faces[f].v[0]];
    const Point3& b = m.verts[m.faces[f].v[1]];
    const Point3& c = m.verts[m.faces[f].v[2]];
    sum += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
           double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
  }
  return sum / 6.0;
}

// Subtracts a sphere centred on a corner of the cube from it: the cube
// loses an eighth of the ball.
bool ShowBoolean(Mesh& cube) {
  Mesh sphere;
  if (!BuildSphere(sphere, Point3(1, 1, 1), 0.6f, 16, 32)) return false;
  Mesh result = cube - sphere;
  if (result.numFaces == 0) {
    std::printf("the subtraction failed\n");
    return false;
  }
  std::printf("cube minus a sphere of %d faces on its corner: %d verts, %d faces, volume %.4f (the cube %.4f "
              "less about an eighth of a ball of %.4f)\n",
              int(sphere.numFaces), int(result.numVerts), int(result.numFaces), Volume(result), Volume(cube),
              Volume(sphere));
  return Validate(result, "the subtraction");
}

// One edit through a delta: Mesh::ExtrudeFaces runs face extrusion on the
// selection of a copy of the cube (its top side): the border vertices are
// cloned, a side quad joins each border edge to its copy and the top moves
// onto the clones, all recorded in a delta and applied at once. The clones
// are then lifted by half a unit.
bool ShowExtrusion(const Mesh& cube, Mesh& out) {
  out = cube;
  out.FaceSel().ClearAll();
  for (int f = 0; f < out.numFaces; ++f) {
    bool up = true;
    for (DWORD v : out.faces[f].v) up = up && out.verts[v].z == 1.0f;
    if (up) out.FaceSel().Set(f);
  }
  const int verts = out.numVerts, faces = out.numFaces;
  out.ExtrudeFaces(1);
  for (int v = verts; v < out.numVerts; ++v) out.verts[v].z += 0.5f;
  out.InvalidateGeomCache();
  const Box3 box = out.getBoundingBox();
  std::printf("extruded the top (%d faces): %d clones, %d new faces; now %d verts, %d faces, map channel 1 with %d "
              "map verts, top at z %.1f\n",
              out.FaceSel().NumberSet(), out.numVerts - verts, out.numFaces - faces, int(out.numVerts),
              int(out.numFaces), out.getNumMapVerts(1), box.pmax.z);
  return Validate(out, "the extruded cube");
}

}  // namespace

int main() {
  std::printf("mesh library %s\n", VornSDK::LibraryVersion());

  Mesh cube;
  if (!BuildCube(cube)) {
    std::printf("could not build the cube\n");
    return 1;
  }
  const Box3 box = cube.getBoundingBox();
  std::printf("built a cube: %d verts, %d faces, box (%.0f,%.0f,%.0f)-(%.0f,%.0f,%.0f)\n", int(cube.numVerts),
              int(cube.numFaces), box.pmin.x, box.pmin.y, box.pmin.z, box.pmax.x, box.pmax.y, box.pmax.z);

  ShowSharing(cube);
  if (!Validate(cube, "the cube") || !ShowRepair(cube) || !ShowDeltas(cube) || !ShowBoolean(cube)) return 1;

  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vorn_demo_" + std::to_string(::getpid()) + ".vchk")).string();
  if (!SaveAndReload(cube, path)) return 1;
  Mesh extruded;
  if (!ShowExtrusion(cube, extruded)) return 1;
  return SaveAndReload(extruded, path) ? 0 : 1;
}
