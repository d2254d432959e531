// One imported incident field: a table of frequency-domain amplitudes of E
// and H at a set of points, evaluated in the time domain at mesh nodes for a
// wave that travels along one coordinate axis at the speed of light.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mpi_wrapper/wmpi.h"

class FieldImport {
 public:
  std::string fileName;
  bool ok = true;     // false once the table cannot be read or is malformed
  std::string problem;  // why not, with the file and line
  int component = 0;  // axis 0, 1 or 2 along which the wave travels
  std::vector<double> frequencies;  // Hz, one per block
  int frequencyCount = 0;
  std::vector<double> pointX, pointY, pointZ;  // from the first block
  // Mesh node -> index of the point that supplies its field, -1 for none.
  std::vector<int> nodePoint;
  // [block][point]: the first (A) and second (B) value of each pair.
  std::vector<std::vector<double>> exA, exB, eyA, eyB, ezA, ezB;
  std::vector<std::vector<double>> hxA, hxB, hyA, hyB, hzA, hzB;
  // Which mesh set-up nodePoint was mapped for (MeshRecord::patternBuilds
  // summed); ~0 before the first mapping.
  std::uint64_t mappedMesh = ~std::uint64_t{0};

  // Reads `fileName`. A table that cannot be opened or breaks the layout
  // (see FieldImport.cpp) leaves ok false, `problem` set and the table empty,
  // so that nothing half-read is ever evaluated.
  void ImportData();

  // nodePoint for every row of `coords`: nodes outside the bounding rectangle
  // of the points in the plane across the axis get -1, the others the
  // nearest point in that plane (squared distance; of equally near points
  // the first in file order). `coords` must outlive the evaluations.
  void MapPoints(const std::vector<std::array<double, 3>>& coords, std::uint64_t meshBuild);
  // The same rows shared out over the ranks of `comm`, collective over it
  // (every rank with the same points and nodes): node j is mapped by rank
  // j mod (ranks), recorded in nodeOwner, and every rank ends with every row.
  void MapPoints(const std::vector<std::array<double, 3>>& coords, std::uint64_t meshBuild, WMPI_Handle comm);
  // The nodes last mapped, again: over the field-solver group when the job has
  // more than one process. No rows before a first mapping.
  void MapPoints();
  // Node -> the rank of the group that maps it (the last MapPoints over a group).
  std::vector<int> nodeOwner;

  // E (V/m) and H (A/m) at mesh node `row` and time t (s), evaluated
  // directly; zero at a node MapPoints has not given a point.
  std::array<double, 3> EF(double t, int row) const;
  std::array<double, 3> HF(double t, int row) const;

  // Coordinates of the mapped mesh (null before MapPoints).
  const std::vector<std::array<double, 3>>* nodeCoords = nullptr;

 private:
  std::array<double, 3> Field(double t, int row, const std::vector<std::vector<double>>* const a[3],
                              const std::vector<std::vector<double>>* const b[3]) const;
  void Fail(int line, const std::string& what);
  // nodePoint of nodes first, first + stride, ...; -1 for the others.
  void MapEvery(const std::vector<std::array<double, 3>>& coords, std::uint64_t meshBuild, std::size_t first,
                std::size_t stride);
  void Clear();
};

// The transverse axes of a wave along `axis`: y, z for x; x, z for y; x, y for z.
inline std::array<int, 2> TransverseAxes(int axis) {
  if (axis == 0) return {1, 2};
  if (axis == 1) return {0, 2};
  return {0, 1};
}
