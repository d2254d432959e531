#include "driver/RunFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>

#include "core/CaseLine.h"
#include "core/Globals.h"
#include "core/NumberWords.h"
#include "driver/DriverStatics.h"

namespace tarrow::driver {

const char* const kRule = "*************************************";

namespace {

// The file as lines, read either a line at a time or a word at a time across
// lines (the pairs after "FEMSOLVER" are read word-wise, and the next line read
// then starts right after the last of them).
class LineCursor {
 public:
  explicit LineCursor(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) lines_.push_back(line);
  }
  // Rest of the current line; false at the end of the file.
  bool GetLine(std::string& out) {
    if (line_ >= lines_.size()) {
      out.clear();
      return false;
    }
    out = lines_[line_].substr(pos_);
    lastLine_ = line_ + 1;
    ++line_;
    pos_ = 0;
    return true;
  }
  bool GetWord(std::string& out) {
    while (line_ < lines_.size()) {
      const std::string& l = lines_[line_];
      size_t b = l.find_first_not_of(" \t\r\f\v", pos_);
      if (b == std::string::npos) {
        ++line_;
        pos_ = 0;
        continue;
      }
      size_t e = l.find_first_of(" \t\r\f\v", b);
      if (e == std::string::npos) e = l.size();
      out = l.substr(b, e - b);
      pos_ = e;
      lastLine_ = line_ + 1;
      return true;
    }
    return false;
  }
  // 1-based number of the line the last read came from.
  size_t LastLine() const { return lastLine_; }

 private:
  std::vector<std::string> lines_;
  size_t line_ = 0, pos_ = 0, lastLine_ = 0;
};

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream ss(line);
  std::vector<std::string> t;
  for (std::string w; ss >> w;) t.push_back(w);
  return t;
}

bool Has(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// Token i (1-based) or empty.
std::string Tok(const std::vector<std::string>& t, size_t i) { return i <= t.size() ? t[i - 1] : std::string(); }

// The case files' one number rule: the whole word, decimal, finite.
bool ParseInt(const std::string& s, int& v) { return ParseNumber(s, v); }

// Every number of the run file is a physical quantity: "nan", "inf", a
// hexadecimal spelling and a value beyond the range of a double are refused
// with the rest of the word.
bool ParseDouble(const std::string& s, double& v) { return ParseNumber(s, v); }

// Reads tokens first… of `t` into the targets in turn. A missing token keeps
// its default and ends the list; one present that is not a finite number as a
// whole word is the problem returned ("" when all read).
std::string ReadDoubles(const std::vector<std::string>& t, size_t first,
                        std::initializer_list<std::pair<double*, const char*>> targets) {
  size_t i = first;
  for (auto [d, name] : targets) {
    if (i > t.size()) return {};
    const std::string& word = t[i - 1];
    if (!ParseDouble(word, *d))
      return std::string("the ") + name + " (word " + std::to_string(i) + ") must be a finite number, not \"" +
             word + "\"";
    ++i;
  }
  return {};
}

void Framed(std::ostream& log, const std::string& text) {
  log << kRule << "\n" << text << "\n" << kRule << "\n\n";
}

RunFileResult Fail(size_t line, const std::string& what) {
  std::ostringstream msg;
  msg << "globalSim.dat line " << line << ": " << what;
  return {false, msg.str()};
}

}  // namespace

