// Test and benchmark fixture: a small reader of OFF mesh files (the text
// format of the real scanned meshes that Debian's libcgal-demo ships), and
// the place the build unpacked those meshes to.
//
// The build names the folder through VORN_SAMPLE_MESH_DIR (see
// cmake/VornSampleMeshes.cmake: vorn_sample_meshes(target file...)); a
// target built without it finds no sample mesh and runs without them.
//
// The reader checks everything against the file: counts must be
// non-negative and fit what the file can hold, every vertex must have three
// numbers and every polygon at least three corners, each naming a vertex.
// Polygons of more than three corners become fans of triangles around their
// first corner. Colours and other trailing values on a line are ignored.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mesh.h"
#include "mesh_shapes.h"

namespace vorn_test {

struct OffMesh {
  std::vector<Point3> points;
  std::vector<TriFace> tris;
};

// The full path of sample mesh `name` (e.g. "bunny00.off"), or an empty
// string when the build unpacked no sample meshes for this target.
inline std::string SampleMeshPath(const std::string& name) {
#ifdef VORN_SAMPLE_MESH_DIR
  return std::string(VORN_SAMPLE_MESH_DIR) + "/" + name;
#else
  (void)name;
  return {};
#endif
}

// Parses OFF text into `out`. Answers an empty string on success, else what
// was wrong (and `out` is then unspecified).
inline std::string ParseOff(const std::string& text, OffMesh& out) {
  out = OffMesh{};
  std::istringstream in(text);
  // Lines without their comments; blank lines skipped.
  std::string line;
  auto nextLine = [&](std::istringstream& fields) {
    while (std::getline(in, line)) {
      const std::size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      fields.clear();
      fields.str(line);
      return true;
    }
    return false;
  };
  std::istringstream fields;
  if (!nextLine(fields)) return "empty file";
  std::string magic;
  fields >> magic;
  if (magic != "OFF") return "no OFF header";
  long long nv = -1, nf = -1, ne = -1;
  // The counts may follow the header on its own line.
  if (!(fields >> nv) && (!nextLine(fields) || !(fields >> nv))) return "no counts";
  if (!(fields >> nf >> ne)) return "counts incomplete";
  // Every vertex takes at least 6 bytes ("0 0 0\n") and every face 8.
  const long long room = static_cast<long long>(text.size());
  if (nv < 0 || nf < 0 || nv > room / 6 || nf > room / 8) return "counts do not fit the file";
  out.points.reserve(static_cast<std::size_t>(nv));
  for (long long i = 0; i < nv; ++i) {
    double x, y, z;
    if (!nextLine(fields) || !(fields >> x >> y >> z)) return "vertex " + std::to_string(i) + " unreadable";
    out.points.push_back(Point3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
  }
  out.tris.reserve(static_cast<std::size_t>(nf));
  for (long long f = 0; f < nf; ++f) {
    long long n = 0;
    if (!nextLine(fields) || !(fields >> n) || n < 3 || n > nv) return "face " + std::to_string(f) + " unreadable";
    std::vector<int> corners(static_cast<std::size_t>(n));
    for (auto& c : corners) {
      long long v = -1;
      if (!(fields >> v) || v < 0 || v >= nv) return "face " + std::to_string(f) + " names no vertex";
      c = static_cast<int>(v);
    }
    for (long long k = 1; k + 1 < n; ++k) {
      TriFace t;
      t.v[0] = corners[0];
      t.v[1] = corners[static_cast<std::size_t>(k)];
      t.v[2] = corners[static_cast<std::size_t>(k + 1)];
      out.tris.push_back(t);
    }
  }
  return {};
}

// Reads the OFF file at `path`; answers an empty string on success, else
// what was wrong.
inline std::string ReadOff(const std::string& path, OffMesh& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "cannot open " + path;
  std::ostringstream text;
  text << file.rdbuf();
  std::string problem = ParseOff(text.str(), out);
  return problem.empty() ? problem : path + ": " + problem;
}

// Makes `mesh` hold the triangles of the OFF file at `path` (smoothing group
// 1, material 0, every edge visible). Answers an empty string on success,
// else what was wrong (and `mesh` is left as it was).
inline std::string LoadOffMesh(const std::string& path, Mesh& mesh) {
  OffMesh off;
  std::string problem = ReadOff(path, off);
  if (problem.empty()) BuildMesh(mesh, off.points, off.tris);
  return problem;
}

}  // namespace vorn_test
