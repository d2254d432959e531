// The fluid model's set-up: every per-species array sized to the node layout,
// the free nodes, the fluid element count, the transport coefficients, the
// source switches and the initial values.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "core/Globals.h"
#include "core/NumberWords.h"
#include "plasma/FluidNew.h"

namespace tarrow {

// Both lists follow the component order used throughout: temperature, density, then the three
// velocities.
FluidNew::FluidNew()
    : solverBanners{"Starting Temperature Solver: ", "Starting Density Solver: ", "Starting Velocity-x Solver: ",
                    "Starting Velocity-y Solver: ", "Starting Velocity-z Solver: "},
      sourceFileKeys{"HFile", "None", "XVFile", "YVFile", "ZVFile"} {}

void FluidNew::GeneralInitialMatrices() {
  *kGCout << "femFluid::InitialMatrices()\n";
  InitialMatrices();
}

// Sets the model up in a fixed order: checks, zeroed arrays, node lists, gradient matrix,
// coefficients, initial values, and result files last. Lists are cleared or assigned anew, so a
// repeated call does not add to old entries. A failed check returns before any array is sized,
// with the reason in status.
void FluidNew::InitialMatrices() {
  if (!Bound()) throw std::logic_error("fluid set-up: the model has no mesh view or settings");
  for (const auto& perSpecies : case_->dirichlet)
    if (perSpecies.size() < static_cast<std::size_t>(case_->speciesCount))
      throw std::logic_error("fluid set-up: the fixed-node lists do not cover every species");
  // The checks run one after another without stopping at the first failure; the test of status
  // below acts on them together.
  status.Take(CheckFluidCase(*case_));
  if (case_->writeResults) status.Take(CheckFluidResults(*case_));
  status.Take(CheckFluidCycles(*case_));
  // The pressure switch keeps a list over the global nodes, which only the
  // global fluid arrays hold.
  if (case_->pressureGrad && !fluidGlobal)
    status.Fail(CaseLine(*case_, "PressureGrad = True") + ": \"PressureGrad = True\" needs the global fluid "
                "arrays; remove \"FluidGlobal = False\" or this line");
  if (!status.ok()) return;
  if (case_->normalVelocityBoundary)
    *kGCout << "Fluid: \"Normal\" velocity boundaries hold their values as fixed-value boundaries; no wall slip "
               "is applied\n";
  const FluidDomain& d = *domain_;
  const init_parvector& nodes = d.Nodes();
  const auto S = static_cast<std::size_t>(case_->speciesCount);
  const auto me = static_cast<std::size_t>(d.field.rank);
  nodeCount = d.nodeCount;
  localNodeCount = d.Owned();
  // Gives every outer entry one zeroed node vector per species, laid out over the nodes of this
  // rank's view.
  auto shape = [&](ParSet& set, std::size_t outer) {
    set.assign(outer, std::vector<parvector<double>>(S));
    for (auto& per : set)
      for (auto& v : per) v.resize(nodes, 0.0);
  };
  shape(solutions, 5);
  shape(lastSolutions, 5);
  shape(cycleSources, 5);
  shape(iterateVelocity, 3);
  // The first cycle is compared with zero sums.
  if (CyclesOn()) {
    CycleMatrices();
    cycleWork = cycleSolutions;
  }
  // A new mesh view: its slots are taken afresh.
  nodeSlots_ = {}, blockSlots_ = {}, nodeSlotsLayout_ = -1, blockSlotsKey_ = {};
  thermalConfigs.assign(S, FluidConfig{});
  densityConfigs.assign(S, FluidConfig{});
  velocityConfigs.assign(S, FluidConfig{});
  velocityDirichletGlobal.assign(S, {});
  velocityDirichletLocal.assign(S, {});
  pressureFactor.clear();
  // Stays empty without the global arrays; the check above has already refused the pressure switch
  // in that case.
  if (fluidGlobal) pressureFactor.assign(S, std::vector<double>(nodeCount, case_->pressureGrad ? 1.0 : 0.0));
  freeNodesGlobal.assign(5, std::vector<std::vector<int>>(S));
  freeNodesLocal.assign(5, std::vector<std::vector<int>>(S));
  for (std::size_t c = 0; c < 5; ++c)
    for (std::size_t s = 0; s < S; ++s) {
      const std::vector<int>& fixed = case_->dirichlet[c].size() > s ? case_->dirichlet[c][s].local : std::vector<int>{};
      const std::set<int> skip(fixed.begin(), fixed.end());
      // Collects the owned nodes that have no fixed value. Both lists grow together, so the same
      // position names the same node: with four owned nodes and node 1 fixed, the local list is 0,
      // 2, 3 and the global one holds their mesh numbers.
      for (std::size_t j = 0; j < localNodeCount; ++j)
        if (!skip.count(static_cast<int>(j))) {
          freeNodesLocal[c][s].push_back(static_cast<int>(j));
          freeNodesGlobal[c][s].push_back(d.field.owned[j]);
        }
    }
  velocityGradient.clear();
  if (case_->compressible) {
    velocityGradient.assign(S, parvector<double>{});
    for (auto& v : velocityGradient) v.resize(nodes, 0.0), d.part.SendRecv(v);
  }
  pressureGradient.clear();
  if (case_->pressureGrad) shape(pressureGradient, 3);

  // An element carries fluid when its body has no "Fluid_Null" source, so
  // the count does not depend on the partition.
  const RowTermIndex& ix = d.field.mesh.rowTermIndex;
  fluidElementCount.resize(nodes, 0.0);
  nullNodeIndices.clear();
  for (std::size_t i = 0; i < localNodeCount; ++i) {
    double count = 0.0;
    bool nullBody = false;
    // Walks the pairs of this node's row. A node on the border of a null body appears in both
    // results: with 4 fluid pairs and 2 null ones its count is 4 and it is also listed in
    // nullNodeIndices.
    for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) {
      count += d.pairCarriesFluid[pair] ? 1.0 : 0.0;
      nullBody = nullBody || !d.pairCarriesFluid[pair];
    }
    // A node without fluid elements gets a huge count instead of 0, so that a quotient over it
    // comes out near zero and not infinite.
    fluidElementCount.slots[me][i] = count > 0.0 ? count : 1e100;
    if (nullBody) nullNodeIndices.push_back(static_cast<double>(i));
  }
  // The loop filled owned nodes only; this fetches the neighbours' values for the halo copies.
  d.part.SendRecv(fluidElementCount);
  kineticSinks.clear();
  if (case_->kineticSurface) {
    kineticSinks.assign(S, parvector<double>{});
    for (auto& v : kineticSinks) v.resize(nodes, 0.0);
  }
  fluidDuravaDensity.resize(nodes, 0.0);
  fluidDebyeInverseSquare.clear();
  // Only an electric field that has no storage yet is sized, so one that is already there keeps
  // its values.
  for (auto& E : electricField)
    if (E.slots.empty()) E.resize(nodes, 0.0);

