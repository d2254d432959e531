// The surface mesh loader's steps and its node and triangle readers. Every
// problem is logged (the fixed message, then where it was met) and recorded
// in the loader's switches, which the solver set-up turns into one stop of
// every rank.
#include <cmath>
#include <fstream>
#include <ostream>
#include <string>

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/LoaderText.h"
#include "surface/MeshInitialize.h"

namespace tarrow {

namespace {

using loader::At;
using loader::Integer;
using loader::NextLine;
using loader::Number;
using loader::Tokens;

const char* const kRule = "*************************************";

void Barrier() { WMPI_Barrier(WMPI_COMM_WORLD); }

// The mesh loader's record of a failed mesh check: the fixed message, then
// the place; the first such place is kept as the loader's problem.
void MeshError(MeshInitialize& m, const char* message, const std::string& where) {
  *kGCout << message << '\n' << where << '\n';
  // Sticks for the rest of the load: ReadMesh and CleanNodes raise meshValid once nodes.dat is
  // open, before their checks, and nothing after those checks raises it again.
  m.meshValid = false;
  if (m.problem.empty()) m.problem = where;
}

// A node line's coordinates, snapped to the mesh tolerance; "" or the problem.
std::string NodeCoordinates(const std::vector<std::string>& t, std::vector<double>& xyz) {
  // t[0] is the node number and t[1] to t[3] the coordinates. Callers must test the returned text
  // before they use xyz, which is only partly filled when a later coordinate fails.
  if (t.size() < 4) return "a node line needs its number and x, y, z";
  xyz.assign(3, 0.0);
  // The limit below applies to v / step, so at the default 1e-5 a coordinate of 21475 is refused
  // and 21474 passes. The comparison is negated so that a NaN is refused too.
  const double step = MeshInitialize::kTolerance;
  for (int k = 0; k < 3; ++k) {
    const std::optional<double> v = Number(t[static_cast<std::size_t>(k) + 1]);
    if (!v) return "coordinate \"" + t[static_cast<std::size_t>(k) + 1] + "\" is not a number";
    // The snapping goes through a 32-bit integer.
    if (!(std::fabs(*v / step) < 2147483647.0)) return "coordinate " + t[static_cast<std::size_t>(k) + 1] +
                                                          " is too large for the mesh tolerance";
    xyz[static_cast<std::size_t>(k)] = ScaleOff(*v, step);
  }
  return "";
}

// Takes the 0-based element index over the whole of mesh.dat. It uses find because operator[]
// would insert missing elements, and ReadMesh compares kChassis.size() with the element count. The
// 0 for an unlisted element matches no chassis loader, as those start at 1.
int ChassisOf(int element) {
  const auto it = MeshInitialize::kChassis.find(element);
  return it == MeshInitialize::kChassis.end() ? 0 : it->second;
}

}  // namespace

MeshInitialize::MeshInitialize(int chassis) {
  std::ostream& log = *kGCout;
  log << kRule << '\n' << "Starting Surface Charging Simulation" << '\n' << kRule << '\n' << '\n';
  log << "mesh_initialize::ReadSEYForm()" << '\n';
  ReadSEYForm();
  Barrier();
  log << "mesh_initialize:ReadMesh()" << '\n';
  if (chassis == -1)
    ReadMesh(chassis);
  else
    ReadMesh1(chassis);
  // A rank that left here alone would keep the others waiting at the next barrier, so all ranks
  // must reach the same verdict from the same files.
  if (!meshValid) return;
  Barrier();
  log << "mesh_initialize::ReadMaterials()" << '\n';
  if (chassis == -1)
    ReadMaterials(chassis);
  else
    ReadMaterials1(chassis);
  Barrier();
  // No newline here, so that the NOCL note below can land on the same log line; the line is ended
  // after it.
  log << "mesh_initialize::ReadChassis()";
  Barrier();
  // The export is made only of a surface that passed every check.
  if (kObjCast && ChecksPassed()) WriteObj();
  Barrier();
  std::istringstream limits;
  bool present = false;
  if (const std::string problem = loader::OpenOptional(limits, "duravaLimit.dat", present); !problem.empty()) {
    log << "Error: " << problem << '\n';
    filesOpen = false;
  }
  std::string first;
  // Only the first line is searched. The limit is only ever switched off here, so without NOCL it
  // stays as it was.
  if (present && std::getline(limits, first) && first.find("NOCL") != std::string::npos) {
    loader::ConductivityLimit() = false;
    log << " (NOCL: On)";
  }
  log << '\n' << '\n';
  Barrier();
}

bool MeshInitialize::ChecksPassed() const {
  // Both counts cover the whole files, even for a one-chassis loader, because ReadMesh counts an
  // element line before it filters by chassis.
  if (!filesOpen || !meshValid || !materialsValid || meshElementCount != materialLineCount) return false;
  // The whole-surface loader fills kMeshElems and leaves its own elements empty, which selects the
  // static table. A chassis loader without elements has already failed on meshValid.
  for (const PROPERTY* p : elements.empty() ? kMaterialsEle : elementMaterials)
    if (!p) return false;
  return true;
}

void MeshInitialize::ReadSEYForm() {
  std::istringstream in;
  if (const FileOpen opened = OpenCaseStream("environments.dat", in); opened != FileOpen::kRead) {
    *kGCout << "Error opening environments.dat";
    if (opened != FileOpen::kMissing) *kGCout << ": it " << FileOpenProblem(opened);
    *kGCout << '\n';
    filesOpen = false;
    return;
  }
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> t = Tokens(line);
  // A missing or unreadable form leaves kSEYForm as it was; the solver's
  // set-up refuses a form other than 1 to 3, naming this line.
  if (t.size() >= 2)
    if (const std::optional<int> v = Integer(t[1])) kSEYForm = *v;
}

// ReadMesh picks the tables from the chassis number, so both names share one body.
void MeshInitialize::ReadMesh1(int chassis) { ReadMesh(chassis); }
void MeshInitialize::CleanNodes1(int chassis) { CleanNodes(chassis); }

// Nodes come first because the element range check needs the final table size. Rows are appended,
// so the tables must be empty on entry, and kChassis must already be filled: it selects a chassis
// loader's elements and bounds the whole-surface count.
void MeshInitialize::ReadMesh(int chassis) {
  std::ostream& log = *kGCout;
  const bool whole = chassis == -1;
  std::vector<std::vector<double>>& table = whole ? kMeshNodes : nodes;
  std::vector<std::vector<int>>& elems = whole ? kMeshElems : elements;
  bool renumbering = false;

  std::istringstream nodeFile;
  if (!loader::OpenInput(nodeFile, "nodes.dat", log)) {
    filesOpen = false;
  } else {
    meshValid = true;
    std::string line;
    int number = 0;
    NextLine(nodeFile, line, number);
    if (line.find("Clean True") != std::string::npos) {
      log << "mesh_initialize::CleanNodes()" << '\n';
      Barrier();
      if (whole)
        CleanNodes(chassis);
      else
        CleanNodes1(chassis);
      Barrier();
      renumbering = true;
    } else {
      NextLine(nodeFile, line, number);
      std::vector<double> xyz;
      while (NextLine(nodeFile, line, number)) {
        const std::vector<std::string> t = Tokens(line);
        if (t.empty() || !Integer(t[0])) continue;
        const std::string bad = NodeCoordinates(t, xyz);
        if (!bad.empty()) {
          MeshError(*this, "mesh initialize error: bad node line", At("nodes.dat", number) + ": " + bad);
          continue;
        }
        // Elements refer to a node by its position here, not by the number in its line: the first
        // accepted line is node 1.
        table.push_back(xyz);
      }
    }
  }

  std::istringstream meshFile;
  if (!loader::OpenInput(meshFile, "mesh.dat", log)) {
    filesOpen = false;
    return;
  }
  meshElementCount = 0;
  std::string line;
  int number = 0;
  for (int k = 0; k < 3; ++k) NextLine(meshFile, line, number);
  int e = -1;  // element index over every chassis
  while (NextLine(meshFile, line, number)) {
    const std::vector<std::string> t = Tokens(line);
    // Headings and blank lines drop out here. A line with an integer seventh token but fewer than
    // nine tokens still counts as an element and is reported below.
    if (t.size() < 7 || !Integer(t[6])) continue;
    // Advances before the chassis filter, so that it stays the key kChassis uses.
    ++e;
    ++meshElementCount;
    if (!whole && ChassisOf(e) != chassis) continue;
    std::vector<int> n(3, 0);
    bool read = t.size() >= 9;
    for (std::size_t k = 0; read && k < 3; ++k) {
      const std::optional<int> v = Integer(t[6 + k]);
      read = v.has_value();
      if (read) n[k] = *v;
    }
    if (!read) {
      MeshError(*this, "mesh initialize error: bad element line",
                At("mesh.dat", number) + ": an element line needs six labels and three node numbers");
      continue;
    }
    bool inside = true;
    for (int& v : n) {
      if (renumbering) {
        // The map is 0-based on both sides and the file 1-based: node 7 is looked up as 6, and a
        // result of 2 is stored as 3. A node without an entry becomes 0, which fails the range
        // check.
        const auto it = nodeRenumber.find(v - 1);
        v = it == nodeRenumber.end() ? 0 : it->second + 1;
      }
      inside = inside && v >= 1 && v <= static_cast<int>(table.size());
    }
    if (!inside)
      MeshError(*this, "mesh initialize error 21z",
                At("mesh.dat", number) + ": a node number is outside 1 .. " + std::to_string(table.size()));
    // Position in the table being filled; for a one-chassis loader it differs from e. An element
    // with a bad node number is stored as well, so the tables may be used only while meshValid
    // holds.
    const int index = static_cast<int>(elems.size());
    elems.push_back(n);
    for (int v : n) nodeElements[v].push_back(index);
    // With 100 chassis entries, the element of index 100 stops the reading and is reported as
    // element 101.
    if (whole && index >= static_cast<int>(kChassis.size())) {
      log << "mesh initialize error 31z" << '\n'
          << "Please ensure the number of elements " << "in elements_chassis.dat matches " << "mesh.dat" << '\n';
      meshValid = false;
      if (problem.empty())
        problem = At("mesh.dat", number) + ": element " + std::to_string(index + 1) + " has no line in elements_chassis.dat";
      break;
    }
  }
  if (elems.empty()) {
    MeshError(*this, "mesh initialize error: no element",
              whole ? std::string("mesh.dat holds no element")
                    : "mesh.dat holds no element of chassis " + std::to_string(chassis));
  }
}

// Keeps only the nodes mesh.dat uses, numbered by first use. Triangles 5 9 2 and 9 2 7 give the
// map 4->0, 8->1, 1->2, 6->3, hence four rows, and ReadMesh then stores the triangles as 1 2 3 and
// 2 3 4. Elements of every chassis take part, also for a one-chassis loader.
void MeshInitialize::CleanNodes(int chassis) {
  std::ostream& log = *kGCout;
  std::vector<std::vector<double>>& table = chassis == -1 ? kMeshNodes : nodes;
  std::string line;
  int number = 0;
  {
    std::istringstream meshFile;
    // The result can be ignored: ReadMesh opens mesh.dat again afterwards and clears filesOpen if
    // that fails.
    loader::OpenInput(meshFile, "mesh.dat", log);
    for (int k = 0; meshFile && k < 3; ++k) NextLine(meshFile, line, number);
    int next = 0;
    while (meshFile && NextLine(meshFile, line, number)) {
      const std::vector<std::string> t = Tokens(line);
      for (std::size_t k = 6; k < 9 && k < t.size(); ++k) {
        const std::optional<int> v = Integer(t[k]);
        if (!v) break;
        // next advances only for a node not met before, which keeps the new indices dense from 0.
        if (nodeRenumber.try_emplace(*v - 1, next).second) ++next;
      }
    }
  }
  // New rows are empty vectors, and the last loop takes a row that is still empty as a node
  // without coordinates.
  table.resize(nodeRenumber.size());
  std::istringstream nodeFile;
  if (!loader::OpenInput(nodeFile, "nodes.dat", log)) return;
  meshValid = true;
  number = 0;
  NextLine(nodeFile, line, number);
  NextLine(nodeFile, line, number);
  int k = 0;
  std::vector<double> xyz;
  while (NextLine(nodeFile, line, number)) {
    const std::vector<std::string> t = Tokens(line);
    if (t.empty() || !Integer(t[0])) continue;
    const std::string bad = NodeCoordinates(t, xyz);
    const auto it = nodeRenumber.find(k);
    if (!bad.empty()) {
      MeshError(*this, "mesh initialize error: bad node line", At("nodes.dat", number) + ": " + bad);
    } else if (it != nodeRenumber.end()) {
      if (it->second < static_cast<int>(table.size()))
        table[static_cast<std::size_t>(it->second)] = xyz;
      else
        MeshError(*this, "mesh initialize error 23f", At("nodes.dat", number) + ": the cleaned node index is beyond the node table");
    }
    // Counts unused and bad node lines too; otherwise every later node would be looked up under
    // the wrong old index.
    ++k;
  }
  // A node that mesh.dat names but nodes.dat lacks got an index and no
  // coordinates; it must not be read as a point.
  for (const auto& [old, i] : nodeRenumber) {
    if (table[static_cast<std::size_t>(i)].empty()) {
      MeshError(*this, "mesh initialize error 23f",
                "mesh.dat names node " + std::to_string(old + 1) + ", which nodes.dat does not hold (" +
                    std::to_string(k) + " node lines)");
      break;
    }
  }
}

}  // namespace tarrow
