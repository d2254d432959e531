// A root case whose top plate is a circuit boundary: the unit cube of
// RootCase.h with its faces as boundary elements, the plate's nodes fixed at
// the circuit's output.
#pragma once

#include "fem/tests/BoundaryFaces.h"
#include "fem/tests/RootCase.h"

namespace fieldtest {

// Unit cube of `edge` cells a side and conductivity sigma between a grounded
// plate (boundary 0, z = 0) and a circuit plate (boundary 1, z = 1); the
// sides are boundary 2.
inline void CircuitCase(RootCase& c, double sigma, int edge = 3) {
  c.Build(edge, [](double, double, double) { return 0; }, {{1.0, sigma}}, 0.0, 0.0);
  ReadNew& r = c.r;
  BoundaryFaces b = FacesOf(r, c.Owned());
  for (auto& face : b.faces) {
    double z = 0;
    for (int k = 0; k < 3; ++k) z += r.meshNodeCoords[static_cast<std::size_t>(face[static_cast<std::size_t>(k)])][2] / 3;
    face[3] = z < 1e-12 ? 0 : z > 1 - 1e-12 ? 1 : 2;
  }
  r.boundaryElements = b.faces;
  r.boundaryNormals = b.normals;
  r.boundaryAreas = b.areas;
  r.rankBoundaries.assign(static_cast<std::size_t>(kWorldSize), {});
  r.rankBoundaries[static_cast<std::size_t>(kMyRank)] = b.handled;
  r.maxBoundaryIndex = 2;
  r.boundaryKinds = {{{"Regular", 0.0}}, {{"Circuit", 0.0}}, {{"Null", 0.0}}};
  r.ResolveBoundaryConditions();
  r.circuitModel = true;
  r.circuitBoundaryIndex = {{1, 0}};
  r.circuitDefinitions = {{"net.cir", "V1", "v(out)", "I1", "Null", "Null", "Null"}};
  r.hasTimedBoundaries = true;
  r.dirichletTimed.clear();
  r.dirichletBoundary.clear();
  for (const int g : r.dirichletNodes) {
    const bool top = r.meshNodeCoords[static_cast<std::size_t>(g)][2] > 0.5;
    r.dirichletTimed.push_back(top ? 1.0 : 0.0);
    r.dirichletBoundary.push_back(top ? 1 : 0);
  }
}

}  // namespace fieldtest
