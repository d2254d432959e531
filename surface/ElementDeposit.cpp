// Charge that one transported particle leaves on a surface element: its own
// charge less the electrons it knocks out, at the energy it keeps after
// crossing the element's potential.
#include "core/Globals.h"
#include "surface/MeshInitialize.h"
#include "surface/NumericalIntegrator.h"

double LPROPERTY::EnvT(double energy, double charge, int element) const {
  if (::kPlumeBarrier) energy -= potential * charge / 1e6;
  if (energy <= 0.0 || energy > maxEnergy) return 0.0;
  PROPERTY& p = *tarrow::MeshInitialize::kMaterialsEle.at(static_cast<std::size_t>(element));
  const double E = 1000.0 * energy;  // keV
  if (charge >= 0.0) return (1.0 + tarrow::NumericalIntegrator::PEYBaseDeform(p, E)) * charge;
  const double delta = tarrow::MeshInitialize::kSEYForm == 1 ? tarrow::NumericalIntegrator::SEYBaseDeform(p, E)
                                                     : tarrow::NumericalIntegrator::SEYBaseForm2(p, E);
  const double eta = tarrow::NumericalIntegrator::BackSBaseForm(p, E);
  return (1.0 - delta - eta) * charge;
}
