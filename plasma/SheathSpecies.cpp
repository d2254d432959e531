// The sheath's own species file: header lines, then one block per species,
// each a kind line and its value or table lines.
#include <cmath>
#include <ostream>
#include <utility>

#include "core/CaseLine.h"
#include "core/CaseTokens.h"
#include "core/NumberWords.h"
#include "plasma/Sheath.h"

namespace tarrow {

namespace {

constexpr const char* kRule = "*************************************";

std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> words;
  CaseTokens tokens(line);
  for (std::string w; tokens.Word(w);) words.push_back(w);
  return words;
}

// One parameter of a block: the message words and the value stored when its
// table does not open.
struct Param {
  const char* name;
  double fallback;
  const char* fallbackText;
};

class SpeciesParser {
 public:
  SpeciesParser(const std::string& file, const std::vector<std::string>& lines, std::ostream& log)
      : file_(file), lines_(lines), log_(log) {}

  RunStatus Parse(std::vector<SMAX>& out) {
    if (lines_.size() < 2) return Where(lines_.size(), "the file ends before line 2 (label, number of blocks, real)");
    const std::vector<std::string> head = Tokens(lines_[1]);
    int n = 0;
    if (head.size() < 2 || !ParseNumber(head[1], n))
      return Where(1, "line 2 needs the number of species blocks as a whole number after its label");
    if (n < 1) return Where(1, "the number of species blocks " + head[1] + " is below 1");
    out.assign(static_cast<std::size_t>(n), SMAX());
    next_ = 2;
    for (int k = 0; k < n && status_.ok(); ++k) Block(out[static_cast<std::size_t>(k)], k);
    if (!status_.ok()) return status_;
    bool electron = false, other = false;
    for (std::size_t k = 0; k < out.size(); ++k) {
      const SMAX& s = out[k];
      (s.species == 1 ? electron : other) = true;
      if (!(std::isfinite(s.density) && s.density >= 0.0) || !(std::isfinite(s.temperature) && s.temperature >= 0.0))
        return Where(blockLine_[k], "species block " + std::to_string(k + 1) +
                                        " has a negative or non-finite density or temperature");
    }
    if (!electron) return Where(1, "no species block is an electron species (code 1)");
    if (!other) return Where(1, "no species block is an ion or other non-electron species");
    return status_;
  }

 private:
  RunStatus Where(std::size_t line, const std::string& problem) {
    status_.Fail("Error in " + file_ + ", line " + std::to_string(line + 1) + ": " + problem);
    return status_;
  }

  const std::string* Line(int k, const char* what) {
    if (next_ >= lines_.size()) {
      Where(lines_.size(), "the file ends inside species block " + std::to_string(k + 1) + ", before its " + what +
                               " line");
      return nullptr;
    }
    at_ = next_;
    return &lines_[next_++];
  }

  // A table file: rows of time and value, blank lines ignored.
  bool Table(const std::string& name, const Param& p, double& value, bool& fromTable, ParameterTable& table) {
    std::vector<std::string> rows;
    const FileOpen opened = ReadCaseLines(name, rows);
    if (opened == FileOpen::kMissing) {
      log_ << "PIC: Error opening " << p.name << " data file: " << name << "\n" << p.fallbackText << "\n";
      fromTable = false;
      value = p.fallback;
      return true;
    }
    if (opened != FileOpen::kRead) {
      Where(at_, "the " + std::string(p.name) + " table \"" + name + "\" " + FileOpenProblem(opened));
      return false;
    }
    table.clear();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::vector<std::string> t = Tokens(rows[r]);
      if (t.empty()) continue;
      double time = 0.0, v = 0.0;
      if (t.size() != 2 || !ParseNumber(t[0], time) || !ParseNumber(t[1], v)) {
        status_.Fail("Error in " + name + ", line " + std::to_string(r + 1) +
                     ": a row is two numbers, time and value (the " + p.name + " table named in " + file_ +
                     ", line " + std::to_string(at_ + 1) + ")");
        return false;
      }
      table.push_back({time, v});
    }
    fromTable = true;
    return true;
  }

