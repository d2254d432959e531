#include "plasma/StepSummary.h"

#include <algorithm>
#include <iomanip>

namespace tarrow {

SummaryPart SummaryOf(std::span<const double> values, double scale) {
  SummaryPart p;
  for (double v : values) {
    const double x = v * scale;
    p.min = std::min(p.min, x), p.max = std::max(p.max, x), p.sum += x;
  }
  return p;
}

void WriteSummaryTriple(std::ostream& out, const SummaryPart& all, double elements) {
  out << std::scientific << std::setprecision(3) << " " << all.min << " " << all.max << " "
      << (elements > 0.0 ? all.sum / elements : 0.0);
}

}  // namespace tarrow
