// Readers of the mesh files "durava.pts", "durava.elmt" and "durava.bnd" and
// the saved copies that the adaptive remeshing keeps of the first two.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Globals.h"
#include "mesh/MeshText.h"
#include "platform/files/CheckedFile.h"
#include "root/ReadNew.h"

namespace {

using tarrow::mesh::ForEachLine;
using tarrow::mesh::IsBlankLine;
using tarrow::mesh::ParseInt;
using tarrow::mesh::ParseReal;
using tarrow::mesh::SplitWords;

constexpr const char* kNodeFile = "durava.pts";
constexpr const char* kNodeCopy = "durava_orig.pts";
constexpr const char* kNodeCopyStackUp = "durava_orig_v2.pts";
constexpr const char* kElementFile = "durava.elmt";
constexpr const char* kElementCopy = "durava_orig.elmt";
constexpr const char* kElementCopyStackUp = "durava_orig_v2.elmt";
constexpr const char* kBoundaryFile = "durava.bnd";
constexpr const char* kPartialSuffix = ".partial";

// The tetrahedra of a hexahedron and of a wedge (positions in the element),
// all sharing the diagonal 2-8 (hexahedron) or 2-6 (wedge) of the file order.
constexpr int kHexTets[6][4] = {{0, 7, 1, 3}, {4, 1, 7, 5}, {4, 7, 1, 0},
                                {1, 7, 2, 3}, {5, 2, 7, 6}, {5, 7, 2, 1}};
constexpr int kWedgeTets[3][4] = {{0, 5, 1, 2}, {3, 1, 5, 4}, {3, 5, 1, 0}};

// Why a mesh file was not read, for its message.
std::string OpenError(const char* file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return std::string("Error opening ") + file + ": it does not exist";
  if (status.type() == std::filesystem::file_type::directory)
    return std::string("Error opening ") + file + ": it is a directory, not a file";
  if (status.type() != std::filesystem::file_type::regular)
    return std::string("Error opening ") + file + ": it is not a regular file but a pipe, socket or device";
  return std::string("Error opening ") + file + ": it cannot be read";
}

void LineError(ReadNew& rn, const std::string& file, std::size_t line, const std::string& problem) {
  const std::string block = "Error in " + file + ", line " + std::to_string(line) + ": " + problem;
  *kGCout << block << std::endl;
  rn.CaseError(block);
  if (rn.refusedMeshFile.empty()) rn.refusedMeshFile = file;
}

// The line that a mesh file after a refused one gets instead of its errors.
std::string NotRead(const std::string& file, const ReadNew& rn) {
  return file + " is not read: " + rn.refusedMeshFile + " has errors (named above)";
}

// Saved copies keep the original of a mesh that the remeshing overwrites.
bool RemeshingOn(const ReadNew& rn) { return rn.adaptiveMesh || (rn.femSolver && rn.surfaceChargingOn); }

// Loads the copy when the remeshing is on and it exists, else the plain file.
// Returns the name read, or "" when nothing could be read.
std::string LoadMeshFile(ReadNew& rn, const char* plain, const char* copy, bool& fromCopy,
                         std::string& bytes) {
  fromCopy = false;
  if (RemeshingOn(rn)) {
    if (tarrow::mesh::LoadFile(copy, bytes)) {
      fromCopy = true;
      return copy;
    }
    if (std::filesystem::exists(copy)) {
      // The copy is the only original left once the remeshing has run.
      *kGCout << "Error: the saved mesh " << copy << " exists but cannot be read" << std::endl;
      rn.callFileError = true;
      return "";
    }
  }
  if (tarrow::mesh::LoadFile(plain, bytes)) return plain;
  return "";
}

// Writes the copy under a temporary name; FillElements renames it after its
// barrier, so no rank opens a copy that is still being written.
void WriteCopy(ReadNew& rn, const std::string& bytes, const std::string& target) {
  const std::string partial = target + kPartialSuffix;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!bytes.empty() && bytes.back() != '\n') out.put('\n');
      out.close();
    }
    if (out) {
      rn.pendingMeshCopies.push_back(target);
      return;
    }
  }
  std::remove(partial.c_str());
  *kGCout << "Error: could not write the mesh copy " << target << std::endl;
  rn.callFileError = true;
}

