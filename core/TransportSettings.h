// The particle transport's settings that the case reader writes; plain data,
// so that the reader sets them without the transport control class (hence in core/).
#pragma once

namespace tarrow {

struct TransportSettings {
  bool dosePerBody = false;
  bool quantitiesPerBody = false;
};

}  // namespace tarrow
