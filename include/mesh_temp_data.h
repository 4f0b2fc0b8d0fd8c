// Cached editing data of one mesh (MeshTempData) and the slide directions
// and limits of a chamfer (MeshChamferData).
//
// MeshTempData builds each item on first request from the mesh it is bound
// to and keeps it until the caller invalidates it: it never watches the
// mesh. After every change the caller calls Invalidate with the channel bits
// of what changed (the bits MeshDelta::PartsChanged answers). Returned
// pointers stay owned by the MeshTempData and are valid until the item is
// invalidated or freed. Apart from SelectionDist, which recomputes for a
// larger falloff, and the cluster items, which are rebuilt when asked for
// another kind of cluster (see "Selection levels"), a getter answers the
// cached item whatever its arguments: arguments only shape a first build.
// Without a mesh (the default constructor) every getter but ChamferData
// answers null.
//
// Selection levels: the argument `sl` takes Mesh::selLevel values. MESH_EDGE
// (8) means the clusters of the edge selection, MESH_OBJECT (1) and
// MESH_VERTEX (2) mean no clusters (the cluster getters answer null), every
// other value the clusters of the face selection. The vertex clusters, the
// cluster normals and centres and the cluster distances remember whether
// they were built from edge or from face clusters, and are rebuilt from the
// kind asked for when it differs.
//
// Element access to mis-sized tables (an edge-direction table shorter than
// three entries per face, a stale cache after an unreported change of the
// mesh) throws VornSDK::Util::TabOutOfRangeException.
#pragma once

#include "adjacency.h"
#include "face_clusters.h"
#include "interfaces.h"
#include "matrix3.h"
#include "point.h"
#include "tab.h"
#include "vorn_types.h"

class Mesh;

class MeshChamferData {
 public:
  MeshChamferData() = default;
  // Frees every table.
  ~MeshChamferData();
  MeshChamferData(const MeshChamferData&) = delete;
  MeshChamferData& operator=(const MeshChamferData&) = delete;

  // Sizes the vertex tables to the mesh's vertices (setNumVerts (numVerts,
  // true, 0)) and makes one direction table per regular map channel (`mdir`
  // replaced, null without map channels); every supported channel from -2
  // up with map vertices gets one (0, 0, 0) direction per map vertex. Other
  // channels' tables stay as they are.
  void InitToMesh(const Mesh& mesh);
  // Gives `vdir` and `vmax` `count` entries (a negative count is 0). When
  // growing by less than `reserveExtra`, room for old + reserveExtra
  // entries is made. Limits from the old count (with `keep`) or from 0
  // (without) are set to 0; new directions are (0, 0, 0), kept ones stay.
  void setNumVerts(int count, bool keep = true, int reserveExtra = 0);
  // The direction table of map channel `mapChannel`: hmdir[-1 - mapChannel]
  // for -1 and -2, mdir[mapChannel] for the regular channels InitToMesh made
  // tables for. Any other channel throws VornSDK::Util::TabOutOfRangeException.
  Tab<Point3>& MDir(int mapChannel);
  // The number of regular channels `mdir` holds tables for.
  int NumMapDirs() const { return numMapDirs_; }

  // Slide directions of the map vertices of the hidden maps: map -1 at
  // index 0, map -2 at index 1.
  Tab<Point3> hmdir[2];
  // Per vertex: the slide direction and the slide limit.
  Tab<Point3> vdir;
  Tab<float> vmax;
  // One direction table per regular map channel (array-new), or null.
  Tab<Point3>* mdir = nullptr;

 private:
  int numMapDirs_ = 0;
};

// Writes the chamfer data to the debug output: the vertex count, every
// vertex with a direction other than (0, 0, 0) and a limit other than 0,
// then, for each map channel from -2 to numMaps - 1 that has a non-empty
// table, its map vertices with a direction other than (0, 0, 0). Channels the
// data holds no table for are left out.
void MeshChamferDataDebugPrint(MeshChamferData& data, int numMaps);

class MeshTempData : public BaseInterfaceServer {
 public:
  // Bound to no mesh, or to `mesh` (not owned) for life. Nothing is built.
  MeshTempData() = default;
  explicit MeshTempData(Mesh* mesh) : mesh(mesh) {}
  // freeAll.
  ~MeshTempData() override;

