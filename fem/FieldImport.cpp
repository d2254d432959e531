// Reading, mapping and direct evaluation of one imported incident field.
//
// Table layout (whitespace-separated): line 1 a title; line 2 a word and the
// number of frequency blocks; then, per block, a header line holding
// "Frequency" (its second token the frequency in Hz) followed by one data
// line per point: a label, x, y, z and the pairs (A, B) of Ex, Ey, Ez, Hx, Hy,
// Hz, each token but the last ending in one separator character.
#include "fem/FieldImport.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "core/CaseLine.h"
#include "core/Globals.h"
#include "core/NearestNode.h"
#include "core/NumberWords.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr int kDataTokens = 16;

bool WholeNumber(const std::string& s, double& v) { return tarrow::ParseNumber(s, v); }

// A separator is what cannot end a number: removing a digit or a point would
// silently change the value.
bool IsSeparator(char c) { return !(std::isdigit(static_cast<unsigned char>(c)) || c == '.'); }

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  return t;
}

}  // namespace

void FieldImport::Clear() {
  frequencies.clear();
  pointX.clear(), pointY.clear(), pointZ.clear();
  for (auto* t : {&exA, &exB, &eyA, &eyB, &ezA, &ezB, &hxA, &hxB, &hyA, &hyB, &hzA, &hzB}) t->clear();
  nodePoint.clear();
  mappedMesh = ~std::uint64_t{0};
}

void FieldImport::Fail(int line, const std::string& what) {
  ok = false;
  problem = "Error in " + fileName + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + what;
  *kGCout << problem << std::endl;
  Clear();
  frequencyCount = 0;
}

void FieldImport::ImportData() {
  Clear();
  ok = true;
  problem.clear();
  std::istringstream in;
  const tarrow::FileOpen kind = tarrow::OpenCaseStream(fileName, in);
  if (kind != tarrow::FileOpen::kRead) {
    ok = false;
    problem = "Error opening " + fileName;
    if (kind != tarrow::FileOpen::kRead && kind != tarrow::FileOpen::kMissing)
      problem += std::string(": it ") + tarrow::FileOpenProblem(kind);
    *kGCout << problem << std::endl;
    return;
  }
  std::string line;
  int number = 0;
  if (!std::getline(in, line)) return Fail(1, "the file is empty; a title line and the block count are expected");
  ++number;
  if (!std::getline(in, line)) return Fail(2, "the line with the number of frequency blocks is missing");
  ++number;
  {
    const auto t = Tokens(line);
    double count = 0;
    if (t.size() < 2 || !WholeNumber(t[1], count) || count != std::floor(count))
      return Fail(2, "a word and the number of frequency blocks are expected");
    if (count < 0) return Fail(2, "the number of frequency blocks " + t[1] + " is negative");
    if (count > 1e6) return Fail(2, "the number of frequency blocks " + t[1] + " is beyond 1000000");
    // Each block has a line of its own: a count the file cannot hold is
    // refused before the tables are sized by it.
    const std::string& text = in.str();
    if (count > static_cast<double>(std::count(text.begin(), text.end(), '\n')))
      return Fail(2, "the number of frequency blocks " + t[1] + " is more than the file's lines can hold");
    frequencyCount = static_cast<int>(count);
  }
  const auto blocks = static_cast<std::size_t>(frequencyCount);
  frequencies.assign(blocks, 0.0);
  const std::array<std::vector<std::vector<double>>*, 12> tables{&exA, &exB, &eyA, &eyB, &ezA, &ezB,
                                                                  &hxA, &hxB, &hyA, &hyB, &hzA, &hzB};
  for (auto* table : tables) table->assign(blocks, {});

  int block = -1;
  int headerLine = 0;
  auto closeBlock = [&]() -> bool {
    if (block > 0 && exA[static_cast<std::size_t>(block)].size() != pointX.size()) {
      Fail(headerLine, "frequency block " + std::to_string(block + 1) + " lists " +
                           std::to_string(exA[static_cast<std::size_t>(block)].size()) + " points, block 1 lists " +
                           std::to_string(pointX.size()));
      return false;
    }
    return true;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto t = Tokens(line);
    if (line.find("Frequency") != std::string::npos) {
      if (!closeBlock()) return;
      if (++block >= frequencyCount)
        return Fail(number, "more frequency blocks than the " + std::to_string(frequencyCount) + " announced");
      if (t.size() < 2) return Fail(number, "the frequency header gives no frequency");
      double f = 0.0;
      // A frequency that is not a number counts as 0 Hz.
      frequencies[static_cast<std::size_t>(block)] = WholeNumber(t[1], f) ? f : 0.0;
      headerLine = number;
      continue;
    }
    if (block < 0) return Fail(number, "a data line before the first frequency header");
    if (t.size() != kDataTokens)
      return Fail(number, "a data line holds " + std::to_string(t.size()) + " tokens, " +
                              std::to_string(kDataTokens) + " expected");
    double v[15];
    for (int k = 1; k < kDataTokens; ++k) {
      std::string w = t[static_cast<std::size_t>(k)];
      if (k < kDataTokens - 1) {
        if (!IsSeparator(w.back()))
          return Fail(number, "token " + std::to_string(k + 1) + " \"" + w + "\" does not end in a separator");
        w.pop_back();
      }
      if (!WholeNumber(w, v[k - 1]))
        return Fail(number, "token " + std::to_string(k + 1) + " \"" + t[static_cast<std::size_t>(k)] +
                                "\" is not a finite number");
    }
    const auto b = static_cast<std::size_t>(block);
    if (block > 0 && exA[b].size() >= pointX.size())
      return Fail(number, "frequency block " + std::to_string(block + 1) + " lists more points than block 1 (" +
                              std::to_string(pointX.size()) + ")");
    if (block == 0) pointX.push_back(v[0]), pointY.push_back(v[1]), pointZ.push_back(v[2]);
    for (std::size_t m = 0; m < 12; ++m) (*tables[m])[b].push_back(v[3 + m]);
  }
  if (in.bad()) return Fail(number, "the file cannot be read to its end");
  if (!closeBlock()) return;
  if (block + 1 < frequencyCount)
    return Fail(number, "the file ends after " + std::to_string(block + 1) + " of " +
                            std::to_string(frequencyCount) + " frequency blocks");
}

