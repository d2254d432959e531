// Writers of the vector-potential verification and the term check: nodal
// fields gathered onto the control rank and set beside the analytic fields,
// the Poynting divergence, the travelling-wave statistics and the check of
// the gradient terms in the ElmerPost layout. Every verdict is the same on
// every rank.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "driver/results/ElmerPost.h"
#include "fem/FieldBinding.h"
#include "fem/FemAll.h"
#include "fem/FemAuxiliary.h"
#include "fem/NodalGather.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

// The series count from 1, so the times run from 1e-10 s to 2e-8 s and time 0 is not among them.
constexpr int kSteps = 200;        // times of the source and wave series
constexpr double kStep = 1e-10;    // s between them
constexpr double kProbeZ = 0.21052631578947367;  // 4/19

bool Control() { return kMyRank == kMPIControl; }

// The control rank's verdict on every rank of the group.
bool Agreed(const FemMatrix& part, bool ok) {
  double bad = ok ? 0.0 : 1.0;
  part.MaxDoubleToZero(bad);
  return bad == 0.0;
}

// A text file of the working directory, named on standard error when it
// does not open.
std::ofstream OpenText(const char* writer, const std::string& name, bool& ok) {
  // An earlier file of the same name is overwritten. The flag is only ever cleared here, so one
  // flag can collect the result of several openings.
  std::ofstream out(name, std::ios::out | std::ios::trunc);
  if (!out) {
    std::cerr << writer << ": cannot open \"" << name << "\" for writing\n";
    ok = false;
  }
  return out;
}

// The stream is closed before its state is tested because buffered text may be written only then,
// and a full disk would show up no earlier. The file is closed even if ok is already false.
bool Closed(std::ofstream& out, bool ok) {
  out.close();
  return ok && !out.fail();
}

// Returns the vector's own full values, not the buffer, so one buffer can serve several gathers
// while earlier results stay valid. Every rank takes part, but the callers read the result only on
// the control rank.
const std::vector<double>& Gather(ReadNew& rn, parvector<double>& v, std::vector<double>& buffer) {
  GatherToControl(rn, v, rn.meshNodeCoords.size(), buffer);
  return v.fullValues;
}

double SinProduct(const std::array<double, 3>& k, const std::array<double, 3>& x) {
  return std::sin(std::numbers::pi * k[0] * x[0]) * std::sin(std::numbers::pi * k[1] * x[1]) * std::sin(std::numbers::pi * k[2] * x[2]);
}

void RequireFields(const FemAll& fa, const char* writer) {
  if (fa.eField.size() < 3) throw std::logic_error(std::string(writer) + ": the electric field is not shaped");
}

}  // namespace

// Divides the norm of the difference by the norm of the sum, not by the norm of u: F = 3 against u
// = 1 gives 2 / 4 = 0.5. Empty or unequal lists give NaN, and so do two lists of zeros, through 0
// / 0.
double RelativeDifference(const std::vector<double>& F, const std::vector<double>& u) {
  if (F.empty() || F.size() != u.size()) return std::numeric_limits<double>::quiet_NaN();
  double d = 0.0, s = 0.0;
  for (std::size_t n = 0; n < F.size(); ++n) {
    d += (F[n] - u[n]) * (F[n] - u[n]);
    s += (F[n] + u[n]) * (F[n] + u[n]);
  }
  return std::sqrt(d) / std::sqrt(s);
}

