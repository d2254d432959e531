// Surface mesh loader (ReadNew::MeshInitialize) and the program-wide surface
// tables it fills. The tables are defined beside the root object so that they
// are built right after it.
#pragma once

#include <unordered_map>
#include <vector>

#include "surface/Property.h"

namespace tarrow {

class MeshInitialize {
 public:
  static std::unordered_map<int, int> kChassis;        // element -> chassis number
  static std::vector<std::vector<double>> kMeshNodes;  // per node x, y, z
  static std::vector<std::vector<int>> kMeshElems;     // per element, 1-based node numbers
  static std::vector<PROPERTY*> kMaterialsEle;         // per element, not owning
  static std::vector<LPROPERTY> kLMaterialsEle;
  static double kTolerance;
  static int kCurrentG;
  static int kSEYForm;
};

}  // namespace tarrow