void FieldImport::MapEvery(const std::vector<std::array<double, 3>>& coords, std::uint64_t meshBuild,
                           std::size_t first, std::size_t stride) {
  nodeCoords = &coords;
  mappedMesh = meshBuild;
  nodePoint.assign(coords.size(), -1);
  const std::size_t points = pointX.size();
  if (points == 0) return;
  const std::array<int, 2> ab = TransverseAxes(component);
  const std::vector<double>* axis[3] = {&pointX, &pointY, &pointZ};
  const std::vector<double>& pa = *axis[ab[0]];
  const std::vector<double>& pb = *axis[ab[1]];
  std::vector<tarrow::Point3> plane(points);
  for (std::size_t p = 0; p < points; ++p) plane[p] = {pa[p], pb[p], 0.0};
  const auto [aLo, aHi] = std::minmax_element(pa.begin(), pa.end());
  const auto [bLo, bHi] = std::minmax_element(pb.begin(), pb.end());
  const tarrow::NearestNodeIndex index(std::move(plane));
  for (std::size_t n = first; n < coords.size(); n += stride) {
    const double a = coords[n][static_cast<std::size_t>(ab[0])];
    const double b = coords[n][static_cast<std::size_t>(ab[1])];
    if (a < *aLo || a > *aHi || b < *bLo || b > *bHi) continue;
    nodePoint[n] = index.Nearest({a, b, 0.0});
  }
}

void FieldImport::MapPoints(const std::vector<std::array<double, 3>>& coords, std::uint64_t meshBuild) {
  MapEvery(coords, meshBuild, 0, 1);
}

void FieldImport::MapPoints(const std::vector<std::array<double, 3>>& coords, std::uint64_t meshBuild,
                            WMPI_Handle comm) {
  int ranks = 1, me = 0;
  WMPI_Comm_size(comm, &ranks);
  WMPI_Comm_rank(comm, &me);
  nodeOwner.resize(coords.size());
  for (std::size_t n = 0; n < coords.size(); ++n) nodeOwner[n] = static_cast<int>(n % static_cast<std::size_t>(ranks));
  MapEvery(coords, meshBuild, static_cast<std::size_t>(me), static_cast<std::size_t>(ranks));
  // The other ranks hold -1 at a node, the lowest row there is: the largest
  // value is its owner's.
  std::vector<int> mine = nodePoint;
  WMPI_Allreduce(mine.data(), nodePoint.data(), WMPI_Count(mine.size(), "FieldImport::MapPoints"), WMPI_INT,
                 WMPI_MAX, comm);
}

void FieldImport::MapPoints() {
  if (!nodeCoords) {
    nodePoint.clear();
    return;
  }
  if (kWorldSize > 1 && kFEMComm != WMPI_COMM_NULL)
    MapPoints(*nodeCoords, mappedMesh, kFEMComm);
  else
    MapPoints(*nodeCoords, mappedMesh);
}

std::array<double, 3> FieldImport::Field(double t, int row, const std::vector<std::vector<double>>* const a[3],
                                         const std::vector<std::vector<double>>* const b[3]) const {
  std::array<double, 3> f{0.0, 0.0, 0.0};
  if (!nodeCoords || row < 0 || static_cast<std::size_t>(row) >= nodePoint.size()) return f;
  const int p = nodePoint[static_cast<std::size_t>(row)];
  if (p < 0) return f;
  const double d = (*nodeCoords)[static_cast<std::size_t>(row)][static_cast<std::size_t>(component)];
  const double tau = (d - clight * t) / clight;
  const auto q = static_cast<std::size_t>(p);
  for (std::size_t j = 0; j < frequencies.size(); ++j) {
    const double phi = kTwoPi * frequencies[j] * tau;
    const double s = std::sin(phi), c = std::cos(phi);
    for (int k = 0; k < 3; ++k) f[static_cast<std::size_t>(k)] += kSqrt2 * ((*a[k])[j][q] * s - (*b[k])[j][q] * c);
  }
  return f;
}

std::array<double, 3> FieldImport::EF(double t, int row) const {
  const std::vector<std::vector<double>>* const a[3] = {&exA, &eyA, &ezA};
  const std::vector<std::vector<double>>* const b[3] = {&exB, &eyB, &ezB};
  return Field(t, row, a, b);
}

std::array<double, 3> FieldImport::HF(double t, int row) const {
  const std::vector<std::vector<double>>* const a[3] = {&hxA, &hyA, &hzA};
  const std::vector<std::vector<double>>* const b[3] = {&hxB, &hyB, &hzB};
  return Field(t, row, a, b);
}
