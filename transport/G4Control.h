// Particle-transport control member of the root object (ReadNew::G4Control).
// Toolkit types stay behind this header so that the root object builds
// without the transport toolkit.
#pragma once

#include <map>
#include <string>

#include "core/CaseInputRecord.h"
#include "transport/TransportSettings.h"

namespace tarrow {

// dosePerBody and quantitiesPerBody come with TransportSettings.
class G4Control : public TransportSettings {
 public:
  // Per 1-based body number, from the body's first averaged coupled source
  // (the mesh set-up fills them): its scoring-volume name and its time table
  // (pointing into the case's coupled-source tables).
  std::map<int, std::string> bodyScorers;
  std::map<int, const TimeTable*> bodyTimeTables;

  void G4First() {}
};

}  // namespace tarrow
