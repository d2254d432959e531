// Element search tree of the transport: a hierarchy of axis-aligned boxes,
// each listing the elements with at least one node inside it, over the face
// planes of every transport element. `SearchElement` answers, for every
// transport step, which element holds a point.
//
// The element tables and tree settings are process-wide, like the tree the
// root object owns: the mesh mapping (transport/ExtractFunc.cpp) fills them
// once at set-up; afterwards they are only read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// One face of an element: its outward normal (any length) and a point on it.
struct FaceRecord {
  double nx, ny, nz;
  double px, py, pz;
};

// One list per transport element, the lists stored back to back.
template <class T>
class PackedLists {
 public:
  std::size_t size() const { return start_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::span<const T> operator[](std::size_t e) const {
    return {items_.data() + start_[e], items_.data() + start_[e + 1]};
  }
  std::uint32_t Start(std::size_t e) const { return start_[e]; }
  const T* Items() const { return items_.data(); }
  // Appends the next element's list.
  void AddElement(std::span<const T> items) {
    items_.insert(items_.end(), items.begin(), items.end());
    start_.push_back(static_cast<std::uint32_t>(items_.size()));
  }
  void Reserve(std::size_t elements, std::size_t items) {
    start_.reserve(elements + 1);
    items_.reserve(items);
  }
  // Empties the lists and frees their storage.
  void Release() {
    std::vector<T>().swap(items_);
    std::vector<std::uint32_t>{0}.swap(start_);
  }

 private:
  std::vector<T> items_;
  std::vector<std::uint32_t> start_{0};
};

using Point3 = std::array<double, 3>;
using ElementFaceTable = PackedLists<FaceRecord>;   // per element its face records
using ElementPointTable = PackedLists<Point3>;      // per element its node coordinates, in its node order

// xmin, xmax, ymin, ymax, zmin, zmax.
using Bounding = std::array<double, 6>;

// One node of one element.
struct BaseObjects {
  std::uint32_t element;
  double x, y, z;
};

// ---- element tables and settings shared with the mesh mapping ----
extern ElementFaceTable kElmoments;
extern ElementPointTable kElcoords;             // released after the build
extern std::vector<BaseObjects> kMasterObjects;  // released after the build
extern double kGlobMinx, kGlobMaxx, kGlobMiny, kGlobMaxy, kGlobMinz, kGlobMaxz;  // the root box
extern double minxnode, maxxnode, minynode, maxynode, minznode, maxznode;  // searched box
extern std::uint32_t MAX_DEPTH;  // a node splits only while its depth is below this
extern std::uint32_t MIN_SIZE;   // ... and only when it holds more elements than this
extern std::int32_t kOctMake, kOctDestroy, kKDMake, kKDDestroy;  // diagnostics

// True when the point lies strictly inside every face plane.
inline bool InsideFaces(double x, double y, double z, std::span<const FaceRecord> faces) {
  for (const FaceRecord& f : faces)
    if ((x - f.px) * f.nx + (y - f.py) * f.ny + (z - f.pz) * f.nz >= 0.0) return false;
  return true;
}

// True when element e holds the point: strictly inside every face plane. An
// element without faces holds every point; an index outside the table none.
inline bool ElementCheck(double x, double y, double z, int e) {
  if (e < 0 || static_cast<std::size_t>(e) >= kElmoments.size()) return false;
  return InsideFaces(x, y, z, kElmoments[static_cast<std::size_t>(e)]);
}

class BaseTree {
 public:
  std::vector<std::uint32_t> elements;              // elements with a node in the box
  std::vector<std::unique_ptr<BaseTree>> children;  // childCount slots, empty ones null
  BaseTree* parent = nullptr;
  Bounding box{};
  double xHalf = 0.0, yHalf = 0.0, zHalf = 0.0;
  bool isLeaf = false;
  bool isRoot = false;
  std::int32_t childCount = 0;
  bool isOct = false, isKd = false;
  std::uint32_t axis = 0;  // k-d split axis: 1 x, 2 y, 3 z
  std::int32_t depth = 0;

