#include "transport/PlumeParse.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "core/CaseLine.h"
#include "core/NumberWords.h"

namespace {

bool Has(const std::string& line, const char* marker) { return line.find(marker) != std::string::npos; }

// The whole word as a number by the case files' one rule, or none.
std::optional<double> Number(const std::string& s) {
  double v = 0.0;
  if (!tarrow::ParseNumber(s, v)) return std::nullopt;
  return v;
}

struct ListLine {
  int line = -1;  // 0-based index in the file, -1 never chosen
};

}  // namespace

void TrimString1(std::string& s, std::ostream& log) {
  if (s.empty()) {
    log << "empty string" << std::endl;
    return;
  }
  const auto gt = s.rfind('>');
  const std::string rest = gt == std::string::npos ? s : s.substr(gt + 1);
  std::istringstream words(rest);
  std::string first;
  words >> first;
  s = first;
}

double TrimString2(const std::string& line, std::ostream& log) {
  if (line.empty()) {
    log << "empty string" << std::endl;
    return -1.0;
  }
  std::string s = line;
  if (const auto lt = s.rfind('<'); lt != std::string::npos) s.erase(lt);
  if (const auto gt = s.rfind('>'); gt != std::string::npos) s.erase(0, gt + 1);
  std::istringstream words(s);
  std::string word, more;
  double v = 0.0;
  if (!(words >> word) || (words >> more) || !tarrow::ParseNumber(word, v)) return std::numeric_limits<double>::quiet_NaN();
  return v;
}

PlumeDescription PlumeParse(const std::string& path, std::ostream& log) {
  PlumeDescription d;
  std::vector<std::string> lines;
  if (const tarrow::FileOpen opened = tarrow::ReadCaseLines(path, lines); opened != tarrow::FileOpen::kRead) {
    log << "Error: unable to open plume file" << std::endl;
    if (opened != tarrow::FileOpen::kMissing) d.failure = path + ":0: the file " + tarrow::FileOpenProblem(opened);
    return d;
  }
  auto fail = [&](int line, const std::string& problem) {
    if (d.failure.empty()) d.failure = path + ":" + std::to_string(line + 1) + ": " + problem;
  };

  enum { kRadii, kThetas, kMainD, kMainV, kScatD, kScatV, kExchD, kExchV, kLists };
  std::array<ListLine, kLists> chosen{};
  int binnedStart = 0, binnedLine = -1;
  bool sections = false;
  const int n = static_cast<int>(lines.size());
  for (int i = 0; i < n; ++i) {
    const std::string& l = lines[static_cast<std::size_t>(i)];
    if (Has(l, "<EffectiveBeamIonCurrent>") && !d.ionScaleFactor) {
      d.ionScaleFactor = TrimString2(l, log);
      if (!std::isfinite(*d.ionScaleFactor)) fail(i, "the effective beam ion current is not a finite number");
      log << "Ion Scale Factor: " << *d.ionScaleFactor << std::endl
          << "******************************" << std::endl
          << std::endl;
    }
    if (Has(l, "PlumeData")) sections = true;
    if (!sections) continue;
    // Past the end of the file the following lines read as empty.
    const int next = i + 1 < n ? i + 1 : -2, after = i + 2 < n ? i + 2 : -2;
    if (Has(l, "RadiiValues")) {
      chosen[kRadii].line = i;
    } else if (Has(l, "ThetaValues")) {
      chosen[kThetas].line = i;
    } else if (Has(l, "<MainBeam>")) {
      d.mainBeam = true;
      chosen[kMainD].line = next, chosen[kMainV].line = after;
    } else if (Has(l, "<Scattered>")) {
      chosen[kScatD].line = next, chosen[kScatV].line = after;
    } else if (Has(l, "<DuravaExchange>")) {
      d.duravaExchange = true;
      chosen[kExchD].line = next, chosen[kExchV].line = after;
    } else if (Has(l, "<ScatteredBinned>")) {
      d.scatteredBinned = true;
      binnedStart = binnedLine = i;
    }
  }

  int bin = -1;
  bool density = false;
  for (int i = binnedStart; i < n; ++i) {
    const std::string& l = lines[static_cast<std::size_t>(i)];
    if (Has(l, "<DensityVelocityPair>")) {
      ++bin;
    } else if (Has(l, "<Density>")) {
      density = true;
    } else if (Has(l, "<Velocity3D>")) {
      density = false;
    } else if (Has(l, "<double>")) {
      if (bin < 0 || bin > 4) {
        log << "problem in ScatterBin index" << std::endl;
        continue;
      }
      auto& list = density ? d.binnedDensity[static_cast<std::size_t>(bin)] : d.binnedVelocity[static_cast<std::size_t>(bin)];
      list.push_back(TrimString2(l, log));
      if (!std::isfinite(list.back())) fail(i, "the value of \"" + l + "\" is not a finite number");
    }
  }

  std::vector<double>* targets[kLists] = {&d.radii,           &d.thetas,           &d.mainDensity,
                                          &d.mainVelocity,    &d.scatteredDensity, &d.scatteredVelocity,
                                          &d.exchangeDensity, &d.exchangeVelocity};
  for (int k = 0; k < kLists; ++k) {
    const int at = chosen[static_cast<std::size_t>(k)].line;
    if (at < 0) continue;
    std::istringstream words(lines[static_cast<std::size_t>(at)]);
    std::vector<std::string> all;
    for (std::string w; words >> w;) all.push_back(w);
    // The last word is the closing tag.
    for (std::size_t w = 0; w + 1 < all.size(); ++w) {
      std::string word = all[w];
      TrimString1(word, log);
      const auto v = Number(word);
      if (!v) {
        fail(at, "no number in \"" + all[w] + "\"");
        continue;
      }
      targets[k]->push_back(k == kRadii ? *v / 0.001 : *v);
    }
  }

  // Every table that is present must cover the grid: the beam sources read every cell.
  const bool anyTable = d.mainBeam || d.duravaExchange || d.scatteredBinned || chosen[kScatD].line >= 0;
  if (!anyTable) return d;
  if (d.radii.empty()) fail(chosen[kRadii].line >= 0 ? chosen[kRadii].line : 0, "no radius values");
  if (d.thetas.empty()) fail(chosen[kThetas].line >= 0 ? chosen[kThetas].line : 0, "no angle values");
  const std::size_t cells = d.radii.size() * d.thetas.size();
  for (int k = kMainD; k < kLists; ++k) {
    const int at = chosen[static_cast<std::size_t>(k)].line;
    if (at == -1) continue;
    const bool velocity = k == kMainV || k == kScatV || k == kExchV;
    const std::size_t need = velocity ? 3 * cells : cells;
    if (targets[k]->size() < need)
      fail(at < 0 ? n - 1 : at, std::string(velocity ? "velocity" : "density") + " table has " +
                                     std::to_string(targets[k]->size()) + " values, the grid needs " +
                                     std::to_string(need));
  }
  if (d.scatteredBinned)
    for (std::size_t b = 0; b < 5; ++b)
      if (d.binnedDensity[b].size() < cells || d.binnedVelocity[b].size() < 3 * cells)
        fail(binnedLine, "scattered bin " + std::to_string(b) + " is shorter than the grid");
  return d;
}
