// The one-line check that a mesh is sound, for every test of an operation
// that hands back a mesh:
//
//   EXPECT_MESH_VALID(result);   // or ASSERT_MESH_VALID(result)
//
// It runs the mesh validator's search and the shared invariant checker
// (mesh_checks.h: vertex data, selections and map face counts, which the
// search does not look at), and on failure prints the text of every error
// found, one per line. The functions below need no test framework (the fuzz
// targets use them too); the two macros expand to GoogleTest assertions at
// the place of use.
#pragma once

#include <string>
#include <vector>

#include "mesh.h"
#include "mesh_checks.h"
#include "mesh_validator.h"

namespace vorn_test {

// The description of every error the validator's search finds in `mesh`, in
// the order found, without the trailing newline; empty for a sound mesh. A
// validator of its own does the search, so neither the mesh nor the mesh's
// own validator is changed.
inline std::vector<std::string> ValidatorErrorTexts(const Mesh& mesh) {
  // The search only reads the mesh.
  MeshDiagnostics::IMeshValidator validator(const_cast<Mesh*>(&mesh));
  validator.Find();
  std::vector<std::string> texts;
  for (int i = 0; i < validator.foundList.Count(); ++i) {
    WStr text;
    validator.foundList[i].GetErrorDescr(text);
    std::string line = text.ToUTF8();
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    texts.push_back(line);
  }
  return texts;
}

// ValidatorErrorTexts, then the first broken invariant (MeshInvariantViolation)
// as "invariant: ...".
inline std::vector<std::string> MeshErrorTexts(const Mesh& mesh) {
  std::vector<std::string> texts = ValidatorErrorTexts(mesh);
  const std::string broken = MeshInvariantViolation(mesh);
  if (!broken.empty()) texts.push_back("invariant: " + broken);
  return texts;
}

// MeshErrorTexts, one per line; empty for a sound mesh.
inline std::string MeshErrorReport(const Mesh& mesh) {
  std::string report;
  for (const std::string& line : MeshErrorTexts(mesh)) report += "  " + line + "\n";
  return report;
}

}  // namespace vorn_test

// Fails the test (going on) when `mesh` has errors, listing each.
#define EXPECT_MESH_VALID(mesh)                                                                \
  for (std::string vorn_mesh_report_ = ::vorn_test::MeshErrorReport(mesh); !vorn_mesh_report_.empty(); \
       vorn_mesh_report_.clear())                                                              \
  ADD_FAILURE() << #mesh " has errors:\n" << vorn_mesh_report_

// The same, ending the test.
#define ASSERT_MESH_VALID(mesh)                                                                \
  for (std::string vorn_mesh_report_ = ::vorn_test::MeshErrorReport(mesh); !vorn_mesh_report_.empty(); \
       vorn_mesh_report_.clear())                                                              \
  GTEST_FAIL() << #mesh " has errors:\n" << vorn_mesh_report_
