/*
 * Collects solver, transport and particle data into rows with one value per output column, and
 * derives further quantities from them. Columns hides where a value lives: serial output reads
 * full-length copies, per-rank output reads (slot, position) pairs. The gather functions read
 * through it, then throw ResultNotFinite when a calculation leaves the finite range.
 * GatherTransport also changes state that lasts between outputs, namely the dose totals and the
 * time they were advanced to.
 */
#include "driver/ResultValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "core/Globals.h"

namespace tarrow::driver {

std::string WriterFailure::Message() const {
  std::string m = "Result writing failed: " + file;
  if (!object.empty()) m += ", " + object;
  m += ": " + call + " failed";
  if (!detail.empty()) m += " (" + detail + ")";
  return m;
}

std::string ResultNotFinite::Message() const {
  std::ostringstream m;
  m << "The " << quantity << " at time " << time << " s is not a finite number at mesh node " << node
    << ": a conductivity, step length, source or imported value is too large for the results";
  return m.str();
}

// Separates an overflow made here from a bad value that was read. A NaN that is already in an
// input passes through, as for a node the rank does not hold; finite inputs with a non-finite
// result throw. With an empty input list every non-finite value throws. The reported node number
// is one-based.
void RequireFinite(const char* quantity, const std::vector<double>& derived,
                   std::initializer_list<const std::vector<double>*> inputs, const Columns& c, double time) {
  for (std::size_t k = 0; k < derived.size(); ++k) {
    if (std::isfinite(derived[k])) continue;
    bool inputsFinite = true;
    for (const std::vector<double>* in : inputs) inputsFinite = inputsFinite && std::isfinite((*in)[k]);
    if (inputsFinite) throw ResultNotFinite{quantity, time, c.Global(k) + 1};
  }
}

void Columns::Read(const NodeVector* v, std::vector<double>& out) const {
  out.resize(n_);
  if (!local_) {
    // One pass: the copy, then zeros past the end of a shorter copy.
    const std::size_t have = v ? std::min(v->fullValues.size(), n_) : 0;
    if (have) std::copy_n(v->fullValues.begin(), have, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(have), out.end(), 0.0);
    return;
  }
  // A quantity that is absent altogether reads as zeros, whereas a single node missing from an
  // existing vector reads as NaN below.
  if (!v || v->slots.empty()) {
    std::fill(out.begin(), out.end(), 0.0);
    return;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t k = 0; k < n_; ++k) {
    const auto [slot, pos] = (*slots_)[k];
    // The sign test comes first because slot -1 marks a value the rank does not hold, and the cast
    // would turn it into a huge index.
    out[k] = slot >= 0 && static_cast<std::size_t>(slot) < v->slots.size() &&
                     static_cast<std::size_t>(pos) < v->slots[slot].size()
                 ? v->slots[slot][pos]
                 : nan;
  }
}

// The table is indexed by global node number, not by column. Nodes past its end read as 0, not
// NaN.
void Columns::ReadTable(const std::vector<double>* table, std::vector<double>& out) const {
  out.assign(n_, 0.0);
  if (!table) return;
  for (std::size_t k = 0; k < n_; ++k) {
    const auto g = static_cast<std::size_t>(Global(k));
    if (g < table->size()) out[k] = (*table)[g];
  }
}

// The finite test must precede the cast, since converting NaN or infinity to int is undefined.
// Truncation goes towards zero: 2.9 gives 2 and -0.5 gives 0.
int MarkerValue(double v) {
  if (!std::isfinite(v)) return -1;
  return static_cast<int>(std::trunc(v));
}

// Rows 0 to 6, 10 and 12 are read; rows 7 to 9 and 11 are derived from them, so all reads have to
// come first.
void GatherField(const ResultSource& s, const Columns& c, FieldRows& f) {
  auto& r = f.real;
  c.Read(s.potential, r[0]);
  for (int i = 0; i < 3; ++i) {
    c.Read(s.eField[i], r[1 + i]);
    c.Read(s.bField[i], r[4 + i]);
  }
  c.Read(s.sigma, r[10]);
  c.Read(s.laplacian, r[12]);
  // Being static, the scratch is shared by all calls, so two threads must not gather fields at the
  // same time.
  static std::vector<double> arc;  // scratch kept between frames
  c.Read(s.arcMarker, arc);
  const std::size_t n = c.size();
  for (int i = 7; i <= 9; ++i) r[i].resize(n);
  r[11].resize(n);
  f.arcNode.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double ex = r[1][k], ey = r[2][k], ez = r[3][k], sigma = r[10][k];
    r[7][k] = sigma * ex;
    r[8][k] = sigma * ey;
    r[9][k] = sigma * ez;
    // Half of kVacPerm times the squared field: for E = (3, 0, 4) this is 12.5 * kVacPerm.
    r[11][k] = 0.5 * kVacPerm * (ex * ex + ey * ey + ez * ez);
    // Row 12 is converted in place, so this may happen only once after each Read.
    r[12][k] = -kVacPerm * r[12][k];
    f.arcNode[k] = MarkerValue(arc[k]);
  }
  const double t = s.OutputTime();
  RequireFinite("current density Jx", r[7], {&r[1], &r[10]}, c, t);
  RequireFinite("current density Jy", r[8], {&r[2], &r[10]}, c, t);
  RequireFinite("current density Jz", r[9], {&r[3], &r[10]}, c, t);
  RequireFinite("energy density EnergyDens", r[11], {&r[1], &r[2], &r[3]}, c, t);
}