void SaveCopyIfDue(ReadNew& rn, bool fromCopy, const std::string& bytes, const char* copy,
                   const char* stackUpCopy) {
  if (kMyRank != kMPIControl || !RemeshingOn(rn) || fromCopy) return;
  WriteCopy(rn, bytes, rn.adaptiveStackUp ? stackUpCopy : copy);
}

// One recognised element line of "durava.elmt".
struct ElementLine {
  int body = 0;   // 0-based
  int count = 0;  // nodes: 8, 6 or 4
  int nodes[8] = {};
};

// 0: not an element line; 1: read; -1: refused (reported).
int ReadElementLine(ReadNew& rn, const std::string& file, std::size_t number, std::string_view line,
                    int nodeCount, ElementLine& e) {
  std::string_view w[12];
  const std::size_t n = SplitWords(line, w, 12);
  if (n < 3) return 0;
  if (w[2].find("808") != std::string_view::npos) e.count = 8;
  else if (w[2].find("706") != std::string_view::npos) e.count = 6;
  else if (w[2].find("504") != std::string_view::npos) e.count = 4;
  else return 0;
  const std::size_t needed = 3 + static_cast<std::size_t>(e.count);
  if (n < needed) {
    LineError(rn, file, number, "an element of type " + std::string(w[2]) + " needs " +
                                    std::to_string(e.count) + " node numbers");
    return -1;
  }
  int id = 0;
  if (!ParseInt(w[0], id) || !ParseInt(w[1], e.body)) {
    LineError(rn, file, number, "the element identifier and body number must be integers");
    return -1;
  }
  if (e.body < 1) {
    LineError(rn, file, number, "body number " + std::to_string(e.body) + " is below 1");
    return -1;
  }
  for (int i = 0; i < e.count; ++i) {
    const std::string_view word = w[3 + static_cast<std::size_t>(i)];
    int v = 0;
    if (!ParseInt(word, v)) {
      LineError(rn, file, number, "node number '" + std::string(word) + "' is not an integer");
      return -1;
    }
    if (v < 1 || v > nodeCount) {
      LineError(rn, file, number, "node number " + std::to_string(v) + " is outside 1 to " +
                                      std::to_string(nodeCount));
      return -1;
    }
    e.nodes[i] = v - 1;
  }
  e.body -= 1;
  return 1;
}

// How read elements are stored.
struct ElementRules {
  bool splitAll = false;       // every hexahedron and wedge as tetrahedra (kTetAll)
  bool dropFlat = false;       // minimum-volume check
  double minVolume = 0.0;
  bool areas = false;          // projected areas per element
  bool partitionTets = false;  // more than one rank: hexahedra and wedges give partition tetrahedra
};

struct ElementTally {
  bool split = false;    // a hexahedron or wedge became tetrahedra
  bool dropped = false;  // a flat tetrahedron was left out
  std::size_t firstHexOrWedgeLine = 0;  // 1-based line of the first hexahedron or wedge
};

void AppendAreas(ReadNew& rn, const std::vector<int>& nodes) {
  rn.elementAreaX.push_back(rn.ElementArea(1, nodes));
  rn.elementAreaY.push_back(rn.ElementArea(2, nodes));
  rn.elementAreaZ.push_back(rn.ElementArea(3, nodes));
}

// A partition tetrahedron whose row is made once every element row is:
// rows made in between would lie among the element rows and spread them
// over three times the memory that every walk over the elements reads.
struct PendingTet {
  int nodes[4];
  int body;
  int element;
};

