// Specified normals that travel with a mesh delta. A delta's tables cannot
// express per-face normals, so an operation that creates faces carrying
// specified normals (attach, clone, detach) stores copies of the source
// normals here, each with a face map that tells which created face each
// stored normal face becomes. Applying the delta copies them into the mesh's
// specified normals; recorders that renumber the created faces or change the
// faces' corners empty the maps.
//
// The interface lives in the delta's interface list (a delta has at most
// one), found with MeshDelta::GetInterface(FACE_NORMAL_INDEX_MAP_INTERFACE_ID)
// and owned by the list; an operation that needs one and finds none appends
// a new one with MeshDelta::AddInterface.
#pragma once

#include "interface_ids.h"
#include "interfaces.h"
#include "tab.h"

class Matrix3;
class MeshDelta;
class MeshNormalSpec;

class FaceNormalIndexMapInterface : public BaseInterface {
 public:
  // Both tables empty.
  FaceNormalIndexMapInterface() = default;
  FaceNormalIndexMapInterface(const FaceNormalIndexMapInterface&) = delete;
  FaceNormalIndexMapInterface& operator=(const FaceNormalIndexMapInterface&) = delete;
  // Frees every entry and both tables.
  ~FaceNormalIndexMapInterface() override;

  // Itself for FACE_NORMAL_INDEX_MAP_INTERFACE_ID, else the base's answer.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return FACE_NORMAL_INDEX_MAP_INTERFACE_ID; }

  // Stores a copy of `source` (transformed as normals by *tm when tm is
  // given) with a face map of one -1 per face of source. Answers the index
  // of the new entry; -1, storing nothing, for a null source. Throws
  // UtilOutOfMemoryException (nothing stored) when storage cannot be had.
  int AddNormalSpec(const MeshNormalSpec* source, const Matrix3* tm = nullptr);
  // Face `face` of stored normals `entry` becomes created face `number`
  // (counted from the delta's first created face; -1: none). Throws
  // VornSDK::Util::TabOutOfRangeException for an entry or face outside the
  // tables.
  void SetFaceIndex(int face, int number, int entry);
  // Number of entries.
  int NumEntries() const { return faceMaps_.Count(); }
  // The face map and the stored normals of `entry`; both throw
  // VornSDK::Util::TabOutOfRangeException for an entry outside the tables.
  Tab<int>* GetFaceMap(int entry) const { return faceMaps_[entry]; }
  MeshNormalSpec* GetNormalSpec(int entry) const { return normalSpecs_[entry]; }
  // Deletes every entry; both counts become 0 (the tables keep their
  // storage).
  void Clear();

 private:
  // Entry i: one int per face of stored normals i (-1, or a created-face
  // number), and the stored copy. Both tables own their elements.
  Tab<Tab<int>*> faceMaps_;
  Tab<MeshNormalSpec*> normalSpecs_;
};

// Clears the delta's face normal index map when it has one.
void ClearFaceNormalIndexMaps(MeshDelta& delta);
