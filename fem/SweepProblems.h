// The three model problems of the verification sweeps on linear triangles,
// all with the source 8 u or 7 u of u = sin 2x sin 2y evaluated at the row's
// node and weighted by a third of each element area around it:
//   Laplace         -div grad u = 8 u                  (K)
//   LaplaceTwoBody  -div (eps grad u) = 8 eps u          (eps_e K)
//   Maxwell         div grad u + u = -7 u                (M - K)
// Kernels over the sweep's mesh view: element terms, assembly, fixed rows,
// diagonal scaling, solve, gather, and the exact solutions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fem/FieldAssembly.h"
#include "linalg/CSRFormat.h"
#include "linalg/ParVector.h"
#include "linalg/SolveOutcome.h"

namespace tarrow {
class FemSweeps;
}

namespace tarrow::sweeps {

enum class Problem { kLaplace, kLaplaceTwoBody, kMaxwell };

// What a problem adds per element: coefficient x (stiffness K + mass M) to
// the matrix, coefficient x source u(x_i, y_i) A/3 to row i; its file names.
struct ProblemForm {
  double stiffness;
  double mass;
  double source;
  bool perElementCoefficient;  // eps of the element's material
  bool listing;                // every node's comparison line on standard output
  const char* resultPrefix;
  const char* comparePrefix;
};
const ProblemForm& FormOf(Problem p);

// Linear triangle of corners 0, 1, 2: b_i = y_{i+1} - y_{i+2} and
// c_i = x_{i+2} - x_{i+1} (indices mod 3), its area by Heron's formula.
struct LinearTriangle {
  std::array<double, 3> b, c;
  double area;
  double quarterInverseArea;  // 1 / (4 area)
  double Stiffness(int i, int j) const { return (c[i] * c[j] + b[i] * b[j]) * quarterInverseArea; }
  double Mass(int i, int j) const { return i == j ? area / 6.0 : area / 12.0; }
};
LinearTriangle TriangleOf(const std::array<double, 3>& p0, const std::array<double, 3>& p1,
                          const std::array<double, 3>& p2);

// The sweep's system on layout 0: matrix values unscaled with the scales that
// make every scaled diagonal 1 and its product lists; the scaled right-hand
// side (owned rows); the scaled start, fixed rows at their values.
struct SweepSystem {
  CSRFormat matrix;
  std::vector<double> rhs;
  parvector<double> solution;
};

// What the assembly loops read, made once per structure step: per owned row
// its (element, corner of the row's node) pairs in nodeElements order, per
// entry (row, pair, column corner 0 to 2, in that order) its slot in the
// row, per row its diagonal slot and the source shape sin 2x sin 2y at its
// node, and the triangle of every element around the rows, computed once
// however many of its corners this rank owns. Flat, so that the loops
// neither chase the nested tables nor search a row nor take a root.
struct SweepWalk {
  std::vector<std::uint32_t> rowStart;  // rows + 1 offsets into the pairs
  std::vector<std::int32_t> pairElement;
  std::vector<std::int32_t> pairCorner;
  std::vector<std::uint32_t> pairTriangle;  // index into `triangle`
  std::vector<std::uint32_t> slot;
  std::vector<std::uint32_t> diagonal;
  std::vector<double> rowShape;
  std::vector<LinearTriangle> triangle;
};
SweepWalk WalkOf(const FieldDomain& fm);

// The four term vectors of `terms` for every entry of the walk. No
// communication.
void ElementTerms(const SweepWalk& walk, FemSweeps& terms);

// The element sums of `problem` from the stored terms: the values of
// `system.matrix` (shaped on layout 0 once, zeroed on every pass) and the
// unscaled right-hand side. `coefficient` holds one value per element for a
// per-element form. No communication.
void AddTerms(const FieldDomain& fm, Problem problem, const std::vector<double>& coefficient, const FemSweeps& terms,
              const SweepWalk& walk, SweepSystem& system);

// All of the system: terms, sums, the fixed rows (identity, value from
// mesh.dirichletValues), the scales into the three scale vectors of `terms`,
// the scaled right-hand side and start, the product lists. Collective over
// the group; `fm.part` must be the pattern owner. Row scale sign(a)/sqrt|a|
// and column scale 1/sqrt|a|, so that R A C y = R b gives x = C y whatever
// the signs of the diagonals. Returns "" or the problem (a zero or
// non-finite diagonal), agreed by the group.
std::string AssembleSweep(const FieldDomain& fm, Problem problem, const std::vector<double>& coefficient,
                          FemSweeps& terms, SweepSystem& system);

// BiCGStab(l) on the scaled system with l = polynomialOrder, then x = C y
// with fresh ghosts. Collective.
SolveOutcome SolveSweep(FemMatrix& part, const FemSweeps& terms, SweepSystem& system);

// The nodal vector of the owned values of `x`, summed onto the control rank
// (full length there, empty elsewhere). Collective.
std::vector<double> GatherOnControl(const FieldDomain& fm, const parvector<double>& x);

// The exact solution of a problem: sin 2x sin 2y, and for the two bodies of
// permittivity eps1 (y <= pi/2) and eps2 above, the solution with the flux
// eps du/dy continuous across y = pi/2:
//   sin 2x (sin 2y + a sinh 2y) below, sin 2x (sin 2y - a sinh 2(y - pi)) above,
//   a = (eps1 - eps2) / ((eps1 + eps2) cosh pi).
struct ExactSolution {
  double a = 0.0;
  double operator()(double x, double y) const;
};
ExactSolution ExactOf(Problem problem, double eps1, double eps2);

// Sum |u_h - u| over sum |u| at every node.
double RelativeError(const std::vector<std::array<double, 3>>& nodes, const std::vector<double>& solution,
                     const ExactSolution& exact);

}  // namespace tarrow::sweeps
