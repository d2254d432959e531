/*
 * Parses the lines of the environments file into an Environments value, one species per block, and
 * logs what it found. Reader walks the lines with a cursor: Read takes the count, particle number
 * and drift from the second line, then Block handles one environment at a time, with Value and
 * SpeciesLine each taking one line off the cursor. The first failure is stored in env.status and
 * ends the reading. When lines were read, Summary runs only if the status is still ok, and it also
 * sets the electron and ion indices.
 */
#include "plasma/EnvironmentsFile.h"

#include <iomanip>
#include <ostream>
#include <sstream>

#include "core/CaseLine.h"
#include "core/NumberWords.h"

namespace tarrow {

namespace {

constexpr const char* kFile = "environmentsP.dat";
constexpr const char* kRule = "*************************************";

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

std::string At(std::size_t line, const std::string& problem) {
  return std::string("Error in ") + kFile + ", line " + std::to_string(line + 1) + ": " + problem;
}

template <class T>
bool Number(const std::string& word, T& v, std::string& problem) {
  // The problem text is written only on failure, so one string can serve a series of calls that
  // stop at the first bad word.
  if (ParseNumber(word, v)) return true;
  problem = "the word \"" + word + "\" is not " + NumberKind<T>();
  return false;
}

// One parameter: its constant, or its table from a file.
struct Parameter {
  const char* what;        // "density", as the messages name it
  double fallback;         // stored when the table file does not open
  const char* usingText;   // "Using default density (1.0e5)."
};

// Keeps references to the lines, the table opener and the log, so all three must outlive it. The
// cursor next_ and the last line taken, line_, are its only own state.
class Reader {
 public:
  Reader(const std::vector<std::string>& lines, const TableReader& tables, std::ostream& log)
      : lines_(lines), tables_(tables), log_(log) {}

  Environments Read(int firstPassCount) {
    Environments env;
    if (lines_.size() < 2) {
      env.status.Fail(At(lines_.size(), "the file ends before line 2 (count, particles, drift)"));
      return env;
    }
    const std::vector<std::string> w = Words(lines_[1]);
    int n = 0;
    std::string problem;
    // Words are taken by position: a label that is not looked at, the count, the particle number,
    // then three drift components.
    if (w.size() < 2) {
      env.status.Fail(At(1, "line 2 needs the number of environments as its second word"));
      return env;
    }
    if (!Number(w[1], n, problem)) return Failed(env, At(1, problem));
    // A negative count must be refused before the resize further down, where the cast to size_t
    // would make it enormous.
    if (n < 0) return Failed(env, At(1, "the number of environments " + w[1] + " is negative"));
    if (n != firstPassCount)
      return Failed(env, At(1, std::to_string(n) + " environments, but the case was set up for " +
                                   std::to_string(firstPassCount) + " (read from the same line before)"));
    double requested = 0.0;
    if (w.size() < 3 || !ParseNumber(w[2], requested)) requested = 0.0;  // unreadable: the default below
    // The particle number may be unreadable, but it must hold its place, since the drift is read
    // from the fourth word on.
    for (std::size_t k = 0; k < 3; ++k) {
      if (w.size() < 4 + k) return Failed(env, At(1, "line 2 needs the three drift velocity components"));
      if (!Number(w[3 + k], env.drift[k], problem)) return Failed(env, At(1, problem));
    }
    // The threshold is on the squared speed, so it stands for 1e-6 m/s. A drift of 1e-7 along one
    // axis gives 1e-14 and counts as off.
    env.driftOn = env.drift[0] * env.drift[0] + env.drift[1] * env.drift[1] + env.drift[2] * env.drift[2] > 1e-12;
    env.particlesRequested = requested;
    // Fewer than 10000 particles is treated like an unreadable number: 9999 becomes 200000, while
    // 10000 is kept.
    if (requested < 10000.0) {
      log_ << kRule << "\nTrouble interpreting number of particles for Particle-In-Cell...using default "
           << std::scientific << std::setprecision(2) << 200000.0 << std::defaultfloat << "\n"
           << kRule << "\n\n";
      env.particlesRequested = 200000.0;
    }
    log_ << "\n" << kRule << "\nGlobal Velocity Vector: " << std::scientific << std::setprecision(2) << env.drift[0]
         << " " << env.drift[1] << " " << env.drift[2] << std::defaultfloat << "\n" << kRule << "\n";

    env.species.resize(static_cast<std::size_t>(n));
    // The blocks begin on the third line. They have no separators, so a block starts wherever the
    // one before it stopped reading.
    next_ = 2;
    // The status test stops the loop at the first broken block; going on would read later lines
    // out of step.
    for (int i = 0; i < n && env.status.ok(); ++i) Block(env, i);
    return env;
  }

