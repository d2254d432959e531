// An octree over particle positions for finding binary-collision partners,
// the elastic pair collision, and a few geometric helpers. No run path
// builds it yet: the collisions of a run are the rates' collision stage.
// Every node reaches the particle arrays, the root's extents, the pair
// distances and the leaf list through one context shared by its tree.
#pragma once

#include <array>
#include <memory>
#include <ostream>
#include <span>
#include <unordered_set>
#include <vector>

namespace tarrow {

// xmin, xmax, ymin, ymax, zmin, zmax (m).
struct Bounded {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
};

// No partner found: no particle slot takes this value.
inline constexpr int kNoPartner = -1;
// A node with more ids is split, down to this depth (the root is depth 1).
inline constexpr std::size_t kLeafCapacity = 10;
inline constexpr int kLeafDepth = 4;

class BasicTree;

struct TreeInputs {
  std::span<const double> x, y, z;  // per slot, m
  std::span<const int> onOff;       // per slot, non-zero: takes part
  std::span<const int> env;         // per slot, index into pairRadius
  std::array<double, 6> extents{};  // xmin, ymin, zmin, xmax, ymax, zmax
  unsigned particleTotal = 0;       // slots 0 .. particleTotal - 1
  // [env a][env b]: the first entry is the interaction distance (m).
  std::vector<std::vector<std::vector<double>>> pairRadius;
  std::ostream* log = nullptr;  // messages; none when null
};

struct TreeContext {
  TreeInputs in;
  std::vector<BasicTree*> leaves;  // in build order; the tree owns the nodes
  int made = 0, destroyed = 0, otherDestroyed = 0;
  std::ostream* Log() const { return in.log; }
};

using Vec = std::vector<double>;

class BasicTree {
 public:
  explicit BasicTree(TreeContext& c) : ctx(c) {}
  BasicTree(const BasicTree&) = delete;
  BasicTree& operator=(const BasicTree&) = delete;
  virtual ~BasicTree();
  virtual Bounded DivideTreeWise(int octant) const = 0;
  virtual int WhichNode(unsigned slot) const = 0;
  virtual void SetNodeNumber() = 0;
  virtual std::unique_ptr<BasicTree> MakeChild(const Bounded& box, const std::vector<unsigned>& ids) = 0;

  std::vector<unsigned> ids;
  std::vector<std::unique_ptr<BasicTree>> children;
  std::unordered_set<unsigned> outOfBox;  // positions in ids of particles outside the box
  BasicTree* parent = nullptr;
  Bounded box;
  std::array<double, 3> centre{};
  bool isLeaf = false, isRoot = false;
  int childCount = 0;
  bool octreeKind = false, otherKind = false;
  int depth = 1;
  TreeContext& ctx;

  void AssignList();
  void BuildTree();
  void ReferenceList();
  void UpdateList(const std::unordered_set<unsigned>& leafNumbers);
  void ReferenceCheck(const Bounded& b, const Vec& point, unsigned key);
  static bool RegionCheck(const Bounded& b, const Vec& point);  // half-open
  void SetHalves();
  BasicTree* DownSearch(unsigned slot);
  int SearchScatter(unsigned slot);
  bool ScatterCheck(unsigned i, unsigned j) const;
  int ScatterMatch(unsigned slot) const;
  double RutherFord(unsigned i, unsigned j) const;  // the pair distance of their environments

  static Vec MidT(const std::vector<Vec>& points, std::ostream* log = nullptr);
  static double PointToTriangle(const Vec& P, const Vec& A, const Vec& B, const Vec& C);
  static double VecDot(const Vec& a, const Vec& b);
  static Vec VecSub(const Vec& a, const Vec& b);
  static Vec VecAdd(const Vec& a, const Vec& b);
  static double Dot2(const Vec& a);
  static Vec VecMult(const Vec& a, double s);
  static Vec Paramtr(const Vec& a, const Vec& b, double t);
  static Vec Midpoint(const Vec& a, const Vec& b);
  static Vec CrossVec(const Vec& a, const Vec& b);
  static double Clamp(double x, double lo, double hi);
  static int Sign(double x);

 protected:
  Vec Position(unsigned slot) const;
  bool Outside(const Bounded& b, const Vec& p) const;  // closed test
};

class EightTree final : public BasicTree {
 public:
  explicit EightTree(TreeContext& c);  // a root
  EightTree(const Bounded& box, const std::vector<unsigned>& ids, BasicTree* parent);
  Bounded DivideTreeWise(int octant) const override;
  int WhichNode(unsigned slot) const override;
  void SetNodeNumber() override;
  std::unique_ptr<BasicTree> MakeChild(const Bounded& box, const std::vector<unsigned>& ids) override;
};

// The tree of one rank and the leaves it handles (leaf j on rank j mod ranks).
struct ParticleTree {
  std::unique_ptr<TreeContext> context;
  std::unique_ptr<EightTree> root;
  std::unordered_set<unsigned> ownedLeaves;
  // A new tree over `in`; leaf numbers and ownedLeaves refer to it alone.
  void AssignBT(TreeInputs in, int rank, int ranks);
  // This rank's leaves filled again from the current positions.
  void UpdateBT();
};

// Velocities and masses of the particles a pair collision reads and writes.
struct PairView {
  std::span<const double> x, y, z, mass;
  std::span<double> vx, vy, vz;
};
struct PairWrite {
  bool treeCollisions = false, writeFirst = false, writeSecond = false;
  int rank = 0, ranks = 1;
};
// Elastic collision of slots i and j along their line of centres (momentum
// kept), with the relativistic speed correction of each new velocity.
void PairCollision(unsigned i, unsigned j, const PairView& p, const PairWrite& w);

}  // namespace tarrow
