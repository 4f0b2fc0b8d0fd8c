// The host's legacy viewport window (GraphicsWindow) and the small records and
// functions of the legacy graphics library that go with it: hit regions, the
// window's hit record, marker types, colour kinds, render-mode, clip and
// feature numbers, the region helpers and the user-interface colour table.
//
// The library draws and hit-tests through the window's virtual operations
// only. SoftwareGraphicsWindow (software_window.h) implements them by really
// projecting and hit-testing, and records what was drawn.
//
// Screen coordinates. A window's screen positions (ProjectToScreen and the
// screen-space draws) are window pixels, x to the right, with y growing
// upwards unless the window answers FeatureScreenYDown; the depth (z) grows
// with the distance from the eye. Hit regions and cursors are always window
// pixels with y growing downwards (row 0 at the top), so callers flip a
// screen y to GetWindowHeight() - 1 - y before they compare it with a region
// when the window lacks FeatureScreenYDown.
#pragma once

#include <cstddef>
#include <type_traits>

#include "bitarray.h"
#include "interfaces.h"
#include "matrix3.h"
#include "point.h"
#include "tab.h"
#include "vorn_types.h"

class Mesh;
class Material;
struct Strip;
class HWTupleMesh;
class IHWSubMesh;

// ---------------------------------------------------------------------------
// Records exchanged with the window
// ---------------------------------------------------------------------------

// A screen rectangle in window pixels (y down): the damaged rectangle of a
// redraw and the bounds of a hit region. Inclusive on all four sides.
struct tagRECT {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};
using RECT = tagRECT;
static_assert(sizeof(RECT) == 16 && std::is_standard_layout_v<RECT>);

// HitRegion::type values.
constexpr int RegionPoint = 1;   // data: pt, with epsilon as the pick tolerance
constexpr int RegionRect = 2;    // data: rect
constexpr int RegionCircle = 4;  // data: circle
constexpr int RegionFence = 8;   // data: fence

// A point region's point in window pixels.
struct HitPoint {
  int x;
  int y;
};

// A circle region: centre and radius in window pixels.
struct HitCircle {
  int x;
  int y;
  int r;
};

// A fence region: a closed polygon of `count` points (window pixels), not
// owned by the region. Fewer than three points, or null points, enclose
// nothing.
struct HitFence {
  IPoint2* pts;
  int count;
};

// The region a hit test looks in, in window pixels with y down. The library
// saves and restores the record as 40 raw bytes, so its layout is fixed.
struct HitRegion {
  // The record's size in bytes by convention; nothing in the library reads it.
  int size = 40;
  // One of RegionPoint, RegionRect, RegionCircle, RegionFence; any other
  // value is a region nothing lies in.
  int type = 0;
  // Direction word of a region drag; only printed by diagnostics.
  int dir = 0;
  // Non-zero: a primitive that touches the region counts (crossing
  // selection); 0: it must lie wholly inside (window selection). Point
  // regions ignore it.
  int crossing = 0;
  // Pick tolerance in pixels of a point region.
  int epsilon = 0;
  // Keeps the region data on an 8-byte boundary.
  int reserved = 0;
  union {
    HitPoint pt;
    RECT rect = {0, 0, 0, 0};
    HitCircle circle;
    HitFence fence;
  };
};
static_assert(sizeof(HitRegion) == 40 && std::is_standard_layout_v<HitRegion> &&
              std::is_trivially_copyable_v<HitRegion>);
static_assert(offsetof(HitRegion, type) == 4 && offsetof(HitRegion, dir) == 8 &&
              offsetof(HitRegion, crossing) == 12 && offsetof(HitRegion, epsilon) == 16 &&
              offsetof(HitRegion, pt) == 24 && offsetof(HitRegion, fence) == 24);

// Filled by the window's Hit* primitives. The caller presets it (the default
// constructor does) and reads `hit` and, after a hit, `distance`.
struct WindowHitInfo {
  int hit = 0;                   // 0: missed
  DWORD reserved = 0xFFFFFFFFu;  // second word; not read by the library
  DWORD distance = 0xFFFFFFFFu;  // pixels from a point region; 0 for other regions
};

