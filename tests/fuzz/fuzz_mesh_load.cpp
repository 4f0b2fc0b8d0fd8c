// Feeds arbitrary bytes to Mesh::Load: any input must be refused or read
// cleanly, and whatever the answer the mesh must keep its invariants. The
// mesh's validator then validates and repairs what was loaded, as the host
// does (the automatic pass, then a full repair): afterwards a search must
// find nothing and the invariants must still hold. A mesh that loaded is
// saved again, and what it saves must load back cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chunk_file.h"
#include "debug_print.h"
#include "mesh.h"
#include "mesh_validator.h"
#include "tests/support/mesh_checks.h"
#include "tests/support/validator_checks.h"

namespace {

void Quiet(const char*, void*) {}

void Check(const Mesh& mesh, const char* when) {
  const std::string broken = vorn_test::MeshInvariantViolation(mesh);
  if (!broken.empty()) {
    std::fprintf(stderr, "mesh invariant broken %s: %s\n", when, broken.c_str());
    std::abort();
  }
}

void ValidateAndRepair(Mesh& mesh) {
  auto* validator = MeshDiagnostics::IMeshValidator::FromInterface(mesh.GetInterface(MESH_VALIDATOR_INTERFACE_ID));
  if (validator == nullptr) return;  // no storage for it
  validator->Invalidate();
  validator->ValidateMeshDataLevel1();
  validator->ValidateMeshDataLevel2();
  const std::vector<std::string> left = vorn_test::ValidatorErrorTexts(mesh);
  if (!left.empty()) {
    std::fprintf(stderr, "the repaired mesh still has %zu error(s), the first: %s\n", left.size(), left[0].c_str());
    std::abort();
  }
  Check(mesh, "after the validator's repair");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The loader reports every rejection; a fuzz run would drown in them.
  VornSDK::Testing::SetDebugPrintSink(Quiet, nullptr);
  // Kept alive for the whole run, so the render-normal worker is not
  // started and stopped for every mesh.
  static Mesh* anchor = new Mesh;
  (void)anchor;
  // Validation and both repair passes on, whatever a configuration file
  // said to the first validator (the anchor's).
  MeshDiagnostics::IMeshValidatorBase::SetValidateMesh(true);
  MeshDiagnostics::IMeshValidatorBase::SetRepairMesh(true);
  MeshDiagnostics::IMeshValidatorBase::SetEnableAutoRepairPass(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryLoad load;
  if (load.Open(data, size) != IO_OK) return 0;
  Mesh mesh;
  const IOResult first = mesh.Load(&load);
  Check(mesh, "after a load into an empty mesh");

  // Loading again into the mesh that now holds data.
  MemoryLoad again;
  if (again.Open(data, size) == IO_OK) {
    mesh.Load(&again);
    Check(mesh, "after a load into a loaded mesh");
  }
  ValidateAndRepair(mesh);
  if (first != IO_OK) return 0;

  MemorySave save;
  if (mesh.Save(&save) != IO_OK || save.Finish() != IO_OK) return 0;  // storage ran out
  MemoryLoad reload;
  Mesh copy;
  if (reload.Open(save.Bytes().data(), save.Bytes().size()) != IO_OK || copy.Load(&reload) != IO_OK) {
    std::fprintf(stderr, "a saved mesh did not load back\n");
    std::abort();
  }
  Check(copy, "after loading a saved mesh");
  return 0;
}
