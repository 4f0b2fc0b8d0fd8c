// Operations that copy or separate geometry: appending a second mesh under a
// transform, giving every corner of chosen vertices a vertex of its own,
// duplicating faces or vertices in place, and detaching a face set into a
// second mesh, as a copy, or as an element of its own. Each resets the delta
// to the mesh first, so the delta's input, internal and output indices are
// the mesh's, and the k-th new vertex (face) is vnum + k (fnum + k). Map
// channels are visited in the order -2, -1, 0, 1, ... and every created face
// gets exactly one created map face in every held channel; a corner that
// names no map vertex becomes UNDEFINED, filled in when the delta is
// applied.
#include <algorithm>
#include <vector>

#include "debug_print.h"
#include "editops/topology_edit_internal.h"
#include "matrix3.h"
#include "mesh_normal_spec.h"
#include "per_data.h"

using VornMeshDetail::FaceNormalMapOf;
using VornMeshDetail::ForEachHeldMap;
using VornMeshDetail::MeshFaceCount;
using VornMeshDetail::MeshMapReader;
using VornMeshDetail::MeshVertCount;
using VornMeshDetail::ResetDeltaToMesh;

namespace {

// Edge j of a face runs from corner j to corner j + 1: swapping corners 1
// and 2 turns edge 0 into edge 2 and back, and leaves edge 1 where it is.
DWORD SwapEdgeBits02(DWORD bits) { return (bits & ~DWORD{0x5}) | ((bits & 0x1) << 2) | ((bits & 0x4) >> 2); }

bool CornersName(const Face& f, DWORD nv) { return f.v[0] < nv && f.v[1] < nv && f.v[2] < nv; }

// The faces of `set` below nf whose corners all name vertices below nv, in
// index order.
std::vector<DWORD> FacesOf(const Mesh& mesh, const BitArray& set, DWORD nf, DWORD nv) {
  std::vector<DWORD> out;
  const DWORD n = std::min(nf, static_cast<DWORD>(set.GetSize()));
  for (DWORD f = 0; f < n; ++f)
    if (set[static_cast<int>(f)] && CornersName(mesh.faces[f], nv)) out.push_back(f);
  return out;
}

// Stores the mesh's specified normals (untransformed) with face f of
// `faces` (in that order) becoming the k-th created face, for the faces the
// stored copy has.
void CarrySpecifiedNormals(MeshDelta& d, const Mesh& mesh, const std::vector<DWORD>& faces, DWORD fnum) {
  const MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  if (spec == nullptr) return;
  FaceNormalIndexMapInterface& maps = FaceNormalMapOf(d);
  const int entry = maps.AddNormalSpec(spec, nullptr);
  if (entry < 0) return;
  const DWORD limit = std::min(static_cast<DWORD>(std::max(spec->numFaces, 0)), fnum);
  for (std::size_t k = 0; k < faces.size(); ++k)
    if (faces[k] < limit) maps.SetFaceIndex(static_cast<int>(faces[k]), static_cast<int>(k), entry);
}

// Copies of the map vertices of channel `r` that `faces` use, each once, in
// ascending order (created in `md`); `copyOf` gets one entry per map vertex
// of the channel: the copy's id or UNDEFINED.
void CopyUsedMapVerts(MapDelta& md, const MeshMapReader& r, const std::vector<DWORD>& faces,
                      std::vector<DWORD>& copyOf) {
  const DWORD n = std::min(r.numVerts, md.vnum);
  std::vector<char> used(n, 0);
  for (DWORD f : faces)
    if (const TVFace* tf = r.Face(f))
      for (DWORD t : tf->t)
        if (t < n) used[t] = 1;
  copyOf.assign(n, UNDEFINED);
  for (DWORD t = 0; t < n; ++t)
    if (used[t]) copyOf[t] = md.VCreate(r.verts + t, 1);
}

// The created map face of face f: its map corners through `copyOf`;
// UNDEFINED where there is no map face or no copy.
TVFace MappedCorners(const MeshMapReader& r, DWORD f, const std::vector<DWORD>& copyOf) {
  TVFace out{{UNDEFINED, UNDEFINED, UNDEFINED}};
  if (const TVFace* tf = r.Face(f))
    for (int j = 0; j < 3; ++j)
      if (tf->t[j] < copyOf.size()) out.t[j] = copyOf[tf->t[j]];
  return out;
}

// A held map channel of the mesh with a table over its map vertices.
template <class T>
struct HeldChannel {
  int mp;
  MeshMapReader r;
  std::vector<T> table;
};

// Vertex selection of exactly `verts` (output indices), the rest cleared.
void SelectOnly(BitArray& sel, const std::vector<DWORD>& items) {
  sel.ClearAll();
  for (DWORD i : items) sel.Set(static_cast<int>(i));
}

}  // namespace

