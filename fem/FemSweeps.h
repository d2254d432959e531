// Verification-run member of the root object (ReadNew::FemSweeps).
#pragma once

namespace tarrow {

class FemSweeps {
 public:
  void FemSweepsFirst() {}
};

}  // namespace tarrow