void StoreElement(ReadNew& rn, const ElementLine& e, int ordinal, const ElementRules& rules,
                  ElementTally& tally, std::vector<PendingTet>& pending) {
  const auto tet = [&](const int(&t)[4]) {
    return std::vector<int>{e.nodes[t[0]], e.nodes[t[1]], e.nodes[t[2]], e.nodes[t[3]], e.body};
  };
  const auto addPartitionTet = [&](const int(&t)[4], int element) {
    pending.push_back({{e.nodes[t[0]], e.nodes[t[1]], e.nodes[t[2]], e.nodes[t[3]]}, e.body, element});
  };
  const auto splitInto = [&](const auto& table, bool partition) {
    tally.split = true;
    for (const auto& t : table) {
      std::vector<int> row = tet(t);
      const int index = static_cast<int>(rn.volumeElements.size());
      if (rules.areas) AppendAreas(rn, std::vector<int>(row.begin(), row.end() - 1));
      if (partition) addPartitionTet(t, index);
      rn.volumeElements.push_back(std::move(row));
    }
  };
  const auto keepWhole = [&](const auto& table) {
    std::vector<int> row;
    row.reserve(static_cast<std::size_t>(e.count) + 1);
    row.assign(e.nodes, e.nodes + e.count);
    if (rules.areas) {
      std::vector<int> area = row;
      area.resize(8, row.back());  // a wedge measures as a hexahedron with its last node thrice
      AppendAreas(rn, area);
    }
    row.push_back(e.body);
    const int index = static_cast<int>(rn.volumeElements.size());
    rn.volumeElements.push_back(std::move(row));
    if (rules.partitionTets)
      for (const auto& t : table) addPartitionTet(t, index);
  };

  if (e.count == 8) {
    if (rules.splitAll) splitInto(kHexTets, true);
    else keepWhole(kHexTets);
  } else if (e.count == 6) {
    if (rules.splitAll) splitInto(kWedgeTets, rules.partitionTets);
    else keepWhole(kWedgeTets);
  } else {
    if (rules.dropFlat) {
      const double v = rn.VolTet(e.nodes[0], e.nodes[1], e.nodes[2], e.nodes[3]);
      if (v < rules.minVolume) {
        *kGCout << "Near zero volume element " << ordinal << " " << v << '\n'
                << "Element " << ordinal << " will not be " << "included in the simulation" << std::endl;
        tally.dropped = true;
        return;
      }
    }
    static constexpr int kSelf[4] = {0, 1, 2, 3};
    std::vector<int> row{e.nodes[0], e.nodes[1], e.nodes[2], e.nodes[3], e.body};
    if (rules.areas) AppendAreas(rn, std::vector<int>(row.begin(), row.end() - 1));
    addPartitionTet(kSelf, static_cast<int>(rn.volumeElements.size()));
    rn.volumeElements.push_back(std::move(row));
  }
}

// Reads every element line of `bytes`; returns the referenced-node marks.
std::size_t LineCount(const std::string& bytes) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
}

std::vector<char> ReadElements(ReadNew& rn, const std::string& file, const std::string& bytes,
                               const ElementRules& rules, ElementTally& tally) {
  const int nodeCount = static_cast<int>(rn.meshNodeCoords.size());
  const std::size_t lines = LineCount(bytes);
  rn.volumeElements.reserve(rn.volumeElements.size() + lines);
  rn.partitionTets.reserve(rn.partitionTets.size() + lines);
  rn.partitionTetElement.reserve(rn.partitionTetElement.size() + lines);
  std::vector<char> referenced(static_cast<std::size_t>(nodeCount), 0);
  int ordinal = 0;
  ElementLine e;
  std::vector<PendingTet> pending;
  pending.reserve(lines);
  ForEachLine(bytes, [&](std::size_t number, std::string_view line) {
    const int r = ReadElementLine(rn, file, number, line, nodeCount, e);
    if (r == 0) return;
    ++ordinal;
    if (r < 0) return;
    for (int i = 0; i < e.count; ++i) referenced[static_cast<std::size_t>(e.nodes[i])] = 1;
    rn.maxBodyIndex = std::max(rn.maxBodyIndex, e.body);
    if (e.count != 4 && tally.firstHexOrWedgeLine == 0) tally.firstHexOrWedgeLine = number;
    StoreElement(rn, e, ordinal, rules, tally, pending);
  });
  for (const PendingTet& t : pending) {
    rn.partitionTetElement[static_cast<int>(rn.partitionTets.size())] = t.element;
    rn.partitionTets.push_back({t.nodes[0], t.nodes[1], t.nodes[2], t.nodes[3], t.body});
  }
  return referenced;
}

