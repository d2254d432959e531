// The first pass over "durava.call", the particle-in-cell model precedence and
// the schedule check of RF modelling.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/CaseLine.h"
#include "core/Globals.h"
#include "core/NumberWords.h"
#include "core/RunDefaults.h"
#include "core/FieldSettings.h"
#include "core/PlasmaSettings.h"
#include "root/ReadNew.h"

namespace {

const char* const kRule = "*************************************";

bool Has(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

// An input error of the first pass: on the log, and the console's first
// block unless an earlier one holds that place.
void FirstPassError(ReadNew& rn, const std::string& block) {
  if (kGCout) *kGCout << block << '\n';
  rn.CaseError(block);
}

// Word `index` (0-based) of a line split at white space; empty past the end.
std::string Word(const std::string& line, std::size_t index) {
  std::istringstream in(line);
  std::string word;
  for (std::size_t i = 0; i <= index; ++i)
    if (!(in >> word)) return {};
  return word;
}

// Reads a count word from 0 to `most` with the one strict number reading;
// otherwise returns what is wrong with it ("the word \"x\" is not an
// integer", "count 99999999999 is not from 0 to 256").
std::string ReadCount(const std::string& word, const char* what, int most, int& count) {
  if (word.empty()) return std::string("the ") + what + " is missing";
  int v = 0;
  // An integer too long for 32 bits is named with its value.
  const std::size_t sign = word[0] == '-' || word[0] == '+' ? 1 : 0;
  const bool digits = word.size() > sign && word.find_first_not_of("0123456789", sign) == std::string::npos;
  if (!tarrow::ParseNumber(word, v) && !digits) return "the word \"" + word + "\" is not an integer";
  if (!tarrow::ParseNumber(word, v) || v < 0 || v > most)
    return what + (" " + word) + " is not from 0 to " + std::to_string(most);
  count = v;
  return {};
}

void Framed(const char* text, bool leadingBlank) {
  std::ostream& log = *kGCout;
  if (leadingBlank) log << '\n';
  log << kRule << '\n' << text << '\n' << kRule << "\n\n";
}

}  // namespace

void ReadNew::ReadFirst() {
  // The run defaults, from their one table.
  const RunDefaults& d = kRunDefaults;
  using Bounds = std::uniform_real_distribution<double>::param_type;
  uniformUnit.param(Bounds(d.uniformUnit[0], d.uniformUnit[1]));
  uniformSymmetric.param(Bounds(d.uniformSymmetric[0], d.uniformSymmetric[1]));
  uniformCentral.param(Bounds(d.uniformCentral[0], d.uniformCentral[1]));
  for (auto& set : elementReaderSets) set.clear();
  boundaryTriNodes = d.boundaryTriNodes;
  boundaryQuadNodes = d.boundaryQuadNodes;
  tetNodes = d.tetNodes;
  wedgeNodes = d.wedgeNodes;
  hexNodes = d.hexNodes;
  surfSolverFlagA = d.surfSolverFlagA;
  jacobiPreconditioner = d.jacobiPreconditioner;
  surfSolverFlagB = d.surfSolverFlagB;
  tolerance = d.tolerance;
  maxIter = d.maxIter;
  polynomialOrder = d.polynomialOrder;
  surfPolynomialOrder = d.surfPolynomialOrder;
  picMaxIterations = d.picMaxIterations;
  environmentCount = d.environmentCount;
  picFixedDt = d.picFixedDt;
  picFixedDtValue = d.picFixedDtValue;
  slpicFixedVel = d.slpicFixedVel;
  slpicFixedVelValue = d.slpicFixedVelValue;
  normalVelocityBoundaries = d.normalVelocityBoundaries;
  transportCoupled = d.transportCoupled;
  surfDuravaBoundaries = d.surfDuravaBoundaries;
  fluidSource = d.fluidSource;
  fluidConductivity = d.fluidConductivity;
  picSource = d.picSource;
  picConductivity = d.picConductivity;
  particlePIC = d.particlePIC;
  picNonlinear = d.picNonlinear;
  picBarometric = d.picBarometric;
  picEmissionSurfaces = d.picEmissionSurfaces;
  picDensitySurfaces = d.picDensitySurfaces;
  lossSurfacesOn = d.lossSurfacesOn;
  picFlux = d.picFlux;
  electronFluxBoundaries = d.electronFluxBoundaries;
  dcBias = d.dcBias;
  nonlinearWeights = d.nonlinearWeights;
  reductionScale = d.reductionScale;
  currentDt = d.currentDt;
  nonlinearIterations = d.nonlinearIterations;
  nonlinearTolerance = d.nonlinearTolerance;
  fluidModeratedDt = d.fluidModeratedDt;
  fluidFileWriteIterations = d.fluidFileWriteIterations;
  fieldImportOn = d.fieldImportOn;
  emWaveSource = d.emWaveSource;
  emWaveAmplitude = d.emWaveAmplitude;
  emWaveFrequency = d.emWaveFrequency;
  emWaveComponent = d.emWaveComponent;
  emWaveDirection = d.emWaveDirection;
  emWaveBoundary = d.emWaveBoundary;
  callFileError = d.callFileError;
  firstCaseError.clear();
  importFluidRates = d.importFluidRates;
  ratePreprocess = d.ratePreprocess;
  ratePreprocessCount = d.ratePreprocessCount;
  independentSurfDuravaBoundaries = d.independentSurfDuravaBoundaries;
  picInjectionNumber = d.picInjectionNumber;
  picRecombination = d.picRecombination;
  picIsotropy = d.picIsotropy;
  picParticleScatter = d.picParticleScatter;
  picDriftVelocity = d.picDriftVelocity;
  eedfPlot = d.eedfPlot;
  standardInitialPotentials = d.standardInitialPotentials;
  nodeBasedSource = d.nodeBasedSource;
  nodeBasedConstant = d.nodeBasedConstant;
  nodeBasedFromFile = d.nodeBasedFromFile;
  fluidComponentCount = d.fluidComponentCount;
  picRenormalize = d.picRenormalize;

  std::vector<std::string> lines;
  const tarrow::FileOpen opened = tarrow::ReadCaseLines("durava.call", lines);
  if (opened == tarrow::FileOpen::kMissing) {
    FirstPassError(*this, "Error opening durava.call");
  } else if (opened != tarrow::FileOpen::kRead) {
    FirstPassError(*this, std::string("Error opening durava.call: it ") + tarrow::FileOpenProblem(opened));
  }
  // Comment lines follow the keyword reader's rule, so both passes see the
  // same switches.
  int lineNumber = 0;
  for (const std::string& line : lines) {
    ++lineNumber;
    if (tarrow::IsCaseComment(line)) continue;
    if (Has(line, "FullWave")) {
      if (Has(line, "True")) {
        fullWave = true;
        if (fullWaveLine.number == 0) fullWaveLine = {lineNumber, line};
      }
      if (Has(line, "NoAVSolve")) caseSettings.field.avOption = false;
      if (Has(line, "Edge")) {
        caseSettings.field.edgeElements = true;
        // Recorded only: the full-wave solve has nodal elements alone.
        Framed("FullWave Edge recorded: the full-wave solve uses nodal elements", false);
      }
    }
    if (Has(line, "FluidGlobal = False")) caseSettings.fluid.fluidGlobal = false;
    if (Has(line, "FieldsOff = True")) {
      fieldsOff = true;
      Framed("FEM Fields Calculation is OFF", false);
    }
    if (Has(line, "FluidComps")) {
      // "FluidComps = N": the count sizes per-component tables over the whole mesh.
      int count = 0;
      const std::string problem = ReadCount(Word(line, 2), "count", kMaxFluidComponents, count);
      if (!problem.empty()) {
        FirstPassError(*this, "Incorrect Format: FluidComps (durava.call line " + std::to_string(lineNumber) +
                                  "): " + problem + "\n" + line);
      } else {
        fluidComponentCount = count;
        *kGCout << kRule << '\n' << count << " Fluid Components" << '\n' << kRule << "\n\n";
      }
    }
    if (Has(line, "Deterministic = True")) {
      deterministicRun = true;
      Framed("Deterministic Simulation", true);
    }
    if (Has(line, "FemSweepMode = True")) {
      femSweepMode = true;
      if (sweepsLine.number == 0) sweepsLine = {static_cast<int>(&line - lines.data()) + 1, line};
      Framed("FEM Sweeps Simulation", true);
    }
  }

  if (!deterministicRun) {
    const auto t = static_cast<std::uint32_t>(std::time(nullptr));
    const auto s = t + static_cast<std::uint32_t>(kMyRank) +
                   static_cast<std::uint32_t>(std::rand() % 1000);
    randomEngine.seed(static_cast<std::uint64_t>(s));
    const auto t2 = static_cast<std::uint32_t>(std::time(nullptr));
    std::srand(static_cast<std::uint32_t>(kWorldSize - kMyRank) * t2);
  }

  // The vector-potential conduction term stays only with the full-wave solver
  // and the fields on.
  if (fieldsOff) {
    fullWave = false;
    caseSettings.field.avOption = false;
  } else if (!fullWave) {
    caseSettings.field.avOption = false;
  }

  std::vector<std::string> env;
  const tarrow::FileOpen envOpened = tarrow::ReadCaseLines("environmentsP.dat", env);
  if (envOpened != tarrow::FileOpen::kRead && envOpened != tarrow::FileOpen::kMissing)
    FirstPassError(*this, std::string("Error opening environmentsP.dat: it ") + tarrow::FileOpenProblem(envOpened));
  if (env.size() >= 2) {
    // Line 2 is "name count"; the count sizes per-species tables here and over the mesh later.
    int count = 0;
    const std::string problem = ReadCount(Word(env[1], 1), "environment count", kMaxEnvironments, count);
    if (!problem.empty()) {
      FirstPassError(*this, "Error in environmentsP.dat, line 2: " + problem);
    } else {
      environmentCount = count;
      lossSurfaces.resize(static_cast<std::size_t>(count));
      openSurfaceFractions.resize(static_cast<std::size_t>(count));
    }
  }
}

void ReadNew::PICLogic() {
  if (!picEnabled) {
    picSheathModel = false;
    ecsimModel = false;
    cclfModel = false;
    standardPicModel = true;
  } else if (cclfModel) {
    fullWave = false;
    if (ecsimModel) {
      ecsimModel = false;
      ecsimBackgroundModel = false;
      caseSettings.field.moverFieldSet = false;
    }
    ecsimFullInit = false;
    standardInitialPotentials = false;
  } else if (ecsimModel) {
    fullWave = false;
    standardInitialPotentials = false;
    // The smoothed field is solved on the node layout with one value per node,
    // the background form on a layout of its own with three: no solve does both.
    if ((backgroundField || ecsimBackgroundModel) && caseSettings.field.moverFieldSet) {
      if (kGCout) *kGCout << '\n';
      FirstPassError(*this, "Error: durava.call line " + std::to_string(ecsimSmoothingLine.number) +
                                ": ECSim smoothing cannot run with the E-field background: " +
                                ecsimSmoothingLine.text);
    }
    if (backgroundField) {
      ecsimBackgroundModel = true;
      caseSettings.field.moverFieldSet = false;
    } else if (ecsimBackgroundModel) {
      caseSettings.field.moverFieldSet = false;
    }
    return;
  } else {
    standardPicModel = true;
    fullWave = false;
  }
  if ((picSource || fluidSource) && !(reductionScale > 0.0)) reductionScale = 1.0;
}

namespace {

bool OneEntry(std::size_t count, const char* what) {
  if (count == 1) return true;
  *kGCout << count << " entries processed for " << what << ".\n"
          << "Fluid RF Modeling should have one entry for " << what << ".\n";
  return false;
}

}  // namespace

int ReadNew::RFChecks() {
  if (!OneEntry(intervalSteps.size(), "Intervals")) return 0;
  if (!OneEntry(intervalDt.size(), "Sizes")) return 0;
  if (!OneEntry(intervalWriteEvery.size(), "Output")) return 0;
  const double cycles = static_cast<double>(intervalSteps[0]) * intervalDt[0] *
                        static_cast<double>(fluidMaxIterations);
  // A missing fluid step cannot exceed the cycle time either.
  if (fluidIntervalDt.empty() || !(cycles < fluidIntervalDt[0])) {
    *kGCout << "FluidStep is less than the RF cycle time times the Fluid_Max_Iterations.\n";
    return 0;
  }
  return 1;
}
