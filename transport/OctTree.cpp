#include "transport/OctTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "core/Globals.h"

ElementFaceTable kElmoments;
ElementPointTable kElcoords;
std::vector<BaseObjects> kMasterObjects;
double kGlobMinx = 0.0, kGlobMaxx = 0.0, kGlobMiny = 0.0, kGlobMaxy = 0.0, kGlobMinz = 0.0, kGlobMaxz = 0.0;
double minxnode = 0.0, maxxnode = 0.0, minynode = 0.0, maxynode = 0.0, minznode = 0.0, maxznode = 0.0;
std::uint32_t MAX_DEPTH = 6;
std::uint32_t MIN_SIZE = 1;
std::int32_t kOctMake = 0, kOctDestroy = 0, kKDMake = 0, kKDDestroy = 0;

// ---- BaseTree ----

BaseTree::~BaseTree() {
  if (!countDestroyed) return;
  if (isOct) ++kOctDestroy;
  else if (isKd) ++kKDDestroy;
  else *kGCout << "ERROR - DESTRUCTOR UNABLE TO DETERMINE TREE TYPE\n";
}

void BaseTree::InitChild(const Bounding& b, std::vector<std::uint32_t> list, BaseTree* up,
                         std::int32_t slots) {
  isRoot = false;
  childCount = slots;
  children.resize(static_cast<std::size_t>(slots));
  parent = up;
  depth = up->depth + 1;
  box = b;
  elements = std::move(list);
  SetHalves();
}

void BaseTree::SetHalves() {
  xHalf = (box[0] + box[1]) * 0.5;
  yHalf = (box[2] + box[3]) * 0.5;
  zHalf = (box[4] + box[5]) * 0.5;
}

bool BaseTree::RegionCheck(const Bounding& b, const BaseObjects& o) {
  return o.x >= b[0] && o.x <= b[1] && o.y >= b[2] && o.y <= b[3] && o.z >= b[4] && o.z <= b[5];
}

namespace {

bool InSearchBox(double x, double y, double z) {
  return x >= minxnode && x <= maxxnode && y >= minynode && y <= maxynode && z >= minznode && z <= maxznode;
}

}  // namespace

const BaseTree* BaseTree::Descend(double x, double y, double z) const {
  const BaseTree* node = this;
  while (!node->isLeaf) {
    const int c = node->WhichNode(x, y, z);
    const BaseTree* next = node->children[static_cast<std::size_t>(c - 1)].get();
    if (!next) break;
    node = next;
  }
  return node;
}

namespace {

// The step of coordinate v in [lo, hi] on the 256-step grid, clamped.
// Subtraction and scaling round monotonically, so v <= w gives step(v) <= step(w).
inline std::uint8_t Step(double v, double lo, double scale) {
  if (scale == 0.0) return 0;
  const double s = std::floor((v - lo) * scale);
  if (!(s > 0.0)) return 0;
  return s >= 255.0 ? 255 : static_cast<std::uint8_t>(s);
}

inline double StepScale(double lo, double hi) { return hi > lo ? 256.0 / (hi - lo) : 0.0; }

// The first entry whose element holds the point, entries quantized to `box`
// and sorted by their lower x step. The face records of the candidates are
// fetched together before any is tested: they lie far apart in memory.
int ScanEntries(const Bounding& box, const BaseTree::SearchEntry* entries, std::size_t count, double x, double y,
                double z) {
  const std::uint8_t qx = Step(x, box[0], StepScale(box[0], box[1]));
  const std::uint8_t qy = Step(y, box[2], StepScale(box[2], box[3]));
  const std::uint8_t qz = Step(z, box[4], StepScale(box[4], box[5]));
  const FaceRecord* faces = kElmoments.Items();
  constexpr int kBatch = 16;
  const BaseTree::SearchEntry* batch[kBatch];
  int n = 0;
  const auto test = [&] {
    for (int i = 0; i < n; ++i)
      if (InsideFaces(x, y, z, {faces + batch[i]->firstFace, batch[i]->faces})) return static_cast<int>(batch[i]->element);
    n = 0;
    return -1;
  };
  for (const BaseTree::SearchEntry* s = entries; s != entries + count; ++s) {
    if (s->lo[0] > qx) break;  // no later entry reaches the point
    const bool near = (qx <= s->hi[0]) & (s->lo[1] <= qy) & (qy <= s->hi[1]) & (s->lo[2] <= qz) & (qz <= s->hi[2]);
    if (!near) continue;
    if (n == kBatch)
      if (const int e = test(); e >= 0) return e;
    const char* first = reinterpret_cast<const char*>(faces + s->firstFace);
    for (const char* p = first; p < first + s->faces * sizeof(FaceRecord); p += 64) __builtin_prefetch(p);
    batch[n++] = s;
  }
  return test();
}

bool InBox(const Bounding& b, double x, double y, double z) {
  return x >= b[0] && x <= b[1] && y >= b[2] && y <= b[3] && z >= b[4] && z <= b[5];
}

}  // namespace

