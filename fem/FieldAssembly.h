// Assembly of the potential and recovery systems over the owned rows of a
// node layout, their fixed rows, the symmetric diagonal scaling and the
// scaled solve. Free functions over explicit inputs, so that FemAll and the
// tests call the same kernels.
#pragma once

#include <string>
#include <vector>

#include "fem/MatrixConfig.h"
#include "linalg/FemMatrix.h"
#include "linalg/SolveOutcome.h"
#include "fem/FieldDomain.h"

namespace tarrow {

// Material inputs of the potential matrix: (s dt + eps) K with
// s = (1 - w) sigma_e + w sigma_node, optionally times `subStepRatio` and
// capped at 1e7 (conductive scaling).
struct PotentialMaterial {
  const parvector<double>& elementSigma;         // element layout
  const parvector<double>& elementPermittivity;  // element layout
  const parvector<double>& sigma;                // node layout
  const parvector<double>& sigmaAux;             // node layout, the weight w
  double dt = 0.0;
  bool conductiveScaling = false;
  double subStepRatio = 1.0;
};

inline constexpr double kScaledSigmaCap = 1e7;

// This rank's owned nodes in owned-position order (empty outside the group).
inline const std::vector<int>& OwnedNodes(const FieldDomain& fm) { return fm.owned; }

// The own slot of `v` on this rank; throws std::logic_error naming `what`
// when it holds fewer than n entries.
const double* OwnedValues(const parvector<double>& v, const FieldDomain& fm, std::size_t n, const char* what);

// Shapes `matrix` on the record's layout with zero values, sizes the scale
// vectors and (re)takes the slot table when the pattern changed.
void StartBuild(MatrixConfig& rec, const FieldDomain& fm);

// Element terms; the matrix must have been started.
void AddPotentialTerms(MatrixConfig& rec, const FieldDomain& fm, const PotentialMaterial& mat);
void AddMassTerms(MatrixConfig& rec, const FieldDomain& fm);

// Diagonal terms of the plasma and surface-layer potential matrices, over
// the basis integral W of each (row, element) pair: W p_t with p a nodal
// value (the screening slope), or -W dt slope_e with slope a per-element
// value by global element number (the surface-current slope; an empty list
// adds nothing).
void AddNodeDiagonal(MatrixConfig& rec, const FieldDomain& fm, const parvector<double>& p);
void AddSlopeDiagonal(MatrixConfig& rec, const FieldDomain& fm, const std::vector<double>& slope, double dt);

// Rows of the nodes behind boundaryNodes/boundaryIndex become identity rows
// (their columns in other rows keep their values).
void FixRows(MatrixConfig& rec, const FieldDomain& fm);

// A diagonal the scaling cannot take, agreed on every rank: the smallest such
// global node, -1 when every diagonal is usable.
struct DiagonalFault {
  int node = -1;
  bool finite = true;  // false: the diagonal is not finite; true: it is zero
  explicit operator bool() const { return node >= 0; }
};

// Fills workA/workB/workC and the matrix's row and column scales so that
// every scaled diagonal is 1, then the product lists. Collective. On a fault
// nothing is refreshed and the caller ends the run.
DiagonalFault ScaleDiagonal(MatrixConfig& rec, const FieldDomain& fm);

// One row's part of the diagonal scaling: a usable diagonal a sets
// A = a/sqrt|a|, B = 1/A and C = 1/sqrt|a| and gives true; a zero or
// non-finite one is kept in badNode/badKind when its node is the smallest yet
// and gives false.
bool SplitDiagonal(double a, int node, double& badNode, double& badKind, double& A, double& B, double& C);

// The fault every rank agrees on, from this rank's smallest bad node (infinity
// when none) and whether its diagonal was not finite. Collective.
DiagonalFault AgreeOnFault(const FieldDomain& fm, double badNode, bool notFinite);

// The body of the first element that holds `node` (-1 when none).
int BodyOfNode(const FieldTables& mesh, int node);

// Solves A x = b for the unscaled right-hand side `b` (owned rows) through
// the scaled system, whatever the diagonal signs: b is scaled by the row
// scale, the start by |workA| and the result by |workB|. x is the record's
// `solution` (start and result); its ghosts are refreshed. GMRES when the
// case asks for it and `allowGMRES`, else BiCGStab(l). Collective.
SolveOutcome SolveScaled(MatrixConfig& rec, FemMatrix& part, std::vector<double>& b, bool allowGMRES = true);

// The message of a field solve that missed its tolerance at field time
// `time`: what, outcome, iterations and residual, and what to change.
// `cause`, when given, takes the place of the iteration advice.
std::string Missed(const char* what, const SolveOutcome& out, double time, const FemMatrix& part,
                   const std::string& cause = {});

// Writes the fixed values into the right-hand side of a potential record:
// b[boundaryIndex[i]] = values[i] (identity rows, so no scale enters).
void SetFixedValues(const MatrixConfig& rec, std::vector<double>& b, const std::vector<double>& values);

}  // namespace tarrow
