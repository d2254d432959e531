#include "surface/SurfaceResultRows.h"

#include <cstddef>

#include "surface/NumericalIntegrator.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceGroup.h"

namespace tarrow {

std::vector<SurfaceResultRow> SurfaceResultRows(const SurfacePotentials& s) {
  const auto N = static_cast<std::size_t>(s.DielectricCount());
  const int M = s.ElementCount();
  const double t = s.quadrature ? s.quadrature->surfaceTime : 0.0;
  const std::vector<double>& fields = s.normalFields.at(static_cast<std::size_t>(s.fieldLevel));
  const auto at = [](const std::vector<double>& v, std::size_t r) { return r < v.size() ? v[r] : 0.0; };
  std::vector<SurfaceResultRow> rows(static_cast<std::size_t>(M));
  for (int e = 0; e < M; ++e) {
    const auto r = static_cast<std::size_t>(s.meshToSolver.at(e));
    const bool dielectric = r < N;
    const PROPERTY& m = *(dielectric ? s.dielectricMaterials.at(r) : s.conductorMaterials.at(r - N));
    const LPROPERTY& l = dielectric ? s.dielectricRecords.at(r) : s.conductorRecords.at(r - N);
    SurfaceResultRow& row = rows[static_cast<std::size_t>(e)];
    row.material = m.name;
    row.potential = s.allPotentials.at(r);
    row.field = at(fields, r);
    row.env = at(s.envFlux, r);
    row.tribo = m.TriboFunc(t);
    row.plume = l.plumeCurrent;
    row.transport = l.transportCurrent;
    row.bulk = at(s.bulkFlux, r);
    row.photo = at(s.photoFlux, r);
    row.chassis = s.ChassisOfMesh(e);
    const auto c = static_cast<std::size_t>(row.chassis - 1);
    row.chassisPotential =
        s.run.sharedMatrix && c < s.chassisPotentials.size() ? s.chassisPotentials[c] : s.chassisPotential;
    row.sey = at(s.seyFlux, r);
    row.plasma = at(s.plasmaFlux, r);
    row.pey = at(s.peyFlux, r);
    row.backs = at(s.backsFlux, r);
    row.barrier = at(s.barrierFlux, r);
  }
  return rows;
}

}  // namespace tarrow

namespace tarrow {

std::string SurfControl::PrintResults(SurfacePotentials& s) {
  if (!IsControlRank()) return "";
  std::vector<SurfaceResultRow> rows = SurfaceResultRows(s);
  if (mode == Mode::kPerChassis) {
    // Each chassis solver holds its chassis potential and its elements' fields.
    for (std::size_t e = 0; e < rows.size(); ++e) {
      const SurfacePotentials& c = chassisSolvers.at(static_cast<std::size_t>(rows[e].chassis - 1));
      const auto row = static_cast<std::size_t>(c.meshToSolver.at(chassisOrdinals.at(e)));
      rows[e].chassisPotential = c.chassisPotential;
      const std::vector<double>& fields = c.normalFields.at(static_cast<std::size_t>(c.fieldLevel));
      rows[e].field = row < fields.size() ? fields[row] : 0.0;
    }
  }
  const double t = s.quadrature ? s.quadrature->surfaceTime : 0.0;
  return textResults.Write(t, rows, s.mesh.nameWidth, s.stepTable.size());
}

}  // namespace tarrow
