// One linear system of the fluid model (one equation of one species), the
// source switches of a (species, equation kind) and the scoped phase timer.
//
// Names of the source-term assembly mapped onto these members (one name in
// the code): speciesIndex -> species, rowScale -> columnScales,
// rightHandSides -> sources, sourceLogicTable -> FluidNew::sourceLogic,
// velocityLoop -> SourceLogic::velocityPass, chargedSpecies ->
// chargedFields, importedRates -> importRates, previousSolution ->
// FluidNew::lastSolutions, sourceRates -> FluidNew::cycleSources,
// acceleratedStep -> FluidNew::cycleJump, componentKeys ->
// FluidNew::sourceFileKeys, surfaceDensitySinks -> FluidNew::kineticSinks,
// pressureMask -> FluidNew::pressureFactor, velocityLoopActive ->
// FluidNew::inVelocityLoop; the imported rates, read through
// FluidNew::importedRates: fluidDensityRates -> Rates::fluidSpeciesSource,
// fluidTemperatureRates -> Rates::fluidEnergySource, fluidVelocityRates ->
// Rates::fluidMomentumSource.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "fem/MatrixConfig.h"
#include "linalg/CSRFormat.h"
#include "linalg/ParVector.h"

namespace tarrow {

// Where a record's assembly adds, shared by every record on its layout and
// taken once per pattern: the value of column (node of element-node entry e,
// component b) sits at slot scale * entry[e] + b of each component row of the
// entry's row node, that of the row node i's own column (i, b) at
// scale * diagonal[i] + b.
struct FluidSlots {
  const std::uint32_t* entry = nullptr;
  const std::uint32_t* diagonal = nullptr;
  std::uint32_t scale = 1;
  std::uint32_t At(std::size_t e, std::size_t b) const { return scale * entry[e] + static_cast<std::uint32_t>(b); }
  std::uint32_t Own(std::size_t i, std::size_t b) const {
    return scale * diagonal[i] + static_cast<std::uint32_t>(b);
  }
};

struct FluidConfig {
  CSRFormat matrix;
  int layoutIndex = 0;
  bool setupPending = true;
  bool isThermal = false;
  bool isDensity = false;
  bool isVelocity = false;
  bool isGradient = false;
  int componentCount = 1;
  int equationKind = 0;  // 0 thermal, 1 density, 2 velocity
  int species = 0;
  int velocityIteration = 0;
  const std::vector<int>* dirichletGlobal = nullptr;
  const std::vector<int>* dirichletLocal = nullptr;
  parvector<double>* solution = nullptr;
  // Per block: sign(d) sqrt|d| and its reciprocal per owned node, 1/sqrt|d|
  // by global node, held for the owned and ghost nodes (0 elsewhere).
  std::vector<std::vector<double>> diagonalRoots;
  std::vector<std::vector<double>> rowScales;
  std::vector<std::vector<double>> columnScales;
  std::vector<std::vector<double>> sources;  // per block, per owned node
  const std::vector<std::vector<int>>* velocityDirichletGlobalPtr = nullptr;
  const std::vector<std::vector<int>>* velocityDirichletLocalPtr = nullptr;

  // Where the assembly adds: a view of the model's tables, set by StartSolve.
  FluidSlots slots;
  // The column scales on the matrix's layout, kept for their halo exchange.
  parvector<double> haloScales;
  // The layout's ghost columns flat, per owner rank, taken once per pattern
  // (HaloColumnScales): the block and node of each and its position in the
  // owner's halo slot.
  struct HaloColumns {
    int layout = -1;
    std::uint64_t build = ~std::uint64_t{0};
    std::vector<std::size_t> start;  // per rank + 1, into the arrays below
    std::vector<std::uint32_t> block, node, pos;
  } haloColumns;
};

// Five one-byte switches; a structural type, so that each assembly member is
// compiled for one fixed record.
// A switch is set when its byte is not 0.
struct SourceLogic {
  std::uint8_t coupledCycles = 0;
  std::uint8_t importRates = 0;
  std::uint8_t velocityPass = 0;
  std::uint8_t kineticSurface = 0;
  std::uint8_t chargedFields = 0;

  // 16 coupledCycles + 8 importRates + 4 velocityPass + 2 kineticSurface + chargedFields.
  constexpr int Index() const {
    return 16 * (coupledCycles != 0) + 8 * (importRates != 0) + 4 * (velocityPass != 0) +
           2 * (kineticSurface != 0) + (chargedFields != 0);
  }
  static constexpr SourceLogic FromIndex(int n) {
    auto bit = [n](int b) { return static_cast<std::uint8_t>((n & b) != 0); };
    return {bit(16), bit(8), bit(4), bit(2), bit(1)};
  }
};

// Adds the scope's wall time (ms) and one call to the process-wide maps under
// its name.
class FluidTimerAccumulator {
 public:
  explicit FluidTimerAccumulator(std::string name)
      : start_(std::chrono::system_clock::now()), name_(std::move(name)) {}
  ~FluidTimerAccumulator() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - start_);
    accumulated_times_[name_] += static_cast<double>(ns.count() / 1000) / 1000.0;
    call_counts_[name_] += 1;
  }
  FluidTimerAccumulator(const FluidTimerAccumulator&) = delete;
  FluidTimerAccumulator& operator=(const FluidTimerAccumulator&) = delete;

  static inline std::unordered_map<std::string, double> accumulated_times_;
  static inline std::unordered_map<std::string, int> call_counts_;

 private:
  std::chrono::system_clock::time_point start_;
  std::string name_;
};

}  // namespace tarrow