// The bounding screen rectangle of a region: a point grown by its epsilon on
// every side, a rectangle with its corners put in order, a circle's bounding
// square, a fence's point bounds. A region that encloses nothing (unknown
// type, a fence of fewer than three points) gives {0, 0, -1, -1}, a rectangle
// that no point lies in. Null `hr` gives that empty rectangle; null `rect`
// does nothing.
void getRegionRect(const HitRegion* hr, RECT* rect);

// Distance from the point (x, y) to the segment between the screen points a
// and b, each two ints {x, y}; the distance to a when a equals b. Computed
// in double precision, so no coordinate within the int range overflows.
// Null `a` or `b` answers infinity.
float distToSegment(int x, int y, const int* a, const int* b);

// ---------------------------------------------------------------------------
// Numbers of the window's operations
// ---------------------------------------------------------------------------

// SetColor kinds.
enum ColorType : int {
  ColorLine = 0,  // lines, markers and the outline of faces
  ColorFill = 1,  // filled faces drawn without lighting
};

// Marker shapes of DrawMarker, DrawWorldMarker, HitMarker and the marker
// batches. Any int is accepted; the library uses these.
enum MarkerType : int {
  MarkerHandle = 1,     // handle at the tip of a displayed normal
  MarkerTick = 2,       // vertex tick, and the shape a vertex is picked with
  MarkerDotFirst = 21,  // vertex dots: MarkerDotFirst + dot type 0..5
  MarkerDotLast = 26,
};

// Edge flags of polylines and segments.
constexpr int EdgeVisible = 1;
// An invisible edge is drawn and hit-tested only while the render limits have
// RenderAllEdges. Every value other than EdgeInvisible counts as visible.
constexpr int EdgeInvisible = 2;

// Render-mode and render-limit bits. GetRenderMode tells what the viewport
// draws; the limits are the rendering level that draws and picks lower or
// raise for a while (saving and restoring them).
constexpr DWORD RenderWire = 0x1;
constexpr DWORD RenderLit = 0x2;                   // lit shading: render normals are needed
constexpr DWORD RenderFaceted = 0x4;               // face normals instead of vertex normals
constexpr DWORD RenderTextured = 0x10;
constexpr DWORD RenderPerspectiveTextures = 0x40;  // with RenderTextured
constexpr DWORD RenderEdgedFaces = 0x80;
constexpr DWORD RenderBackCull = 0x100;            // back faces are not drawn
constexpr DWORD RenderTwoSided = 0x200;
constexpr DWORD RenderVertexColors = 0x400;
constexpr DWORD RenderLitVertexColors = 0x800;     // with RenderVertexColors and RenderLit
constexpr DWORD RenderPick = 0x1000;               // limits: pick mode, draws hit-test instead of lighting
constexpr DWORD RenderBox = 0x2000;                // objects are shown as their boxes
constexpr DWORD RenderAllEdges = 0x4000;           // invisible edges are drawn too
constexpr DWORD RenderVertexTicks = 0x8000;
constexpr DWORD RenderShadeSelectedFaces = 0x10000;
constexpr DWORD RenderAddVertexColors = 0x80000;   // lit vertex colours added, not multiplied
constexpr DWORD RenderEdgesOnly = 0x200000;
constexpr DWORD RenderConstantColor = 0x400000;

// Clip bits answered by the projections: the window planes a point lies
// beyond. Bits a primitive's points share put it wholly outside.
constexpr DWORD ClipLeft = 0x100;
constexpr DWORD ClipRight = 0x200;
constexpr DWORD ClipTop = 0x400;
constexpr DWORD ClipBottom = 0x800;
constexpr DWORD ClipHither = 0x1000;  // in front of the near plane or behind the eye
constexpr DWORD ClipYon = 0x2000;
constexpr DWORD ClipMask = 0x3F00;

// IsFeatureSupported numbers.
constexpr int FeatureTransform = 1;        // the window transforms world-space primitives itself
constexpr int FeatureStrips = 2;           // triangle strips
constexpr int FeatureWireStrips = 11;      // wire strips and edge lists
constexpr int FeatureScreenYDown = 12;     // screen y grows downwards, as in hit regions
constexpr int FeatureHardwareStrips = 13;  // whole strip lists through DrawHardwareStrips
constexpr int FeatureMeshArrays = 16;      // whole-mesh arrays through DrawMeshArrays

