// The implicit electric-field record of the ECSim particle model: its
// binding on every solve, its build from the mover's deposits, and the two
// solve paths (three scalar solves with one matrix, or the coupled tensor
// system).
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "core/Globals.h"
#include "fem/FieldBinding.h"
#include "fem/EFieldAssembly.h"
#include "fem/FemAll.h"
#include "fem/FieldAssembly.h"
#include "root/ReadNew.h"

namespace tarrow {

void FemAll::BindEFieldRecord() {
  ReadNew& rn = Root();
  MatrixConfig& rec = efieldConfig;
  if (!rec.needsBuild) return;
  rec.boundaryNodes = &rn.eFixedNodes;
  rec.boundaryIndex = &rn.eFixedRows;
  // The case input refuses the smoothing with the background term.
  rec.Select(moverFieldSet            ? Formulation::kEFieldMover
             : rn.ecsimBackgroundModel ? Formulation::kEFieldBackground
                                       : Formulation::kEField);
  if (rec.form == Formulation::kEFieldBackground) {
    // All three components in one system, on the layout of three values per node.
    rec.components = 3;
    rec.layout = 2;
    rec.matrix.layoutIndex = 2;
    rec.matrix.unknownsPerNode = 3;
    rec.solution = &solutionVector;
  }
}

void FemAll::BuildEFieldRecord(MatrixConfig& rec) {
  ReadNew& rn = Root();
  const FieldDomain fm = FieldDomainOf(rn);
  const EFieldInputs in{dt, rn.nodeVolumes, rn.nodeFactors, rn.nodeCurrent, eFieldOld, speciesMoments,
                        rn.plasmaDiagnostic};
  if (rec.form == Formulation::kEFieldMover) {
    const SmoothingInputs sm{rn.nodeSpacing,    rn.nodeDebyeLength, eFieldMoverOld,
                             smoothingFactorA, smoothingFactorB,   rn.meanRowLength};
    BuildEFieldSmoothing(rec, fm, in, sm, efieldVariant == 1 ? 1 : 2);
  } else if (rec.form == Formulation::kEFieldBackground) {
    BuildEFieldTensor(rec, fm, in, speciesMomentSets);
  } else {
    const DiagonalFault fault = BuildEFieldPlain(rec, fm, in);
    if (fault && status.ok()) {
      std::ostringstream m;
      m << "The E-field matrix has " << (fault.finite ? "a zero" : "a non-finite") << " diagonal at node "
        << fault.node + 1 << ": check the particle mover's mass couplings and node volumes there";
      status.Fail(m.str());
    }
  }
}

void FemAll::EFieldSolve(MatrixConfig& rec) {
  ReadNew& rn = Root();
  const auto me = static_cast<std::size_t>(kMyRank);
  const std::size_t n = rn.rankNodes.at(me).size();
  const bool fix = !rn.plasmaDiagnostic && rec.boundaryIndex;
  *kGCout << "\nStarting E-Fields Solver\n";
  if (rec.form == Formulation::kEFieldBackground) {
    // Fixed nodes keep the field they hold; the coupled system is unscaled.
    const init_parvector& layout = rn.layouts.at(static_cast<std::size_t>(rec.layout));
    rec.solution->resize(layout, 0.0);
    if (fix)
      for (int r : *rec.boundaryIndex)
        for (std::size_t k = 0; k < 3; ++k)
          rec.rhs[k].at(static_cast<std::size_t>(r)) = eField[k].slots[me][static_cast<std::size_t>(r)];
    std::vector<double> b(3 * n, 0.0);
    std::vector<double>& x = rec.solution->slots.at(me);
    for (std::size_t k = 0; k < 3; ++k)
      for (std::size_t i = 0; i < n; ++i) {
        b[k * n + i] = rec.rhs[k][i];
        x[k * n + i] = eField[k].slots[me][i];
      }
    const SolveOutcome out = rn.BicGStabSolveLP(rec.matrix, *rec.solution, b, rn.polynomialOrder);
    if (!out.converged()) {
      status.Fail(Missed("E-field solve", out, time, rn));
      return;
    }
    for (std::size_t k = 0; k < 3; ++k)
      for (std::size_t i = 0; i < n; ++i) eField[k].slots[me][i] = x[k * n + i];
    CleanLapentaFirst();
    return;
  }
  // One matrix for the three components; a fixed node takes the recovered
  // field of the potential.
  const init_parvector& nodes = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  for (std::size_t j = 0; j < 3; ++j) {
    std::vector<double> b = rec.rhs.at(j);
    if (fix)
      for (int r : *rec.boundaryIndex) {
        const auto p = static_cast<std::size_t>(r);
        b.at(p) = gradPotential[j].slots[me].at(p);
        if (moverFieldSet && p < rn.operatorWeights.size()) rn.operatorWeights[p] = 0.0;
      }
    *kGCout << "\nComponent: " << j + 1 << "\n";
    SolveOutcome out;
    if (moverFieldSet) {
      // The solved vector y is the mover's field; the field is E = S y.
      out = rn.BicGStabSolveLP(rec.matrix, rec.rhsMatrix, eFieldMover[j], b, rn.polynomialOrder);
      if (out.converged()) {
        eField[j].resize(nodes);
        rn.MatVecMPI(rec.rhsMatrix, eField[j].slots[me], eFieldMover[j]);
      }
    } else {
      rec.solution = &eField[j];
      out = SolveScaled(rec, rn, b, false);
      rec.solution = nullptr;
    }
    if (!out.converged()) {
      status.Fail(Missed("E-field solve", out, time, rn));
      return;
    }
  }
  CleanLapentaFirst();
}

}  // namespace tarrow