  // The gradient matrix is needed by the pressure term and the compressible terms alike, and is
  // built once here.
  if (case_->pressureGrad || case_->compressible) {
    gradientConfig = FluidConfig{};
    gradientConfig.isGradient = true;
    StartSolve(gradientConfig);
    BuildGeneralMatrix(gradientConfig);
    gradientConfig.setupPending = false;
    // Sums all mass terms of a node's row into one diagonal value. The terms of a row lie side by
    // side, so one range from its first pair to the first pair of the next row covers them.
    lumpedMass.assign(localNodeCount, 0.0);
    for (std::size_t i = 0; i < localNodeCount; ++i)
      for (std::size_t e = ix.pairStart[ix.rowStart[i]]; e < ix.pairStart[ix.rowStart[i + 1]]; ++e)
        lumpedMass[i] += d.field.mesh.rowMassTerms[e];
    if (!status.ok()) return;
  }
  UpdateVisc();
  // The floors start high and the ceilings at 0, because InitialConditions narrows them with min
  // and max; they must be set before that call.
  densityFloor.assign(S, 1e20);
  temperatureFloor.assign(S, 1e20);
  sourceLogic.assign(S, std::vector<SourceLogic>(3));
  hasDuravadSpecies = false;
  for (std::size_t s = 0; s < S; ++s) {
    // A charge that is not a number counts as charged; -0.0 does not.
    const std::uint8_t q = case_->charge[s] != 0.0 && !case_->fieldsOff;
    // Leaves out the fieldsOff switch, unlike q above, since Step tests that switch itself before
    // it calls DuravaUpdate.
    hasDuravadSpecies = hasDuravadSpecies || case_->charge[s] != 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
      SourceLogic& L = sourceLogic[s][k];
      L.coupledCycles = case_->coupledCycles;
      L.importRates = case_->importRates;
      L.velocityPass = 0;
      L.kineticSurface = case_->kineticSurface;
      // Entry 1 is never marked as charged, whatever the species' charge.
      L.chargedFields = k != 1 ? q : 0;
    }
  }
  densityCeiling.assign(S, 0.0);
  temperatureCeiling.assign(S, 0.0);
  InitialConditions();
  // Only a set-up that passed every check touches a result file.
  if (status.ok() && case_->writeResults) {
    // Must follow the loop over the charges, which resets hasDuravadSpecies and would undo what is
    // set here.
    AuxillaryStart();
    if (!case_->deferResultFiles) OpenResultFiles();
  }
}

