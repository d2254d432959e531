// Element volumes, triangle areas and element centres of the mesh record.
#include <cmath>
#include <iomanip>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "mesh/MeshRecord.h"
#include "mesh/PointOps.h"
#include "mesh/ShapeTerms.h"

using namespace point_ops;

double MeshRecord::VolTet(int a, int b, int c, int d) const {
  const auto& P = meshNodeCoords;
  const Point& pd = P[static_cast<std::size_t>(d)];
  const Point ad = Sub(P[static_cast<std::size_t>(a)], pd);
  const Point bd = Sub(P[static_cast<std::size_t>(b)], pd);
  const Point cd = Sub(P[static_cast<std::size_t>(c)], pd);
  return std::fabs(Dot(ad, Cross(bd, cd))) / 6.0;
}

double MeshRecord::VolHe8(int h0, int h1, int h2, int h3, int h4, int h5, int h6, int h7) const {
  // Four corner tetrahedra (at h4, h3, h1, h6) and the central one.
  double sum = 0.0;
  sum += VolTet(h0, h4, h5, h7);
  sum += VolTet(h0, h2, h3, h7);
  sum += VolTet(h0, h2, h5, h7);
  sum += VolTet(h0, h1, h2, h5);
  sum += VolTet(h2, h5, h6, h7);
  return sum > 0.0 ? sum : 1e-20;
}

double MeshRecord::VolBElement(int e) const {
  if (e < 0 || static_cast<std::size_t>(e) >= volumeElements.size()) {
    *kGCout << "index error in volume call" << std::endl;
    return 0.0;
  }
  const std::vector<int>& L = volumeElements[static_cast<std::size_t>(e)];
  switch (L.size() - 1) {
    case 8:
      return VolHe8(L[0], L[1], L[2], L[3], L[4], L[5], L[6], L[7]);
    case 6:
      // A hexahedron with two collapsed edges: its first and last tetrahedra
      // are flat.
      return VolHe8(L[3], L[4], L[1], L[0], L[5], L[5], L[2], L[2]);
    case 4:
    case 10:  // the corner nodes come first
      return VolTet(L[0], L[1], L[2], L[3]);
    default:
      return 0.0;
  }
}

double MeshRecord::VolElement(int e) const {
  if (e < 0 || static_cast<std::size_t>(e) >= elementVolumes.size())
    throw std::out_of_range("VolElement: element " + std::to_string(e) + " is outside the volume table of " +
                            std::to_string(elementVolumes.size()) + " elements");
  return elementVolumes[static_cast<std::size_t>(e)];
}

double MeshRecord::TriangularArea(const std::vector<double>& p0, const std::vector<double>& p1,
                                  const std::vector<double>& p2) {
  return shape_detail::HeronArea(p0.data(), p1.data(), p2.data());
}

std::vector<double> MeshRecord::ElementCenter(int element) const {
  const std::vector<int>& E = volumeElements[static_cast<std::size_t>(element)];
  std::vector<double> centre(3, 0.0);
  if (E.size() < 2) return centre;
  const std::size_t n = E.size() - 1;
  const double count = static_cast<double>(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Point& p = meshNodeCoords[static_cast<std::size_t>(E[k])];
    for (int c = 0; c < 3; ++c) centre[c] += p[c] / count;
  }
  return centre;
}
