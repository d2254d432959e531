// The end of a run with library reactors: the library closed and its
// messages listed.
#include <Zyketics.h>

#include <ostream>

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

}  // namespace tarrow