// Returns the time span that the next dose step covers and moves the mark forward. Outputs at 2
// and 5, then a reset to 1 with dt 0.5, give 2, 3 and 0.5. A second call at an unchanged time
// gives 0, so nothing is counted twice.
double DoseInterval(ResultRecord& r, const ResultSource& s) {
  double interval;
  if (!r.doseStarted) interval = s.time >= 0.0 ? s.time : s.dt;
  else if (s.time >= r.doseTime) interval = s.time - r.doseTime;
  else interval = s.dt;  // the time was reset (a repeated fluid cycle)
  r.doseTime = s.time;
  r.doseStarted = true;
  return interval;
}

namespace {

// Volume-weighted mean of the elements' charge density at every mesh node.
std::vector<double> NodeMeans(const ResultSource& s, std::size_t nodes) {
  std::vector<double> sum(nodes, 0.0), weight(nodes, 0.0);
  if (!s.duravaDens || s.duravaDens->empty() || !s.volumeElements) return sum;
  const auto& dens = *s.duravaDens;
  const auto& vols = s.elementVolumes ? *s.elementVolumes : std::vector<double>{};
  const auto& elements = *s.volumeElements;
  for (std::size_t e = 0; e < elements.size() && e < dens.size(); ++e) {
    // An element without a stored volume weighs 1. Volumes 1 and 3 with densities 4 and 8 give a
    // shared node (4 + 24) / 4 = 7.
    const double w = e < vols.size() ? vols[e] : 1.0;
    const auto& row = elements[e];
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      const auto v = static_cast<std::size_t>(row[i]);
      // A negative node number becomes a huge value in the cast, so this one test rejects both
      // ends of the range.
      if (v >= nodes) continue;
      sum[v] += w * dens[e];
      weight[v] += w;
    }
  }
  // Nodes that no element touches have weight 0 and get 0 instead of a division by zero.
  for (std::size_t v = 0; v < nodes; ++v) sum[v] = weight[v] != 0.0 ? sum[v] / weight[v] : 0.0;
  return sum;
}

}  // namespace

void GatherTransport(ResultRecord& r, const ResultSource& s, const Columns& c, TransportRows& t) {
  const std::size_t nodes = s.NodeCount();
  // The totals cover the whole mesh by global node number and only grow, so doses from earlier
  // outputs survive.
  for (auto* total : {&r.totalIonDose, &r.totalNonIonDose, &r.totalLET})
    if (total->size() < nodes) total->resize(nodes, 0.0);
  const double interval = DoseInterval(r, s);
  auto& v = t.real;
  c.ReadTable(s.ionDose, v[0]);
  c.ReadTable(s.nIonDose, v[1]);
  c.ReadTable(s.let, v[2]);
  const std::size_t n = c.size();
  for (int i = 3; i < 8; ++i) v[i].assign(n, 0.0);
  std::vector<double> means = NodeMeans(s, nodes);
  std::array<std::vector<double>*, 3> totals{&r.totalIonDose, &r.totalNonIonDose, &r.totalLET};
  for (std::size_t k = 0; k < n; ++k) {
    const auto g = static_cast<std::size_t>(c.Global(k));
    for (int i = 0; i < 3; ++i) {
      auto& total = *totals[i];
      // Adds this interval's dose to the running total and stores the new total in the row. A node
      // must appear only once among the columns, or its dose is added twice.
      if (g < total.size()) v[3 + i][k] = total[g] += v[i][k] * interval;
    }
    if (s.particleFluxOn && s.fluxTables) {
      double flux = 0.0;
      for (const auto& table : *s.fluxTables)
        for (const auto& bin : table)
          if (g < bin.size()) flux += bin[g];
      v[6][k] = flux;
    }
    if (g < means.size()) v[7][k] = means[g];
  }
  const double time = s.OutputTime();
  RequireFinite("total ionizing dose TotalIDose", v[3], {&v[0]}, c, time);
  RequireFinite("total non-ionizing dose TotalNonIDose", v[4], {&v[1]}, c, time);
  RequireFinite("total LET TotalLET", v[5], {&v[2]}, c, time);
  // Flux and charge density pass no inputs, so a non-finite value in their source tables throws as
  // well.
  RequireFinite("flux density FluxDens", v[6], {}, c, time);
  RequireFinite("charge density Transport", v[7], {}, c, time);
}