ElementRules RulesOf(const ReadNew& rn) {
  ElementRules rules;
  rules.areas = rn.evaluateFlux || rn.kineticSurfaces;
  rules.partitionTets = kWorldSize > 1;
  return rules;
}

// The control rank names the copies once every rank has read the mesh.
void CommitCopies(ReadNew& rn) {
  if (kMyRank == kMPIControl)
    for (const std::string& target : rn.pendingMeshCopies) {
      std::error_code ec;
      std::filesystem::rename(target + kPartialSuffix, target, ec);
      if (ec) {
        *kGCout << "Error: could not write the mesh copy " << target << ": " << ec.message() << std::endl;
        rn.callFileError = true;
      }
    }
  rn.pendingMeshCopies.clear();
}

}  // namespace

void MeshRecord::FillNodes() {
  ReadNew& rn = RootOf(*this);
  std::string bytes;
  const std::string file = LoadMeshFile(rn, kNodeFile, kNodeCopy, nodesFromCopy, bytes);
  if (file.empty()) {
    *kGCout << OpenError(kNodeFile) << std::endl;
    rn.CaseError(OpenError(kNodeFile));
  } else {
    *kGCout << "Mesh nodes read from " << file << std::endl;
    SaveCopyIfDue(rn, nodesFromCopy, bytes, kNodeCopy, kNodeCopyStackUp);
    // Blank lines at the end are not nodes; every other line is one.
    std::size_t last = 0;
    ForEachLine(bytes, [&](std::size_t number, std::string_view line) {
      if (!IsBlankLine(line)) last = number;
    });
    std::string_view w[5];
    meshNodeCoords.reserve(meshNodeCoords.size() + last);
    meshNodeIds.reserve(meshNodeIds.size() + last);
    ForEachLine(bytes, [&](std::size_t number, std::string_view line) {
      if (number > last) return;
      int id = 0, second = 0;
      std::array<double, 3> x{};
      if (SplitWords(line, w, 5) < 5 || !ParseInt(w[0], id) || !ParseInt(w[1], second) ||
          !ParseReal(w[2], x[0]) || !ParseReal(w[3], x[1]) || !ParseReal(w[4], x[2])) {
        LineError(rn, file, number, "a node line holds two integers and three finite reals");
        return;
      }
      meshNodeIds.insert(static_cast<int>(meshNodeCoords.size()));
      meshNodeCoords.push_back(x);
    });
  }
  if (rn.mappedBFields && rn.mappedBFieldRows.size() != meshNodeCoords.size())
    *kGCout << "Warning: Mapped B-Field has wrong size" << std::endl;
}

