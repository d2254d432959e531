/*
 * Builds, scales and solves linear-triangle finite element systems with known exact solutions, and
 * measures the error. AssembleSweep drives the build: WalkOf flattens the mesh tables into index
 * lists, ElementTerms fills the term vectors in that order, and AddTerms sums them into the matrix
 * and right-hand side before the fixed rows and the scaling. SolveSweep must get the same terms
 * afterwards, because their columnScale turns the solver's unknown back into nodal values.
 * GatherOnControl collects the owned values into a full vector of the kind RelativeError compares
 * with an ExactSolution.
 */
#include "fem/SweepProblems.h"

#include <algorithm>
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

// The enum value of Problem is the index into this table, so both must keep the same order. For
// kMaxwell the factors -1 and 1 give M - K.
constexpr ProblemForm kForms[] = {
    {1.0, 0.0, 8.0, false, false, "dir_laplace_results_", "direct_compare_dir_laplace_"},
    {1.0, 0.0, 8.0, true, false, "dir_laplace2_results_", "direct_compare_dir_laplace2_"},
    {-1.0, 1.0, -7.0, false, true, "dir_maxwell_results_", "direct_compare_dir_maxwell_"},
};

// An owned row with no source keeps a right-hand side the solver does not
// take for zero.
constexpr double kRhsFloor = 1e-30;

// Tables that do not fit together throw on the rank that notices, without any agreement; a bad
// diagonal is instead agreed by the group and returned as text by AssembleSweep.
[[noreturn]] void Inconsistent(const std::string& what) { throw std::logic_error("sweep assembly: " + what); }

}  // namespace

const ProblemForm& FormOf(Problem p) { return kForms[static_cast<int>(p)]; }

LinearTriangle TriangleOf(const std::array<double, 3>& p0, const std::array<double, 3>& p1,
                          const std::array<double, 3>& p2) {
  LinearTriangle t;
  // Basis function i has the gradient (b_i, c_i) / (2 area) for counterclockwise corners. Example:
  // (0,0), (1,0), (0,1) give b = {-1, 1, 0}, c = {-1, 0, 1}, area 0.5 and quarterInverseArea 0.5,
  // so Stiffness(0, 0) = (1 + 1) * 0.5 = 1.
  t.b = {p1[1] - p2[1], p2[1] - p0[1], p0[1] - p1[1]};
  t.c = {-(p1[0] - p2[0]), -(p2[0] - p0[0]), -(p0[0] - p1[0])};
  t.area = shape_detail::HeronArea(p0.data(), p1.data(), p2.data());
  t.quarterInverseArea = 1.0 / (4.0 * t.area);
  return t;
}

