#include "fem/SweepProblems.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "fem/FemSweeps.h"
#include "mesh/ShapeTerms.h"

namespace tarrow::sweeps {

namespace {

constexpr ProblemForm kForms[] = {
    {1.0, 0.0, 8.0, false, false, "dir_laplace_results_", "direct_compare_dir_laplace_"},
    {1.0, 0.0, 8.0, true, false, "dir_laplace2_results_", "direct_compare_dir_laplace2_"},
    {-1.0, 1.0, -7.0, false, true, "dir_maxwell_results_", "direct_compare_dir_maxwell_"},
};

// An owned row with no source keeps a right-hand side the solver does not
// take for zero.
constexpr double kRhsFloor = 1e-30;

[[noreturn]] void Inconsistent(const std::string& what) { throw std::logic_error("sweep assembly: " + what); }

}  // namespace

const ProblemForm& FormOf(Problem p) { return kForms[static_cast<int>(p)]; }

LinearTriangle TriangleOf(const std::array<double, 3>& p0, const std::array<double, 3>& p1,
                          const std::array<double, 3>& p2) {
  LinearTriangle t;
  t.b = {p1[1] - p2[1], p2[1] - p0[1], p0[1] - p1[1]};
  t.c = {-(p1[0] - p2[0]), -(p2[0] - p0[0]), -(p0[0] - p1[0])};
  t.area = shape_detail::HeronArea(p0.data(), p1.data(), p2.data());
  return t;
}

std::string AssembleSweep(const FieldMesh& fm, Problem problem, const std::vector<double>& coefficient,
                          FemSweeps& terms, SweepSystem& s) {
  const ProblemForm& form = FormOf(problem);
  const MeshRecord& m = fm.mesh;
  const std::vector<int>& own = OwnedNodes(fm);
  const std::size_t n = own.size();
  const std::size_t N = m.meshNodeCoords.size();
  if (PatternOwner() != &fm.part) Inconsistent("the partition is not the owner of the matrix patterns");
  if (m.nodeElements.size() != n || m.ownedNodeElementPositions.size() != n || fm.part.columnSlots.empty() ||
      fm.part.columnSlots[0].size() != n)
    Inconsistent(std::to_string(n) + " owned nodes but element or pattern rows for another count");
  if (form.perElementCoefficient && coefficient.size() != m.volumeElements.size())
    Inconsistent(std::to_string(coefficient.size()) + " coefficients for " + std::to_string(m.volumeElements.size()) +
                 " elements");
  const ColumnSlotRows& pattern = fm.part.columnSlots[0];

  // Element terms, in the order the matrix loop reads them, with each
  // entry's slot, so that the matrix loop does no geometry and no search.
  std::size_t pairs = 0;
  for (const auto& around : m.nodeElements) pairs += around.size();
  const std::size_t entries = 3 * pairs;
  terms.gradYTerms.resize(entries);
  terms.gradXTerms.resize(entries);
  terms.stiffnessTerms.resize(entries);
  terms.massTerms.resize(entries);
  std::vector<std::uint32_t> slot(entries), diagonal(n);
  std::vector<double> area(pairs);
  std::size_t k = 0, q = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const ColumnSlotRow row = pattern[p];
    diagonal[p] = static_cast<std::uint32_t>(row.at(own[p]));
    for (std::size_t a = 0; a < m.nodeElements[p].size(); ++a) {
      const std::vector<int>& el = m.volumeElements[static_cast<std::size_t>(m.nodeElements[p][a])];
      if (el.size() != 4) Inconsistent("element " + std::to_string(m.nodeElements[p][a]) + " is no triangle");
      const int i = m.ownedNodeElementPositions[p][a];
      const LinearTriangle t = TriangleOf(m.meshNodeCoords[static_cast<std::size_t>(el[0])],
                                          m.meshNodeCoords[static_cast<std::size_t>(el[1])],
                                          m.meshNodeCoords[static_cast<std::size_t>(el[2])]);
      area[q++] = t.area;
      for (int j = 0; j < 3; ++j, ++k) {
        terms.gradYTerms[k] = t.c[j] / 6.0;
        terms.gradXTerms[k] = t.b[j] / 6.0;
        terms.stiffnessTerms[k] = t.Stiffness(i, j);
        terms.massTerms[k] = t.Mass(i, j);
        slot[k] = static_cast<std::uint32_t>(row.at(el[static_cast<std::size_t>(j)]));
      }
    }
  }

  // Every row is assembled whole on its owner: no partial sums to exchange.
  s.matrix = CSRFormat{};
  s.matrix.Initialize(static_cast<int>(N), false);
  s.matrix.RST();
  s.rhs.assign(n, kRhsFloor);
  k = q = 0;
  for (std::size_t p = 0; p < n; ++p) {
    double* values = s.matrix.rowValues[p].data();
    const auto& x = m.meshNodeCoords[static_cast<std::size_t>(own[p])];
    const double u = std::sin(2.0 * x[0]) * std::sin(2.0 * x[1]);
    for (const int e : m.nodeElements[p]) {
      const double w = form.perElementCoefficient ? coefficient[static_cast<std::size_t>(e)] : 1.0;
      const double ks = w * form.stiffness, ms = w * form.mass;
      for (int j = 0; j < 3; ++j, ++k) values[slot[k]] += ks * terms.stiffnessTerms[k] + ms * terms.massTerms[k];
      s.rhs[p] += w * form.source * u * (area[q++] / 3.0);
    }
  }

