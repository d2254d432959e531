// A fixed structured test mesh: a cylinder of hexahedra (wedges around the
// axis) whose annular part extends above and below, with six boundaries of
// triangles, and its writing in the mesh-file layout ("durava.test.pts",
// ".elmt", ".bnd"). Nothing in a run builds it.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tarrow {

struct TestMesh {
  std::vector<std::array<double, 3>> nodes;            // node n + 1 at index n
  std::vector<std::array<int, 8>> hexahedra;           // 1-based node numbers
  std::vector<std::array<int, 6>> wedges;
  std::array<std::vector<std::array<int, 3>>, 6> boundaries;  // boundary b + 1
  // Per ring the 0-based nodes on levels 2 to 5; the axis nodes; the ring
  // radii and level heights.
  std::vector<std::vector<int>> ringNodes;
  std::vector<int> axisNodes;
  std::vector<double> radii, heights;
};

TestMesh BuildTestMesh();

// The three files in `dir` ("" : the working directory); false when one of
// them was not written whole.
bool WriteTestMesh(const TestMesh& m, const std::string& dir);

}  // namespace tarrow