SweepWalk WalkOf(const FieldDomain& fm) {
  const FieldTables& m = fm.mesh;
  const std::vector<int>& own = OwnedNodes(fm);
  const std::size_t n = own.size();
  if (m.nodeElements.size() != n || m.ownedNodeElementPositions.size() != n || fm.part.columnSlots.empty() ||
      fm.part.columnSlots[0].size() != n)
    Inconsistent(std::to_string(n) + " owned nodes but element or pattern rows for another count");
  const ColumnSlotRows& pattern = fm.part.columnSlots[0];
  SweepWalk w;
  w.rowStart.assign(n + 1, 0);
  // Running offsets: rows with 6 and 4 elements give rowStart 0, 6, 10, so row 1 holds pairs 6 to
  // 9 and the matrix entries 18 to 29.
  for (std::size_t p = 0; p < n; ++p)
    w.rowStart[p + 1] = w.rowStart[p] + static_cast<std::uint32_t>(m.nodeElements[p].size());
  const std::size_t pairs = w.rowStart[n];
  w.pairElement.reserve(pairs);
  w.pairCorner.reserve(pairs);
  w.pairTriangle.reserve(pairs);
  w.slot.reserve(3 * pairs);
  w.diagonal.resize(n);
  w.rowShape.resize(n);
  // Maps a mesh element to its place in w.triangle, with -1 for one not met yet, so an element
  // reached from several owned corners gets one triangle.
  std::vector<std::int32_t> index(m.volumeElements.size(), -1);
  for (std::size_t p = 0; p < n; ++p) {
    const ColumnSlotRow row = pattern[p];
    w.diagonal[p] = static_cast<std::uint32_t>(row.at(own[p]));
    const auto& x = m.meshNodeCoords[static_cast<std::size_t>(own[p])];
    w.rowShape[p] = std::sin(2.0 * x[0]) * std::sin(2.0 * x[1]);
    for (std::size_t a = 0; a < m.nodeElements[p].size(); ++a) {
      const int e = m.nodeElements[p][a];
      const std::vector<int>& el = m.volumeElements.at(static_cast<std::size_t>(e));
      if (el.size() != 4) Inconsistent("element " + std::to_string(e) + " is no triangle");
      std::int32_t& t = index[static_cast<std::size_t>(e)];
      if (t < 0) {
        t = static_cast<std::int32_t>(w.triangle.size());
        w.triangle.push_back(TriangleOf(m.meshNodeCoords[static_cast<std::size_t>(el[0])],
                                        m.meshNodeCoords[static_cast<std::size_t>(el[1])],
                                        m.meshNodeCoords[static_cast<std::size_t>(el[2])]));
      }
      w.pairElement.push_back(e);
      w.pairCorner.push_back(m.ownedNodeElementPositions[p][a]);
      w.pairTriangle.push_back(static_cast<std::uint32_t>(t));
      for (std::size_t j = 0; j < 3; ++j) w.slot.push_back(static_cast<std::uint32_t>(row.at(el[j])));
    }
  }
  return w;
}

void ElementTerms(const SweepWalk& w, FemSweeps& terms) {
  const std::size_t pairs = w.pairElement.size(), entries = 3 * pairs;
  terms.gradYTerms.resize(entries);
  terms.gradXTerms.resize(entries);
  terms.stiffnessTerms.resize(entries);
  terms.massTerms.resize(entries);
  // Every row is assembled whole on its owner, so an element's terms are
  // written once for each of its corners this rank owns.
  double* gy = terms.gradYTerms.data();
  double* gx = terms.gradXTerms.data();
  double* K = terms.stiffnessTerms.data();
  double* M = terms.massTerms.data();
  for (std::size_t q = 0; q < pairs; ++q) {
    const LinearTriangle& t = w.triangle[w.pairTriangle[q]];
    const auto i = static_cast<std::size_t>(w.pairCorner[q]);
    // Twice this on the diagonal and once for each other corner adds up to area / 3 per row, the
    // integral of the row's basis function.
    const double mass = t.area / 12.0;
    const double bi = t.b[i] * t.quarterInverseArea, ci = t.c[i] * t.quarterInverseArea;
    for (std::size_t j = 0; j < 3; ++j) {
      const std::size_t k = 3 * q + j;
      // The integral of basis function i times the y derivative of j is area / 3 * c_j / (2 area)
      // = c_j / 6, the same for each row corner i. Clockwise corners flip the sign of gy and gx,
      // but not of K, where two differences are multiplied.
      gy[k] = t.c[j] * (1.0 / 6.0);
      gx[k] = t.b[j] * (1.0 / 6.0);
      K[k] = ci * t.c[j] + bi * t.b[j];
      M[k] = j == i ? 2.0 * mass : mass;
    }
  }
}