void MeshDelta::AttachMesh(Mesh& mesh, Mesh& other, Matrix3& tm, int matOffset) {
  ResetDeltaToMesh(*this, mesh);
  const bool parity = tm.Parity();
  const DWORD nv = MeshVertCount(other), nf = MeshFaceCount(other);
  const DWORD firstVert = vnum, firstFace = fnum;

  // Vertices: created at the attached mesh's positions, then transformed in
  // their clone records, with its vertex selection and hidden flags.
  if (nv > 0) {
    const int first = vClone.Count();
    VCreate(other.verts, static_cast<int>(nv), &other.VertSel(), &other.VertHide());
    for (DWORD k = 0; k < nv; ++k) vClone[first + static_cast<int>(k)].dv = other.verts[k] * tm;
  }

  // Vertex data: every channel the attached mesh has with data gives its
  // values to the attached vertices; the receiving mesh's vertices keep
  // theirs.
  if (other.getNumVData() > vdSupport.GetSize()) SetVDataNum(other.getNumVData(), true);
  for (int i = 0; i < vdSupport.GetSize(); ++i) {
    const PerData* src = other.vDataSupport(i) ? other.GetVD(i) : nullptr;
    if (src == nullptr || src->data == nullptr) continue;
    AddVertexData(i, &mesh);
    PerData* out = vd[i].out;
    if (out == nullptr || out->DataSize() != src->DataSize()) continue;
    const int n = std::min(static_cast<int>(nv), src->count);
    if (n > 0) vd[i].Set(static_cast<int>(firstVert), src->data, n);
  }

  // Faces: corners moved past the receiving mesh's vertices; a face with a
  // corner that names no vertex of the attached mesh is not attached. A
  // mirroring transform reverses every face, so that it keeps facing
  // outward, with its edge visibility and selection carried to the edges'
  // new places.
  std::vector<DWORD> attached;
  for (DWORD k = 0; k < nf; ++k)
    if (CornersName(other.faces[k], nv)) attached.push_back(k);
  const DWORD na = static_cast<DWORD>(attached.size());
  std::vector<Face> faces(na);
  for (DWORD i = 0; i < na; ++i) {
    Face f = other.faces[attached[i]];
    for (DWORD& c : f.v) c += firstVert;
    if (parity) {
      std::swap(f.v[1], f.v[2]);
      f.flags = SwapEdgeBits02(f.flags);
    }
    if (matOffset != 0) {
      const DWORD id = (((f.flags & FaceMatIdMask) >> FaceMatIdShift) + static_cast<DWORD>(matOffset)) & 0xFFFFu;
      f.flags = (f.flags & ~FaceMatIdMask) | (id << FaceMatIdShift);
    }
    faces[i] = f;
  }
  if (na > 0) {
    FCreate(faces.data(), static_cast<int>(na));
    const BitArray& fs = other.FaceSel();
    const BitArray& es = other.EdgeSel();
    for (DWORD i = 0; i < na; ++i) {
      const int k = static_cast<int>(attached[i]);
      const int o = static_cast<int>(firstFace + i);
      fsel.Set(o, fs[k]);
      DWORD bits = 0;
      for (int j = 0; j < 3; ++j)
        if (es[3 * k + j]) bits |= 1u << j;
      if (parity) bits = SwapEdgeBits02(bits);
      for (int j = 0; j < 3; ++j) esel.Set(3 * o + j, (bits >> j) & 1u);
    }
  }

  // Map channels.
  if (other.getNumMaps() > mapSupport.GetSize()) SetMapNum(other.getNumMaps(), true);
  std::vector<TVFace> mapFaces(na);
  std::vector<Point3> values;
  for (int mp = -2; mp < mapSupport.GetSize(); ++mp) {
    const bool here = GetMapSupport(mp) != 0;
    const bool there = other.mapSupport(mp) != 0;
    if (!here && !there) continue;
    if (!here) {
      // The receiving mesh lacks the channel: it is held from its vertices
      // and faces (Apply builds that part), with nothing created yet.
      AddMap(mp);
      if (!GetMapSupport(mp)) continue;
      Map(mp).vCreate.SetCount(0);
      Map(mp).fCreate.SetCount(0);
    }
    MapDelta& md = Map(mp);
    const DWORD base = md.vnum + static_cast<DWORD>(md.vCreate.Count());
    const MeshMapReader r(other, mp);
    if (there) {
      if (r.numVerts > 0) md.VCreate(r.verts, static_cast<int>(r.numVerts));
      for (DWORD i = 0; i < na; ++i) {
        TVFace t{{UNDEFINED, UNDEFINED, UNDEFINED}};
        if (const TVFace* tf = r.Face(attached[i]))
          for (int j = 0; j < 3; ++j) t.t[j] = tf->t[j] < r.numVerts ? tf->t[j] + base : UNDEFINED;
        mapFaces[i] = t;
      }
    } else {
      // One map vertex per attached vertex: white on the colour and hidden
      // channels (or when the mesh asks for it), else the vertex's own
      // untransformed position; the map faces follow the faces.
      const bool white = mp <= 0 || (mesh.meshFlags & MeshFlagAttachMapsWhite) != 0;
      values.assign(nv, Point3(1, 1, 1));
      if (!white)
        for (DWORD k = 0; k < nv; ++k) values[k] = other.verts[k];
      if (nv > 0) md.VCreate(values.data(), static_cast<int>(nv));
      for (DWORD i = 0; i < na; ++i)
        for (int j = 0; j < 3; ++j) mapFaces[i].t[j] = other.faces[attached[i]].v[j] + base;
    }
    if (parity)
      for (TVFace& t : mapFaces) std::swap(t.t[1], t.t[2]);
    if (na > 0) md.FCreate(mapFaces.data(), static_cast<int>(na));
  }

  // Specified normals travel transformed, each attached face's becoming
  // its created face's.
  if (const MeshNormalSpec* spec = static_cast<const Mesh&>(other).GetSpecifiedNormals()) {
    FaceNormalIndexMapInterface& maps = FaceNormalMapOf(*this);
    const int entry = maps.AddNormalSpec(spec, &tm);
    const DWORD limit = static_cast<DWORD>(std::max(spec->numFaces, 0));
    if (entry >= 0)
      for (DWORD i = 0; i < na; ++i)
        if (attached[i] < limit) maps.SetFaceIndex(static_cast<int>(attached[i]), static_cast<int>(i), entry);
  }
}