int BaseTree::MatchHere(double x, double y, double z) const {
  if (searchEntries.size() != elements.size()) {
    for (const std::uint32_t e : elements)
      if (ElementCheck(x, y, z, static_cast<int>(e))) return static_cast<int>(e);
    return -1;
  }
  return ScanEntries(box, searchEntries.data(), searchEntries.size(), x, y, z);
}

int BaseTree::SearchElement(double x, double y, double z) const {
  if (!InSearchBox(x, y, z)) return -1;
  if (!flatNodes.empty() && InBox(box, x, y, z)) {
    // Inside the root box every node box on the way holds the point, so
    // each octant is the upper half exactly where the coordinate exceeds it.
    const FlatNode* n = flatNodes.data();
    int octant;
    std::int32_t next;
    for (;;) {
      octant = (x > n->half[0]) | (y > n->half[1]) << 1 | (z > n->half[2]) << 2;
      next = n->next[octant];
      if (next < 0) break;
      n = flatNodes.data() + next;
    }
    Bounding cell;
    for (int a = 0; a < 3; ++a) {
      const bool upper = octant >> a & 1;
      cell[2 * a] = upper ? n->half[a] : n->lo[a];
      cell[2 * a + 1] = upper ? n->hi[a] : n->half[a];
    }
    const std::size_t c = static_cast<std::size_t>(~next);
    const int e = ScanEntries(cell, flatEntries.data() + flatCellFirst[c], flatCellFirst[c + 1] - flatCellFirst[c], x, y, z);
    return e >= 0 || flatAlways.empty() ? e : ScanEntries(box, flatAlways.data(), flatAlways.size(), x, y, z);
  }
  // An element holding the point may have no node in the reached box: the
  // ancestors list it, the root lists every element of the root box.
  for (const BaseTree* node = Descend(x, y, z); node; node = node->isRoot ? nullptr : node->parent) {
    const int e = node->MatchHere(x, y, z);
    if (e >= 0) return e;
  }
  return -1;
}

int BaseTree::FastSearch(double x, double y, double z) const {
  if (!InSearchBox(x, y, z)) return -1;
  const BaseTree* node = Descend(x, y, z);
  const int e = node->MatchHere(x, y, z);
  if (e >= 0 || node->isRoot || !node->parent) return e;
  return node->parent->MatchHere(x, y, z);
}

const BaseTree* BaseTree::DownSearch(double x, double y, double z) const { return Descend(x, y, z); }

int BaseTree::ElMatch(double x, double y, double z) const { return MatchHere(x, y, z); }

void BaseTree::AssignList() {
  box = {kGlobMinx, kGlobMaxx, kGlobMiny, kGlobMaxy, kGlobMinz, kGlobMaxz};
  elements.clear();
  for (std::size_t j = 0; j < kElcoords.size(); ++j) {
    bool listed = false;
    for (const Point3& p : kElcoords[j]) {
      const BaseObjects o{static_cast<std::uint32_t>(j), p[0], p[1], p[2]};
      if (!RegionCheck(box, o)) continue;
      kMasterObjects.push_back(o);
      if (!listed) elements.push_back(o.element);
      listed = true;
    }
  }
  SetHalves();
}

