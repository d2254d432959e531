#include "surface/PyrReactor.h"

#include <Zyketics.h>

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string_view>

#include "core/NumberWords.h"
#include "platform/files/CheckedFile.h"
#include "core/Globals.h"
#include "surface/KineticsConstants.h"

namespace tarrow {

namespace {

const std::string kRule(37, '*');

// The numeric defaults, one row per setting.
struct DoubleDefault {
  double PyrReactor::*member;
  double value;
};
constexpr DoubleDefault kDefaults[] = {
    {&PyrReactor::electronTemp, 44000.0},      {&PyrReactor::ionTemp, 5000.0},
    {&PyrReactor::ionTempFloor, 5000.0},       {&PyrReactor::powerDeposition, 3000.0},
    {&PyrReactor::ionEnergy, 10.0},            {&PyrReactor::sheathLossFactor, 6.0},
    {&PyrReactor::biasPower, 0.0},             {&PyrReactor::surfaceTemperature, 300.0},
    {&PyrReactor::absoluteTolerance, 1e-15},   {&PyrReactor::relativeTolerance, 1e-6},
    {&PyrReactor::initialStepTime, 1e-10},     {&PyrReactor::maximumStepTime, 5e-7},
};

enum class Value { kFile, kFlag, kNumber, kInt };
// A keyword line: the first row whose keyword occurs in the line handles it;
// `skip` words stand before the value. `scale` turns the value into the unit
// of the member (eV into K for the electron temperature). `positive` marks
// settings the library cannot use at zero or below.
struct Keyword {
  const char* text;
  int skip;
  Value kind;
  std::string PyrReactor::*file = nullptr;
  double PyrReactor::*number = nullptr;
  int PyrReactor::*integer = nullptr;
  double scale = 1.0;
  bool positive = false;
};
const Keyword kKeywords[] = {
    {"Gas-phase kinetics file", 4, Value::kFile, &PyrReactor::gasKineticsFile},
    {"Surface kinetics file", 4, Value::kFile, &PyrReactor::surfaceKineticsFile},
    {"Thermodynamic file", 3, Value::kFile, &PyrReactor::thermoFile},
    {"Problem Type = 1", 0, Value::kFlag},
    {"Surface Chemistry = True", 0, Value::kFlag, nullptr, nullptr, &PyrReactor::surfaceChemistry},
    {"Electron Background Temp", 4, Value::kNumber, nullptr, &PyrReactor::electronTemp, nullptr, kKineticsKelvinPerEV},
    {"Ion Background Temp", 4, Value::kNumber, nullptr, &PyrReactor::ionTemp},
    {"Ion Background Energy", 4, Value::kNumber, nullptr, &PyrReactor::ionEnergy},
    {"AbsoluteTolerance", 2, Value::kNumber, nullptr, &PyrReactor::absoluteTolerance, nullptr, 1.0, true},
    {"RelativeTolerance", 2, Value::kNumber, nullptr, &PyrReactor::relativeTolerance, nullptr, 1.0, true},
    {"ForceNonnegativeSolution", 2, Value::kInt, nullptr, nullptr, &PyrReactor::forceNonnegative},
    {"InitialStepTime", 2, Value::kNumber, nullptr, &PyrReactor::initialStepTime, nullptr, 1.0, true},
    {"MaximumStepTime", 2, Value::kNumber, nullptr, &PyrReactor::maximumStepTime, nullptr, 1.0, true},
    {"powerDeposition", 2, Value::kNumber, nullptr, &PyrReactor::powerDeposition},
    {"sheathLossFactor", 2, Value::kNumber, nullptr, &PyrReactor::sheathLossFactor},
    {"biasPower", 2, Value::kNumber, nullptr, &PyrReactor::biasPower},
    {"surfaceTemperature", 2, Value::kNumber, nullptr, &PyrReactor::surfaceTemperature},
    {"surfaceDensity", 2, Value::kNumber, nullptr, &PyrReactor::surfaceDensity},
};

// Applies one line; the problem, empty when the line is sound or unmatched.
std::string ApplyLine(PyrReactor& r, const std::string& line) {
  if (line.find('#') != std::string::npos) return {};
  for (const Keyword& k : kKeywords) {
    if (line.find(k.text) == std::string::npos) continue;
    if (k.kind == Value::kFlag) {
      if (k.integer) r.*k.integer = 1;
      else r.setupOptions[1] = 1;
      return {};
    }
    std::istringstream in(line);
    std::string word;
    for (int i = 0; i < k.skip && in >> word; ++i) {
    }
    if (!(in >> word)) return std::string("no value after \"") + k.text + "\"";
    if (k.kind == Value::kFile) {
      r.*k.file = word;
      return {};
    }
    if (k.kind == Value::kInt) {
      int v = 0;
      if (!ParseNumber(word, v)) return std::string("value \"") + word + "\" of \"" + k.text + "\" is not an integer";
      r.*k.integer = v;
      return {};
    }
    double v = 0;
    if (!ParseNumber(word, v)) return std::string("value \"") + word + "\" of \"" + k.text + "\" is not a number";
    if (k.positive && v <= 0) return std::string("\"") + k.text + "\" must be above 0, not " + word;
    r.*k.number = v * k.scale;
    return {};
  }
  return {};
}

std::vector<char> Writable(const std::string& s) {
  std::vector<char> b(s.begin(), s.end());
  b.push_back('\0');
  return b;
}

}  // namespace

PyrReactor NewTableReactor() {
  PyrReactor r;
  r.surfaceDensity = kReactorSurfaceDensity;
  r.bohmFactor = 1.0;
  return r;
}

bool PyrReactor::CreateReactor(std::ostream& log, int processRank) {
  surfaceChemistry = 0;
  preProcessOption = 0;
  gasKineticsFile = "chem.inp";
  surfaceKineticsFile = "surf.inp";
  thermoFile = "therm.dat";
  transportFile = "tran.dat";
  const std::string tag = std::to_string(processRank) + "_" + std::to_string(reactorIndex);
  gasOutputFile = "chem_" + tag + ".asc";
  surfaceOutputFile = "surf_" + tag + ".asc";
  transportOutputFile = "tran_" + tag + ".asc";
  diagnosticsFile = "diagnostics_" + tag + ".out";
  for (const DoubleDefault& d : kDefaults) this->*d.member = d.value;
  unitSystem = 1;
  setupOptions = {1, 1, 1, 1, 0, 0};
  siteSpeciesTotal = bulkSpeciesTotal = 0;
  materialSizes = {};
  forceNonnegative = 0;
  rank = processRank;
  electronTempFloor = electronTemp;

  std::string text;
  if (const FileOpen opened = ReadRegularFile(keywordFile, text); opened != FileOpen::kRead) {
    log << "Error opening " << keywordFile;
    if (opened != FileOpen::kMissing) log << ": " << FileOpenProblem(opened);
    log << '\n';
    return false;
  }
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (const std::string problem = ApplyLine(*this, line); !problem.empty()) {
      log << "Error in " << keywordFile << " line " << number << ": " << problem << '\n';
      return false;
    }
  }

