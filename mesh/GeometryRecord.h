// Root-object members of the element geometry beyond the shape terms: the
// face tables and sub-tetrahedra that particle tracking and the charge scatter
// read, and the dense block inversion.
#pragma once

#include <vector>

#include "linalg/VectorOps.h"
#include "mesh/SubTetrahedra.h"

class FemMatrix;
struct MeshRecord;

struct GeometryRecord {
  // ---- element face tables (mesh/ElementFaces.cpp) ----
  // Per volume element (global number), its surface triangles: node numbers,
  // areas and unit normals pointing into the element. Filled only for the
  // tetrahedra, wedges and hexahedra owned by a rank of neighbourRanks; a
  // triangle without a normal (repeated or collinear nodes) stores (0, 0, 0).
  std::vector<std::vector<std::vector<int>>> elementFaceNodes;
  std::vector<std::vector<double>> elementFaceAreas;
  std::vector<std::vector<std::vector<double>>> elementFaceNormals;
  // Rebuilds the three tables from the current mesh and partition.
  void FillElementEdges();

  // ---- sub-tetrahedra (mesh/SubTetrahedra.cpp) ----
  // List i: the records of element picRankElements[kMyRank][i].
  SubTetTable subTetLists;
  // Rebuilds subTetLists for this rank's particle-in-cell elements.
  void TE4Divisions();

  // ---- dense block inversion (mesh/BlockInverse.cpp) ----
  // s A B, with A's row count and B's column count.
  static DenseMatrix matrix_mult_12(const DenseMatrix& A, const DenseMatrix& B, double s);
  // A + B, with A's dimensions.
  static DenseMatrix matrix_add_12(const DenseMatrix& A, const DenseMatrix& B);
  // Inverse by recursive 2 x 2 blocks; where that meets a singular leading
  // block of a finite matrix, the pivoted LU inverse instead. A singular
  // matrix gives non-finite entries.
  static DenseMatrix invert(const DenseMatrix& M);
  // The blocks (top left, top right, bottom left, bottom right) of the inverse
  // of [A B; C D] through the Schur complement of A.
  static std::vector<DenseMatrix> block_inverse(const DenseMatrix& A, const DenseMatrix& B, const DenseMatrix& C,
                                                const DenseMatrix& D);
};

// FillElementEdges over an explicit partition. An element without an owner
// entry throws std::logic_error.
void FillElementEdgeTables(const FemMatrix& partition, MeshRecord& mesh);
// TE4Divisions over an explicit element list; returns how many of its
// elements got no record (and logs that count when it is not 0).
std::size_t FillSubTetLists(const std::vector<int>& elements, MeshRecord& mesh);
