// The per-step summary rows of the particle moments: per environment the
// lowest, highest and mean element temperature (eV) and density (m^-3).
#pragma once

#include <limits>
#include <ostream>
#include <span>

namespace tarrow {

struct SummaryPart {
  // A rank without owned elements keeps the identities of min and max.
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  double sum = 0.0;
};

// This rank's part over its owned elements' values, each times `scale`.
SummaryPart SummaryOf(std::span<const double> values, double scale);

// " min max mean" with the mean over `elements` (empty elements count as
// zero), scientific with 4 significant digits.
void WriteSummaryTriple(std::ostream& out, const SummaryPart& all, double elements);

}  // namespace tarrow
