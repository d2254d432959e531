// The per-step hand-back of the transport's tallies: blocks of the master
// macro, sums over the processes, the time-step control factor, the
// averaged-body charge, the result accessors and "duravaSum.dat".
#pragma once

#include <cstdint>
#include <istream>
#include <unordered_set>
#include <string>
#include <vector>

#include "transport/IndexSet.h"
#include "transport/TransportRecord.h"

namespace handback {

// The next block of the master macro: every line up to and including the
// first one holding "/run/beamOn", then the next two lines as read (empty
// when the file ends). False when nothing was left to read.
bool ReadRunBlock(std::istream& in, std::vector<std::string>& block);

// The factor of the first control step at or after `step`; beyond the last
// control step the last factor holds. 1 without controls.
double TimestepFactor(const std::vector<std::int32_t>& steps, const std::vector<double>& factors, int step);

// v[i], 0 for an index outside v.
double ValueAt(const std::vector<double>& v, long i);

// (table, bin, node): one bin of a flux table; (node, -1, -1): the node's
// total over the tables and bins. 0 with the flux evaluation off or outside
// the tables.
double FluxDens(const TransportRecord& r, bool evaluateFlux, int a, int b, int c);

// The element-wise sum over every process (every process transports its
// share of the particles), in place on each.
void VectorAll(std::vector<double>& v);

// One tally of a hand-back: this process's entries, non-zero at most at
// `held`, and the result array that takes their sum over the processes.
struct HeldTally {
  const std::vector<double>* from = nullptr;
  std::vector<double>* to = nullptr;
  const std::vector<int>* held = nullptr;
};

// The hand-back's sums over the processes, in one exchange for every tally:
// each process sends the non-zero entries among its held ones, and each sum
// is formed in process order (identical on every process). A tally whose
// entries would outweigh a dense sum is summed densely. Between steps it
// keeps which entries of each result array it wrote, so that the next
// hand-back clears only those: a step costs what the run touched, not the
// mesh. The tallies must come in the same order at every call.
class HeldSums {
 public:
  void Sum(const std::vector<HeldTally>& tallies);
  // The hand-back wrote entry i of tally t after the sum (it is cleared next time).
  void Wrote(std::size_t t, std::size_t i);
  // Tally t's result times f, at the entries the sum wrote.
  void Scale(std::size_t t, double f);

 private:
  struct Written {
    transport::IndexSet at;
    bool whole = true;  // unknown entries: the next clear fills the array
  };
  void Clear(std::size_t t, std::vector<double>& to, std::size_t n);
  std::vector<Written> written_;
  std::vector<std::vector<double>*> results_;
  std::vector<int> counts_, allCounts_;
  std::vector<unsigned char> sparse_;
  static constexpr std::size_t kEntryBytes = sizeof(double) + sizeof(std::int32_t);
  std::vector<unsigned char> send_, receive_;
};

// One coupled averaged body: its deposit spread evenly over its elements.
struct AveragedBody {
  double volume = 0;            // m3
  double sourceFactor = 1;      // the body's time table at the current time, 1 without one
  double scorerTotal = 0;       // the latest "Durava_auto_tabular" total of its scorer
  bool knownScorer = false;     // the scorer is in the accumulated table
  const std::unordered_set<int>* elements = nullptr;
};
// Sets the body's elements to the uniform charge density; false (and
// nothing changed) when its scorer is unknown.
bool SpreadAveragedBody(const AveragedBody& b, double dt, std::vector<double>& duravaDens);

// The element charges, one per line in the default format, written through a
// temporary file so that a failed write leaves no partial file. False when the
// file cannot be written.
bool WriteDuravaSums(const std::string& path, const std::vector<double>& sums);

}  // namespace handback