// Gives each column its node's boundary, body and material, with -1 where there is none. A node on
// several boundaries takes the one from the last row that names it.
NodeDescription DescribeNodes(const ResultSource& s, const Columns& c) {
  const std::size_t nodes = s.NodeCount(), n = c.size();
  std::vector<int> boundaryOf(nodes, -1), elementOf(nodes, -1);
  if (s.boundaryElements)
    for (const auto& row : *s.boundaryElements)
      for (std::size_t i = 0; i + 1 < row.size(); ++i)
        if (static_cast<std::size_t>(row[i]) < nodes) boundaryOf[row[i]] = row.back();
  // A supplied node-to-element map takes precedence; otherwise the scan keeps the highest element
  // index that contains the node.
  if (s.nodeLastElement) {
    for (const auto& [node, element] : *s.nodeLastElement)
      if (node >= 0 && static_cast<std::size_t>(node) < nodes) elementOf[node] = element;
  } else if (s.volumeElements) {
    const auto& elements = *s.volumeElements;
    for (std::size_t e = 0; e < elements.size(); ++e)
      for (std::size_t i = 0; i + 1 < elements[e].size(); ++i)
        if (static_cast<std::size_t>(elements[e][i]) < nodes) elementOf[elements[e][i]] = static_cast<int>(e);
  }
  NodeDescription d;
  d.boundary.assign(n, -1);
  d.body.assign(n, -1);
  d.material.assign(n, -1);
  for (std::size_t k = 0; k < n; ++k) {
    const auto g = static_cast<std::size_t>(c.Global(k));
    if (g >= nodes) continue;
    // Set before the element checks, so a node without a volume element still keeps its boundary.
    d.boundary[k] = boundaryOf[g];
    const int e = elementOf[g];
    if (e < 0 || !s.volumeElements || static_cast<std::size_t>(e) >= s.volumeElements->size()) continue;
    const auto& row = (*s.volumeElements)[e];
    if (row.empty()) continue;
    const int body = row.back();
    d.body[k] = body;
    if (s.bodyTable && body >= 0 && static_cast<std::size_t>(body) < s.bodyTable->size() &&
        (*s.bodyTable)[body].size() > 1)
      d.material[k] = (*s.bodyTable)[body][1];
  }
  return d;
}

// Packs rows of differing length into one flat table: the node count first, then the nodes, then
// zeros, without the body index. The row 4, 5, 6, 7 with body 0 becomes 4, 4, 5, 6, 7, 0, 0, 0, 0.
// The count is what tells padding from node 0.
std::vector<int> ElementRows(const Rows& elements, const std::vector<int>* list,
                             const std::unordered_map<int, int>* local, std::size_t& width) {
  const std::size_t count = list ? list->size() : elements.size();
  auto rowOf = [&](std::size_t i) -> const std::vector<int>& {
    return elements[list ? static_cast<std::size_t>((*list)[i]) : i];
  };
  // The table has room for at least eight nodes per element; one ten-node element widens every row
  // to 11.
  std::size_t most = 8;
  for (std::size_t i = 0; i < count; ++i)
    if (!rowOf(i).empty()) most = std::max(most, rowOf(i).size() - 1);
  width = 1 + most;
  std::vector<int> out(count * width, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& row = rowOf(i);
    const std::size_t k = row.empty() ? 0 : row.size() - 1;
    int* at = &out[i * width];
    at[0] = static_cast<int>(k);
    for (std::size_t j = 0; j < k; ++j) {
      if (!local) {
        at[1 + j] = row[j];
      } else {
        auto it = local->find(row[j]);
        // A node missing from the local map is written as -1, which cannot be confused with a
        // local position.
        at[1 + j] = it == local->end() ? -1 : it->second;
      }
    }
  }
  return out;
}

void GatherMoments(const ResultSource& s, const Columns& c, int set, std::array<std::vector<double>, 5>& rows) {
  c.Read(SetOf(s.picDensity, set), rows[0]);
  c.Read(SetOf(s.picMomentumX, set), rows[1]);
  c.Read(SetOf(s.picMomentumY, set), rows[2]);
  c.Read(SetOf(s.picMomentumZ, set), rows[3]);
  c.Read(SetOf(s.picTemperature, set), rows[4]);
  for (std::size_t k = 0; k < rows[4].size(); ++k) {
    const double joules = rows[4][k];
    rows[4][k] = joules * kJoulesToEv;
    // The factor is about 6.2e18, so a large finite value in joules can overflow. The conversion
    // overwrites its input, hence this check inside the loop; values that were already non-finite
    // pass.
    if (std::isfinite(joules) && !std::isfinite(rows[4][k]))
      throw ResultNotFinite{"particle temperature of moment set " + std::to_string(set), s.OutputTime(),
                            c.Global(k) + 1};
  }
}

}  // namespace tarrow::driver
