// The verification sweep mode's own work: the test meshes it writes and the
// triangle areas of its shapes (the root's side: fem/FemSweepsBinding.cpp).
#include "fem/FemSweeps.h"

#include <string>
#include <vector>

#include "fem/TestMeshFiles.h"
#include "mesh/ShapeTerms.h"

namespace tarrow {

double FemSweeps::AreaFunc(std::vector<double> p, std::vector<double> q, std::vector<double> r) {
  p.resize(3), q.resize(3), r.resize(3);
  return shape_detail::HeronArea(p.data(), q.data(), r.data());
}

bool FemSweeps::WriteMesh(int divisions, int mesh) {
  std::string error;
  if (sweeps::WriteTestMesh("", divisions, mesh, error)) return true;
  status.Fail(error);
  return false;
}

bool FemSweeps::FemSweepsMesh() { return WriteMesh(30, 1); }
bool FemSweeps::FemSweepsMesh1() { return WriteMesh(60, 2); }
bool FemSweeps::FemSweepsMesh2() { return WriteMesh(90, 3); }

}  // namespace tarrow