void MeshDelta::BreakVerts(Mesh& mesh, BitArray verts) {
  ResetDeltaToMesh(*this, mesh);
  if (!verts.AnyBitSet()) return;
  const DWORD nv = std::min(vnum, MeshVertCount(mesh));
  const DWORD nf = std::min(fnum, MeshFaceCount(mesh));
  auto broken = [&](DWORD v) { return v < nv && verts[static_cast<int>(v)]; };

  // The first corner (in face order) at a vertex keeps it; every later one
  // gets a clone. One pass finds the sources, one VClone makes them all, a
  // second pass records the remaps in face order.
  std::vector<char> used(nv, 0);
  std::vector<DWORD> sources;
  for (DWORD f = 0; f < nf; ++f)
    for (DWORD v : mesh.faces[f].v)
      if (broken(v)) {
        if (used[v])
          sources.push_back(v);
        else
          used[v] = 1;
      }
  if (!sources.empty()) VClone(sources.data(), static_cast<int>(sources.size()));

  std::vector<HeldChannel<char>> channels;
  ForEachHeldMap(*this, [&](int mp) {
    MeshMapReader r(mesh, mp);
    const DWORD n = std::min(r.numVerts, Map(mp).vnum);
    channels.push_back(HeldChannel<char>{mp, r, std::vector<char>(n, 0)});
  });

  std::fill(used.begin(), used.end(), 0);
  DWORD nextClone = vnum;
  for (DWORD f = 0; f < nf; ++f) {
    const Face& face = mesh.faces[f];
    DWORD v[3] = {0, 0, 0}, flags = 0;
    for (int j = 0; j < 3; ++j) {
      if (!broken(face.v[j])) continue;
      if (used[face.v[j]]) {
        v[j] = nextClone++;
        flags |= 1u << j;
      } else {
        used[face.v[j]] = 1;
      }
    }
    if (flags) FRemap(f, flags, v);
    // Map vertices split the same way, by their own first use.
    for (HeldChannel<char>& ch : channels) {
      const TVFace* tf = ch.r.Face(f);
      if (tf == nullptr) continue;
      DWORD t[3] = {0, 0, 0}, mflags = 0;
      for (int j = 0; j < 3; ++j) {
        const DWORD tv = tf->t[j];
        if (!broken(face.v[j]) || tv >= ch.table.size()) continue;
        if (ch.table[tv]) {
          t[j] = Map(ch.mp).VCreate(ch.r.verts + tv, 1);
          mflags |= 1u << j;
        } else {
          ch.table[tv] = 1;
        }
      }
      if (mflags) Map(ch.mp).FRemap(f, mflags, t);
    }
  }
}

