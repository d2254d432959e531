// Collision and reaction rates member of the root object (ReadNew::Rates).
#pragma once

namespace tarrow {

class Rates {
 public:
  void RatesFirst() {}
};

}  // namespace tarrow