  bool Value(int k, const Param& p, double& value, bool& fromTable, ParameterTable& table) {
    const std::string* line = Line(k, p.name);
    if (!line) return false;
    const std::vector<std::string> t = Tokens(*line);
    if (t.size() < 2) {
      Where(at_, std::string("the ") + p.name + " line needs a value or a table file after its label");
      return false;
    }
    if (line->find(".dat") != std::string::npos) return Table(t[1], p, value, fromTable, table);
    if (!ParseNumber(t[1], value)) {
      Where(at_, "the " + std::string(p.name) + " value \"" + t[1] + "\" is not a number");
      return false;
    }
    fromTable = false;
    return true;
  }

  bool Code(const std::vector<std::string>& t, SMAX& s) {
    if (t.size() < 2 || !ParseNumber(t[1], s.species)) {
      Where(at_, "the species line needs the species code, a whole number, after its label");
      return false;
    }
    return true;
  }

  bool SpeciesAndKappa(int k, SMAX& s) {
    const std::string* line = Line(k, "species and kappa");
    if (!line) return false;
    const std::vector<std::string> t = Tokens(*line);
    if (!Code(t, s)) return false;
    if (t.size() < 5) {
      Where(at_, "the species line of a density block needs code, kappa, charge and mass multipliers");
      return false;
    }
    if (t[2].find(".dat") != std::string::npos) {
      if (!Table(t[2], {"kappa", 2.0, "Using default kappa (2.0)."}, s.kappa, s.kappaFromTable, s.kappaTable))
        return false;
      for (auto& row : s.kappaTable)
        if (row[1] < 1.0) {
          log_ << "PIC: From data file, interpreted kappa value of : " << row[1] << "\nUsing default kappa (2.0).\n";
          row[1] = 2.0;
        }
    } else if (!ParseNumber(t[2], s.kappa)) {
      Where(at_, "the kappa \"" + t[2] + "\" is not a number");
      return false;
    } else {
      s.kappaFromTable = false;
    }
    if (!ParseNumber(t[3], s.duravaMult) || !ParseNumber(t[4], s.massMult)) {
      Where(at_, "the charge and mass multipliers must be numbers");
      return false;
    }
    return true;
  }

  void Block(SMAX& s, int k) {
    // Unit density, temperature and multipliers; no kappa, no current.
    s = SMAX(1.0, 1.0, 0);
    s.massMult = s.duravaMult = 1.0;
    const std::string* kind = Line(k, "kind");
    if (!kind) return;
    blockLine_.push_back(at_);
    const Param temperature{"temperature", 1e4, "Using default temperature (1.0e4)."};
    const Param zeta{"zeta", 1.0, "Using default zeta (1.0)."};
    const auto current = [&](double& field) {
      if (!Value(k, zeta, field, s.zetaFromTable, s.zetaTable)) return false;
      if (!s.zetaFromTable) s.density = field;
      return true;
    };
    const auto code = [&]() {
      const std::string* line = Line(k, "species");
      if (!line || !Code(Tokens(*line), s)) return false;
      if (s.species != 1) {
        log_ << "PIC: Zeta environments can only be applied to electrons\n";
        s.species = 1;
      }
      return true;
    };
    if (kind->find("Zeta Max") != std::string::npos) {
      s.zetaKind = ZetaKind::kMaxwellian;
      current(s.zetaMax) && Value(k, temperature, s.temperature, s.temperatureFromTable, s.temperatureTable) &&
          code();
    } else if (kind->find("Zeta Gauss") != std::string::npos) {
      s.zetaKind = ZetaKind::kGaussian;
      current(s.zetaGauss) &&
          Value(k, {"width", 1.0, "Using default width (1.0)."}, s.width, s.widthFromTable, s.widthTable) &&
          Value(k, {"ezero", 1.0, "Using default ezero (1.0)."}, s.ezero, s.ezeroFromTable, s.ezeroTable) && code();
    } else if (kind->find("Zeta Power Law") != std::string::npos) {
      s.zetaKind = ZetaKind::kPowerLaw;
      current(s.zetaPower) &&
          Value(k, {"eupper", 1.5, "Using default eupper (1.5)."}, s.eUpper, s.eUpperFromTable, s.eUpperTable) &&
          Value(k, {"elower", 0.5, "Using default elower (0.5)."}, s.eLower, s.eLowerFromTable, s.eLowerTable) &&
          Value(k, {"alpha", 1.1, "Using default alpha (1.1)."}, s.alpha, s.alphaFromTable, s.alphaTable) && code();
    } else {
      Value(k, {"density", 1e5, "Using default density (1.0e5)."}, s.density, s.densityFromTable, s.densityTable) &&
          Value(k, temperature, s.temperature, s.temperatureFromTable, s.temperatureTable) && SpeciesAndKappa(k, s);
    }
  }

