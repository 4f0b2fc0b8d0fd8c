// Stand-ins for the engine stages that the driver calls but that are not
// built yet: the face-pair intersection and the seam classification with
// result numbering. They find no crossing and classify nothing, so a run
// answers 0 (no face pair crossed) and leaves every face unmarked apart from
// the keep marks of untouched regions. The sources of those stages replace
// this file; nothing else refers to it.
#include "bool_engine.h"

namespace VornMeshDetail {

int IntersectFacePairs(BoolEngine& /*engine*/, DWORD /*i*/, DWORD /*j*/) { return 0; }

void MarkSeamFaces(BoolEngine& /*engine*/) {}

void ClassifyFaces(BoolEngine& /*engine*/) {}

void CollectResultCounts(BoolEngine& /*engine*/) {}

}  // namespace VornMeshDetail