 private:
  static Environments& Failed(Environments& env, const std::string& message) {
    env.status.Fail(message);
    return env;
  }

  // The next line of the block of environment i, or a failure naming what
  // was cut off.
  const std::string* Next(Environments& env, int i, const char* what) {
    if (next_ >= lines_.size()) {
      env.status.Fail(At(lines_.size(), "the file ends inside the block of environment " + std::to_string(i + 1) +
                                            ", before its " + what + " line"));
      return nullptr;
    }
    // line_ stays on the line handed out while next_ moves past it, so messages built later with
    // At(line_) name the right line. The returned pointer refers into lines_ itself.
    line_ = next_;
    return &lines_[next_++];
  }

  // A value line: a constant, or a ".dat" table file (its rows appended).
  bool Value(Environments& env, int i, const Parameter& p, double& constant, bool& fromTable, ParameterTable& table) {
    const std::string* line = Next(env, i, p.what);
    if (!line) return false;
    const std::vector<std::string> w = Words(*line);
    // The label is not compared with the expected name, so the order of the lines in a block
    // decides which parameter a value belongs to.
    if (w.size() < 2) {
      env.status.Fail(At(line_, std::string("the ") + p.what + " line needs a value or a table file after its label"));
      return false;
    }
    if (line->find(".dat") == std::string::npos) {
      std::string problem;
      if (!Number(w[1], constant, problem)) {
        env.status.Fail(At(line_, problem));
        return false;
      }
      fromTable = false;
      return true;
    }
    std::vector<std::string> rows;
    const FileOpen opened = tables_(w[1], rows);
    // A table that cannot be read is not a failure. The fallback is stored as a constant, and
    // returning true lets the block go on, whereas a malformed constant or table row ends the
    // reading.
    if (opened != FileOpen::kRead) {
      log_ << "PIC: Error opening " << p.what << " data file: " << w[1] << "\n" << p.usingText << "\n";
      fromTable = false;
      constant = p.fallback;
      return true;
    }
    // The constant is left as it was when a table is used, so code that needs the value must look
    // at fromTable first.
    fromTable = true;
    table.clear();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::vector<std::string> v = Words(rows[r]);
      // An empty first line has no row to repeat, so it falls through to the size test and fails.
      if (v.empty() && !table.empty()) {
        table.push_back(table.back());  // an empty line repeats the row before
        continue;
      }
      double t = 0.0, x = 0.0;
      if (v.size() != 2 || !ParseNumber(v[0], t) || !ParseNumber(v[1], x)) {
        // The message names the table file and its own line number rather than a line of the
        // environments file.
        env.status.Fail("Error in " + w[1] + ", line " + std::to_string(r + 1) + " (the " + p.what +
                        " table of environment " + std::to_string(i + 1) + "): a row is two numbers, time and value");
        return false;
      }
      table.push_back({t, x});
    }
    return true;
  }

  // The species line: code, and for a density-specified species kappa (or
  // its table) and the charge and mass multipliers.
  bool SpeciesLine(Environments& env, int i, SMAX& s, bool full) {
    const std::string* line = Next(env, i, "species");
    if (!line) return false;
    const std::vector<std::string> w = Words(*line);
    std::string problem;
    if (w.size() < 2) {
      env.status.Fail(At(line_, "the species line needs the species code after its label"));
      return false;
    }
    if (!Number(w[1], s.species, problem)) return Fail(env, problem);
    // The zeta kinds pass full as false and stop after the species code; further words on their
    // line are not read.
    if (!full) return true;
    // Kappa and the two multipliers are optional from the right. Those left out keep the values
    // Block stored: kappa 0 and multipliers 1.
    if (w.size() >= 3) {
      if (w[2].find(".dat") != std::string::npos) {
        // Value expects a label and then a file name, so the line's label is put in front of the
        // third word.
        std::vector<std::string> shifted{w[0], w[2]};
        // The kappa table: reuse the value reader on a line of its own.
        const std::vector<std::string> one{shifted[0] + " " + shifted[1]};
        // The sub-reader borrows the named vector above, which must live until Value returns. It
        // writes failures into the same env. Its own line number cannot reach a message, because
        // with a \".dat\" name and two words present only a bad table row can fail.
        Reader sub(one, tables_, log_);
        sub.next_ = 0;
        if (!sub.Value(env, i, {"kappa", 2.0, "Using default kappa (2.0)."}, s.kappa, s.kappaFromTable, s.kappaTable))
          return false;
        // Table rows below 1 are replaced one by one: 0.8 becomes 2.0 and 1.0 stays. After a
        // failed open there are no rows, and the fallback kappa is already 2.0.
        for (auto& row : s.kappaTable)
          if (row[1] < 1.0) {
            log_ << "PIC: From data file, interpreted kappa value of : " << row[1] << "\nUsing default kappa (2.0).\n";
            row[1] = 2.0;
          }
      } else {
        if (!Number(w[2], s.kappa, problem)) return Fail(env, problem);
        s.kappaFromTable = false;
      }
    }
    if (w.size() >= 4 && !Number(w[3], s.duravaMult, problem)) return Fail(env, problem);
    if (w.size() >= 5 && !Number(w[4], s.massMult, problem)) return Fail(env, problem);
    return true;
  }

