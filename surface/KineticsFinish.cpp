// The end of a run with library reactors: the library closed and its
// messages listed.
#include <Zyketics.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <vector>

#include "surface/SurfaceKinetics.h"

namespace tarrow {

void SurfaceKinetics::GetErrorMessages(std::ostream& out) {
  int i = 0;
  // The library may move the number on; the next one follows the number it left.
  while (const char* message = ZykGetErrorMessages(&i)) {
    out << message << '\n';
    i = i + 1;
  }
  if (i == 0) out << "No Errors Encountered\n";
}

void SurfaceKinetics::PyrolanFinish(std::ostream& out, bool controlRank) {
  ZykFinish();
  if (!controlRank) return;
  out << "Print error stack in PYROLAN:\n";
  GetErrorMessages(out);
  ZykEraseErrorMessages();
  out << std::endl;
}

namespace {

void CopyNodes(std::vector<std::vector<double>>& to, const std::vector<std::vector<double>>& from, std::size_t n) {
  for (std::size_t k = 0; k < to.size() && k < from.size(); ++k) {
    const std::size_t m = std::min({n, to[k].size(), from[k].size()});
    std::copy(from[k].begin(), from[k].begin() + static_cast<std::ptrdiff_t>(m), to[k].begin());
  }
}

}  // namespace

void SurfaceKinetics::PlasmaForPyrolan(const std::vector<std::vector<double>>& nodeDensity,
                                       const std::vector<std::vector<double>>& nodeTemperature, std::size_t n) {
  if (n == 0 || densityOutBuffers.empty()) return;
  CopyNodes(densityOutBuffers, nodeDensity, n);
  CopyNodes(temperatureOutBuffers, nodeTemperature, n);
}

}  // namespace tarrow
