// The keyword pass over "durava.call".
#pragma once

#include <functional>
#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/CaseInputRecord.h"
#include "core/CaseLine.h"
#include "core/SettingOwners.h"
#include "linalg/FemMatrix.h"

namespace tarrow {

struct KeywordEntry;

// What the reader only reads, set before it runs, plus the calls it makes
// into the rest of the root object after the line loop.
struct CaseReadContext {
  bool fullWave = false;
  bool fluidEnabled = false;
  bool picEnabled = false;
  int environmentCount = 1;
  double channelConductivity = 1000000.0;
  double postArcConductivity = 1000.0;
  // Folder the case's relative file names are taken from.
  std::string directory = ".";
  // Loads one imported field (boundary index, component 0-2, table file);
  // false when it fails. Unset: imports cannot be made and fail the case.
  std::function<bool(int, int, const std::string&)> importField;
  // Particle-model precedence, run after the loop.
  std::function<void()> picLogic;
};

// The largest BiCGStab(l) order a case may ask for.
inline constexpr int kMaxPolynomialOrder = 16;

class CaseReader {
 public:
  CaseReader(CaseInputRecord& record, SettingOwners& settings, CaseReadContext& context)
      : r_(record), s_(settings), c_(context) {}

  // Reads `file` (relative to the context's folder) and does the work after
  // the line loop. Problems set `callFileError` and are written to kGCout.
  void ReadFile(const std::string& file = "durava.call");
  // The same over lines already in memory (no terminators).
  void ReadLines(const std::vector<std::string>& lines);

  // A boundary line whose kind word names a ".cir" netlist.
  void CircuitParse(const std::string& line);

  // Appends the rows of a two-column table file to `table` (values times
  // `scale`), as ReadTableRows reads them.
  TableRead ReadTable(const std::string& name, TimeTable& table, double scale = 1.0) const;

 private:
  friend struct KeywordTables;

  void SizeContainers();
  // False when a handler ended the reading.
  bool HandleLine(const std::string& line);
  void AfterLoop();
  // Lines of the first pass and of the transport, which this reader leaves alone.
  static bool ReadByOtherPass(const std::string& line);

  std::string Path(const std::string& name) const;
  // "(durava.call line N)" for the line being read.
  std::string Where() const;
  // The error block of a side file named on the current line; marks the case.
  void SideFileError(const std::string& heading, const std::string& name,
                     const std::string& problem);
  // Opens a table named on a line; when it cannot be read or holds no row,
  // writes the keyword's error block and marks the case. A table read, or its
  // error, is the same for every keyword but the wording.
  bool TableOrError(const std::string& name, TimeTable& table, const char* what,
                    double scale = 1.0);
  // "word, surface, word, work function, particle energy" (4.5 and -1 when
  // missing); a particle energy below 1e-6 takes the work function.
  // `keyword` names the line whose work function must be positive (null: unchecked).
  void FieldEmissionLine(const std::string& line, std::unordered_map<int, std::array<double, 2>>& into,
                         const char* keyword = nullptr);
  // "word, surface, word, species, value word, three numbers": one new table
  // and parameter row for the surface, the species pointed at them. The value
  // word is a density (1e11 when missing) or a table file. Returns the surface
  // and the species.
  std::pair<int, int> DensitySurfaceLine(
      const std::string& line, std::array<double, 3> params,
      std::unordered_map<int, std::vector<TimeTable>>& tables,
      std::unordered_map<int, std::vector<std::array<double, 3>>>& paramRows,
      std::unordered_map<int, std::unordered_map<int, int>>& index);
  // Remembers the line being read as the first that asked for a model.
  void NoteRequest(CaseLineRef& ref) const {
    if (ref.number == 0) ref = {lineNumber_, lineText_};
  }
  // A value out of its range: reported with the line, the case marked, the
  // reading goes on.
  void BadValue(const std::string& keyword, const std::string& what, long long value);
  // A probability outside [0, 1]: refused naming the line; false then.
  bool Probability(const std::string& keyword, double value);
  // A work function must be positive: the emission laws divide by it.
  bool PositiveWorkFunction(const std::string& keyword, double value);
  // A format error that ends the reading. `ownLine`: the closing rule goes on
  // a line of its own.
  void FormatError(const std::string& message, bool ownLine = false);