  log << '\n' << kRule << "\nSummary Information for Pyrolan Set: " << reactorIndex + 1 << '\n' << kRule << "\n\n";
  log << "* Gas-phase kinetics file: " << gasKineticsFile << '\n'
      << "* Surface kinetics file: " << surfaceKineticsFile << '\n'
      << "* Thermodynamic file: " << thermoFile << '\n'
      << "* Surface Chemistry: " << surfaceChemistry << '\n'
      << "* Problem Type (Pressure/Volume): " << problemType() << '\n'
      << "* AbsoluteTolerance: " << absoluteTolerance << '\n'
      << "* RelativeTolerance: " << relativeTolerance << '\n'
      << "* ForceNonnegativeSolution: " << forceNonnegative << '\n'
      << "* InitialStepTime: " << initialStepTime << '\n'
      << "* MaximumStepTime: " << maximumStepTime << '\n'
      << "* powerDeposition: " << powerDeposition << '\n'
      << "* sheathLossFactor: " << sheathLossFactor << '\n'
      << "* biasPower: " << biasPower << '\n'
      << "* bohmFactor: " << bohmFactor << '\n'
      << "* surfaceTemperature (K): " << surfaceTemperature << '\n'
      << "* surfaceDensity (#/m^3): " << surfaceDensity << '\n'
      << "* Electron Temperature (K): " << electronTemp << '\n'
      << "* Ion Temperature (K): " << ionTemp << '\n'
      << "* Ion Energy (eV): " << ionEnergy << '\n'
      << '\n' << kRule << '\n';
  electronTempFloor = electronTemp;
  ionTempFloor = ionTemp;
  return true;
}

