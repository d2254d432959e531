// Circuit co-simulation object, owned by the root object through a pointer.
#pragma once

namespace tarrow {

class CircuitAll {
 public:
  bool circuitOk = true;  // cleared when the circuit set-up fails
};

}  // namespace tarrow
