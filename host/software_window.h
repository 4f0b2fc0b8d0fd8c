// SoftwareGraphicsWindow: a GraphicsWindow that really projects, really
// hit-tests and records every call, so that tests and the demo can check what
// the library drew (positions and colours), not only how often it called.
//
// It draws no pixels. What it keeps per call is described by WindowCall.
//
// Camera model. Points given to the window are in object space; the object's
// transform (SetTransform) takes them to world space and the view transform
// (SetViewTransform) to camera space, where the camera sits at the origin and
// looks along -z with x to the right and y up. A camera-space point c at
// distance d = -c.z is mapped to window pixels (y down) by
//   perspective:  x = W/2 + f * c.x / d,  y = H/2 - f * c.y / d,
//                 f = (W/2) / tan(fov/2)
//   orthographic: x = W/2 + s * c.x,      y = H/2 - s * c.y
// (W, H the window size, s the pixels per unit). Screen positions are these
// values, with y turned to H - 1 - y unless FeatureScreenYDown is on (it is
// off by default). The depth is 0 at the near plane and kDepthScale at the far
// plane: perspective kDepthScale * yon (d - hither) / (d (yon - hither)),
// orthographic kDepthScale * (d - hither) / (yon - hither).
//
// Clip bits: ClipLeft x < 0, ClipRight x > W - 1, ClipTop y < 0, ClipBottom
// y > H - 1 (y down), ClipHither d < hither, ClipYon d > yon. For a point
// behind a perspective eye the four side bits come from the planes through
// the eye, so points behind it still share bits the way the frustum's
// half-spaces do; their positions are far off-screen but finite.
//
// Hit testing. A primitive is turned into window pixels with y down (world
// primitives are clipped at the near plane first) and tested against the
// region: a point region hits what comes within `epsilon` pixels, at that
// distance rounded to the nearest pixel (0 inside a filled polygon); a
// crossing rectangle, circle or fence hits what touches it and a window one
// what lies wholly inside it (and wholly in front of the near plane), at
// distance 0. Markers are tested as points. Invisible edges (EdgeInvisible)
// count only while the render limits have RenderAllEdges.
#pragma once

#include <vector>

#include "graphics_window.h"

// The window operation a WindowCall records.
enum class WindowOp : int {
  SetMaterial,       // ptr = the material, a = its index
  SetDepthOffset,    // a = which, b = on, factor
  SetRenderLimits,   // word = the limits
  StartTriangles,
  EndTriangles,
  SetColor,          // a = ColorType, color
  DrawMarker,        // a = MarkerType
  DrawScreenPolyline,
  DrawScreenPolygon,  // a = uvwCount
  DrawScreenStrip,    // a = stages
  DrawTriangleColoured,
  DrawTriangleLit,                // a = uvwCount
  DrawTriangleLitColoured,
  DrawTriangleLitColouredMapped,  // a = uvwCount
  DrawWireTriangle,
  DrawWireTriangleLit,
  DrawLitTriangle,   // a = uvwCount
  DrawTriStrip,      // a = stages
  StartMarkers,
  DrawWorldMarker,   // a = MarkerType
  EndMarkers,
  DrawPolyline,
  StartMarkerBatch,  // a = MarkerType
  ReleaseMarkerBuffer,
  DrawMarkerBuffer,  // a = MarkerType of the batch; world, screen and colors per marker
  BeginSegments,
  AddSegment,        // a = the edge flag
  EndSegments,
  DrawMeshArrays,    // a = numVerts, b = numFaces, word = dispFlags, ptr = the faces
  SetHardwareStripData,  // a = numVerts, b = numMat, ptr = the mesh
  DrawHardwareStrips,    // a = count, ptr = the mesh
  CreateTupleDeviceMesh,  // ptr = the tuple mesh
  DrawTupleMesh,          // ptr = the tuple mesh
  SetHitRegion,      // ptr = the region
  ClearHit,
  SetHit,            // a = the flag
  SetHitDistance,    // word = the distance
  HitMarker,         // a = MarkerType
  HitPolyline,
  HitScreenPolyline,
  HitPolygon,
  HitScreenPolygon,
};

// One recorded call, with the window's state at the time.
struct WindowCall {
  WindowOp op = WindowOp::ClearHit;

  // The points of a primitive, in the order given.
  std::vector<Point3> world;    // object-space points of a world-space primitive; empty for screen-space ones
  std::vector<Point3> screen;   // screen positions (x, y, depth): projected (unrounded) or as given
  std::vector<Point3> colors;   // per-point colours passed; empty when none
  std::vector<Point3> normals;  // per-point normals passed; empty when none
  std::vector<Point3> uvw;      // texture coordinates passed, `count` per texture or stage, one after another
  std::vector<int> edgeFlags;   // one flag per segment as read; empty when none were passed
  int closed = 0;

