// The process-wide render-normal worker of the legacy display: one thread
// that lives while at least one Mesh is alive, with the events and the
// hand-over mutex through which the legacy display feeds it jobs.
//
// Library-internal; Mesh::Init and the Mesh destructor are its only users of
// AddUser/RemoveUser.
#pragma once

#include "vorn_types.h"

class Mesh;
class GraphicsWindow;

class MeshHelperThread {
 public:
  // Kinds of job the worker runs.
  static constexpr int kJobProjectRenderVertices = 1;

  // The job record: written by the feeder while it owns the hand-over mutex
  // and before it sets the work event; read by the worker after its wait
  // returned the work event.
  struct Job {
    int kind = 0;
    Mesh* mesh = nullptr;
    GraphicsWindow* window = nullptr;
    // The worker handles vertex indices [0, count).
    int count = 0;
  };

  // Raises the user count (one per Mesh that has run Init and is not yet
  // destroyed). At count 0 it first creates the quit event, the work event,
  // the done event, the hand-over mutex and then the thread (256 KiB stack),
  // which starts waiting for work at once. A thread that cannot be created
  // is left out (reported on the debug output); the count still rises.
  static void AddUser();
  // Lowers the user count; when it reaches 0, stops the worker: sets the
  // quit event, waits up to 1500 ms, then joins the thread (it is never
  // killed) and closes the events and the mutex. A call without a matching
  // AddUser is reported on the debug output and changes nothing.
  static void RemoveUser();

  // Current user count.
  static int UserCount();
  // Whether the worker thread exists and has not ended.
  static bool IsRunning();

  MeshHelperThread() = delete;
};

namespace VornSDK::Testing {

// How many times the render-normal worker has been started and stopped since
// the process began. Tests read differences around the code under test.
struct MeshHelperThreadCounts {
  int starts = 0;
  int stops = 0;
};
MeshHelperThreadCounts GetMeshHelperThreadCounts();

}  // namespace VornSDK::Testing
