// "environments.dat": the secondary-yield form, the plasma drift and wake
// flags, and one block per species, each value a number or a table file.
// A malformed file or table is refused with its file and line; the members
// change only once the whole file has been read.
#include <cstddef>
#include <ios>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/CaseLine.h"
#include "core/Globals.h"
#include "mesh/MeshText.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

const char* const kFile = "environments.dat";
const char* const kRule = "*************************************";

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

bool Blank(const std::string& line) { return Words(line).empty(); }

// A read problem: thrown inside the reader, returned as its message.
struct Refusal {
  std::string message;
};

[[noreturn]] void Refuse(std::size_t line, const std::string& what) {
  throw Refusal{std::string(kFile) + " line " + std::to_string(line) + ": " + what};
}

// Rows [time, value] of a table file: two numbers a line, times increasing.
ParameterTable ReadTable(const std::string& path, std::size_t fromLine, const std::string& parameter) {
  std::vector<std::string> lines;
  const FileOpen opened = ReadCaseLines(path, lines);
  if (opened != FileOpen::kRead)
    Refuse(fromLine, "the " + parameter + " table \"" + path + "\" " +
                         (opened == FileOpen::kMissing ? std::string("cannot be opened") : FileOpenProblem(opened)));
  ParameterTable rows;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<std::string> w = Words(lines[k]);
    if (w.empty()) continue;
    double t = 0.0, v = 0.0;
    const auto where = path + " line " + std::to_string(k + 1) + ": ";
    if (w.size() < 2 || !mesh::ParseReal(w[0], t) || !mesh::ParseReal(w[1], v))
      throw Refusal{where + "a row needs a time and a value, both numbers"};
    if (!rows.empty() && !(t > rows.back()[0]))
      throw Refusal{where + "time " + w[0] + " does not follow the time before it"};
    rows.push_back({t, v});
  }
  if (rows.empty()) throw Refusal{path + ": the " + parameter + " table holds no rows"};
  return rows;
}

