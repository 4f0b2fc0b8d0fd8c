// Deleting the faces that carry the work mark, with every per-face array
// that runs parallel to them.
#include <memory>
#include <utility>
#include <vector>

#include "face_data.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh/record_arrays.h"
#include "mesh_normal_spec.h"
#include "util_exceptions.h"

namespace {

using VornMeshDetail::AllocZeroedArray;
using VornMeshDetail::FreeArray;

// A host-heap array released unless handed over.
struct FreeArrayDeleter {
  template <class T>
  void operator()(T* p) const noexcept {
    FreeArray(p);
  }
};
template <class T>
using StagedRecords = std::unique_ptr<T[], FreeArrayDeleter>;

// The kept records of `from` (the first `count`, dropping those whose index
// is set in `doomed`) in a new array of `n` records; records past `count`
// stay zero.
template <class T>
StagedRecords<T> KeptRecords(const T* from, int count, const BitArray& doomed, int n) {
  StagedRecords<T> out(AllocZeroedArray<T>(n));
  int j = 0;
  for (int i = 0; i < count && j < n; ++i)
    if (!doomed[i]) out[j++] = from[i];
  return out;
}

}  // namespace

int Mesh::DeleteFlaggedFaces() {
  const int nf = faces != nullptr ? static_cast<int>(numFaces) : 0;
  BitArray doomed(nf);
  for (int f = 0; f < nf; ++f)
    if (faces[f].flags & FaceWorkMark) doomed.Set(f);
  const int flagged = doomed.NumberSet();
  if (flagged == 0) return 0;
  const int n = nf - flagged;

  // The arrays of these blocks are replaced below; another mesh sharing a
  // block keeps the old ones.
  for (DWORD block : {MeshChannelTopo, MeshChannelVertexColor, MeshChannelTextureMap})
    if (channelContainer.IsShared(block)) NewAndCopyChannels(block);

  // Everything that needs storage is made before anything changes.
  StagedRecords<Face> keptFaces = KeptRecords(static_cast<const Face*>(faces), nf, doomed, n);
  BitArray faceSel(n);
  BitArray edgeSel(3 * n);
  struct StagedMap {
    MeshMap* map;
    StagedRecords<TVFace> faces;
  };
  std::vector<StagedMap> maps;
  const int numMaps = getNumMaps();
  for (int mp = -2; mp < numMaps; ++mp) {
    MeshMap* map = VornMeshDetail::MapOf(*this, mp);
    if (map != nullptr && map->faces != nullptr)
      maps.push_back(StagedMap{map, KeptRecords(map->faces, map->numFaces, doomed, n)});
  }
  MeshNormalSpec* spec = VornMeshDetail::FindInterface<MeshNormalSpec>(*this, MESH_NORMAL_SPEC_INTERFACE_ID);
  std::vector<MeshNormalFace> keptNormalFaces;
  const bool compactSpec = spec != nullptr && spec->numFaces > 0 && spec->faces != nullptr;
  if (compactSpec) {
    const int records = spec->numFaces < spec->faceAlloc ? spec->numFaces : spec->faceAlloc;
    for (int i = 0; i < records; ++i)
      if (!doomed[i]) keptNormalFaces.push_back(spec->faces[i]);
    // Sized first, so that its failure leaves everything as it was. It
    // makes the records this spec's own; those past the kept ones are new.
    if (!spec->SetNumFaces(n)) throw UtilOutOfMemoryException();
  }

  InvalidateGeomCache();
  InvalidateTopologyCache();  // drops the visible-edge list too

  if (compactSpec) {
    const int kept = static_cast<int>(keptNormalFaces.size()) < n ? static_cast<int>(keptNormalFaces.size()) : n;
    for (int i = 0; i < kept; ++i) spec->faces[i] = keptNormalFaces[static_cast<std::size_t>(i)];
  }
  for (StagedMap& s : maps) {
    FreeArray(s.map->faces);
    s.map->faces = s.faces.release();
    s.map->numFaces = n;
  }
  VornSDK::MeshTopoChannelData* topo = channelContainer.GetMeshTopoChannelData();
  FreeArray(topo->faces);
  topo->faces = keptFaces.release();
  topo->numFaces = n;
  topo->faceSel = std::move(faceSel);
  topo->edgeSel = std::move(edgeSel);
  topo->SyncParentInterface(this);
  if (auto* colour = channelContainer.GetMeshVertexColorChannelData()) colour->SyncParentInterface(this);
  if (auto* texture = channelContainer.GetMeshTextureMapChannelData()) texture->SyncParentInterface(this);

  // The face-data channels drop the same faces.
  if (auto* faceData = VornMeshDetail::FindInterface<MeshFaceDataMgrImpl>(*this, FACEDATAMGR_INTERFACE_ID)) {
    MeshFaceDataMgrImpl::DeleteFaceDataSetCB drop;
    faceData->EnumFaceDataChans(drop, &doomed);
  }
  return flagged;
}
