#include "transport/HandBack.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/Globals.h"

namespace handback {

bool ReadRunBlock(std::istream& in, std::vector<std::string>& block) {
  block.clear();
  for (std::string line; std::getline(in, line);) {
    block.push_back(line);
    if (line.find("/run/beamOn") == std::string::npos) continue;
    for (int k = 0; k < 2; ++k) {
      std::string next;
      if (!std::getline(in, next)) next.clear();
      block.push_back(next);
    }
    break;
  }
  return !block.empty();
}

double TimestepFactor(const std::vector<std::int32_t>& steps, const std::vector<double>& factors, int step) {
  const std::size_t n = std::min(steps.size(), factors.size());
  if (n == 0) return 1.0;
  for (std::size_t i = 0; i < n; ++i)
    if (steps[i] >= step) return factors[i];
  return factors[n - 1];
}

double ValueAt(const std::vector<double>& v, long i) {
  return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : 0.0;
}

double FluxDens(const TransportRecord& r, bool evaluateFlux, int a, int b, int c) {
  if (!evaluateFlux) return 0.0;
  if (b < 0 && c < 0) {
    double total = 0.0;
    for (const auto& table : r.g4FluxTables)
      for (const auto& bin : table) total += ValueAt(bin, a);
    return total;
  }
  if (a < 0 || a >= static_cast<int>(r.g4FluxTables.size())) return 0.0;
  const auto& table = r.g4FluxTables[static_cast<std::size_t>(a)];
  if (b < 0 || static_cast<std::size_t>(b) >= table.size()) return 0.0;
  return ValueAt(table[static_cast<std::size_t>(b)], c);
}

namespace {

// A run's deposits usually touch a small part of the mesh (the layer where a
// beam stops), so the processes exchange only the entries they touched,
// each padded to the longest list, whenever that moves fewer bytes than a
// dense sum; the entries are then added in process order, the same on
// every process.
bool SumTouchedEntries(std::vector<double>& v) {
  int touched = 0;
  for (const double x : v) touched += x != 0.0;
  int most = 0;
  WMPI_Allreduce(&touched, &most, 1, WMPI_INT, WMPI_MAX, WMPI_COMM_WORLD);
  const double exchanged = static_cast<double>(most) * kWorldSize * (sizeof(int) + sizeof(double));
  if (exchanged >= 2.0 * sizeof(double) * static_cast<double>(v.size())) return false;
  if (most == 0) return true;
  const std::size_t width = static_cast<std::size_t>(most), ranks = static_cast<std::size_t>(kWorldSize);
  std::vector<int> at(width, -1), allAt(width * ranks);
  std::vector<double> value(width, 0.0), allValue(width * ranks);
  std::size_t k = 0;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] != 0.0) {
      at[k] = static_cast<int>(i);
      value[k++] = v[i];
    }
  WMPI_Allgather(at.data(), most, WMPI_INT, allAt.data(), most, WMPI_INT, WMPI_COMM_WORLD);
  WMPI_Allgather(value.data(), most, WMPI_DOUBLE, allValue.data(), most, WMPI_DOUBLE, WMPI_COMM_WORLD);
  std::fill(v.begin(), v.end(), 0.0);
  for (std::size_t e = 0; e < allAt.size(); ++e)
    if (allAt[e] >= 0) v[static_cast<std::size_t>(allAt[e])] += allValue[e];
  return true;
}

}  // namespace

void VectorAll(std::vector<double>& v) {
  if (kWorldSize == 1 || v.empty()) return;
  if (SumTouchedEntries(v)) return;
  const std::vector<double> mine = v;
  WMPI_Allreduce(mine.data(), v.data(), static_cast<int>(v.size()), WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
}

bool SpreadAveragedBody(const AveragedBody& b, double dt, std::vector<double>& duravaDens) {
  if (!b.knownScorer) return false;
  if (b.elements == nullptr) return true;
  const double value = b.sourceFactor * keDurava / b.volume / dt * b.scorerTotal;
  for (const int e : *b.elements)
    if (e >= 0 && static_cast<std::size_t>(e) < duravaDens.size()) duravaDens[static_cast<std::size_t>(e)] = value;
  return true;
}

bool WriteDuravaSums(const std::string& path, const std::vector<double>& sums) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::trunc);
    if (!out) return false;
    for (const double s : sums) out << s << '\n';
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) std::remove(temporary.c_str());
  return !ec;
}

}  // namespace handback
