#include "transport/HandBack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/Globals.h"
#include "core/RunStatus.h"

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

// A run's deposits usually touch a small part of the mesh, so the held
// entries are the non-zero ones.
void VectorAll(std::vector<double>& v) {
  if (kWorldSize == 1 || v.empty()) return;
  std::vector<int> held;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] != 0.0) held.push_back(static_cast<int>(i));
  const std::vector<double> mine = v;
  HeldSums sums;
  sums.Sum({{&mine, &v, &held}});
}

void HeldSums::Clear(std::size_t t, std::vector<double>& to, std::size_t n) {
  Written& w = written_[t];
  if (w.whole || to.size() != n) {
    to.assign(n, 0.0);
    w.at.Resize(n);
    w.whole = false;
    return;
  }
  for (const int i : w.at.List()) to[static_cast<std::size_t>(i)] = 0.0;
  w.at.Clear();
}

void HeldSums::Sum(const std::vector<HeldTally>& tallies) {
  const std::size_t count = tallies.size(), ranks = static_cast<std::size_t>(kWorldSize);
  if (written_.size() != count) written_.assign(count, {});
  results_.resize(count);
  counts_.assign(count, 0);
  for (std::size_t t = 0; t < count; ++t) {
    const std::vector<double>& from = *tallies[t].from;
    results_[t] = tallies[t].to;
    for (const int i : *tallies[t].held)
      counts_[t] += static_cast<std::size_t>(i) < from.size() && from[static_cast<std::size_t>(i)] != 0.0;
  }
  allCounts_.resize(count * ranks);
  tarrow::FaultPoint("transport hand-back");
  if (ranks > 1)
    WMPI_Allgather(counts_.data(), static_cast<int>(count), WMPI_INT, allCounts_.data(), static_cast<int>(count),
                   WMPI_INT, WMPI_COMM_WORLD);
  else
    allCounts_ = counts_;
  // An entry moves as its value and a 32-bit index; a dense sum moves about
  // two copies of the array.
  sparse_.assign(count, 1);
  for (std::size_t t = 0; t < count && ranks > 1; ++t) {
    std::size_t most = 0;
    for (std::size_t r = 0; r < ranks; ++r) most = std::max(most, static_cast<std::size_t>(allCounts_[r * count + t]));
    if (most * ranks * kEntryBytes >= 2 * sizeof(double) * tallies[t].from->size()) sparse_[t] = 0;
  }
  // A process's block: the values of its entries, tally after tally, then
  // their indices; every block is as long as the longest.
  const auto entries = [&](std::size_t r) {
    std::size_t m = 0;
    for (std::size_t t = 0; t < count; ++t)
      if (sparse_[t]) m += static_cast<std::size_t>(allCounts_[r * count + t]);
    return m;
  };
  std::size_t width = 0;
  for (std::size_t r = 0; r < ranks; ++r) width = std::max(width, kEntryBytes * entries(r));
  send_.resize(width);
  {
    const std::size_t mine = entries(ranks > 1 ? static_cast<std::size_t>(kMyRank) : 0);
    unsigned char* values = send_.data();
    unsigned char* indices = send_.data() + mine * sizeof(double);
    for (std::size_t t = 0; t < count; ++t) {
      if (!sparse_[t]) continue;
      const std::vector<double>& from = *tallies[t].from;
      for (const int i : *tallies[t].held)
        if (static_cast<std::size_t>(i) < from.size() && from[static_cast<std::size_t>(i)] != 0.0) {
          const auto index = static_cast<std::int32_t>(i);
          std::memcpy(values, &from[static_cast<std::size_t>(i)], sizeof(double));
          std::memcpy(indices, &index, sizeof index);
          values += sizeof(double);
          indices += sizeof index;
        }
    }
  }
  const unsigned char* all = send_.data();
  if (ranks > 1 && width > 0) {
    receive_.resize(width * ranks);
    WMPI_Allgather(send_.data(), static_cast<int>(width), WMPI_CHAR, receive_.data(), static_cast<int>(width),
                   WMPI_CHAR, WMPI_COMM_WORLD);
    all = receive_.data();
  }
  for (std::size_t t = 0; t < count; ++t)
    if (sparse_[t]) Clear(t, *tallies[t].to, tallies[t].from->size());
  for (std::size_t r = 0; r < ranks; ++r) {
    const unsigned char* values = all + r * width;
    const unsigned char* indices = values + entries(r) * sizeof(double);
    for (std::size_t t = 0; t < count; ++t) {
      if (!sparse_[t]) continue;
      std::vector<double>& to = *tallies[t].to;
      transport::IndexSet& at = written_[t].at;
      for (int e = 0; e < allCounts_[r * count + t]; ++e) {
        double value;
        std::int32_t index;
        std::memcpy(&value, values, sizeof value);
        std::memcpy(&index, indices, sizeof index);
        values += sizeof value;
        indices += sizeof index;
        const auto i = static_cast<std::size_t>(index);
        to[i] += value;
        at.Add(i);
      }
    }
  }
  for (std::size_t t = 0; t < count; ++t) {
    if (sparse_[t]) continue;
    std::vector<double>& to = *tallies[t].to;
    const std::vector<double>& from = *tallies[t].from;
    to.resize(from.size());
    WMPI_Allreduce(from.data(), to.data(), static_cast<int>(from.size()), WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
    written_[t].whole = true;
  }
}

void HeldSums::Wrote(std::size_t t, std::size_t i) {
  if (t < written_.size() && !written_[t].whole) written_[t].at.Add(i);
}

void HeldSums::Scale(std::size_t t, double f) {
  if (t >= written_.size() || f == 1.0) return;
  std::vector<double>& to = *results_[t];
  // A factor that turns 0 into something else reaches every entry.
  if (written_[t].whole || !std::isfinite(f)) {
    for (double& v : to) v *= f;
    written_[t].whole = true;
    return;
  }
  for (const int i : written_[t].at.List()) to[static_cast<std::size_t>(i)] *= f;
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
