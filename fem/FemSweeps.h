// Verification-run member of the root object (ReadNew::FemSweeps): seven
// sweeps that solve three model problems with known solutions on the test
// meshes 1 to 3 and log the error of each ("Sweep Error: "). The mesh, its
// partition and the constraint lists live in the root object's shared tables.
#pragma once

#include <string>
#include <vector>

#include "core/RunStatus.h"

class ReadNew;

namespace tarrow {

namespace sweeps {
enum class Problem;
}

class FemSweeps {
 public:
  // The root object, bound by its constructor.
  ReadNew* root = nullptr;

  // Filled by the problem operations, kept until the next one. The four term
  // vectors hold one entry per (owned node, element around it, column corner)
  // in that order; the scales one per owned row, columnScale one per node.
  std::vector<double> gradYTerms;
  std::vector<double> gradXTerms;
  std::vector<double> stiffnessTerms;
  std::vector<double> massTerms;
  std::vector<double> signedRootDiagonal;
  std::vector<double> rowScale;
  std::vector<double> columnScale;

  // Why the mode stopped, the same step on every rank of the group; ok
  // while the sweeps run and after all of them succeeded.
  RunStatus status;

  // The whole mode, collective over the field-solver group: the case read,
  // then per sweep its mesh, the structure step and its problem. A rank
  // outside the group returns after the case read. The first step that fails
  // on any rank ends the mode on every rank with `status` failed; the files of
  // the earlier sweeps stay.
  void FemSweepsFirst();

  // Test meshes 1, 2 and 3 from the working directory into the mesh tables.
  void MeshParse1();
  void MeshParse2();
  void MeshParse3();
  // Partition, matrix structure and constraint lists of the mesh just read.
  void MatrixStructure1();
  // The problems; `mesh` is the test mesh, named in the output files.
  void LaplaceAssemble1(int mesh);
  void LaplaceAssemble2(int mesh);
  void MaxwellAssemble1(int mesh);
  // Heron's formula over x, y, z; 0 for a degenerate triangle.
  static double AreaFunc(std::vector<double> p, std::vector<double> q, std::vector<double> r);

  // Writers of test meshes 1 (30 divisions), 2 (60) and 3 (90) into the
  // working directory; no run mode calls them. False, with the reason in
  // `status`, when the files were not written.
  bool FemSweepsMesh();
  bool FemSweepsMesh1();
  bool FemSweepsMesh2();

 private:
  void MeshParse(int mesh);
  void Solve(sweeps::Problem problem, int mesh);
  bool WriteMesh(int divisions, int mesh);
  bool Agreed();
  int mesh_ = 0;  // the test mesh in the tables, for the messages
};

}  // namespace tarrow
