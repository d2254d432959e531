// Mesh tables of the root object that the mesh readers and the mesh set-up
// fill and that the other subsystems read.
#pragma once

#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct MeshRecord {
  std::vector<std::array<double, 3>> meshNodeCoords;  // per mesh node x, y, z
  std::vector<std::vector<int>> volumeElements;       // node numbers, body index last
  std::vector<std::vector<int>> boundaryElements;     // node numbers, boundary index last
  std::vector<double> elementVolumes;                 // per volume element
  std::unordered_map<int, int> nodeBoundary;          // mesh node -> boundary index
  std::vector<std::vector<int>> nodeElements;         // per owned node, its volume elements
  int maxBoundaryIndex = -1;                          // largest 0-based boundary index read
  int maxBodyIndex = -1;                              // largest 0-based body index read
  std::array<std::unordered_set<int>, 3> elementReaderSets;
};
