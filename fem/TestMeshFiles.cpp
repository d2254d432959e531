// Generator and reader of the test meshes. The files are the two-dimensional
// use of the main mesh files' layout: an element or boundary line carries its
// type code (303, 202) in a fixed column.
#include "fem/TestMeshFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>
#include <string_view>
#include <vector>

#include "core/Globals.h"
#include "mesh/AdaptiveFiles.h"
#include "mesh/MeshRecord.h"
#include "mesh/MeshText.h"
#include "mesh/ShapeTerms.h"

namespace tarrow::sweeps {

namespace {

using mesh::ForEachLine;
using mesh::IsBlankLine;
using mesh::ParseInt;
using mesh::ParseReal;
using mesh::SplitWords;

std::string InDir(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

template <class... Args>
void Append(std::string& out, const char* format, Args... args) {
  char line[160];
  const int n = std::snprintf(line, sizeof line, format, args...);
  out.append(line, static_cast<std::size_t>(n));
}

// The first problem of one file; later lines are not looked at.
class FileProblem {
 public:
  explicit FileProblem(std::string name) : name_(std::move(name)) {}
  bool Set(std::size_t line, const std::string& what) {
    if (problem_.empty()) problem_ = "Error in " + name_ + ", line " + std::to_string(line) + ": " + what;
    return false;
  }
  bool ok() const { return problem_.empty(); }
  const std::string& text() const { return problem_; }

 private:
  std::string name_;
  std::string problem_;
};

// The n words of an element or segment line as integers, its second (the
// body or boundary number) at least 1.
bool Integers(const std::string_view* w, int* v, std::size_t n, const char* second, std::size_t number,
              FileProblem& p) {
  for (std::size_t k = 0; k < n; ++k)
    if (!ParseInt(w[k], v[k])) return p.Set(number, "'" + std::string(w[k]) + "' is not an integer");
  if (v[1] < 1) return p.Set(number, std::string(second) + " number " + std::to_string(v[1]) + " is below 1");
  return true;
}

std::string Range(int count) { return "1 to " + std::to_string(count); }

bool ReadNodes(std::string_view bytes, FileProblem& p, MeshRecord& t) {
  ForEachLine(bytes, [&](std::size_t number, std::string_view line) {
    if (!p.ok() || IsBlankLine(line)) return;
    std::string_view w[5];
    int id = 0, part = 0;
    std::array<double, 3> x{};
    if (SplitWords(line, w, 5) < 5)
      return void(p.Set(number, "a node line needs an identifier, a partition field and x, y, z"));
    if (!ParseInt(w[0], id) || !ParseInt(w[1], part))
      return void(p.Set(number, "the node identifier and partition field must be integers"));
    for (std::size_t k = 0; k < 3; ++k)
      if (!ParseReal(w[2 + k], x[k]))
        return void(p.Set(number, "coordinate '" + std::string(w[2 + k]) + "' is not a finite number"));
    t.meshNodeIds.insert(static_cast<int>(t.meshNodeCoords.size()));
    t.meshNodeCoords.push_back(x);
  });
  return p.ok();
}

bool ReadTriangles(std::string_view bytes, FileProblem& p, MeshRecord& t) {
  const int nodes = static_cast<int>(t.meshNodeCoords.size());
  ForEachLine(bytes, [&](std::size_t number, std::string_view line) {
    if (!p.ok() || IsBlankLine(line)) return;
    std::string_view w[6];
    const std::size_t n = SplitWords(line, w, 6);
    if (n < 3) return void(p.Set(number, "an element line needs an identifier, a body and a type code"));
    if (w[2].find("303") == std::string_view::npos) return;
    if (n < 6) return void(p.Set(number, "a triangle needs three corner node numbers"));
    int v[6];
    if (!Integers(w, v, 6, "body", number, p)) return;
    for (int k = 3; k < 6; ++k)
      if (v[k] < 1 || v[k] > nodes)
        return void(p.Set(number, "corner " + std::to_string(v[k]) + " is outside the nodes " + Range(nodes)));
    const auto& c = t.meshNodeCoords;
    const auto at = [&](int k) { return c[static_cast<std::size_t>(v[k] - 1)].data(); };
    // The stiffness terms divide by the area.
    if (!(shape_detail::HeronArea(at(3), at(4), at(5)) > 0.0))
      return void(p.Set(number, "the triangle has no area"));
    std::vector<int> row{v[3] - 1, v[4] - 1, v[5] - 1, v[1] - 1};
    t.maxBodyIndex = std::max(t.maxBodyIndex, v[1] - 1);
    const int e = static_cast<int>(t.volumeElements.size());
    t.partitionTetElement[static_cast<int>(t.partitionTets.size())] = e;
    t.partitionTets.push_back(row);
    t.volumeElements.push_back(std::move(row));
  });
  return p.ok();
}

bool ReadSegments(std::string_view bytes, FileProblem& p, MeshRecord& t, std::ostream& log) {
  const int nodes = static_cast<int>(t.meshNodeCoords.size());
  ForEachLine(bytes, [&](std::size_t number, std::string_view line) {
    if (!p.ok() || IsBlankLine(line)) return;
    std::string_view w[7];
    const std::size_t n = SplitWords(line, w, 7);
    if (n < 5)
      return void(p.Set(number, "a boundary line needs an identifier, a boundary, two parents and a type code"));
    if (w[4].find("202") == std::string_view::npos) return;
    if (n < 7) return void(p.Set(number, "a boundary segment needs two end node numbers"));
    int v[7];
    if (!Integers(w, v, 7, "boundary", number, p)) return;
    t.maxBoundaryIndex = std::max(t.maxBoundaryIndex, v[1] - 1);
    bool inside = true;
    int first = 0;
    for (int k = 5; k < 7; ++k)
      if (v[k] < 1 || v[k] > nodes) {
        log << "Problem in boundary mesh (code 5b)" << std::endl;
        if (inside) first = v[k];
        inside = false;
      }
    // Later steps would index the node tables with these ends.
    if (!inside)
      return void(p.Set(number, "end node " + std::to_string(first) + " is outside the nodes " + Range(nodes)));
    t.boundaryElements.push_back({v[5] - 1, v[6] - 1, v[1] - 1});
    t.meshBoundaryNodes.insert(v[5] - 1);
    t.meshBoundaryNodes.insert(v[6] - 1);
  });
  return p.ok();
}

}  // namespace

std::string TestMeshFile(int mesh, const char* extension) { return "durava" + std::to_string(mesh) + extension; }

TestMeshText GenerateTestMesh(int N) {
  TestMeshText t;
  const int side = N + 1;
  // Each coordinate as (index x pi) / N, so that the last grid line lies at pi.
  const auto at = [N](int index) { return static_cast<double>(index) * std::numbers::pi / static_cast<double>(N); };
  t.nodes.reserve(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 60);
  for (int i = 0; i <= N; ++i)
    for (int j = 0; j <= N; ++j)
      Append(t.nodes, "%10d -1    %.8e    %.8e    %.8e\n", i * side + j + 1, at(j), at(i), 0.0);
  int triangle = 0;
  const int half = N * N;  // the first N^2 triangles lie in y <= pi/2
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c) {
      const int o = r * side + c;
      const int corners[2][3] = {{o, o + 1, o + N + 1}, {o + N + 2, o + N + 1, o + 1}};
      for (const auto& k : corners) {
        Append(t.elements, "  %d %d 303 %d %d %d\n", triangle + 1, triangle < half ? 1 : 2, k[0] + 1, k[1] + 1,
               k[2] + 1);
        ++triangle;
      }
    }
  // Edges x = 0, x = pi, y = 0, y = pi: segment s lies on boundary s / N + 1.
  int segment = 0;
  const auto add = [&](int a, int b) {
    Append(t.boundary, "  %d %d    0     0      202 %d %d\n", segment + 1, segment / N + 1, a + 1, b + 1);
    ++segment;
  };
  for (int i = 0; i < N; ++i) add(i * side, (i + 1) * side);
  for (int i = 0; i < N; ++i) add(i * side + N, (i + 1) * side + N);
  for (int c = 0; c < N; ++c) add(c, c + 1);
  for (int c = 0; c < N; ++c) add(N * side + c, N * side + c + 1);
  return t;
}

bool WriteTestMesh(const std::string& dir, int divisions, int mesh, std::string& error) {
  if (divisions < 2 || divisions % 2 != 0) {
    error = "a test mesh needs an even number of divisions, at least 2 (not " + std::to_string(divisions) + ")";
    return false;
  }
  TestMeshText t = GenerateTestMesh(divisions);
  return mesh::WriteFilesTogether({{InDir(dir, TestMeshFile(mesh, ".pts")), std::move(t.nodes)},
                                   {InDir(dir, TestMeshFile(mesh, ".elmt")), std::move(t.elements)},
                                   {InDir(dir, TestMeshFile(mesh, ".bnd")), std::move(t.boundary)}},
                                  error);
}

std::string ReadTestMesh(const std::string& dir, int mesh, MeshRecord& t, std::ostream& log) {
  t.maxBodyIndex = 0;
  t.volumeElements.clear();
  t.partitionTets.clear();
  t.partitionTetElement.clear();
  t.meshNodeIds.clear();
  t.meshNodeCoords.clear();
  t.boundaryElements.clear();
  t.meshBoundaryNodes.clear();

  std::string bytes;
  const std::string nodeFile = TestMeshFile(mesh, ".pts");
  if (!mesh::LoadFile(InDir(dir, nodeFile), bytes)) return "Error opening " + nodeFile;
  FileProblem nodes(nodeFile);
  if (!ReadNodes(bytes, nodes, t)) return nodes.text();
  if (t.meshNodeCoords.empty()) return nodeFile + " holds no node line";

  const std::string elementFile = TestMeshFile(mesh, ".elmt");
  if (!mesh::LoadFile(InDir(dir, elementFile), bytes)) return "Error opening " + elementFile;
  FileProblem elements(elementFile);
  if (!ReadTriangles(bytes, elements, t)) return elements.text();
  if (t.volumeElements.empty()) return elementFile + " holds no triangle (type 303)";

  const std::string boundaryFile = TestMeshFile(mesh, ".bnd");
  if (!mesh::LoadFile(InDir(dir, boundaryFile), bytes)) return "Error opening " + boundaryFile;
  FileProblem boundary(boundaryFile);
  if (!ReadSegments(bytes, boundary, t, log)) return boundary.text();
  return {};
}

}  // namespace tarrow::sweeps
