// RF cycles of the fluid model: the window sums of the solutions, the step
// source rates and the potential; the closing of a window; the stability of
// the cycle-mean density between two cycles; the cycle bookkeeping that
// decides the jump over cycles; the cycle-mean frames.
#include <algorithm>
#include <cmath>
#include <limits>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "driver/results/ElmerPost.h"
#include "driver/results/TextFormat.h"
#include "fem/NodalGather.h"
#include "plasma/FluidNew.h"

namespace tarrow {

namespace {

// One cycle file per species, open for the run on the control rank.
std::vector<std::ofstream> kCycleOut;

// Where an ElmerPost cycle header holds its frame count, and how wide it is.
// A coupled run cannot know how many cycles settle, so the header declares
// the most and each frame written puts the true count there: a reader never
// expects a frame the file does not hold.
struct CountField {
  std::streamoff offset = -1;
  std::size_t width = 0;
};
std::vector<CountField> kCycleCount;

CountField FindCountField(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line)) return {};
  std::size_t at = 0;
  for (int token = 0; token < 4; ++token) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return {};
    const std::size_t end = line.find(' ', at);
    if (token == 3) return {static_cast<std::streamoff>(at), (end == std::string::npos ? line.size() : end) - at};
    at = end;
  }
  return {};
}

void PutFrameCount(std::ofstream& out, const CountField& field, int frames) {
  std::string text = std::to_string(frames);
  if (field.offset < 0 || text.size() > field.width) return;
  text.resize(field.width, ' ');
  const std::streampos end = out.tellp();
  out.seekp(field.offset);
  out << text;
  out.seekp(end);
}

// A window of whole steps closes on its last step, where the step sizes'
// sum can fall short of the period by rounding.
bool WindowReached(double elapsed, double period) { return elapsed >= period * (1.0 - 1e-9); }

void AddOwned(parvector<double>& sum, const parvector<double>& v, std::size_t me, std::size_t n) {
  std::vector<double>& a = sum.slots[me];
  const std::vector<double>& b = v.slots[me];
  for (std::size_t i = 0; i < n; ++i) a[i] += b[i];
}

}  // namespace

std::string FluidNew::CycleFile(int species) { return "cycle" + std::to_string(species) + "DURAVA_results.dat"; }

RunStatus CheckFluidCycles(const FluidCase& fc) {
  if (fc.averagedCycles && !(fc.cycleTime > 0.0 && std::isfinite(fc.cycleTime))) {
    const bool given = fc.keywordLines.count("Fluid Cycle Time") > 0;
    std::ostringstream os;
    os << CaseLine(fc, given ? "Fluid Cycle Time" : "Fluid Cycles = True") << ": \"Fluid Cycles = True\" averages over "
       << "a \"Fluid Cycle Time\" of " << fc.cycleTime << " s; give a finite window above 0 s";
    return RunStatus::Failed(os.str());
  }
  if (fc.coupledCycles && fc.maxCycles < 1) {
    const bool given = fc.keywordLines.count("Fluid_Max_Iterations") > 0;
    std::ostringstream os;
    os << CaseLine(fc, given ? "Fluid_Max_Iterations" : "Fluid Cycles = Coupled")
       << ": \"Fluid Cycles = Coupled\" with \"Fluid_Max_Iterations\" " << fc.maxCycles
       << ": a cycle that never settles would never jump; give 1 or more";
    return RunStatus::Failed(os.str());
  }
  if (fc.coupledCycles && (fc.cycleSteps < 1 || !(fc.cycleDt > 0.0)))
    return RunStatus::Failed(CaseLine(fc, "Fluid Cycles = Coupled") +
                             ": \"Fluid Cycles = Coupled\" needs one main interval of 1 or more steps of a positive "
                             "size: the RF cycle");
  return {};
}

