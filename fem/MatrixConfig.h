// One formulation of the field solver: its matrices, the lists it binds,
// its right-hand sides and its scale vectors. The pointers refer to lists of
// the root object and to fields of FemAll; the record never frees them.
#pragma once

#include <cstdint>
#include <vector>

#include "linalg/CSRFormat.h"
#include "linalg/ParVector.h"

namespace tarrow {

// Where each element-node entry of the owned rows lands in its row's value
// array, looked up once per mesh structure: entrySlot[entry] is the slot of
// column (node of the entry) in the owned row, diagonalSlot[row] the slot of
// the row's own node.
struct AssemblySlots {
  std::vector<std::uint32_t> entrySlot;
  std::vector<std::uint32_t> diagonalSlot;
  std::uint64_t patternBuild = ~std::uint64_t{0};  // MeshRecord::patternBuilds it was taken from
  std::size_t entries = 0;
  bool Valid(std::uint64_t build, std::size_t entryCount) const {
    return patternBuild == build && entries == entryCount && entrySlot.size() == entryCount;
  }
};

struct MatrixConfig {
  CSRFormat matrix;
  CSRFormat rhsMatrix;
  int layout = 0;
  bool needsBuild = true;
  bool potentialForm = false;
  bool adaptiveForm = false;
  bool nonlinearForm = false;
  bool barometricForm = false;
  bool ecsimForm = false;
  bool efieldForm = false;
  bool efieldMoverForm = false;
  bool efieldBackgroundForm = false;
  bool cclfForm = false;
  bool recoveryForm = false;
  bool fullWaveForm = false;
  bool ownBoundaryList = true;
  int components = 1;
  const std::vector<int>* boundaryNodes = nullptr;
  const std::vector<int>* boundaryIndex = nullptr;
  parvector<double>* solution = nullptr;
  // Diagonal scaling of component k: workA[k][t] = sign(a) sqrt|a| of owned
  // row t, workB its reciprocal, workC[k][g] = 1 / sqrt|a| of every mesh node.
  std::vector<std::vector<double>> workA;
  std::vector<std::vector<double>> workB;
  std::vector<std::vector<double>> workC;
  std::vector<std::vector<double>> rhs;
  std::vector<parvector<double>> previous;
  const std::vector<std::vector<int>>* boundaryNodes2 = nullptr;
  const std::vector<std::vector<int>>* boundaryIndex2 = nullptr;

  // Per fixed entry, the assembled diagonal its identity row replaced; the
  // scaling gives that row and column this size, so that the fixed columns
  // weigh in the scaled system like the rows around them.
  std::vector<double> fixedDiagonal;

  AssemblySlots slots;  // of the potential and recovery assemblies
  // Of the multi-component assemblies (m values per node): m slots per entry
  // and per row node, the same in every component row of that node.
  AssemblySlots blockSlots;
};

}  // namespace tarrow