void BaseTree::CleanTree() {
  for (auto& child : children) {
    if (!child) continue;
    child->CleanTree();
    child.reset();
  }
  elements.clear();
  searchEntries.clear();
  DropFlatSearch();
  ++kOctDestroy;
}

namespace {

using Vec3 = std::array<double, 3>;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }

// The bounding box of the points that pass the face test of an element,
// {x : n_f . (x - p_f) < 0 for every face f}, slightly enlarged; the whole
// space where that region is unbounded or its corners are ill-determined.
Bounding RegionBounds(std::span<const FaceRecord> faces) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Bounding everywhere{-kInf, kInf, -kInf, kInf, -kInf, kInf};
  const std::size_t m = faces.size();
  if (m < 4 || m > 6) return everywhere;
  Vec3 n[6];
  double c[6], len[6], size = 0.0;
  for (std::size_t f = 0; f < m; ++f) {
    n[f] = {faces[f].nx, faces[f].ny, faces[f].nz};
    const Vec3 p{faces[f].px, faces[f].py, faces[f].pz};
    c[f] = Dot(n[f], p);
    len[f] = Norm(n[f]);
    if (!(len[f] > 0.0) || !std::isfinite(c[f])) return everywhere;
    for (std::size_t g = 0; g < f; ++g)
      size = std::max(size, Norm({p[0] - faces[g].px, p[1] - faces[g].py, p[2] - faces[g].pz}));
  }
  if (!(size > 0.0)) return everywhere;
  // Unbounded when some direction d has n_f . d <= 0 for every face: such a
  // direction lies along the line where two face planes through 0 meet.
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = i + 1; j < m; ++j) {
      const Vec3 d = Cross(n[i], n[j]);
      const double dl = Norm(d);
      if (dl <= 1e-12 * len[i] * len[j]) continue;
      for (const double sign : {1.0, -1.0}) {
        bool recedes = true;
        for (std::size_t f = 0; f < m && recedes; ++f) recedes = sign * Dot(n[f], d) <= 1e-9 * len[f] * dl;
        if (recedes) return everywhere;
      }
    }
  Bounding b{kInf, -kInf, kInf, -kInf, kInf, -kInf};
  bool corner = false;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = i + 1; j < m; ++j)
      for (std::size_t k = j + 1; k < m; ++k) {
        const Vec3 jk = Cross(n[j], n[k]), ki = Cross(n[k], n[i]), ij = Cross(n[i], n[j]);
        const double det = Dot(n[i], jk);
        const double rel = std::abs(det) / (len[i] * len[j] * len[k]);
        if (rel <= 1e-14) continue;  // planes along one line or parallel
        Vec3 x;
        for (int a = 0; a < 3; ++a) x[a] = (c[i] * jk[a] + c[j] * ki[a] + c[k] * ij[a]) / det;
        const auto feasible = [&](double slack) {
          for (std::size_t f = 0; f < m; ++f)
            if (f != i && f != j && f != k && Dot(n[f], x) - c[f] > slack * len[f] * size) return false;
          return true;
        };
        if (rel < 1e-6) {
          // A corner this poorly determined could be off by more than the slack.
          if (feasible(1e-3)) return everywhere;
          continue;
        }
        if (!feasible(1e-9)) continue;
        corner = true;
        for (int a = 0; a < 3; ++a) {
          b[2 * a] = std::min(b[2 * a], x[a]);
          b[2 * a + 1] = std::max(b[2 * a + 1], x[a]);
        }
      }
  if (!corner) return everywhere;
  const double margin = 1e-7 * size;
  for (int a = 0; a < 3; ++a) {
    b[2 * a] -= margin;
    b[2 * a + 1] += margin;
  }
  return b;
}

}  // namespace