  // Arguments of state calls and counts (see WindowOp).
  int a = 0;
  int b = 0;
  DWORD word = 0;
  float factor = 0.0f;
  Point3 color;
  const void* ptr = nullptr;

  // The window's state when the call was made.
  Point3 lineColor;
  Point3 fillColor;
  DWORD renderLimits = 0;
  Material* material = nullptr;
  int materialIndex = 0;

  // Hit testing: whether the primitive was tested against the region (a
  // pick-mode draw or a Hit* call), its answer and its distance.
  bool tested = false;
  bool hit = false;
  DWORD hitDistance = 0xFFFFFFFFu;
};

class SoftwareGraphicsWindow : public GraphicsWindow {
 public:
  // Depth of a point on the far plane.
  static constexpr float kDepthScale = 16777215.0f;

  // A window of width x height pixels (each at least 1) with the identity
  // object and view transforms and a perspective camera of 90 degrees
  // between hither 1 and yon 1000. Features: FeatureTransform only. Render
  // limits 0, skip count 1, strip length 100, marker buffer of 256 records.
  explicit SoftwareGraphicsWindow(int width = 640, int height = 480);
  ~SoftwareGraphicsWindow() override;

  // --- Set-up (not part of GraphicsWindow) ----------------------------------
  // Window size in pixels; values below 1 count as 1.
  void SetWindowSize(int width, int height);
  int GetWindowWidth() const { return width_; }
  // The object's transform (object to world).
  void SetTransform(const Matrix3& objectToWorld);
  // The view transform (world to camera). Its inverse is the camera-to-world
  // matrix of GetCameraMatrix.
  void SetViewTransform(const Matrix3& worldToCamera);
  // A perspective camera with a horizontal field of view `fov` (radians,
  // clamped to (0, pi)) and near and far distances (hither > 0; yon > hither,
  // else yon = hither + 1).
  void SetPerspective(float fov, float hither, float yon);
  // An orthographic camera with `pixelsPerUnit` (> 0, else 1) and near and
  // far distances along -z (yon > hither, else yon = hither + 1).
  void SetOrthographic(float pixelsPerUnit, float hither, float yon);
  // Turns a feature on or off; FeatureScreenYDown also flips the screen y.
  void SetFeatureSupported(int feature, bool on);
  void SetSkipCount(int skip) { skip_ = skip; }
  void SetZorStripLength(int n) { stripLength_ = n; }
  // Marker buffer size in records; 0 makes GetMarkerBuffer answer null.
  void SetMarkerBufferSize(int n);
  // The colour LightVertex scales (white by default).
  void SetLightColor(const Point3& rgb) { lightColor_ = rgb; }
  // Makes GetInterface(id) answer `iface` (not owned; null removes the id).
  void SetInterface(Interface_ID id, BaseInterface* iface);

  // --- What was recorded ----------------------------------------------------
  const std::vector<WindowCall>& Calls() const { return calls_; }
  // Number of recorded calls of `op`.
  int CountOf(WindowOp op) const;
  // The recorded calls of `op`, in call order.
  std::vector<const WindowCall*> CallsOf(WindowOp op) const;
  // Forgets the recorded calls (the window's state stays).
  void ClearCalls() { calls_.clear(); }
  Point3 GetLineColor() const { return lineColor_; }
  Point3 GetFillColor() const { return fillColor_; }
  bool IsDepthOffsetOn() const { return depthOffsetOn_; }
  HitRegion* GetHitRegion() const { return region_; }

  // --- GraphicsWindow --------------------------------------------------------
  using GraphicsWindow::SetColor;
  // Answers what SetInterface gave for the id, else null.
  BaseInterface* GetInterface(Interface_ID id) override;

  void GetTransform(Matrix3* objectToWorld) override;
  void GetCameraMatrix(float mat[4][4], Matrix3* cameraToWorld, int* perspective, float* hither,
                       float* yon) override;
  // Non-zero when the object-to-camera transform mirrors.
  int IsWindingReversed() override;
  int GetWindowHeight() override;
  int IsFeatureSupported(int feature) override;

  void SetMaterial(Material* mtl, int index) override;
  Material* GetMaterial() override;
  // A headlight: the light colour times max(0, n . v), with n the normalised
  // normal and v the unit vector from the point to the eye (orthographic:
  // towards the viewer), both in object space. The material is not read.
  void LightVertex(const Point3* pos, const Point3* normal, Point3* colorOut) override;