// Writes the potential and the first field component along the probe line. Among these writers it
// is OutAVMinMaxAverage that fills lineProbe, and with an empty probe both files come out empty.
bool FemAll::OutAVFinalTime() {
  ReadNew& rn = Root();
  RequireFields(*this, "OutAVFinalTime");
  std::vector<double> buffer;
  const std::vector<double>& phi = Gather(rn, potential, buffer);
  const std::vector<double>& ex = Gather(rn, eField[0], buffer);
  bool ok = true;
  if (Control()) {
    std::ofstream a = OpenText("OutAVFinalTime", "spatial_plot_fem.dat", ok);
    std::ofstream b = OpenText("OutAVFinalTime", "spatial_plot_ex.dat", ok);
    for (const auto& [y, node] : lineProbe) {
      a << y << " " << phi.at(static_cast<std::size_t>(node)) << "\n";
      b << y << " " << ex.at(static_cast<std::size_t>(node)) << "\n";
    }
    // If the first file fails, the second is left to its destructor, and the verdict is already
    // false.
    ok = Closed(a, ok) && Closed(b, ok);
  }
  return Agreed(rn, ok);
}

// Solves the mass matrix for the nodal divergence of E x B and sums it over the owned nodes'
// volumes. The mass matrix and its scales must have been built for the current partition. The
// solve and the sum are joint work, so every rank has to enter.
bool FemAll::Poynting() {
  ReadNew& rn = Root();
  RequireFields(*this, "Poynting");
  if (bField.size() < 3) throw std::logic_error("Poynting: the magnetic field is not shaped");
  const FieldDomain fm = FieldDomainOf(rn);
  const MeshRecord& m = rn;
  const RowTermIndex& ix = m.rowTermIndex;
  const std::vector<int>& owned = OwnedNodes(fm);
  const std::size_t n = owned.size();
  // The two scales are indexed differently: the row scale by owned position, the column scale by
  // global node number.
  if (massRowScale.size() != n || massColumnScale.size() < rn.meshNodeCoords.size())
    throw std::logic_error("Poynting: the mass matrix is not built for this partition (BuildMassMatrix)");
  const auto me = static_cast<std::size_t>(kMyRank);
  const double* vol = OwnedValues(rn.nodeVolumes, fm, n, "the node volumes");
  const double* fac = OwnedValues(rn.nodeFactors, fm, n, "the node element counts");
  // The tiny start value keeps a row without contributions from being exactly zero, and it is lost
  // to rounding in any sum of ordinary size.
  std::vector<double> b(n, 1e-100);
  for (std::size_t i = 0; i < n; ++i) {
    const double f = massColumnScale[static_cast<std::size_t>(owned[i])];
    // The range from the first entry of row i to the first entry of row i + 1 covers all the row's
    // elements and their nodes in one run.
    for (std::size_t e = ix.pairStart[ix.rowStart[i]]; e < ix.pairStart[ix.rowStart[i + 1]]; ++e) {
      const auto r = static_cast<std::size_t>(m.rowNodeOwners[e]), s = static_cast<std::size_t>(m.rowNodeSlots[e]);
      const double Ex = eField[0].slots[r][s], Ey = eField[1].slots[r][s], Ez = eField[2].slots[r][s];
      const double Bx = bField[0].slots[r][s], By = bField[1].slots[r][s], Bz = bField[2].slots[r][s];
      // Each component of E x B meets the gradient term of its own axis. With E along x and B
      // along y, only the z term contributes.
      b[i] += f * ((Ey * Bz - Ez * By) * m.rowBasisGradTerms[0][e] + (Ez * Bx - Ex * Bz) * m.rowBasisGradTerms[1][e] +
                   (Ex * By - Ey * Bx) * m.rowBasisGradTerms[2][e]);
    }
  }
  *kGCout << "\nStarting Poynting Divergence Solver " << std::endl;
  parvector<double> x(rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout)));
  const SolveOutcome out = rn.BicGStabSolveLP(massMatrix, x, b, rn.polynomialOrder);
  double P = 0.0;
  // The row scale undoes the scaling of the solved unknown. Dividing by 4 / (vol * fac) multiplies
  // by vol * fac / 4, so a volume of 2 and a count of 6 give a weight of 3, and a zero volume
  // gives a contribution of 0.
  for (std::size_t i = 0; i < n; ++i) P += x.slots[me][i] * massRowScale[i] / (4.0 / (vol[i] * fac[i]));
  // The sum over the ranks comes before the convergence test, so the reduction takes place on an
  // unconverged solve too.
  rn.MergeDoubleToZero(P);
  // An unconverged divergence is not reported as a contribution; the log names the miss.
  if (!out.converged()) return false;
  std::cout << "Poynting Contribution " << P / kPerm << std::endl;
  return true;
}