// The lines of "environments.dat" in turn, numbered from 1.
class Reader {
 public:
  explicit Reader(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  const std::string& Next(const std::string& expected) {
    if (at_ >= lines_.size())
      throw Refusal{std::string(kFile) + ": the file ends after line " + std::to_string(lines_.size()) + ", where " +
                    expected + " should follow"};
    return lines_[at_++];
  }
  std::size_t Line() const { return at_; }  // number of the line last read
  std::size_t Left() const { return lines_.size() - at_; }
  // The number of the first line after those read that holds text; 0 if none.
  std::size_t TextAfter() const {
    for (std::size_t k = at_; k < lines_.size(); ++k)
      if (!Blank(lines_[k])) return k + 1;
    return 0;
  }

  // A label and one number, or a label and a table file when the line
  // contains ".dat". Returns true for the number.
  bool Value(const std::string& expected, const std::string& parameter, double& constant, bool& fromTable,
             ParameterTable& table) {
    const std::string& line = Next(expected);
    const std::vector<std::string> w = Words(line);
    if (line.find(".dat") != std::string::npos) {
      if (w.size() < 2) Refuse(Line(), "the " + parameter + " line names no table file");
      table = ReadTable(w[1], Line(), parameter);
      fromTable = true;
      return false;
    }
    if (w.size() < 2) Refuse(Line(), "the " + parameter + " line has no value");
    if (!mesh::ParseReal(w[1], constant)) Refuse(Line(), parameter + " \"" + w[1] + "\" is not a number");
    fromTable = false;
    return true;
  }

  int Integer(const std::vector<std::string>& w, std::size_t k, const std::string& what) {
    int v = 0;
    if (w.size() <= k) Refuse(Line(), "the " + what + " is missing");
    if (!mesh::ParseInt(w[k], v)) Refuse(Line(), what + " \"" + w[k] + "\" is not an integer");
    return v;
  }
  double Real(const std::vector<std::string>& w, std::size_t k, const std::string& what) {
    double v = 0.0;
    if (w.size() <= k) Refuse(Line(), "the " + what + " is missing");
    if (!mesh::ParseReal(w[k], v)) Refuse(Line(), what + " \"" + w[k] + "\" is not a number");
    return v;
  }

 private:
  std::vector<std::string> lines_;
  std::size_t at_ = 0;
};

std::string Number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Constants outside a spectrum's domain: the closed forms and averages would
// divide by zero with them.
void Require(bool ok, std::size_t line, const std::string& what) {
  if (!ok) Refuse(line, what);
}

void ReadBlock(Reader& in, SMAX& s, std::size_t index, std::size_t count) {
  const std::string name = "environment " + std::to_string(index + 1) + " of " + std::to_string(count);
  s.zetaMax = s.zetaGauss = s.zetaPower = s.kappa = 0.0;
  s.massMult = s.duravaMult = 1.0;
  const std::string kind = in.Next("the kind line of " + name);
  if (Blank(kind)) Refuse(in.Line(), "the kind line of " + name + " is empty");
  const auto value = [&](const std::string& parameter, double& constant, bool& fromTable, ParameterTable& table) {
    return in.Value("the " + parameter + " line of " + name, parameter, constant, fromTable, table);
  };
  const auto temperature = [&] {
    if (value("temperature", s.temperature, s.temperatureFromTable, s.temperatureTable))
      Require(s.temperature > 0.0, in.Line(), "temperature " + Number(s.temperature) + " eV must be above 0");
  };
  const auto zeta = [&](double& current) {
    if (value("zeta", current, s.zetaFromTable, s.zetaTable))
      Require(current >= 0.0, in.Line(), "zeta current " + Number(current) + " A/m2 must not be negative");
  };
  const auto zetaSpecies = [&] {
    const std::string& line = in.Next("the species line of " + name);
    s.species = in.Integer(Words(line), 1, "species code");
    if (s.species != 1) {
      *kGCout << "Zeta environments can only be applied to electrons\n";
      s.species = 1;
    }
  };
  if (kind.find("Zeta Max") != std::string::npos) {
    s.zetaKind = ZetaKind::kMaxwellian;
    zeta(s.zetaMax);
    temperature();
    zetaSpecies();
  } else if (kind.find("Zeta Gauss") != std::string::npos) {
    s.zetaKind = ZetaKind::kGaussian;
    zeta(s.zetaGauss);
    if (value("width", s.width, s.widthFromTable, s.widthTable))
      Require(s.width > 0.0, in.Line(), "Gaussian width " + Number(s.width) + " eV must be above 0");
    value("centre", s.ezero, s.ezeroFromTable, s.ezeroTable);
    zetaSpecies();
  } else if (kind.find("Zeta Power Law") != std::string::npos) {
    s.zetaKind = ZetaKind::kPowerLaw;
    zeta(s.zetaPower);
    const bool upper = value("upper energy", s.eUpper, s.eUpperFromTable, s.eUpperTable);
    const std::size_t upperLine = in.Line();
    if (value("lower energy", s.eLower, s.eLowerFromTable, s.eLowerTable)) {
      Require(s.eLower > 0.0, in.Line(), "lower energy " + Number(s.eLower) + " eV must be above 0");
      if (upper)
        Require(s.eUpper > s.eLower, upperLine,
                "upper energy " + Number(s.eUpper) + " eV must be above the lower energy " + Number(s.eLower) + " eV");
    }
    if (value("exponent", s.alpha, s.alphaFromTable, s.alphaTable))
      Require(s.alpha != 0.0 && s.alpha != 1.0, in.Line(), "power-law exponent " + Number(s.alpha) + " must not be 0 or 1");
    zetaSpecies();
  } else {
    s.zetaKind = ZetaKind::kNone;
    if (value("density", s.density, s.densityFromTable, s.densityTable))
      Require(s.density >= 0.0, in.Line(), "density " + Number(s.density) + " m-3 must not be negative");
    temperature();
    const std::string& line = in.Next("the species line of " + name);
    const std::vector<std::string> w = Words(line);
    s.species = in.Integer(w, 1, "species code");
    s.kappaFromTable = false;
    if (line.find(".dat") != std::string::npos) {
      if (w.size() < 3) Refuse(in.Line(), "the species line names no kappa table file");
      s.kappaTable = ReadTable(w[2], in.Line(), "kappa");
      s.kappaFromTable = true;
      for (std::vector<double>& row : s.kappaTable)
        if (row[1] < 1.0) {
          *kGCout << "From data file, interpreted kappa value of : " << row[1] << '\n'
                  << "Using default kappa (2.0).\n";
          row[1] = 2.0;
        }
    } else {
      s.kappa = in.Real(w, 2, "kappa");
      Require(!(s.kappa > 0.0 && s.kappa <= 1.0), in.Line(),
              "kappa " + Number(s.kappa) + " must be above 1 (or 0 or less for a Maxwellian)");
    }
    s.duravaMult = in.Real(w, 3, "charge multiplier");
    s.massMult = in.Real(w, 4, "mass multiplier");
    Require(s.duravaMult >= 0.0, in.Line(), "charge multiplier " + Number(s.duravaMult) + " must not be negative");
    Require(s.massMult > 0.0, in.Line(), "mass multiplier " + Number(s.massMult) + " must be above 0");
  }
}

// What the reader produces; the solver takes it whole.
struct Environments {
  int form = 1;
  std::vector<SMAX> species;
  std::vector<std::int32_t> wake;
  std::array<double, 3> velocity{};
  bool drift = false;
};

Environments Parse(std::vector<std::string> lines, std::ostream& log) {
  Reader in(std::move(lines));
  Environments out;
  {
    const std::vector<std::string> w = Words(in.Next("the secondary-yield form line"));
    out.form = in.Integer(w, 1, "secondary-yield form");
    Require(out.form >= 1 && out.form <= 3, in.Line(),
            "secondary-yield form " + std::to_string(out.form) + " is not 1, 2 or 3");
  }
  const std::vector<std::string> w = Words(in.Next("the environment count line"));
  const int count = in.Integer(w, 1, "environment count");
  Require(count >= 0, in.Line(), "environment count " + std::to_string(count) + " must not be negative");
  // Each block spans lines of its own: a count the file cannot hold is
  // refused before anything is sized by it, and text after the last block
  // (below) would be an environment the count leaves out.
  const std::size_t countLine = in.Line();
  Require(static_cast<std::size_t>(count) <= in.Left(), countLine,
          "environment count " + std::to_string(count) + " is more than the " + std::to_string(in.Left()) +
              " lines that follow can hold");
  for (std::size_t k = 0; k < 3; ++k)
    out.velocity[k] = in.Real(w, 2 + k, std::string("drift velocity ") + "xyz"[k]);
  out.wake.assign(static_cast<std::size_t>(count), 1);
  if (w.size() > 5) {
    const std::string& flags = w[5];
    for (const char c : flags)
      if (c < '0' || c > '9') Refuse(in.Line(), "wake flags \"" + flags + "\" must be digits, one per environment");
    for (std::size_t k = 0; k < flags.size() && k < out.wake.size(); ++k) out.wake[k] = flags[k] - '0';
  }
  const std::array<double, 3>& v = out.velocity;
  out.drift = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 1e-12;
  if (out.drift) {
    // The log keeps this number format afterwards.
    log << std::scientific << std::setprecision(2) << '\n'
        << kRule << '\n'
        << "Global Velocity Vector (Surface Charging): " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n'
        << kRule << "\n\n"
        << kRule << '\n'
        << "Geometric Wake Factors: (Surface Charging):";
    for (const std::int32_t f : out.wake) log << ' ' << f;
    log << '\n' << kRule << "\n\n";
  }
  out.species.resize(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < out.species.size(); ++k) ReadBlock(in, out.species[k], k, out.species.size());
  if (const std::size_t extra = in.TextAfter())
    Refuse(extra, "text follows the last of the " + std::to_string(count) + " environments that line " +
                      std::to_string(countLine) + " counts; give the count of the blocks");
  return out;
}

void Summary(const std::vector<SMAX>& species, std::ostream& log) {
  log << kRule << '\n' << "Environments Summary\n" << "Number of environments: " << species.size() << '\n' << kRule << "\n\n";
  const auto or_file = [&](const char* label, bool fromTable, double value, const char* file) {
    log << label;
    if (fromTable)
      log << file << '\n';
    else
      log << value << '\n';
  };
  for (std::size_t i = 0; i < species.size(); ++i) {
    const SMAX& s = species[i];
    const auto density = [&] { or_file("Density: ", s.densityFromTable, s.density, "Data file"); };
    const auto temperature = [&] { or_file("Temperature: ", s.temperatureFromTable, s.temperature, "Data file"); };
    const auto zeta = [&](double current) { or_file("Zeta: ", s.zetaFromTable, current, "Data File"); };
    const auto code = [&] {
      log << "Species: " << s.species << '\n' << "Zadizi Multiplier: " << s.duravaMult << '\n'
          << "Mass Multiplier: " << s.massMult << '\n';
    };
    log << kRule << '\n' << "Environment " << i + 1 << ": ";
    // The stored kind names a zeta species whose current follows a table.
    if (s.kappa > 0.0 || s.kappaFromTable) {
      log << "Kappa\n";
      density();
      temperature();
      or_file("Kappa: ", s.kappaFromTable, s.kappa, "Data file");
    } else if (s.zetaMax > 0.0 || s.zetaKind == ZetaKind::kMaxwellian) {
      log << "Zeta Maxwellian\n";
      zeta(s.zetaMax);
      temperature();
    } else if (s.zetaGauss > 0.0 || s.zetaKind == ZetaKind::kGaussian) {
      log << "Gaussian\n";
      zeta(s.zetaGauss);
      or_file("Gaussian Width: ", s.widthFromTable, s.width, "Data File");
      or_file("Gaussian Center: ", s.ezeroFromTable, s.ezero, "Data File");
    } else if (s.zetaPower > 0.0 || s.zetaKind == ZetaKind::kPowerLaw) {
      log << "Power Law\n";
      zeta(s.zetaPower);
      or_file("Upper Energy: ", s.eUpperFromTable, s.eUpper, "Data File");
      or_file("Lower Energy: ", s.eLowerFromTable, s.eLower, "Data File");
      or_file("Exponent: ", s.alphaFromTable, s.alpha, "Data File");
    } else {
      log << "Maxwellian\n";
      density();
      temperature();
    }
    code();
  }
  if (!species.empty()) log << kRule << "\n\n";
}

}  // namespace

