// The mesh-to-volume mapping: the transport's copy of the mesh with element
// materials, face planes and volumes, the domain box, the time-step control
// lists of "durava.call", the settings of "xyar9138.dat" and the search tree.
#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "core/Globals.h"
#include "transport/Extract.h"
#include "transport/ExtractFiles.h"
#include "transport/OctTree.h"

namespace {

using tarrow::transport::LineProblem;
using Vec3 = std::array<double, 3>;

constexpr const char* kGeometryFile = "xyar9138.dat";
constexpr const char* kCaseFile = "durava.call";
// Deeper trees double their node chains around shared mesh nodes per level
// for no gain once boxes are far below the element size.
constexpr unsigned long long kDeepestTree = 16;

// Faces (a, b, c) of each kind by node position: normal (Pb - Pa) x (Pc - Pa),
// point Pa; outward for an element listed right-handed.
constexpr int kHexFaces[6][3] = {{5, 4, 1}, {5, 1, 6}, {6, 2, 7}, {7, 3, 4}, {4, 5, 7}, {0, 3, 1}};
constexpr int kWedgeFaces[5][3] = {{0, 2, 1}, {3, 4, 5}, {1, 2, 4}, {0, 1, 3}, {3, 5, 0}};
constexpr int kTetFaces[4][3] = {{1, 3, 0}, {1, 2, 3}, {0, 3, 2}, {1, 0, 2}};

// Reads the numbers after the first five words of a "Timestep Controls" line
// up to the first word that is no number.
template <class T>
std::vector<T> ControlNumbers(const std::string& line) {
  std::istringstream s(line);
  std::string word;
  for (int i = 0; i < 5 && s >> word; ++i) {
  }
  // The first word that is not wholly a number ends the list ("8x" too).
  std::vector<T> values;
  for (T v; s >> word && tarrow::ParseNumber(word, v);) values.push_back(v);
  return values;
}

// Restores a stream's number format when it goes out of scope.
class FormatGuard {
 public:
  explicit FormatGuard(std::ostream& s) : s_(s), flags_(s.flags()), precision_(s.precision()) {}
  ~FormatGuard() {
    s_.flags(flags_);
    s_.precision(precision_);
  }

 private:
  std::ostream& s_;
  std::ios::fmtflags flags_;
  std::streamsize precision_;
};

std::string ElementProblem(std::size_t e, const std::string& problem) {
  return "Error in the volume element table, element " + std::to_string(e) + " (0-based, mesh order): " + problem;
}

}  // namespace

