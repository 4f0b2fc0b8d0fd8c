// The meshes the benchmarks run on, each built once per process: "sphere", a
// geodesic sphere of 1,003,520 faces, or the name of a real scanned mesh
// from Debian's libcgal-demo (e.g. "bunny00.off"), which the build unpacks
// for the benchmark (vorn_sample_meshes in bench/CMakeLists.txt).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "mesh.h"
#include "tests/support/mesh_shapes.h"
#include "tests/support/off_mesh.h"

namespace vorn_bench {

// 20 * 224^2 = 1,003,520 faces.
constexpr int kSphereFrequency = 224;

// The mesh named `name`, built once; null when it cannot be had (the reason
// in `problem`).
inline Mesh* SharedMesh(const std::string& name, std::string& problem) {
  static std::map<std::string, std::unique_ptr<Mesh>> meshes;
  static std::map<std::string, std::string> problems;
  if (auto it = meshes.find(name); it != meshes.end()) {
    problem = problems[name];
    return it->second.get();
  }
  auto mesh = std::make_unique<Mesh>();
  if (name == "sphere") {
    vorn_test::BuildGeodesicSphere(*mesh, kSphereFrequency, vorn_test::SphereStyle::Patches);
  } else {
    const std::string path = vorn_test::SampleMeshPath(name);
    problem = path.empty() ? "built without the sample meshes" : vorn_test::LoadOffMesh(path, *mesh);
  }
  problems[name] = problem;
  Mesh* raw = problem.empty() ? mesh.get() : nullptr;
  meshes[name] = problem.empty() ? std::move(mesh) : nullptr;
  return raw;
}

// SharedMesh, or the benchmark skipped with the reason.
inline Mesh* SetUp(benchmark::State& state, const std::string& name) {
  std::string problem;
  Mesh* mesh = SharedMesh(name, problem);
  if (!mesh) state.SkipWithError(problem.c_str());
  return mesh;
}

// A private copy of the named mesh, which the benchmark may change, built
// once per process: "sphere<frequency>" (a geodesic sphere of 20 x
// frequency^2 faces in `style`) or a sample mesh (SharedMesh); null, the
// benchmark skipped with the reason, when it cannot be had.
inline Mesh* OwnMesh(benchmark::State& state, const std::string& name,
                     vorn_test::SphereStyle style = vorn_test::SphereStyle::Faceted) {
  static std::map<std::string, std::unique_ptr<Mesh>> meshes;
  const bool sphere = name.rfind("sphere", 0) == 0;
  auto& slot = meshes[name + (sphere && style == vorn_test::SphereStyle::Patches ? "/patches" : "")];
  if (!slot) {
    auto mesh = std::make_unique<Mesh>();
    if (sphere) {
      vorn_test::BuildGeodesicSphere(*mesh, std::stoi(name.substr(6)), style);
    } else {
      const Mesh* shared = SetUp(state, name);
      if (!shared) return nullptr;
      *mesh = *shared;
    }
    slot = std::move(mesh);
  }
  return slot.get();
}

}  // namespace vorn_bench
