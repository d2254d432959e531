// Surface mesh loader (ReadNew::MeshInitialize) and the program-wide surface
// tables it fills. The tables are inline, defined wherever they are used: the
// case evaluation and the field solver below the surface model read them, so
// no library above those may be the one that defines them.
#pragma once

#include <unordered_map>
#include <vector>

#include "surface/Property.h"

namespace tarrow {

class MeshInitialize {
 public:
  static inline std::unordered_map<int, int> kChassis;        // element -> chassis number
  static inline std::vector<std::vector<double>> kMeshNodes;  // per node x, y, z
  static inline std::vector<std::vector<int>> kMeshElems;     // per element, 1-based node numbers
  static inline std::vector<PROPERTY*> kMaterialsEle;         // per element, not owning
  static inline std::vector<LPROPERTY> kLMaterialsEle;
  static inline double kTolerance = 1e-5;
  static inline int kCurrentG = 0;
  static inline int kSEYForm = 0;
};

}  // namespace tarrow