bool Extract::ExtractFunc(const ExtractInputs& in, OctTree& tree) {
  using tarrow::transport::LeadingCount;
  using tarrow::transport::LeadingValue;
  const MeshMappingView& mesh = in.mesh;
  const auto& lines = kCurrentfile;

  // 1. Scales.
  double unitScale = 1.0;
  if (lines.size() < 2) {
    sourceScale = 1.0;
  } else {
    if (!LeadingValue(lines[1], sourceScale))
      return Fail(LineProblem(kGeometryFile, 2, "the source scale must be a number"));
    if (lines.size() >= 3 && !LeadingValue(lines[2], unitScale))
      return Fail(LineProblem(kGeometryFile, 3, "the unit scale must be a number"));
  }
  *kGCout << "Final Scale and Unit Scale (volumetrics)\n" << sourceScale << ' ' << unitScale << '\n';

  // 2. Nodes and their box.
  const std::size_t nodes = mesh.nodes->size();
  nodeX.clear();
  nodeY.clear();
  nodeZ.clear();
  nodeX.reserve(nodes);
  nodeY.reserve(nodes);
  nodeZ.reserve(nodes);
  for (const auto& p : *mesh.nodes) {
    nodeX.push_back(p[0]);
    nodeY.push_back(p[1]);
    nodeZ.push_back(p[2]);
    for (int a = 0; a < 3; ++a) {
      if (p[a] > domainBox[2 * a + 1]) domainBox[2 * a + 1] = p[a];
      if (p[a] < domainBox[2 * a]) domainBox[2 * a] = p[a];
    }
  }
  // 3.
  nodeElements.assign(nodes, {});

  // 4. Time-step control lists of the case file.
  timestepControlsA = {mesh.dischargeModel ? 1000000 : 1};
  timestepControlsB = {1.0};
  std::vector<std::string> caseLines;
  if (const tarrow::FileOpen opened = tarrow::transport::ReadLines(kCaseFile, caseLines);
      opened != tarrow::FileOpen::kRead) {
    *kGCout << "Error opening " << kCaseFile << '\n';
    return Fail(tarrow::transport::OpenProblem(kCaseFile, opened) + ": the transport reads its time-step controls there");
  }
  std::size_t lineA = 0, lineB = 0;
  for (std::size_t i = 0; i < caseLines.size(); ++i) {
    const std::string& line = caseLines[i];
    if (line.find("Timestep Controls A") != std::string::npos) {
      timestepControlsA = ControlNumbers<std::int32_t>(line);
      lineA = i + 1;
    }
    if (line.find("Timestep Controls B") != std::string::npos) {
      timestepControlsB = ControlNumbers<double>(line);
      lineB = i + 1;
    }
  }
  if (lineA || lineB) {
    const std::size_t named = lineA ? lineA : lineB;
    if (timestepControlsA.empty() || timestepControlsB.empty())
      return Fail(LineProblem(kCaseFile, timestepControlsA.empty() ? lineA : lineB,
                              "a time-step control line needs its numbers after five words"));
    if (timestepControlsA.size() != timestepControlsB.size())
      return Fail(LineProblem(kCaseFile, named,
                              "\"Timestep Controls A\" gives " + std::to_string(timestepControlsA.size()) +
                                  " step numbers and \"Timestep Controls B\" " +
                                  std::to_string(timestepControlsB.size()) + " factors; give one factor per step"));
    for (std::size_t k = 1; k < timestepControlsA.size(); ++k)
      if (timestepControlsA[k] <= timestepControlsA[k - 1])
        return Fail(LineProblem(kCaseFile, lineA, "the step numbers of \"Timestep Controls A\" must ascend"));
  }

  // 5. Elements of the three kinds, with their materials.
  elementMaterial.clear();
  elementNodes.clear();
  for (std::size_t e = 0; e < mesh.elements->size(); ++e) {
    const std::vector<int>& row = (*mesh.elements)[e];
    const int n = static_cast<int>(row.size()) - 1;
    if (n != mesh.hexNodes && n != mesh.wedgeNodes && n != mesh.tetNodes) {
      *kGCout << "NO KNOWN VOLUME ELEMENT PROCESSED INDEX: " << -1 << '\n'
              << "NO KNOWN VOLUME ELEMENT PROCESSED INDEX: " << row.size() << '\n';
      // Later elements would take its index, while the field solver and the
      // writers index the transport results by mesh element.
      if (!in.picTreeOnly)
        return Fail(ElementProblem(e, std::to_string(row.size()) + " entries: the transport takes only "
                                      "tetrahedra, wedges and hexahedra"));
      continue;
    }
    for (int k = 0; k < n; ++k)
      if (row[static_cast<std::size_t>(k)] < 0 || static_cast<std::size_t>(row[static_cast<std::size_t>(k)]) >= nodes)
        return Fail(ElementProblem(e, "node " + std::to_string(row[static_cast<std::size_t>(k)]) +
                                          " is outside the " + std::to_string(nodes) + " nodes of the node table"));
    const int body = row.back();
    if (body < 0 || static_cast<std::size_t>(body) >= mesh.bodies->size())
      return Fail(ElementProblem(e, "body index " + std::to_string(body) + " is outside the " +
                                        std::to_string(mesh.bodies->size()) + " bodies of durava.call"));
    const std::vector<int>& record = (*mesh.bodies)[static_cast<std::size_t>(body)];
    const int material = record.size() >= 2 ? record[1] : 0;
    if (material < 1 || static_cast<std::size_t>(material) > mesh.materials->size())
      return Fail(ElementProblem(e, "body " + std::to_string(body + 1) + " names material " +
                                        std::to_string(material) + ", outside the " +
                                        std::to_string(mesh.materials->size()) + " materials of durava.call"));
    const auto& m = (*mesh.materials)[static_cast<std::size_t>(material - 1)];
    elementMaterial.push_back({m[2], m[0], m[0], m[1]});
    std::vector<int> numbers(row.begin(), row.end() - 1);
    for (int& k : numbers) ++k;
    elementNodes.push_back(std::move(numbers));
  }
  const std::size_t count = elementNodes.size();

  // 6. Face records.
  const auto point = [&](int node) {
    const auto k = static_cast<std::size_t>(node);
    return Vec3{nodeX[k], nodeY[k], nodeZ[k]};
  };
  kElmoments.Release();
  kElmoments.Reserve(count, 6 * count);
  for (const std::vector<int>& numbers : elementNodes) {
    FaceRecord faces[6];
    Vec3 centre{0.0, 0.0, 0.0};
    for (const int node : numbers)
      for (std::size_t d = 0; d < 3; ++d) centre[d] += point(node - 1)[d] / static_cast<double>(numbers.size());
    const auto build = [&](const auto& table) {
      std::size_t f = 0;
      double inward = 0.0;
      for (const auto& abc : table) {
        const Vec3 pa = point(numbers[static_cast<std::size_t>(abc[0])] - 1);
        const Vec3 pb = point(numbers[static_cast<std::size_t>(abc[1])] - 1);
        const Vec3 pc = point(numbers[static_cast<std::size_t>(abc[2])] - 1);
        const std::vector<double> n = CrossProd(pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2], pc[0] - pa[0],
                                                pc[1] - pa[1], pc[2] - pa[2]);
        inward += n[0] * (centre[0] - pa[0]) + n[1] * (centre[1] - pa[1]) + n[2] * (centre[2] - pa[2]);
        faces[f++] = {n[0], n[1], n[2], pa[0], pa[1], pa[2]};
      }
      // An element listed left-handed turns every table normal inwards; the
      // side its centroid lies on turns them back, so that the node order
      // never decides which points an element holds.
      if (inward > 0.0)
        for (std::size_t k = 0; k < f; ++k) {
          faces[k].nx = -faces[k].nx;
          faces[k].ny = -faces[k].ny;
          faces[k].nz = -faces[k].nz;
        }
      kElmoments.AddElement({faces, f});
    };
    const int n = static_cast<int>(numbers.size());
    if (n == mesh.hexNodes) build(kHexFaces);
    else if (n == mesh.wedgeNodes) build(kWedgeFaces);
    else build(kTetFaces);
  }

  // 7. Node to elements.
  for (std::size_t e = 0; e < count; ++e)
    for (const int k : elementNodes[e]) nodeElements[static_cast<std::size_t>(k - 1)].push_back(static_cast<int>(e));

  // 8.-10. Volumes and node coordinates per element.
  kElcoords.Release();
  kElcoords.Reserve(count, 8 * count);
  if (!in.picTreeOnly) {
    FormatGuard keep(*kGCout);
    elementVolume.reserve(elementVolume.size() + count);
    for (std::size_t e = 0; e < count; ++e) {
      std::vector<int> h(elementNodes[e]);
      for (int& k : h) --k;
      const int n = static_cast<int>(h.size());
      double v = 0.0;
      if (n == mesh.hexNodes) v = VolHe8(h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
      else if (n == mesh.wedgeNodes) v = VolHe8(h[3], h[4], h[1], h[0], h[5], h[5], h[2], h[2]);
      else v = VolTet(h[0], h[1], h[2], h[3]);
      if (mesh.minVolume && v < mesh.minVolumeValue) {
        *kGCout << "BAD ELEMENT: " << e << '\n' << std::scientific << std::setprecision(5);
        for (int k = 0; k < n; ++k) {
          const auto q = static_cast<std::size_t>(h[static_cast<std::size_t>(k)]);
          *kGCout << "Coordinate " << k << ' ' << nodeX[q] << ' ' << nodeY[q] << ' ' << nodeZ[q] << '\n';
        }
        smallElements.insert(static_cast<int>(e));
      }
      elementVolume.push_back(v);
    }
  }
  for (const std::vector<int>& numbers : elementNodes) {
    Point3 points[8];
    std::size_t k = 0;
    for (const int node : numbers) points[k++] = point(node - 1);
    kElcoords.AddElement({points, k});
  }

  // 11. Consistency.
  if (!in.picTreeOnly && elementVolume.size() != count) {
    for (int i = 0; i < 3; ++i) *kGCout << "VOLUMETRICS DOES NOT MAP TO ELEMENTS\n";
    return Fail("The transport element volumes do not match its element table");
  }
  if (kElcoords.size() != count || kElmoments.size() != count) {
    for (int i = 0; i < 3; ++i) *kGCout << "COORDINETRICS DOES NOT MAP TO ELEMENTS\n";
    return Fail("The transport element coordinates do not match its element table");
  }

  // 12. Counts and tallies.
  elementCount = static_cast<std::int32_t>(count);
  nodeCount = static_cast<std::int32_t>(nodes);
  elementDurava.assign(count, 0.0);
  elementEnergy.assign(count, 0.0);

  // 13. Flux tables.
  if (mesh.evaluateFlux) {
    energyBinEdges = *mesh.fluxBins;
    elementAreaX = *mesh.areas[0];
    elementAreaY = *mesh.areas[1];
    elementAreaZ = *mesh.areas[2];
    elementFlux.assign(3, std::vector<std::vector<double>>(energyBinEdges.size() + 1, std::vector<double>(count, 0.0)));
    gridStep = {(domainBox[1] - domainBox[0]) / kXGrid, (domainBox[3] - domainBox[2]) / kYGrid,
                (domainBox[5] - domainBox[4]) / kZGrid};
  }
  // 14.
  if (mesh.trackInfo) elementTrackCounts.assign(count, {});

  // 15. Boxes and tree settings.
  const auto setBox = [&](std::array<double*, 6> to) {
    for (int k = 0; k < 6; ++k) *to[static_cast<std::size_t>(k)] = domainBox[static_cast<std::size_t>(k)];
  };
  setBox({&minxnode, &maxxnode, &minynode, &maxynode, &minznode, &maxznode});
  if (lines.size() >= 5) {
    Vec3 lo{}, hi{};
    std::istringstream a(lines[3]), b(lines[4]);
    if (!(a >> lo[0] >> lo[1] >> lo[2]))
      return Fail(LineProblem(kGeometryFile, 4, "the lower domain corner needs three numbers"));
    if (!(b >> hi[0] >> hi[1] >> hi[2]))
      return Fail(LineProblem(kGeometryFile, 5, "the upper domain corner needs three numbers"));
    for (int k = 0; k < 3; ++k)
      if (!(lo[k] < hi[k]))
        return Fail(LineProblem(kGeometryFile, 4, std::string("the domain's lower ") + "xyz"[k] +
                                                      " is not below its upper one on line 5"));
    domainBox = {lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]};
  }
  setBox({&kGlobMinx, &kGlobMaxx, &kGlobMiny, &kGlobMaxy, &kGlobMinz, &kGlobMaxz});
  MIN_SIZE = 1;
  MAX_DEPTH = 6;
  if (lines.size() >= 6) {
    unsigned long long ric = 0;
    if (!LeadingCount(lines[5], ric) || ric > 1)
      return Fail(LineProblem(kGeometryFile, 6, "the conductivity switch must be 0 or 1"));
    ricEnabled = ric == 1;
    *kGCout << "User specified that RIC is on/off: " << (ricEnabled ? 1 : 0) << '\n';
  } else {
    *kGCout << "Program default is that RIC is on/off: " << (ricEnabled ? 1 : 0) << '\n';
  }
  if (lines.size() >= 7) {
    unsigned long long depth = 0;
    if (!LeadingCount(lines[6], depth))
      return Fail(LineProblem(kGeometryFile, 7, "the tree depth must be a whole number"));
    if (depth > kDeepestTree)
      return Fail(LineProblem(kGeometryFile, 7, "tree depth " + std::to_string(depth) + " is above the largest, " +
                                                    std::to_string(kDeepestTree)));
    MAX_DEPTH = static_cast<std::uint32_t>(std::max<unsigned long long>(depth, 2));
    *kGCout << "User Specified MAX_DEPTH for base_tree " << MAX_DEPTH << '\n';
    if (mesh.meshMotion && MAX_DEPTH > 4) MAX_DEPTH = 4;
  } else if (mesh.meshMotion) {
    MAX_DEPTH = 4;
  }
  if (lines.size() >= 8) {
    int kd = 0;
    if (!LeadingValue(lines[7], kd))
      return Fail(LineProblem(kGeometryFile, 8, "the k-d tree request must be a whole number"));
    if (kd == 1) *kGCout << "User Specified kdtree\n";
  }

  // 16. The tree.
  kOctDestroy = 0;
  tree.CleanTree();
  *kGCout << "oct_delete " << kOctDestroy << '\n';
  tree.isRoot = true;
  kOctMake = 1;
  tree.depth = 1;
  tree.SetNodeNumber();
  kMasterObjects.clear();
  tree.AssignList();
  *kGCout << "Main Branch Size: " << kMasterObjects.size() << '\n';
  tree.BuildTree();
  *kGCout << "oct_make " << kOctMake << '\n';

  // 17., 18.
  GridCheck1(true, tree);
  kElcoords.Release();
  std::vector<BaseObjects>().swap(kMasterObjects);
  return true;
}
