// The selection converter: identity, copies and the six conversions.
#include "selection_converter.h"

#include "mesh.h"
#include "topology/corner_sets.h"
#include "topology/topology_scratch.h"

using VornMeshDetail::ReadableFaces;
using VornMeshDetail::ScratchArray;

namespace {

bool HiddenFace(const Face& f) { return (f.flags & FaceHidden) != 0; }

// A vertex or face index as a bit index: indices past INT_MAX (UNDEFINED
// among them) read as clear.
int Bit(DWORD i) { return i > 0x7FFFFFFFu ? -1 : static_cast<int>(i); }

// Whether a set may grow from face f to its neighbour n across edge j of f.
struct ElementCrossing {
  bool operator()(const Mesh&, DWORD, int, DWORD) const { return true; }
};

struct PolygonCrossing {
  float angle;
  bool ignoreVisibleEdges;
  bool operator()(const Mesh& mesh, DWORD f, int j, DWORD n) const {
    const Face* faces = mesh.faces;
    if (!ignoreVisibleEdges) {
      // Only an edge invisible on both sides lies inside a polygon.
      if (faces[f].flags & (FaceEdgeVis0 << j)) return false;
      const DWORD e = faces[n].GetEdgeIndex(faces[f].v[j], faces[f].v[(j + 1) % 3]);
      if (faces[n].flags & (FaceEdgeVis0 << e)) return false;
    }
    return mesh.AngleBetweenFaces(f, n) < angle;
  }
};

// The face sets of one call. Every face enters at most one set and is
// marked visited as it enters, so one list of numFaces entries holds every
// set in turn.
class FaceSets {
 public:
  explicit FaceSets(int numFaces) : visited_(numFaces), list_(static_cast<std::size_t>(numFaces)) {}

  bool Visited(int f) const { return visited_[f] != 0; }

  // Grows the set of `start` (not visited) across the edges `cross` lets it
  // cross, in the order of each face's edges 0, 1, 2, reading the set front
  // to back. `covered(f)` tells whether face f keeps the set; the answer is
  // whether every face of the set did. The set is left in Faces().
  template <class Cross, class Covered>
  bool Grow(const Mesh& mesh, AdjFaceList& adj, DWORD start, const Cross& cross, const Covered& covered) {
    const DWORD nf = static_cast<DWORD>(visited_.GetSize());
    count_ = 0;
    Enter(start);
    bool allCovered = true;
    for (std::size_t read = 0; read < count_; ++read) {
      const DWORD f = list_[read];
      if (!covered(f)) allCovered = false;
      const AdjFace& around = adj.list[static_cast<int>(f)];
      for (int j = 0; j < 3; ++j) {
        const DWORD n = around.f[j];
        if (n >= nf || visited_[static_cast<int>(n)]) continue;
        if (cross(mesh, f, j, n)) Enter(n);
      }
    }
    return allCovered;
  }

  // Selects every face of the last set in `out`.
  void SelectIn(BitArray& out) const {
    for (std::size_t i = 0; i < count_; ++i) out.Set(static_cast<int>(list_[i]));
  }

 private:
  void Enter(DWORD f) {
    visited_.Set(static_cast<int>(f));
    list_[count_++] = f;
  }

  BitArray visited_;
  ScratchArray<DWORD> list_;
  std::size_t count_ = 0;
};

}  // namespace

MeshSelectionConverter::~MeshSelectionConverter() = default;

BaseInterface* MeshSelectionConverter::GetInterface(Interface_ID id) {
  if (id == MESH_SELECTION_CONVERTER_INTERFACE_ID) return this;
  return BaseInterface::GetInterface(id);
}

BaseInterface* MeshSelectionConverter::CloneInterface(void*) {
  MeshSelectionConverter* clone = new MeshSelectionConverter;
  clone->flags = flags;
  try {
    clone->neutral = neutral;
  } catch (...) {
    delete clone;
    throw;
  }
  return clone->GetInterface(MESH_SELECTION_CONVERTER_INTERFACE_ID);
}

namespace {

// The conversions share their settings through this view.
struct Coverage {
  const BitArray& sel;
  const BitArray& neutral;
  bool requireAll;
  bool Selected(DWORD i) const { return sel[Bit(i)] != 0; }
  bool Covered(DWORD i) const { return sel[Bit(i)] != 0 || neutral[Bit(i)] != 0; }
  bool AnyCornerSelected(const Face& f) const { return Selected(f.v[0]) || Selected(f.v[1]) || Selected(f.v[2]); }
  bool AllCornersCovered(const Face& f) const { return Covered(f.v[0]) && Covered(f.v[1]) && Covered(f.v[2]); }
};

// The source selection as a conversion reads it: when the caller passes one
// BitArray as source and output (converting a selection in place), a copy,
// since the output is cleared before the source is read.
class Source {
 public:
  Source(BitArray& sel, const BitArray& out) : ref_(&sel) {
    if (&sel == &out) {
      copy_ = sel;
      ref_ = &copy_;
    }
  }
  BitArray& operator*() { return *ref_; }

