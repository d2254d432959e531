// Tail keywords: every one found in a line applies.
#include <algorithm>
#include <cctype>
#include <sstream>

#include "core/CaseKeywords.h"
#include "core/CaseLine.h"
#include "core/CaseReader.h"
#include "core/CaseTokens.h"
#include "core/NumberWords.h"
#include "core/CaseWords.h"
#include "core/Globals.h"
#include "core/FieldSettings.h"

namespace tarrow {

namespace {

std::string Lower(std::string w) {
  // The character is taken as unsigned because tolower is undefined for negative values other than
  // EOF, which a plain char can hold for non-ASCII bytes.
  std::transform(w.begin(), w.end(), w.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return w;
}

bool IsOffWord(const std::string& word) {
  const std::string w = Lower(word);
  // Whole words only, in any letter case. "0" is not among them, so Hdf5 reads it as deflate level
  // 0 and not as off.
  return w == "false" || w == "no" || w == "off";
}

bool IsOnWord(const std::string& word) {
  const std::string w = Lower(word);
  return w == "true" || w == "yes" || w == "on";
}
}  // namespace

// ---- sheath, emitting and loss surfaces ----

void CaseReader::SheathThermionic(const std::string& line, const KeywordEntry&) {
  int s = 0;
  double a = 2.0, temperature = 1500.0, c = -1.0;
  CaseTokens t(line);
  t.Skip(1);
  t.Int(s);
  t.Skip(1);
  t.Double(a);
  t.Double(temperature);
  t.Double(c);
  // Same fallback as in PicThermionicSurface: an absent third value is -1 and takes a. Here the
  // temperature is a plain number and cannot name a table.
  if (c < 1e-6) c = a;
  r_.sheathThermionicSurfaces[s] = {a, temperature / kKelvinPerEV, c};
}

void CaseReader::SheathFieldEmission(const std::string& line, const KeywordEntry&) {
  FieldEmissionLine(line, r_.sheathFieldEmissionSurfaces);
}

void CaseReader::SheathDensity(const std::string& line, const KeywordEntry&) {
  // All three numbers start at -1.1e10, whereas PicDensitySurface starts its first two at 0, so
  // the two callers treat left-out values differently. The returned keys are not needed here.
  DensitySurfaceLine(line, {-1.1e10, -1.1e10, -1.1e10}, r_.sheathDensityTables,
                     r_.sheathDensityParams, r_.sheathDensityIndex);
}

void CaseReader::PicLossSurface(const std::string& line, const KeywordEntry&) {
  r_.lossSurfacesOn = true;
  int s = 0, species = 0;
  // Starts outside the accepted range of 0 to 1, so a line without a fraction is not taken for a
  // fraction of 0.
  double fraction = -1.0;
  CaseTokens t(line);
  t.Skip(1);
  t.Int(s);
  t.Skip(1);
  t.Int(species);
  t.Double(fraction);
  if (!Probability("PIC_Loss_Surface", fraction)) return;
  // species must be checked before it sizes and indexes the list below; its upper limit is the
  // environment count of the case.
  if (species < 1 || species > c_.environmentCount || fraction < 0.0 || fraction > 1.0) {
    auto os = LogText();
    os << "Problem with PIC Loss Surface\n" << s << ' ' << species << ' ' << fraction;
    Echo(os.str(), Frame::kLead);
    return;
  }
  if (s < 1) {
    BadValue("PIC_Loss_Surface", "surface number", s);
    return;
  }
  // The list is sized from "environmentsP.dat"; without that file it may
  // be shorter than the species count allows.
  if (r_.lossSurfaces.size() < static_cast<std::size_t>(species)) r_.lossSurfaces.resize(species);
  // Species 2 on surface 3 is stored at [1][2]. The resize above only ever lengthens the list, so
  // entries from earlier lines survive.
  r_.lossSurfaces[species - 1][s - 1] = fraction;
}

void CaseReader::PicSheathModel(const std::string& line, const KeywordEntry&) {
  int s = 0, cells = 0;
  double input = 0.0;
  CaseTokens t(line);
  t.Skip(3);
  t.Int(s);
  t.Skip(1);
  t.Int(cells);
  t.Double(input);
  r_.picSheathModel = true;
  // Out-of-range cell counts are adjusted without a message: 5, or no number at all, becomes 20,
  // and 5000 becomes 1000.
  cells = std::clamp(cells, 20, 1000);
  // The input is stored as an unsigned int: one beyond its range has no value.
  if (s < 1 || input < 0.0 || input >= 4294967296.0) {
    auto os = LogText();
    os << "Incorrect Format: PIC Sheath Model surface " << s << " input " << input << ' '
       << Where();
    Echo(os.str(), Frame::kLead);
    r_.callFileError = true;
    return;
  }
  // s is at least 1 by now, so s - 1 cannot wrap round as unsigned. The cast drops the fraction:
  // an input of 12.7 is stored, and logged below, as 12.
  r_.sheathModelSurfaces[static_cast<unsigned>(s - 1)] = {static_cast<unsigned>(cells),
                                                         static_cast<unsigned>(input)};
  auto os = LogText();
  os << "PIC Sheath Model\nSurface: " << s << "\nInputs: " << cells << ' '
     << static_cast<unsigned>(input);
  Echo(os.str(), Frame::kLead);
}

void CaseReader::PicSeySurface(const std::string& line, const KeywordEntry&) {
  int s = -1, model = 0;
  CaseTokens t(line);
  t.Skip(1);
  t.Int(s);
  t.Skip(1);
  t.Int(model);
  r_.seySurfacesOn = true;
  // The surface number is used as written, not shifted to count from 0 as in PicLossSurface.
  r_.seySurfaces[s] = model;
  // The model number is not checked in this method, so the line's number and text are kept under
  // the same key as the model.
  r_.seySurfaceLines[s] = {lineNumber_, lineText_};
}

void CaseReader::PicSclSurface(const std::string& line, const KeywordEntry&) {
  r_.picEmissionSurfaces = true;
  int s = 0;
  // The struct brings its own start values, and a number missing from the line leaves them as they
  // are.
  CaseInputRecord::SclSurface scl;
  std::string v1, v2;
  CaseTokens t(line);
  t.Skip(1);
  t.Int(s);
  t.Skip(1);
  t.Int(scl.first);
  t.Word(v1);
  t.Word(v2);
  t.Int(scl.second);
  // The two values are settled independently, so one may be a table and the other a constant. A
  // constant is read with the struct's own value as its fallback.
  if (Has(v1, ".dat"))
    TableOrError(v1, r_.sclFirstTables[s], "source");
  else
    scl.firstValue = WordValue(v1, scl.firstValue);
  if (Has(v2, ".dat"))
    TableOrError(v2, r_.sclSecondTables[s], "source");
  else
    scl.secondValue = WordValue(v2, scl.secondValue);
  // Stored once both values are settled. A later line for the same surface replaces the entry.
  r_.sclSurfaces[s] = scl;
}

void CaseReader::RoughSurface(const std::string& line, const KeywordEntry&) {
  int s = 0;
  double r1 = 0.0, r2 = 0.0;
  CaseTokens t(line);
  t.Skip(1);
  t.Int(s);
  t.Skip(1);
  t.Double(r1);
  t.Double(r2);
  if (s <= 0) return;
  r_.roughSurfacesOn = true;
  // Indices and values are parallel lists, so they must grow together.
  r_.roughSurfaceIndices.push_back(s - 1);
  r_.roughSurfaceValues.push_back(r1);
  auto os = LogText();
  os << "Roughing Surface " << s << ' ' << r1;
  // The second value is optional and has its own shorter pair of lists. Surface 3 with 0.5, then
  // surface 4 with 0.2 0.1, gives first indices 2 and 3 but only index 3 in the second list, so
  // positions in the two pairs do not match.
  if (r2 > 0.0) {
    r_.roughSecondOn = true;
    r_.roughSecondValues.push_back(r2);
    r_.roughSecondIndices.push_back(s - 1);
    os << ' ' << r2;
  }
  Echo(os.str(), Frame::kLead);
}

// ---- particle-in-cell options ----

// Single-number options: the variant names the member and its rule.
void CaseReader::TailNumber(const std::string& line, const KeywordEntry& entry) {
  const auto option = static_cast<TailOption>(entry.variant);
  CaseTokens t(line);
  // The count depends on how many words the keyword itself has, so a new option with a longer
  // keyword needs its own case here.
  t.Skip(option == kConvectiveBias ? 3 : option == kImplicitUpperScale ? 4 : 2);
  auto os = LogText();
  // Options that break are logged after the switch; those that return stay silent.
  switch (option) {
    case kPicMaxIterations:
      // Int returns true whenever a word was there, even an unreadable one, which counts as 0.
      // Such a word therefore records the place as well, while a line with no number records
      // nothing.
      if (t.Int(r_.picMaxIterations) && r_.picMaxIterations < 1) r_.picMaxIterationsBelowOne = Where();
      return;
    case kPicInjectionNumber: t.Int(r_.picInjectionNumber); return;
    case kPicIsotropy: {  // kept inside (0, 1)
      double v = r_.picIsotropy;
      if (!t.Double(v)) return;
      // Only the ends are moved: 0 or less becomes 0.001 and 1 or more becomes 0.999, while 0.0005
      // stays as written.
      r_.picIsotropy = v <= 0.0 ? 0.001 : (v >= 1.0 ? 0.999 : v);
      os << "PIC Isotropy Set " << r_.picIsotropy;
      break;
    }
    case kPicFixedDt:
      t.Double(r_.picFixedDtValue);
      r_.picFixedDt = true;
      // The floor keeps the fixed step above zero even when the word was unreadable and gave 0.
      r_.picFixedDtValue = std::max(r_.picFixedDtValue, 1e-15);
      os << "Fixed TimeStep for PIC " << r_.picFixedDtValue;
      break;
    case kSlpicFixedVel:
      t.Double(r_.slpicFixedVelValue);
      r_.slpicFixedVel = true;
      r_.slpicFixedVelValue = std::max(r_.slpicFixedVelValue, 1e-15);
      os << "Fixed Velocity Limiting for PIC " << r_.slpicFixedVelValue;
      break;
    case kPicTempWidth:
      t.Double(r_.picTempWidth);
      // Limited to 0.1 to 0.99, so 1.5 becomes 0.99.
      r_.picTempWidth = std::clamp(r_.picTempWidth, 0.1, 0.99);
      return;
    case kDcBias:
      t.Double(r_.dcBias);
      os << "Direct Current Bias " << r_.dcBias;
      break;
    case kConvectiveBias: {
      int bias = 0;
      t.Int(bias);
      os << "Fluid Solver: Convective Bias " << bias;
      break;
    }
    case kImplicitUpperScale:  // read and not used
      return;
  }
  Echo(os.str(), Frame::kLead);
}

void CaseReader::Gmres(const std::string& line, const KeywordEntry&) {
  int r = -1;
  CaseTokens t(line);
  t.Skip(3).Int(r);
  // GMRES is switched on whatever the number is. Only restart lengths from 11 to 1000 are stored;
  // a smaller or missing one keeps the length in force, and a larger one is reported.
  s_.solver.useGMRES = true;
  // Each restart step keeps one more distributed vector.
  if (r > 1000)
    BadValue("GMRES", "restart length (at most 1000)", r);
  else if (r > 10)
    s_.solver.gmresRestart = r;
}

void CaseReader::CircuitBeta(const std::string& line, const KeywordEntry&) {
  // -1 marks a number that was not given. Each of the two is judged by itself, so "0.5 1.0"
  // changes the first and leaves the second, since 1 is outside the range.
  double b[2] = {-1.0, -1.0};
  CaseTokens t(line);
  t.Skip(2);
  t.Double(b[0]);
  t.Double(b[1]);
  for (int i = 0; i < 2; ++i)
    if (b[i] >= 0.0 && b[i] < 1.0) r_.circuitBeta[i] = b[i];
}

// The option words are looked for independently, so one line may carry several of them, and the
// model is switched on with or without them.
void CaseReader::EcsimModel(const std::string& line, const KeywordEntry&) {
  r_.ecsimModel = true;
  if (Has(line, "Diagnostic")) {
    Echo("ECSim Diagnostic", Frame::kRules);
    r_.plasmaDiagnostic = true;
  }
  if (Has(line, "ScalarInit")) {
    Echo("ECSim: Scalar Init", Frame::kRules);
    r_.ecsimFullInit = false;
  }
  if (Has(line, "Smoothing")) {
    s_.field.moverFieldSet = true;
    NoteRequest(r_.ecsimSmoothingLine);
    // Every token is tried on its own here: a word is 0 and is passed over.
    std::istringstream in(line);
    std::string w;
    // Passes over the first four words before the search for numbers starts.
    for (int i = 0; i < 4 && in >> w; ++i) {
    }
    // The first positive number goes to factor A and each later one to factor B, so the last wins
    // there: "0.5 0.2 0.1" gives A 0.5 and B 0.1. With a single number B keeps its value.
    bool first = true;
    while (in >> w) {
      double v = 0.0;
      if (!ParseNumber(w, v) || v <= 0.0) continue;
      (first ? s_.field.smoothingFactorA : s_.field.smoothingFactorB) = v;
      first = false;
    }
    auto os = LogText();
    os << "\nECSim Smoothing: " << s_.field.smoothingFactorA << ' ' << s_.field.smoothingFactorB
       << "\n\n";
    *kGCout << os.str();
  }
  Echo("ECSim PIC Model", Frame::kLead);
}

void CaseReader::CclfModel(const std::string& line, const KeywordEntry&) {
  r_.cclfModel = true;
  if (!Has(line, "Diagnostic")) return;
  Echo("CCLF Diagnostic", Frame::kRules);
  // The same flag as in EcsimModel, so either model's "Diagnostic" word turns it on.
  r_.plasmaDiagnostic = true;
}

void CaseReader::EcsimKernel(const std::string& line, const KeywordEntry&) {
  int k = 0;
  CaseTokens(line).Skip(2).Int(k);
  // Only 2 changes the kernel. With any other number the variant in force stays, and that is what
  // the log shows.
  if (k == 2) s_.field.efieldVariant = 2;
  auto os = LogText();
  os << "\nECSim Smoothing Kernel: " << s_.field.efieldVariant << "\n\n";
  *kGCout << os.str();
}

void CaseReader::TrackOut(const std::string& line, const KeywordEntry&) {
  auto& m = r_.picTrackOutCounts;
  CaseTokens t(line);
  t.Skip(3);
  t.Int(m[0]);
  t.Int(m[1]);
  // Both counts are at least 1, also when a number is missing or unreadable.
  m[0] = std::max(m[0], 1);
  m[1] = std::max(m[1], 1);
  r_.picTrackOut = true;
  auto os = LogText();
  os << "PIC_Track_Out: " << m[0] << ' ' << m[1];
  Echo(os.str(), Frame::kLead);
}

// variant 0: flux output, 1: drag output.
void CaseReader::PicFluxDrag(const std::string& line, const KeywordEntry& entry) {
  // A line without a number means an interval of 1, which passes the check below.
  int n = 1;
  CaseTokens(line).Skip(3).Int(n);
  // The tallies are taken on steps that are multiples of the interval.
  if (n < 1) {
    BadValue(entry.variant == 0 ? "PIC_Flux = True" : "PIC_Drag = True", "interval", n);
    return;
  }
  if (entry.variant == 0) {
    r_.picFlux = true;
    // Only an interval above 1 is written; with 1 the record's value is left alone.
    if (n > 1) r_.picFluxInterval = n;
    return;
  }
  r_.picDrag = true;
  if (n > 1) r_.picDragInterval = n;
  Echo("PIC_Drag_Coefficient On: ", Frame::kLead);
}

void CaseReader::EedfPlot(const std::string& line, const KeywordEntry&) {
  r_.eedfPlot = true;
  CaseTokens t(line);
  t.Skip(3);
  t.Double(r_.eedfLow);
  t.Double(r_.eedfHigh);
  t.Int(r_.eedfBins);
  // A range needs at least one bin and an upper end above the lower one. Otherwise the numbers
  // that follow are not read into the plot set.
  if (r_.eedfBins <= 0 || r_.eedfHigh <= r_.eedfLow) return;
  Echo("EEDF Plot Indicated", Frame::kLead);
  t.List<int>([&](int v) { r_.eedfPlotSet.insert(v); });
}

// ---- solver, output, mesh and transport options ----

// variant 0: "Diffuse", 1: "Diffuse Azimuthal".
void CaseReader::Diffuse(const std::string& line, const KeywordEntry& entry) {
  // "Diffuse" also matches the azimuthal line, whose third word is no number.
  if (entry.variant == 0 && line.find("Diffuse Azimuthal") != std::string::npos) return;
  // Starts from the coefficient in force, so a line without a number checks that value again. Both
  // keywords write the same coefficient, so the later line decides it.
  double p = r_.diffuseCoefficient;
  CaseTokens(line).Skip(entry.variant == 0 ? 2 : 3).Double(p);
  // The check comes before anything is stored, so a refused value leaves the coefficient and the
  // switches as they were.
  if (!Probability(entry.variant == 0 ? "Diffuse" : "Diffuse Azimuthal", p)) return;
  r_.diffuseCoefficient = p;
  r_.diffuse = true;
  if (entry.variant == 1) r_.diffuseAzimuthal = true;
}

// variant 0: serial file, 1: one file per rank.
void CaseReader::Hdf5(const std::string& line, const KeywordEntry& entry) {
  std::string word;
  CaseTokens(line).Skip(2).Word(word);
  // A reference, so the assignments below act on the serial or the parallel switch, whichever the
  // keyword names. The deflate level is shared by both.
  bool& on = entry.variant == 0 ? r_.hdf5Serial : r_.hdf5Parallel;
  // A word that says off turns the output off, never on at level 0.
  if (IsOffWord(word)) {
    on = false;
    return;
  }
  // A word that says on is the output at level 0; any other word that is no
  // whole number is refused and switches nothing on.
  int level = r_.hdf5DeflateLevel;
  // "True" gives level 0 and "6" gives level 6. With no word at all the stored level is kept and
  // the output still goes on.
  if (IsOnWord(word)) {
    level = 0;
  } else if (!word.empty() && !ParseNumber(word, level)) {
    // The word was read with Word and not Int, so CaseTokens has recorded nothing and the fault
    // must be noted here.
    NumberFaultScope::Note(word, NumberKind<int>());
    return;
  }
  if (level < 0 || level > 9) {
    Echo("Incorrect HDF5 deflate level " + std::to_string(level) + " (0 to 9) " + Where(),
         Frame::kLead);
    r_.callFileError = true;
    return;
  }
  r_.hdf5DeflateLevel = level;
  // With kElmerOut set the output stays off whatever the line says, though the level is stored.
  on = !kElmerOut;
  if (on) NoteRequest(r_.hdf5Line);
}

void CaseReader::LambdaExclusions(const std::string& line, const KeywordEntry&) {
  CaseTokens t(line);
  // The numbers go into a set, so repeats have no effect and several lines add up.
  t.Skip(3).List<int>([&](int v) { r_.lambdaExclusions.insert(v); });
}

void CaseReader::MeshMotion(const std::string& line, const KeywordEntry&) {
  std::string file;
  CaseTokens t(line);
  t.Skip(2);
  t.Word(file);
  // The boundaries are recorded before the file is opened, so they remain even if the file is
  // missing; meshMotion alone says whether motion is on.
  t.List<int>([&](int b) {
    if (b < 1) {
      BadValue("Mesh_Motion", "boundary number", b);
      return;
    }
    r_.meshMotionBoundaries.push_back(b - 1);
    r_.meshMotionBoundarySet.insert(b - 1);
  });
  std::vector<std::string> lines;
  const FileOpen opened = ReadCaseLines(Path(file), lines);
  if (opened == FileOpen::kMissing) {
    // Not an error of the case: mesh motion stays off, and the log says so.
    Echo("Error opening " + file + "\nMesh motion stays off", Frame::kRules);
    return;
  }
  if (opened != FileOpen::kRead) {
    SideFileError("Error opening mesh motion file: ", file, FileOpenProblem(opened));
    return;
  }
  // Rows of up to four numbers, missing ones 0, kept when the first is
  // positive; text lines before the first row are a header.
  bool anyRow = false;
  // Remembers how many rows earlier lines left, so a faulty file takes back only its own rows.
  const std::size_t before = r_.meshMotionRows.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // Skipped lines still count in i, which keeps the line number in the error message right.
    if (IsCaseComment(l) || IsBlankText(l)) continue;
    // The first number starts at -10, so a row in which it was never set cannot pass the test for
    // a positive first number.
    std::array<double, 4> row{-10.0, 0.0, 0.0, 0.0};
    const NumberRow read = ReadNumberRow(l, row.data(), row.size());
    if (!read.problem.empty()) {
      const char first = l[l.find_first_not_of(" \t")];
      // A header line must come before any row, begin with a letter and yield no number: "time x
      // y" is skipped there, but "1.0 abc" is an error, as is any text after the first row.
      if (!anyRow && read.count == 0 && std::isalpha(static_cast<unsigned char>(first))) continue;
      r_.meshMotionRows.resize(before);
      SideFileError("Error reading mesh motion file: ", file, "line " + std::to_string(i + 1) + ": " + read.problem);
      return;
    }
    // Set even for a row that is then dropped, so a row such as "0 1 2" ends the header too. A row
    // "0.5 1" is kept as 0.5 1 0 0.
    anyRow = true;
    if (row[0] > 0.0) r_.meshMotionRows.push_back(row);
  }
  // Rows kept from an earlier line count here as well. With none at all, motion stays as it was
  // and nothing is logged.
  if (r_.meshMotionRows.empty()) return;
  r_.meshMotion = true;
  Echo("Mesh Motion is Turned On", Frame::kLead);
}

}  // namespace tarrow