void MeshRecord::FillElements() {
  ReadNew& rn = RootOf(*this);
  std::string bytes;
  const std::string file = LoadMeshFile(rn, kElementFile, kElementCopy, elementsFromCopy, bytes);
  std::vector<char> referenced;
  if (file.empty()) {
    *kGCout << OpenError(kElementFile) << std::endl;
    rn.CaseError(OpenError(kElementFile));
  } else if (meshNodeCoords.empty()) {
    // Without nodes every element line would be refused for its node numbers.
    *kGCout << file << " is not read: durava.pts gave no node" << std::endl;
  } else if (!rn.refusedMeshFile.empty()) {
    *kGCout << NotRead(file, rn) << std::endl;
  } else {
    *kGCout << "Mesh elements read from " << file << std::endl;
    SaveCopyIfDue(rn, elementsFromCopy, bytes, kElementCopy, kElementCopyStackUp);
    ElementRules rules = RulesOf(rn);
    rules.splitAll = kTetAll;
    rules.dropFlat = rn.minVolume;
    rules.minVolume = rn.minVolumeValue;
    ElementTally tally;
    referenced = ReadElements(rn, file, bytes, rules, tally);
    // The ten-node elements are built on tetrahedra and their triangle faces
    // alone: split hexahedra leave quadrilateral boundary faces whose split
    // need not match their element's.
    if (rn.quadraticBasis && tally.firstHexOrWedgeLine != 0) {
      const auto line = rn.keywordLines.find("QuadraticBasis = True");
      const std::string where = line == rn.keywordLines.end()
                                    ? std::string("durava.call")
                                    : "durava.call line " + std::to_string(line->second.number) + " (\"" +
                                          line->second.text + "\")";
      const std::string block = "Error in " + where + ": the quadratic basis takes a mesh of tetrahedra only, and " +
                                file + " line " + std::to_string(tally.firstHexOrWedgeLine) +
                                " holds a hexahedron or wedge; remove the line or mesh with tetrahedra";
      *kGCout << block << std::endl;
      rn.CaseError(block);
    }
    // A moving mesh is read again as the file stands (ReFillElements), so its
    // element numbering must be that of the file.
    if (rn.meshMotion) {
      const char* reason = rn.quadraticBasis ? "the quadratic basis adds nodes and elements"
                           : tally.split     ? "hexahedra and wedges were split into tetrahedra"
                           : tally.dropped   ? "near-zero-volume elements were left out"
                                             : nullptr;
      if (reason) {
        *kGCout << "Error: mesh motion needs the element table as durava.elmt lists it, but " << reason
                << std::endl;
        rn.callFileError = true;
      }
    }
  }
  std::size_t count = 0;
  for (char r : referenced) count += r != 0;
  if (!referenced.empty() && count != meshNodeCoords.size() && rn.refusedMeshFile.empty()) {
    *kGCout << "ERROR: Number of points in durava.pts does " << "not match what is referenced in durava.elmt"
            << std::endl;
    rn.callFileError = true;
  }
  WMPI_Barrier(kFEMComm);
  CommitCopies(rn);
}

void MeshRecord::ReFillElements() {
  ReadNew& rn = RootOf(*this);
  std::vector<std::vector<int>> previous = std::move(volumeElements);
  std::vector<std::vector<int>> previousTets = std::move(partitionTets);
  std::unordered_map<int, int> previousTetElement = std::move(partitionTetElement);
  volumeElements.clear();
  elementAreaX.clear();
  elementAreaY.clear();
  elementAreaZ.clear();
  partitionTets.clear();
  partitionTetElement.clear();
  std::string bytes;
  if (!tarrow::mesh::LoadFile(kElementFile, bytes)) {
    *kGCout << "Error opening durava.elmt (Adapt)" << std::endl;
    rn.callFileError = true;
  } else {
    ElementTally tally;
    ReadElements(rn, kElementFile, bytes, RulesOf(rn), tally);
    // Tables keyed by element index (layers, moving bodies) stay valid only
    // if the file reproduces the table it replaces.
    if (volumeElements != previous) {
      std::size_t i = 0;
      while (i < volumeElements.size() && i < previous.size() && volumeElements[i] == previous[i]) ++i;
      *kGCout << "Error: durava.elmt read again differs from the element table in memory ("
              << volumeElements.size() << " elements read, " << previous.size() << " before; first difference at element "
              << i << ")" << std::endl;
      rn.callFileError = true;
    } else {
      // Same content, so the rows already in memory stay: the fresh ones lie
      // scattered among the chunks freed above, and every walk of the set-up
      // that follows would pay for it in cache misses.
      volumeElements.swap(previous);
      if (partitionTets == previousTets) partitionTets.swap(previousTets);
      if (partitionTetElement == previousTetElement) partitionTetElement.swap(previousTetElement);
    }
  }
  maxBodyIndex = std::max(maxBodyIndex, 2);
  WMPI_Barrier(kFEMComm);
}