RunStatus SurfaceUtilities::ReadEnvs(bool particleEnvironmentOnly) {
  std::ostream& log = *kGCout;
  const auto single = [&] {
    SMAX s;
    s.species = 1;
    s.density = 100.0;
    s.temperature = 100.0;
    s.massMult = 1.0;
    s.duravaMult = 1.0;
    environments.assign(1, s);
    kSEYForm = 1;
  };
  if (particleEnvironmentOnly) {
    single();
    return {};
  }
  std::vector<std::string> lines;
  const FileOpen opened = ReadCaseLines(kFile, lines);
  if (opened == FileOpen::kMissing) {
    for (int k = 0; k < 100; ++k) log << kRule << '\n' << "NO ENVIRONMENTS.DAT FOUND\n" << kRule << '\n';
    single();
    Summary(environments, log);
    return {};
  }
  if (opened != FileOpen::kRead) return RunStatus::Failed(std::string(kFile) + " " + FileOpenProblem(opened));
  Environments read;
  try {
    read = Parse(std::move(lines), log);
  } catch (const Refusal& r) {
    return RunStatus::Failed(r.message);
  }
  kSEYForm = read.form;
  environments = std::move(read.species);
  wakeFactors = std::move(read.wake);
  globalVelocity = read.velocity;
  if (read.drift) wakeOn = true;
  Summary(environments, log);
  return {};
}

}  // namespace tarrow
