// A surface mesh of its own for a solver under test: node and element tables
// (1-based node numbers), one material per element, records, all bound to
// the solver's table pointers.
#pragma once

#include <array>
#include <vector>

#include "core/Property.h"
#include "surface/SurfacePotentials.h"

namespace surfacetest {

struct SurfaceMesh {
  std::vector<std::vector<double>> nodes;
  std::vector<std::vector<int>> elements;
  std::vector<PROPERTY*> materials;
  std::vector<LPROPERTY> records;
  PROPERTY dielectric;

  SurfaceMesh() {
    dielectric.dielectricConstant = 2.0;
    dielectric.thickness = 1e-4;
  }
  // One triangle, its normal by the right-hand rule over a, b, c.
  void Triangle(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c,
                PROPERTY* material = nullptr) {
    const int first = static_cast<int>(nodes.size()) + 1;
    for (const auto& p : {a, b, c}) nodes.push_back({p[0], p[1], p[2]});
    elements.push_back({first, first + 1, first + 2});
    materials.push_back(material ? material : &dielectric);
  }
  // The square [x0, x1] x [y0, y1] at height z as two triangles facing +z
  // (or -z when `down`).
  void Square(double x0, double x1, double y0, double y1, double z, bool down = false) {
    if (!down) {
      Triangle({x0, y0, z}, {x1, y0, z}, {x1, y1, z});
      Triangle({x0, y0, z}, {x1, y1, z}, {x0, y1, z});
    } else {
      Triangle({x0, y0, z}, {x1, y1, z}, {x1, y0, z});
      Triangle({x0, y0, z}, {x0, y1, z}, {x1, y1, z});
    }
  }
  void Bind(tarrow::SurfacePotentials& s) {
    s.nodesRef = &nodes;
    s.elementsRef = &elements;
    s.materialsRef = &materials;
    records.resize(materials.size());
    s.recordsRef = &records;
  }
};

}  // namespace surfacetest