int FluidNew::DeclaredCycleFrames() const {
  long long frames = 0;
  if (case_->averagedCycles) {
    // The windows close as TestCycleOut closes them, on the same sums.
    double t = 0.0, start = 0.0;
    for (std::size_t k = 0; k < case_->intervalSteps.size(); ++k)
      for (int n = 0; n < case_->intervalSteps[k]; ++n) {
        t += case_->intervalDt[k];
        if (WindowReached(t - start, case_->cycleTime)) ++frames, start = t;
      }
  } else if (case_->coupledCycles) {
    for (int n : case_->intervalSteps) frames += static_cast<long long>(std::max(n, 0)) * case_->maxCycles;
  }
  return static_cast<int>(std::min<long long>(frames, std::numeric_limits<int>::max()));
}

void FluidNew::UpdateforCycle() {
  const auto me = static_cast<std::size_t>(domain_->field.rank);
  const auto S = static_cast<std::size_t>(case_->speciesCount);
  cycleLength += 1.0;
  for (std::size_t c = 0; c < 5; ++c)
    for (std::size_t s = 0; s < S; ++s) {
      AddOwned(cycleSolutions[c][s], solutions[c][s], me, localNodeCount);
      AddOwned(cycleAverages[c][s], cycleSources[c][s], me, localNodeCount);
    }
  if (potential.slots.size() > me && potential.slots[me].size() >= localNodeCount)
    AddOwned(cyclePotential, potential, me, localNodeCount);
  const auto shaped = [&](const parvector<double>* v) {
    return v && v->slots.size() > me && v->slots[me].size() >= localNodeCount;
  };
  if (shaped(electronDensity) && shaped(electronTemperature)) {
    AddOwned(cycleElectronDensity, *electronDensity, me, localNodeCount);
    AddOwned(cycleElectronTemperature, *electronTemperature, me, localNodeCount);
  }
}

void FluidNew::CycleMatrices() {
  const init_parvector& nodes = domain_->Nodes();
  const auto S = static_cast<std::size_t>(case_->speciesCount);
  cycleStartTime = fluidTime;
  cycleLength = 0.0;
  cycleWork = cycleSolutions;
  for (ParSet* set : {&cycleAverages, &cycleSolutions}) {
    set->assign(5, std::vector<parvector<double>>(S));
    for (auto& per : *set)
      for (auto& v : per) v.resize(nodes, 0.0);
  }
  for (parvector<double>* v : {&cyclePotential, &cycleElectronDensity, &cycleElectronTemperature})
    v->resize(nodes, 0.0);
}

bool FluidNew::ApproximateStability() {
  const FluidDomain& d = *domain_;
  const FieldTables& m = d.field.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto me = static_cast<std::size_t>(d.field.rank);
  // A node weighs the mean volume of its elements, the same for every species.
  std::vector<double> w(std::min(localNodeCount, ix.Rows()), 0.0);
  for (std::size_t k = 0; k < w.size(); ++k) {
    for (std::size_t j = 0; j < ix.Elements(k); ++j)
      w[k] += m.elementVolumes.at(static_cast<std::size_t>(m.nodeElements[k][j]));
    if (ix.Elements(k) > 0) w[k] /= static_cast<double>(ix.Elements(k));
  }
  double measure = 0.0;
  for (std::size_t s = 0; s < static_cast<std::size_t>(case_->speciesCount); ++s) {
    const std::vector<double>& S = cycleSolutions[1][s].slots[me];
    const std::vector<double>& P = cycleWork[1][s].slots[me];
    double A = 0.0, B = 0.0;
    for (std::size_t k = 0; k < w.size(); ++k) {
      A += w[k] * S[k];
      B += w[k] * (S[k] - P[k]) * (S[k] - P[k]);
    }
    d.part.MergeDoubleToZero(A);
    d.part.MergeDoubleToZero(B);
    const double e = std::sqrt(B) / A;
    // A measure that is not a number never passes, so it sets the measure.
    if (s == 0 || e > measure || std::isnan(e)) measure = e;
  }
  lastStability = measure;
  const std::string stars(37, '*');
  *kGCout << stars << "\nUpdating Fluid Solver for Semi-Equilibrium: Step " << cycleCount
          << "\nDensity Distribution Stability " << measure << "\n"
          << stars << "\n\n";
  return cycleStabilityThreshold > measure;
}

