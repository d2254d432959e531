// Cross-checks of the case against the mesh files and the run file, before
// any solver is set up. The first failure is reported and ends the checks.
#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "root/ReadNew.h"

namespace {

// The first failed check is also the block the console shows.
bool Fail(ReadNew& rn, const std::string& message) {
  *kGCout << message << '\n';
  if (rn.firstCaseError.empty()) rn.firstCaseError = message;
  return false;
}

bool Report(ReadNew& rn, const std::string& message, long long n, long long m) {
  return Fail(rn, message + '\n' + std::to_string(n) + ' ' + std::to_string(m));
}

}  // namespace

bool ReadNew::BasicChecks() {
  const long long boundaries = static_cast<long long>(maxBoundaryIndex) + 1;
  const long long bodies = static_cast<long long>(maxBodyIndex) + 1;
  const auto kinds = static_cast<long long>(boundaryKinds.size());

  // Counts from a file that was not read, or a line that was refused, would
  // only repeat the error that set the flag in other words.
  if (callFileError)
    return Fail(*this, "The case input or the mesh files have errors (named above); the case is not checked "
                "against the mesh.");

  if (kinds < boundaries)
    return Report(*this, "There are less boundaries in durava.call than what is referenced in durava.bnd:",
                  boundaries, kinds);

  if (kineticSurfaces) {
    // Ascending, so every rank and run reports the same surface.
    std::vector<int> surfaces;
    for (const auto& entry : kineticSurfaceModels) surfaces.push_back(entry.first);
    std::sort(surfaces.begin(), surfaces.end());
    for (const int s : surfaces)
      if (s >= kinds)
        return Report(*this, "Pyrolan Surface is referenced but is not present in mesh: ", s, kinds);
  }

  if (seySurfacesOn) {
    for (const auto& [s, model] : seySurfaces)
      if (s < 0 || s > boundaries) return Fail(*this, "Problem processing SEY surface for PIC");
    if (!ReadMaterials()) return Fail(*this, "Problem processing materials_defined.dat");
    for (const auto& [s, model] : seySurfaces)
      if (model < 0 || static_cast<std::size_t>(model) >= materials.size()) {
        const auto at = seySurfaceLines.find(s);
        const std::string where =
            at == seySurfaceLines.end() ? std::string("durava.call")
                                        : "durava.call line " + std::to_string(at->second.number) + ": " + at->second.text;
        return Fail(*this, "PIC_SEY_Surface material index " + std::to_string(model) + " is outside the " +
                               std::to_string(materials.size()) + " materials of materials_defined.dat (" + where + ")");
      }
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
      return Report(*this, std::string("There are less vector ") + v.axis +
                        " boundaries in durava.call than \nwhat is referenced in durava.bnd:",
                    boundaries, n);
  }

  const auto bodyRows = static_cast<long long>(bodySources.size());
  if (bodyRows < bodies)
    return Report(*this, "There are less volumes in durava.call than what is referenced in durava.elmt:",
                  bodies, bodyRows);

  // Source numbers are 1-based with 0 for none; a material number indexes
  // its row at number - 1, so 0 has no row.
  const auto sources = static_cast<long long>(sourceKinds.size());
  const auto materialRows = static_cast<long long>(materialDefinitions.size());
  const char* const sourcesMessage =
      "There are less sources than those referenced in the volume information";
  for (std::size_t b = 0; b < bodySources.size(); ++b) {
    const auto& row = bodySources[b];
    if (!row.empty() && (row[0] < 0 || row[0] > sources))
      return Report(*this, sourcesMessage, row[0], sources);
    if (row.size() > 1 && (row[1] < 1 || row[1] > materialRows)) {
      std::string where = "durava.call";
      if (b < bodySourceLines.size() && bodySourceLines[b].number > 0)
        where += " line " + std::to_string(bodySourceLines[b].number) + " (\"" + bodySourceLines[b].text + "\")";
      return Fail(*this, "There are less materials than those referenced in the volume information\n" +
                             std::to_string(row[1]) + ' ' + std::to_string(materialRows) + "\nBody " +
                             std::to_string(b + 1) + ", given in " + where + ", names material " +
                             std::to_string(row[1]) + "; durava.call defines " + std::to_string(materialRows) +
                             (materialRows == 1 ? " Material line" : " Material lines") + " (materials 1 to " +
                             std::to_string(materialRows) + ")");
    }
    for (std::size_t k = 2; k < row.size(); ++k)
      if (row[k] < 0 || row[k] > sources) return Report(*this, sourcesMessage, row[k], sources);
  }

  sourceKinds.push_back(BoundaryKind{{"NoSource", 0.0}});

  if (picSource && !picEnabled)
    return Fail(*this, "PIC_Source is listed in durava.call, but PIC is set to FALSE in globalSim.dat");
  if (fluidSource && !fluidEnabled)
    return Fail(*this, 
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
        return Report(*this, 
            "There are less fluid volumes in durava.call than what is referenced in durava.elmt:",
            bodies, n);
      // Positions are 1-based: 0 would read before the start of its list.
      for (const auto& row : rows)
        for (int k = 0; k < 5; ++k) {
          const auto ku = static_cast<std::size_t>(k);
          const auto& list = ku < initialValueLists.size() ? initialValueLists[ku] : kNoValues;
          const auto size = static_cast<long long>(list.size());
          if (row[static_cast<std::size_t>(k)] < 1 || row[static_cast<std::size_t>(k)] > size)
            return Fail(*this, std::string("Not enough fluid initial conditions:") + kListNames[k]);
        }
      const auto& fm = cu < fluidMaterials.size() ? fluidMaterials[cu] : kNoMaterials;
      if (fm.size() != materialDefinitions.size()) {
        return Fail(*this, "Not enough fluid material inputs: " + std::to_string(fm.size()) + " instead of " +
                               std::to_string(materialDefinitions.size()));
      }
    }
  }

  if (fluidCyclesCoupled) {
    strictCycles = false;
    if (RFChecks() == 0) return Fail(*this, "Problem in Fluid RF Modeling");
  }

  if (electronFluxBoundaries && !picEnabled)
    return Fail(*this, "Electron Flux Boundary is on but PIC is off");

  if (meshMotion) {
    if (transportCoupled)
      return Fail(*this, "Mesh Motion is not compatible with transport simulations");
    for (const int b : meshMotionBoundaries) {
      if (b < 0 || b > maxBodyIndex)
        return Fail(*this, "Mesh Motion volume selection " + std::to_string(b + 1) + " does not exist");
      for (const auto& element : volumeElements)
        if (element.size() > 1 && element.back() == b)
          meshMotionNodes.insert(element.begin(), element.end() - 1);
    }
  }

  if (esdOn && roughSurfacesOn) {
    for (const int s : roughSurfaceIndices)
      if (s < 0 || s > maxBoundaryIndex) return Fail(*this, "Roughing surface for ESD does not exist.");
  }

  if (!surfaceChargingOn) {
    if (picBarometric)
      return Fail(*this, "PIC Barometric can only be used with a coupled FEM/Surface simulation.");
    if (picNonlinear)
      return Fail(*this, "PIC Nonlinear can only be used with a coupled FEM/Surface simulation.");
  }

  const tarrow::RunStatus circuit = !circuitModel ? tarrow::RunStatus{}
                                   : circuitReady  ? circuitReady(*this)
                                                   : tarrow::RunStatus::Failed("no circuit engine was set up");
  if (!circuit.ok()) {
    const std::string heading = "Error: Problem with Circuit Model";
    Fail(*this, heading);
    // The set-up's own message, logged where it arose, completes the console's block.
    if (firstCaseError == heading) firstCaseError += "\n" + circuit.message();
    return false;
  }
  return true;
}