  // Returns false so that a reading step can record the problem and leave in one statement; Failed
  // does the same for Read, which returns the whole value.
  bool Fail(Environments& env, const std::string& problem) {
    env.status.Fail(At(line_, problem));
    return false;
  }

  // Sets the starting values, reads the kind line and then the parameter lines in the fixed order
  // of that kind. A return in the middle means that env.status already holds the failure.
  void Block(Environments& env, int i) {
    SMAX& s = env.species[static_cast<std::size_t>(i)];
    s.density = 1.0;
    s.temperature = 1.0;
    s.kappa = 0.0;
    s.massMult = 1.0;
    s.duravaMult = 1.0;
    s.zetaMax = s.zetaGauss = s.zetaPower = 0.0;
    const std::string* kind = Next(env, i, "kind");
    if (!kind) return;
    const Parameter temperature{"temperature", 1e4, "Using default temperature (1.0e4)."};
    const Parameter zeta{"zeta", 1.0, "Using default zeta (1.0)."};
    // Reads the zeta line into the field of the given kind. A constant is copied into the density
    // too, and so is the fallback of 1.0 when the table does not open; with a table that was read,
    // the density stays at its starting 1.0.
    const auto current = [&](double& field) {
      if (!Value(env, i, zeta, field, s.zetaFromTable, s.zetaTable)) return false;
      if (!s.zetaFromTable) s.density = field;
      return true;
    };
    bool zetaKind = true;
    // The kind is found by text anywhere in the line, with matching case. A line that holds none
    // of the three zeta names is read as a density block.
    if (kind->find("Zeta Max") != std::string::npos) {
      s.zetaKind = ZetaKind::kMaxwellian;
      // The || chain runs left to right and stops at the first failure, so its order is the order
      // of the lines in the file.
      if (!current(s.zetaMax) || !Value(env, i, temperature, s.temperature, s.temperatureFromTable, s.temperatureTable) ||
          !SpeciesLine(env, i, s, false))
        return;
    } else if (kind->find("Zeta Gauss") != std::string::npos) {
      s.zetaKind = ZetaKind::kGaussian;
      if (!current(s.zetaGauss) ||
          !Value(env, i, {"width", 1.0, "Using default width (1.0)."}, s.width, s.widthFromTable, s.widthTable) ||
          !Value(env, i, {"ezero", 1.0, "Using default ezero (1.0)."}, s.ezero, s.ezeroFromTable, s.ezeroTable) ||
          !SpeciesLine(env, i, s, false))
        return;
    } else if (kind->find("Zeta Power Law") != std::string::npos) {
      s.zetaKind = ZetaKind::kPowerLaw;
      if (!current(s.zetaPower) ||
          !Value(env, i, {"eupper", 1.5, "Using default eupper (1.5)."}, s.eUpper, s.eUpperFromTable, s.eUpperTable) ||
          !Value(env, i, {"elower", 0.5, "Using default elower (0.5)."}, s.eLower, s.eLowerFromTable, s.eLowerTable) ||
          !Value(env, i, {"alpha", 1.1, "Using default alpha (1.1)."}, s.alpha, s.alphaFromTable, s.alphaTable) ||
          !SpeciesLine(env, i, s, false))
        return;
    } else {
      zetaKind = false;
      if (!Value(env, i, {"density", 1e5, "Using default density (1.0e5)."}, s.density, s.densityFromTable,
                 s.densityTable) ||
          !Value(env, i, temperature, s.temperature, s.temperatureFromTable, s.temperatureTable) ||
          !SpeciesLine(env, i, s, true))
        return;
    }
    // Another species code under a zeta kind is logged and replaced by 1 rather than refused, so
    // the run goes on with electrons.
    if (zetaKind && s.species != 1) {
      log_ << "PIC: Zeta environments can only be applied to electrons\n";
      s.species = 1;
    }
  }