void FluidNew::MoveForward() {
  if (cycleStep != case_->cycleSteps) return;
  ++cycleCount;
  cycleStep = 0;
  if (cycleCount == case_->maxCycles || ApproximateStability())
    cycleJump = true;
  else
    CycleMatrices();
}

void FluidNew::StartJump() {
  const init_parvector& nodes = domain_->Nodes();
  const auto me = static_cast<std::size_t>(domain_->field.rank);
  const auto S = static_cast<std::size_t>(case_->speciesCount);
  const double L = cycleLength;
  // The sums stay sums: the window closed after the jump hands them to the
  // next stability test, which compares them with the next cycle's sums.
  for (std::size_t s = 0; s < S; ++s)
    for (std::size_t c = 0; c < 5; ++c) {
      const std::vector<double>& a = cycleAverages[c][s].slots[me];
      const std::vector<double>& u = cycleSolutions[c][s].slots[me];
      solutions[c][s].resize(nodes, 0.0);
      cycleSources[c][s].resize(nodes, 0.0);
      std::vector<double>& x = solutions[c][s].slots[me];
      std::vector<double>& r = cycleSources[c][s].slots[me];
      for (std::size_t i = 0; i < localNodeCount; ++i) x[i] = u[i] / L, r[i] = a[i] / L;
      domain_->part.SendRecv(solutions[c][s]);
      domain_->part.SendRecv(cycleSources[c][s]);
    }
}

void FluidNew::TestCycleOut() {
  if (!cycleJump) UpdateforCycle();
  const double x = fluidTime - cycleStartTime;
  if (!cycleJump && case_->coupledCycles && cycleStep == case_->cycleSteps - 1) {
    // The window closes at the next step's MoveForward.
    WriteCycleFrames();
    return;
  }
  if (!(case_->averagedCycles && WindowReached(x, case_->cycleTime))) return;
  WriteCycleFrames();
  CycleMatrices();
}

void FluidNew::FlushCycletoMain() {
  const FluidDomain& d = *domain_;
  const auto S = static_cast<std::size_t>(case_->speciesCount);
  GatherToControl(d.part, cyclePotential, nodeCount, gatherBuffer_);
  GatherToControl(d.part, cycleElectronDensity, nodeCount, gatherBuffer_);
  GatherToControl(d.part, cycleElectronTemperature, nodeCount, gatherBuffer_);
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t s = 0; s < S; ++s) GatherToControl(d.part, cycleAverages[c][s], nodeCount, gatherBuffer_);
  for (std::size_t c = 0; c < 5; ++c)
    for (std::size_t s = 0; s < S; ++s) GatherToControl(d.part, cycleSolutions[c][s], nodeCount, gatherBuffer_);
}

void FluidNew::WriteCycleFrames() {
  // Minimal file writing writes no fluid frame, the cycle frames included.
  if (case_->minimalFileWriting || !case_->writeResults) return;
  // The cycle means have no HDF5 form: every mode writes them as text.
  FlushCycletoMain();
  AgreeFrames(
      [this](int s) {
        WriteCycleResults(s);
        return static_cast<bool>(kCycleOut[static_cast<std::size_t>(s)]);
      },
      cycleFramesWritten, "cycle", &CycleFile);
}

