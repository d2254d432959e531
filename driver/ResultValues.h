// Node values as the writers put them out: which nodes a file's columns are
// (every mesh node, or the rank's local nodes), how a quantity is read for
// them, and the derived field, transport and particle rows.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "driver/ResultRecord.h"
#include "driver/ResultSource.h"

namespace tarrow::driver {

// A write that failed: file, what was written and why.
struct WriterFailure {
  std::string file, object, call, detail;
  std::string Message() const;
};

// A series the writers derive from finite solver values that is not finite
// itself (a conductivity of 1e308 times a finite field): written, it would be
// an infinite result of a run that ends as if it had succeeded.
struct ResultNotFinite {
  std::string quantity;
  double time = 0.0;
  int node = 0;  // 1-based mesh node
  std::string Message() const;
};

constexpr double kJoulesToEv = 1.0 / keDurava;

// The columns of one file: node k is mesh node k (serial files, from the
// full-length copies) or local node k of the rank (per-rank files, from the
// rank's own slots through the resolved (slot, position)).
class Columns {
 public:
  static Columns Serial(std::size_t nodeCount) { return Columns(nodeCount); }
  static Columns PerRank(const ResultRecord& r) { return Columns(r); }

  std::size_t size() const { return n_; }
  int Global(std::size_t k) const { return local_ ? (*local_)[k] : static_cast<int>(k); }
  // The quantity at every column; 0 where its owner holds nothing yet, NaN
  // for a local node the rank holds no value of.
  void Read(const NodeVector* v, std::vector<double>& out) const;
  // A per-node table indexed by mesh node (0 past its end).
  void ReadTable(const std::vector<double>* table, std::vector<double>& out) const;

 private:
  explicit Columns(std::size_t n) : n_(n) {}
  explicit Columns(const ResultRecord& r)
      : n_(r.localNodes.size()), local_(&r.localNodes), slots_(&r.localNodeSlots) {}
  std::size_t n_ = 0;
  const std::vector<int>* local_ = nullptr;
  const std::vector<std::pair<int, int>>* slots_ = nullptr;
};

// Marker values as integers: truncated toward zero; -1 where there is no
// number (a value the rank does not hold).
int MarkerValue(double v);

// Throws ResultNotFinite for the first column where `derived` is not finite
// while every one of `inputs` is: a value the rank does not hold (NaN in its
// inputs) or a solver value the field checks name already is not blamed here.
void RequireFinite(const char* quantity, const std::vector<double>& derived,
                   std::initializer_list<const std::vector<double>*> inputs, const Columns& c, double time);

// The fourteen field series in writing order (ArcNode last as an integer).
struct FieldRows {
  static constexpr std::array<const char*, 13> kNames{"Potential", "Ex", "Ey", "Ez", "Bx", "By", "Bz",
                                                      "Jx", "Jy", "Jz", "Sigma", "EnergyDens", "DuravaDens"};
  std::array<std::vector<double>, 13> real;
  std::vector<int> arcNode;
};
// Throws ResultNotFinite for a derived series (J, energy and charge density)
// that overflowed from finite inputs.
void GatherField(const ResultSource& s, const Columns& c, FieldRows& rows);

// The eight transport series in writing order. Advances the dose totals by
// value times the field time since the previous output. Throws
// ResultNotFinite for a total, flux sum or charge mean that overflowed.
struct TransportRows {
  static constexpr std::array<const char*, 8> kNames{"IDose", "NonIDose", "LET", "TotalIDose",
                                                     "TotalNonIDose", "TotalLET", "FluxDens", "Transport"};
  std::array<std::vector<double>, 8> real;
};
void GatherTransport(ResultRecord& r, const ResultSource& s, const Columns& c, TransportRows& rows);

// The field time the dose totals advance by at this output: since the
// previous output, since the start for the first, the current step after a
// time reset. Records this output's time.
double DoseInterval(ResultRecord& r, const ResultSource& s);

// Per mesh node: the boundary of the last boundary element (table order)
// holding it, or -1; the body of the last volume element holding it (or of
// `nodeLastElement`'s element), or -1; that body's material, or -1.
struct NodeDescription {
  std::vector<int> boundary, body, material;
};
NodeDescription DescribeNodes(const ResultSource& s, const Columns& c);

// "/Mesh/Elements" rows: node count, node numbers (through `local` when
// given), zeros up to the width, which is 1 + the largest node count.
std::vector<int> ElementRows(const Rows& elements, const std::vector<int>* elementList,
                             const std::unordered_map<int, int>* local, std::size_t& width);

// The series of particle-in-cell moment set `set`: density, px, py, pz and
// temperature in eV, in that order; throws ResultNotFinite for a temperature
// whose eV value overflows.
void GatherMoments(const ResultSource& s, const Columns& c, int set, std::array<std::vector<double>, 5>& rows);

// Whether the vector list holds set k.
inline const NodeVector* SetOf(const NodeVectors* v, int k) {
  return v && k < static_cast<int>(v->size()) ? &(*v)[k] : nullptr;
}

}  // namespace tarrow::driver