  // The listed elements again, each with its bounds inside this node's box
  // on a 256-step grid, rounded outward. A point outside them lies in no
  // face-plane region of the element, so the face test runs only for the few
  // elements near the point; one contiguous block keeps the scan in cache.
  struct SearchEntry {
    std::uint32_t element;
    std::uint32_t firstFace;  // in kElmoments
    std::uint8_t lo[3], hi[3];
    std::uint8_t faces;
  };
  std::vector<SearchEntry> searchEntries;

  // An octree root's descent for SearchElement, flat: the inner nodes in
  // one block and, wherever the walk down the nodes stops, a cell listing
  // every element of the root's list whose face-plane region reaches into
  // the cell, quantized to the cell. Those are all the elements the walk and
  // its climb could find there, so the answer is the walk's (where elements
  // overlap, one of the holders). Built with the tree, dropped by CleanTree;
  // left empty (the search walks the nodes) where it would be too large.
  struct FlatNode {
    double lo[3], half[3], hi[3];
    std::int32_t next[8];  // by octant: >= 0 a node, < 0 the cell ~next
  };
  std::vector<FlatNode> flatNodes;           // [0] is this root
  std::vector<std::uint32_t> flatCellFirst;  // per cell its first entry, and the end
  std::vector<SearchEntry> flatEntries;
  std::vector<SearchEntry> flatAlways;  // elements without a bounded region, tested after the cell

  // Destruction counts the destroyed nodes while this is set (the transport
  // switch of the case).
  static inline bool countDestroyed = false;

  BaseTree() = default;
  BaseTree(const BaseTree&) = delete;
  BaseTree& operator=(const BaseTree&) = delete;
  virtual ~BaseTree();
  virtual Bounding DivideTreeWise(int n) const = 0;
  virtual int WhichNode(double x, double y, double z) const = 0;
  virtual void SetNodeNumber() = 0;

  // The element holding the point, or -1.
  int SearchElement(double x, double y, double z) const;
  // As SearchElement, but it gives up after the reached node's parent.
  int FastSearch(double x, double y, double z) const;
  // Splits this node recursively over the objects in its box.
  void BuildTree();
  // Root set-up from the element tables.
  void AssignList();
  void CleanTree();

  const BaseTree* DownSearch(double x, double y, double z) const;
  int ElMatch(double x, double y, double z) const;
  static int ElMatch(double x, double y, double z, int e) { return ElementCheck(x, y, z, e); }
  void SetHalves();
  static bool RegionCheck(const Bounding& b, const BaseObjects& o);

 protected:
  // Child constructor body shared by the kinds.
  void InitChild(const Bounding& b, std::vector<std::uint32_t> list, BaseTree* up, std::int32_t slots);

 private:
  const BaseTree* Descend(double x, double y, double z) const;
  int MatchHere(double x, double y, double z) const;
  struct BuildScratch;
  // `objects` indexes kMasterObjects (null: all of it, at the root).
  void Build(BuildScratch& scratch, const std::vector<std::uint32_t>* objects);
  void QuantizeBounds(const std::vector<Bounding>& elementBounds);
  void BuildFlatSearch(const std::vector<Bounding>& elementBounds);
  void DropFlatSearch();
};

class OctTree : public BaseTree {
 public:
  OctTree() = default;
  OctTree(const Bounding& b, std::vector<std::uint32_t> list, BaseTree* up);
  ~OctTree() override = default;
  // Root set-up as the mapping performs it.
  void OctFirst();
  Bounding DivideTreeWise(int n) const override;
  int WhichNode(double x, double y, double z) const override;
  void SetNodeNumber() override;
};

class KdTree : public BaseTree {
 public:
  KdTree();
  KdTree(const Bounding& b, std::vector<std::uint32_t> list, BaseTree* up);
  ~KdTree() override = default;
  void rotate();
  Bounding DivideTreeWise(int n) const override;
  int WhichNode(double x, double y, double z) const override;
  void SetNodeNumber() override;
};
