// What the validator must say about each adversarial fixture
// (tests/support/adversarial_meshes.h): the records its search appends, in
// order, with their descriptions, and the lines of the fix record after a
// level-1 pass followed by a full repair.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vorn_test {

// What a and b mean depends on code. For 4 they are a face and its corner, for 0 b is the vertex,
// and for 3 they are the faces present and the faces needed. For 1 and 2 both are 0, and c is -1
// throughout the table. So {3, 1, 2, 4, -1} says that map channel 1 has 2 faces where 4 are
// needed.
struct ExpectedRecord {
  int code;
  // Values from 0 up are map channels, with 0 printed as VertexColor. Of the negative ones, -2 is
  // printed as Alpha, -3 as Normal and -4 as Geom.
  int channel;
  int a;
  int b;
  int c;
  const char* text;
};

struct ValidatorExpectation {
  // Order and repeats count. Vertex 4 is listed three times for NaNCoordinate, and vertex 3 comes
  // before 2 for InfiniteCoordinates, so the list must not be sorted or thinned out.
  std::vector<ExpectedRecord> records;
  // One line can cover several records, and runs are shortened, as in 2..3. The lines need not
  // follow the order of the records: for ShortMapChannelWithoutVertices the face line comes first
  // although the missing vertices are recorded first.
  std::vector<std::string> fixes;
};

// Starts with a blank because the compiler joins it directly to the code name before it. Geom and
// Normal records carry it, and so do bad map vertex values; map channels that are missing or short
// and map corners out of range do not.
#define VORN_TOPO " (repairing may cause a topology change)"