// Evaluates the analytic source from the coordinates alone, so no gather is needed. Time is the
// outer loop and the global node number the inner one: with 1000 nodes, step 3 and node 5 land on
// the 2006th line of each file.
bool FemAll::SourceWrites() {
  ReadNew& rn = Root();
  bool ok = true;
  const char* names[3] = {"source_jx_case_1.txt", "source_jy_case_1.txt", "source_jz_case_1.txt"};
  for (int c = 0; c < 3; ++c) {
    std::ofstream out = OpenText("SourceWrites", names[c], ok);
    for (int i = 1; i <= kSteps; ++i)
      for (const auto& x : rn.meshNodeCoords) out << AVSourceTest(c, x[0], x[1], x[2], i * kStep) << "\n";
    ok = Closed(out, ok);
  }
  return ok;
}

// Writes the computed potential one value per line in global node order and prints its relative
// difference from the sine product. The reference has no time factor.
bool FemAll::OutFEMSolution() {
  ReadNew& rn = Root();
  std::vector<double> buffer;
  const std::vector<double>& phi = Gather(rn, potential, buffer);
  bool ok = true;
  if (Control()) {
    std::ofstream out = OpenText("OutFEMSolution", "fem_reference_solution.dat", ok);
    std::vector<double> u(rn.meshNodeCoords.size());
    for (std::size_t g = 0; g < u.size(); ++g) {
      u[g] = SinProduct(testWaveNumbers, rn.meshNodeCoords[g]);
      out << phi.at(g) << "\n";
    }
    ok = Closed(out, ok);
    std::cout << RelativeDifference(phi, u) << std::endl;
  }
  return Agreed(rn, ok);
}

// Follows the analytic travelling wave through the time series and records its minimum, maximum
// and mean over all nodes. It also fills lineProbe, which OutAVFinalTime reads.
bool FemAll::OutAVMinMaxAverage() {
  ReadNew& rn = Root();
  const auto N = static_cast<double>(globalNodeCount);
  for (std::size_t g = 0; g < rn.meshNodeCoords.size(); ++g) {
    const auto& x = rn.meshNodeCoords[g];
    // The loop covers the whole mesh, not just the owned nodes, so each rank collects the probe
    // line from the same coordinates. Nodes are keyed by y, and of two nodes with the same y the
    // later one stays.
    if (std::fabs(x[0]) < 1e-10 && std::fabs(x[2] - kProbeZ) < 1e-10) lineProbe[x[1]] = static_cast<int>(g);
  }
  bool ok = true;
  const char* names[4] = {"simple_plot_fem_case_1.dat", "simple_plot_ex_case_1.dat", "simple_plot_ey_case_1.dat",
                          "simple_plot_ez_case_1.dat"};
  std::ofstream files[4];
  if (Control())
    for (int f = 0; f < 4; ++f) files[f] = OpenText("OutAVMinMaxAverage", names[f], ok);
  const std::vector<int>& owned = rn.rankNodes.at(static_cast<std::size_t>(kMyRank));
  const double ky = testWaveNumbers[1];
  for (int i = 1; i <= kSteps; ++i) {
    const double t = i * kStep;
    // Statistics start at 0, so a rank without nodes adds nothing.
    double low = 0.0, high = 0.0, mean = 0.0;
    for (int g : owned) {
      const double y = rn.meshNodeCoords.at(static_cast<std::size_t>(g))[1];
      const double u = std::sin(std::numbers::pi * ky * y) * std::cos(y - clight * t);
      // Each rank divides by the global node count, so the partial means simply add up, however
      // unevenly the nodes are spread. With four nodes, values 1 and 3 on one rank and 2 and 2 on
      // another give 1 + 1 = 2.
      low = std::min(low, u), high = std::max(high, u), mean += u / N;
    }
    rn.MinDoubleToZero(low);
    rn.MaxDoubleToZero(high);
    rn.MergeDoubleToZero(mean);
    // The other ranks leave the step only after the three reductions, because the control rank
    // needs their share at every time.
    if (!Control()) continue;
    files[0] << t << " " << 0 << " " << 0 << " " << 0 << "\n";
    for (int f = 1; f < 4; ++f) files[f] << t << " " << low << " " << high << " " << mean << "\n";
  }
  if (Control()) {
    ok = Closed(files[0], ok) && Closed(files[1], ok);
    std::ofstream fem = OpenText("OutAVMinMaxAverage", "spatial_plot_fem_case_1.dat", ok);
    std::ofstream ex = OpenText("OutAVMinMaxAverage", "spatial_plot_ex_case_1.dat", ok);
    // The distance travelled by the last step of the series, so the spatial plot shows the wave at
    // the same time as the final statistics.
    const double last = clight * kSteps * kStep;
    for (const auto& [y, node] : lineProbe) {
      fem << y << " " << 0 << "\n";
      ex << y << " " << std::sin(std::numbers::pi * ky * y) * std::cos(y - last) << "\n";
    }
    ok = Closed(fem, ok) && Closed(ex, ok) && Closed(files[2], ok) && Closed(files[3], ok);
  }
  return Agreed(rn, ok);
}

