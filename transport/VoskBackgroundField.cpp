#include "transport/VoskBackgroundField.h"

#include "transport/OctTree.h"
#include "transport/VoskRunAction.h"

void VoskBackgroundField::GetFieldValue(const G4double point[4], G4double* field) const {
  for (int k = 0; k < 6; ++k) field[k] = 0.0;
  const double x = point[0] * 0.001, y = point[1] * 0.001, z = point[2] * 0.001;
  if (!fRunAction->DomainCheck(x, y, z)) return;
  const int e = fRunAction->fTree->SearchElement(x, y, z);
  if (e < 0) return;
  const auto k = static_cast<std::size_t>(e);
  const std::vector<std::vector<int>>& elementNodes = fRunAction->fExtract->elementNodes;
  if (fMeans.size() != elementNodes.size()) fMeans.assign(elementNodes.size(), {});
  ElementMean& m = fMeans[k];
  if (m.map != fRunAction->NodeFieldMap()) {
    const std::vector<int>& nodes = elementNodes[k];
    const double n = static_cast<double>(nodes.size());
    double ex = 0.0, ey = 0.0, ez = 0.0;
    for (const int j : nodes) {
      const std::array<double, 3>& f = fRunAction->fNodeField[static_cast<std::size_t>(j - 1)];
      ex += f[0] / n;
      ey += f[1] / n;
      ez += f[2] / n;
    }
    m.e = {ex, ey, ez};
    m.map = fRunAction->NodeFieldMap();
  }
  field[3] = m.e[0] * 1e-6 / 1000.0;
  field[4] = m.e[1] * 1e-6 / 1000.0;
  field[5] = m.e[2] * 1e-6 / 1000.0;
}