  const std::vector<std::string>& lines_;
  const TableReader& tables_;
  std::ostream& log_;
  std::size_t next_ = 0;  // the next line to read
  std::size_t line_ = 0;  // the line read last
};

// Summary chooses which values to print by comparing this text, so a name changed here must be
// changed there as well.
const char* LogName(const SMAX& s) {
  if (s.kappa > 0.0) return "Kappa";
  if (s.zetaMax > 0.0) return "Zeta Maxwellian";
  if (s.zetaGauss > 0.0) return "Gaussian";
  if (s.zetaPower > 0.0) return "Power Law";
  return "Maxwellian";
}

// Besides logging, this sets electronEnvironment and ionEnvironment, so it cannot be dropped as
// mere output. A later species with the same code overwrites the index of an earlier one.
void Summary(Environments& env, std::ostream& log) {
  log << kRule << "\nPIC: Environments Summary\nNumber of environments: " << env.species.size()
      << "\nNumber of particles: " << env.particlesRequested << "\n" << kRule << "\n\n";
  // Prints the file text in place of the number when the value comes from a table, since the
  // constant then does not describe it.
  const auto value = [&](const char* label, bool table, double v, const char* file = "Data file") {
    log << label << ": ";
    if (table) log << file; else log << v;
    log << "\n";
  };
  for (std::size_t j = 0; j < env.species.size(); ++j) {
    const SMAX& s = env.species[j];
    if (s.species == 1) env.electronEnvironment = static_cast<int>(j);
    if (s.species == 2) env.ionEnvironment = static_cast<int>(j);
    const std::string name = LogName(s);
    log << kRule << "\nPIC: Environment " << j + 1 << ": " << name << "\n";
    if (name == "Kappa" || name == "Maxwellian") {
      value("Density", s.densityFromTable, s.density);
      value("Temperature", s.temperatureFromTable, s.temperature);
      if (name == "Kappa") value("Kappa", s.kappaFromTable, s.kappa);
    } else if (name == "Zeta Maxwellian") {
      value("Zeta", s.zetaFromTable, s.zetaMax, "Data File");
      value("Temperature", s.temperatureFromTable, s.temperature);
    } else if (name == "Gaussian") {
      value("Zeta", s.zetaFromTable, s.zetaGauss, "Data File");
      value("Gaussian Width", s.widthFromTable, s.width, "Data File");
      value("Gaussian Center", s.ezeroFromTable, s.ezero, "Data File");
    } else {
      value("Zeta", s.zetaFromTable, s.zetaPower, "Data File");
      value("Upper Energy", s.eUpperFromTable, s.eUpper, "Data File");
      value("Lower Energy", s.eLowerFromTable, s.eLower, "Data File");
      value("Exponent", s.alphaFromTable, s.alpha, "Data File");
    }
    log << "Species: " << s.species << "\nZadizi Multiplier: " << s.duravaMult << "\nMass Multiplier: " << s.massMult
        << "\n";
  }
  log << kRule << "\n\n";
}

}  // namespace

Environments ReadEnvs(const std::vector<std::string>& lines, int firstPassCount, const TableReader& tables,
                      std::ostream& log) {
  Environments env = Reader(lines, tables, log).Read(firstPassCount);
  if (env.status.ok()) Summary(env, log);
  return env;
}

Environments ReadEnvs(int firstPassCount, std::ostream& log) {
  std::vector<std::string> lines;
  const FileOpen opened = ReadCaseLines(kFile, lines);
  // Only a missing file leads to the default species; a file that exists but cannot be read is a
  // failure further down.
  if (opened == FileOpen::kMissing) {
    Environments env;
    for (int i = 0; i < 100; ++i) log << kRule << "\nPIC: NO ENVIRONMENTSP.DAT FOUND\n" << kRule << "\n";
    env.species.assign(1, SMAX(100.0, 100.0, 1));
    env.species[0].massMult = env.species[0].duravaMult = 1.0;
    env.electronEnvironment = 0;
    // The default is one species, so a case set up for another count fails here. The summary is
    // still logged and the default species is still returned, together with the failed status.
    if (firstPassCount != 1)
      env.status.Fail(std::string("Error opening ") + kFile + ": the file is missing, but the case was set up for " +
                      std::to_string(firstPassCount) + " environments");
    Summary(env, log);
    return env;
  }
  if (opened != FileOpen::kRead) {
    Environments env;
    env.status.Fail(std::string("Error opening ") + kFile + ": it " + FileOpenProblem(opened));
    return env;
  }
  // Table files go through the same ReadCaseLines as the main file.
  return ReadEnvs(lines, firstPassCount, [](const std::string& name, std::vector<std::string>& rows) {
    return ReadCaseLines(name, rows);
  }, log);
}

}  // namespace tarrow
