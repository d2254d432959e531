// Chain keywords: surfaces, schedules, fluid, solver and transport settings,
// flux scoring and history weights.
#include <algorithm>

#include "core/CaseKeywords.h"
#include "core/CaseReader.h"
#include "core/CaseTokens.h"
#include "core/CaseWords.h"
#include "core/Globals.h"
#include "core/FieldSettings.h"
#include "core/TransportSettings.h"

namespace tarrow {

namespace {
}  // namespace

// ---- particle-in-cell surfaces ----

void CaseReader::PicThermionicSurface(const std::string& line, const KeywordEntry&) {
  r_.picEmissionSurfaces = true;
  int s = 0;
  double w = 2.0, e = -1.0;
  std::string v;
  CaseTokens t(line);
  t.Skip(1);
  t.Int(s);
  t.Skip(1);
  t.Double(w);
  t.Word(v);
  t.Double(e);
  if (!PositiveWorkFunction("PIC_Thermionic_Surface", w)) return;
  // An absent last number leaves e at -1, so anything below 1e-6 falls back to w: a line giving
  // only w = 4.5 stores e = 4.5 too.
  if (e < 1e-6) e = w;
  if (Has(v, ".dat")) {
    // With a table the stored constant is 1500 / kKelvinPerEV. The table gets the same divisor
    // through its scale argument, so both are in one unit.
    r_.thermionicSurfaces[s] = {w, 1500.0 / kKelvinPerEV, e};
    TableOrError(v, r_.thermionicTables[s], "source", 1.0 / kKelvinPerEV);
  } else {
    r_.thermionicSurfaces[s] = {w, WordValue(v, 1500.0) / kKelvinPerEV, e};
  }
}

// The first two words are passed over and the third is the value. With no third word the record
// keeps its threshold; a word that is no number sets it to 0.
void CaseReader::PicThermionicThreshold(const std::string& line, const KeywordEntry&) {
  CaseTokens(line).Skip(2).Double(r_.thermionicThreshold);
}

void CaseReader::PicFieldEmissionSurface(const std::string& line, const KeywordEntry&) {
  r_.picEmissionSurfaces = true;
  FieldEmissionLine(line, r_.fieldEmissionSurfaces, "PIC_FieldEmission_Surface");
}

// variant 1: "PIC_Density_Surface", 0: "PIC_MDensity_Surface". The first two
// numbers have no default of their own and start at 0.
void CaseReader::PicDensitySurface(const std::string& line, const KeywordEntry& entry) {
  r_.picDensitySurfaces = true;
  // The surface and species keys come back from the shared line reader, so the kind below is filed
  // under the pair that reader settled on. SheathDensity uses the same reader with other start
  // values.
  const auto [s, n] = DensitySurfaceLine(line, {0.0, 0.0, -1e10}, r_.densitySurfaceTables,
                                         r_.densitySurfaceParams, r_.densitySurfaceIndex);
  r_.densitySurfaceKind[s][n] = entry.variant == 1;
  r_.densitySurfaceSpecies[n] = true;
}

void CaseReader::PicOpenSurface(const std::string& line, const KeywordEntry&) {
  int s = 0, n = 0;
  double f = 0.0;
  CaseTokens t(line);
  t.Skip(1);
  t.Int(s);
  t.Skip(1);
  t.Int(n);
  t.Double(f);
  // These lines are dropped without a message. f starts at 0, so a line with no fraction ends
  // here, and species number 1 is not accepted. The test on n must come before the indexing below.
  if (n < 2 || n > static_cast<int>(r_.openSurfaceFractions.size()) || f <= 0.0) return;
  if (s < 1) {
    BadValue("PIC_Open_Surface", "surface number", s);
    return;
  }
  r_.openSurfaces = true;
  // Both numbers count from 1 in the case file and from 0 here: surface 3, species 2, fraction 1.5
  // sets [1][2] to 1.0.
  r_.openSurfaceFractions[n - 1][s - 1] = std::min(f, 1.0);
}

// ---- schedules ----

void CaseReader::Intervals(const std::string& line, const KeywordEntry&) {
  // This form adds one interval of 250 steps and reads no numbers from the line.
  if (Has(line, "SurfaceSync")) {
    r_.surfaceSync = true;
    r_.intervalSteps.push_back(250);
    return;
  }
  CaseTokens t(line);
  // Values are appended, so a second line extends the schedule. Reading stops at the first word
  // that is no integer: "100 200 x 300" adds 100 and 200, and x is noted as a fault.
  t.Skip(2).List<int>([&](int v) { r_.intervalSteps.push_back(v); });
}

// variant selects the list: 0 fluid steps, 1 dt, 2 write-every, 3 fluid dt,
// 4 fluid write-every.
void CaseReader::ScheduleList(const std::string& line, const KeywordEntry& entry) {
  // Each variant appends to its own list. Step counts and write intervals are read as integers, so
  // 10.5 ends those lists, while the two dt lists accept it.
  CaseTokens t(line);
  t.Skip(2);
  switch (entry.variant) {
    case 0: t.List<int>([&](int v) { r_.fluidIntervalSteps.push_back(v); }); break;
    case 1: t.List<double>([&](double v) { r_.intervalDt.push_back(v); }); break;
    case 2: t.List<int>([&](int v) { r_.intervalWriteEvery.push_back(v); }); break;
    case 3: t.List<double>([&](double v) { r_.fluidIntervalDt.push_back(v); }); break;
    case 4: t.List<int>([&](int v) { r_.fluidIntervalWriteEvery.push_back(v); }); break;
  }
}

void CaseReader::OverrideTime(const std::string& line, const KeywordEntry&) {
  CaseTokens(line).Skip(2).Double(r_.overrideEndTime);
  auto os = LogText();
  // The stored value is logged, so a line without a number shows the end time already in force.
  os << "Override End Time " << r_.overrideEndTime;
  Echo(os.str(), Frame::kBlock);
}

void CaseReader::PicCoupleTime(const std::string& line, const KeywordEntry&) {
  CaseTokens(line).Skip(2).Double(r_.picCoupleEndTime);
  auto os = LogText();
  os << "PIC Quillet End Time " << r_.picCoupleEndTime;
  Echo(os.str(), Frame::kBlock);
}

// ---- fluid model settings ----

void CaseReader::FluidCycleTime(const std::string& line, const KeywordEntry&) {
  // Words are counted, not matched: the value has to be the fifth one, and an "=" joined to its
  // neighbour would shift the count.
  CaseTokens(line).Skip(4).Double(r_.fluidCycleTime);
}

void CaseReader::FluidMaxIterations(const std::string& line, const KeywordEntry&) {
  CaseTokens(line).Skip(2).Int(r_.fluidMaxIterations);
}

void CaseReader::FluidModerated(const std::string& line, const KeywordEntry&) {
  double x = -1.0;
  CaseTokens(line).Skip(4).Double(x);
  // A missing number leaves -1 and a word that is no number leaves 0, so both end here with the
  // earlier setting untouched.
  if (x <= 0.0) return;
  r_.fluidModeratedDt = x;
  auto os = LogText();
  os << "Fluid Moderated dt: " << x;
  Echo(os.str(), Frame::kBlock);
}

void CaseReader::NonlinearIterations(const std::string& line, const KeywordEntry&) {
  CaseTokens(line).Skip(3).Int(r_.nonlinearIterations);
}

void CaseReader::NonlinearTolerance(const std::string& line, const KeywordEntry&) {
  CaseTokens(line).Skip(3).Double(r_.nonlinearTolerance);
}

void CaseReader::ImportFluidRates(const std::string& line, const KeywordEntry&) {
  double a = -1.0, b = -1.0;  // read and not kept
  CaseTokens t(line);
  t.Skip(5);
  // Reading the two numbers still has an effect: a word that is no number is recorded as a fault
  // of this line.
  t.Double(a);
  t.Double(b);
  if (!Has(line, "Import Fluid Rates = True")) return;
  r_.importFluidRates = true;
  Echo("Solver: Import Rates", Frame::kBlock);
}

void CaseReader::RatePreprocess(const std::string& line, const KeywordEntry&) {
  // A line without a number uses 10000. A word that is no number gives 0 instead, so the test
  // below leaves the option off.
  int n = 10000;
  CaseTokens(line).Skip(4).Int(n);
  if (n <= 0) return;
  r_.ratePreprocessCount = n;
  r_.ratePreprocess = true;
  Echo("Solver: Pre-Process Rates", Frame::kBlock);
}

// ---- linear solver, adaptation, conductive scaling ----

// BiCGStab(l) keeps 2(l + 1) vectors and an (l + 1)-square matrix, so a large
// order exhausts memory before the first iteration, and 0 has no step.
void CaseReader::Polynomial(const std::string& line, const KeywordEntry&) {
  // Starts from the order in force, so a line with no number checks and stores that same order
  // again.
  int l = s_.solver.polynomialOrder;
  CaseTokens t(line);
  t.Skip(2).Int(l);
  // A failed read has set l to 0. Without this return the same word would be reported a second
  // time, as order 0.
  if (t.failed()) return;  // named as a word that is no integer
  if (l < 1 || l > kMaxPolynomialOrder)
    BadValue("Polynomial", "order (from 1 to " + std::to_string(kMaxPolynomialOrder) + ")", l);
  else
    s_.solver.polynomialOrder = l;
}

void CaseReader::MaxIter(const std::string& line, const KeywordEntry&) {
  int n = s_.solver.maxIter;
  CaseTokens t(line);
  t.Skip(2).Int(n);
  // As in Polynomial, the failed read left 0 in n, which the range test would report again as an
  // iteration limit.
  if (t.failed()) return;  // named as a word that is no integer
  if (n < 1)
    BadValue("MaxIter", "iteration limit (at least 1)", n);
  else
    s_.solver.maxIter = n;
}

void CaseReader::Tolerance(const std::string& line, const KeywordEntry&) {
  CaseTokens(line).Skip(2).Double(s_.solver.tolerance);
  // The floor also catches a negative value and the 0 left by a word that is no number.
  // HistoryWeights uses this tolerance as the smallest divisor, so it has to stay positive.
  s_.solver.tolerance = std::max(s_.solver.tolerance, 1e-15);
}

void CaseReader::MinVolVal(const std::string& line, const KeywordEntry&) {
  double x = 0.0;
  CaseTokens(line).Skip(2).Double(x);
  // x starts at 0, so a missing, unreadable or non-positive value leaves the record's own minimum
  // in place.
  if (x > 0.0) r_.minVolumeValue = x;
}

void CaseReader::Precondition(const std::string& line, const KeywordEntry&) {
  std::string option;
  CaseTokens(line).Skip(2).Word(option);
  if (Has(option, "Jacobi")) {
    // Recorded only: no preconditioner of that name runs, so the log says what
    // the solves do.
    Echo("Precondition Jacobi recorded: the solves use diagonal scaling", Frame::kBlock);
    // Block Jacobi needs kWorldSize of at least 4. This method does not clear it again: a later
    // line with another word changes only jacobiPreconditioner.
    if (kWorldSize > 3) s_.field.blockJacobi = true;
    s_.solver.jacobiPreconditioner = true;
  } else {
    // Any word without "True", an empty one included, switches the setting off, so the last such
    // line decides.
    s_.solver.jacobiPreconditioner = Has(option, "True");
  }
}

void CaseReader::AdaptMesh(const std::string& line, const KeywordEntry&) {
  const bool stackUp = Has(line, "StackUp");
  if (stackUp) r_.adaptiveStackUp = true;
  r_.adaptiveMesh = true;
  NoteRequest(r_.adaptMeshLine);
  CaseTokens t(line);
  // "StackUp" is one more word ahead of the numbers, so the layer length is then the fifth word
  // instead of the fourth.
  t.Skip(stackUp ? 4 : 3);
  t.Double(r_.adaptiveLayerLength);
  t.Int(r_.adaptiveLayerCount);
  // k counts accepted boundaries only, so the stored positions have no gaps: "5 0 7" reports the 0
  // and stores 4 -> 0 and 6 -> 1. A repeated boundary takes its later position, and counting
  // restarts with each line.
  int k = 0;
  t.List<int>([&](int b) {
    if (b < 1)
      BadValue("AdaptMesh", "boundary number", b);
    else
      r_.adaptiveBoundaries[b - 1] = k++;
  });
  auto os = LogText();
  os << "Adaptive Meshing on Boundaries\nLength: " << r_.adaptiveLayerLength
     << " Layers: " << r_.adaptiveLayerCount;
  Echo(os.str(), Frame::kBlock);
}

void CaseReader::AdaptLimit(const std::string& line, const KeywordEntry&) {
  CaseTokens(line).Skip(2).Double(r_.adaptiveLimit);
  auto os = LogText();
  os << "Adaptive Mesh Limit: " << r_.adaptiveLimit;
  Echo(os.str(), Frame::kBlock);
}

void CaseReader::ConductiveSteps(const std::string& line, const KeywordEntry&) {
  CaseTokens(line).Skip(3).Int(r_.conductiveSteps);
  auto os = LogText();
  os << "Using " << r_.conductiveSteps << " Conductive Steps";
  Echo(os.str(), Frame::kBlock);
}

// ---- transport ----

void CaseReader::StandaloneTransport(const std::string&, const KeywordEntry&) {
  // The switch is a global, not part of the record, and is set on every rank that reads the line;
  // only the message is limited to the control rank.
  kG4Standalone = true;
  NoteRequest(r_.standaloneTransportLine);
  if (kMyRank == kMPIControl) Echo("Running stand-alone particle transport.", Frame::kRules);
}

void CaseReader::CoupledSource(const std::string& line, const KeywordEntry&) {
  r_.transportCoupled = true;
  NoteRequest(r_.transportLine);
  // Kinds, tables and bodies are parallel lists. Each source adds one entry to all three, even an
  // empty one, or later sources would be paired with the wrong table.
  r_.sourceKinds.push_back({{"Coupled", 1.0}});
  r_.sourceTables.emplace_back();
  r_.sourceBodies.emplace_back();
  // Taken after the append, so n is the source's number counted from 1. The coupled maps use this
  // number, while sourceTextFiles in Analytic is keyed from 0.
  const int n = static_cast<int>(r_.sourceTables.size());

  std::string w1, w2, w3;
  // Reading starts at "Coupled", so words before it do not count. The line must contain it, since
  // substr throws when find returns npos.
  CaseTokens t(line.substr(line.find("Coupled")));
  t.Word(w1);
  t.Word(w2);
  t.Word(w3);
  if (Has(w1, "Averaged")) {
    s_.transport.quantitiesPerBody = true;
    r_.averagedCoupledSources.push_back(n);
  }
  std::string file;
  // A second word that itself contains "Coupled" is neither a name nor a file. Otherwise it is one
  // of the two: "Coupled Beam heat.dat" stores the name Beam, and the third word then gives the
  // file.
  if (!Has(w2, "Coupled")) {
    if (Has(w2, ".dat"))
      file = w2;
    else
      r_.coupledSourceNames.emplace(n, w2);
  }
  if (file.empty() && Has(w3, ".dat")) file = w3;
  // A source with no table file is complete at this point.
  if (file.empty()) return;
  // A coupled source whose table is missing would run with no deposit at
  // all; that is an error of the case, like every other missing table.
  TimeTable rows;
  TableOrError(file, rows, "source");
  r_.coupledSourceTables.emplace(n, std::move(rows));
}

// ---- flux scoring and history weights ----

// variant 0: barometric, 1: nonlinear (stored), 2: particle-in-cell source.
void CaseReader::HistoryWeights(const std::string& line, const KeywordEntry& entry) {
  std::vector<double> w;
  if (entry.variant == 0) w = {0.0, 0.5, 0.5};
  // The record holds these weights in the opposite order to the line. They are turned round here
  // and back again when stored, so both places must change together.
  if (entry.variant == 1)
    w = {r_.nonlinearWeights[2], r_.nonlinearWeights[1], r_.nonlinearWeights[0]};
  if (entry.variant == 2) w = {0.0, 1.0};
  CaseTokens t(line);
  t.Skip(2);
  // A missing number keeps its start value. A word that is no number gives 0 and ends the line, so
  // the weights after it keep theirs.
  for (double& v : w) t.Double(v);
  double sum = 0.0;
  // Negative weights become 0 in place before they are summed, so they cannot cancel positive
  // ones.
  for (double& v : w) sum += (v = std::max(v, 0.0));
  // The floor keeps a line of zeros from dividing by 0: the weights then stay 0. Normally they end
  // up summing to 1: "1 1 2" gives 0.25 0.25 0.5, stored as 0.5 0.25 0.25.
  const double divisor = std::max(sum, s_.solver.tolerance);
  for (double& v : w) v /= divisor;
  if (entry.variant == 1) r_.nonlinearWeights = {w[2], w[1], w[0]};

  static const char* const kTitles[] = {"Barometric History Weights ",
                                        "Nonlinear History Weights ",
                                        "PIC Source History Weights "};
  auto os = LogText();
  os << kTitles[entry.variant];
  for (std::size_t i = 0; i < w.size(); ++i) os << (i ? " " : "") << w[i];
  Echo(os.str(), Frame::kLead);
}

void CaseReader::EvaluateFlux(const std::string& line, const KeywordEntry&) {
  if (!Has(line, "True")) return;
  r_.evaluateFlux = true;
  // Scoring switches on coupled transport just as CoupledSource does, but adds no entry to the
  // source lists.
  r_.transportCoupled = true;
  NoteRequest(r_.transportLine);
}

void CaseReader::PicDvLimit(const std::string& line, const KeywordEntry&) {
  double v = 1e6;
  CaseTokens(line).Skip(2).Double(v);
  // A negative limit becomes 0.01 and one above 1e6 becomes 1e6, which is also the value when the
  // number is missing. Zero stays zero.
  if (v < 0.0) v = 0.01;
  if (v > 1e6) v = 1e6;
  auto os = LogText();
  os << "PIC dV Limit: " << v;
  Echo(os.str(), Frame::kLead);
}

void CaseReader::FluxEnergyBins(const std::string& line, const KeywordEntry&) {
  CaseTokens t(line);
  // Bins are appended in the order written, across lines too; nothing is sorted here.
  t.Skip(4).List<double>([&](double v) { r_.fluxEnergyBins.push_back(v); });
}

}  // namespace tarrow