// Fills one value per element, component and species from the material of the element's body. The
// values are first set for the whole mesh and then laid out over this rank's elements, so each
// rank works from the same table.
void FluidNew::UpdateVisc() {
  const FluidDomain& d = *domain_;
  const auto S = static_cast<std::size_t>(case_->speciesCount);
  const std::vector<std::vector<int>>& elements = d.field.mesh.volumeElements;
  viscosity.assign(5, std::vector<parvector<double>>(S));
  std::vector<double> global(elements.size(), 0.0);
  for (std::size_t c = 0; c < 5; ++c)
    for (std::size_t s = 0; s < S; ++s) {
      for (std::size_t e = 0; e < elements.size(); ++e) {
        // The last entry of an element is its body number, not a node.
        const auto body = static_cast<std::size_t>(elements[e].back());
        const auto& pairs = case_->bodyMaterials[s];
        // Temperature and density take the second number of the body's pair, the velocities the
        // first. A body beyond the list gets 0.
        global[e] = body < pairs.size() ? pairs[body][c < 2 ? 1 : 0] : 0.0;
      }
      viscosity[c][s] = parvector<double>(global, d.Elements());
    }
}

namespace {

// Reads one species' initial-value file whole before any value is stored, so
// that a bad line leaves the case values in place.
RunStatus ReadInitialFile(std::istream& in, const std::string& path, bool elmer, std::size_t nodes,
                          std::vector<std::array<double, 5>>& rows) {
  // An ElmerPost line starts with the temperature, in the order WriteResults uses for that layout;
  // a plain line has three numbers before it. Numbers beyond the needed ones are ignored.
  const std::size_t need = elmer ? 7 : 10;
  rows.clear();
  std::string line;
  std::size_t number = 0;
  std::vector<double> values;
  // Every line counts, so a blank line is refused for having 0 numbers and a title line for its
  // words.
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string w;
    values.clear();
    while (words >> w) {
      double v = 0.0;
      if (!ParseNumber(w, v))
        return RunStatus::Failed("\"" + path + "\" line " + std::to_string(number) + ": \"" + w +
                                 "\" is not a number");
      values.push_back(v);
    }
    if (values.size() < need)
      return RunStatus::Failed("\"" + path + "\" line " + std::to_string(number) + ": " +
                               std::to_string(values.size()) + " numbers where " + std::to_string(need) +
                               " are needed (temperature, density and velocity of the node)");
    // The two rates between density and velocity are skipped in both layouts.
    if (elmer)
      rows.push_back({values[0], values[1], values[4], values[5], values[6]});
    else
      rows.push_back({values[3], values[4], values[7], values[8], values[9]});
  }
  // Each accepted line has added one row, so this also ensures that rows can be indexed by any
  // mesh node number. An empty file fails here.
  if (number != nodes)
    return RunStatus::Failed("\"" + path + "\": " + std::to_string(number) + " lines for a mesh of " +
                             std::to_string(nodes) + " nodes; give one line per node in node order");
  return {};
}

}  // namespace