  void SetDepthOffset(int which, int on, float factor) override;
  int GetSkipCount() override;
  void SetRenderLimits(DWORD limits) override;
  DWORD GetRenderLimits() override;
  // The render-limits word: this window draws exactly at its limits.
  DWORD GetRenderMode() override;
  int GetZorStripLength() override;
  void StartTriangles() override;
  void EndTriangles() override;

  DWORD ProjectToScreen(const Point3* in, IPoint3* out) override;
  DWORD ProjectToScreenInt(const Point3* in, IPoint3* out) override;
  DWORD ProjectToScreenFloat(const Point3* in, Point3* out) override;

  void SetColor(ColorType kind, const Point3& rgb) override;

  void DrawMarker(const IPoint3* pos, MarkerType type) override;
  void DrawScreenPolyline(int count, const IPoint3* pts, const Point3* rgb, int closed,
                          const int* edgeFlags) override;
  void DrawScreenPolygon(int count, const IPoint3* pts, const Point3* rgb, const Point3* uvw,
                         int uvwCount) override;
  void DrawScreenStrip(int count, const IPoint3* pts, const Point3* rgb, const Point3* uvw, int stages) override;

  void DrawTriangleColoured(const Point3* pts, const Point3* rgb) override;
  void DrawTriangleLit(const Point3* pts, const Point3* normals, const Point3* uvw, int uvwCount) override;
  void DrawTriangleLitColoured(const Point3* pts, const Point3* normals, const Point3* rgb) override;
  void DrawTriangleLitColouredMapped(const Point3* pts, const Point3* normals, const Point3* rgb,
                                     const Point3* uvw, int uvwCount) override;
  void DrawWireTriangle(const Point3* pts, const int* edgeFlags) override;
  void DrawWireTriangleLit(const Point3* pts, const Point3* normals, const int* edgeFlags) override;
  void DrawLitTriangle(int count, const Point3* pts, const Point3* rgb, const Point3* uvw, int uvwCount) override;
  void DrawTriStrip(int count, const Point3* pts, const Point3* normals, const Point3* uvw, int stages) override;

  void StartMarkers() override;
  void DrawWorldMarker(const Point3* pos, MarkerType type) override;
  void EndMarkers() override;
  void DrawPolyline(int count, const Point3* pts, const Point3* rgb, int closed, const int* edgeFlags) override;
  void StartMarkerBatch(MarkerType type) override;
  int GetMarkerBufferSize() override;
  MarkerBufferRecord* GetMarkerBuffer() override;
  // 0x00RRGGBB, each channel clamped to [0, 1] and rounded to 8 bits.
  DWORD GetColourIndex(const Point3* rgb) override;
  void ReleaseMarkerBuffer() override;
  // Draws the first `count` records of the buffer (clamped to its size) as
  // markers of the batch's type, each tested in pick mode like DrawWorldMarker.
  void DrawMarkerBuffer(int count) override;

  void BeginSegments() override;
  void AddSegment(const Point3* pts, int edgeFlag) override;
  void EndSegments() override;

  // The whole-mesh draws are recorded (not hit-tested) and call `done` once,
  // before they return.
  void DrawMeshArrays(int numVerts, const Point3* verts, int numFaces, const DWORD* faces, DWORD dispFlags,
                      BitArray* faceSel, BitArray* edgeSel, int numMat, Material* mtls,
                      DrawDoneCallback done) override;
  void SetHardwareStripData(Mesh* mesh, int numVerts, const Point3* verts, int numNormals, const Point3* normals,
                            int texCount, int numMap1Verts, const Point3* map1Verts, int numMat,
                            Material* mtls) override;
  void DrawHardwareStrips(Mesh* mesh, int count, Tab<Strip*>* strips, DrawDoneCallback done) override;
  // Recorded; this window makes no device meshes (answers null).
  IHWSubMesh* CreateTupleDeviceMesh(HWTupleMesh* mesh) override;
  void DrawTupleMesh(HWTupleMesh* mesh) override;

  void SetHitRegion(HitRegion* region) override;
  void ClearHit() override;
  int GetHit() override;
  void SetHit(int hit) override;
  DWORD GetHitDistance() override;
  void SetHitDistance(DWORD dist) override;
  void HitMarker(const IPoint3* pos, MarkerType type, WindowHitInfo* info) override;
  void HitPolyline(int count, const Point3* pts, int closed, const int* edgeFlags, WindowHitInfo* info) override;
  void HitScreenPolyline(int count, const IPoint3* pts, int closed, const int* edgeFlags,
                         WindowHitInfo* info) override;
  void HitPolygon(int count, const Point3* pts, WindowHitInfo* info) override;
  void HitScreenPolygon(int count, const IPoint3* pts, WindowHitInfo* info) override;