void BaseTree::QuantizeBounds(const std::vector<Bounding>& elementBounds) {
  searchEntries.resize(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    SearchEntry& s = searchEntries[i];
    s.element = elements[i];
    const Bounding& e = elementBounds[elements[i]];
    // Elements without face records in range are found by the plain scan.
    if (elements[i] >= kElmoments.size() || kElmoments[elements[i]].size() > 255) {
      searchEntries.clear();
      break;
    }
    s.firstFace = kElmoments.Start(elements[i]);
    s.faces = static_cast<std::uint8_t>(kElmoments[elements[i]].size());
    for (int a = 0; a < 3; ++a) {
      const double lo = box[2 * a], scale = StepScale(lo, box[2 * a + 1]);
      s.lo[a] = Step(e[2 * a], lo, scale);
      s.hi[a] = scale > 0.0 ? Step(e[2 * a + 1], lo, scale) : 255;
    }
  }
  std::sort(searchEntries.begin(), searchEntries.end(), [](const SearchEntry& a, const SearchEntry& b) {
    return a.lo[0] != b.lo[0] ? a.lo[0] < b.lo[0] : a.element < b.element;
  });
  for (const auto& child : children)
    if (child) child->QuantizeBounds(elementBounds);
}

namespace {

// A mesh whose elements reach into more cells than this on average (elements
// far larger than the tree's smallest boxes) is searched by the walk instead.
constexpr std::size_t kFlatEntriesPerElement = 64;

struct FlatBuilder {
  BaseTree& root;
  const std::vector<Bounding>& bounds;
  std::size_t budget;  // entries at most, else the search walks the nodes
  bool over = false;

  const Bounding& BoundsOf(std::uint32_t entry) const { return bounds[root.searchEntries[entry].element]; }

  // A cell of the root's entries `reaching` (indices), quantized to the
  // cell and sorted as the search scans them.
  std::int32_t Cell(const Bounding& cell, const std::vector<std::uint32_t>& reaching) {
    const std::size_t first = root.flatEntries.size();
    if (over || first + reaching.size() > budget) {
      over = true;
      return -1;
    }
    for (const std::uint32_t r : reaching) {
      BaseTree::SearchEntry q = root.searchEntries[r];
      const Bounding& e = BoundsOf(r);
      for (int a = 0; a < 3; ++a) {
        const double lo = cell[2 * a], scale = StepScale(lo, cell[2 * a + 1]);
        q.lo[a] = Step(e[2 * a], lo, scale);
        q.hi[a] = scale > 0.0 ? Step(e[2 * a + 1], lo, scale) : 255;
      }
      root.flatEntries.push_back(q);
    }
    std::sort(root.flatEntries.begin() + static_cast<std::ptrdiff_t>(first), root.flatEntries.end(),
              [](const BaseTree::SearchEntry& a, const BaseTree::SearchEntry& b) {
                return a.lo[0] != b.lo[0] ? a.lo[0] < b.lo[0] : a.element < b.element;
              });
    root.flatCellFirst.push_back(static_cast<std::uint32_t>(root.flatEntries.size()));
    return ~static_cast<std::int32_t>(root.flatCellFirst.size() - 2);
  }