// Completion callback of the window's asynchronous draws: called once when
// the window no longer reads the data it was given.
using DrawDoneCallback = int (*)();

// One record of a marker batch (StartMarkerBatch / GetMarkerBuffer).
struct MarkerBufferRecord {
  Point3 pos;   // object-space position
  DWORD color;  // colour value from GetColourIndex
};

// ---------------------------------------------------------------------------
// GraphicsWindow
// ---------------------------------------------------------------------------

// The legacy viewport window. Positions handed to the world-space operations
// are in the space of the object being drawn; the window applies the
// object's transform (GetTransform) and its camera. Unless an operation says
// otherwise, point arrays hold `count` points, colour arrays (`rgb`) one
// colour per point or null for the current colour, and edge-flag arrays one
// flag per segment or null for all visible. Every operation runs on the
// drawing thread, except the projections, which several threads may call at
// once.
class GraphicsWindow : public InterfaceServer {
 public:
  ~GraphicsWindow() override = default;

  // --- Camera and window ---------------------------------------------------
  // The object-to-world transform of the object being drawn. Null: nothing.
  virtual void GetTransform(Matrix3* objectToWorld) = 0;
  // The projection (mat: camera space to homogeneous screen space, row
  // vectors), the camera-to-world transform, whether the camera is a
  // perspective one, and the near and far distances. Any output may be null.
  // The camera looks along its own -z axis.
  virtual void GetCameraMatrix(float mat[4][4], Matrix3* cameraToWorld, int* perspective, float* hither,
                               float* yon) = 0;
  // Non-zero when the object's transform and camera mirror, so that the
  // winding of a front face is reversed.
  virtual int IsWindingReversed() = 0;
  // Height of the window in pixels.
  virtual int GetWindowHeight() = 0;
  // Whether the window has the feature `feature` (Feature* numbers); 0 for
  // unknown numbers.
  virtual int IsFeatureSupported(int feature) = 0;

  // --- Materials and lighting ---------------------------------------------
  // Makes `mtl` (may be null) the current material, as record `index` of the
  // caller's material array.
  virtual void SetMaterial(Material* mtl, int index) = 0;
  // The current material, or null.
  virtual Material* GetMaterial() = 0;
  // The colour of an object-space point with normal `normal` under the
  // window's lights. All three must be non-null.
  virtual void LightVertex(const Point3* pos, const Point3* normal, Point3* colorOut) = 0;

  // --- Drawing state -------------------------------------------------------
  // Turns the depth offset of later primitives on or off; `factor` scales
  // their depth. `which` selects the offset (the library passes -1).
  virtual void SetDepthOffset(int which, int on, float factor) = 0;
  // How many faces or entries a drawing loop advances per step while the
  // view is moving; at least 1 for a window that thins nothing.
  virtual int GetSkipCount() = 0;
  virtual void SetRenderLimits(DWORD limits) = 0;
  virtual DWORD GetRenderLimits() = 0;
  virtual DWORD GetRenderMode() = 0;
  // The most vertices one strip draw takes.
  virtual int GetZorStripLength() = 0;
  // Bracket a run of triangle draws; state changes go between an
  // EndTriangles and the next StartTriangles.
  virtual void StartTriangles() = 0;
  virtual void EndTriangles() = 0;

  // --- Projection (thread-safe) --------------------------------------------
  // The screen position (x, y, depth) of the object-space point `in`, rounded
  // to ints; answers its clip bits (ClipMask). Both must be non-null.
  virtual DWORD ProjectToScreen(const Point3* in, IPoint3* out) = 0;
  // The same projection as ProjectToScreen.
  virtual DWORD ProjectToScreenInt(const Point3* in, IPoint3* out) = 0;
  // The same projection without rounding.
  virtual DWORD ProjectToScreenFloat(const Point3* in, Point3* out) = 0;

  // --- Colours -------------------------------------------------------------
  // Sets the current line or fill colour.
  virtual void SetColor(ColorType kind, const Point3& rgb) = 0;
  void SetColor(ColorType kind, float r, float g, float b) { SetColor(kind, Point3(r, g, b)); }

