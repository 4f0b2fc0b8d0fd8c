// Test fixture: a plain-vector picture of everything a mesh keeps per face
// and per vertex (faces, vertices, vertex flags, the four selection and
// hidden sets, map channels -2 up, vertex-data channels, specified normals,
// the values of recording face-data channels), a literal model of deleting
// faces and vertices on that picture (one element at a time, as a reader of
// the rules would), and a mesh that carries every one of those channels.
//
//   vorn_test::ChannelModel want = vorn_test::CaptureChannels(mesh);
//   vorn_test::DeleteFacesOneByOne(want, set);
//   mesh.DeleteFaceSet(set);
//   EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(mesh), want), "");
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "face_data.h"
#include "face_data_doubles.h"
#include "mesh.h"
#include "mesh_normal_spec.h"
#include "mesh_shapes.h"

namespace vorn_test {

struct ChannelModel {
  struct Map {
    int channel = 0;
    bool supported = false;
    std::vector<Point3> verts;
    std::vector<TVFace> faces;
  };
  struct VData {
    int channel = 0;
    bool supported = false;
    int type = 0;
    std::vector<unsigned char> bytes;  // count elements of the record's size
  };
  struct FaceData {
    std::string name;
    std::vector<int> values;
  };

  std::vector<Point3> verts;
  std::vector<int32_t> vertFlags;
  std::vector<bool> vertSel, vertHide;
  std::vector<Face> faces;
  std::vector<bool> faceSel, edgeSel;
  std::vector<Map> maps;
  std::vector<VData> vdata;
  bool hasSpec = false;
  std::vector<MeshNormalFace> specFaces;
  std::vector<Point3> normals;
  std::vector<FaceData> faceData;
};

inline std::vector<bool> BitsOf(const BitArray* b) {
  std::vector<bool> out;
  if (b != nullptr)
    for (int i = 0; i < b->GetSize(); ++i) out.push_back((*b)[i] != 0);
  return out;
}

// Everything `mesh` keeps per face and per vertex, read without creating
// anything. Face-data values are read from RecordingFaceDataChannel doubles.
inline ChannelModel CaptureChannels(const Mesh& mesh) {
  ChannelModel m;
  const int nv = mesh.numVerts, nf = mesh.numFaces;
  if (mesh.verts != nullptr) m.verts.assign(mesh.verts + 0, mesh.verts + nv);
  if (mesh.vertFlags != nullptr) m.vertFlags.assign(mesh.vertFlags + 0, mesh.vertFlags + nv);
  m.vertSel = BitsOf(mesh.VertSel());
  m.vertHide = BitsOf(mesh.VertHide());
  if (mesh.faces != nullptr) m.faces.assign(mesh.faces + 0, mesh.faces + nf);
  m.faceSel = BitsOf(mesh.FaceSel());
  m.edgeSel = BitsOf(mesh.EdgeSel());
  for (int mp = -2; mp < mesh.getNumMaps(); ++mp) {
    const MeshMap& map = mesh.Map(mp);
    ChannelModel::Map c;
    c.channel = mp;
    c.supported = mesh.mapSupport(mp) != 0;
    if (map.verts != nullptr) c.verts.assign(map.verts, map.verts + map.numVerts);
    if (map.faces != nullptr) c.faces.assign(map.faces, map.faces + map.numFaces);
    m.maps.push_back(c);
  }
  for (int vd = 0; vd < mesh.getNumVData(); ++vd) {
    const PerData* d = mesh.GetVD(vd);
    ChannelModel::VData c;
    c.channel = vd;
    c.supported = mesh.vDataSupport(vd) != 0;
    c.type = d->type;
    const auto* bytes = static_cast<const unsigned char*>(d->data);
    if (bytes != nullptr) c.bytes.assign(bytes, bytes + static_cast<std::size_t>(d->count) * d->DataSize());
    m.vdata.push_back(c);
  }
  if (const MeshNormalSpec* spec = mesh.GetSpecifiedNormals()) {
    m.hasSpec = true;
    if (spec->faces != nullptr) m.specFaces.assign(spec->faces, spec->faces + spec->numFaces);
    if (spec->normals != nullptr) m.normals.assign(spec->normals, spec->normals + spec->numNormals);
  }
  Mesh& writable = const_cast<Mesh&>(mesh);  // the list is only searched
  if (auto* mgr = static_cast<IFaceDataMgr*>(writable.BaseInterfaceServer::GetInterface(FACEDATAMGR_INTERFACE_ID))) {
    for (RecordingFaceDataChannel* c : ChannelsOf(*mgr))
      if (c != nullptr) m.faceData.push_back({c->Name(), c->values});
  }
  return m;
}

// The first difference between two pictures in words; empty when equal.
// Face-data channels are compared by their values (a private clone has
// another name).
inline std::string ChannelDifference(const ChannelModel& got, const ChannelModel& want) {
  auto same = [](const void* a, const void* b, std::size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; };
  auto sameRecords = [&](const auto& a, const auto& b) {
    return a.size() == b.size() && same(a.data(), b.data(), a.size() * sizeof(a[0]));
  };
  // Records compare bit for bit, so that a NaN equals itself.
  if (got.verts.size() != want.verts.size()) return "vertex count " + std::to_string(got.verts.size());
  for (std::size_t i = 0; i < got.verts.size(); ++i)
    if (!same(&got.verts[i], &want.verts[i], sizeof(Point3))) return "vertex " + std::to_string(i);
  if (got.vertFlags != want.vertFlags) return "vertex flags";
  if (got.vertSel != want.vertSel) return "vertex selection";
  if (got.vertHide != want.vertHide) return "hidden vertices";
  if (!sameRecords(got.faces, want.faces)) return "faces";
  if (got.faceSel != want.faceSel) return "face selection";
  if (got.edgeSel != want.edgeSel) return "edge selection";
  if (got.maps.size() != want.maps.size()) return "number of map channels";
  for (std::size_t k = 0; k < got.maps.size(); ++k) {
    const ChannelModel::Map &g = got.maps[k], &w = want.maps[k];
    const std::string name = "map channel " + std::to_string(w.channel);
    if (g.supported != w.supported) return name + " support";
    if (!sameRecords(g.verts, w.verts)) return name + " vertices";
    if (!sameRecords(g.faces, w.faces)) return name + " faces";
  }
  if (got.vdata.size() != want.vdata.size()) return "number of vertex-data channels";
  for (std::size_t k = 0; k < got.vdata.size(); ++k) {
    const ChannelModel::VData &g = got.vdata[k], &w = want.vdata[k];
    const std::string name = "vertex-data channel " + std::to_string(w.channel);
    if (g.supported != w.supported || g.type != w.type) return name + " support or type";
    if (g.bytes != w.bytes) return name + " values";
  }
  if (got.hasSpec != want.hasSpec) return "specified normals present";
  if (got.specFaces.size() != want.specFaces.size()) return "specified-normal face count";
  for (std::size_t i = 0; i < got.specFaces.size(); ++i) {
    const MeshNormalFace &g = got.specFaces[i], &w = want.specFaces[i];
    if (g.specified != w.specified || !same(g.normalId, w.normalId, sizeof g.normalId))
      return "specified-normal face " + std::to_string(i);
  }
  if (!sameRecords(got.normals, want.normals)) return "specified normals";
  if (got.faceData.size() != want.faceData.size()) return "number of face-data channels";
  for (std::size_t k = 0; k < got.faceData.size(); ++k)
    if (got.faceData[k].values != want.faceData[k].values) return "face-data channel " + want.faceData[k].name;
  return {};
}

// ---- the literal model ---------------------------------------------------------

template <class V>
void EraseAt(V& v, std::size_t i, std::size_t n = 1) {
  if (i < v.size()) v.erase(v.begin() + static_cast<long>(i), v.begin() + static_cast<long>(std::min(v.size(), i + n)));
}

// Removes face f from every per-face array of the picture.
inline void EraseFace(ChannelModel& m, std::size_t f) {
  EraseAt(m.faces, f);
  EraseAt(m.faceSel, f);
  EraseAt(m.edgeSel, 3 * f, 3);
  for (ChannelModel::Map& map : m.maps) EraseAt(map.faces, f);
  EraseAt(m.specFaces, f);
  for (ChannelModel::FaceData& c : m.faceData) EraseAt(c.values, f);
}

// Deletes the faces set in `set`, one at a time from the last.
inline void DeleteFacesOneByOne(ChannelModel& m, const BitArray& set) {
  for (std::size_t f = m.faces.size(); f-- > 0;)
    if (set[static_cast<int>(f)]) EraseFace(m, f);
}

// Deletes the vertices set in `set` with the faces that use them: the faces
// first, then each vertex from the last, lowering every corner above it.
inline void DeleteVertsOneByOne(ChannelModel& m, const BitArray& set) {
  BitArray doomed(static_cast<int>(m.faces.size()));
  for (std::size_t f = 0; f < m.faces.size(); ++f)
    for (DWORD v : m.faces[f].v)
      if (set[static_cast<int>(v)]) doomed.Set(static_cast<int>(f));
  DeleteFacesOneByOne(m, doomed);
  for (std::size_t v = m.verts.size(); v-- > 0;) {
    if (!set[static_cast<int>(v)]) continue;
    EraseAt(m.verts, v);
    EraseAt(m.vertFlags, v);
    EraseAt(m.vertSel, v);
    EraseAt(m.vertHide, v);
    for (ChannelModel::VData& d : m.vdata) {
      if (!d.supported) continue;
      const std::size_t size = d.type == PerDataTypeFloat ? 4 : 3;
      EraseAt(d.bytes, v * size, size);
    }
    for (Face& f : m.faces)
      for (DWORD& c : f.v)
        if (c > v) --c;
  }
}

// ---- a mesh with every channel ----------------------------------------------

// A 4 x 3 grid (12 vertices, 12 faces; vertex j * 4 + i at (i, j, 0)) and an
// isolated vertex 12, carrying: map channels -2 .. 3 with their own map
// vertices (channel mp has 13 + 2 * (mp + 2) of them) and map faces unlike
// the faces; vertex-data channel 0 (floats 0.5 v) and 1 (three bytes per
// vertex), channel 2 switched off; specified normals (one normal per face,
// corner k of face f naming normal (f + k) % 12, corner 0 specified); a
// recording face-data channel holding 100 + f; every third face, every fifth
// edge, every second vertex selected, every third vertex hidden, and vertex
// flags 7 v. The channel writes to `log`, which must outlive the mesh.
inline void BuildEveryChannelMesh(Mesh& mesh, std::vector<std::string>* log) {
  BuildQuadGrid(mesh, 4, 3);
  mesh.setNumVerts(13, 1);
  mesh.verts[12] = Point3(9, 9, 9);
  const int nv = mesh.numVerts, nf = mesh.numFaces;
  for (int i = 0; i < nf; ++i) mesh.faces[i].smGroup = 1u << (i % 32);

  mesh.setNumMaps(4, 1);
  for (int mp = -2; mp <= 3; ++mp) {
    mesh.setMapSupport(mp, 1);
    const int nmv = 13 + 2 * (mp + 2);
    mesh.setNumMapVerts(mp, nmv);
    for (int i = 0; i < nmv; ++i) mesh.mapVerts(mp)[i] = Point3(i, mp, 0.25f * i);
    for (int f = 0; f < nf; ++f)
      for (int k = 0; k < 3; ++k) mesh.mapFaces(mp)[f].t[k] = static_cast<DWORD>((3 * f + k + mp + 2) % nmv);
  }

  mesh.setVDataSupport(0, 1);
  for (int v = 0; v < nv; ++v) static_cast<float*>(mesh.GetVD(0)->data)[v] = 0.5f * v;
  mesh.setVDataSupport(1, 1);
  PerData rgb;
  rgb.type = PerDataTypeRGB;
  rgb.data = rgb.AllocData(nv);
  rgb.count = rgb.alloc = nv;
  for (int i = 0; i < 3 * nv; ++i) static_cast<unsigned char*>(rgb.data)[i] = static_cast<unsigned char>(3 * i + 1);
  *mesh.GetVD(1) = std::move(rgb);
  mesh.setNumVData(3, 1);

  mesh.SpecifyNormals();
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  spec->SetNumNormals(nf);
  spec->SetNumFaces(nf);
  for (int f = 0; f < nf; ++f) {
    spec->normals[f] = Point3(0, 0, 1);
    for (int k = 0; k < 3; ++k) spec->faces[f].normalId[k] = (f + k) % nf;
    spec->faces[f].SetSpecified(0);
  }

  auto* mgr = static_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE_ID));
  std::vector<int> values;
  for (int f = 0; f < nf; ++f) values.push_back(100 + f);
  mgr->AddFaceDataChan(new RecordingFaceDataChannel(Class_ID(0x17, 0x42), "data", log, values));

  for (int f = 0; f < nf; f += 3) mesh.FaceSel().Set(f);
  for (int e = 0; e < 3 * nf; e += 5) mesh.EdgeSel().Set(e);
  for (int v = 0; v < nv; v += 2) mesh.VertSel().Set(v);
  for (int v = 0; v < nv; v += 3) mesh.VertHide().Set(v);
  for (int v = 0; v < nv; ++v) mesh.vertFlags[v] = 7 * v;
  mesh.InvalidateTopologyCache();
}

}  // namespace vorn_test