void AddTerms(const FieldDomain& fm, Problem problem, const std::vector<double>& coefficient, const FemSweeps& terms,
              const SweepWalk& w, SweepSystem& s) {
  const ProblemForm& form = FormOf(problem);
  const FieldTables& m = fm.mesh;
  const std::size_t n = OwnedNodes(fm).size();
  if (PatternOwner() != &fm.part) Inconsistent("the partition is not the owner of the matrix patterns");
  if (form.perElementCoefficient && coefficient.size() != m.volumeElements.size())
    Inconsistent(std::to_string(coefficient.size()) + " coefficients for " + std::to_string(m.volumeElements.size()) +
                 " elements");
  if (w.rowStart.size() != n + 1 || w.slot.size() != terms.stiffnessTerms.size())
    Inconsistent(std::to_string(w.slot.size()) + " entry slots for " + std::to_string(terms.stiffnessTerms.size()) +
                 " entries");
  const ColumnSlotRows& pattern = fm.part.columnSlots.at(0);
  // A matrix already shaped for these rows is kept, so repeated passes with new coefficients skip
  // Initialize. The values must then be zeroed, since the loop below only adds.
  if (!s.matrix.patternMode || s.matrix.layoutIndex != 0 || s.matrix.rowValues.size() != n)
    s.matrix.Initialize(static_cast<int>(m.meshNodeCoords.size()), false);
  for (std::size_t p = 0; p < n; ++p) s.matrix.rowValues[p].assign(pattern[p].size(), 0.0);
  s.rhs.assign(n, kRhsFloor);
  const std::uint32_t* slot = w.slot.data();
  const double* K = terms.stiffnessTerms.data();
  const double* M = terms.massTerms.data();
  for (std::size_t p = 0; p < n; ++p) {
    double* values = s.matrix.rowValues[p].data();
    double area = 0.0;
    for (std::size_t q = w.rowStart[p]; q < w.rowStart[p + 1]; ++q) {
      const double c = form.perElementCoefficient ? coefficient[static_cast<std::size_t>(w.pairElement[q])] : 1.0;
      const double ks = c * form.stiffness, ms = c * form.mass;
      for (std::size_t k = 3 * q; k < 3 * q + 3; ++k) values[slot[k]] += ks * K[k] + ms * M[k];
      // The source takes the same coefficient as the matrix terms. Six triangles of area 0.5 with
      // coefficient 1 sum to 3, and a third of that times the source 8 gives 8 * rowShape.
      area += c * w.triangle[w.pairTriangle[q]].area;
    }
    // The source at the row's node, weighted by a third of each area around it.
    s.rhs[p] += form.source * w.rowShape[p] * area / 3.0;
  }
}

std::string AssembleSweep(const FieldDomain& fm, Problem problem, const std::vector<double>& coefficient,
                          FemSweeps& terms, SweepSystem& s) {
  const FieldTables& m = fm.mesh;
  const std::vector<int>& own = OwnedNodes(fm);
  const std::size_t n = own.size();
  const std::size_t N = m.meshNodeCoords.size();
  const SweepWalk walk = WalkOf(fm);
  ElementTerms(walk, terms);
  s.matrix = CSRFormat{};
  AddTerms(fm, problem, coefficient, terms, walk, s);
  const std::vector<std::uint32_t>& diagonal = walk.diagonal;

  // Fixed rows: identity, whatever the elements added.
  const std::vector<int>& fixedNodes = fm.part.dirichletNodes;
  const std::vector<int>& fixedRows = fm.part.dirichletPositions;
  if (fixedRows.size() != fixedNodes.size() || m.dirichletValues.size() != fixedNodes.size())
    Inconsistent(std::to_string(fixedNodes.size()) + " fixed nodes, " + std::to_string(fixedRows.size()) +
                 " fixed rows and " + std::to_string(m.dirichletValues.size()) + " fixed values");
  // The three lists run in parallel over b. Only the rows are replaced: other rows keep their
  // entries in the fixed nodes' columns, so the fixed values act through the solution vector and
  // need no correction of the right-hand side.
  for (std::size_t b = 0; b < fixedNodes.size(); ++b) {
    const auto r = static_cast<std::size_t>(fixedRows[b]);
    std::fill(s.matrix.rowValues[r].begin(), s.matrix.rowValues[r].end(), 0.0);
    s.matrix.rowValues[r][diagonal[r]] = 1.0;
  }

  // Diagonal scaling. The right-hand side takes the row scale and the
  // solution the column scale: with a diagonal of either sign (the Maxwell
  // rows are negative, their fixed rows +1) this still solves A x = b.
  terms.signedRootDiagonal.assign(n, 0.0);
  terms.rowScale.assign(n, 0.0);
  terms.columnScale.assign(N, 0.0);
  double badNode = std::numeric_limits<double>::infinity(), badKind = 0.0;
  // Example: a = -4 has row scale -0.5 and column scale 0.5, so the scaled diagonal is -0.5 * -4 *
  // 0.5 = 1. With b = 8 the solver finds y = -4, and x = 0.5 * y = -2 satisfies -4 x = 8.
  for (std::size_t p = 0; p < n; ++p)
    SplitDiagonal(s.matrix.rowValues[p][diagonal[p]], own[p], badNode, badKind, terms.signedRootDiagonal[p],
                  terms.rowScale[p], terms.columnScale[static_cast<std::size_t>(own[p])]);
  // The loop above records a fault instead of returning, so that every rank reaches this agreement
  // and all leave together. The message counts nodes from 1.
  if (const DiagonalFault fault = AgreeOnFault(fm, badNode, badKind != 0.0))
    return "the matrix row of node " + std::to_string(fault.node + 1) + " has a " +
           (fault.finite ? "zero" : "non-finite") + " diagonal";
  // Each rank has filled only the entries of its own nodes, but its rows also have columns of
  // nodes owned elsewhere, so the merge must come before the copy into colScale.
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
  // The solver leaves the scaled unknown y. Ghost entries are not rescaled here, so the exchange
  // has to follow the loop to bring them the finished x.
  for (std::size_t p = 0; p < own.size(); ++p) x[p] *= terms.columnScale[static_cast<std::size_t>(own[p])];
  part.SendRecv(s.solution);
  return out;
}

