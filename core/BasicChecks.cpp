// Cross-checks of the case against the mesh files and the run file, before
// any solver is set up. The first failure is reported and ends the checks.
#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "circuit/CircuitAll.h"
#include "core/Globals.h"
#include "root/ReadNew.h"

namespace {

bool Report(const std::string& message, long long n, long long m) {
  *kGCout << message << '\n' << n << ' ' << m << '\n';
  return false;
}

bool Fail(const std::string& message) {
  *kGCout << message << '\n';
  return false;
}

}  // namespace

bool ReadNew::BasicChecks() {
  const long long boundaries = static_cast<long long>(maxBoundaryIndex) + 1;
  const long long bodies = static_cast<long long>(maxBodyIndex) + 1;
  const auto kinds = static_cast<long long>(boundaryKinds.size());

  if (kinds < boundaries)
    return Report("There are less boundaries in durava.call than what is referenced in durava.bnd:",
                  boundaries, kinds);

  if (kineticSurfaces) {
    // Ascending, so every rank and run reports the same surface.
    std::vector<int> surfaces;
    for (const auto& entry : kineticSurfaceModels) surfaces.push_back(entry.first);
    std::sort(surfaces.begin(), surfaces.end());
    for (const int s : surfaces)
      if (s >= kinds)
        return Report("Pyrolan Surface is referenced but is not present in mesh: ", s, kinds);
  }

  if (seySurfacesOn) {
    for (const auto& [s, model] : seySurfaces)
      if (s < 0 || s > boundaries) return Fail("Problem processing SEY surface for PIC");
    if (!ReadMaterials()) return Fail("Problem processing materials_defined.dat");
  }

  const struct {
    const std::vector<TimeTable>* tables;
    const char* axis;
  } vectors[] = {{&vectorBoundaryTablesX, "(x)"},
                 {&vectorBoundaryTablesY, "(y)"},
                 {&vectorBoundaryTablesZ, "(z)"}};
  for (const auto& v : vectors) {
    const auto n = static_cast<long long>(v.tables->size());
    if (n != 0 && n < boundaries)
      return Report(std::string("There are less vector ") + v.axis +
                        " boundaries in durava.call than \nwhat is referenced in durava.bnd:",
                    boundaries, n);
  }

  const auto bodyRows = static_cast<long long>(bodySources.size());
  if (bodyRows < bodies)
    return Report("There are less volumes in durava.call than what is referenced in durava.elmt:",
                  bodies, bodyRows);

  // Source numbers are 1-based with 0 for none; a material number indexes
  // its row at number - 1, so 0 has no row.
  const auto sources = static_cast<long long>(sourceKinds.size());
  const auto materialRows = static_cast<long long>(materialDefinitions.size());
  const char* const sourcesMessage =
      "There are less sources than those referenced in the volume information";
  for (const auto& row : bodySources) {
    if (!row.empty() && (row[0] < 0 || row[0] > sources))
      return Report(sourcesMessage, row[0], sources);
    if (row.size() > 1 && (row[1] < 1 || row[1] > materialRows))
      return Report("There are less materials than those referenced in the volume information",
                    row[1], materialRows);
    for (std::size_t k = 2; k < row.size(); ++k)
      if (row[k] < 0 || row[k] > sources) return Report(sourcesMessage, row[k], sources);
  }

  sourceKinds.push_back(BoundaryKind{{"NoSource", 0.0}});

  if (callFileError)
    return Fail(
        "The initial parsing of mesh files was unable to complete correctly.\n"
        "Required mesh files may be missing or have an unexpected naming convention.");

  if (picSource && !picEnabled)
    return Fail("PIC_Source is listed in durava.call, but PIC is set to FALSE in globalSim.dat");
  if (fluidSource && !fluidEnabled)
    return Fail(
        "Fluid_Source is listed in durava.call, but Fluid is set to FALSE in globalSim.dat");

  if (fluidEnabled && fluidComponentCount > 0) {
    static const char* const kListNames[5] = {" temperature", " density", " VX", " VY", " VZ"};
    static const std::vector<std::array<int, 6>> kNoRows;
    static const std::vector<double> kNoValues;
    static const std::vector<std::array<double, 2>> kNoMaterials;
    for (int c = 0; c < fluidComponentCount; ++c) {
      const auto cu = static_cast<std::size_t>(c);
      const auto& rows = cu < fluidBodies.size() ? fluidBodies[cu] : kNoRows;
      const auto n = static_cast<long long>(rows.size());
      if (n < bodies)
        return Report(
            "There are less fluid volumes in durava.call than what is referenced in durava.elmt:",
            bodies, n);
      // Positions are 1-based: 0 would read before the start of its list.
      for (const auto& row : rows)
        for (int k = 0; k < 5; ++k) {
          const auto ku = static_cast<std::size_t>(k);
          const auto& list = ku < initialValueLists.size() ? initialValueLists[ku] : kNoValues;
          const auto size = static_cast<long long>(list.size());
          if (row[static_cast<std::size_t>(k)] < 1 || row[static_cast<std::size_t>(k)] > size)
            return Fail(std::string("Not enough fluid initial conditions:") + kListNames[k]);
        }
      const auto& fm = cu < fluidMaterials.size() ? fluidMaterials[cu] : kNoMaterials;
      if (fm.size() != materialDefinitions.size()) {
        *kGCout << "Not enough fluid material inputs:" << ' ' << fm.size() << " instead of "
                << materialDefinitions.size() << '\n';
        return false;
      }
    }
  }

  if (fluidCyclesCoupled) {
    strictCycles = false;
    if (RFChecks() == 0) return Fail("Problem in Fluid RF Modeling");
  }

  if (electronFluxBoundaries && !picEnabled)
    return Fail("Electron Flux Boundary is on but PIC is off");

  if (meshMotion) {
    if (transportCoupled)
      return Fail("Mesh Motion is not compatible with transport simulations");
    for (const int b : meshMotionBoundaries) {
      if (b < 0 || b > maxBodyIndex)
        return Fail("Mesh Motion volume selection " + std::to_string(b + 1) + " does not exist");
      for (const auto& element : volumeElements)
        if (element.size() > 1 && element.back() == b)
          meshMotionNodes.insert(element.begin(), element.end() - 1);
    }
  }

  if (esdOn && roughSurfacesOn) {
    for (const int s : roughSurfaceIndices)
      if (s < 0 || s > maxBoundaryIndex) return Fail("Roughing surface for ESD does not exist.");
  }

  if (!surfaceChargingOn) {
    if (picBarometric)
      return Fail("PIC Barometric can only be used with a coupled FEM/Surface simulation.");
    if (picNonlinear)
      return Fail("PIC Nonlinear can only be used with a coupled FEM/Surface simulation.");
  }

  if (circuitModel && !(circuit && circuit->circuitOk))
    return Fail("Error: Problem with Circuit Model");
  return true;
}
