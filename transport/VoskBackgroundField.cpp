#include "transport/VoskBackgroundField.h"

#include "transport/OctTree.h"
#include "transport/VoskRunAction.h"

void VoskBackgroundField::GetFieldValue(const G4double point[4], G4double* field) const {
  for (int k = 0; k < 6; ++k) field[k] = 0.0;
  const double x = point[0] * 0.001, y = point[1] * 0.001, z = point[2] * 0.001;
  if (!fRunAction->DomainCheck(x, y, z)) return;
  const int e = fRunAction->fTree->SearchElement(x, y, z);
  if (e < 0) return;
  const std::vector<int>& nodes = fRunAction->fExtract->elementNodes[static_cast<std::size_t>(e)];
  const double n = static_cast<double>(nodes.size());
  double ex = 0.0, ey = 0.0, ez = 0.0;
  for (const int j : nodes) {
    const auto i = static_cast<std::size_t>(j - 1);
    ex += fRunAction->fNodeEx[i] / n;
    ey += fRunAction->fNodeEy[i] / n;
    ez += fRunAction->fNodeEz[i] / n;
  }
  field[3] = ex * 1e-6 / 1000.0;
  field[4] = ey * 1e-6 / 1000.0;
  field[5] = ez * 1e-6 / 1000.0;
}
