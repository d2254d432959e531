// Surface mesh loader (ReadNew::MeshInitialize) and the program-wide surface
// tables it fills. The tables are inline, defined wherever they are used: the
// case evaluation and the field solver below the surface model read them, so
// no library above those may be the one that defines them. A solver's set-up
// takes a loader by value; tests may still fill its members by hand.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Property.h"

namespace tarrow {

class MeshInitialize {
 public:
  MeshInitialize() = default;
  // Loads the whole surface into the program-wide tables (chassis -1) or
  // chassis c >= 1 into the loader's own tables. Collective over the world:
  // every rank reads the files itself and builds the same loaders in order.
  explicit MeshInitialize(int chassis);

  int dielectricCount = 0;  // assignments whose material is not a conductor
  int nameWidth = 1;
  // A one-chassis loader's own tables; the whole-surface loader uses the statics.
  std::vector<std::vector<double>> nodes;
  std::vector<std::vector<int>> elements;  // 1-based node numbers
  std::vector<PROPERTY*> elementMaterials;
  std::vector<LPROPERTY> elementRecords;   // sized by the solver's set-up
  std::vector<PROPERTY> materials;
  std::map<int, std::vector<int>> groups;        // group number -> elements
  std::map<int, std::vector<int>> nodeElements;  // node number -> elements that use it
  std::unordered_map<int, int> nodeRenumber;
  int meshElementCount = 0;   // element lines of "mesh.dat"
  int materialLineCount = 0;  // lines of "elements_materials.dat"
  bool meshValid = false;
  bool filesOpen = true;
  bool materialsValid = false;
  // The first bad input met, naming file and line; "" when none. The three
  // switches above say which check it failed.
  std::string problem;

  void ReadSEYForm();
  void ReadMesh(int chassis);
  void ReadMesh1(int chassis);
  void CleanNodes(int chassis);
  void CleanNodes1(int chassis);
  void ReadMaterials(int chassis);
  void ReadMaterials1(int chassis);
  void ReadChassis() {}
  // Writes "baseObject.xml" from the program-wide tables (control rank).
  void WriteObj();
  // Every input opened and passed its checks, and each element has a material.
  bool ChecksPassed() const;

  // Load-time derivations of one material: the checks of the form-1 yield
  // parameters and the fit of its scale (AlphaSet does both only in form 1;
  // FitYieldScale always), the backscatter peak, and a whole update.
  void AlphaSet(PROPERTY& material);
  void FitYieldScale(PROPERTY& material);
  static void BSDSet(PROPERTY& material);
  void UpdateProperty(PROPERTY& target, PROPERTY source);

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
