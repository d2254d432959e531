// What the field kernels read of the mesh and the partition: the owned rows of
// this rank, their element-term tables, element owners and slots, and the
// partition's layouts and exchange plans. A view of references, filled by the
// field solver's binding (fem/FieldBinding.cpp) where a kernel is called, so
// the kernels see neither the mesh record nor the root object.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "linalg/FemMatrix.h"
#include "mesh/RowGradGrad.h"
#include "mesh/RowTerms.h"

struct MeshRecord;

namespace tarrow {

// The mesh set-up's tables for the owned rows, under the names the mesh gives
// them. Element rows hold their node numbers with the body index last.
struct FieldTables {
  FieldTables(const MeshRecord& mesh);  // fem/FieldTables.cpp; implicit, so a mesh record passes as its tables

  const std::vector<std::array<double, 3>>& meshNodeCoords;
  const std::vector<std::vector<int>>& volumeElements;
  const std::vector<double>& elementVolumes;
  const std::vector<std::vector<int>>& nodeElements;               // per owned row, its elements
  const std::vector<std::vector<int>>& ownedNodeElementPositions;  // per owned row, its place in each element
  const RowTermIndex& rowTermIndex;
  const std::vector<double>& rowBasisIntegrals;                // [pair]
  const std::vector<double>& rowMassTerms;                     // [entry]
  const std::array<std::vector<double>, 3>& rowBasisGradTerms;  // [d][entry]
  const RowGradGradTerms& rowGradGradTerms;                    // [entry]
  const std::vector<std::uint64_t>& rowNodeOwners;             // [entry]
  const std::vector<std::uint64_t>& rowNodeSlots;              // [entry]
  const std::vector<std::uint64_t>& rowElementOwners;          // [pair]
  const std::vector<std::uint64_t>& rowElementSlots;           // [pair]
  const std::array<std::uint64_t, 5>& patternBuilds;           // per layout, its pattern's build count
  const std::vector<double>& dirichletValues;                  // per fixed row of the verification sweeps
  const std::unordered_set<int>& lambdaPositions;  // owned positions of the full-wave solve's fixed V rows
};

// The partition, the tables and this rank's owned nodes (in owned-position
// order; empty outside the field-solver group).
struct FieldDomain {
  FieldDomain(const FemMatrix& part, const FieldTables& tables, int rank);
  FieldDomain(const FemMatrix& part, const MeshRecord& mesh, int rank) : FieldDomain(part, FieldTables(mesh), rank) {}

  const FemMatrix& part;
  FieldTables mesh;
  int rank;
  const std::vector<int>& owned;
};

}  // namespace tarrow