  // --- Screen-space primitives ---------------------------------------------
  virtual void DrawMarker(const IPoint3* pos, MarkerType type) = 0;
  // A polyline through screen points; closed joins the last point to the
  // first.
  virtual void DrawScreenPolyline(int count, const IPoint3* pts, const Point3* rgb, int closed,
                                  const int* edgeFlags) = 0;
  // A filled polygon with `uvwCount` textures' coordinates (`count` per
  // texture, textures one after the other; may be null).
  virtual void DrawScreenPolygon(int count, const IPoint3* pts, const Point3* rgb, const Point3* uvw,
                                 int uvwCount) = 0;
  // A triangle strip in screen space with `stages` texture stages of
  // coordinates (`count` per stage, stage after stage; may be null).
  virtual void DrawScreenStrip(int count, const IPoint3* pts, const Point3* rgb, const Point3* uvw,
                               int stages) = 0;

  // --- World-space primitives ----------------------------------------------
  // Triangles: pts, normals and colours hold three entries; uvws three per
  // texture (null for none); edgeFlags three flags (a fourth, 0, may follow).
  virtual void DrawTriangleColoured(const Point3* pts, const Point3* rgb) = 0;
  virtual void DrawTriangleLit(const Point3* pts, const Point3* normals, const Point3* uvw, int uvwCount) = 0;
  virtual void DrawTriangleLitColoured(const Point3* pts, const Point3* normals, const Point3* rgb) = 0;
  virtual void DrawTriangleLitColouredMapped(const Point3* pts, const Point3* normals, const Point3* rgb,
                                             const Point3* uvw, int uvwCount) = 0;
  virtual void DrawWireTriangle(const Point3* pts, const int* edgeFlags) = 0;
  virtual void DrawWireTriangleLit(const Point3* pts, const Point3* normals, const int* edgeFlags) = 0;
  // A filled polygon with colours already lit.
  virtual void DrawLitTriangle(int count, const Point3* pts, const Point3* rgb, const Point3* uvw,
                               int uvwCount) = 0;
  // A triangle strip; normals and uvw (laid out as for DrawScreenStrip) may
  // be null.
  virtual void DrawTriStrip(int count, const Point3* pts, const Point3* normals, const Point3* uvw,
                            int stages) = 0;

  // --- Markers and world polylines ------------------------------------------
  // Bracket a run of DrawWorldMarker calls.
  virtual void StartMarkers() = 0;
  virtual void DrawWorldMarker(const Point3* pos, MarkerType type) = 0;
  virtual void EndMarkers() = 0;
  // A polyline through object-space points.
  virtual void DrawPolyline(int count, const Point3* pts, const Point3* rgb, int closed, const int* edgeFlags) = 0;

  // --- Segments -------------------------------------------------------------
  // A batch of unconnected segments: each AddSegment takes two object-space
  // points and an edge flag.
  virtual void BeginSegments() = 0;
  virtual void AddSegment(const Point3* pts, int edgeFlag) = 0;
  virtual void EndSegments() = 0;

  // --- Marker batches --------------------------------------------------------
  // Buffered markers: StartMarkerBatch, then fill GetMarkerBuffer() with up
  // to GetMarkerBufferSize() records, ReleaseMarkerBuffer, DrawMarkerBuffer
  // of the number filled. GetMarkerBuffer answers null when the window does
  // not buffer.
  virtual void StartMarkerBatch(MarkerType type) = 0;
  virtual int GetMarkerBufferSize() = 0;
  virtual MarkerBufferRecord* GetMarkerBuffer() = 0;
  // The colour value of `rgb` for marker records.
  virtual DWORD GetColourIndex(const Point3* rgb) = 0;
  virtual void ReleaseMarkerBuffer() = 0;
  virtual void DrawMarkerBuffer(int count) = 0;