  // The inner node `node`, with the root's entries that reach into its box:
  // an octant gets those that reach to its side of each split plane.
  std::int32_t Node(const BaseTree& node, const std::vector<std::uint32_t>& reaching) {
    const auto me = static_cast<std::int32_t>(root.flatNodes.size());
    const double half[3] = {node.xHalf, node.yHalf, node.zHalf};
    root.flatNodes.push_back(
        {{node.box[0], node.box[2], node.box[4]}, {half[0], half[1], half[2]}, {node.box[1], node.box[3], node.box[5]}, {}});
    std::array<std::vector<std::uint32_t>, 8> octants;
    for (const std::uint32_t r : reaching) {
      const Bounding& e = BoundsOf(r);
      int sides[3];  // bit 0: reaches the lower part, bit 1: the upper
      for (int a = 0; a < 3; ++a) sides[a] = (e[2 * a] <= half[a]) | (e[2 * a + 1] >= half[a]) << 1;
      for (int octant = 0; octant < 8; ++octant)
        if (sides[0] >> (octant & 1) & sides[1] >> (octant >> 1 & 1) & sides[2] >> (octant >> 2 & 1) & 1)
          octants[static_cast<std::size_t>(octant)].push_back(r);
    }
    for (int octant = 0; octant < 8; ++octant) {
      const BaseTree* child = node.children[static_cast<std::size_t>(octant)].get();
      auto& here = octants[static_cast<std::size_t>(octant)];
      // A child's box is its octant, to the last bit.
      const std::int32_t next = child && !child->isLeaf ? Node(*child, here) : Cell(node.DivideTreeWise(octant + 1), here);
      std::vector<std::uint32_t>().swap(here);
      root.flatNodes[static_cast<std::size_t>(me)].next[octant] = next;
    }
    return me;
  }
};

// Every node has its quantized entries (else the search scans plain lists).
bool EntriesEverywhere(const BaseTree& node) {
  if (node.searchEntries.size() != node.elements.size()) return false;
  for (const auto& child : node.children)
    if (child && !EntriesEverywhere(*child)) return false;
  return true;
}

}  // namespace

void BaseTree::DropFlatSearch() {
  std::vector<FlatNode>().swap(flatNodes);
  std::vector<std::uint32_t>().swap(flatCellFirst);
  std::vector<SearchEntry>().swap(flatEntries);
  std::vector<SearchEntry>().swap(flatAlways);
}

void BaseTree::BuildFlatSearch(const std::vector<Bounding>& elementBounds) {
  DropFlatSearch();
  // A leaf root is searched as it is.
  if (!isRoot || !isOct || isLeaf || childCount != 8 || !EntriesEverywhere(*this)) return;
  flatCellFirst.push_back(0);
  // Elements without a bounded region (degenerate or reversed ones) would be
  // on every cell's list: they get one list of their own, tested last.
  std::vector<std::uint32_t> reaching;
  for (std::uint32_t r = 0; r < searchEntries.size(); ++r) {
    const Bounding& e = elementBounds[searchEntries[r].element];
    if (std::any_of(e.begin(), e.end(), [](double v) { return std::isinf(v); })) {
      SearchEntry always = searchEntries[r];
      std::fill(std::begin(always.lo), std::end(always.lo), std::uint8_t{0});
      std::fill(std::begin(always.hi), std::end(always.hi), std::uint8_t{255});
      flatAlways.push_back(always);
    } else if (e[0] <= box[1] && e[1] >= box[0] && e[2] <= box[3] && e[3] >= box[2] && e[4] <= box[5] &&
               e[5] >= box[4]) {
      reaching.push_back(r);
    }
  }
  FlatBuilder builder{*this, elementBounds, kFlatEntriesPerElement * searchEntries.size()};
  builder.Node(*this, reaching);
  if (builder.over) {
    DropFlatSearch();
    return;
  }
  flatNodes.shrink_to_fit();
  flatCellFirst.shrink_to_fit();
  flatEntries.shrink_to_fit();
  flatAlways.shrink_to_fit();
}

// Per-element marks of one build: an element is in the list being made when
// its mark equals the current generation, so no list needs a hash set.
struct BaseTree::BuildScratch {
  std::vector<std::uint32_t> childMark, nodeMark;
  std::uint32_t generation = 0;

  explicit BuildScratch(std::size_t elements) : childMark(elements, 0), nodeMark(elements, 0) {}
  std::uint32_t Next() {
    if (++generation == 0) {  // wrapped: old marks could match again
      std::fill(childMark.begin(), childMark.end(), 0);
      std::fill(nodeMark.begin(), nodeMark.end(), 0);
      generation = 1;
    }
    return generation;
  }
};