void MeshDelta::CloneFaces(Mesh& mesh, BitArray faces) {
  ResetDeltaToMesh(*this, mesh);
  if (!faces.AnyBitSet()) return;
  const DWORD nv = std::min(vnum, MeshVertCount(mesh));
  const DWORD nf = std::min(fnum, MeshFaceCount(mesh));
  const std::vector<DWORD> set = FacesOf(mesh, faces, nf, nv);
  if (set.empty()) return;

  // Each vertex of the set's faces, first met in face order, gets one
  // clone; the clones keep their sources' selection and are not hidden.
  std::vector<DWORD> cloneOf(nv, UNDEFINED), sources;
  for (DWORD f : set)
    for (DWORD v : mesh.faces[f].v)
      if (cloneOf[v] == UNDEFINED) {
        cloneOf[v] = vnum + static_cast<DWORD>(vClone.Count() + static_cast<int>(sources.size()));
        sources.push_back(v);
      }
  const DWORD firstClone = OutVNum();
  VClone(sources.data(), static_cast<int>(sources.size()));
  for (std::size_t k = 0; k < sources.size(); ++k) vhide.Clear(static_cast<int>(firstClone + k));

  // Map vertices of the set's map faces, each copied once.
  std::vector<HeldChannel<DWORD>> channels;
  ForEachHeldMap(*this, [&](int mp) {
    channels.push_back(HeldChannel<DWORD>{mp, MeshMapReader(mesh, mp), {}});
    CopyUsedMapVerts(Map(mp), channels.back().r, set, channels.back().table);
  });

  const DWORD firstFace = OutFNum();
  for (DWORD f : set) {
    DWORD v[3];
    for (int j = 0; j < 3; ++j) v[j] = cloneOf[mesh.faces[f].v[j]];
    const DWORD o = FClone(mesh.faces[f], f, 0x7, v, 0);
    for (int j = 0; j < 3; ++j) esel.Set(static_cast<int>(3 * o) + j, esel[static_cast<int>(3 * f) + j]);
  }
  for (HeldChannel<DWORD>& ch : channels)
    for (DWORD f : set) {
      const TVFace t = MappedCorners(ch.r, f, ch.table);
      Map(ch.mp).FCreate(&t, 1);
    }

  fsel.ClearAll();
  for (std::size_t k = 0; k < set.size(); ++k) fsel.Set(static_cast<int>(firstFace + k));
  CarrySpecifiedNormals(*this, mesh, set, fnum);
}

