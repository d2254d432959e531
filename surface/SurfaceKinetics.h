// Surface-chemistry member of the root object (ReadNew::SurfaceKinetics).
#pragma once

namespace tarrow {

class SurfaceKinetics {
 public:
  void SurfKinFirst() {}
};

}  // namespace tarrow
