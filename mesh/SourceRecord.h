// Sources of the case laid out on the partitioned mesh: per owned element or
// owned node values and flags in distributed vectors, the text streams of the
// ".txt" sources, the per-body maps of the transport coupling, the node-body
// sets of the charge tracking and the fluid species sources. Rebuilt by every
// mesh set-up (SourceSort).
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "linalg/ParVector.h"

// Fluid equation kinds: temperature, density, x, y, z velocity.
inline constexpr int kFluidSourceKinds = 5;

// The 0-based bodies of the volume elements around each mesh node, stored as
// one flat list (a per-node hash set costs some 60 bytes per node more).
class NodeBodySets {
 public:
  class Bodies {
   public:
    Bodies(const std::int32_t* b, const std::int32_t* e) : begin_(b), end_(e) {}
    const std::int32_t* begin() const { return begin_; }
    const std::int32_t* end() const { return end_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    bool empty() const { return begin_ == end_; }
    // 1 when the node touches `body`, else 0 (as a set's count).
    std::size_t count(int body) const;

   private:
    const std::int32_t* begin_;
    const std::int32_t* end_;
  };

  // Bodies of `elements` (node numbers, body index last) around each of
  // `nodeCount` nodes, ascending and distinct. Rows holding only a body
  // index, and node numbers outside [0, nodeCount), add nothing.
  void Build(const std::vector<std::vector<int>>& elements, std::size_t nodeCount);
  void clear();
  std::size_t size() const { return start_.empty() ? 0 : start_.size() - 1; }
  bool empty() const { return size() == 0; }
  Bodies operator[](std::size_t node) const {
    return {bodies_.data() + start_[node], bodies_.data() + start_[node + 1]};
  }
  std::size_t Bytes() const { return (start_.capacity() + bodies_.capacity()) * sizeof(std::int32_t); }

 private:
  std::vector<std::uint32_t> start_;  // per node, + 1
  std::vector<std::int32_t> bodies_;
};

struct SourceRecord {
  // The transport's per-body scorers and their time tables (1-based body
  // number), which the source sort fills; bound by the root object's
  // assembly, since the transport control sits above the mesh.
  std::map<int, std::string>* transportBodyScorers = nullptr;
  std::map<int, const std::vector<std::array<double, 2>>*>* transportBodyTimeTables = nullptr;  // TimeTable

  // ---- element vectors (element layout) ----
  parvector<double> elementAnalyticSource;
  std::vector<parvector<double>> elementCurrentSource;  // x, y, z with the full-wave solver
  parvector<double> elementPicSourceFlag;
  parvector<double> elementFluidSourceFlag;
  parvector<double> elementParticlePicFlag;
  parvector<double> elementCoupledFlag;
  parvector<double> elementPicNonlinearFlag;
  parvector<double> elementPicBarometricFlag;
  parvector<int> elementRegFileIndex;  // 0-based source index
  parvector<double> elementRegFileFlag;
  std::vector<parvector<int>> elementCurrFileIndex;  // x, y, z
  std::vector<parvector<double>> elementCurrFileFlag;
  // Charge density (C/m^3) that particles absorbed at "ParticlePIC" walls
  // left in the element behind the face, and its value before the sub-step;
  // shaped here, filled by the particle model.
  parvector<double> particleBoundaryDurava;
  parvector<double> particleBoundaryDuravaOld;
  // ---- node vectors (node layout) ----
  parvector<double> nodeSmoothingLength;
  parvector<double> nodeSourceWeight;
  parvector<int> nodeSourceIndex;     // 0-based index of the node's "NodeBFile" source
  parvector<double> circuitNodeWeight;
  parvector<int> circuitNodeBoundary;  // 0-based boundary index

  // ---- text sources: one stream slot per source, open for ".txt" sources ----
  std::vector<std::ifstream> sourceTextStreams;
  std::vector<std::vector<std::ifstream>> sourceCurrentTextStreams;  // x, y, z

  // Some body refers to a "RegFile" source, to a "CurrFileX/Y/Z" source; only
  // ever set.
  bool regFileSourcesOn = false;
  bool currFileSourcesOn = false;

  // 0-based body index -> every volume element of the body (transport coupling).
  std::map<int, std::unordered_set<int>> bodyElements;
  // With the charge tracking: per mesh node the bodies around it.
  NodeBodySets nodeBodies;

  // ---- fluid species sources: [kind][species] ----
  std::vector<std::vector<bool>> fluidValueSourced;
  std::vector<std::vector<bool>> fluidFileSourced;
  std::vector<std::vector<parvector<double>>> fluidSourceValue;
  std::vector<std::vector<parvector<int>>> fluidFileSourceIndex;
  std::vector<std::vector<parvector<double>>> fluidFileSourceFlag;

  // Lays the case's sources out on the current partition. Collective over
  // the field-solver group; ranks outside it build the replicated tables
  // only. A case error (a ".txt" file that does not open, a node number
  // outside the mesh, a node of two "NodeBFile" sources) is reported and
  // sets callFileError.
  void SourceSort();
};
