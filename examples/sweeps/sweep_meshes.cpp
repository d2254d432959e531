// Writes the three test meshes of the verification sweeps (durava1 to durava3,
// 30, 60 and 90 divisions per side) into the directory given, or into the
// working directory.
#include <iostream>
#include <string>

#include "fem/TestMeshFiles.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: sweep_meshes [directory]\n";
    return 2;
  }
  const std::string dir = argc == 2 ? argv[1] : "";
  const int divisions[] = {30, 60, 90};
  for (int mesh = 1; mesh <= 3; ++mesh) {
    std::string error;
    if (!tarrow::sweeps::WriteTestMesh(dir, divisions[mesh - 1], mesh, error)) {
      std::cerr << "sweep_meshes: " << error << "\n";
      return 1;
    }
  }
  return 0;
}