RunFileResult ReadRunFile(std::istream& in, const RunFileContext& ctx, RunFileRecord& s, FemMatrix& solver,
                          std::ostream& log) {
  LineCursor file(in);
  std::string line;

  // Line 1
  file.GetLine(line);
  auto t = Tokens(line);
  if (Has(line, "VERBOSE=1")) kVERBOSITY = std::max(kVERBOSITY, 1);
  if (Has(line, "ELMER_OUT")) kElmerOut = true;
  if (Has(Tok(t, 2), "TRUE")) {
    kFemStart = s.vuzUvorizOn = true;
    Framed(log, "vuzUvoriz is True");
  }

  // Line 2
  bool read = file.GetLine(line);
  t = Tokens(line);
  if (Has(Tok(t, 2), "TRUE")) s.surfaceChargingOn = true;
  if (t.size() >= 3) {
    int every = 0;
    if (!ParseInt(t[2], every) || every < 1)
      return Fail(2, "the surface write interval must be a whole number of at least 1, not \"" + t[2] +
                         "\"");
    s.surfaceWriteInterval = every;
  }
  if (s.surfaceChargingOn) Framed(log, "Surface Charging is True");

  // Line 3
  read = file.GetLine(line);
  t = Tokens(line);
  if (std::string bad = ReadDoubles(t, 3,
                                    {{&s.backgroundEpsMin, "background minimum permittivity"},
                                     {&s.backgroundEpsMax, "background maximum permittivity"},
                                     {&kDeltaOneStep, "one-step delta"}});
      !bad.empty())
    return Fail(file.LastLine(), bad);
  if (Has(Tok(t, 2), "FALSE")) {
    s.backgroundFieldOn = false;
  } else {
    log << kRule << "\nBackground Field is On\n";
    if (s.backgroundEpsMin > 0) log << "kminEps = " << s.backgroundEpsMin << "\n";
    if (s.backgroundEpsMax > 0) {
      if (s.backgroundEpsMin > 0 && !(s.backgroundEpsMax > s.backgroundEpsMin))
        s.backgroundEpsMax = 1.1 * s.backgroundEpsMin;
      log << "kmaxEps = " << s.backgroundEpsMax << "\n";
    }
    if (kDeltaOneStep > 0) log << "kDeltaOneStep = " << kDeltaOneStep << "\n";
    log << kRule << "\n\n";
  }

  // Line 4
  file.GetLine(line);
  t = Tokens(line);
  if (Has(Tok(t, 3), "TRUE")) s.fluxSourceOn = true;

  // Line 5
  file.GetLine(line);
  t = Tokens(line);
  if (std::string bad = ReadDoubles(t, 2, {{&s.energyThreshold, "energy threshold"}}); !bad.empty())
    return Fail(file.LastLine(), bad);

  // Line 6
  read = file.GetLine(line);
  if (read) {
    t = Tokens(line);
    if (Has(Tok(t, 2), "TRUE")) kPlumeSim = true;
    if (Has(Tok(t, 3), "FALSE")) kPlumeBarrier = false;
  }

  // Line 7
  read = read && file.GetLine(line);
  if (read) {
    for (char digit : {'1', '2', '3'}) {
      if (line.find(digit) == std::string::npos) continue;
      solver.neighbourOrder = digit - '0';
      s.neighbourOrderSet = true;
    }
    if (Has(line, "DEBUG")) s.surfaceDebug = true;
    if (Has(line, "FEMSOLVER")) {
      solver.femSolver = true;
      int values[3] = {0, 0, 0}, lines[3] = {0, 0, 0};
      const char* names[3] = {"ground body", "vacuum body", "layer count"};
      for (int i = 0; i < 3; ++i) {
        std::string word, number;
        bool got = file.GetWord(word) && file.GetWord(number) && ParseInt(number, values[i]);
        lines[i] = static_cast<int>(file.LastLine());
        if (i == 2) {
          if (!got || values[i] < 1) values[i] = 2;
        } else if (!got || values[i] < 1) {
          return Fail(file.LastLine(),
                      std::string("FEMSOLVER needs the ") + names[i] +
                          " as a word and a 1-based number, not \"" + word + " " + number + "\"");
        }
      }
      log << kRule << "\nSurface Charging FEM\nGround and Vacuum: " << values[0] << " " << values[1]
          << "\nLayers: " << values[2] << "\n"
          << kRule << "\n\n";
      s.groundBoundary = values[0] - 1;
      s.vacuumBoundary = values[1] - 1;
      s.surfaceFemLayers = values[2];
      s.groundLine = lines[0];
      s.vacuumLine = lines[1];
    }
  }
  if (s.surfaceChargingOn) {
    if (s.neighbourOrderSet)
      log << kRule << "\nNearest Neighbor Order " << solver.neighbourOrder << "\n";
    else
      log << kRule << "\nFull Matrix Surface Charging\n";
    log << kRule << "\n\n";
  }

  // Line 8
  read = read && file.GetLine(line);
  if (read) {
    t = Tokens(line);
    if (Has(Tok(t, 2), "TRUE")) s.esdOn = true;
    if (std::string bad = ReadDoubles(t, 3,
                                      {{&s.esdEnhancement, "field enhancement factor"},
                                       {&s.channelConductivity, "channel conductivity"},
                                       {&s.esdDelay, "discharge delay"},
                                       {&s.postArcConductivity, "post-arc conductivity"},
                                       {&s.esdSmallDt, "small time step"}});
        !bad.empty())
      return Fail(file.LastLine(), bad);
  }
  if (s.esdOn) {
    log << kRule << "\nElectrostatic Discharge Model is On\nE-field enhancement factor: " << s.esdEnhancement
        << "\n"
        << std::scientific << "Channel Conductivity: " << s.channelConductivity
        << "\nPost Arc Conductivity: " << s.postArcConductivity << "\nDelay(s): " << s.esdDelay
        << "\nSmall dt(s): " << s.esdSmallDt << "\n"
        << kRule << "\n\n";
  }

  // Line 9
  read = read && file.GetLine(line);
  if (read) {
    s.modelLine = static_cast<int>(file.LastLine());
    if (Has(line, "OBJECT CAST")) kObjCast = true;
    if (Has(line, "PIC TRUE")) s.picEnabled = true;
    if (Has(line, "fluid TRUE")) {
      s.fluidEnabled = true;
      if (Has(line, "Legacy")) s.fluidLegacy = true;
    }
  }
  if (!kElmerOut) s.spaceDuravaHeaderDue = false;
  kLocalFEMRank = kLocalSRank = kInvertRank = ctx.mainHostRanks;

  // Line 10
  read = read && file.GetLine(line);
  if (read) {
    t = Tokens(line);
    int* counts[2] = {&s.fieldRanks, &s.inversionRanks};
    const char* names[2] = {"field-solver", "matrix-inversion"};
    for (size_t i = 0; i < 2 && i < t.size(); ++i) {
      int v = 0;
      if (!ParseInt(t[i], v) || v == 0 || v < -1)
        return Fail(file.LastLine(), std::string("the ") + names[i] +
                                         " process count must be a positive whole number or -1, not \"" +
                                         t[i] + "\"");
      *counts[i] = v;
    }
    int f = s.fieldRanks;
    if (0 < f && f < ctx.mainHostRanks) {
      f = ctx.mainHostRanks;
      if (s.picEnabled || s.fluidEnabled || ctx.quilletCoupled)
        Framed(log, "Processes for PIC, Fluid and Quillet Simulations set by MPI_COMM_WORLD");
      kLocalFEMRank = kLocalSRank = f;
      if (ctx.worldSize >= 2) {
        std::ostringstream m;
        m << "Processes for FEM/Surface Charging/PIC Calculations: " << kLocalFEMRank;
        Framed(log, m.str());
      }
    }
    int m = s.inversionRanks;
    if (0 < m && m < ctx.worldSize) {
      kInvertRank = std::min(m, kLocalSRank);
      if (!s.neighbourOrderSet) {
        std::ostringstream msg;
        msg << "Processes for Matrix Inversion: " << kInvertRank;
        Framed(log, msg.str());
      }
    }
  }
  if (!s.surfaceChargingOn) solver.femSolver = false;
  if (s.neighbourOrderSet) {
    kInvertRank = 1;
    Framed(log, "Processes for Matrix Inversion: 1");
  }

  // Model messages
  if (s.picEnabled) Framed(log, "Particle-in-Cell Model is On");
  if (s.fluidEnabled) Framed(log, "Fluid Model is On");
  if (s.surfaceChargingOn) {
    if (s.fluxSourceOn) log << "Flux Source is On\nEnergy Threshold is " << s.energyThreshold << "\n";
    if (kPlumeSim) log << "Plume Simulation is On\nEnergy Threshold is " << s.energyThreshold << "\n";
    log << kRule << "\nSurface Charging: BEM Model\nWrite Out Every " << s.surfaceWriteInterval
        << " TimeSteps\n"
        << kRule << "\n\n";
  } else {
    // The deposits go to the surface model alone; the log says they are off.
    if (s.fluxSourceOn || kPlumeSim)
      log << "Flux Source and Plume are Off: they charge the surface, and surface charging (line 2) is off\n";
    s.fluxSourceOn = false;
    kPlumeSim = false;
  }
  return {};
}