  // --- Whole meshes and device meshes --------------------------------------
  // The faces of a mesh as 4 DWORDs each {corner 0, corner 1, corner 2, face
  // flags}; `done` (may be null) is called once when the window no longer
  // reads the arrays.
  virtual void DrawMeshArrays(int numVerts, const Point3* verts, int numFaces, const DWORD* faces,
                              DWORD dispFlags, BitArray* faceSel, BitArray* edgeSel, int numMat, Material* mtls,
                              DrawDoneCallback done) = 0;
  // The data the next DrawHardwareStrips of `mesh` reads.
  virtual void SetHardwareStripData(Mesh* mesh, int numVerts, const Point3* verts, int numNormals,
                                    const Point3* normals, int texCount, int numMap1Verts, const Point3* map1Verts,
                                    int numMat, Material* mtls) = 0;
  // Draws `count` strips of the list; `done` (may be null) is called once.
  virtual void DrawHardwareStrips(Mesh* mesh, int count, Tab<Strip*>* strips, DrawDoneCallback done) = 0;
  // The device mesh of a tuple mesh, or null when the window makes none.
  virtual IHWSubMesh* CreateTupleDeviceMesh(HWTupleMesh* mesh) = 0;
  virtual void DrawTupleMesh(HWTupleMesh* mesh) = 0;

  // --- Hit testing ----------------------------------------------------------
  // While the render limits have RenderPick and a region is set, the drawing
  // primitives test themselves against the region instead of being seen: a
  // primitive that hits sets the hit flag and lowers the hit distance. The
  // flag and distance accumulate until ClearHit.
  // The region to test against; null removes it. The window keeps the
  // pointer, so the region must live while it is set.
  virtual void SetHitRegion(HitRegion* region) = 0;
  // Hit flag 0 and hit distance 0xFFFFFFFF.
  virtual void ClearHit() = 0;
  virtual int GetHit() = 0;
  virtual void SetHit(int hit) = 0;
  virtual DWORD GetHitDistance() = 0;
  virtual void SetHitDistance(DWORD dist) = 0;
  // Explicit pick primitives: test one primitive against the region and fill
  // `info` (null: nothing); they change neither the hit flag nor the hit
  // distance of the window.
  virtual void HitMarker(const IPoint3* pos, MarkerType type, WindowHitInfo* info) = 0;
  virtual void HitPolyline(int count, const Point3* pts, int closed, const int* edgeFlags, WindowHitInfo* info) = 0;
  virtual void HitScreenPolyline(int count, const IPoint3* pts, int closed, const int* edgeFlags,
                                 WindowHitInfo* info) = 0;
  virtual void HitPolygon(int count, const Point3* pts, WindowHitInfo* info) = 0;
  virtual void HitScreenPolygon(int count, const IPoint3* pts, WindowHitInfo* info) = 0;
};

// ---------------------------------------------------------------------------
// User-interface colours
// ---------------------------------------------------------------------------

// Ids of the colours the library asks for.
constexpr int UIColorWire = 0;             // unselected edges; the tip of drawn normals
constexpr int UIColorSelection = 1;        // selected elements
constexpr int UIColorBackTint = 41;        // mixed into colours of back-facing elements
constexpr int UIColorGhostBefore = 45;     // ghosted wire, frames before
constexpr int UIColorGhostAfter = 46;      // ghosted wire, frames after
constexpr int UIColorVertexTicks = 65;     // unselected vertex ticks; soft-selection weight 0
constexpr int UIColorSoftSelectFull = 90;  // soft-selection weight 1
constexpr int UIColorSoftSelectHalf = 91;  // soft-selection weight 0.5
constexpr int UIColorSoftSelectNone = 92;  // start of the soft-selection blend
constexpr int UIColorBackEdges = 105;      // back-facing edges under selection display
constexpr int UIColorBackTicks = 106;      // back-facing vertex ticks
constexpr int UIColorNormals = 110;        // displayed normals
constexpr int UIColorSpecifiedNormals = 111;
constexpr int UIColorExplicitNormals = 112;
// Ids 0 .. UIColorCount - 1 exist.
constexpr int UIColorCount = 256;

// The colour `id`. The ids above start with distinct defaults; every other
// id starts black. An id outside [0, UIColorCount) answers black.
// Thread-safe; a read that races a SetUIColor may see some components of the
// old colour and some of the new.
Point3 GetUIColor(int id);
// Sets colour `id`; an id outside [0, UIColorCount) does nothing.
void SetUIColor(int id, const Point3& rgb);
// Restores every colour to its default.
void ResetUIColors();
