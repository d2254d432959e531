// The verification sweep mode: the root object's tables in, views to the
// sweep kernels, one status per step agreed by the group.
#include "fem/FieldBinding.h"
#include "fem/FemSweeps.h"
#include "fem/MaterialUpdate.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "core/Globals.h"
#include "root/ReadNew.h"
#include "fem/SweepProblems.h"
#include "fem/SweepResults.h"
#include "fem/SweepStructure.h"
#include "fem/TestMeshFiles.h"
#include "mesh/ShapeTerms.h"

namespace tarrow {

namespace {

using sweeps::Problem;

struct SweepRow {
  void (FemSweeps::*read)();
  int mesh;
  const char* message;
  void (FemSweeps::*problem)(int);
};

constexpr SweepRow kSweeps[] = {
    {&FemSweeps::MeshParse1, 1, "Starting Dirichlet Laplacian: Sweep 1", &FemSweeps::LaplaceAssemble1},
    {&FemSweeps::MeshParse2, 2, "Starting Dirichlet Laplacian: Sweep 2", &FemSweeps::LaplaceAssemble1},
    {&FemSweeps::MeshParse3, 3, "Starting Dirichlet Laplacian: Sweep 3", &FemSweeps::LaplaceAssemble1},
    {&FemSweeps::MeshParse1, 1, "Starting Dirichlet Laplacian2: Sweep 1", &FemSweeps::LaplaceAssemble2},
    {&FemSweeps::MeshParse2, 2, "Starting Dirichlet Laplacian2: Sweep 2", &FemSweeps::LaplaceAssemble2},
    {&FemSweeps::MeshParse3, 3, "Starting Dirichlet Laplacian2: Sweep 3", &FemSweeps::LaplaceAssemble2},
    {&FemSweeps::MeshParse1, 1, "Starting Dirichlet Maxwellian: Sweep 1", &FemSweeps::MaxwellAssemble1},
};

const char* ProblemName(Problem p) {
  switch (p) {
    case Problem::kLaplace: return "Dirichlet Laplacian";
    case Problem::kLaplaceTwoBody: return "Dirichlet Laplacian2";
    case Problem::kMaxwell: return "Dirichlet Maxwellian";
  }
  return "";
}

// Per element the permittivity of its body's material, and those of bodies 1
// and 2 (the halves of the test meshes); "" or what the case lacks.
std::string Permittivities(const ReadNew& rn, std::vector<double>& perElement, double& eps1, double& eps2) {
  std::vector<double> perBody;
  for (int b = 0; b <= rn.maxBodyIndex; ++b) {
    const std::string body = "body " + std::to_string(b + 1) + " of the test mesh";
    if (static_cast<std::size_t>(b) >= rn.bodySources.size() || rn.bodySources[static_cast<std::size_t>(b)].size() < 2)
      return body + " has no \"Body " + std::to_string(b + 1) + "\" line in durava.call";
    const int material = rn.bodySources[static_cast<std::size_t>(b)][1];
    const MaterialRecord* record = BodyMaterial(MaterialSourceOf(rn), b);
    if (!record)
      return body + " names material " + std::to_string(material) + ", which durava.call does not define";
    const double eps = Fields(*record).permittivity();
    if (!(eps > 0.0) || !std::isfinite(eps))
      return "material " + std::to_string(material) + " of " + body + " has permittivity " + std::to_string(eps) +
             "; it must be above 0";
    perBody.push_back(eps);
  }
  perElement.resize(rn.volumeElements.size());
  for (std::size_t e = 0; e < perElement.size(); ++e)
    perElement[e] = perBody[static_cast<std::size_t>(rn.volumeElements[e].back())];
  eps1 = perBody[0];
  eps2 = perBody.size() > 1 ? perBody[1] : eps1;
  return {};
}

std::string Missed(const char* what, int mesh, const SolveOutcome& out, const FemMatrix& part) {
  std::ostringstream m;
  m << "The " << what << " solve on test mesh " << mesh << " missed its tolerance " << part.tolerance << " (after "
    << out.iterations << " iterations, relative residual " << out.residual
    << "); raise \"MaxIter\" or loosen \"Tolerance\" in durava.call";
  return m.str();
}

}  // namespace

bool FemSweeps::Agreed() {
  status = Agree(root->comm, status);
  return status.ok();
}

void FemSweeps::FemSweepsFirst() {
  ReadNew& rn = *root;
  status.Clear();
  rn.group = kFEMGroup;
  rn.comm = kFEMComm;
  rn.rankCount = kLocalFEMRank;
  *kGCout << "vuzUvoriz::readCall()" << std::endl;
  rn.ReadCall();
  // Every collective below runs on the field-solver group.
  if (kFEMComm == WMPI_COMM_NULL) return;
  if (kLocalFEMRank < 1) {
    status.Fail("The verification sweeps need the field-solver group, which the run has not formed");
    return;
  }
  if (rn.callFileError) status.Fail("durava.call has errors (logged above); the verification sweeps did not start");
  if (!Agreed()) return;
  for (const SweepRow& s : kSweeps) {
    (this->*s.read)();
    if (!Agreed()) return;
    WMPI_Barrier(rn.comm);
    MatrixStructure1();
    if (!Agreed()) return;
    WMPI_Barrier(rn.comm);
    *kGCout << s.message << std::endl;
    (this->*s.problem)(s.mesh);
    if (!Agreed()) return;
    WMPI_Barrier(rn.comm);
  }
}

void FemSweeps::MeshParse(int mesh) {
  mesh_ = mesh;
  status.Fail(sweeps::ReadTestMesh("", mesh, *root, *kGCout));
  if (!status.ok()) root->callFileError = true;
}

void FemSweeps::MeshParse1() { MeshParse(1); }
void FemSweeps::MeshParse2() { MeshParse(2); }
void FemSweeps::MeshParse3() { MeshParse(3); }

void FemSweeps::MatrixStructure1() {
  const std::string why = sweeps::BuildSweepStructure(*root, kMyRank);
  if (!why.empty()) status.Fail("Test mesh " + std::to_string(mesh_) + ": " + why);
}

void FemSweeps::LaplaceAssemble1(int mesh) { Solve(Problem::kLaplace, mesh); }
void FemSweeps::LaplaceAssemble2(int mesh) { Solve(Problem::kLaplaceTwoBody, mesh); }
void FemSweeps::MaxwellAssemble1(int mesh) { Solve(Problem::kMaxwell, mesh); }

void FemSweeps::Solve(Problem problem, int mesh) {
  ReadNew& rn = *root;
  const sweeps::ProblemForm& form = sweeps::FormOf(problem);
  const FieldDomain fm = FieldDomainOf(rn);
  std::vector<double> eps;
  double eps1 = 1.0, eps2 = 1.0;
  if (form.perElementCoefficient) {
    if (const std::string why = Permittivities(rn, eps, eps1, eps2); !why.empty())
      status.Fail(std::string(ProblemName(problem)) + " needs permittivities: " + why);
  }
  if (!Agreed()) return;
  sweeps::SweepSystem system;
  if (const std::string why = sweeps::AssembleSweep(fm, problem, eps, *this, system); !why.empty()) {
    status.Fail(std::string(ProblemName(problem)) + " on test mesh " + std::to_string(mesh) + ": " + why);
    return;
  }
  const SolveOutcome out = sweeps::SolveSweep(rn, *this, system);
  if (!out.converged()) {
    status.Fail(Missed(ProblemName(problem), mesh, out, rn));
    return;
  }
  const std::vector<double> u = sweeps::GatherOnControl(fm, system.solution);
  if (kMyRank != kMPIControl) return;
  const sweeps::ExactSolution exact = sweeps::ExactOf(problem, eps1, eps2);
  if (form.listing) sweeps::ListNodes(std::cout, rn, u, exact);
  std::string error;
  if (!sweeps::WriteSweepFiles("", form, mesh, rn, u, exact, error)) {
    status.Fail("The " + std::string(ProblemName(problem)) + " results were not written: " + error);
    return;
  }
  std::ostringstream line;  // the default number format, whatever the log was left with
  line << "Sweep Error: " << sweeps::RelativeError(rn.meshNodeCoords, u, exact);
  *kGCout << line.str() << std::endl;
}

}  // namespace tarrow
