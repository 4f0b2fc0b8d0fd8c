// Read-only members of a delta: what a vertex or face of the result will be
// before the delta is applied, counts of table entries below a bound, and the
// printout of the whole delta to the debug output.
#include <algorithm>

#include "debug_print.h"
#include "delta/delta_internal.h"
#include "mesh.h"
#include "mesh_delta.h"

using VornMeshDetail::ByFid;
using VornMeshDetail::ByVid;

namespace {

// The entry of `table` (sorted by face) for face f, or null.
template <class T>
const T* EntryOf(const Tab<T>& table, DWORD f) {
  const int pos = VornMeshDetail::LowerBound(table, f, ByFid());
  return pos < table.Count() && table[pos].fid == f ? &table[pos] : nullptr;
}

// Writes "%4d" for each set bit of `set` below `limit`, with a line break
// before the first and before every tenth after it, then a final break.
void PrintIndexRows(const BitArray& set, int limit) {
  int printed = 0;
  const int end = std::min(set.GetSize(), limit);
  for (int i = 0; i < end; ++i) {
    if (!set[i]) continue;
    if (printed % 10 == 0) DebugPrint("\n");
    DebugPrint("%4d", i);
    ++printed;
  }
  DebugPrint("\n");
}

// Writes "%3d  " for each set bit below `limit`, a line break after
// every tenth, and a final break.
void PrintSelection(const BitArray& set, int limit) {
  int printed = 0;
  const int end = std::min(set.GetSize(), limit);
  for (int i = 0; i < end; ++i) {
    if (!set[i]) continue;
    DebugPrint("%3d  ", i);
    if (++printed % 10 == 0) DebugPrint("\n");
  }
  DebugPrint("\n");
}

}  // namespace

Point3 MeshDelta::OutVert(Mesh& mesh, DWORD v) const {
  const DWORD nv = mesh.numVerts > 0 ? static_cast<DWORD>(mesh.numVerts) : 0;
  if (v < nv) {
    Point3 p = mesh.verts[v];
    const int pos = MoveID(v);
    if (pos < vMove.Count() && vMove[pos].vid == v) p += vMove[pos].dv;
    return p;
  }
  const DWORD c = v - nv;
  const VertMove* clone = nullptr;
  if (nv == vnum) {
    if (c < static_cast<DWORD>(vClone.Count())) clone = &vClone[static_cast<int>(c)];
  } else {
    // The clones Apply keeps on this mesh, in table order.
    DWORD kept = 0;
    for (int k = 0; k < vClone.Count() && clone == nullptr; ++k) {
      const DWORD src = vClone[k].vid;
      if (src != UNDEFINED && src >= nv) continue;
      if (kept++ == c) clone = &vClone[k];
    }
  }
  if (clone == nullptr) return Point3(0, 0, 0);
  if (clone->vid == UNDEFINED) return clone->dv;
  // A clone of a vertex the mesh lacks is not made.
  if (clone->vid >= nv) return Point3(0, 0, 0);
  return mesh.verts[clone->vid] + clone->dv;
}

Face MeshDelta::OutFace(Mesh& mesh, DWORD f) const {
  Face out{};
  if (f >= fnum) {
    // Created face k is internal face fnum + k, whatever the mesh's count.
    const DWORD k = f - fnum;
    if (k < static_cast<DWORD>(fCreate.Count())) out = fCreate[static_cast<int>(k)].face;
    return out;
  }
  const DWORD nf = mesh.numFaces > 0 ? static_cast<DWORD>(mesh.numFaces) : 0;
  if (f >= nf) return out;
  out = mesh.faces[f];
  if (const FaceRemap* r = EntryOf(fRemap, f)) r->Apply(out);
  if (const FaceChange* ch = EntryOf(fChange, f)) ch->Apply(out);
  if (const FaceSmooth* s = EntryOf(fSmooth, f)) s->Apply(out);
  return out;
}

DWORD MeshDelta::NumVMove(DWORD n) const { return static_cast<DWORD>(VornMeshDetail::LowerBound(vMove, n, ByVid())); }

DWORD MeshDelta::NumVClone(DWORD n) const {
  DWORD count = 0;
  for (int k = 0; k < vClone.Count(); ++k)
    if (vClone[k].vid == UNDEFINED || vClone[k].vid < n) ++count;
  return count;
}

DWORD MeshDelta::NumVDelete(DWORD n) const {
  if (vDeleted_ == 0 || n >= vnum) return vDeleted_;
  return static_cast<DWORD>(vSurvivors_->DeletedBelow(static_cast<int>(n)));
}

