// Feeds arbitrary bytes to MeshDelta::Load: any input must be refused or read
// cleanly, and whatever the answer the delta must keep its invariants. It is
// then applied to a small mesh with every channel, and the validator must
// find nothing wrong with the result. A delta that loaded is saved again:
// what it saves must load back to the same edit and save to the same bytes.
// Last, the recorders go on editing what was loaded, which must keep the
// invariants too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chunk_file.h"
#include "debug_print.h"
#include "mesh_delta.h"
#include "mesh_validator.h"
#include "tests/support/delta_checks.h"
#include "tests/support/mesh_channel_model.h"
#include "tests/support/mesh_checks.h"

namespace {

void Quiet(const char*, void*) {}

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

// A delta stored in a few bytes may name up to 2^28 input elements, and its
// sets then take megabytes. The invariant check walks every element, the
// round trip saves and reads every set, and Apply keeps a table over the
// delta's internal vertices, which for such a delta would take longer (or
// more memory in one piece) than the fuzzer allows in the instrumented
// build: all three look at deltas of up to 2^16 elements. Larger ones are
// still loaded, settled and edited.
constexpr DWORD kCheckedElements = 1u << 16;

bool Small(const MeshDelta& d) { return d.vnum <= kCheckedElements && d.fnum <= kCheckedElements; }

void Check(const MeshDelta& d, const char* when) {
  if (!Small(d)) return;
  const std::string broken = vorn_test::DeltaInvariantViolation(d);
  if (!broken.empty()) Fail(when, broken);
}

// A few recorders on the loaded delta, each on an element it has.
void EditFurther(MeshDelta& d) {
  const DWORD outV = d.OutVNum();
  const DWORD outF = d.OutFNum();
  if (outV > 0) {
    d.Move(0, Point3(1, 2, 3));
    const DWORD last = outV - 1;
    d.VDelete(&last, 1);
  }
  if (outF > 0) {
    d.FSmooth(0, 0x3, 0x1);
    d.FChange(outF - 1, FaceChangeHidden, FaceChangeHidden);
    const DWORD first = 0;
    d.FDelete(&first, 1);
  }
  d.AddMap(-1);
  Check(d, "after editing the loaded delta");
}

// Applies the delta to the mesh with every channel. The validator may find
// vertices at positions that are not finite numbers (a stored offset or
// position is any float the file holds, as a stored mesh's vertices are),
// and nothing else; the mesh keeps its invariants.
void ApplyToEveryChannelMesh(MeshDelta& d) {
  std::vector<std::string> log;  // written by the mesh's face-data channel
  Mesh mesh;
  vorn_test::BuildEveryChannelMesh(mesh, &log);
  d.Apply(mesh);
  MeshDiagnostics::IMeshValidator validator(&mesh);
  validator.Find();
  for (int i = 0; i < validator.foundList.Count(); ++i) {
    const MeshDiagnostics::ErrorData& e = validator.foundList[i];
    if (e.code == MeshDiagnostics::ErrorData::kBadVertValue) continue;
    WStr text;
    e.GetErrorDescr(text);
    Fail("the applied delta left a broken mesh", text.ToUTF8());
  }
  const std::string broken = vorn_test::MeshInvariantViolation(mesh);
  if (!broken.empty()) Fail("the applied delta broke a mesh invariant", broken);
  Check(d, "after applying the loaded delta");
}

std::vector<std::uint8_t> SaveBytes(const MeshDelta& d) {
  MemorySave save;
  if (d.Save(&save) != IO_OK || save.Finish() != IO_OK) return {};  // storage ran out
  return save.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The loader reports every refusal and repair; a fuzz run would drown in
  // them.
  VornSDK::Testing::SetDebugPrintSink(Quiet, nullptr);
  // Kept alive for the whole run, so the render-normal worker is not
  // started and stopped for every mesh.
  static Mesh* anchor = new Mesh;
  (void)anchor;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryLoad load;
  if (load.Open(data, size) != IO_OK) return 0;
  MeshDelta d;
  const IOResult r = d.Load(&load);
  Check(d, r == IO_OK ? "after a load" : "after a refused load");

  if (r == IO_OK && Small(d)) {
    const std::vector<std::uint8_t> saved = SaveBytes(d);
    if (!saved.empty()) {
      MemoryLoad reload;
      MeshDelta back;
      if (reload.Open(saved.data(), saved.size()) != IO_OK || back.Load(&reload) != IO_OK)
        Fail("a saved delta did not load back", "");
      const std::string diff = vorn_test::DeltaDifference(d, back);
      if (!diff.empty()) Fail("a saved delta loaded back different", diff);
      if (SaveBytes(back) != saved) Fail("a reloaded delta saved other bytes", "");
    }
  }

  if (Small(d)) ApplyToEveryChannelMesh(d);
  EditFurther(d);
  return 0;
}
