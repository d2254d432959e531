/*
 * Runs a case file through the keyword tables, filling the input record r_ and the settings s_.
 * ReadFile loads the lines; ReadLines sizes the containers and gives each line that is neither
 * blank nor a comment to HandleLine, which runs the matching handlers and switches; AfterLoop then
 * settles what depends on several lines. Errors are logged and recorded through CaseError, and
 * reading goes on so that later lines are checked too. FormatError is the exception: it sets
 * stop_, which ends the reading and skips AfterLoop.
 */
#include "core/CaseReader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "core/CaseKeywords.h"
#include "core/CaseLine.h"
#include "core/CaseTokens.h"
#include "core/CaseWords.h"
#include "core/Globals.h"
#include "core/NumberWords.h"

namespace tarrow {

// Copies the log's number format as it is at this moment, so values in a framed block look as if
// written straight to the log. A format change, such as scientific() in AfterLoop, must therefore
// come before the call.
std::ostringstream LogText() {
  std::ostringstream os;
  os.copyfmt(*kGCout);
  return os;
}

void Echo(const std::string& text, Frame frame) {
  std::ostream& log = *kGCout;
  if (frame != Frame::kNone) EchoCapture::Keep(text);
  switch (frame) {
    case Frame::kNone:
      return;
    case Frame::kBlock:
      log << Rule() << '\n' << text << '\n' << Rule() << "\n\n";
      break;
    case Frame::kLead:
      log << '\n' << Rule() << '\n' << text << '\n' << Rule() << "\n\n";
      break;
    case Frame::kLeadOpen:
      log << '\n' << Rule() << '\n' << text << '\n' << Rule() << '\n';
      break;
    case Frame::kRules:
      log << Rule() << '\n' << text << '\n' << Rule() << '\n';
      break;
  }
  log.flush();
}

// The message must bring its own line end, as the closing rule follows it directly. Nothing is
// kept for EchoCapture here; FormatError hands the message to CaseError itself.
void EchoFormatError(const std::string& message) {
  *kGCout << '\n' << Rule() << '\n' << message << Rule() << "\n\n";
  kGCout->flush();
}

// For the "Body" row, "Transport_Dose_Per_Body = True" is passed on, but a line that also holds
// "PIC_Body" is handled there. Unused slots are null and skipped, so an entry without passOn keeps
// every line it matches.
bool PassesOn(const std::string& line, const KeywordEntry& entry) {
  bool any = false;
  for (const char* w : entry.passOn.anyOf)
    if (w && Has(line, w)) any = true;
  if (!any) return false;
  for (const char* w : entry.passOn.noneOf)
    if (w && Has(line, w)) return false;
  return true;
}

std::string CaseReader::Path(const std::string& name) const {
  if (name.empty() || name.front() == '/' || c_.directory.empty() || c_.directory == ".")
    return name;
  return c_.directory + "/" + name;
}

TableRead CaseReader::ReadTable(const std::string& name, TimeTable& table, double scale) const {
  return ReadTableRows(Path(name), table, scale);
}

std::string CaseReader::Where() const {
  return "(" + fileName_ + " line " + std::to_string(lineNumber_) + ")";
}

void CaseReader::SideFileError(const std::string& heading, const std::string& name,
                               const std::string& problem) {
  const std::string block = heading + name + "\n" + name + ' ' + problem + ' ' + Where();
  Echo(block, Frame::kLead);
  r_.CaseError(block);
}

// False means the problem is already logged and recorded, and the table holds just the rows it had
// before the call.
bool CaseReader::TableOrError(const std::string& name, TimeTable& table, const char* what,
                              double scale) {
  const std::size_t before = table.size();
  const TableRead read = ReadTable(name, table, scale);
  if (read.opened != FileOpen::kRead) {
    SideFileError(std::string("Error opening ") + what + " data file: ", name,
                  FileOpenProblem(read.opened));
    return false;
  }
  if (read.badLine) {
    // ReadTableRows appends as it goes: a table of 3 rows that gained 2 before the bad line is cut
    // from 5 back to 3.
    table.resize(before);
    SideFileError(std::string("Error reading ") + what + " data file: ", name,
                  "line " + std::to_string(read.badLine) + ": " + read.problem);
    return false;
  }
  // A table without rows would read as zero everywhere it is looked up.
  if (table.size() == before) {
    SideFileError(std::string("Error reading ") + what + " data file: ", name,
                  "holds no row of two numbers");
    return false;
  }
  return true;
}

// Stores {w, e} under s, replacing an earlier line for the same s. An e below 1e-6 takes the value
// of w, so with both at their starting values the pair is {4.5, 4.5}. A null keyword skips the
// check on w; a w that fails it stores nothing.
void CaseReader::FieldEmissionLine(const std::string& line, std::unordered_map<int, std::array<double, 2>>& into,
                                   const char* keyword) {
  int s = 0;
  double w = 4.5, e = -1.0;
  CaseTokens t(line);
  t.Skip(1);
  t.Int(s);
  t.Skip(1);
  t.Double(w);
  t.Double(e);
  if (keyword && !PositiveWorkFunction(keyword, w)) return;
  if (e < 1e-6) e = w;
  into[s] = {w, e};
}

// Adds one table and one parameter row for s, always together, so a position means the same in
// both lists; a file that fails leaves an empty table in its place. index maps n to the position:
// lines with n = 7, 9, 7 take positions 0, 1, 2, and index[s][7] ends at 2 while the row at 0
// remains. A value without ".dat" becomes a single row at time 0.
std::pair<int, int> CaseReader::DensitySurfaceLine(
    const std::string& line, std::array<double, 3> params,
    std::unordered_map<int, std::vector<TimeTable>>& tables,
    std::unordered_map<int, std::vector<std::array<double, 3>>>& paramRows,
    std::unordered_map<int, std::unordered_map<int, int>>& index) {
  int s = 0, n = 0;
  std::string v;
  CaseTokens t(line);
  t.Skip(1);
  t.Int(s);
  t.Skip(1);
  t.Int(n);
  t.Word(v);
  for (double& p : params) t.Double(p);
  auto& mine = tables[s];
  mine.emplace_back();
  paramRows[s].push_back(params);
  index[s][n] = static_cast<int>(mine.size()) - 1;
  if (Has(v, ".dat"))
    TableOrError(v, mine.back(), "source");
  else
    mine.back().push_back({0.0, WordValue(v, 1e11)});
  return {s, n};
}

void CaseReader::BadValue(const std::string& keyword, const std::string& what,
                          long long value) {
  const std::string block = "Incorrect Format: " + keyword + ' ' + what + ' ' + std::to_string(value) + ' ' + Where();
  Echo(block, Frame::kLead);
  r_.CaseError(block);
}

// The test states the accepted range, so NaN, which fails both comparisons, is reported as well.
bool CaseReader::Probability(const std::string& keyword, double value) {
  if (value >= 0.0 && value <= 1.0) return true;
  auto os = LogText();
  os << "Incorrect Format: " << keyword << " probability " << value << " is not in [0, 1] " << Where();
  Echo(os.str(), Frame::kLead);
  r_.CaseError(os.str());
  return false;
}

bool CaseReader::PositiveWorkFunction(const std::string& keyword, double value) {
  if (value > 0.0) return true;
  auto os = LogText();
  os << "Incorrect Format: " << keyword << " work function " << value << " eV is not positive " << Where();
  Echo(os.str(), Frame::kLead);
  r_.CaseError(os.str());
  return false;
}

// Pass ownLine as false only for a message that ends in a line end. The caller still has to
// return: stop_ takes effect when HandleLine looks at it after the handler.
void CaseReader::FormatError(const std::string& message, bool ownLine) {
  if (ownLine)
    Echo(message, Frame::kLead);
  else
    EchoFormatError(message);
  // The reading stops here, so say where.
  const std::string where = "Reading of the case file stopped at line " + std::to_string(lineNumber_) + ": " + lineText_;
  *kGCout << where << '\n';
  r_.CaseError(message + (message.empty() || message.back() == '\n' ? "" : "\n") + where);
  stop_ = true;
}

// Runs before the first line is handled, so fluidComponentCount must be set by then; a negative
// count gives empty containers. The outer lists get their kFluidEquationCount entries first, since
// the loops below size what is inside them. resize keeps existing entries, so 5.1e-26 fills only
// the new ones.
void CaseReader::SizeContainers() {
  const std::size_t c = static_cast<std::size_t>(std::max(r_.fluidComponentCount, 0));
  r_.fluidMaterials.resize(c);
  r_.fluidBodies.resize(c);
  r_.fluidPressureMarkers.resize(c);
  r_.fluidBoundaryKinds.resize(kFluidEquationCount);
  r_.fluidBoundaryTables.resize(kFluidEquationCount);
  for (auto& e : r_.fluidBoundaryKinds) e.resize(c);
  for (auto& e : r_.fluidBoundaryTables) e.resize(c);
  r_.velocityBoundaryIndexX.resize(c);
  r_.velocityBoundaryIndexY.resize(c);
  r_.velocityBoundaryIndexZ.resize(c);
  for (auto& m : r_.fluidBoundaryNodes) m.resize(c);
  r_.fluidParticleMass.resize(c, 5.1e-26);
  r_.fluidParticleDurava.resize(c, 0.0);
  r_.initialValueLists.resize(kInitialValueListCount);
}

void CaseReader::ReadFile(const std::string& file) {
  std::vector<std::string> lines;
  fileName_ = file;
  const FileOpen opened = ReadCaseLines(Path(file), lines);
  std::string problem;
  if (opened == FileOpen::kMissing)
    problem = "Error opening " + file;
  else if (opened != FileOpen::kRead)
    problem = "Error opening " + file + ": it " + FileOpenProblem(opened);
  else if (lines.empty())  // an empty case would run on defaults alone
    problem = "Error reading " + file + ": the file is empty";
  if (!problem.empty()) {
    *kGCout << problem << '\n';
    r_.CaseError(problem);
  }
  // Runs after a failed open too: lines is then empty, but the containers are still sized and
  // AfterLoop still applies its defaults.
  ReadLines(lines);
}

void CaseReader::ReadLines(const std::vector<std::string>& lines) {
  stop_ = false;
  SizeContainers();
  lineNumber_ = 0;
  for (std::string line : lines) {
    ++lineNumber_;
    StripLineEnd(line);
    lineText_ = line;
    if (IsCaseComment(line) || IsBlankText(line)) continue;
    // Both scopes are made anew for each line and before its handlers run, so a number fault or a
    // logged reason is tied to the line that caused it.
    NumberFaultScope numbers;
    EchoCapture echoed;
    matched_ = false;
    const bool failedBefore = r_.callFileError;
    const bool goOn = HandleLine(line);
    if (numbers.fault) {
      const std::string block = "Error in " + fileName_ + " line " + std::to_string(lineNumber_) + ": " +
                                numbers.Problem() + "\n" + line;
      Echo(block, Frame::kLead);
      r_.CaseError(block);
    }
    // Errors that only set the flag are still named by their line, with the
    // reason their reader logged.
    if (!failedBefore && r_.callFileError && r_.firstCaseError.empty()) {
      r_.firstCaseError = "Error in " + fileName_ + " line " + std::to_string(lineNumber_) + ": " + line;
      if (!echoed.text.empty()) r_.firstCaseError += "\n" + echoed.text;
    }
    if (!matched_ && !ReadByOtherPass(line)) {
      // A misspelt keyword would leave its default in force without a word.
      const std::string warning = "Warning: " + fileName_ + " line " + std::to_string(lineNumber_) +
                                  " matches no keyword and is ignored: " + line;
      Echo(warning, Frame::kLead);
      // Skipped when the console is the log itself, which would show the warning twice, and on
      // ranks other than kMPIControl.
      if (kConsole && kConsole != kGCout && kMyRank == kMPIControl) *kConsole << warning << '\n';
    }
    if (!goOn) return;  // a format error skips the work after the loop
  }
  AfterLoop();
}

bool CaseReader::ReadByOtherPass(const std::string& line) {
  for (const char* w : KeywordTables::OtherPasses())
    if (Has(line, w)) return true;
  return false;
}

// At most one chain entry is applied, then any number of tail entries if the line goes on. False
// is returned only when a handler has set stop_.
bool CaseReader::HandleLine(const std::string& line) {
  auto apply = [&](const KeywordEntry& e) {
    matched_ = true;
    // try_emplace keeps the first line seen for a keyword; a repeat runs its handler again but
    // does not move the reference.
    r_.keywordLines.try_emplace(e.keyword, CaseLineRef{lineNumber_, lineText_});
    if (e.handler) (this->*e.handler)(line, e);
    if (e.action) e.action(r_, s_);
    if (e.echo) Echo(e.echo, e.frame);
  };

  bool toTail = true;
  for (const KeywordEntry& e : KeywordTables::Chain()) {
    if (!Has(line, e.keyword) || PassesOn(line, e)) continue;
    apply(e);
    if (stop_) return false;
    toTail = std::string_view(e.keyword) == "Mapped BFields";
    break;
  }
  if (!toTail) return true;
  // ReadLines has skipped blank lines, so start is a real position; compare would throw on npos.
  const std::size_t start = line.find_first_not_of(" \t");
  for (const KeywordEntry& e : KeywordTables::Tail()) {
    if (!Has(line, e.keyword) || (e.unless && Has(line, e.unless))) continue;
    // A tail keyword further along a line takes its values from the line's
    // start, whose words are another keyword's: they are no fault of it.
    std::optional<NumberFaultScope> elsewhere;
    if (line.compare(start, std::strlen(e.keyword), e.keyword) != 0) elsewhere.emplace();
    apply(e);
    if (stop_) return false;
  }
  return true;
}

// Holds the checks and defaults that need the whole file, since keywords may come in any order.
void CaseReader::AfterLoop() {
  std::ostream& log = *kGCout;

  // Imported fields, in boundary order so the log reads the same every run.
  if (r_.fieldImportOn) {
    Echo("Field Import is On", Frame::kLeadOpen);
    std::vector<int> ids(r_.fieldImportIds.begin(), r_.fieldImportIds.end());
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
      // Without an importer the short circuit leaves ok false, so callFileError is set for that
      // boundary as well.
      const bool ok = c_.importField &&
                      c_.importField(id, r_.fieldImportComponents[id], r_.fieldImportFiles[id]);
      if (!c_.importField)
        Echo("Field Import unavailable for boundary " + std::to_string(id + 1), Frame::kLead);
      if (!ok) r_.callFileError = true;
    }
  }

