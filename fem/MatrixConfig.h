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

// What a record is built and solved as: chosen once, when the record is bound
// (MatrixConfig::Select), and the one thing the build and solve dispatch read.
enum class Formulation : std::uint8_t {
  kNone,              // builds and solves nothing
  kPotential,         // plain potential
  kPotentialAvPhi,    // the scalar-potential step of a full-wave run
  kEcsim,             // potential under the ECSim particle model
  kCclf,              // potential under the CCLF particle model
  kAdaptive,          // potential of the surface-layer mode, with the implicit surface-current term
  kNonlinear,         // potential with the particle-in-cell nonlinear term
  kBarometric,        // potential with the barometric term
  kRecovery,          // field recovery (projection)
  kFullWave,          // the coupled A-V step
  kEField,            // implicit electric field
  kEFieldMover,       // implicit electric field with the smoothed second field set
  kEFieldBackground,  // implicit electric field with the background term, three unknowns per node
};

struct MatrixConfig {
  CSRFormat matrix;
  CSRFormat rhsMatrix;
  int layout = 0;
  bool needsBuild = true;
  Formulation form = Formulation::kNone;
  // Sets `form` and the form flags that store the same choice.
  void Select(Formulation f) {
    using F = Formulation;
    form = f;
    potentialForm = f == F::kPotential || f == F::kPotentialAvPhi;
    adaptiveForm = f == F::kAdaptive;
    nonlinearForm = f == F::kNonlinear;
    barometricForm = f == F::kBarometric;
    ecsimForm = f == F::kEcsim;
    efieldForm = f == F::kEField || f == F::kEFieldMover || f == F::kEFieldBackground;
    efieldMoverForm = f == F::kEFieldMover;
    efieldBackgroundForm = f == F::kEFieldBackground;
    cclfForm = f == F::kCclf;
    recoveryForm = f == F::kRecovery;
    fullWaveForm = f == F::kPotentialAvPhi || f == F::kFullWave;
  }
  bool EField() const {
    return form == Formulation::kEField || form == Formulation::kEFieldMover || form == Formulation::kEFieldBackground;
  }
  // The potential systems that carry the surface currents or a plasma term.
  bool SurfaceOrPlasma() const {
    return form == Formulation::kAdaptive || form == Formulation::kNonlinear || form == Formulation::kBarometric;
  }
  // Storage of `form`, written only by Select. `ownBoundaryList` is not part
  // of it: it picks the fixed-row mode of a full-wave record.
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