void PyrReactor::Define(std::ostream& log) {
  chemistrySizes = {};
  chemistrySet = 0;
  auto gas = Writable(gasKineticsFile), surf = Writable(surfaceKineticsFile), therm = Writable(thermoFile),
       tran = Writable(transportFile), gasOut = Writable(gasOutputFile), surfOut = Writable(surfaceOutputFile),
       tranOut = Writable(transportOutputFile), diag = Writable(diagnosticsFile);
  ZykPreProcess(&surfaceChemistry, &preProcessOption, gas.data(), surf.data(), therm.data(), tran.data(),
                gasOut.data(), surfOut.data(), tranOut.data(), diag.data(), &chemistrySet);
  ZykSetUnitSystem(&unitSystem);
  int* s = chemistrySizes.data();
  ZykGetChemistrySizes(&chemistrySet, s, s + 1, s + 2, s + 3, s + 4, s + 5, s + 6, s + 7);
  log << '\n' << kRule << "\nInitial GetChemistry Parsing: " << chemistrySet;
  for (int v : chemistrySizes) log << ' ' << v;
  log << '\n';
  for (int m = 0; m < materialCount(); ++m) {
    int* z = materialSizes.data();
    ZykGetMaterialSizes(&chemistrySet, &m, z, z + 1, z + 2, z + 3);
    siteSpeciesTotal += materialSizes[0];
    bulkSpeciesTotal += materialSizes[1];
  }
  log << "Initial GetMaterial Parsing:";
  for (int v : materialSizes) log << ' ' << v;
  log << ' ' << siteSpeciesTotal << ' ' << bulkSpeciesTotal << '\n';
  if (surfaceChemistry != 0 && siteSpeciesTotal > 0) {
    siteFractions.assign(static_cast<std::size_t>(siteSpeciesTotal), 0.0);
    depositionThickness.assign(static_cast<std::size_t>(bulkSpeciesTotal), 0.0);
    bulkActivities.assign(static_cast<std::size_t>(bulkSpeciesTotal), 0.0);
  }
  int* o = setupOptions.data();
  ZykAll0D_Setup(&chemistrySet, o, o + 1, o + 2, o + 3, o + 4, nullptr, o + 5);
  ZykAll0D_SetupWorkArrays(&rank, &chemistrySet);
  log << bulkSpeciesTotal + gasSpeciesCount() + siteSpeciesTotal << ' ' << bulkSpeciesTotal << ' '
      << siteSpeciesTotal << '\n';
}

void PyrReactor::Solve(double stepLength) {
  const std::size_t n = static_cast<std::size_t>(gasSpeciesCount());
  double total = 0;
  for (std::size_t i = 0; i < n && i < gasDensities.size(); ++i) total += gasDensities[i];
  std::vector<double> fractions(n, 0.0);
  double temperature = 0;
  for (std::size_t i = 0; i < n && i < gasDensities.size(); ++i) {
    fractions[i] = gasDensities[i] / total;
    temperature += fractions[i] * gasTemperatures[i];
  }
  double pressure = temperature * kBoltzmann * total * 10.0;  // Pa -> dyn/cm2
  for (double& a : bulkActivities) a = 1.0;
  for (double& f : siteFractions) f = 1.0 / static_cast<double>(siteFractions.size());

  std::vector<double> sites = siteFractions, bulk = bulkActivities;
  double dt = stepLength, zero = 0.0;
  ZykAll0D_SetupBatchInputs(&chemistrySet, &dt, &temperature, &pressure, &reactorVolume, &zero, &reactorArea,
                            fractions.data(), sites.data(), bulk.data());
  siteFractions = sites;
  bulkActivities = bulk;
  double bohm = bohmFactor;
  ZykAll0D_SetupPlasma(&chemistrySet, &electronTemp, &ionTemp, &powerDeposition, &ionEnergy, &sheathLossFactor,
                       &biasPower, &bohm);
  for (int m = 1; m <= materialCount(); ++m) {
    ZykAll0D_SetPlasmaEtching(&m);
    ZykAll0D_SetSurfaceTemperature(&m, &surfaceTemperature);
    ZykAll0D_SetIonEnergy(&m, &ionEnergy);
    ZykAll0D_SetSheathLossFactor(&m, &sheathLossFactor);
    ZykAll0D_SetBiasPower(&m, &biasPower);
    double b = bohmFactor;
    ZykAll0D_SetBohmFactor(&m, &b);
  }
  ZykAll0D_SetTransientSolver(&absoluteTolerance, &relativeTolerance, &forceNonnegative);
  double initial = initialStepTime, maximum = maximumStepTime;
  ZykAll0D_SetSolverInitialStepTime(&initial);
  ZykAll0D_SetSolverMaximumStepTime(&maximum);
  ZykAll0D_SuppressOutput();
  ZykAll0D_CalculateROP();
  ZykAll0D_Calculate(&chemistrySet);
  std::vector<double> thickness = depositionThickness;
  ZykAll0D_GetDepositionThickness(thickness.data());
  depositionThickness = thickness;
  sites = siteFractions;
  ZykAll0D_GetSurfaceSolution(sites.data());
  siteFractions = sites;
}

}  // namespace tarrow
