// Combining two meshes into a third: vertices, faces, map channels,
// vertex-data channels and the data of the pipeline-client interfaces.
//
// The output is emptied of its channels first and filled from scratch, so
// that it may be one of the inputs: an input that is the output is read
// through a shallow copy taken before anything changes (the copy shares its
// blocks and client data, which the output then lets go of rather than
// overwrites).
#include "combine_meshes.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "face_data.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh_normal_spec.h"
#include "topology/corner_sets.h"
#include "util_exceptions.h"

using VornMeshDetail::FindInterface;
using VornMeshDetail::PipelineClientOf;
using VornMeshDetail::ReadableFaces;
using VornMeshDetail::ReadableVerts;

namespace {

// The channels the output is filled in.
constexpr DWORD kCombinedChannels = MeshChannelTopo | MeshChannelGeom | MeshChannelVertexColor | MeshChannelTextureMap;

// Appends the data of every pipeline-client interface of `from` to the
// interface of the same id in `out`, made there when missing. Interfaces
// that are no pipeline client are not made in `out`.
void AppendClients(Mesh& out, const Mesh& from) {
  const int n = from.NumInterfaces();
  for (int i = 0; i < n; ++i) {
    BaseInterface* source = from.GetInterfaceAt(i);
    IPipelineClient* fromClient = PipelineClientOf(source);
    if (fromClient == nullptr) continue;
    if (IPipelineClient* client = PipelineClientOf(out.GetInterface(source->GetID()))) client->AppendAllChannels(fromClient);
  }
}

// The face-data manager of `mesh`, made when `make` is set; else null
// without one.
MeshFaceDataMgrImpl* FaceDataOf(Mesh& mesh, bool make) {
  if (make) return dynamic_cast<MeshFaceDataMgrImpl*>(mesh.GetInterface(FACEDATAMGR_INTERFACE_ID));
  return FindInterface<MeshFaceDataMgrImpl>(mesh, FACEDATAMGR_INTERFACE_ID);
}

// Brings every face-data channel of `mgr` to `count` faces, new faces at
// the end.
void SizeFaceDataChannels(MeshFaceDataMgrImpl& mgr, DWORD count) {
  struct Size : IFaceDataChannelsEnumCallBack {
    BOOL Proc(IFaceDataChannel* channel, void* data) override {
      const DWORD want = *static_cast<const DWORD*>(data);
      const DWORD have = channel->NumFaces();
      if (have < want) channel->FacesCreated(have, want - have);
      if (have > want) channel->FacesDeleted(want, have - want);
      return TRUE;
    }
  } size;
  mgr.EnumFaceDataChans(size, &count);
}

// Before b's client data is appended: out's specified normals and face-data
// channels hold exactly `count` (a's face count) records, and out has an
// empty channel of every id b has, so that b's records land on b's faces
// also when a has none of them.
void LineUpForSecond(Mesh& out, const Mesh& b, int count) {
  const MeshNormalSpec* bSpec = FindInterface<MeshNormalSpec>(b, MESH_NORMAL_SPEC_INTERFACE_ID);
  MeshNormalSpec* spec = FindInterface<MeshNormalSpec>(out, MESH_NORMAL_SPEC_INTERFACE_ID);
  if (spec == nullptr && bSpec != nullptr && bSpec->numFaces > 0) {
    out.SpecifyNormals();
    spec = out.GetSpecifiedNormals();
  }
  if (spec != nullptr && (spec->numFaces > 0 || (bSpec != nullptr && bSpec->numFaces > 0)) &&
      !spec->SetNumFaces(count))
    throw UtilOutOfMemoryException();

  MeshFaceDataMgrImpl* bData = FindInterface<MeshFaceDataMgrImpl>(b, FACEDATAMGR_INTERFACE_ID);
  MeshFaceDataMgrImpl* data = FaceDataOf(out, bData != nullptr && bData->NumFaceDataChans() > 0);
  if (data == nullptr) return;
  if (bData != nullptr) {
    struct AddEmpty : IFaceDataChannelsEnumCallBack {
      BOOL Proc(IFaceDataChannel* channel, void* target) override {
        auto* mgr = static_cast<MeshFaceDataMgrImpl*>(target);
        if (mgr->GetFaceDataChan(channel->GetChannelID()) != nullptr) return TRUE;
        IFaceDataChannel* empty = channel->CloneChannel();
        if (empty == nullptr) return TRUE;  // b's data then comes in as it is
        empty->RemoveAllFaces();
        BOOL added = FALSE;
        try {
          added = mgr->AddFaceDataChan(empty);
        } catch (...) {
          empty->Destroy();
          throw;
        }
        if (!added) empty->Destroy();
        return TRUE;
      }
    } addEmpty;
    bData->EnumFaceDataChans(addEmpty, data);
  }
  SizeFaceDataChannels(*data, static_cast<DWORD>(count));
}

// Map channel `mp` of `out` (supported) filled from a and b.
void FillMap(Mesh& out, const Mesh& a, const Mesh& b, int mp, int fa, int fb, bool flip) {
  const bool inA = a.mapSupport(mp) != 0;
  const bool inB = b.mapSupport(mp) != 0;
  const int va = inA ? a.getNumMapVerts(mp) : 0;
  const int vb = inB ? b.getNumMapVerts(mp) : 0;
  Point3* verts = out.mapVerts(mp);
  if (verts != nullptr && out.getNumMapVerts(mp) == va + vb) {
    if (va > 0) std::memcpy(verts, a.mapVerts(mp), sizeof(Point3) * static_cast<std::size_t>(va));
    if (vb > 0) std::memcpy(verts + va, b.mapVerts(mp), sizeof(Point3) * static_cast<std::size_t>(vb));
  }

  TVFace* faces = out.mapFaces(mp);
  if (faces == nullptr || out.getNumMapFaces(mp) != fa + fb) return;
  std::fill(faces, faces + fa + fb, TVFace{});
  // An input's map faces are read only as far as it has them.
  if (inA && a.mapFaces(mp) != nullptr) {
    const int n = std::min(fa, a.getNumMapFaces(mp));
    std::copy(a.mapFaces(mp), a.mapFaces(mp) + n, faces);
  }
  if (inB && b.mapFaces(mp) != nullptr) {
    const int n = std::min(fb, b.getNumMapFaces(mp));
    const TVFace* from = b.mapFaces(mp);
    const DWORD offset = static_cast<DWORD>(va);
    for (int j = 0; j < n; ++j) {
      TVFace t = from[j];
      if (flip) std::swap(t.t[1], t.t[2]);
      for (DWORD& c : t.t) c += offset;
      faces[fa + j] = t;
    }
  }
}

// The element type a vertex-data channel of `mesh` gives the combined one;
// -1 when the mesh lacks the channel (a type without storage counts as
// lacking it).
int VDataType(const Mesh& mesh, int vd) {
  if (!mesh.vDataSupport(vd)) return -1;
  const PerData* d = mesh.GetVD(vd);
  return d != nullptr && d->DataSize() > 0 ? d->type : -1;
}

// Copies what `from` holds of its first `n` elements to `to` (elements of
// `size` bytes); the rest of the n are left as they are.
void CopyElements(unsigned char* to, const PerData& from, int n, int size) {
  if (from.data == nullptr) return;
  const int held = std::min({n, from.count, from.alloc});
  if (held > 0) std::memcpy(to, from.data, static_cast<std::size_t>(held) * static_cast<std::size_t>(size));
}

// Vertex-data channel `vd` of `out` filled from a (na vertices) and b (nb).
void FillVData(Mesh& out, const Mesh& a, const Mesh& b, int vd, int na, int nb) {
  const int typeA = VDataType(a, vd);
  const int typeB = VDataType(b, vd);
  PerData combined;
  combined.type = typeA >= 0 ? typeA : typeB >= 0 ? typeB : VertexDataType(vd);
  const int size = combined.DataSize();
  const int n = na + nb;
  combined.data = combined.AllocData(n);  // zeroed
  combined.count = combined.alloc = n;
  auto* bytes = static_cast<unsigned char*>(combined.data);
  if (bytes != nullptr) {
    // The default first, then what each input holds; an input whose
    // channel holds another element type keeps the default.
    if (combined.type == PerDataTypeFloat) {
      const void* def = VertexDataDefault(vd);
      for (int i = 0; i < n; ++i) std::memcpy(bytes + static_cast<std::size_t>(i) * size, def, size);
    }
    if (typeA == combined.type) CopyElements(bytes, *a.GetVD(vd), na, size);
    if (typeB == combined.type) CopyElements(bytes + static_cast<std::size_t>(na) * size, *b.GetVD(vd), nb, size);
  }
  if (PerData* target = out.GetVD(vd)) *target = std::move(combined);
}

}  // namespace