  // Checked only now because PIC_Fixed_DT, which makes a limit below 1 acceptable, may stand
  // further down the file than PIC_Max_Iterations.
  if (!r_.picFixedDt && !r_.picMaxIterationsBelowOne.empty()) {
    const std::string block = "Incorrect Format: PIC_Max_Iterations below 1 without PIC_Fixed_DT leaves the particle "
                              "sub-steps unbounded " + r_.picMaxIterationsBelowOne;
    Echo(block, Frame::kLead);
    r_.CaseError(block);
  }
  if (c_.picLogic) c_.picLogic();
  r_.ResolveBoundaryConditions();

  if (!r_.nodeBasedSource)
    for (auto& bodies : r_.sourceBodies) bodies.clear();

  // Background-field summary.
  const auto& bg = r_.backgroundFieldValues;
  if (std::all_of(bg.begin(), bg.end(), [](double v) { return v == 0.0; })) {
    if (r_.backgroundField) Echo("PIC Background Fields: Data File(s)", Frame::kLead);
  } else {
    auto os = LogText();
    os << "PIC Background Fields:";
    for (double v : bg) os << ' ' << v;
    Echo(os.str(), Frame::kLead);
  }

  // Conductor nodes; a line without a leading integer adds nothing.
  {
    std::vector<std::string> lines;
    const FileOpen opened = ReadCaseLines(Path("durava_nodal.conductor"), lines);
    // The file is optional: when it is missing, lines stays empty and nothing is reported.
    if (opened != FileOpen::kRead && opened != FileOpen::kMissing) {
      Echo(std::string("Error opening durava_nodal.conductor: it ") + FileOpenProblem(opened),
           Frame::kLead);
      r_.callFileError = true;
    }
    for (const std::string& line : lines) {
        std::istringstream in(line);
        int node = 0;
        if (in >> node) r_.nodalConductors.insert(node);
      }
  }

