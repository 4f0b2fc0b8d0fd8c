// Extrusion of faces and of edges. Both reset the delta to the mesh and move
// nothing: the clones lie on their sources and the caller moves them. Face
// extrusion lifts a face set off its surroundings (clones of its border
// vertices, a side quad per border edge, the set remapped onto the clones);
// edge extrusion gives every selected face edge a flap of two triangles to a
// cloned copy of the edge.
#include <memory>
#include <vector>

#include "adjacency.h"
#include "editops/map_reads.h"

using VornMeshDetail::FaceUsable;
using VornMeshDetail::HeldChannels;
using VornMeshDetail::MapReader;

namespace {

// Per held channel: its reader and the map-vertex clone table (one entry per
// map vertex of the channel, UNDEFINED until the map vertex has a copy).
struct ChannelClones {
  int mp;
  MapReader read;
  std::vector<DWORD> copy;
};

std::vector<ChannelClones> MakeChannelClones(const MeshDelta& d, const Mesh& mesh) {
  std::vector<ChannelClones> out;
  for (int mp : HeldChannels(d)) {
    const MapDelta& md = d.Map(mp);
    const std::size_t n = static_cast<std::size_t>(md.vnum) + static_cast<std::size_t>(md.vCreate.Count());
    out.push_back({mp, MapReader(mesh, mp), std::vector<DWORD>(n, UNDEFINED)});
  }
  return out;
}

// The copy of map vertex t in the channel, made on first need with t's
// value; UNDEFINED for a map vertex the channel lacks.
DWORD CopyOf(MeshDelta& d, ChannelClones& c, DWORD t) {
  if (t >= c.copy.size()) return UNDEFINED;
  if (c.copy[t] == UNDEFINED) {
    const Point3 p = c.read.Value(t);
    c.copy[t] = d.Map(c.mp).VCreate(&p, 1);
  }
  return c.copy[t];
}

// Whether slot `side` of edge `e` holds a face of the set.
bool Inside(const MEdge& e, int side, const BitArray& faces) {
  const DWORD f = e.f[side];
  return f != UNDEFINED && static_cast<int>(f) >= 0 && faces[static_cast<int>(f)];
}

}  // namespace

