// Source lines, bodies, particle bodies and fluid species.
#include <cmath>
#include <string_view>

#include "core/CaseKeywords.h"
#include "core/CaseReader.h"
#include "core/CaseTokens.h"
#include "core/CaseWords.h"
#include "core/Globals.h"

namespace tarrow {

namespace {

// Ties a keyword to the record's member it switches on, so FlagSource needs no branch per keyword.
struct SourceFlag {
  std::string_view keyword;
  bool CaseInputRecord::*flag;
};

// A keyword without a row here still gets its source entry in FlagSource, but no flag is set for
// it.
constexpr SourceFlag kSourceFlags[] = {
    {"ParticlePIC", &CaseInputRecord::particlePIC},
    {"PIC_Source", &CaseInputRecord::picSource},
    {"PIC_Conductivity", &CaseInputRecord::picConductivity},
    {"Fluid_Source", &CaseInputRecord::fluidSource},
    {"Fluid_Conductivity", &CaseInputRecord::fluidConductivity},
    {"PIC_Nonlinear", &CaseInputRecord::picNonlinear},
    {"PIC_Barometric", &CaseInputRecord::picBarometric},
};

// Kind written for a value source whose ".dat" table opened.
struct FileKind {
  std::string_view keyword;
  const char* fileKind;
};

// ValueSource adds a kind for an opened table only through a matching row. A keyword that may name
// a table needs one, or the kinds would fall one short of the tables.
constexpr FileKind kFileKinds[] = {
    {"NodeBased", "NodeBFile"}, {"Analytic", "RegFile"}, {"XVel", "XVFile"},
    {"YVel", "YVFile"},         {"ZVel", "ZVFile"},      {"Heat", "HFile"},
};

}  // namespace

void CaseReader::FlagSource(const std::string&, const KeywordEntry& entry) {
  const std::string_view key = entry.keyword;
  // The nonlinear and barometric formulations exclude each other.
  if (key == "PIC_Nonlinear" && r_.picBarometric) {
    // The formulation read first wins. Returning before the lists grow means the refused line adds
    // no source at all.
    Echo("PIC_Nonlinear not allowed when PIC_Barometric is already defined.", Frame::kRules);
    return;
  }
  if (key == "PIC_Barometric" && r_.picNonlinear) {
    Echo("PIC_Barometric not allowed when PIC_Nonlinear is already defined.", Frame::kRules);
    return;
  }
  for (const SourceFlag& f : kSourceFlags)
    if (f.keyword == key) r_.*f.flag = true;
  // The strength is 0 for variant 1 and 1 for the others. The three appends belong together, as
  // the lists share one index.
  r_.sourceKinds.push_back({{entry.keyword, entry.variant == 1 ? 0.0 : 1.0}});
  r_.sourceTables.emplace_back();
  r_.sourceBodies.emplace_back();
}

void CaseReader::RfNonlinear(const std::string& line, const KeywordEntry&) {
  double a = -1.0, b = -1.0;  // a has no effect
  CaseTokens t(line);
  t.Skip(4);
  // a has to be read to reach b. If a is no number the line ends there, b stays -1 and the scale
  // becomes 1.
  t.Double(a);
  t.Double(b);
  r_.reductionScale = b > 0.0 ? b : 1.0;
  r_.sourceKinds.push_back({{"RF_Nonlinear", 1.0}});
  r_.sourceTables.emplace_back();
  r_.sourceBodies.emplace_back();
}

void CaseReader::ValueSource(const std::string& line, const KeywordEntry& entry) {
  const std::string key = entry.keyword;
  const bool nodeBased = key == "NodeBased";
  // The empty table and body set are added first because the code below fills them through back().
  // Each path after that adds exactly one kind.
  r_.sourceTables.emplace_back();
  r_.sourceBodies.emplace_back();

  std::string word;
  CaseTokens t(line);
  t.Skip(4);
  t.Word(word);
  if (nodeBased) {
    r_.nodeBasedSource = true;
    // The value was read as a plain word, so a file name does not end the line and the body
    // numbers can follow it.
    t.List<int>([&](int b) { r_.sourceBodies.back().insert(b); });
  }

  if (!Has(word, ".dat")) {
    if (nodeBased) r_.nodeBasedConstant = true;
    r_.sourceKinds.push_back({{key, WordValue(word, 0.0)}});
    return;
  }
  if (TableOrError(word, r_.sourceTables.back(), "source")) {
    for (const FileKind& k : kFileKinds)
      if (k.keyword == key) r_.sourceKinds.push_back({{k.fileKind, 0.0}});
    if (nodeBased) r_.nodeBasedFromFile = true;
  } else {
    if (nodeBased) r_.nodeBasedConstant = true;
    // A table that did not open leaves a constant source of 0 under the plain keyword, which keeps
    // the lists the same length.
    r_.sourceKinds.push_back({{key, 0.0}});
  }
}

void CaseReader::Analytic(const std::string& line, const KeywordEntry& entry) {
  // Lines without "Current" are either a text file, handled here, or an ordinary value source.
  // Lines with it go on to the axis handling below.
  if (!Has(line, "Current")) {
    std::string word;
    CaseTokens(line).Skip(4).Word(word);
    if (Has(word, ".txt")) {
      r_.sourceTables.emplace_back();
      r_.sourceBodies.emplace_back();
      // Keyed by position from 0, unlike the coupled source maps.
      r_.sourceTextFiles[static_cast<int>(r_.sourceTables.size()) - 1] = word;
      r_.sourceKinds.push_back({{"TxtFile", 0.0}});
      r_.hasTextSource = true;
      return;
    }
    // Nothing may be appended before this call, since ValueSource adds the table and body entries
    // itself.
    ValueSource(line, entry);
    return;
  }

  r_.sourceTables.emplace_back();
  r_.sourceBodies.emplace_back();
  const int index = static_cast<int>(r_.sourceTables.size()) - 1;
  std::string word;
  int axis = 0, number = 0;
  CaseTokens t(line);
  t.Skip(5);
  t.Word(word);
  t.Int(axis);
  // A second reader starts again at the front: the source number is the second word, which the
  // first reader passed over unexamined.
  CaseTokens(line).Skip(1).Int(number);
  r_.currentSourceAxis[number] = axis;

  // The row is the axis and the columns are constant, table and text file. Axis 2 with an opened
  // ".dat" table gives "CurrFileY"; if the table does not open it is "CurrentY" with value 0.
  static const char* const kKinds[3][3] = {{"CurrentX", "CurrFileX", "TxtCXFile"},
                                           {"CurrentY", "CurrFileY", "TxtCYFile"},
                                           {"CurrentZ", "CurrFileZ", "TxtCZFile"}};
  // A missing axis is still 0 and is caught here too. The placeholder kind keeps the lists in
  // step, so reading can go on after the error is flagged.
  if (axis < 1 || axis > 3) {
    Echo("Error: Axis for Current Source " + Where(), Frame::kRules);
    r_.callFileError = true;
    r_.sourceKinds.push_back({{"CurrentX", 0.0}});
    return;
  }
  const auto& kinds = kKinds[axis - 1];
  if (Has(word, ".txt")) {
    r_.sourceTextFiles[index] = word;
    r_.sourceKinds.push_back({{kinds[2], 0.0}});
    r_.hasTextCurrentSource = true;
  } else if (Has(word, ".dat")) {
    const bool opened = TableOrError(word, r_.sourceTables.back(), "source");
    r_.sourceKinds.push_back({{opened ? kinds[1] : kinds[0], 0.0}});
  } else {
    r_.sourceKinds.push_back({{kinds[0], WordValue(word, 0.0)}});
  }
}

void CaseReader::EmWave(const std::string& line, const KeywordEntry&) {
  // -1 stands for no boundary, so boundary 0 counts as given.
  int boundary = -1;
  CaseTokens t(line);
  t.Skip(4);
  t.Int(r_.emWaveComponent);
  t.Int(r_.emWaveDirection);
  t.Double(r_.emWaveAmplitude);
  t.Double(r_.emWaveFrequency);
  t.Skip(1);
  t.Int(boundary);
  r_.emWaveBoundary = boundary;
  r_.emWaveSource = true;
  r_.sourceKinds.push_back({{"EMWAVE", r_.emWaveAmplitude}});
  r_.sourceTables.emplace_back();
  r_.sourceBodies.emplace_back();

  auto os = LogText();
  os << '\n' << Rule() << "\nEM Wave Source " << r_.emWaveComponent << ' ' << r_.emWaveDirection
     << ' ' << r_.emWaveAmplitude << ' ' << r_.emWaveFrequency << '\n';
  if (boundary >= 0) {
    os << "EM Wave Boundary " << boundary << '\n';
    r_.emWaveSource = false;  // the wave enters through that boundary instead
  }
  os << '\n' << Rule() << '\n';
  // Each fault adds its own text and marks the case as failed without stopping, so one pass
  // reports all three checks. The text is collected in os and written in one go at the end.
  auto check = [&](bool bad, const char* what, double v) {
    if (!bad) return;
    os << what << v << ' ' << Where() << '\n';
    r_.callFileError = true;
  };
  check(r_.emWaveComponent < 1 || r_.emWaveComponent > 3, "Wave component error: ",
        r_.emWaveComponent);
  check(r_.emWaveDirection < 1 || r_.emWaveDirection > 3, "Wave direction error: ",
        r_.emWaveDirection);
  // A frequency word that is no number was read as 0 and therefore fails here as well.
  check(r_.emWaveFrequency < 0.1, "Wave frequency error: ", r_.emWaveFrequency);
  *kGCout << os.str();
  kGCout->flush();
}

}  // namespace tarrow
