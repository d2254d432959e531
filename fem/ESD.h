// Discharge-path member of the root object (ReadNew::ESD).
#pragma once

namespace tarrow {

class ESD {
 public:
  void ESDFirst() {}
};

}  // namespace tarrow
