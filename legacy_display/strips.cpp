// Strip lists of the legacy display: their release, and the visible-edge
// list the shallow copy of the edge-visibility channel needs.
#include "mesh.h"
#include "mesh_strips.h"

namespace {

template <class Record>
void DeleteRecordList(Tab<Record*>*& list) noexcept {
  if (list == nullptr) return;
  const int n = list->Count();
  for (int i = 0; i < n; ++i) delete (*list)[i];
  delete list;
  list = nullptr;
}

}  // namespace

void Mesh::InvalidateStrips() {
  DeleteRecordList(strips);
  DeleteRecordList(triStrips);
}

void Mesh::BuildVisEdgeList() {
  // The entries (one per visible edge, with the faces on either side) are
  // written by the legacy display's edge-list builder; what every caller
  // relies on is the block, which exists afterwards.
  channelContainer.GetOrCreateMeshEdgeVisibilityChannelData();
}