  // These echoes switch the log to two-digit scientific numbers, and it stays so.
  auto scientific = [&log] { log << std::scientific << std::setprecision(2); };
  if (!r_.materialDefinitions.empty()) scientific();
  for (const auto& row : r_.materialDefinitions) {
    auto os = LogText();
    os << "Material Definition Interpreted";
    for (int i = 0; i < 6; ++i) os << ' ' << row[i];
    Echo(os.str(), Frame::kLead);
  }

  int rows = 0;
  double thermal = 0.0, kinematic = 0.0;
  for (std::size_t c = 0; c < r_.fluidMaterials.size(); ++c)
    for (const auto& row : r_.fluidMaterials[c]) {
      scientific();
      auto os = LogText();
      os << "Fluid Material Definition Intepreted: Component " << c + 1 << ' ' << row[0] << ' '
         << row[1];
      Echo(os.str(), Frame::kLead);
      ++rows;
      thermal += row[1];
      kinematic += row[0];
    }
  // Without rows the averages are undefined; a fluid run must not carry them
  // on, so that case fails instead.
  r_.fluidThermalAverage = rows ? thermal / rows : 0.0;
  // A plain mean over the rows of all components together: first numbers of 1e-5 and 3e-5 give
  // 2e-5, whichever components they belong to.
  r_.fluidKinematicAverage = rows ? kinematic / rows : 0.0;
  if (rows == 0 && c_.fluidEnabled) {
    Echo("Fluid model on but durava.call has no Fluid Material lines", Frame::kLead);
    r_.callFileError = true;
  }

