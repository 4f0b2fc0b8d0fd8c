// The main road of the library, as far as it stands: build data, save it
// through the chunk streams into a file, read it back, and report.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bitarray.h"
#include "chunk_file.h"
#include "heap.h"
#include "library_info.h"
#include "mesh.h"
#include "point.h"

namespace {

constexpr USHORT kPointsChunk = 0x0100;
constexpr USHORT kSelectionChunk = 0x0200;

bool SaveScene(const std::string& path, const Point3* pts, int count, const BitArray& sel) {
  ChunkFileSave save;
  if (save.Open(path) != IO_OK) return false;
  ULONG written = 0;
  save.BeginChunk(kPointsChunk);
  save.Write(&count, sizeof(count), &written);
  save.Write(pts, static_cast<ULONG>(sizeof(Point3) * count), &written);
  save.EndChunk();
  save.BeginChunk(kSelectionChunk);
  sel.Save(&save);
  save.EndChunk();
  return save.Close() == IO_OK;
}

bool LoadScene(const std::string& path, Point3* pts, int capacity, int& count, BitArray& sel) {
  ChunkFileLoad load;
  if (load.Open(path) != IO_OK) return false;
  count = 0;
  while (load.OpenChunk() == IO_OK) {
    ULONG got = 0;
    switch (load.CurChunkID()) {
      case kPointsChunk:
        if (load.Read(&count, sizeof(count), &got) != IO_OK) return false;
        // The count comes from the file: check it before reading that many.
        if (count < 0 || count > capacity ||
            static_cast<ULONG64>(count) * sizeof(Point3) != load.RemainingInChunk())
          return false;
        if (load.Read(pts, static_cast<ULONG>(sizeof(Point3) * count), &got) != IO_OK) return false;
        break;
      case kSelectionChunk:
        if (sel.Load(&load) != IO_OK) return false;
        break;
      default:
        break;  // unknown chunks are skipped
    }
    if (load.CloseChunk() != IO_OK) return false;
  }
  return true;
}

// One triangle, written straight into the mesh's channel blocks.
void BuildTriangle(Mesh& m) {
  VornSDK::MeshGeomChannelData* geom = m.channelContainer.GetOrCreateMeshGeomChannelData();
  geom->numVerts = 3;
  geom->verts = static_cast<Point3*>(UtilAllocateZeroedMemory(3 * sizeof(Point3)));
  geom->vertFlags = static_cast<int32_t*>(UtilAllocateZeroedMemory(3 * sizeof(int32_t)));
  geom->verts[1] = Point3(1, 0, 0);
  geom->verts[2] = Point3(0, 1, 0);
  geom->SyncParentInterface(&m);
  VornSDK::MeshTopoChannelData* topo = m.channelContainer.GetOrCreateMeshTopoChannelData();
  topo->numFaces = 1;
  topo->faces = static_cast<Face*>(UtilAllocateZeroedMemory(sizeof(Face)));
  topo->faces[0].v[1] = 1;
  topo->faces[0].v[2] = 2;
  topo->faces[0].flags = FaceEdgeVisAll;
  topo->SyncParentInterface(&m);
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

bool Same(const void* a, const void* b) { return a == b; }

// Copies share their channel blocks until one of them takes private copies.
void ShowSharing() {
  Mesh original;
  BuildTriangle(original);
  const DWORD channels = MeshChannelTopo | MeshChannelGeom;

  Mesh shallow;
  shallow.ShallowCopy(&original, channels);
  std::printf("shallow copy: %d verts, %d faces; shares the vertex array: %s\n", int(shallow.numVerts),
              int(shallow.numFaces), YesNo(Same(shallow.verts, original.verts)));

  // Writes never copy: take a private copy before changing shared channels.
  shallow.NewAndCopyChannels(MeshChannelGeom);
  shallow.verts[2] = Point3(0, 2, 0);
  std::printf("after NewAndCopyChannels: shares vertices: %s, faces: %s; vertex 2 y: copy %.1f, original %.1f\n",
              YesNo(Same(shallow.verts, original.verts)), YesNo(Same(shallow.faces, original.faces)),
              shallow.verts[2].y, original.verts[2].y);

  Mesh deep;
  deep.DeepCopy(&original, channels);
  std::printf("deep copy: %d verts, %d faces; shares vertices: %s, faces: %s\n", int(deep.numVerts),
              int(deep.numFaces), YesNo(Same(deep.verts, original.verts)), YesNo(Same(deep.faces, original.faces)));
}

}  // namespace

int main() {
  std::printf("mesh library %s\n", VornSDK::LibraryVersion());
  ShowSharing();

  const Point3 pts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  BitArray sel(4);
  sel.Set(1);
  sel.Set(2);

  const std::string path =
      (std::filesystem::temp_directory_path() / "vorn_demo_scene.vchk").string();
  if (!SaveScene(path, pts, 4, sel)) {
    std::printf("could not save %s\n", path.c_str());
    return 1;
  }
  std::printf("saved 4 points and a selection of %d to %s (%ju bytes)\n", sel.NumberSet(),
              path.c_str(), static_cast<uintmax_t>(std::filesystem::file_size(path)));

  Point3 back[16];
  int count = 0;
  BitArray selBack;
  if (!LoadScene(path, back, 16, count, selBack)) {
    std::printf("could not load %s\n", path.c_str());
    return 1;
  }
  bool same = count == 4 && selBack == sel;
  for (int i = 0; same && i < count; ++i) same = back[i] == pts[i];
  std::printf("loaded %d points and a selection of %d: %s\n", count, selBack.NumberSet(),
              same ? "identical to what was saved" : "DIFFERENT from what was saved");
  std::filesystem::remove(path);
  return same ? 0 : 1;
}
