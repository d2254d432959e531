// Stand-in for the kinetics library: every reaction is a sticking flux onto
// a bulk species, closed form, no transient solve (FORMAT.md).
#include "Zyketics.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBoltzmannCgs = 1.380649e-16;  // erg/K
constexpr double kAvogadro = 6.02214076e23;     // 1/mol
constexpr double kGasConstant = 8.314462618;    // J/(mol K)

struct Gas {
  std::string name;
  double molarMass;  // g/mol
};
struct Bulk {
  std::string name;
  double density;    // g/cm3
  double molarMass;  // g/mol
};
struct Reaction {
  int gas;
  int bulk;  // index over all materials' bulk species
  double s0, activation, threshold;  // -, J/mol, eV
  bool etch;
};
struct Material {
  int sites = 0, bulks = 0, reactions = 0;
  double surfaceTemperature = 300.0;  // K
  double ionEnergy = NAN;             // eV; NaN: the plasma's
  double sheathLossFactor = 0, biasPower = 0, bohmFactor = 1;
  bool plasmaEtching = false;
};

struct ChemistrySet {
  std::vector<Gas> gases;
  std::vector<Bulk> bulks;
  std::vector<Material> materials;
  std::vector<Reaction> reactions;
  int sites = 0;
  int unitSystem = 1;
  enum class Batch { none, rejected, ready } batch = Batch::none;
  double timeStep = 0, temperature = 0, pressure = 0, volume = 0, area = 0;
  double plasmaIonEnergy = 0;
  double electronTemperature = 0, ionTemperature = 0;  // K, as given; not used
  std::vector<double> moleFractions, siteFractions, thickness;
  std::ofstream diagnostics;
};

std::vector<std::unique_ptr<ChemistrySet>> sets;
int current = 0;  // 1-based; 0: none
std::vector<std::string> messages;

void Fail(const std::string& text) { messages.push_back(text); }

ChemistrySet* Current(const char* call) {
  if (current < 1 || current > static_cast<int>(sets.size())) {
    Fail(std::string(call) + ": no current chemistry set");
    return nullptr;
  }
  return sets[current - 1].get();
}

ChemistrySet* Named(const int* index, const char* call) {
  if (!index || *index < 1 || *index > static_cast<int>(sets.size())) {
    Fail(std::string(call) + ": no current chemistry set " + (index ? std::to_string(*index) : "(null)"));
    return nullptr;
  }
  current = *index;
  return sets[current - 1].get();
}

Material* MaterialOf(const int* material, const char* call) {
  ChemistrySet* set = Current(call);
  if (!set) return nullptr;
  const int count = static_cast<int>(set->materials.size());
  if (!material || *material < 1 || *material > count) {
    Fail(std::string(call) + ": material " + (material ? std::to_string(*material) : "(null)") +
         " out of range 1.." + std::to_string(count));
    return nullptr;
  }
  return &set->materials[*material - 1];
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool Number(const std::string& word, double& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return end && *end == '\0' && end != word.c_str() && errno == 0 && std::isfinite(value);
}

bool Skipped(const std::vector<std::string>& w) { return w.empty() || w[0][0] == '!' || w[0][0] == '#'; }

// Reads one input file line by line; `line` handles a line's words and
// returns the problem, empty when the line is sound.
template <class Handler>
bool ReadInput(const char* name, Handler line) {
  std::ifstream in(name ? name : "");
  if (!name || !in) {
    Fail(std::string("cannot open input file ") + (name ? name : "(null)"));
    return false;
  }
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const auto words = Words(text);
    if (Skipped(words)) continue;
    const std::string problem = line(words);
    if (!problem.empty()) {
      Fail(std::string(name) + ":" + std::to_string(number) + ": " + problem);
      return false;
    }
  }
  return true;
}

bool Exists(const char* name) {
  std::ifstream in(name ? name : "");
  if (name && in) return true;
  Fail(std::string("cannot open input file ") + (name ? name : "(null)"));
  return false;
}

std::string GasLine(ChemistrySet& set, const std::vector<std::string>& w) {
  double molar = 0;
  if (w[0] != "SPECIES") return "unknown keyword " + w[0];
  if (w.size() != 3) return "SPECIES needs a name and a molar mass";
  if (!Number(w[2], molar) || molar <= 0) return "molar mass " + w[2] + " is not a positive number";
  for (const Gas& g : set.gases)
    if (g.name == w[1]) return "gas species " + w[1] + " named twice";
  set.gases.push_back({w[1], molar});
  return {};
}