// An entry of {} has neither records nor fixes: the validator must report nothing for that
// fixture. The map is const, so a lookup needs find or at, and a misspelt name cannot quietly add
// such an empty entry.
inline const std::map<std::string, ValidatorExpectation>& AdversarialExpectations() {
  // Built on the first call and kept until the program ends, so references into the table stay
  // valid for callers.
  static const std::map<std::string, ValidatorExpectation> table = {
      {"CornerAtNumVerts",
       {{{4, -4, 1, 2, -1, "kFaceIndexOutOfBounds" VORN_TOPO " channel Geom face index 1 ith vert 2 \n"}},
        {"Fixed : Faces Deleted  1"}}},
      {"CornersFarBeyondNumVerts",
       {{{4, -4, 0, 0, -1, "kFaceIndexOutOfBounds" VORN_TOPO " channel Geom face index 0 ith vert 0 \n"},
         {4, -4, 2, 1, -1, "kFaceIndexOutOfBounds" VORN_TOPO " channel Geom face index 2 ith vert 1 \n"},
         {4, -4, 3, 2, -1, "kFaceIndexOutOfBounds" VORN_TOPO " channel Geom face index 3 ith vert 2 \n"}},
        {"Fixed : Faces Deleted  0, 2..3"}}},
      {"NaNCoordinate",
       {{{0, -4, 0, 4, -1, "kBadVertValue" VORN_TOPO " channel Geom vert(s)\n"},
         {0, -4, 0, 4, -1, "kBadVertValue" VORN_TOPO " channel Geom vert(s)\n"},
         {0, -4, 0, 4, -1, "kBadVertValue" VORN_TOPO " channel Geom vert(s)\n"}},
        {"Fixed : Geom Vertices Set To Origin :  4"}}},
      {"InfiniteCoordinates",
       {{{0, -4, 0, 3, -1, "kBadVertValue" VORN_TOPO " channel Geom vert(s)\n"},
         {0, -4, 0, 2, -1, "kBadVertValue" VORN_TOPO " channel Geom vert(s)\n"}},
        {"Fixed : Geom Vertices Set To Origin :  2..3"}}},
      {"InfiniteApexOfAFan",
       {{{0, -4, 0, 0, -1, "kBadVertValue" VORN_TOPO " channel Geom vert(s)\n"},
         {0, -4, 0, 0, -1, "kBadVertValue" VORN_TOPO " channel Geom vert(s)\n"},
         {0, -4, 0, 0, -1, "kBadVertValue" VORN_TOPO " channel Geom vert(s)\n"}},
        {"Fixed : Geom Vertices Set To Origin :  0"}}},
      {"ZeroAreaFace", {}},
      {"RepeatedCornerFaces", {}},
      {"MapChannelWithTooFewFaces",
       {{{3, 1, 2, 4, -1, "kNotEnoughMapFacesAllocated channel Map Chan 1 count 2 needed 4 \n"}},
        {"Fixed : Map Chan 1 Face Indices Set to 0 : {2,0} {2,1} {2,2} {3,0} {3,1} {3,2} "}}},
      {"HiddenMapWithTooFewFaces",
       {{{3, -2, 1, 4, -1, "kNotEnoughMapFacesAllocated channel Alpha count 1 needed 4 \n"}},
        {"Fixed : Alpha Face Indices Set to 0 : {1,0} {1,1} {1,2} {2,0} {2,1} {2,2} {3,0} {3,1} {3,2} "}}},
      {"MapCornerBeyondMapVertices",
       {{{4, 2, 1, 0, -1, "kFaceIndexOutOfBounds channel Map Chan 2 face index 1 ith vert 0 \n"},
         {4, 2, 3, 2, -1, "kFaceIndexOutOfBounds channel Map Chan 2 face index 3 ith vert 2 \n"}},
        {"Fixed : Map Chan 2 Face Indices Set to 0 : {1,0} {3,2} "}}},
      {"MapVertexNaN",
       {{{0, 1, 0, 4, -1, "kBadVertValue" VORN_TOPO " channel Map Chan 1 vert(s)\n"},
         {0, 1, 0, 4, -1, "kBadVertValue" VORN_TOPO " channel Map Chan 1 vert(s)\n"},
         {0, 1, 0, 4, -1, "kBadVertValue" VORN_TOPO " channel Map Chan 1 vert(s)\n"}},
        {"Fixed : Map Chan 1 Vertices Set To Origin :  4"}}},
      {"MapChannelWithoutVertices",
       {{{1, 3, 0, 0, -1, "kVertexMapChannelNotAllocated channel Map Chan 3 \n"}},
        {"Fixed : Map Chan 3 Vertices Set To Origin :  0..5"}}},
      {"ShortMapChannelWithoutVertices",
       {{{1, 1, 0, 0, -1, "kVertexMapChannelNotAllocated channel Map Chan 1 \n"},
         {3, 1, 2, 4, -1, "kNotEnoughMapFacesAllocated channel Map Chan 1 count 2 needed 4 \n"}},
        {"Fixed : Map Chan 1 Face Indices Set to 0 : {2,0} {2,1} {2,2} {3,0} {3,1} {3,2} ",
         "Fixed : Map Chan 1 Vertices Set To Origin :  0..4"}}},
      {"MapChannelWithoutFaces",
       {{{2, 2, 0, 0, -1, "kFaceMapChannelNotAllocated channel Map Chan 2 \n"},
         {3, 2, 0, 4, -1, "kNotEnoughMapFacesAllocated channel Map Chan 2 count 0 needed 4 \n"}},
        {"Fixed : Map Chan 2 Face Indices Set to 0 : {0,0} {0,1} {0,2} {1,0} {1,1} {1,2} {2,0} {2,1} {2,2} "
         "{3,0} {3,1} {3,2} "}}},
      {"VertexColorsWithoutFacesOrVertices",
       {{{2, 0, 0, 0, -1, "kFaceMapChannelNotAllocated channel VertexColor \n"},
         {3, 0, 0, 4, -1, "kNotEnoughMapFacesAllocated channel VertexColor count 0 needed 4 \n"}},
        {"Fixed : VertexColor Face Indices Set to 0 : {0,0} {0,1} {0,2} {1,0} {1,1} {1,2} {2,0} {2,1} {2,2} "
         "{3,0} {3,1} {3,2} ",
         "Fixed : VertexColor Vertices Set To Origin :  0"}}},
      {"BrokenMapOnAMeshWithoutFaces", {}},
      {"VertexDataShorterThanNumVerts", {}},
      {"SpecifiedNormalIdsOutsideTheNormals",
       {{{4, -3, 1, 2, -1, "kFaceIndexOutOfBounds" VORN_TOPO " channel Normal face index 1 ith vert 2 \n"},
         {4, -3, 3, 0, -1, "kFaceIndexOutOfBounds" VORN_TOPO " channel Normal face index 3 ith vert 0 \n"}},
        {"Fixed : Faces Deleted  1, 3"}}},
      {"UnspecifiedNormalIdBeyondTheNormals", {}},
      {"SpecifiedNormalsWithTooFewFaces",
       {{{3, -3, 3, 4, -1, "kNotEnoughMapFacesAllocated" VORN_TOPO " channel Normal count 3 needed 4 \n"}},
        {"Fixed : Channel Cleared :   Normal"}}},
      {"SelectionsOfTheWrongSize", {}},
      {"NonManifoldEdgeWithThreeFaces", {}},
      {"FanWithOneFlippedFace", {}},
      {"IsolatedVertices", {}},
      {"IsolatedVertexWithNaN", {}},
      {"EmptyMesh", {}},
  };
  return table;
}

#undef VORN_TOPO

}  // namespace vorn_test