std::vector<double> GatherOnControl(const FieldDomain& fm, const parvector<double>& x) {
  const std::vector<int>& own = OwnedNodes(fm);
  const std::vector<double>& values = x.slots.at(static_cast<std::size_t>(fm.rank));
  std::vector<double> mine(fm.mesh.meshNodeCoords.size(), 0.0);
  // Entries of nodes owned elsewhere stay 0, so the sum over the ranks places each owner's value
  // unchanged. The receive buffer matters on the root only, hence the null pointer on the others.
  for (std::size_t p = 0; p < own.size(); ++p) mine[static_cast<std::size_t>(own[p])] = values[p];
  std::vector<double> all(kMyRank == kMPIControl ? mine.size() : 0);
  WMPI_Reduce(mine.data(), all.empty() ? nullptr : all.data(), WMPI_Count(mine.size(), "GatherOnControl"),
              WMPI_DOUBLE, WMPI_SUM, kMPIControl, fm.part.comm);
  return all;
}

double ExactSolution::operator()(double x, double y) const {
  const double s = std::sin(2.0 * x);
  // Both branches vanish at y = 0 or y = pi and meet at pi/2 with s * a * sinh(pi). For eps1 = 3
  // and eps2 = 1, a * cosh(pi) is 0.5, and the flux per s there is 3 * (-2 + 1) = -3 from below
  // and 1 * (-2 - 1) = -3 from above.
  if (y <= 0.5 * std::numbers::pi) return s * (std::sin(2.0 * y) + a * std::sinh(2.0 * y));
  return s * (std::sin(2.0 * y) - a * std::sinh(2.0 * (y - std::numbers::pi)));
}

ExactSolution ExactOf(Problem problem, double eps1, double eps2) {
  ExactSolution u;
  // The other problems keep a = 0, which reduces both branches to sin 2x sin 2y; equal
  // permittivities do the same.
  if (problem == Problem::kLaplaceTwoBody) u.a = (eps1 - eps2) / ((eps1 + eps2) * std::cosh(std::numbers::pi));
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
  // Dividing the sums, not each node's error, lets nodes where u is 0 count without a division by
  // zero. At least one compared node must have a nonzero u.
  return error / norm;
}

}  // namespace tarrow::sweeps