void MeshRecord::FillBoundary() {
  ReadNew& rn = RootOf(*this);
  std::string bytes;
  if (!tarrow::mesh::LoadFile(kBoundaryFile, bytes)) {
    *kGCout << OpenError(kBoundaryFile) << std::endl;
    rn.CaseError(OpenError(kBoundaryFile));
    return;
  }
  if (meshNodeCoords.empty()) return;  // the node file's error is the one to read
  const std::string file = kBoundaryFile;
  if (!rn.refusedMeshFile.empty()) {
    *kGCout << NotRead(file, rn) << std::endl;
    return;
  }
  *kGCout << "Mesh boundary elements read from " << file << std::endl;
  std::size_t read = 0;
  std::string_view w[10];
  ForEachLine(bytes, [&](std::size_t number, std::string_view line) {
    const std::size_t n = SplitWords(line, w, 10);
    if (n < 5) return;
    std::size_t k = 0;
    if (w[4].find("404") != std::string_view::npos) k = 4;
    else if (w[4].find("303") != std::string_view::npos) k = 3;
    else if (w[4].find("202") != std::string_view::npos) k = 2;
    else return;
    if (n < 5 + k) {
      LineError(rn, file, number, "a boundary element of type " + std::string(w[4]) + " needs " +
                                      std::to_string(k) + " node numbers");
      return;
    }
    int id = 0, b = 0, parent1 = 0, parent2 = 0;
    if (!ParseInt(w[0], id) || !ParseInt(w[1], b) || !ParseInt(w[2], parent1) || !ParseInt(w[3], parent2)) {
      LineError(rn, file, number, "identifier, boundary number and parent elements must be integers");
      return;
    }
    if (b < 1) {
      LineError(rn, file, number, "boundary number " + std::to_string(b) + " is below 1");
      return;
    }
    int q[4] = {};
    for (std::size_t i = 0; i < k; ++i) {
      if (!ParseInt(w[5 + i], q[i]) || q[i] < 1) {
        LineError(rn, file, number, "node number '" + std::string(w[5 + i]) + "' is not an integer from 1");
        return;
      }
      q[i] -= 1;
    }
    bool named = true;
    for (std::size_t i = 0; i < k; ++i)
      if (!meshNodeIds.count(q[i])) {
        *kGCout << "Problem in boundary mesh (code 5b)" << std::endl;
        LineError(rn, file, number, "node number " + std::to_string(q[i] + 1) + " names no node of durava.pts");
        named = false;
      }
    if (!named) return;
    maxBoundaryIndex = std::max(maxBoundaryIndex, b - 1);
    // Rows read before (a table filled elsewhere) have no partner.
    boundaryQuadPartner.resize(boundaryElements.size(), -1);
    if (k == 4) {
      const auto first = static_cast<int>(boundaryElements.size());
      boundaryElements.push_back({q[0], q[1], q[2], b - 1});
      boundaryElements.push_back({q[2], q[3], q[0], b - 1});
      boundaryQuadPartner.push_back(first + 1);
      boundaryQuadPartner.push_back(first);
    } else if (k == 3) {
      boundaryElements.push_back({q[0], q[1], q[2], b - 1});
      boundaryQuadPartner.push_back(-1);
    } else {
      boundaryElements.push_back({q[0], q[1], b - 1});
      boundaryQuadPartner.push_back(-1);
    }
    meshBoundaryNodes.insert(q, q + k);
    ++read;
  });
  // Without boundary elements no potential is fixed and the field solves to 0.
  if (read == 0 && !rn.callFileError) {
    const std::string block = "Error in " + file + ": the file holds no boundary element (types 202, 303, 404)";
    *kGCout << block << std::endl;
    rn.CaseError(block);
  }
}