  // Fixed rows: identity, whatever the elements added.
  const std::vector<int>& fixedNodes = fm.part.dirichletNodes;
  const std::vector<int>& fixedRows = fm.part.dirichletPositions;
  if (fixedRows.size() != fixedNodes.size() || m.dirichletValues.size() != fixedNodes.size())
    Inconsistent(std::to_string(fixedNodes.size()) + " fixed nodes, " + std::to_string(fixedRows.size()) +
                 " fixed rows and " + std::to_string(m.dirichletValues.size()) + " fixed values");
  for (std::size_t b = 0; b < fixedNodes.size(); ++b) {
    const auto r = static_cast<std::size_t>(fixedRows[b]);
    s.matrix.RST(fixedNodes[b]);
    s.matrix.rowValues[r][diagonal[r]] = 1.0;
  }

  // Diagonal scaling. The right-hand side takes the row scale and the
  // solution the column scale: with a diagonal of either sign (the Maxwell
  // rows are negative, their fixed rows +1) this still solves A x = b.
  terms.signedRootDiagonal.assign(n, 0.0);
  terms.rowScale.assign(n, 0.0);
  terms.columnScale.assign(N, 0.0);
  double badNode = std::numeric_limits<double>::infinity(), badKind = 0.0;
  for (std::size_t p = 0; p < n; ++p)
    SplitDiagonal(s.matrix.rowValues[p][diagonal[p]], own[p], badNode, badKind, terms.signedRootDiagonal[p],
                  terms.rowScale[p], terms.columnScale[static_cast<std::size_t>(own[p])]);
  if (const DiagonalFault fault = AgreeOnFault(fm, badNode, badKind != 0.0))
    return "the matrix row of node " + std::to_string(fault.node + 1) + " has a " +
           (fault.finite ? "zero" : "non-finite") + " diagonal";
  fm.part.MinimalMerge(terms.columnScale);
  s.matrix.rowScale.assign(terms.rowScale.begin(), terms.rowScale.end());
  s.matrix.colScale.assign(N + 1, 1.0);
  std::copy(terms.columnScale.begin(), terms.columnScale.end(), s.matrix.colScale.begin());
  fm.part.GetParallelStructure(s.matrix);

  for (std::size_t p = 0; p < n; ++p) s.rhs[p] *= terms.rowScale[p];
  s.solution = parvector<double>(fm.part.layouts.at(0));
  std::vector<double>& start = s.solution.slots.at(static_cast<std::size_t>(fm.rank));
  for (std::size_t b = 0; b < fixedNodes.size(); ++b) {
    const auto r = static_cast<std::size_t>(fixedRows[b]);
    // An identity row has unit scales: its scaled value is its value. Starting
    // there keeps the shadow residual of BiCGStab off the fixed rows alone.
    s.rhs[r] = terms.rowScale[r] * m.dirichletValues[b];
    start[r] = s.rhs[r];
  }
  return {};
}

SolveOutcome SolveSweep(FemMatrix& part, const FemSweeps& terms, SweepSystem& s) {
  const SolveOutcome out = part.BicGStabSolveLP(s.matrix, s.solution, s.rhs, part.polynomialOrder);
  const std::vector<int>& own = part.rankNodes.at(static_cast<std::size_t>(kMyRank));
  std::vector<double>& x = s.solution.slots.at(static_cast<std::size_t>(kMyRank));
  for (std::size_t p = 0; p < own.size(); ++p) x[p] *= terms.columnScale[static_cast<std::size_t>(own[p])];
  part.SendRecv(s.solution);
  return out;
}

std::vector<double> GatherOnControl(const FieldMesh& fm, const parvector<double>& x) {
  const std::vector<int>& own = OwnedNodes(fm);
  const std::vector<double>& values = x.slots.at(static_cast<std::size_t>(fm.rank));
  std::vector<double> mine(fm.mesh.meshNodeCoords.size(), 0.0);
  for (std::size_t p = 0; p < own.size(); ++p) mine[static_cast<std::size_t>(own[p])] = values[p];
  std::vector<double> all(kMyRank == kMPIControl ? mine.size() : 0);
  WMPI_Reduce(mine.data(), all.empty() ? nullptr : all.data(), WMPI_Count(mine.size(), "GatherOnControl"),
              WMPI_DOUBLE, WMPI_SUM, kMPIControl, fm.part.comm);
  return all;
}

double ExactSolution::operator()(double x, double y) const {
  const double s = std::sin(2.0 * x);
  if (y <= 0.5 * kPi) return s * (std::sin(2.0 * y) + a * std::sinh(2.0 * y));
  return s * (std::sin(2.0 * y) - a * std::sinh(2.0 * (y - kPi)));
}

ExactSolution ExactOf(Problem problem, double eps1, double eps2) {
  ExactSolution u;
  if (problem == Problem::kLaplaceTwoBody) u.a = (eps1 - eps2) / ((eps1 + eps2) * std::cosh(kPi));
  return u;
}

double RelativeError(const std::vector<std::array<double, 3>>& nodes, const std::vector<double>& solution,
                     const ExactSolution& exact) {
  double error = 0.0, norm = 0.0;
  for (std::size_t i = 0; i < nodes.size() && i < solution.size(); ++i) {
    const double u = exact(nodes[i][0], nodes[i][1]);
    error += std::abs(solution[i] - u);
    norm += std::abs(u);
  }
  return error / norm;
}

}  // namespace tarrow::sweeps