// Applies three layers, each overwriting the one before: the body values of the case, the species'
// file if there is one, and the fixed-node values. The limits come from the body values alone.
void FluidNew::InitialConditions() {
  const FluidDomain& d = *domain_;
  const RowTermIndex& ix = d.field.mesh.rowTermIndex;
  const auto me = static_cast<std::size_t>(d.field.rank);
  const auto S = static_cast<std::size_t>(case_->speciesCount);
  for (std::size_t s = 0; s < S; ++s) {
    for (std::size_t i = 0; i < localNodeCount; ++i)
      for (std::size_t j = 0; j < ix.Elements(i); ++j) {
        const auto e = static_cast<std::size_t>(d.field.mesh.nodeElements[i][j]);
        const auto body = static_cast<std::size_t>(d.field.mesh.volumeElements[e].back());
        const std::array<double, 5>& v = case_->bodyInitial.at(s).at(body);
        // A node shared by several bodies ends with the values of the last element in its list,
        // while the limits below take in all of them.
        for (std::size_t c = 0; c < 5; ++c) solutions[c][s].slots[me][i] = v[c];
        // Floors are a tenth of the smallest body value and ceilings ten times the largest:
        // densities of 1e15 and 1e17 give a floor of 1e14 and a ceiling of 1e18.
        densityFloor[s] = std::min(densityFloor[s], v[1] / 10);
        temperatureFloor[s] = std::min(temperatureFloor[s], v[0] / 10);
        densityCeiling[s] = std::max(densityCeiling[s], v[1] * 10);
        temperatureCeiling[s] = std::max(temperatureCeiling[s], v[0] * 10);
      }
    // Makes the limits the same on all ranks; a rank without nodes enters its starting values,
    // which do not affect the result.
    d.part.MinDoubleToZero(temperatureFloor[s]);
    d.part.MinDoubleToZero(densityFloor[s]);
    d.part.MaxDoubleToZero(temperatureCeiling[s]);
    d.part.MaxDoubleToZero(densityCeiling[s]);
  }
  const std::string rule(37, '*');
  std::vector<std::array<double, 5>> rows;
  for (std::size_t s = 0; s < S; ++s) {
    const std::string name = "fluid" + std::to_string(s) + "_initial.dat";
    const std::string path = case_->initialDirectory + "/" + name;
    std::ifstream in(path);
    initialFileRead = static_cast<bool>(in);
    // A missing file is no error: the species keeps its body values.
    if (!initialFileRead) {
      *kGCout << rule << "\nFluid: NO fluid_initial.dat FOUND " << s << "\n" << rule << "\n";
      continue;
    }
    *kGCout << rule << "\nFluid: Initial Value Problem " << s << "\n" << rule << "\n";
    // Every rank reads the whole file, so every rank meets the same problem.
    const RunStatus read = ReadInitialFile(in, name, case_->elmerLayout, nodeCount, rows);
    // All ranks leave here together, so none is left waiting in the exchange below.
    if (!read.ok()) {
      status.Take(read);
      return;
    }
    for (std::size_t i = 0; i < localNodeCount; ++i) {
      // Rows are in global node order, so the owned node's mesh number picks the row, not its
      // local index.
      const auto& v = rows[static_cast<std::size_t>(d.field.owned[i])];
      for (std::size_t c = 0; c < 5; ++c) solutions[c][s].slots[me][i] = v[c];
    }
  }
  for (std::size_t s = 0; s < S; ++s)
    for (std::size_t c = 0; c < 5; ++c) {
      // Comes last so that a file cannot override a fixed value.
      if (case_->dirichlet[c].size() > s) {
        const FluidDirichlet& fix = case_->dirichlet[c][s];
        for (std::size_t l = 0; l < fix.local.size(); ++l)
          solutions[c][s].slots[me][static_cast<std::size_t>(fix.local[l])] = fix.values[l];
      }
      // Sits outside the test above, so every rank makes the same exchanges, and after the last
      // write, so the halos hold final values.
      d.part.SendRecv(solutions[c][s]);
    }
}

}  // namespace tarrow