// Sets each gathered field component beside the analytic one, two columns per node, and prints one
// relative difference per component.
bool FemAll::OutAVSolution() {
  ReadNew& rn = Root();
  RequireFields(*this, "OutAVSolution");
  std::vector<double> buffer;
  bool ok = true;
  const double w = testAngularFrequency;
  for (int c = 0; c < 3; ++c) {
    const std::vector<double>& E = Gather(rn, eField[static_cast<std::size_t>(c)], buffer);
    // The gather above needs every rank, so the others may skip ahead only from here.
    if (!Control()) continue;
    std::ofstream out = OpenText("OutAVSolution", "reference_solution_e" + std::to_string(c) + ".dat", ok);
    std::vector<double> u(rn.meshNodeCoords.size());
    for (std::size_t g = 0; g < u.size(); ++g) {
      // This is minus the time derivative of AVTestField. At time 0 it has its full amplitude,
      // while the potential itself is zero.
      u[g] = -w * SinProduct(testWaveNumbers, rn.meshNodeCoords[g]) * std::cos(w * time);
      out << E.at(g) << " " << u[g] << "\n";
    }
    ok = Closed(out, ok);
    std::cout << RelativeDifference(E, u) << std::endl;
  }
  return Agreed(rn, ok);
}

// Solves u_xx + u_xy = 1 with u = x * y at the fixed nodes. The exact solution is x * y itself,
// since its first term is 0 and its mixed derivative is 1, so the first output column can be
// judged against the coordinates.
bool FemAll::CheckFEMTerms() {
  ReadNew& rn = Root();
  const FieldDomain fm = FieldDomainOf(rn);
  const MeshRecord& m = rn;
  const RowTermIndex& ix = m.rowTermIndex;
  const std::vector<int>& owned = OwnedNodes(fm);
  const std::size_t n = owned.size(), N = rn.meshNodeCoords.size();
  bool ok = true;
  std::ofstream out;
  if (Control()) {
    out = OpenText("CheckFEMTerms", "derivativesDurava.dat", ok);
    const char* names[6] = {"scalar: xder", "scalar: yder", "scalar: zder", "scalar: xsq_der", "scalar: ysq_der",
                            "scalar: zsq_der"};
    std::vector<results::Declaration> declarations;
    for (const char* name : names) declarations.push_back({name, 22});
    // The header announces six scalars and one frame, which the six values per node and the single
    // frame line further down must match.
    results::WriteMeshSection(out, rn.meshNodeCoords, rn.volumeElements, rn.boundaryElements, declarations, 6, 1);
  }

  // -int dN_w/dx (dN_j/dx + dN_j/dy), identity rows at the fixed nodes.
  CSRFormat K;
  K.Initialize(static_cast<int>(N), false);
  const ColumnSlotRows& rows = rn.columnSlots.at(0);
  if (ix.Rows() != n || K.rowValues.size() != n)
    throw std::logic_error("CheckFEMTerms: the element rows or layout 0 do not match the owned nodes");
  auto slot = [&](std::size_t p, int column) {
    const ColumnSlot* it = rows.at(p).find(column);
    if (it == rows.at(p).end())
      throw std::logic_error("CheckFEMTerms: node " + std::to_string(column) + " has no slot in the row of node " +
                             std::to_string(owned[p]));
    return static_cast<std::size_t>(it->second);
  };
  std::vector<double> b(n, 0.0);
  const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const std::vector<int>& nodes = m.volumeElements.at(static_cast<std::size_t>(m.nodeElements[i][j]));
      const PairGradGrad G = gradGrad.Pair(pair);
      for (std::size_t q = 0; q < ix.Nodes(pair); ++q) {
        const std::size_t e = ix.Entry(pair, q);
        double& v = K.rowValues[i][slot(i, nodes[q])];
        v -= G.Term(q, 0, 0);
        v -= G.Term(q, 0, 1);
        // The mass terms of a row are summed over all nodes of the element. Because the basis
        // functions add up to one, the sum is the load of a constant source of 1.
        b[i] += m.rowMassTerms[e];
      }
    }
  const std::size_t fixed = static_cast<std::size_t>(fixedNodeCount);
  if (fixed > rn.dirichletNodes.size() || fixed > rn.dirichletPositions.size())
    throw std::logic_error("CheckFEMTerms: " + std::to_string(fixed) + " fixed nodes, but the lists hold fewer");
  // The fixed rows follow the assembly so that no element term is left in them or in the load. The
  // row then reads u = x * y, so a node at x = 2 and y = 3 is held at 6.
  for (std::size_t i = 0; i < fixed; ++i) {
    const int node = rn.dirichletNodes[i], p = rn.dirichletPositions[i];
    if (p < 0 || static_cast<std::size_t>(p) >= n || owned[static_cast<std::size_t>(p)] != node)
      throw std::logic_error("CheckFEMTerms: fixed node " + std::to_string(node) + " is not owned at position " +
                             std::to_string(p));
    K.RST(node);
    K.rowValues[static_cast<std::size_t>(p)][slot(static_cast<std::size_t>(p), node)] = 1.0;
    const auto& x = rn.meshNodeCoords.at(static_cast<std::size_t>(node));
    b[static_cast<std::size_t>(p)] = x[0] * x[1];
  }
  rn.GetParallelStructure(K);
  const init_parvector& layout = rn.layouts.at(0);
  std::vector<parvector<double>> fields(6, parvector<double>(layout));
  const SolveOutcome solved = rn.BicGStabSolveLP(K, fields[0], b, rn.polynomialOrder);
  std::vector<double> buffer;
  for (parvector<double>& f : fields) GatherToControl(rn, f, N, buffer);
  if (Control()) {
    results::LineBuffer line;
    results::FrameLine(line, 1, time);
    for (std::size_t g = 0; g < N; ++g) {
      for (const parvector<double>& f : fields) line.Sci(f.fullValues.at(g), 6, 15);
      line.Char('\n');
      // Text goes out whenever more than 65536 characters have gathered, which bounds the memory
      // on a large mesh. The WriteTo after the loop sends the rest.
      if (line.size() > (1u << 16)) line.WriteTo(out);
    }
    line.WriteTo(out);
    ok = Closed(out, ok);
  }
  K.FreeMemory();
  // Agreed stands first so that its reduction runs on every rank. Behind the convergence test, the
  // short circuit could skip it.
  return Agreed(rn, ok) && solved.converged();
}

}  // namespace tarrow
