// Field vectors sized to the partition, the first material update and the
// initial values of "fem_initial.dat".
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "core/CaseLine.h"
#include "core/Globals.h"
#include "core/NumberWords.h"
#include "fem/FemAll.h"
#include "fem/InitialValueFile.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

constexpr const char* kInitialFile = "fem_initial.dat";

bool Blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// The numbers of one line; false with `bad` set to the first word that is not
// a finite number.
bool Numbers(const std::string& line, std::vector<double>& out, std::string& bad) {
  out.clear();
  std::istringstream words(line);
  std::string w;
  while (words >> w) {
    double v = 0.0;
    if (!ParseNumber(w, v)) {
      bad = w;
      return false;
    }
    out.push_back(v);
  }
  return true;
}

void Shape(FieldSet& set, std::size_t count, const init_parvector* layout) {
  set.assign(count, parvector<double>{});
  if (layout)
    for (auto& v : set) v.resize(*layout, 0.0);
}

}  // namespace

std::string ReadInitialValues(std::istream& in, bool shortLayout, std::size_t nodeCount,
                              const std::function<void(std::size_t, double, const std::array<double, 3>&)>& take) {
  const std::size_t width = shortLayout ? 4 : 7;
  const char* layout = shortLayout ? "potential Ex Ey Ez (ELMER_OUT is set in globalSim.dat)"
                                   : "x y z potential Ex Ey Ez (ELMER_OUT is not set in globalSim.dat)";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (in.bad()) return std::string("Error reading ") + kInitialFile + ": the file could not be read to its end";
  while (!lines.empty() && Blank(lines.back())) lines.pop_back();
  std::ostringstream m;
  if (lines.size() != nodeCount) {
    m << "Error in " << kInitialFile << ": " << lines.size() << " lines for " << nodeCount
      << " mesh nodes (one line per node, in node order)";
    return m.str();
  }
  std::vector<double> v;
  std::string bad;
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t n = 0; n < lines.size(); ++n) {
      if (!Numbers(lines[n], v, bad)) {
        m << "Error in " << kInitialFile << ", line " << n + 1 << ": \"" << bad << "\" is not a finite number";
        return m.str();
      }
      if (v.size() != width) {
        m << "Error in " << kInitialFile << ", line " << n + 1 << ": " << v.size() << " numbers where the layout "
          << layout << " has " << width;
        return m.str();
      }
      if (pass == 1) take(n, v[width - 4], {v[width - 3], v[width - 2], v[width - 1]});
    }
  return {};
}

void FemAll::GeneralInitialMatrices() {
  if (kGCout) *kGCout << "vuzUvoriz::InitialMatrices()\n";
  InitialMatrices();
}

