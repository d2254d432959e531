// Mesh tables of the root object that the mesh readers and the mesh set-up
// fill and that the other subsystems read.
#pragma once

#include <array>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class EightNode;
class SixNode;
class FourNode;
class TenNode;
class ThreeBound;
class FourBound;

// The shape objects are complete only where the root object is built and
// destroyed (core/ReadNew.cpp), which includes mesh/ElementShapes.h.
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

  // Element shape objects: the mesh set-up builds the first three; the
  // others stay null.
  std::unique_ptr<EightNode> eightNode;
  std::unique_ptr<SixNode> sixNode;
  std::unique_ptr<FourNode> fourNode;
  std::unique_ptr<TenNode> tenNode;
  std::unique_ptr<ThreeBound> threeBound;
  std::unique_ptr<FourBound> fourBound;
};