void MeshDelta::ExtrudeFaces(Mesh& mesh, BitArray faces, AdjEdgeList* edges) {
  ClearAllOps();
  InitToMesh(mesh);
  if (mesh.numFaces <= 0 || !faces.AnyBitSet()) return;
  const DWORD nv = mesh.numVerts > 0 ? static_cast<DWORD>(mesh.numVerts) : 0;
  const DWORD nf = static_cast<DWORD>(mesh.numFaces);

  std::unique_ptr<AdjEdgeList> own;
  if (edges == nullptr) {
    own = std::make_unique<AdjEdgeList>(mesh, 0);
    edges = own.get();
  }
  std::vector<DWORD> clone(nv, UNDEFINED);
  std::vector<ChannelClones> channels = MakeChannelClones(*this, mesh);

  // Border vertices: an edge at the vertex has a face slot inside the set
  // and one (or an empty slot) outside. A list of another mesh is read only
  // within this mesh's vertices.
  const DWORD listed = std::min(nv, static_cast<DWORD>(edges->nverts > 0 ? edges->nverts : 0));
  for (DWORD v = 0; v < listed; ++v) {
    const DWORDTab& at = edges->list[v];
    bool in = false, out = false;
    for (int i = 0; i < at.Count() && !(in && out); ++i) {
      const MEdge& e = edges->edges[at[i]];
      for (int side = 0; side < 2; ++side) (Inside(e, side, faces) ? in : out) = true;
    }
    if (!(in && out)) continue;
    clone[v] = VClone(&v, 1);
    // Copies of the map vertices at both ends of every member face's edge
    // at v, in every held channel.
    for (ChannelClones& c : channels)
      for (int i = 0; i < at.Count(); ++i) {
        const MEdge& e = edges->edges[at[i]];
        for (int side = 0; side < 2; ++side) {
          if (!Inside(e, side, faces) || e.f[side] >= nf) continue;
          TVFace tfFace;
          const TVFace* tf = c.read.Face(e.f[side], tfFace) ? &tfFace : nullptr;
          if (tf == nullptr) continue;
          const Face& face = mesh.faces[e.f[side]];
          for (int end = 0; end < 2; ++end) {
            const DWORD k = face.GetVertIndex(e.v[end]);
            if (k < 3) CopyOf(*this, c, tf->t[k]);
          }
        }
      }
  }
  UpdateLUTs(0, 0);

  // Side quads: one per border edge, wound with its member face.
  for (int i = 0; i < edges->edges.Count(); ++i) {
    const MEdge& e = edges->edges[i];
    const bool in0 = Inside(e, 0, faces), in1 = Inside(e, 1, faces);
    if (in0 == in1) continue;
    const DWORD f = in0 ? e.f[0] : e.f[1];
    if (f >= nf) continue;
    const Face& face = mesh.faces[f];
    DWORD a = e.v[0], b = e.v[1];
    face.OrderVerts(a, b);
    if (a >= nv || b >= nv || clone[a] == UNDEFINED || clone[b] == UNDEFINED) continue;
    const DWORD quad[4] = {a, b, clone[b], clone[a]};
    FCreateQuad(quad, 0, static_cast<unsigned short>(face.flags >> FaceMatIdShift), static_cast<int>(f));
    for (ChannelClones& c : channels) {
      TVFace tfFace;
      const TVFace* tf = c.read.Face(f, tfFace) ? &tfFace : nullptr;
      const DWORD ka = face.GetVertIndex(a), kb = face.GetVertIndex(b);
      if (tf == nullptr || ka > 2 || kb > 2) {
        Map(c.mp).FCreateDefault(2);
        continue;
      }
      const DWORD ta = tf->t[ka], tb = tf->t[kb];
      const DWORD t[4] = {ta, tb, CopyOf(*this, c, tb), CopyOf(*this, c, ta)};
      Map(c.mp).FCreateQuad(t);
    }
  }
  own.reset();

  // The member faces move onto the clones at their border corners.
  const DWORD members = std::min(nf, static_cast<DWORD>(faces.GetSize()));
  for (DWORD f = 0; f < members; ++f) {
    if (!faces[static_cast<int>(f)]) continue;
    const Face& face = mesh.faces[f];
    DWORD flags = 0;
    DWORD v[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      if (face.v[k] < nv && clone[face.v[k]] != UNDEFINED) {
        flags |= 1u << k;
        v[k] = clone[face.v[k]];
      }
    if (flags == 0) continue;
    FRemap(f, flags, v);
    for (ChannelClones& c : channels) {
      TVFace tfFace;
      const TVFace* tf = c.read.Face(f, tfFace) ? &tfFace : nullptr;
      if (tf == nullptr) continue;
      DWORD t[3] = {UNDEFINED, UNDEFINED, UNDEFINED};
      for (int k = 0; k < 3; ++k)
        if (flags & (1u << k)) t[k] = tf->t[k] < c.copy.size() ? c.copy[tf->t[k]] : UNDEFINED;
      Map(c.mp).FRemap(f, flags, t);
    }
  }
}

void MeshDelta::ExtrudeEdges(Mesh& mesh, BitArray edgeSet, Tab<Point3>* directions) {
  ClearAllOps();
  InitToMesh(mesh);
  if (!edgeSet.AnyBitSet()) return;
  const DWORD nf = fnum;
  const DWORD nv = vnum;

  // The edges that get a flap: set, on a face whose corners name vertices.
  auto extruded = [&](DWORD f, int j) {
    return edgeSet[static_cast<int>(3 * f) + j] && FaceUsable(mesh, f);
  };
  if (directions != nullptr) {
    int flaps = 0;
    for (DWORD f = 0; f < nf; ++f)
      for (int j = 0; j < 3; ++j) flaps += extruded(f, j) ? 1 : 0;
    directions->SetCount(static_cast<int>(3 * nf) + 6 * flaps);
    for (int i = 0; i < directions->Count(); ++i) (*directions)[i] = Point3(0.0f, 0.0f, 0.0f);
  }

  std::vector<DWORD> clone(nv, UNDEFINED);
  std::vector<ChannelClones> channels = MakeChannelClones(*this, mesh);
  auto cloneOf = [&](DWORD v) {
    if (clone[v] == UNDEFINED) clone[v] = VClone(&v, 1);
    return clone[v];
  };

  for (DWORD f = 0; f < nf; ++f)
    for (int j = 0; j < 3; ++j) {
      if (!extruded(f, j)) continue;
      const int e = static_cast<int>(3 * f) + j;
      const Face& face = mesh.faces[f];
      const DWORD a = face.v[j], b = face.v[(j + 1) % 3];
      if (directions != nullptr) (*directions)[e] = mesh.FaceNormal(f, 1);
      const DWORD ca = cloneOf(a);
      const DWORD cb = cloneOf(b);
      FaceCreate rec[2];
      rec[0].sourceFace = rec[1].sourceFace = f;
      rec[0].face = rec[1].face = face;
      rec[0].face.v[0] = ca;
      rec[0].face.v[1] = cb;
      rec[0].face.v[2] = b;
      rec[1].face.v[0] = b;
      rec[1].face.v[1] = a;
      rec[1].face.v[2] = ca;
      rec[0].face.setEdgeVisFlags(1, 1, 0);
      rec[1].face.setEdgeVisFlags(1, 1, 0);
      const DWORD g = FCreate(rec, 2);
      esel.Set(static_cast<int>(3 * g));
      esel.Clear(e);
      if (directions != nullptr) (*directions)[3 * g] = (*directions)[e];
      for (ChannelClones& c : channels) {
        TVFace tfFace;
        const TVFace* tf = c.read.Face(f, tfFace) ? &tfFace : nullptr;
        if (tf == nullptr) {
          Map(c.mp).FCreateDefault(2);
          continue;
        }
        const DWORD ta = tf->t[j], tb = tf->t[(j + 1) % 3];
        const DWORD cta = CopyOf(*this, c, ta);
        const DWORD ctb = CopyOf(*this, c, tb);
        const TVFace mf[2] = {{{cta, ctb, tb}}, {{tb, ta, cta}}};
        Map(c.mp).FCreate(mf, 2);
      }
    }
}
