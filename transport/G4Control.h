// Particle-transport control member of the root object (ReadNew::G4Control).
// Toolkit types stay behind this header so that the root object builds
// without the transport toolkit.
#pragma once

namespace tarrow {

class G4Control {
 public:
  bool dosePerBody = false;
  bool quantitiesPerBody = false;

  void G4First() {}
};

}  // namespace tarrow