  const std::string& file_;
  const std::vector<std::string>& lines_;
  std::ostream& log_;
  RunStatus status_;
  std::size_t next_ = 0, at_ = 0;
  std::vector<std::size_t> blockLine_;
};

// One summary line: its label, and the value or, for a parameter read from
// a table, the table's word.
struct SummaryLine {
  const char* label;
  bool fromTable;
  double value;
  const char* tableWord;
};

// The kind of a record as the summary names it, and its lines.
std::pair<const char*, std::vector<SummaryLine>> SummaryOf(const SMAX& s) {
  const SummaryLine density{"Density", s.densityFromTable, s.density, "Data file"};
  const SummaryLine temperature{"Temperature", s.temperatureFromTable, s.temperature, "Data file"};
  const auto zeta = [&](double v) { return SummaryLine{"Zeta", s.zetaFromTable, v, "Data File"}; };
  if (s.kappa > 0.0) return {"Kappa", {density, temperature, {"Kappa", s.kappaFromTable, s.kappa, "Data file"}}};
  if (s.zetaMax > 0.0) return {"Zeta Maxwellian", {zeta(s.zetaMax), temperature}};
  if (s.zetaGauss > 0.0)
    return {"Gaussian",
            {zeta(s.zetaGauss), {"Gaussian Width", s.widthFromTable, s.width, "Data File"},
             {"Gaussian Center", s.ezeroFromTable, s.ezero, "Data File"}}};
  if (s.zetaPower > 0.0)
    return {"Power Law",
            {zeta(s.zetaPower), {"Upper Energy", s.eUpperFromTable, s.eUpper, "Data File"},
             {"Lower Energy", s.eLowerFromTable, s.eLower, "Data File"},
             {"Exponent", s.alphaFromTable, s.alpha, "Data File"}}};
  return {"Maxwellian", {density, temperature}};
}

void PrintSummary(const std::vector<SMAX>& species, std::uint32_t particles, std::ostream& log) {
  log << kRule << "\nONEDPIC: Environments Summary\nNumber of environments: " << species.size()
      << "\nNumber of particles: " << particles << "\n" << kRule << "\n\n";
  for (std::size_t j = 0; j < species.size(); ++j) {
    const auto [kind, lines] = SummaryOf(species[j]);
    log << kRule << "\nPIC: Environment " << j + 1 << ": " << kind << "\n";
    for (const SummaryLine& l : lines) {
      log << l.label << ": ";
      if (l.fromTable) log << l.tableWord; else log << l.value;
      log << "\n";
    }
    log << "Species: " << species[j].species << "\nZadizi Multiplier: " << species[j].duravaMult
        << "\nMass Multiplier: " << species[j].massMult << "\n";
  }
  log << kRule << "\n\n";
}

}  // namespace

RunStatus ONEDPIC::ReadEnvs(std::ostream& log) {
  std::vector<std::string> lines;
  const FileOpen opened = ReadCaseLines(SpeciesFile, lines);
  if (opened == FileOpen::kMissing) {
    // The set-up asks only after the file opened; a file gone since keeps one
    // electron species, and the banner says so once.
    log << kRule << "\nSHEATH: NO ENVIRONMENTS.DAT FOUND\n" << kRule << "\n";
    if (Species.empty()) Species.emplace_back();
    Species.resize(1);
    Species[0].species = 1;
    Species[0].density = 100.0;
    Species[0].temperature = 100.0;
    PrintSummary(Species, ParticleCount, log);
    return {};
  }
  if (opened != FileOpen::kRead) return RunStatus::Failed("Error opening " + SpeciesFile + ": it " +
                                                          FileOpenProblem(opened));
  std::vector<SMAX> read;
  RunStatus status = SpeciesParser(SpeciesFile, lines, log).Parse(read);
  if (!status.ok()) return status;
  Species = std::move(read);
  PrintSummary(Species, ParticleCount, log);
  return status;
}

}  // namespace tarrow
