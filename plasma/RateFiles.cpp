#include "plasma/RateFiles.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string_view>

#include "core/Globals.h"
#include "core/NumberWords.h"
#include "plasma/RateCoefficients.h"
#include "plasma/RateTexts.h"

namespace tarrow {

namespace rt = ratetext;

namespace {

// The numbers of a line read field after field, as stream extraction reads
// them: once a word is no number of the kind asked for, every later field
// keeps its default. `Failed` tells a missing field from a word in its place.
class Fields {
 public:
  explicit Fields(const std::string& line) {
    std::istringstream in(line);
    for (std::string w; in >> w;) words_.push_back(w);
  }
  template <class T>
  bool Next(T& v) {
    if (stopped_ || at_ >= words_.size()) return stopped_ = true, false;
    T x{};
    if (!ParseNumber(words_[at_], x)) {
      failedWord_ = words_[at_];
      return stopped_ = true, false;
    }
    v = x;
    ++at_;
    return true;
  }
  void Skip(std::size_t n) { at_ += n; }
  const std::string& FailedWord() const { return failedWord_; }

 private:
  std::vector<std::string> words_;
  std::size_t at_ = 0;
  bool stopped_ = false;
  std::string failedWord_;
};

struct Partner {
  int code = 998;
  bool named = false;  // some partner field names one
  bool neutral = true;
};

// The first of the three fields that is not -1; a number outside its
// species list counts as charged, so that no list is read past its end (an
// elastic rate on it is refused by the checks anyway).
Partner DecodePartner(int pB, int pF, int pP, const Rates& r, const RateSpecies& sp) {
  Partner p;
  p.code = r.backgroundBase - 2;
  if (pB != -1) {
    p.code = pB - 1 + r.backgroundBase;
  } else if (pF != -1) {
    p.code = pF - 1 + r.fluidBase;
    const auto f = static_cast<std::size_t>(pF - 1);
    p.neutral = pF >= 1 && f < sp.fluidCharge.size() && sp.fluidCharge[f] == 0.0;
  } else if (pP != -1) {
    p.code = pP - 1;
    const auto q = static_cast<std::size_t>(pP - 1);
    p.neutral = p.code < 0 || (q < sp.picCharge.size() && sp.picCharge[q] == 0.0);
  } else {
    return p;
  }
  p.named = true;
  return p;
}

FinalStates ReadFinalStates(const std::string& line) {
  Fields f(line);
  FinalStates fs(kFinalStatePairs, {-1, -1});
  for (auto& [a, b] : fs) {
    f.Next(a);
    f.Next(b);
  }
  return fs;
}

bool ContainsRate(const std::string& line) { return line.find("Rate") != std::string::npos; }

std::string At(const char* file, std::size_t line) {
  return std::string(file) + " line " + std::to_string(line + 1) + ": ";
}

void LogBlock(std::ostream& log, const std::vector<std::string>& middle) {
  log << '\n' << rt::kRule << '\n';
  for (const auto& m : middle) log << m << '\n';
  log << rt::kRule << "\n\n";
}

// A problem of a file: logged as the file's off block, returned as a status.
RunStatus Refuse(std::ostream& log, const char* offText, const char* file, std::size_t line,
                 const std::string& coded, int rate, const std::string& problem) {
  std::vector<std::string> middle{offText};
  std::string message = At(file, line);
  if (!coded.empty()) {
    middle.push_back(coded);
    middle.push_back(rt::kRateWord + std::to_string(rate));
    message += coded + ", " + rt::kRateWord + std::to_string(rate) + ": ";
  } else {
    middle.push_back(std::string(file) + " " + rt::kHasUnexpectedFormat);
    message += rt::kHasUnexpectedFormat;
    if (rate > 0) message += ", " + (rt::kRateWord + std::to_string(rate));
    message += ": ";
  }
  LogBlock(log, middle);
  return RunStatus::Failed(message + problem);
}

std::string Coded(const char* prefix, const std::string& letter) { return rt::kUnexpected + std::string(prefix) + letter; }

// "three words then an int" (skip = 3) or "two words then an int".
bool CountOn(const std::string& line, std::size_t skip, int& n) {
  Fields f(line);
  f.Skip(skip);
  return f.Next(n);
}

void LogSummary(std::ostream& log, const char* title, double v, int partner, const FinalStates& fs) {
  log << '\n' << rt::kRule << '\n';
  if (title) log << title << '\n';
  log << rt::kInelastic << v << '\n' << rt::kPartner << partner << '\n' << rt::kFinalState;
  for (const auto& [a, b] : fs) log << ' ' << a << ' ' << b << '\n';
  log << '\n';
}

// The letter of the first failing reference check of one rate, "" when it
// passes. Pairs: the particle slots and the fluid slots in file order.
struct RefLimits {
  int P, F, B;
  bool fluidOn;
};

std::string ScatteringCheck(int c, const FinalStates& fs, const RefLimits& L, bool partnerNamed) {
  const auto pic = [&](int a) { return a > 0 && a - 1 >= L.P; };
  const auto fluid = [&](int a) { return a > 0 && (!L.fluidOn || a - 1 >= L.F); };
  if (c >= 5000) {
    if (!L.fluidOn) return "A";
    if (c - 5000 >= L.F) return "B";
  } else if (c >= 1000) {
    if (c - 1000 >= L.B) return "C";
  } else if (c >= 0 && c >= L.P) {
    return partnerNamed ? "D" : "D:none";
  }
  if (pic(fs[0].first)) return "G";
  const char* fluidLetters[] = {L.fluidOn ? "F" : "E", L.fluidOn ? "F2" : "E2", L.fluidOn ? "F3" : "E3"};
  for (int i = 0; i < 3; ++i)
    if (fluid(fs[static_cast<std::size_t>(2 * i + 1)].first)) return fluidLetters[i];
  if (fluid(fs[7].first) || fluid(fs[9].first)) return L.fluidOn ? "F4" : "E4";
  if (pic(fs[2].first)) return "G";
  if (pic(fs[4].first)) return "G2";
  if (pic(fs[6].first)) return "G3";
  if (pic(fs[8].first) || pic(fs[10].first)) return "G4";
  return {};
}

std::string LetterProblem(const std::string& letter) {
  if (letter == "D:none") return "the process names no collision partner (give a background, fluid or particle partner)";
  switch (letter[0]) {
    case 'A': return "a fluid partner, but the fluid model is off";
    case 'B': return "the fluid partner is beyond the run's fluid species";
    case 'C': return "the background partner is beyond the file's background species";
    case 'D': return "the particle partner is beyond the run's particle species";
    case 'E': return "a fluid product, but the fluid model is off";
    case 'F': return "a fluid product beyond the run's fluid species";
    case 'G': return "a particle product beyond the run's particle species";
    default: return "a reactant outside the run's species";
  }
}

std::string Letter(const std::string& letter) { return letter == "D:none" ? "D" : letter; }

}  // namespace

std::optional<std::vector<std::string>> ReadRateLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

RunStatus CheckRatePointCount(int count) {
  if (count >= 2 && count <= 10000000) return {};
  return RunStatus::Failed("durava.call \"Rate Preprocess = True\": " + std::to_string(count) +
                           " points; the rate grids need 2 to 10000000");
}

void ProcessCoulombP(Rates& r, int s, int k, int n, double maxwellMean) {
  if (r.coulombGrid.empty())
    for (int j = 0; j < n; ++j) r.coulombGrid.push_back(99.99 / (n - 1) * j + 0.01);
  constexpr double pi = std::numbers::pi;
  std::vector<std::vector<double>> table;
  table.reserve(r.coulombGrid.size());
  for (double T : r.coulombGrid) {
    const double E = keDurava * T;
    const double L = std::log(8.0 * pi *
                              std::sqrt(std::pow(E / maxwellMean, 3) * std::pow(kVacPerm, 3) / std::pow(keDurava, 6)));
    const double d = keDurava * keDurava / (8.0 * kVacPerm * E);
    table.push_back({d * d * (8.0 * L + 1.0) / pi, -(8.0 / pi) * d * d});
  }
  r.coulombTables[static_cast<std::size_t>(s)][k] = std::move(table);
}

RunStatus ReadScatteringRates(const std::optional<std::vector<std::string>>& file, const RateSpecies& sp, Rates& r,
                              std::ostream& log) {
  const char* name = rt::kScatteringFile;
  const std::size_t P = sp.picCharge.size(), F = sp.fluidCharge.size();
  const auto sizeAll = [](auto n, auto&... v) { (v.resize(n), ...); };
  sizeAll(P, r.picInelasticEnergy, r.picPartner, r.picElastic, r.picMomentumTransfer, r.picFinalStates,
          r.picRateEnergies, r.picRateValues, r.coulombTables, r.picNeutralElastic);
  sizeAll(F, r.fluidInelasticEnergy, r.fluidPartner, r.fluidElastic, r.fluidMomentumTransfer, r.fluidFinalStates,
          r.fluidRateEnergies, r.fluidRateValues, r.fluidNeutralElastic);
  r.scatteringOn = false;
  if (!file) {
    LogBlock(log, {rt::kScatteringOff});
    return {};
  }
  r.scatteringOn = true;
  const auto fail = [&](std::size_t line, const std::string& coded, int rate, const std::string& problem) {
    r.scatteringOn = false;
    return Refuse(log, rt::kScatteringOff, name, line, coded, rate, problem);
  };
  std::vector<std::string> lines = *file;
  const std::size_t read = lines.size();
  lines.resize(read + 2);
  if (read == 0) return fail(0, {}, 0, "the file is empty");
  int A = 0, B = 0;
  if (!CountOn(lines[0], 3, A) || A < 0) return fail(0, {}, 0, "three words and the number of rates (0 or more) expected");
  if (!CountOn(lines[2], 2, B) || B < 0)
    return fail(2, {}, 0, "two words and the number of background species (0 or more) expected");
  if (lines.size() < static_cast<std::size_t>(B) + 10u * static_cast<std::size_t>(A) + 4u)
    return fail(read - 1, {}, 0, "fewer lines than the declared rates and background species need");
  r.backgroundDensity.assign(static_cast<std::size_t>(B), 1e20);
  for (int i = 0; i < B; ++i) {
    Fields f(lines[static_cast<std::size_t>(3 + i)]);
    if (!f.Next(r.backgroundDensity[static_cast<std::size_t>(i)]))
      return fail(static_cast<std::size_t>(3 + i), {}, 0, "the density of background species " + std::to_string(i + 1) + " expected");
  }
  // Per reactant and process: its header line and whether it names a partner.
  std::vector<std::vector<std::size_t>> picLine(P), fluidLine(F);
  std::vector<std::vector<bool>> picNamed(P), fluidNamed(F);
  std::size_t H = static_cast<std::size_t>(B) + 6;
  for (int b = 0; b < A; ++b) {
    if (H + 6 >= lines.size()) return fail(read - 1, {}, b + 1, "rate " + std::to_string(b + 1) + " lies past the end of the file");
    const std::string& header = lines[H];
    Fields f(header);
    int s = 0, pB = -1, pF = -1, pP = -1;
    double v = 0.0;
    if (!f.Next(s) || !f.Next(v))
      return fail(H, {}, b + 1, "a header with the reacting species and the inelastic energy expected");
    f.Next(pB) && f.Next(pF) && f.Next(pP);
    const bool fluid = s < 0;
    std::size_t i = 0;
    if (fluid) {
      r.fluidScattering = true;
      i = static_cast<std::size_t>(-s - 1);
      if (i >= F) return fail(H, Coded(rt::kPicPrefix, "G"), b + 1, "the reacting fluid species is beyond the run's fluid species");
    } else {
      if (s == 0 || static_cast<std::size_t>(s - 1) >= P)
        return fail(H, Coded(rt::kPicPrefix, "H"), b + 1, "the reacting particle species is 0 or beyond the run's particle species");
      i = static_cast<std::size_t>(s - 1);
    }
    auto& inelastic = fluid ? r.fluidInelasticEnergy[i] : r.picInelasticEnergy[i];
    const int k = static_cast<int>(inelastic.size());
    inelastic.push_back(v);
    (fluid ? r.fluidMomentumTransfer[i] : r.picMomentumTransfer[i]).push_back(header.find("Energy") == std::string::npos);
    const Partner partner = DecodePartner(pB, pF, pP, r, sp);
    (fluid ? r.fluidPartner[i] : r.picPartner[i]).push_back(partner.code);
    const FinalStates fs = ReadFinalStates(lines[H + 3]);
    bool elastic = v == 0.0;
    for (const auto& pr : fs) elastic = elastic && pr.second <= 0;
    (fluid ? r.fluidElastic[i] : r.picElastic[i]).push_back(elastic);
    const double charge = std::abs(fluid ? sp.fluidCharge[i] : sp.picCharge[i]);
    if (elastic && charge > 0.0 && partner.neutral) (fluid ? r.fluidNeutralElastic : r.picNeutralElastic)[i] = true;
    (fluid ? r.fluidFinalStates[i] : r.picFinalStates[i]).push_back(fs);
    (fluid ? fluidLine[i] : picLine[i]).push_back(H);
    (fluid ? fluidNamed[i] : picNamed[i]).push_back(partner.named);
    std::vector<double> energies, values;
    std::size_t t = H + 6;
    for (;; ++t) {
      if (t >= lines.size() - 1) break;
      Fields row(lines[t]);
      double x = -11.0, y = -11.0;
      if (!row.Next(x) || x < -10.0) break;
      if (!row.Next(y)) return fail(t, {}, b + 1, "a table row of energy and cross-section expected");
      if (y < -10.0) break;
      if (!energies.empty() && x * keDurava < energies.back())
        return fail(t, {}, b + 1, "table energies must ascend");
      energies.push_back(x * keDurava);
      values.push_back(y);
    }
    const bool coulomb = !fluid && elastic && values.size() == 1 && values[0] < 0.0;
    (fluid ? r.fluidRateEnergies[i] : r.picRateEnergies[i]).push_back(std::move(energies));
    (fluid ? r.fluidRateValues[i] : r.picRateValues[i]).push_back(std::move(values));
    if (coulomb) {
      if (RunStatus st = CheckRatePointCount(sp.ratePointCount); !st.ok()) return st;
      ProcessCoulombP(r, static_cast<int>(i), k, sp.ratePointCount, sp.maxwellMean);
    }
    if (b + 1 == A) break;
    // From the stopping line itself: a "Rate" line that ends a table starts the next block.
    std::size_t next = t;
    while (next < lines.size() && !ContainsRate(lines[next])) ++next;
    if (next >= lines.size())
      return fail(read - 1, {}, b + 2, "fewer headers containing \"Rate\" than the " + std::to_string(A) + " rates declared");
    H = next + 2;
  }
  const RefLimits limits{static_cast<int>(P), static_cast<int>(F), B, sp.fluidModelOn};
  for (int pass = 0; pass < 2; ++pass) {
    const bool fluid = pass == 1;
    const auto& energies = fluid ? r.fluidInelasticEnergy : r.picInelasticEnergy;
    for (std::size_t i = 0; i < energies.size(); ++i)
      for (std::size_t k = 0; k < energies[i].size(); ++k) {
        if (energies[i][k] < 0.0) continue;
        const std::string letter =
            ScatteringCheck(fluid ? r.fluidPartner[i][k] : r.picPartner[i][k],
                            fluid ? r.fluidFinalStates[i][k] : r.picFinalStates[i][k], limits,
                            fluid ? fluidNamed[i][k] : picNamed[i][k]);
        if (!letter.empty())
          return fail(fluid ? fluidLine[i][k] : picLine[i][k], Coded(fluid ? rt::kFluidPrefix : rt::kPicPrefix, Letter(letter)),
                      static_cast<int>(k + 1), LetterProblem(letter));
      }
  }
  for (int pass = 0; pass < 2; ++pass) {
    const bool fluid = pass == 1;
    const auto& energies = fluid ? r.fluidInelasticEnergy : r.picInelasticEnergy;
    for (std::size_t i = 0; i < energies.size(); ++i)
      for (std::size_t k = 0; k < energies[i].size(); ++k)
        if (energies[i][k] >= 0.0)
          LogSummary(log, fluid ? rt::kSummaryFluids : rt::kSummaryPic, energies[i][k],
                     fluid ? r.fluidPartner[i][k] : r.picPartner[i][k],
                     fluid ? r.fluidFinalStates[i][k] : r.picFinalStates[i][k]);
  }
  BoundCrossSections(r);
  return {};
}

RunStatus ReadIonisationRates(const std::optional<std::vector<std::string>>& file, const RateSpecies& sp, Rates& r,
                              std::ostream& log) {
  const char* name = rt::kIonisationFile;
  const std::size_t P = sp.picCharge.size(), F = sp.fluidCharge.size();
  if (r.picNeutralElastic.size() < P) r.picNeutralElastic.resize(P);
  if (r.fluidNeutralElastic.size() < F) r.fluidNeutralElastic.resize(F);
  r.analyticRatesOn = false;
  if (!file) {
    LogBlock(log, {rt::kAnalyticOff});
    return {};
  }
  r.analyticRatesOn = true;
  const auto fail = [&](const char* off, std::size_t line, const std::string& coded, int rate, const std::string& problem) {
    r.analyticRatesOn = false;
    return Refuse(log, off, name, line, coded, rate, problem);
  };
  const auto format = [&](std::size_t line, int rate, const std::string& problem) {
    return fail(rt::kAnalyticOff, line, {}, rate, problem);
  };
  std::vector<std::string> lines = *file;
  const std::size_t read = lines.size();
  lines.resize(read + 2);
  if (read == 0) return format(0, 0, "the file is empty");
  int R = 0, B = 0;
  if (!CountOn(lines[0], 3, R) || R < 0) return format(0, 0, "three words and the number of rates (0 or more) expected");
  if (!CountOn(lines[2], 2, B) || B < 0) return format(2, 0, "two words and the number of background species (0 or more) expected");
  if (lines.size() < 4u + static_cast<std::size_t>(B) + 10u * static_cast<std::size_t>(R))
    return format(read - 1, 0, "fewer lines than the declared rates and background species need");
  r.analyticBackgroundDensity.assign(static_cast<std::size_t>(B), 1e20);
  for (int i = 0; i < B; ++i) {
    Fields f(lines[static_cast<std::size_t>(3 + i)]);
    if (!f.Next(r.analyticBackgroundDensity[static_cast<std::size_t>(i)]))
      return format(static_cast<std::size_t>(3 + i), 0, "the density of background species " + std::to_string(i + 1) + " expected");
  }
  std::vector<std::size_t> blockLine;
  std::vector<bool> named;
  std::size_t L = static_cast<std::size_t>(B) + 6;
  for (int i = 1; i <= R; ++i) {
    if (L + 6 >= lines.size()) return format(read - 1, i, "rate " + std::to_string(i) + " lies past the end of the file");
    Fields f(lines[L]);
    int s = 0, pB = -1, pF = -1, pP = -1;
    double energy = 0.0;
    if (!f.Next(s) || !f.Next(energy)) return format(L, i, "the reactant and the inelastic energy expected");
    f.Next(pB) && f.Next(pF) && f.Next(pP);
    double charge = 0.0;
    const std::string H = Coded(rt::kAnalyticPrefix, "H");
    if (s >= 0) {
      r.analyticReactant.push_back(s - 1);
      if (s - 1 < 0 || static_cast<std::size_t>(s - 1) >= P)
        return fail(rt::kAnalyticOff, L, H, i, "the reactant is 0 or beyond the run's particle species");
      charge = std::abs(sp.picCharge[static_cast<std::size_t>(s - 1)]);
    } else {
      r.analyticFluidReactant = true;
      r.analyticReactant.push_back(r.fluidBase + (-s - 1));
      if (static_cast<std::size_t>(-s - 1) >= F)
        return fail(rt::kAnalyticOff, L, H, i, "the reacting fluid species is beyond the run's fluid species");
      charge = std::abs(sp.fluidCharge[static_cast<std::size_t>(-s - 1)]);
    }
    r.analyticEnergy.push_back(energy);
    const Partner partner = DecodePartner(pB, pF, pP, r, sp);
    r.analyticPartner.push_back(partner.code);
    const FinalStates fs = ReadFinalStates(lines[L + 3]);
    bool elastic = energy == 0.0;
    for (const auto& pr : fs) elastic = elastic && pr.second <= 0;
    r.analyticElastic.push_back(elastic);
    if (elastic && charge > 0.0 && partner.neutral)
      (s < 0 ? r.fluidNeutralElastic[static_cast<std::size_t>(-s - 1)] : r.picNeutralElastic[static_cast<std::size_t>(s - 1)]) = true;
    r.analyticFinalStates.push_back(fs);
    // Parameter lines: a line that does not start with a number at -10 or
    // above ends the list, as does the last line.
    std::vector<double> params;
    std::size_t t = L + 6;
    for (; t + 1 < lines.size(); ++t) {
      Fields pf(lines[t]);
      double x = -11.0;
      if (!pf.Next(x) || x < -10.0) break;
      params.push_back(x);
      while (pf.Next(x)) params.push_back(x);
    }
    if (energy >= 0.0 && (params.empty() || params.size() > 3))
      return format(L + 6, i, std::to_string(params.size()) + " rate parameters; an active rate has 1, 2 or 3");
    r.analyticParameters.push_back(std::move(params));
    blockLine.push_back(L);
    named.push_back(partner.named);
    if (i == R) break;
    std::size_t next = t;
    while (next < lines.size() && !ContainsRate(lines[next])) ++next;
    if (next >= lines.size())
      return format(read - 1, i + 1, "fewer headers containing \"Rate\" than the " + std::to_string(R) + " rates declared");
    L = next + 2;
  }
  // The checks of this file: partner ranges first, then products.
  const auto pic = [&](int a) { return a > static_cast<int>(P); };
  const auto fluidBad = [&](int a) { return a > 0 && (!sp.fluidModelOn || a > static_cast<int>(F)); };
  for (std::size_t q = 0; q < r.analyticEnergy.size(); ++q) {
    if (r.analyticEnergy[q] < 0.0) continue;
    const int c = r.analyticPartner[q];
    const FinalStates& fs = r.analyticFinalStates[q];
    std::string letter;
    if (c >= 0 && c < 1000 && c >= static_cast<int>(P)) letter = named[q] ? "D" : "D:none";
    else if (c >= 1000 && c < 5000 && c - 1000 >= B) letter = "C";
    else if (c >= 5000 && !sp.fluidModelOn) letter = "A";
    else if (c >= 5000 && c - 5000 >= static_cast<int>(F)) letter = "B";
    else if (pic(fs[0].first)) letter = "G";
    else if (fluidBad(fs[1].first)) letter = sp.fluidModelOn ? "F" : "E";
    else if (fluidBad(fs[3].first)) letter = sp.fluidModelOn ? "F2" : "E2";
    else if (fluidBad(fs[5].first)) letter = sp.fluidModelOn ? "F3" : "E3";
    else if (fluidBad(fs[7].first) || fluidBad(fs[9].first)) letter = sp.fluidModelOn ? "F4" : "E4";
    else if (pic(fs[2].first)) letter = "G";
    else if (pic(fs[4].first)) letter = "G2";
    else if (pic(fs[6].first)) letter = "G3";
    else if (pic(fs[8].first) || pic(fs[10].first)) letter = "G4";
    if (!letter.empty())
      return fail(rt::kAnalyticOffChecks, blockLine[q], Coded(rt::kAnalyticPrefix, Letter(letter)),
                  static_cast<int>(q + 1), LetterProblem(letter));
  }
  // Inactive rates are evaluated unchecked; those naming species the run
  // lacks are skipped by the evaluation, said here once.
  for (std::size_t q = 0; q < r.analyticEnergy.size(); ++q) {
    if (r.analyticEnergy[q] >= 0.0) continue;
    const auto outside = [&](int c) {
      return c >= r.fluidBase ? c - r.fluidBase >= static_cast<int>(F)
             : c >= r.backgroundBase ? c - r.backgroundBase >= B
             : c >= 0 && c >= static_cast<int>(P);
    };
    if (outside(r.analyticPartner[q]) || outside(r.analyticReactant[q]))
      log << rt::kRateWord << q + 1 << " of " << name << " is inactive and names species the run does not have: skipped\n";
  }
  log << '\n' << rt::kRule << '\n' << rt::kSummaryAnalytic << '\n';
  for (std::size_t q = 0; q < r.analyticEnergy.size(); ++q) {
    if (r.analyticEnergy[q] < 0.0) continue;
    log << rt::kInelastic << r.analyticEnergy[q] << '\n' << rt::kPartner << r.analyticPartner[q] << '\n' << rt::kFinalState;
    for (const auto& [a, b] : r.analyticFinalStates[q]) log << ' ' << a << ' ' << b << '\n';
    log << '\n';
  }
  return {};
}

RunStatus ReadDepositionRates(const std::optional<std::vector<std::string>>& file, std::size_t F, std::size_t meshNodes,
                              Rates& r, std::ostream& log) {
  if (!file) return {};
  const char* name = rt::kDepositionFile;
  const std::vector<std::string>& lines = *file;
  int N = 0;
  if (lines.size() < 3 || !CountOn(lines[2], 3, N) || N < 0)
    return RunStatus::Failed(At(name, 2) + "three words and the number of rates (0 or more) expected");
  log << rt::kRule << '\n' << rt::kReadingDeposition << '\n' << N << rt::kRatesToProcess << '\n';
  std::vector<std::vector<double>> rates(static_cast<std::size_t>(N));
  std::vector<int> components(static_cast<std::size_t>(N), 0);
  RunStatus status;
  int c = 0;
  for (std::size_t t = 3; t < lines.size(); ++t) {
    if (!ContainsRate(lines[t])) continue;
    log << rt::kProcessingRate << c + 1 << '\n';
    if (c < N) {
      const std::size_t valueLine = t + 2;
      if (valueLine >= lines.size()) {
        status.Fail(At(name, t) + "rate " + std::to_string(c + 1) + " has no value line");
        break;
      }
      Fields f(lines[valueLine]);
      double v1 = -1e30, v2 = 800.0, v3 = 100.0;
      int k = 0;
      f.Next(v1) && f.Next(v2) && f.Next(v3) && f.Next(k);
      const int index = k - 1;
      if (index < 0 || static_cast<std::size_t>(index) >= F) {
        log << rt::kRule << '\n' << rt::kDepositionError << '\n' << rt::kComponent << k << rt::kNotPresent << '\n' << rt::kRule << '\n';
        status.Fail(At(name, valueLine) + rt::kComponent + std::to_string(k) + rt::kNotPresent + " (Rate " +
                    std::to_string(c + 1) + "; the run has " + std::to_string(F) + " fluid species)");
      }
      if (v1 > -1e30) {
        rates[static_cast<std::size_t>(c)] = {v1, v2, v3};
        components[static_cast<std::size_t>(c)] = index;
        log << v1 << ' ' << v2 << ' ' << v3 << ' ' << index << '\n';
      }
      t = valueLine;
    }
    ++c;
  }
  log << rt::kRule << "\n\n";
  if (!status.ok()) return status;
  r.depositionRates = std::move(rates);
  r.depositionComponents = std::move(components);
  if (!r.depositionRates.empty()) r.depositionValues.assign(1, std::vector<double>(meshNodes, 0.0));
  return {};
}

}  // namespace tarrow