void BaseTree::BuildTree() {
  std::uint32_t largest = 0;
  for (const BaseObjects& o : kMasterObjects) largest = std::max(largest, o.element + 1);
  BuildScratch scratch(largest);
  if (isRoot) {
    Build(scratch, nullptr);
  } else {
    std::vector<std::uint32_t> inBox;
    for (std::size_t k = 0; k < kMasterObjects.size(); ++k)
      if (RegionCheck(box, kMasterObjects[k])) inBox.push_back(static_cast<std::uint32_t>(k));
    Build(scratch, &inBox);
  }
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<Bounding> bounds(largest, Bounding{-kInf, kInf, -kInf, kInf, -kInf, kInf});
  for (std::size_t e = 0; e < largest && e < kElmoments.size(); ++e) bounds[e] = RegionBounds(kElmoments[e]);
  QuantizeBounds(bounds);
  if (isRoot) BuildFlatSearch(bounds);
}

void BaseTree::Build(BuildScratch& s, const std::vector<std::uint32_t>* objects) {
  if (elements.size() <= MIN_SIZE || depth >= static_cast<std::int64_t>(MAX_DEPTH)) {
    isLeaf = true;
    return;
  }
  std::vector<Bounding> boxes(static_cast<std::size_t>(childCount));
  for (std::int32_t i = 0; i < childCount; ++i) boxes[static_cast<std::size_t>(i)] = DivideTreeWise(i + 1);

  // Every object of a child box lies in this box, so the objects of this
  // node are the only candidates (the same lists as a scan of them all).
  const std::size_t candidates = objects ? objects->size() : kMasterObjects.size();
  const auto object = [&](std::size_t k) -> std::uint32_t {
    return objects ? (*objects)[k] : static_cast<std::uint32_t>(k);
  };
  std::vector<std::vector<std::uint32_t>> childObjects(boxes.size()), childElements(boxes.size());
  const std::uint32_t nodeGeneration = s.Next();
  std::size_t nodeWide = 0;
  isLeaf = true;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const std::uint32_t childGeneration = s.Next();
    for (std::size_t k = 0; k < candidates; ++k) {
      const std::uint32_t index = object(k);
      const BaseObjects& o = kMasterObjects[index];
      if (!RegionCheck(boxes[i], o)) continue;
      isLeaf = false;
      childObjects[i].push_back(index);
      if (s.childMark[o.element] != childGeneration) {
        s.childMark[o.element] = childGeneration;
        childElements[i].push_back(o.element);
      }
      if (s.nodeMark[o.element] != nodeGeneration) {
        s.nodeMark[o.element] = nodeGeneration;
        ++nodeWide;
      }
    }
  }
  if (nodeWide != elements.size()) *kGCout << "ERROR IN MOVING OBJECT POINTERS FROM PARENT TO CHILD\n";

  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (childElements[i].empty()) continue;
    std::unique_ptr<BaseTree> child;
    if (isOct) child = std::make_unique<OctTree>(boxes[i], std::move(childElements[i]), this);
    else if (isKd) child = std::make_unique<KdTree>(boxes[i], std::move(childElements[i]), this);
    else {
      *kGCout << "Unable to resolve tree type\n";
      continue;
    }
    children[i] = std::move(child);
    std::vector<std::uint32_t> mine = std::move(childObjects[i]);
    children[i]->Build(s, &mine);
  }
}

// ---- OctTree ----

OctTree::OctTree(const Bounding& b, std::vector<std::uint32_t> list, BaseTree* up) {
  isOct = true;
  isKd = false;
  InitChild(b, std::move(list), up, 8);
  ++kOctMake;
}

void OctTree::OctFirst() {
  ++kOctMake;
  depth = 1;
  isRoot = true;
  SetNodeNumber();
}

void OctTree::SetNodeNumber() {
  isOct = true;
  isKd = false;
  childCount = 8;
  children.resize(8);
}

Bounding OctTree::DivideTreeWise(int n) const {
  if (n < 1 || n > 8) {
    *kGCout << "i has wrong value in divide_oct_wise, using i = 0\n";
    n = 1;
  }
  const int m = n - 1;
  Bounding b;
  b[0] = (m & 1) ? xHalf : box[0];
  b[1] = (m & 1) ? box[1] : xHalf;
  b[2] = (m & 2) ? yHalf : box[2];
  b[3] = (m & 2) ? box[3] : yHalf;
  b[4] = (m & 4) ? zHalf : box[4];
  b[5] = (m & 4) ? box[5] : zHalf;
  return b;
}