  if (r_.importFluidRates && !c_.fluidEnabled && !c_.picEnabled) {
    Echo("Turning off Import Fluid Rates", Frame::kLeadOpen);
    r_.importFluidRates = false;
  }

  if (!c_.fluidEnabled) {
    if (r_.fluidCyclesCoupled) Echo("Turning off fluid cycles", Frame::kLeadOpen);
    r_.fluidComponentCount = 0;
    r_.fluidCyclesCoupled = false;
  } else {
    if (!r_.fluidStatic) {
      // Changes the record through the reference: 12.5 is logged and becomes 1e-4, while 0 and 10
      // are kept. NaN fails the range test and is replaced too.
      auto check = [&](double& average, const char* what) {
        if (average >= 0.0 && average <= 10.0) return;
        scientific();
        auto os = LogText();
        os << what << average << "\nUsing default value of 1.0e-04";
        Echo(os.str(), Frame::kLeadOpen);
        average = 1e-4;
      };
      check(r_.fluidThermalAverage, "Problem in Thermal Averaging: ");
      check(r_.fluidKinematicAverage, "Problem in Kinematic Averaging: ");
    }
    for (int c = 0; c < r_.fluidComponentCount; ++c) {
      scientific();
      auto os = LogText();
      os << "Fluid Particle Mass/Zadizi Component " << c + 1 << ": " << r_.fluidParticleMass[c]
         << " (kg)/" << r_.fluidParticleDurava[c] << " (e)";
      Echo(os.str(), Frame::kLead);
    }
  }

  // The drag interval is never shorter than the flux interval: 4 against 10 becomes 10, and 20
  // stays 20.
  r_.picDragInterval = std::max(r_.picDragInterval, r_.picFluxInterval);
  r_.slpic = false;

  // Without fluid steps of its own, a fluid run takes over the general schedule. The three lists
  // are copied together so that steps, write intervals and time steps come from the same source.
  if (c_.fluidEnabled && r_.fluidIntervalSteps.empty()) {
    r_.fluidIntervalSteps = r_.intervalSteps;
    r_.fluidIntervalWriteEvery = r_.intervalWriteEvery;
    r_.fluidIntervalDt = r_.intervalDt;
  }
}

}  // namespace tarrow
