// The selection converter of a mesh: turns a selection at one sub-object
// level into a selection at another. One of the mesh's extension interfaces
// (MESH_SELECTION_CONVERTER_INTERFACE_ID), created on request by
// Mesh::GetInterface.
#pragma once

#include "bitarray.h"
#include "interface_ids.h"
#include "interfaces.h"
#include "vorn_types.h"

class MeshSelectionConverter : public BaseInterface {
 public:
  // Bit of `flags`: a target item is selected only when all its source items
  // are selected (or neutral).
  static constexpr DWORD kRequireAll = 0x1;

  // flags 0, no neutral items.
  MeshSelectionConverter() = default;
  ~MeshSelectionConverter() override;
  MeshSelectionConverter(const MeshSelectionConverter&) = delete;
  MeshSelectionConverter& operator=(const MeshSelectionConverter&) = delete;

  // Itself for its own id; the base answer otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return MESH_SELECTION_CONVERTER_INTERFACE_ID; }
  // A new converter with copies of `flags` and `neutral`.
  BaseInterface* CloneInterface(void* remapDir = nullptr) override;

  // Settings the caller sets directly.
  DWORD flags = 0;
  // Source items that count as selected for the require-all test without
  // selecting anything themselves.
  BitArray neutral;
};
