// The selection converter: identity and copies.
#include "selection_converter.h"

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