bool FluidNew::OpenCycleFiles(std::string& file) {
  const auto S = static_cast<std::size_t>(case_->speciesCount);
  kCycleOut.clear();
  kCycleOut.resize(S);
  for (std::size_t s = 0; s < S; ++s) {
    kCycleOut[s].open(CycleFile(static_cast<int>(s)), std::ios::out | std::ios::trunc);
    if (!kCycleOut[s]) {
      file = CycleFile(static_cast<int>(s));
      return false;
    }
  }
  kCycleCount.assign(S, {});
  if (case_->elmerOut)
    for (std::size_t s = 0; s < S; ++s) {
      PrintCycleHeader(static_cast<int>(s), DeclaredCycleFrames());
      kCycleOut[s].flush();
      if (domain_->field.rank == kMPIControl) kCycleCount[s] = FindCountField(CycleFile(static_cast<int>(s)));
    }
  for (std::size_t s = 0; s < S; ++s)
    if (!kCycleOut[s]) {
      file = CycleFile(static_cast<int>(s));
      return false;
    }
  return true;
}

void FluidNew::PrintCycleHeader(int species, int frames) {
  if (domain_->field.rank != kMPIControl) return;
  static const std::vector<results::Declaration> kSeven = {{"scalar: Temp", 15},     {"scalar: Density", 18},
                                                           {"scalar: MassRate", 18}, {"scalar: HeatRate", 18},
                                                           {"vector: Velocity", 15}};
  static const std::vector<results::Declaration> kTen = {
      {"scalar: Temp", 15},     {"scalar: Density", 18},  {"scalar: MassRate", 18}, {"scalar: HeatRate", 18},
      {"vector: Velocity", 18}, {"scalar: Potential", 18}, {"scalar: EDensity", 18}, {"scalar: ETemp", 18}};
  static const std::vector<std::vector<int>> kNone;
  results::WriteMeshSection(kCycleOut[static_cast<std::size_t>(species)], domain_->field.mesh.meshNodeCoords,
                            domain_->field.mesh.volumeElements,
                            case_->boundaryElements ? *case_->boundaryElements : kNone,
                            species == 0 ? kTen : kSeven, species == 0 ? 10 : 7, frames);
}

void FluidNew::WriteCycleResults(int species) {
  if (domain_->field.rank != kMPIControl) return;
  const auto s = static_cast<std::size_t>(species);
  std::ofstream& out = kCycleOut[s];
  const std::vector<std::array<double, 3>>& X = domain_->field.mesh.meshNodeCoords;
  const std::vector<double>* q[10] = {&cycleSolutions[0][s].fullValues, &cycleSolutions[1][s].fullValues,
                                      &cycleAverages[1][s].fullValues,  &cycleAverages[0][s].fullValues,
                                      &cycleSolutions[2][s].fullValues, &cycleSolutions[3][s].fullValues,
                                      &cycleSolutions[4][s].fullValues, &cyclePotential.fullValues,
                                      &cycleElectronDensity.fullValues, &cycleElectronTemperature.fullValues};
  const std::size_t K = species == 0 ? 10 : 7;
  for (std::size_t k = 0; k < K; ++k)
    if (q[k]->size() < X.size()) throw std::logic_error("fluid cycle results: a frame before the gather of its sums");
  const double L = cycleLength;
  const double mass = case_->mass[s];
  results::LineBuffer b;
  FrameHead(b, cycleWriteCounter, species, species == 0);
  for (std::size_t j = 0; j < X.size(); ++j) {
    if (!case_->elmerOut) {
      b.Int(static_cast<long long>(j), 10);
      for (double x : X[j]) b.Sci(x);
    }
    b.Sci((*q[0])[j] / L);
    b.Sci((*q[1])[j] / L);
    b.Sci((((*q[2])[j] / L) * 1e-6) / mass);
    for (std::size_t k = 3; k < K; ++k) b.Sci((*q[k])[j] / L);
    b.Char('\n');
    if (b.size() > (1u << 16)) b.WriteTo(out);
  }
  b.WriteTo(out);
  if (case_->elmerOut && s < kCycleCount.size()) PutFrameCount(out, kCycleCount[s], cycleWriteCounter);
  out.flush();
}

}  // namespace tarrow