DWORD MeshDelta::NumFDelete(DWORD n) const {
  if (fDeleted_ == 0 || n >= fnum) return fDeleted_;
  return static_cast<DWORD>(fSurvivors_->DeletedBelow(static_cast<int>(n)));
}

void MeshDelta::MyDebugPrint(bool, bool printMaps) const {
  DebugPrint("\nMeshDelta Debug Printout\n");
  DebugPrint("Input mesh should have %d verts, %d faces\n", static_cast<int>(vnum), static_cast<int>(fnum));
  if (vMove.Count() > 0) {
    DebugPrint("  %d verts move:\n", vMove.Count());
    for (int k = 0; k < vMove.Count(); ++k) {
      const VertMove& m = vMove[k];
      DebugPrint("    Vert %3d: %8.3f, %8.3f, %8.3f\n", static_cast<int>(m.vid), m.dv.x, m.dv.y, m.dv.z);
    }
  }
  if (vClone.Count() > 0) {
    DebugPrint("  %d new verts:\n", vClone.Count());
    for (int k = 0; k < vClone.Count(); ++k) {
      const VertMove& c = vClone[k];
      if (c.vid == UNDEFINED)
        DebugPrint("    New Vertex at %8.3f, %8.3f, %8.3f\n", c.dv.x, c.dv.y, c.dv.z);
      else
        DebugPrint("    Clone of %3d: offset %8.3f, %8.3f, %8.3f\n", static_cast<int>(c.vid), c.dv.x, c.dv.y, c.dv.z);
    }
  }
  if (vDeleted_ > 0) {
    DebugPrint("  %d deleted verts:", static_cast<int>(vDeleted_));
    PrintIndexRows(vDelete, static_cast<int>(vnum));
  }
  if (fRemap.Count() > 0) {
    DebugPrint("  %d remapped faces:\n", fRemap.Count());
    for (int k = 0; k < fRemap.Count(); ++k) VornMeshDetail::PrintRemap(fRemap[k]);
  }
  if (fCreate.Count() > 0) {
    DebugPrint("  %d new faces:\n", fCreate.Count());
    for (int k = 0; k < fCreate.Count(); ++k) {
      const FaceCreate& c = fCreate[k];
      DebugPrint("    %d: (%d, %d, %d)", static_cast<int>(fnum) + k, static_cast<int>(c.face.v[0]),
                 static_cast<int>(c.face.v[1]), static_cast<int>(c.face.v[2]));
      if (c.sourceFace != UNDEFINED) DebugPrint(" copied from face %d", static_cast<int>(c.sourceFace));
      DebugPrint("\n");
    }
  }
  if (fChange.Count() > 0) DebugPrint("  %d face changes:\n", fChange.Count());
  if (fSmooth.Count() > 0) DebugPrint("  %d face smoothing group changes:\n", fSmooth.Count());
  if (fDeleted_ > 0) {
    DebugPrint("  %d deleted faces:", static_cast<int>(fDeleted_));
    PrintIndexRows(fDelete, static_cast<int>(fnum));
  }
  if (printMaps) {
    VornMeshDetail::ForEachHeldMap(*this, [](int mp, const MapDelta& md) {
      DebugPrint("Map Channel %d\n", mp);
      md.MyDebugPrint();
    });
  }
  DebugPrint("%d Selected Verts:\n", vsel.NumberSet());
  PrintSelection(vsel, static_cast<int>(OutVNum()));
  DebugPrint("%d Selected Edges:\n", esel.NumberSet());
  int edges = 0;
  for (int b = 0; b < esel.GetSize(); ++b) {
    if (!esel[b]) continue;
    DebugPrint("(%3d,%d)  ", b / 3, b % 3);
    if (++edges % 5 == 0) DebugPrint("\n");
  }
  DebugPrint("\n");
  DebugPrint("%d Selected Faces:\n", fsel.NumberSet());
  PrintSelection(fsel, static_cast<int>(OutFNum()));
  const int channels = vdSupport.GetSize();
  for (int i = 0; i < channels; ++i) {
    if (!vdSupport[i]) continue;
    if (vd[i].out != nullptr) {
      DebugPrint("Vertex Data Channel %d Replaced:\n", i);
      vd[i].out->MyDebugPrint();
    } else {
      DebugPrint("Vertex Data Channel %d supported.\n", i);
    }
  }
}