namespace {

// The half of [lo, hi] split at h that holds c, lower first: 0 lower, 1 upper, -1 neither.
int Half(double c, double lo, double h, double hi) {
  if (lo <= c && c <= h) return 0;
  if (h <= c && c <= hi) return 1;
  return -1;
}

// Points just outside a box (by under 0.001 of its extent) move onto it.
double Snap(double c, double lo, double hi) {
  const double t = 0.001 * (hi - lo);
  if (c < lo && lo - c < t) return lo;
  if (c > hi && c - hi < t) return hi;
  return c;
}

}  // namespace

int OctTree::WhichNode(double x, double y, double z) const {
  const auto octant = [&](double px, double py, double pz) {
    const int hx = Half(px, box[0], xHalf, box[1]);
    const int hy = Half(py, box[2], yHalf, box[3]);
    const int hz = Half(pz, box[4], zHalf, box[5]);
    return hx < 0 || hy < 0 || hz < 0 ? 0 : 1 + hx + 2 * hy + 4 * hz;
  };
  if (const int n = octant(x, y, z)) return n;
  x = Snap(x, box[0], box[1]);
  y = Snap(y, box[2], box[3]);
  z = Snap(z, box[4], box[5]);
  if (const int n = octant(x, y, z)) return n;
  *kGCout << "COULD NOT FIND PROPER MAPPING TO SUBOCTANT, RETURNING SUBOCTANT1\n" << x << ' ' << y << ' ' << z << '\n';
  return 1;
}

// ---- KdTree ----

KdTree::KdTree() {
  depth = 1;
  isRoot = true;
  SetNodeNumber();
  axis = 1;
  ++kKDMake;
}

KdTree::KdTree(const Bounding& b, std::vector<std::uint32_t> list, BaseTree* up) {
  isOct = false;
  isKd = true;
  InitChild(b, std::move(list), up, 2);
  rotate();
  ++kKDMake;
}

void KdTree::rotate() {
  if (isRoot) {
    axis = 1;
  } else if (!parent) {
    *kGCout << "Rotated axis without " << "assigning in kdTree\n";
    axis = 1;
  } else if (parent->axis >= 1 && parent->axis <= 3) {
    axis = parent->axis % 3 + 1;
  } else {
    *kGCout << "Problem in rotating axis in kdTree\n";
    axis = 1;
  }
}

void KdTree::SetNodeNumber() {
  isOct = false;
  isKd = true;
  childCount = 2;
  children.resize(2);
}

Bounding KdTree::DivideTreeWise(int n) const {
  Bounding b = box;
  const auto lowerX = [&] {
    b = box;
    b[1] = xHalf;
    return b;
  };
  if (n != 1 && n != 2) {
    *kGCout << "wrong selection in divide_kdtree_wise, " << "using axis=1, i=1\n";
    return lowerX();
  }
  if (axis < 1 || axis > 3) {
    *kGCout << "axis has wrong value in divide_kdtree_wise, " << "using axis=1, i=1\n";
    return lowerX();
  }
  const std::size_t lo = 2 * (axis - 1);
  const double half = axis == 1 ? xHalf : axis == 2 ? yHalf : zHalf;
  if (n == 1) b[lo + 1] = half;
  else b[lo] = half;
  return b;
}

int KdTree::WhichNode(double x, double y, double z) const {
  if (axis < 1 || axis > 3) {
    *kGCout << "COULD NOT FIND PROPER MAPPING TO SUB-KDTREE\n";
    return 1;
  }
  const double c = axis == 1 ? x : axis == 2 ? y : z;
  const double half = axis == 1 ? xHalf : axis == 2 ? yHalf : zHalf;
  const std::size_t lo = 2 * (axis - 1);
  const int h = Half(c, box[lo], half, box[lo + 1]);
  if (h >= 0) return h + 1;
  *kGCout << "could not find child node in which_kdtree_node\n";
  return 1;
}