 private:
  BitArray* ref_;
  BitArray copy_;
};

void ClearTo(BitArray& out, int n) {
  out.SetSize(n);
  out.ClearAll();
}

template <class Cross>
void FacesToSets(Mesh& mesh, AdjFaceList* adj, BitArray& faceSel, BitArray& out, const Coverage& cover,
                 const Cross& cross) {
  if (adj == nullptr) {
    out = faceSel;
    return;
  }
  const int nf = ReadableFaces(mesh);
  ClearTo(out, nf);
  const int starts = faceSel.GetSize() < nf ? faceSel.GetSize() : nf;
  FaceSets sets(nf);
  for (int i = 0; i < starts; ++i) {
    if (!faceSel[i] || sets.Visited(i)) continue;
    const bool covered =
        sets.Grow(mesh, *adj, static_cast<DWORD>(i), cross, [&](DWORD f) { return cover.Covered(f); });
    if (cover.requireAll && !covered) continue;
    sets.SelectIn(out);
  }
}

template <class Cross>
void VertsToSets(Mesh& mesh, AdjFaceList* adj, BitArray& vertSel, BitArray& out, const Coverage& cover,
                 const Cross& cross, MeshSelectionConverter& self) {
  if (adj == nullptr) {
    self.VertexToFace(mesh, vertSel, out);
    return;
  }
  const int nf = ReadableFaces(mesh);
  ClearTo(out, nf);
  const Face* faces = mesh.faces;
  FaceSets sets(nf);
  for (int i = 0; i < nf; ++i) {
    const Face& face = faces[i];
    if (sets.Visited(i) || HiddenFace(face) || !cover.AnyCornerSelected(face)) continue;
    // A start face that fails the test stays unvisited: a later set may
    // still take it in.
    if (cover.requireAll && !cover.AllCornersCovered(face)) continue;
    const bool covered = sets.Grow(mesh, *adj, static_cast<DWORD>(i), cross,
                                   [&](DWORD f) { return cover.AllCornersCovered(faces[f]); });
    if (cover.requireAll && !covered) continue;
    sets.SelectIn(out);
  }
}

}  // namespace

void MeshSelectionConverter::FaceToElement(Mesh& mesh, AdjFaceList* adj, BitArray& faceSelIn, BitArray& out) {
  Source src(faceSelIn, out);
  BitArray& faceSel = *src;
  const Coverage cover{faceSel, neutral, (flags & kRequireAll) != 0};
  FacesToSets(mesh, adj, faceSel, out, cover, ElementCrossing{});
}

void MeshSelectionConverter::FaceToPolygon(Mesh& mesh, AdjFaceList* adj, BitArray& faceSelIn, BitArray& out,
                                           float angle, bool ignoreVisibleEdges) {
  Source src(faceSelIn, out);
  BitArray& faceSel = *src;
  const Coverage cover{faceSel, neutral, (flags & kRequireAll) != 0};
  FacesToSets(mesh, adj, faceSel, out, cover, PolygonCrossing{angle, ignoreVisibleEdges});
}

void MeshSelectionConverter::VertexToEdge(Mesh& mesh, BitArray& vertSelIn, BitArray& out) {
  Source src(vertSelIn, out);
  BitArray& vertSel = *src;
  const Coverage cover{vertSel, neutral, (flags & kRequireAll) != 0};
  const int nf = ReadableFaces(mesh);
  ClearTo(out, 3 * nf);
  const int inSel = vertSel.GetSize();
  // An end past the selection's size neither selects nor blocks the edge.
  auto fails = [&](DWORD v) { return Bit(v) >= 0 && Bit(v) < inSel && !cover.Covered(v); };
  for (int f = 0; f < nf; ++f) {
    const Face& face = mesh.faces[f];
    if (HiddenFace(face)) continue;
    for (int j = 0; j < 3; ++j) {
      const DWORD a = face.v[j], b = face.v[(j + 1) % 3];
      if (!cover.Selected(a) && !cover.Selected(b)) continue;
      if (cover.requireAll && (fails(a) || fails(b))) continue;
      out.Set(3 * f + j);
    }
  }
}

void MeshSelectionConverter::VertexToFace(Mesh& mesh, BitArray& vertSelIn, BitArray& out) {
  Source src(vertSelIn, out);
  BitArray& vertSel = *src;
  const Coverage cover{vertSel, neutral, (flags & kRequireAll) != 0};
  const int nf = ReadableFaces(mesh);
  ClearTo(out, nf);
  for (int f = 0; f < nf; ++f) {
    const Face& face = mesh.faces[f];
    if (HiddenFace(face) || !cover.AnyCornerSelected(face)) continue;
    if (cover.requireAll && !cover.AllCornersCovered(face)) continue;
    out.Set(f);
  }
}

void MeshSelectionConverter::VertexToElement(Mesh& mesh, AdjFaceList* adj, BitArray& vertSelIn, BitArray& out) {
  Source src(vertSelIn, out);
  BitArray& vertSel = *src;
  const Coverage cover{vertSel, neutral, (flags & kRequireAll) != 0};
  VertsToSets(mesh, adj, vertSel, out, cover, ElementCrossing{}, *this);
}

void MeshSelectionConverter::VertexToPolygon(Mesh& mesh, AdjFaceList* adj, BitArray& vertSelIn, BitArray& out,
                                             float angle, bool ignoreVisibleEdges) {
  Source src(vertSelIn, out);
  BitArray& vertSel = *src;
  const Coverage cover{vertSel, neutral, (flags & kRequireAll) != 0};
  VertsToSets(mesh, adj, vertSel, out, cover, PolygonCrossing{angle, ignoreVisibleEdges}, *this);
}