int FindGas(const ChemistrySet& set, const std::string& name) {
  for (std::size_t i = 0; i < set.gases.size(); ++i)
    if (set.gases[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string SurfaceLine(ChemistrySet& set, const std::vector<std::string>& w) {
  const std::string& key = w[0];
  if (key == "MATERIAL") {
    if (w.size() > 2) return "MATERIAL takes at most a name";
    set.materials.emplace_back();
    return {};
  }
  if (key != "SITE" && key != "BULK" && key != "DEPOSIT" && key != "ETCH") return "unknown keyword " + key;
  if (set.materials.empty()) return key + " before the first MATERIAL";
  Material& m = set.materials.back();
  if (key == "SITE") {
    if (w.size() != 2) return "SITE needs a name";
    ++m.sites;
    ++set.sites;
    return {};
  }
  if (key == "BULK") {
    double density = 0, molar = 0;
    if (w.size() != 4) return "BULK needs a name, a density and a molar mass";
    if (!Number(w[2], density) || density <= 0) return "density " + w[2] + " is not a positive number";
    if (!Number(w[3], molar) || molar <= 0) return "molar mass " + w[3] + " is not a positive number";
    set.bulks.push_back({w[1], density, molar});
    ++m.bulks;
    return {};
  }
  const bool etch = key == "ETCH";
  const std::size_t count = etch ? 6 : 5;
  if (w.size() != count) return key + (etch ? " needs gas, bulk, s0, Ea and Eth" : " needs gas, bulk, s0 and Ea");
  Reaction r{FindGas(set, w[1]), -1, 0, 0, 0, etch};
  if (r.gas < 0) return "gas species " + w[1] + " is not in the gas-phase file";
  const int first = static_cast<int>(set.bulks.size()) - m.bulks;
  for (int b = first; b < static_cast<int>(set.bulks.size()); ++b)
    if (set.bulks[b].name == w[2]) r.bulk = b;
  if (r.bulk < 0) return "bulk species " + w[2] + " is not in this material";
  if (!Number(w[3], r.s0) || r.s0 < 0) return "sticking coefficient " + w[3] + " is not a number >= 0";
  if (!Number(w[4], r.activation) || r.activation < 0) return "activation energy " + w[4] + " is not a number >= 0";
  if (etch && (!Number(w[5], r.threshold) || r.threshold < 0)) return "threshold " + w[5] + " is not a number >= 0";
  set.reactions.push_back(r);
  ++m.reactions;
  return {};
}

bool NonNegative(const double* v) { return v && std::isfinite(*v) && *v >= 0; }

std::string Text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9e", v);
  return buffer;
}

}  // namespace

extern "C" {

void ZykPreProcess(int* /*surfaceChemistry*/, int* /*option*/, char* gasInputFile, char* surfaceInputFile,
                   char* thermoInputFile, char* transportInputFile, char* /*gasOutputFile*/,
                   char* /*surfaceOutputFile*/, char* /*transportOutputFile*/, char* diagnosticsFile,
                   int* chemistrySet) {
  auto set = std::make_unique<ChemistrySet>();
  // A set whose input fails keeps what was read before the fault line, so
  // the caller's later calls stay well defined.
  if (ReadInput(gasInputFile, [&](const auto& w) { return GasLine(*set, w); }))
    ReadInput(surfaceInputFile, [&](const auto& w) { return SurfaceLine(*set, w); });
  Exists(thermoInputFile);
  Exists(transportInputFile);
  if (diagnosticsFile) set->diagnostics.open(diagnosticsFile, std::ios::trunc);
  if (!diagnosticsFile || !set->diagnostics) Fail(std::string("cannot open diagnostics file ") +
                                                  (diagnosticsFile ? diagnosticsFile : "(null)"));
  set->thickness.assign(set->bulks.size(), 0.0);
  set->siteFractions.assign(static_cast<std::size_t>(set->sites), 0.0);
  sets.push_back(std::move(set));
  current = static_cast<int>(sets.size());
  if (chemistrySet) *chemistrySet = current;
}

void ZykSetUnitSystem(int* unitSystem) {
  ChemistrySet* set = Current("ZykSetUnitSystem");
  if (!set) return;
  if (!unitSystem || *unitSystem != 1) {
    Fail("ZykSetUnitSystem: unit system " + (unitSystem ? std::to_string(*unitSystem) : std::string("(null)")) +
         " is not supported (only 1, cgs)");
    return;
  }
  set->unitSystem = *unitSystem;
}

void ZykGetChemistrySizes(int* chemistrySet, int* size1, int* size2, int* size3, int* size4, int* size5,
                          int* size6, int* size7, int* size8) {
  const ChemistrySet* set = Named(chemistrySet, "ZykGetChemistrySizes");
  const int values[8] = {0,
                         set ? static_cast<int>(set->gases.size()) : 0,
                         set ? set->sites : 0,
                         set ? static_cast<int>(set->materials.size()) : 0,
                         set ? static_cast<int>(set->bulks.size()) : 0,
                         0,
                         set ? static_cast<int>(set->reactions.size()) : 0,
                         0};
  int* out[8] = {size1, size2, size3, size4, size5, size6, size7, size8};
  for (int i = 0; i < 8; ++i)
    if (out[i]) *out[i] = values[i];
}

void ZykGetMaterialSizes(int* chemistrySet, int* material, int* size1, int* size2, int* size3, int* size4) {
  int values[4] = {0, 0, 0, 0};
  if (const ChemistrySet* set = Named(chemistrySet, "ZykGetMaterialSizes")) {
    const int count = static_cast<int>(set->materials.size());
    if (!material || *material < 0 || *material >= count) {
      Fail("ZykGetMaterialSizes: material " + (material ? std::to_string(*material) : std::string("(null)")) +
           " out of range 0.." + std::to_string(count - 1));
    } else {
      const Material& m = set->materials[*material];
      values[0] = m.sites;
      values[1] = m.bulks;
      values[2] = m.reactions;
    }
  }
  int* out[4] = {size1, size2, size3, size4};
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = values[i];
}

void ZykAll0D_Setup(int* chemistrySet, int*, int*, int*, int*, int*, double*, int*) {
  Named(chemistrySet, "ZykAll0D_Setup");
}

void ZykAll0D_SetupWorkArrays(int* /*processRank*/, int* chemistrySet) {
  Named(chemistrySet, "ZykAll0D_SetupWorkArrays");
}

void ZykAll0D_SetupBatchInputs(int* chemistrySet, double* timeStep, double* temperature, double* pressure,
                               double* volume, double* /*reserved*/, double* area, double* gasMoleFractions,
                               double* siteFractions, double* /*bulkActivities*/) {
  ChemistrySet* set = Named(chemistrySet, "ZykAll0D_SetupBatchInputs");
  if (!set) return;
  const struct {
    const char* name;
    const double* value;
  } inputs[] = {{"time step", timeStep}, {"temperature", temperature}, {"pressure", pressure}};
  for (const auto& in : inputs) {
    if (!NonNegative(in.value)) {
      Fail(std::string("ZykAll0D_SetupBatchInputs: ") + in.name + " " +
           (in.value ? Text(*in.value) : std::string("(null)")) + " is negative or not finite");
      set->batch = ChemistrySet::Batch::rejected;
      return;
    }
  }
  set->timeStep = *timeStep;
  set->temperature = *temperature;
  set->pressure = *pressure;
  set->volume = volume ? *volume : 0;
  set->area = area ? *area : 0;
  set->moleFractions.assign(set->gases.size(), 0.0);
  if (gasMoleFractions)
    for (std::size_t i = 0; i < set->gases.size(); ++i) set->moleFractions[i] = gasMoleFractions[i];
  if (siteFractions)
    for (std::size_t i = 0; i < set->siteFractions.size(); ++i) set->siteFractions[i] = siteFractions[i];
  set->batch = ChemistrySet::Batch::ready;
}

void ZykAll0D_SetupPlasma(int* chemistrySet, double* electronTemperature, double* ionTemperature, double*,
                          double* ionEnergy, double*, double*, double*) {
  ChemistrySet* set = Named(chemistrySet, "ZykAll0D_SetupPlasma");
  if (!set) return;
  if (ionEnergy) set->plasmaIonEnergy = *ionEnergy;
  if (electronTemperature) set->electronTemperature = *electronTemperature;
  if (ionTemperature) set->ionTemperature = *ionTemperature;
}

void ZykAll0D_SetPlasmaEtching(int* material) {
  if (Material* m = MaterialOf(material, "ZykAll0D_SetPlasmaEtching")) m->plasmaEtching = true;
}
void ZykAll0D_SetSurfaceTemperature(int* material, double* value) {
  if (Material* m = MaterialOf(material, "ZykAll0D_SetSurfaceTemperature"); m && value) m->surfaceTemperature = *value;
}
void ZykAll0D_SetIonEnergy(int* material, double* value) {
  if (Material* m = MaterialOf(material, "ZykAll0D_SetIonEnergy"); m && value) m->ionEnergy = *value;
}
void ZykAll0D_SetSheathLossFactor(int* material, double* value) {
  if (Material* m = MaterialOf(material, "ZykAll0D_SetSheathLossFactor"); m && value) m->sheathLossFactor = *value;
}
void ZykAll0D_SetBiasPower(int* material, double* value) {
  if (Material* m = MaterialOf(material, "ZykAll0D_SetBiasPower"); m && value) m->biasPower = *value;
}
void ZykAll0D_SetBohmFactor(int* material, double* value) {
  if (Material* m = MaterialOf(material, "ZykAll0D_SetBohmFactor"); m && value) m->bohmFactor = *value;
}

// The closed form has no transient solver: its settings are accepted unused.
void ZykAll0D_SetTransientSolver(double*, double*, int*) { Current("ZykAll0D_SetTransientSolver"); }
void ZykAll0D_SetSolverInitialStepTime(double*) { Current("ZykAll0D_SetSolverInitialStepTime"); }
void ZykAll0D_SetSolverMaximumStepTime(double*) { Current("ZykAll0D_SetSolverMaximumStepTime"); }
void ZykAll0D_SuppressOutput(void) {}
void ZykAll0D_CalculateROP(void) {}

void ZykAll0D_Calculate(int* chemistrySet) {
  ChemistrySet* set = Named(chemistrySet, "ZykAll0D_Calculate");
  if (!set) return;
  set->thickness.assign(set->bulks.size(), 0.0);
  if (set->batch == ChemistrySet::Batch::none) {
    Fail("ZykAll0D_Calculate: set " + std::to_string(current) + " calculated before its batch inputs");
    return;
  }
  if (set->batch == ChemistrySet::Batch::rejected) return;  // already reported
  std::vector<double> growth(set->bulks.size(), 0.0);
  std::size_t reaction = 0;
  for (const Material& m : set->materials) {
    const double ionEnergy = std::isnan(m.ionEnergy) ? set->plasmaIonEnergy : m.ionEnergy;
    for (int r = 0; r < m.reactions; ++r, ++reaction) {
      const Reaction& rc = set->reactions[reaction];
      const double partial = set->moleFractions[rc.gas] * set->pressure;
      if (partial == 0) continue;
      const double mass = set->gases[rc.gas].molarMass / kAvogadro;
      const double flux = partial / std::sqrt(2 * kPi * mass * kBoltzmannCgs * set->temperature);
      const Bulk& b = set->bulks[rc.bulk];
      double rate = rc.s0 * std::exp(-rc.activation / (kGasConstant * m.surfaceTemperature)) * flux *
                    b.molarMass / (b.density * kAvogadro);
      if (rc.etch) {
        const double yield = ionEnergy > 0 ? std::max(0.0, 1 - std::sqrt(rc.threshold / ionEnergy)) : 0.0;
        rate = -rate * yield;
      }
      growth[rc.bulk] += rate;
    }
  }
  for (std::size_t b = 0; b < growth.size(); ++b) set->thickness[b] = growth[b] * set->timeStep;
  if (set->diagnostics) {
    std::string line = "set " + std::to_string(current) + " dt " + Text(set->timeStep) + " T " +
                       Text(set->temperature) + " P " + Text(set->pressure) + " V " + Text(set->volume) + " A " +
                       Text(set->area) + " x";
    for (double x : set->moleFractions) line += " " + Text(x);
    line += " thickness";
    for (double d : set->thickness) line += " " + Text(d);
    line += " Te " + Text(set->electronTemperature) + " Ti " + Text(set->ionTemperature);
    set->diagnostics << line << '\n' << std::flush;
  }
}

void ZykAll0D_GetDepositionThickness(double* thickness) {
  const ChemistrySet* set = Current("ZykAll0D_GetDepositionThickness");
  if (!set || !thickness) return;
  for (std::size_t b = 0; b < set->thickness.size(); ++b) thickness[b] = set->thickness[b];
}

void ZykAll0D_GetSurfaceSolution(double* siteFractions) {
  const ChemistrySet* set = Current("ZykAll0D_GetSurfaceSolution");
  if (!set || !siteFractions) return;
  for (std::size_t i = 0; i < set->siteFractions.size(); ++i) siteFractions[i] = set->siteFractions[i];
}

void ZykFinish(void) {
  sets.clear();
  current = 0;
}

const char* ZykGetErrorMessages(int* messageNumber) {
  if (!messageNumber || *messageNumber < 0 || *messageNumber >= static_cast<int>(messages.size())) return nullptr;
  return messages[static_cast<std::size_t>(*messageNumber)].c_str();
}

void ZykEraseErrorMessages(void) { messages.clear(); }

}  // extern "C"
