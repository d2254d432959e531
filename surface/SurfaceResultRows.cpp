#include "surface/SurfaceResultRows.h"

#include <cstddef>

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceGroup.h"

namespace tarrow {

namespace {

// The row of mesh element e at surface time t.
SurfaceResultRow RowOf(const SurfacePotentials& s, int e, double t) {
  const auto N = static_cast<std::size_t>(s.DielectricCount());
  const std::vector<double>& fields = s.normalFields.at(static_cast<std::size_t>(s.fieldLevel));
  const auto at = [](const std::vector<double>& v, std::size_t r) { return r < v.size() ? v[r] : 0.0; };
  const auto r = static_cast<std::size_t>(s.meshToSolver.at(e));
  const bool dielectric = r < N;
  const PROPERTY& m = *(dielectric ? s.dielectricMaterials.at(r) : s.conductorMaterials.at(r - N));
  const LPROPERTY& l = dielectric ? s.dielectricRecords.at(r) : s.conductorRecords.at(r - N);
  SurfaceResultRow row;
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
  return row;
}

double SurfaceTime(const SurfacePotentials& s) { return s.quadrature ? s.quadrature->surfaceTime : 0.0; }

}  // namespace

std::vector<SurfaceResultRow> SurfaceResultRows(const SurfacePotentials& s) {
  const int M = s.ElementCount();
  const double t = SurfaceTime(s);
  std::vector<SurfaceResultRow> rows(static_cast<std::size_t>(M));
  for (int e = 0; e < M; ++e) rows[static_cast<std::size_t>(e)] = RowOf(s, e, t);
  return rows;
}

std::vector<SurfaceResultRow> RankResultRows(const SurfacePotentials& s) {
  const double t = SurfaceTime(s);
  const std::vector<int>& mine = s.ownedItems;
  std::vector<SurfaceResultRow> rows(mine.size());
  // Material and chassis come from this rank's own tables.
  for (std::size_t k = 0; k < mine.size(); ++k) rows[k] = RowOf(s, mine[k], t);
  if (s.rankCount <= 1) return rows;
  constexpr std::size_t width = kRowReals.size();
  std::vector<double> buffer;
  if (IsControlRank()) {
    for (int r = 0; r < s.rankCount && static_cast<std::size_t>(r) < s.rankItems.size(); ++r) {
      const std::vector<int>& list = s.rankItems[static_cast<std::size_t>(r)];
      if (r == kMPIControl || list.empty()) continue;
      buffer.resize(list.size() * width);
      std::size_t i = 0;
      for (const int e : list) {
        const SurfaceResultRow row = RowOf(s, e, t);
        for (const auto value : kRowReals) buffer[i++] = row.*value;
      }
      WMPI_Send(buffer.data(), WMPI_Count(buffer.size(), "RankResultRows"), WMPI_DOUBLE, r, 0, s.comm);
    }
  } else if (!mine.empty()) {
    buffer.resize(mine.size() * width);
    WMPI_Recv(buffer.data(), WMPI_Count(buffer.size(), "RankResultRows"), WMPI_DOUBLE, kMPIControl, 0, s.comm,
              nullptr);
    std::size_t i = 0;
    for (SurfaceResultRow& row : rows)
      for (const auto value : kRowReals) row.*value = buffer[i++];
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