void MeshDelta::CloneVerts(Mesh& mesh, BitArray verts) {
  ResetDeltaToMesh(*this, mesh);
  if (!verts.AnyBitSet()) return;
  const DWORD nv = std::min(vnum, MeshVertCount(mesh));
  const std::vector<DWORD> sources = VornMeshDetail::SetIndices(verts, nv);
  if (sources.empty()) return;
  const DWORD first = OutVNum();
  VClone(sources.data(), static_cast<int>(sources.size()));
  vsel.ClearAll();
  for (std::size_t k = 0; k < sources.size(); ++k) {
    vsel.Set(static_cast<int>(first + k));
    vhide.Clear(static_cast<int>(first + k));
  }
}

void MeshDelta::Detach(Mesh& mesh, Mesh* out, BitArray set, int faces, int del, int cloneInside) {
  ResetDeltaToMesh(*this, mesh);
  if (!set.AnyBitSet()) return;
  if (!cloneInside && (out == nullptr || out == &mesh)) {
    DebugPrint("MeshDelta::Detach: detaching into another mesh needs that mesh; nothing detached.\n");
    return;
  }
  const DWORD nv = std::min(vnum, MeshVertCount(mesh));
  const DWORD nf = std::min(fnum, MeshFaceCount(mesh));

  // The face set F and the vertex set V: the given faces and their
  // corners, or the given vertices, every face with a corner among them,
  // and all those faces' corners. A face with a corner that names no vertex
  // cannot be carried and stays where it is.
  std::vector<char> inV(nv, 0), inF(nf, 0);
  std::vector<DWORD> fList;
  if (faces) {
    fList = FacesOf(mesh, set, nf, nv);
  } else {
    for (DWORD v = 0; v < nv; ++v) inV[v] = set[static_cast<int>(v)] ? 1 : 0;
    for (DWORD f = 0; f < nf; ++f) {
      const Face& face = mesh.faces[f];
      if (!CornersName(face, nv)) continue;
      if (inV[face.v[0]] || inV[face.v[1]] || inV[face.v[2]]) fList.push_back(f);
    }
  }
  for (DWORD f : fList) {
    inF[f] = 1;
    for (DWORD v : mesh.faces[f].v) inV[v] = 1;
  }
  std::vector<DWORD> vList;
  for (DWORD v = 0; v < nv; ++v)
    if (inV[v]) vList.push_back(v);

  // Vertices (map vertices) that faces outside F use as well.
  auto usedOutside = [&]() {
    std::vector<char> outside(nv, 0);
    for (DWORD f = 0; f < nf; ++f)
      if (!inF[f])
        for (DWORD v : mesh.faces[f].v)
          if (v < nv) outside[v] = 1;
    return outside;
  };

  if (cloneInside && del) {
    // A separate element: the vertices F shares with the rest get clones,
    // and F's faces move onto them; nothing is deleted.
    const std::vector<char> outside = usedOutside();
    std::vector<DWORD> shared, cloneOf(nv, UNDEFINED);
    for (DWORD v : vList)
      if (outside[v]) {
        cloneOf[v] = vnum + static_cast<DWORD>(vClone.Count() + static_cast<int>(shared.size()));
        shared.push_back(v);
      }
    if (!shared.empty()) VClone(shared.data(), static_cast<int>(shared.size()));
    for (DWORD f : fList) {
      DWORD v[3], flags = 0;
      for (int j = 0; j < 3; ++j) {
        v[j] = cloneOf[mesh.faces[f].v[j]];
        if (v[j] != UNDEFINED) flags |= 1u << j;
      }
      if (flags) FRemap(f, flags, v);
    }
    ForEachHeldMap(*this, [&](int mp) {
      MapDelta& md = Map(mp);
      const MeshMapReader r(mesh, mp);
      const DWORD n = std::min(r.numVerts, md.vnum);
      std::vector<char> byF(n, 0), byOthers(n, 0);
      const DWORD withMaps = std::min(nf, r.numFaces);
      for (DWORD f = 0; f < withMaps; ++f)
        for (DWORD t : r.faces[f].t)
          if (t < n) (inF[f] ? byF : byOthers)[t] = 1;
      std::vector<DWORD> copyOf(n, UNDEFINED);
      for (DWORD t = 0; t < n; ++t)
        if (byF[t] && byOthers[t]) copyOf[t] = md.VCreate(r.verts + t, 1);
      for (DWORD f : fList) {
        const TVFace* tf = r.Face(f);
        if (tf == nullptr) continue;
        DWORD t[3], flags = 0;
        for (int j = 0; j < 3; ++j) {
          t[j] = tf->t[j] < n ? copyOf[tf->t[j]] : UNDEFINED;
          if (t[j] != UNDEFINED) flags |= 1u << j;
        }
        if (flags) md.FRemap(f, flags, t);
      }
    });
    std::vector<DWORD> selected;
    for (DWORD v : vList)
      if (!outside[v]) selected.push_back(v);
    for (std::size_t k = 0; k < shared.size(); ++k) selected.push_back(vnum + static_cast<DWORD>(k));
    SelectOnly(vsel, selected);
    SelectOnly(fsel, fList);
    return;
  }

  if (cloneInside) {
    // A copy inside the mesh: every vertex of V is cloned and every face of
    // F copied onto the clones, with its selection.
    std::vector<DWORD> cloneOf(nv, UNDEFINED), clones;
    for (std::size_t k = 0; k < vList.size(); ++k) {
      cloneOf[vList[k]] = vnum + static_cast<DWORD>(vClone.Count()) + static_cast<DWORD>(k);
      clones.push_back(vnum + static_cast<DWORD>(k));
    }
    if (!vList.empty()) VClone(vList.data(), static_cast<int>(vList.size()));
    std::vector<DWORD> created;
    for (DWORD f : fList) {
      DWORD v[3];
      for (int j = 0; j < 3; ++j) v[j] = cloneOf[mesh.faces[f].v[j]];
      created.push_back(FClone(mesh.faces[f], f, 0x7, v, 1));
    }
    ForEachHeldMap(*this, [&](int mp) {
      const MeshMapReader r(mesh, mp);
      std::vector<DWORD> copyOf;
      CopyUsedMapVerts(Map(mp), r, fList, copyOf);
      for (DWORD f : fList) {
        const TVFace t = MappedCorners(r, f, copyOf);
        Map(mp).FClone(t, 0, nullptr);
      }
    });
    SelectOnly(vsel, clones);
    SelectOnly(fsel, created);
    CarrySpecifiedNormals(*this, mesh, fList, fnum);
    return;
  }

  // Into the output mesh, which is rewritten: V's vertices and F's faces in
  // index order, renumbered.
  Mesh& o = *out;
  const int ov = static_cast<int>(vList.size()), of = static_cast<int>(fList.size());
  o.setNumVerts(ov, 0, 1);
  o.setNumFaces(of, 0, 1);
  o.VertSel().ClearAll();
  o.VertHide().ClearAll();
  o.FaceSel().ClearAll();
  o.EdgeSel().ClearAll();
  std::vector<DWORD> number(nv, UNDEFINED);
  for (int j = 0; j < ov; ++j) {
    number[vList[j]] = static_cast<DWORD>(j);
    o.verts[j] = mesh.verts[vList[j]];
  }
  for (int k = 0; k < of; ++k) {
    Face face = mesh.faces[fList[k]];
    for (DWORD& c : face.v) c = number[c];
    o.faces[k] = face;
  }
  if (const MeshNormalSpec* spec = static_cast<const Mesh&>(mesh).GetSpecifiedNormals()) {
    o.SpecifyNormals();
    if (MeshNormalSpec* os = o.GetSpecifiedNormals()) {
      os->SetNumFaces(of);
      Tab<int> faceMap;
      faceMap.SetCount(std::max(spec->numFaces, 0));
      for (int i = 0; i < faceMap.Count(); ++i) faceMap[i] = -1;
      for (int k = 0; k < of; ++k)
        if (static_cast<int>(fList[k]) < faceMap.Count()) faceMap[static_cast<int>(fList[k])] = k;
      os->CopySpecified(*spec, faceMap, 0);
      os->flags &= ~(MeshNormalSpec::kNormalsBuilt | MeshNormalSpec::kNormalsComputed);
    }
  }
  if (del) {
    BitArray fset(static_cast<int>(OutFNum()));
    for (DWORD f : fList) fset.Set(static_cast<int>(f));
    FDelete(fset);
    const std::vector<char> outside = usedOutside();
    BitArray vset(static_cast<int>(OutVNum()));
    for (DWORD v : vList)
      if (!outside[v]) vset.Set(static_cast<int>(v));
    VDelete(vset);
  }

  // Map channels: those the delta holds, with the map vertices F's map
  // faces use. A face without a map face, or a map corner that names no map
  // vertex, takes one extra map vertex at (0, 0, 0), so every output map
  // face names a map vertex.
  o.setNumMaps(mesh.getNumMaps(), 0);
  for (int mp = -2; mp < mesh.getNumMaps(); ++mp) {
    const bool held = GetMapSupport(mp) != 0;
    o.setMapSupport(mp, held ? 1 : 0);
    if (!held) continue;
    const MeshMapReader r(mesh, mp);
    std::vector<DWORD> renumber(r.numVerts, UNDEFINED);
    bool needsSpare = false;
    for (DWORD f : fList) {
      const TVFace* tf = r.Face(f);
      if (tf == nullptr) {
        needsSpare = true;
        continue;
      }
      for (DWORD t : tf->t) {
        if (t < r.numVerts)
          renumber[t] = 0;
        else
          needsSpare = true;
      }
    }
    int count = 0;
    for (DWORD t = 0; t < r.numVerts; ++t)
      if (renumber[t] != UNDEFINED) renumber[t] = static_cast<DWORD>(count++);
    const DWORD spare = static_cast<DWORD>(count);
    o.setNumMapVerts(mp, count + (needsSpare ? 1 : 0), 0);
    o.setNumMapFaces(mp, of, 0);
    Point3* mv = o.mapVerts(mp);
    TVFace* mf = o.mapFaces(mp);
    if (mv == nullptr || mf == nullptr) continue;
    for (DWORD t = 0; t < r.numVerts; ++t)
      if (renumber[t] != UNDEFINED) mv[renumber[t]] = r.verts[t];
    if (needsSpare) mv[spare] = Point3(0, 0, 0);
    for (int k = 0; k < of; ++k) {
      const TVFace* tf = r.Face(fList[k]);
      for (int j = 0; j < 3; ++j) mf[k].t[j] = tf != nullptr && tf->t[j] < r.numVerts ? renumber[tf->t[j]] : spare;
    }
  }
  o.InvalidateGeomCache();
  o.InvalidateTopologyCache();
}
