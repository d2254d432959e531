// The full-wave step of the field solver: the coupled A-V record solved
// after the potential, its sources from the case's current sources, and the
// fields it hands on.
#include <fstream>
#include <ostream>
#include <sstream>

#include "core/Globals.h"
#include "fem/FieldBinding.h"
#include "fem/FemAll.h"
#include "fem/FieldRecovery.h"
#include "fem/FullWaveAssembly.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

constexpr const char* kCurrentFiles[3] = {"CurrFileX", "CurrFileY", "CurrFileZ"};

}  // namespace

void FemAll::FullWaveSolve() {
  ReadNew& rn = Root();
  MatrixConfig& rec = fullWaveConfig;
  if (rec.needsBuild) {
    rec.boundaryNodes = &rn.dirichletNodes;
    rec.boundaryIndex = &rn.dirichletPositions;
    rec.components = 4;
    rec.layout = 3;
    rec.matrix.layoutIndex = 3;
    rec.matrix.unknownsPerNode = 4;
    rec.Select(Formulation::kFullWave);
    rec.ownBoundaryList = false;
    rec.solution = &solutionVector;
    rec.boundaryNodes2 = &rn.vectorDirichletNodes;
    rec.boundaryIndex2 = &rn.vectorDirichletPositions;
  }
  AVSolve(rec);
}

void FemAll::AVSolve(MatrixConfig& rec) {
  ReadNew& rn = Root();
  const FieldDomain fm = FieldDomainOf(rn);
  if (rec.needsBuild || rebuild) {
    BuildGeneralMatrix(rec);
    rec.needsBuild = false;
    if (!status.ok()) return;
  }
  CurrentSources currents;
  if (rn.hasTextCurrentSource) {
    SpatialVecSource();
    currents.spatialCurrents = {&spatialSourceX, &spatialSourceY, &spatialSourceZ};
  }
  if (ElementCurrents()) currents.elementCurrents = &elementCurrents;
  const FullWaveMaterial mat{{elementSigma, elementPermittivity, sigma, sigmaAux, dt, FieldSwitchesOf(rn).conductiveScaling,
                              subStepRatio},
                             avOption};
  VecSourceAssembly(rec, fm, {dt, aFieldOld, aFieldOlder, gradPotential, mat, currents});
  *kGCout << "\nStarting A-V Solver\n";
  const SolveOutcome out = SolveFullWave(rec, rn, fm, rn.vectorDirichletValues, nodalWork, aField);
  if (!out.converged()) {
    std::ostringstream m;
    m << "The A-V solve missed its tolerance " << rn.tolerance << " at field time " << time << " s (relative residual "
      << out.residual << " after " << out.iterations
      << " iterations); raise \"MaxIter\" or loosen \"Tolerance\" in durava.call";
    status.Fail(m.str());
    return;
  }
  FullWaveField(fm, dt, gradPotential, aField, aFieldOld, eField);
  CurlOfA(fm, aField, nodalVolume, bField);
  CleanFinal();
}

bool FemAll::ElementCurrents() {
  ReadNew& rn = Root();
  if (rn.elementCurrentSource.size() < 3) return false;
  // The constant currents of each element's sources, plus the current-file
  // sources at the field time, read once per source.
  std::array<std::vector<double>, 3> fileValue;
  if (rn.currFileSourcesOn && rn.elementCurrFileIndex.size() >= 3 && rn.elementCurrFileFlag.size() >= 3)
    for (std::size_t a = 0; a < 3; ++a) {
      fileValue[a].assign(rn.sourceKinds.size(), 0.0);
      for (std::size_t k = 0; k < rn.sourceKinds.size() && k < rn.sourceTables.size(); ++k)
        if (rn.sourceKinds[k].count(kCurrentFiles[a])) fileValue[a][k] = ReadNew::InterpolatedData(time, rn.sourceTables[k]);
    }
  for (std::size_t a = 0; a < 3; ++a) {
    parvector<double>& J = elementCurrents[a];
    J = rn.elementCurrentSource[a];
    if (fileValue[a].empty()) continue;
    const parvector<int>& index = rn.elementCurrFileIndex[a];
    const parvector<double>& factor = rn.elementCurrFileFlag[a];
    for (std::size_t r = 0; r < J.slots.size() && r < index.slots.size() && r < factor.slots.size(); ++r)
      for (std::size_t p = 0; p < J.slots[r].size() && p < index.slots[r].size(); ++p) {
        const auto k = static_cast<std::size_t>(index.slots[r][p]);
        if (factor.slots[r][p] != 0.0 && k < fileValue[a].size()) J.slots[r][p] += fileValue[a][k] * factor.slots[r][p];
      }
  }
  return true;
}

void FemAll::SpatialVecSource() {
  ReadNew& rn = Root();
  // The streams the source sorting opened, [axis][source]; each solve reads
  // the next block of one number per node. A mesh rebuild may move the
  // streams, so they are bound again each time; where each stands is kept.
  for (std::size_t a = 0; a < 3; ++a) {
    std::vector<TextSource>& sources = currentTextSources_[a];
    const std::size_t n = a < rn.sourceCurrentTextStreams.size() ? rn.sourceCurrentTextStreams[a].size() : 0;
    if (sources.size() < n) sources.resize(n);
    for (std::size_t k = 0; k < sources.size(); ++k) {
      TextSource& s = sources[k];
      std::ifstream* in = k < n ? &rn.sourceCurrentTextStreams[a][k] : nullptr;
      s.stream = in && in->is_open() ? in : nullptr;
      if (s.stream && s.file.empty()) {
        const auto name = rn.sourceTextFiles.find(static_cast<int>(k));
        s.file = name != rn.sourceTextFiles.end() ? name->second : "text current source " + std::to_string(k + 1);
      }
    }
  }
  tarrow::SpatialVecSource(FieldDomainOf(rn), currentTextSources_, {&spatialSourceX, &spatialSourceY, &spatialSourceZ});
}

void FemAll::InitialVectorPotential() {
  ReadNew& rn = Root();
  const FieldDomain fm = FieldDomainOf(rn);
  // The gradient reads the potential of neighbours owned elsewhere, and the
  // node volumes divide it: both must be in place first.
  rn.SendRecv(potential);
  if (nodalVolume.size() != OwnedNodes(fm).size()) nodalVolume = NodalVolumes(fm);
  LumpedRecovery(fm, potential, nodalVolume, gradPotential);
  const double h = rn.intervalDt.empty() ? 0.0 : rn.intervalDt.front();
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t j = 0; j < nodalVolume.size(); ++j)
      aField[c].slots[me][j] = -h * (eField[c].slots[me][j] - gradPotential[c].slots[me][j]);
  for (auto& e : eField) rn.SendRecv(e);
  for (auto& a : aField) rn.SendRecv(a);
}

}  // namespace tarrow