  // Keyword handlers, one per line form; the tables name them.
  // particle-in-cell surfaces
  void PicThermionicSurface(const std::string& line, const KeywordEntry& entry);
  void PicThermionicThreshold(const std::string& line, const KeywordEntry& entry);
  void PicFieldEmissionSurface(const std::string& line, const KeywordEntry& entry);
  void PicDensitySurface(const std::string& line, const KeywordEntry& entry);
  void PicOpenSurface(const std::string& line, const KeywordEntry& entry);
  // schedules
  void Intervals(const std::string& line, const KeywordEntry& entry);
  void ScheduleList(const std::string& line, const KeywordEntry& entry);
  void OverrideTime(const std::string& line, const KeywordEntry& entry);
  void PicCoupleTime(const std::string& line, const KeywordEntry& entry);
  // fluid model settings
  void FluidCycleTime(const std::string& line, const KeywordEntry& entry);
  void FluidMaxIterations(const std::string& line, const KeywordEntry& entry);
  void FluidModerated(const std::string& line, const KeywordEntry& entry);
  void NonlinearIterations(const std::string& line, const KeywordEntry& entry);
  void NonlinearTolerance(const std::string& line, const KeywordEntry& entry);
  void ImportFluidRates(const std::string& line, const KeywordEntry& entry);
  void RatePreprocess(const std::string& line, const KeywordEntry& entry);
  // linear solver and adaptation
  void Polynomial(const std::string& line, const KeywordEntry& entry);
  void MaxIter(const std::string& line, const KeywordEntry& entry);
  void Tolerance(const std::string& line, const KeywordEntry& entry);
  void MinVolVal(const std::string& line, const KeywordEntry& entry);
  void Precondition(const std::string& line, const KeywordEntry& entry);
  void AdaptMesh(const std::string& line, const KeywordEntry& entry);
  void AdaptLimit(const std::string& line, const KeywordEntry& entry);
  void ConductiveSteps(const std::string& line, const KeywordEntry& entry);
  // transport, sources and flux scoring
  void StandaloneTransport(const std::string& line, const KeywordEntry& entry);
  void CoupledSource(const std::string& line, const KeywordEntry& entry);
  void FlagSource(const std::string& line, const KeywordEntry& entry);
  void RfNonlinear(const std::string& line, const KeywordEntry& entry);
  void EvaluateFlux(const std::string& line, const KeywordEntry& entry);
  void HistoryWeights(const std::string& line, const KeywordEntry& entry);
  void PicDvLimit(const std::string& line, const KeywordEntry& entry);
  void FluxEnergyBins(const std::string& line, const KeywordEntry& entry);
  // value sources
  void ValueSource(const std::string& line, const KeywordEntry& entry);
  void Analytic(const std::string& line, const KeywordEntry& entry);
  void EmWave(const std::string& line, const KeywordEntry& entry);
  // bodies
  void BodyFamily(const std::string& line, const KeywordEntry& entry);
  void Body(const std::string& line, const KeywordEntry& entry);
  void PicBody(const std::string& line, const KeywordEntry& entry);
  void FluidBody(const std::string& line, const KeywordEntry& entry);
  void FluidParticle(const std::string& line, const KeywordEntry& entry);
  void InitialValue(const std::string& line, const KeywordEntry& entry);
  // boundaries and materials
  void Boundary(const std::string& line, const KeywordEntry& entry);
  void VectorBoundary(const std::string& line, const KeywordEntry& entry);
  void QltBoundary(const std::string& line, const KeywordEntry& entry);
  void FieldImport(const std::string& line, const KeywordEntry& entry);
  void KineticSurface(const std::string& line, const KeywordEntry& entry);
  void FluidBoundary(const std::string& line, const KeywordEntry& entry);
  void MaterialFamily(const std::string& line, const KeywordEntry& entry);
  // background fields
  void BackgroundComponent(const std::string& line, const KeywordEntry& entry);
  void MappedBFields(const std::string& line, const KeywordEntry& entry);
  // sheath, emitting and loss surfaces
  void SheathThermionic(const std::string& line, const KeywordEntry& entry);
  void SheathFieldEmission(const std::string& line, const KeywordEntry& entry);
  void SheathDensity(const std::string& line, const KeywordEntry& entry);
  void PicLossSurface(const std::string& line, const KeywordEntry& entry);
  void PicSheathModel(const std::string& line, const KeywordEntry& entry);
  void PicSeySurface(const std::string& line, const KeywordEntry& entry);
  void PicSclSurface(const std::string& line, const KeywordEntry& entry);
  void RoughSurface(const std::string& line, const KeywordEntry& entry);
  // particle-in-cell options
  void TailNumber(const std::string& line, const KeywordEntry& entry);
  void Gmres(const std::string& line, const KeywordEntry& entry);
  void CircuitBeta(const std::string& line, const KeywordEntry& entry);
  void EcsimModel(const std::string& line, const KeywordEntry& entry);
  void CclfModel(const std::string& line, const KeywordEntry& entry);
  void EcsimKernel(const std::string& line, const KeywordEntry& entry);
  void TrackOut(const std::string& line, const KeywordEntry& entry);
  void PicFluxDrag(const std::string& line, const KeywordEntry& entry);
  void EedfPlot(const std::string& line, const KeywordEntry& entry);
  // solver, output, mesh and transport options
  void Diffuse(const std::string& line, const KeywordEntry& entry);
  void Hdf5(const std::string& line, const KeywordEntry& entry);
  void LambdaExclusions(const std::string& line, const KeywordEntry& entry);
  void MeshMotion(const std::string& line, const KeywordEntry& entry);

  CaseInputRecord& r_;
  SettingOwners& s_;
  CaseReadContext& c_;
  bool stop_ = false;     // a format error ended the reading
  bool matched_ = false;  // a keyword of the tables handled the line being read
  int lineNumber_ = 0;
  std::string lineText_;
  std::string fileName_ = "durava.call";
};

}  // namespace tarrow
