// The face normal index map of a delta: stored copies of specified normals,
// each with a map from its faces to the delta's created faces.
#include "face_normal_index_map.h"

#include <memory>

#include "matrix3.h"
#include "mesh_delta.h"
#include "mesh_normal_spec.h"

FaceNormalIndexMapInterface::~FaceNormalIndexMapInterface() { Clear(); }

BaseInterface* FaceNormalIndexMapInterface::GetInterface(Interface_ID id) {
  if (id == FACE_NORMAL_INDEX_MAP_INTERFACE_ID) return this;
  return BaseInterface::GetInterface(id);
}

int FaceNormalIndexMapInterface::AddNormalSpec(const MeshNormalSpec* source, const Matrix3* tm) {
  if (source == nullptr) return -1;
  const int entry = NumEntries();
  // Both parts are complete before either table takes them, so a failure
  // stores nothing.
  std::unique_ptr<MeshNormalSpec> copy(new MeshNormalSpec);
  *copy = *source;
  auto faceMap = std::make_unique<Tab<int>>();
  const int faces = source->numFaces > 0 ? source->numFaces : 0;
  faceMap->SetCount(faces);
  for (int f = 0; f < faces; ++f) (*faceMap)[f] = -1;
  if (tm != nullptr) copy->Transform(*tm, false, nullptr, true);
  Tab<int>* mapPtr = faceMap.get();
  MeshNormalSpec* specPtr = copy.get();
  faceMaps_.Append(1, &mapPtr, faceMaps_.Count() / 2);
  try {
    normalSpecs_.Append(1, &specPtr, normalSpecs_.Count() / 2);
  } catch (...) {
    faceMaps_.Delete(entry, 1);
    throw;
  }
  faceMap.release();
  copy.release();
  return entry;
}

void FaceNormalIndexMapInterface::SetFaceIndex(int face, int number, int entry) { (*faceMaps_[entry])[face] = number; }

void FaceNormalIndexMapInterface::Clear() {
  for (int i = 0; i < faceMaps_.Count(); ++i) delete faceMaps_[i];
  for (int i = 0; i < normalSpecs_.Count(); ++i) delete normalSpecs_[i];
  faceMaps_.ZeroCount();
  normalSpecs_.ZeroCount();
}

void ClearFaceNormalIndexMaps(MeshDelta& delta) {
  if (auto* maps = dynamic_cast<FaceNormalIndexMapInterface*>(delta.GetInterface(FACE_NORMAL_INDEX_MAP_INTERFACE_ID)))
    maps->Clear();
}