  // The edge adjacency of the mesh (keepAllocs 0).
  AdjEdgeList* AdjEList();
  // The face adjacency, from AdjEList.
  AdjFaceList* AdjFList();
  // The clusters of the mesh's face selection.
  FaceClusterList* FaceClusters();
  // The clusters of the mesh's edge selection.
  EdgeClusterList* EdgeClusters();
  // Per vertex: its cluster (MakeVertCluster of the edge or face clusters)
  // or UNDEFINED.
  Tab<DWORD>* VertexClusters(DWORD sl);
  // Per cluster: the unit normal sum and the centre (GetNormalsCenters of
  // the edge or face clusters). Both tables are built together.
  Tab<Point3>* ClusterNormals(DWORD sl);
  Tab<Point3>* ClusterCenters(DWORD sl);
  // The frame of cluster `cluster` from the cached normals and centres
  // (MatrixFromNormal of the unit normal, translated to the centre); the
  // identity when they are not both built or there is no such cluster.
  // Builds nothing.
  Matrix3 ClusterTM(int cluster);
  // Per vertex: the angle-weighted normal (AverageVertexNormals).
  Tab<Point3>* VertexNormals();
  // The distance of every vertex to cluster `cluster` (ClustDistances,
  // along at most edgeSteps edges when useEdgeDist is non-zero, else
  // straight-line); built for every cluster at once. Null when the level
  // has no clusters or there is no such cluster.
  Tab<float>* ClusterDist(DWORD sl, int cluster, int useEdgeDist, int edgeSteps);
  // The distance of every vertex to the vertices the selection level
  // implies (Mesh::VertexTempSel): along at most edgeSteps edges with
  // useEdgeDist, else straight-line within `falloff`. Rebuilt when asked for
  // a larger falloff than any asked for before; vertices without a
  // distance read as that largest falloff.
  Tab<float>* SelectionDist(int useEdgeDist, int edgeSteps, float falloff);
  // Per vertex: the soft-selection weight, 1 for the implied vertices, else
  // AffectRegionFunction (distance, falloff, s1, s2) within the falloff and
  // 0 beyond it; with ignoreBackfacing also 0 for vertices whose normal
  // points away from the mean normal of the implied vertices.
  Tab<float>* VSWeight(int useEdgeDist, int edgeSteps, int ignoreBackfacing, float falloff, float s1, float s2);
  // Per vertex: the direction faces are extruded in. extrusionType 1: the
  // normal of the vertex's face cluster ((0, 0, 0) outside every cluster);
  // any other type: the vertex normal. Shares its cache with EdgeExtDir.
  Tab<Point3>* FaceExtDir(int extrusionType);
  // Per vertex: the direction edges are extruded in, from `edgeDirs` (one
  // direction per face-edge id, 3 x numFaces entries), which is first
  // smoothed in place: the two sides of every edge between two faces get
  // half the unit sum of their directions (where the two nearly cancel, the
  // sum of their cross products with the edge). extrusionType 1: the unit
  // sum over each edge cluster, per vertex of the cluster; any other type:
  // per vertex the unit sum of the selected face edges at it. Null when
  // edgeDirs is null or empty or the mesh has no edges. Shares its cache
  // with FaceExtDir.
  Tab<Point3>* EdgeExtDir(Tab<Point3>* edgeDirs, int extrusionType);
  // Per vertex: the direction the border of the face selection moves in
  // when outlined. extrusionType 1: the outline vectors of the face
  // clusters (GetOutlineVectors); any other type: the miter of the
  // in-plane perpendiculars of the border edges at the vertex, pointing out
  // of the selection ((0, 0, 0) for a vertex on no border, and for every
  // vertex of a mesh without edges). Null for a mesh without faces.
  Tab<Point3>* OutlineDir(int extrusionType);
  // The chamfer data, created empty on first request (also without a mesh).
  MeshChamferData* ChamferData();

  // Frees what depends on the channel bits in `partsChanged`:
  //   topology or selection                          face and edge clusters
  //   topology, selection or selection level         vertex clusters
  //   topology, geometry, selection or sel. level    cluster normals and
  //                                                  centres, all distances
  //                                                  and weights
  //   topology or geometry                           vertex normals
  //   topology                                       both adjacency lists
  // The extrusion and outline directions and the chamfer data are freed only
  // by freeBevelInfo and freeChamferData.
  void Invalidate(DWORD partsChanged);
  // Frees the cluster and selection distances and the weights.
  void InvalidateDistances();
  // Frees the weights.
  void InvalidateAffectRegion();
  // Frees every cluster distance table and the table of them.
  void freeClusterDist();
  // Frees the extrusion and outline directions.
  void freeBevelInfo();
  // Frees the chamfer data.
  void freeChamferData();
  // Frees everything.
  void freeAll();

  // The caches, each null until built.
  AdjEdgeList* edgeListCache = nullptr;
  AdjFaceList* faceAdjCache = nullptr;
  EdgeClusterList* edgeClusterCache = nullptr;
  FaceClusterList* faceClusterCache = nullptr;
  Tab<DWORD>* vertexClusterCache = nullptr;
  Tab<Point3>* clusterNormalCache = nullptr;
  Tab<Point3>* clusterCenterCache = nullptr;
  Tab<Point3>* vertexNormalCache = nullptr;
  Tab<Tab<float>*>* clusterDistCache = nullptr;
  Tab<float>* selectionDistCache = nullptr;
  Tab<float>* weightCache = nullptr;
  MeshChamferData* chamferDataCache = nullptr;
  Tab<Point3>* extrusionDirCache = nullptr;  // FaceExtDir and EdgeExtDir
  Tab<Point3>* outlineDirCache = nullptr;
  // The bound mesh (not owned), or null.
  Mesh* mesh = nullptr;
  // The largest falloff selectionDistCache is valid for; -1.0 when none.
  float cachedFalloff = -1.0f;

 private:
  // The cluster kind (MESH_EDGE or MESH_FACE) each cluster item was built
  // from; 0 while it is not built.
  int vertexClusterKind_ = 0;
  int clusterNormalKind_ = 0;
  int clusterDistKind_ = 0;
};