void CombineMeshes(Mesh& out, const Mesh& a, const Mesh& b, const Matrix3* tmA, const Matrix3* tmB, int whichInv) {
  Matrix3 tA = tmA != nullptr ? *tmA : Matrix3();
  Matrix3 tB = tmB != nullptr ? *tmB : Matrix3();
  const bool flip = tA.Parity() != tB.Parity();
  if (tmA != nullptr && whichInv == 0) {
    const Matrix3 inv = Inverse(*tmA);
    tA = tA * inv;
    tB = tB * inv;
  } else if (tmB != nullptr && whichInv == 1) {
    const Matrix3 inv = Inverse(*tmB);
    tA = tA * inv;
    tB = tB * inv;
  }

  // An input that is the output is read from a copy of how it was.
  Mesh held;
  const Mesh* pa = &a;
  const Mesh* pb = &b;
  if (pa == &out || pb == &out) {
    held.ShallowCopy(&out, kCombinedChannels);
    if (pa == &out) pa = &held;
    if (pb == &out) pb = &held;
  }

  const int na = ReadableVerts(*pa), nb = ReadableVerts(*pb);
  const int fa = ReadableFaces(*pa), fb = ReadableFaces(*pb);
  if (static_cast<long long>(na) + nb > INT_MAX || static_cast<long long>(fa) + fb > INT_MAX)
    throw UtilOutOfMemoryException();

  // The output is filled, not appended to: its own channel data goes first
  // (blocks another mesh shares stay with that mesh).
  out.FreeChannels(kCombinedChannels, 0);

  AppendClients(out, *pa);
  LineUpForSecond(out, *pb, fa);
  AppendClients(out, *pb);
  // Data only a had takes new records for b's faces (the face sizing below
  // would otherwise empty a face-data channel of another length).
  if (MeshFaceDataMgrImpl* data = FaceDataOf(out, false)) SizeFaceDataChannels(*data, static_cast<DWORD>(fa + fb));

  if (!out.setNumVerts(na + nb, 0, 1) || !out.setNumFaces(fa + fb, 0, 1)) throw UtilOutOfMemoryException();

  for (int i = 0; i < na; ++i) out.verts[i] = pa->verts[i] * tA;
  for (int i = 0; i < nb; ++i) out.verts[na + i] = pb->verts[i] * tB;

  const Face* aFaces = pa->faces;
  std::copy(aFaces, aFaces + fa, static_cast<Face*>(out.faces));
  const DWORD offset = static_cast<DWORD>(na);
  for (int j = 0; j < fb; ++j) {
    Face f = pb->faces[j];
    if (flip) {
      std::swap(f.v[1], f.v[2]);
      // Edges 0 and 2 trade places; edge 1 joins the same corners.
      const DWORD vis0 = f.flags & FaceEdgeVis0;
      const DWORD vis2 = f.flags & FaceEdgeVis2;
      f.flags = (f.flags & ~(FaceEdgeVis0 | FaceEdgeVis2)) | (vis0 << 2) | (vis2 >> 2);
    }
    for (DWORD& v : f.v) v += offset;
    out.faces[fa + j] = f;
  }

  const int numMaps = std::max(pa->getNumMaps(), pb->getNumMaps());
  out.setNumMaps(numMaps, 0);
  for (int mp = -2; mp < numMaps; ++mp) {
    if (!pa->mapSupport(mp) && !pb->mapSupport(mp)) continue;
    out.setMapSupport(mp, 1);
    const long long va = pa->mapSupport(mp) ? pa->getNumMapVerts(mp) : 0;
    const long long vb = pb->mapSupport(mp) ? pb->getNumMapVerts(mp) : 0;
    if (va + vb > INT_MAX) throw UtilOutOfMemoryException();
    out.setNumMapVerts(mp, static_cast<int>(va + vb), 0);
  }
  for (int mp = -2; mp < numMaps; ++mp)
    if (out.mapSupport(mp)) FillMap(out, *pa, *pb, mp, fa, fb, flip);

  const int numVData = std::max(pa->getNumVData(), pb->getNumVData());
  out.setNumVData(numVData, 0);
  for (int vd = 0; vd < numVData; ++vd) {
    if (!pa->vDataSupport(vd) && !pb->vDataSupport(vd)) continue;
    out.setVDataSupport(vd, 1);
    FillVData(out, *pa, *pb, vd, na, nb);
  }

  // The positions were written after the sizing dropped the caches.
  out.InvalidateGeomCache();
}