void FemAll::ShapeFields() {
  ReadNew& rn = Root();
  const auto me = static_cast<std::size_t>(kMyRank);
  const std::vector<int>& owned = rn.rankNodes.at(me);
  globalNodeCount = rn.meshNodeCoords.size();
  ownedNodeCount = owned.size();
  fixedNodeCount = rn.dirichletNodes.size();
  elementCount = rn.volumeElements.size();
  const init_parvector& nodes = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  const init_parvector& elements = rn.layouts.at(static_cast<std::size_t>(rn.auxLayout));

  Shape(eField, 3, &nodes);
  Shape(eFieldOld, 3, &nodes);
  // The full-wave solve writes A whatever drives the steps.
  const bool vectorPotential = rn.fullWave;
  Shape(aField, 3, vectorPotential ? &nodes : nullptr);
  Shape(aFieldOld, 3, vectorPotential ? &nodes : nullptr);
  Shape(aFieldOlder, 3, vectorPotential ? &nodes : nullptr);
  if (moverFieldSet) {
    Shape(eFieldMover, 3, &nodes);
    Shape(eFieldMoverOld, 3, &nodes);
  }
  // The coupled E-field system reads the mover's couplings along the rows.
  if (rn.ecsimBackgroundModel)
    speciesMomentSets.Shape(rn);
  else
    speciesMomentSets.values.clear();
  // Without a background field the scalar couplings, one vector per node
  // pair of the largest element, zero until the first deposit.
  std::size_t maxNodes = 0;
  if (rn.ecsimModel && !rn.ecsimBackgroundModel)
    for (const auto& row : rn.volumeElements) maxNodes = std::max(maxNodes, row.size() - 1);
  Shape(speciesMoments, maxNodes * maxNodes, maxNodes ? &elements : nullptr);
  Shape(bField, 3, &nodes);
  Shape(bFieldOld, 3, &nodes);
  if (rn.mappedBFields && !rn.mappedBFieldRows.empty()) {
    for (std::size_t t = 0; t < owned.size(); ++t) {
      const auto g = static_cast<std::size_t>(owned[t]);
      if (g >= rn.mappedBFieldRows.size()) continue;
      for (std::size_t c = 0; c < 3; ++c) bField[c].slots[me][t] += rn.mappedBFieldRows[g][c];
    }
    for (auto& b : bField) rn.SendRecv(b);
  }
  potential.resize(nodes, 0.0);
  potentialOld.resize(nodes, 0.0);
  nodalWork.resize(nodes, 0.0);
  solutionVector.resize(nodes, 0.0);
  divE.resize(nodes, 0.0);
  divEOld.resize(nodes, 0.0);
  if (kMyRank == kMPIControl) {
    potential.fullValues.assign(globalNodeCount, 0.0);
    potentialOld.fullValues.assign(globalNodeCount, 0.0);
  }
  Shape(gradPotential, 4, &nodes);
  Shape(gradPotentialOld, 4, &nodes);
  if (rn.picBarometric)
    for (auto& v : barometricTerms) v.resize(nodes, 0.0);
  if (rn.picNonlinear)
    for (auto& v : nonlinearTerms) v.resize(nodes, 0.0);
  sigma.resize(nodes, 0.0);
  sigmaAux.resize(nodes, 0.0);
  arcNode.resize(nodes, 0.0);
  elementSigma.resize(elements, 0.0);
  elementPermittivity.resize(elements, 0.0);
}

void FemAll::InitialMatrices() {
  ReadNew& rn = Root();
  const auto me = static_cast<std::size_t>(kMyRank);
  const std::vector<int>& owned = rn.rankNodes.at(me);
  ShapeFields();
  UpdateConductivity();
  UpdatePerm();
  if (rn.fluidConductivity) UpdateConductivity2();

  // A directory or a pipe of that name must not block the run or feed it without end.
  std::ifstream file;
  const FileOpen kind = OpenRegularStream(kInitialFile, file);
  if (kind != FileOpen::kRead && kind != FileOpen::kMissing)
    status.Fail(std::string("Error opening ") + kInitialFile + ": it " + FileOpenProblem(kind));
  if (file.is_open()) {
    const std::string rule(37, '*');
    *kGCout << rule << "\nFEM: Initial Value Problem\n" << rule << "\n";
    initialValues = true;
    // Every rank reads the whole file and keeps its own nodes.
    std::vector<int> position(globalNodeCount, -1);
    for (std::size_t t = 0; t < owned.size(); ++t) position[static_cast<std::size_t>(owned[t])] = static_cast<int>(t);
    const std::string problem =
        ReadInitialValues(file, kElmerOut, globalNodeCount, [&](std::size_t n, double phi, const std::array<double, 3>& e) {
          const int t = position[n];
          if (t < 0) return;
          potential.slots[me][static_cast<std::size_t>(t)] = phi;
          for (std::size_t c = 0; c < 3; ++c) eField[c].slots[me][static_cast<std::size_t>(t)] = e[c];
        });
    status.Fail(problem);
    InitValueParse();
  }
  rn.PrintVolumeInformation();
}

void FemAll::InitValueParse() {
  ReadNew& rn = Root();
  if (rn.fullWave) return InitialVectorPotential();
  rn.SendRecv(potential);
  for (auto& e : eField) rn.SendRecv(e);
}

}  // namespace tarrow