 private:
  struct Vec2 {
    double x;
    double y;
  };
  // A primitive in region pixels (y down), ready for the region test.
  struct Shape {
    enum Kind { kPoints, kSegments, kPolygon } kind = kPoints;
    std::vector<Vec2> pts;   // kPoints: the points; kPolygon: the corners
    std::vector<Vec2> segs;  // kSegments: two per segment
    bool whole = true;       // nothing was clipped away at the near plane
  };
  struct HitAnswer {
    bool hit = false;
    DWORD distance = 0xFFFFFFFFu;
  };

  void UpdateTransforms();
  // Camera-space position of an object-space point.
  Point3 ToCamera(const Point3& p) const;
  // Window pixels (y down, unrounded) and clip bits of a camera-space point.
  DWORD CameraToPixels(const Point3& c, double* x, double* y, double* depth) const;
  bool ScreenYDown() const { return (features_ >> FeatureScreenYDown) & 1u; }
  // Screen y (window convention) of a pixel row, and back.
  double PixelYToScreen(double y) const;
  double ScreenYToPixel(double y) const;

  WindowCall& Record(WindowOp op);
  void RecordWorld(WindowCall& call, int count, const Point3* pts);
  void RecordScreen(WindowCall& call, int count, const IPoint3* pts);
  static void CopyPoints(std::vector<Point3>& out, int count, const Point3* pts);

  // Builders of scratch_: the segments of a polyline and the corners of a
  // polygon, world-space (clipped at the near plane) or screen-space.
  void ShapeWorldPolyline(int count, const Point3* pts, int closed, const int* edgeFlags);
  void ShapeScreenPolyline(int count, const IPoint3* pts, int closed, const int* edgeFlags);
  void ShapeWorldPolygon(int count, const Point3* pts);
  void ShapeScreenPolygon(int count, const IPoint3* pts);
  void ShapeWorldPoint(const Point3& p);
  void ShapeScreenPoint(const IPoint3& p);
  bool SegmentShown(const int* edgeFlags, int i) const;
  Vec2 CameraPointToPixel(const Point3& c) const;

  // Shared bodies of the draws: record, then in pick mode test.
  static void RecordEdgeFlags(WindowCall& call, int count, int closed, const int* edgeFlags);
  void DrawWorldLines(WindowOp op, int count, const Point3* pts, const Point3* rgb, const Point3* normals,
                      int closed, const int* edgeFlags);
  void DrawWorldFilled(WindowOp op, int count, const Point3* pts, const Point3* rgb, const Point3* normals,
                       const Point3* uvw, int uvwCount);
  // Pick test of a strip given by world or by screen points.
  void PickStrip(WindowCall& call, int count, const Point3* world, const IPoint3* screen);

  // Tests scratch_ against the region.
  HitAnswer TestShape() const;
  // Marks `call` with the answer and adds a hit to the window's hit state.
  void Accumulate(WindowCall& call, const HitAnswer& a);
  // Pick-mode test of scratch_ (the caller checked PickMode()).
  void PickTest(WindowCall& call);
  bool PickMode() const { return region_ != nullptr && (limits_ & RenderPick) != 0; }
  void Answer(WindowCall& call, WindowHitInfo* info);

  int width_ = 640;
  int height_ = 480;
  Matrix3 objectToWorld_;
  Matrix3 worldToCamera_;
  Matrix3 objectToCamera_;
  Point3 eyeInObject_;
  Point3 viewerDirInObject_;
  bool perspective_ = true;
  float fov_ = 1.5707964f;
  float focal_ = 320.0f;
  float pixelsPerUnit_ = 1.0f;
  float hither_ = 1.0f;
  float yon_ = 1000.0f;
  unsigned features_ = 0;  // bit n set: feature n (n < 32)

  DWORD limits_ = 0;
  int skip_ = 1;
  int stripLength_ = 100;
  Point3 lineColor_;
  Point3 fillColor_;
  Point3 lightColor_ = Point3(1, 1, 1);
  Material* material_ = nullptr;
  int materialIndex_ = 0;
  bool depthOffsetOn_ = false;

  std::vector<MarkerBufferRecord> markerBuffer_;
  MarkerType batchType_ = MarkerTick;

  HitRegion* region_ = nullptr;
  int hit_ = 0;
  DWORD hitDistance_ = 0xFFFFFFFFu;

  struct InterfaceEntry {
    Interface_ID id;
    BaseInterface* iface;
  };
  std::vector<InterfaceEntry> interfaces_;
  std::vector<WindowCall> calls_;
  Shape scratch_;
};