namespace {

// One integer at the start of the file. A missing file is no setting; one
// that is not a regular file is refused (`error` names it) rather than read.
bool ReadOneInt(const std::string& prefix, const char* name, int& v, std::string& error) {
  std::vector<std::string> lines;
  const FileOpen opened = ReadCaseLines(prefix + name, lines);
  if (opened != FileOpen::kRead) {
    if (opened != FileOpen::kMissing && error.empty())
      error = std::string(name) + " " + FileOpenProblem(opened);
    return false;
  }
  std::string all;
  for (const std::string& l : lines) all += l + '\n';
  std::istringstream in(all);
  std::string word;
  return static_cast<bool>(in >> word) && ParseNumber(word, v);
}

}  // namespace

OptionFileSettings ReadOptionFiles(const std::string& dir, std::ostream& log) {
  OptionFileSettings o;
  const std::string prefix = dir.empty() ? std::string() : dir + "/";
  int v = 0;
  if (ReadOneInt(prefix, "SurfaceMeshTolerance.in", v, o.error) && v >= 1 && v <= 11) {
    o.surfaceMeshTolerance = std::pow(10.0, -v);
    log << "\n" << kRule << "\nSurface Mesh Tolerance: " << v << " digits, or " << *o.surfaceMeshTolerance
        << " tolerance\n"
        << kRule << "\n\n";
  }
  if (ReadOneInt(prefix, "SurfaceSimAccuracy.in", v, o.error) && v == 1) {
    o.surfaceSimAccuracy = true;
    log << "\n";
    Framed(log, "Surface Sim Accuracy is ON");
  }
  if (ReadOneInt(prefix, "SurfaceMeshStable.in", v, o.error) && v == 1) {
    o.surfaceMeshStable = true;
    log << "\n";
    Framed(log, "Surface Mesh Stability is ON");
  }
  return o;
}

}  // namespace tarrow::driver
