// The field solver's start from the driver: first call, keyword pass with the
// conductive sub-steps, mesh fill and the surface-boundary check.
#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

std::string LineOf(const ReadNew& rn, const char* keyword) {
  const auto it = rn.keywordLines.find(keyword);
  if (it == rn.keywordLines.end()) return "durava.call";
  std::ostringstream s;
  s << "durava.call line " << it->second.number << " (\"" << it->second.text << "\")";
  return s.str();
}

}  // namespace

ReadNew& FemAll::Root() const {
  if (!root) throw std::logic_error("field solver used without its root object");
  return *root;
}

void FemAll::FemFirst() {
  initialValues = false;
  forceFirstPass = true;
  stepCount = 0;
  dt = 1e-12;
  time = 0.0;
  status.Clear();
  // The plot and tracking files are emptied by their first line of the run.
  lineFiles_ = {};
  ReadNew& rn = Root();
  rn.rankCount = kLocalFEMRank;
  rn.group = kFEMGroup;
  rn.comm = kFEMComm;
  rn.solverComm = kFEMComm;
}

double FemAll::GeneralReadCalls() {
  ReadNew& rn = Root();
  if (kGCout) *kGCout << "vuzUvoriz::readCall()\n";
  rn.ReadCall();
  FaultPoint("field set-up", &status);
  return ConductiveSubSteps();
}

double FemAll::ConductiveSubSteps() {
  const ReadNew& rn = Root();
  subStepRatio = 1.0;
  if (!rn.conductiveScaling) return subStepRatio;
  double largest = 0.0;
  for (const MaterialRecord& row : rn.materialDefinitions) largest = std::max(largest, Fields(row).conductivity());
  if (largest > 0.0) subStepDt = 1.0 / largest;
  subStepDt = std::clamp(subStepDt, 1e-9, 1e-4);
  subStepCount = rn.conductiveSteps;
  // Without sub-steps no step would solve anything, and the run would end as
  // if it had succeeded.
  if (subStepCount < 1) {
    std::ostringstream m;
    m << "Error in " << LineOf(rn, "Conductive Scaling = True")
      << ": conductive scaling needs a \"Conductive Steps\" line with a count of at least 1";
    if (rn.keywordLines.count("Conductive Steps")) m << " (" << LineOf(rn, "Conductive Steps") << " gives " << subStepCount << ")";
    status.Fail(m.str());
    return subStepRatio;
  }
  if (!rn.intervalDt.empty()) subStepRatio = rn.intervalDt.front() / (subStepCount * subStepDt);
  return subStepRatio;
}

RunStatus FemAll::GeneralFillCalls() {
  ReadNew& rn = Root();
  if (rn.MeshFillCalls()) return {};
  *kGCout << "Please make sure durava.call is compatible with the simulation files.\nExit Failure" << std::endl;
  // The console shows the first error block of the input, not only the verdict.
  const std::string all = "Every message of the checks is in durava.out";
  return RunStatus::Failed(rn.firstCaseError.empty() ? all : rn.firstCaseError + "\n" + all);
}

RunStatus FemAll::GeneralBoundaryChecks(const std::map<int, std::vector<int>>& surfaceBoundaries) {
  const ReadNew& rn = Root();
  std::ostream& log = *kGCout;
  const std::string rule(37, '*');
  std::vector<int> listed;
  for (std::size_t j = 0; j < rn.boundaryConditions.size(); ++j) {
    if (rn.boundaryConditions[j].type != BoundaryType::kSurfDurava) continue;
    const int b = static_cast<int>(j) + 1;
    listed.push_back(b);
    if (!surfaceBoundaries.count(b)) {
      const std::string why = "Boundary " + std::to_string(b) + " has no Surface Charging correspondence";
      log << rule << "\nError in Boundary Conditions\n" << why << "\n" << rule << "\n\n";
      return RunStatus::Failed(why);
    }
  }
  if (listed.size() == surfaceBoundaries.size()) return {};
  log << rule << "\nError in Boundary Conditions\nSurfDurava Boundary Conditions: " << listed.size()
      << "\nBoundary Conditions in elements_materials.dat: " << surfaceBoundaries.size()
      << "\nThese numbers should match\n"
      << rule << "\n\nSurfDurava Boundary Conditions:";
  for (int b : listed) log << ' ' << b;
  log << "\nBoundary Conditions in elements_materials.dat:";
  for (const auto& entry : surfaceBoundaries) log << ' ' << entry.first;
  log << "\n";
  return RunStatus::Failed("SurfDurava Boundary Conditions: " + std::to_string(listed.size()) +
                           ", Boundary Conditions in elements_materials.dat: " +
                           std::to_string(surfaceBoundaries.size()) + "; these numbers should match");
}

}  // namespace tarrow
