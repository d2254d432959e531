/*
 * Sorts the active particles into an octree and tests the ids of one node against the pair
 * distance of a given particle. AssignBT makes a new context and root; BuildTree then splits boxes
 * until a node is small or deep enough and appends it to the shared leaf list. UpdateBT later
 * refills the owned leaves from the current positions without moving a box. Searches go down with
 * DownSearch and look only at the node they reach. PairCollision does not use the tree: it works
 * on the slot arrays it is given.
 */
#include "plasma/ParticleOctree.h"

#include <algorithm>
#include <cmath>

#include "plasma/PicConstants.h"

namespace tarrow {

// The count goes into the shared context, so the context has to outlive its nodes. The kind is
// read from flags because the derived part is already gone when this runs.
BasicTree::~BasicTree() {
  if (octreeKind) ++ctx.destroyed;
  else if (otherKind) ++ctx.otherDestroyed;
  else if (ctx.Log()) *ctx.Log() << "ERROR IN DESTRUCTOR\n";
}

Vec BasicTree::Position(unsigned slot) const { return {ctx.in.x[slot], ctx.in.y[slot], ctx.in.z[slot]}; }

bool BasicTree::Outside(const Bounded& b, const Vec& p) const {
  return p[0] < b.xmin || p[0] > b.xmax || p[1] < b.ymin || p[1] > b.ymax || p[2] < b.zmin || p[2] > b.zmax;
}

// The lower face belongs to the box and the upper one does not, so neighbouring boxes never share
// a point: of [0, 1) and [1, 2), x = 1 falls in the second.
bool BasicTree::RegionCheck(const Bounded& b, const Vec& p) {
  return b.xmin <= p[0] && p[0] < b.xmax && b.ymin <= p[1] && p[1] < b.ymax && b.zmin <= p[2] && p[2] < b.zmax;
}

void BasicTree::SetHalves() {
  centre = {(box.xmin + box.xmax) / 2.0, (box.ymin + box.ymax) / 2.0, (box.zmin + box.zmax) / 2.0};
}

void BasicTree::AssignList() {
  const TreeInputs& in = ctx.in;
  ids.clear();
  for (unsigned k = 0; k < in.particleTotal; ++k)
    if (in.onOff[k] != 0) ids.push_back(k);
  const auto& e = in.extents;
  // The extents list three minima and then three maxima, while the box pairs them by axis.
  box = {e[0], e[3], e[1], e[4], e[2], e[5]};
  SetHalves();
  BuildTree();
  if (std::ostream* log = ctx.Log())
    *log << "Finishing make OctTree (PIC)\nGlobal OctTree Size (PIC) " << ctx.made << " (Leaves Size "
         << ctx.leaves.size() << ")\n";
}

// Splits the node depth first. With the root at depth 1 and the limit at 4 there are at most 8 x 8
// x 8 = 512 leaves, and a leaf at the limit may hold more ids than the capacity.
void BasicTree::BuildTree() {
  if (ids.size() <= kLeafCapacity || depth >= kLeafDepth) {
    // The position in this list is the leaf's number, which ownedLeaves and UpdateList go by.
    ctx.leaves.push_back(this);
    ReferenceList();
    isLeaf = true;
    return;
  }
  const int count = childCount;
  std::vector<Bounded> boxes;
  for (int o = 1; o <= count; ++o) boxes.push_back(DivideTreeWise(o));
  if (count != childCount && ctx.Log()) *ctx.Log() << "error in the sizes\n";
  isLeaf = true;
  // Every particle of the root is tried against each octant: the half-open
  // boxes give each position one octant at most.
  const TreeInputs& in = ctx.in;
  std::vector<std::vector<unsigned>> lists(boxes.size());
  std::unordered_set<unsigned> assigned;
  for (std::size_t o = 0; o < boxes.size(); ++o) {
    for (unsigned k = 0; k < in.particleTotal; ++k)
      if (in.onOff[k] != 0 && RegionCheck(boxes[o], Position(k))) {
        lists[o].push_back(k);
        assigned.insert(k);
      }
    if (!lists[o].empty()) isLeaf = false;
  }
  if (assigned.size() != ids.size() && ctx.Log())
    *ctx.Log() << assigned.size() << " " << ids.size() << "\nERROR IN MOVING OBJECT POINTERS FROM PARENT TO CHILD\n";
  for (std::size_t o = 0; o < boxes.size(); ++o) {
    // An empty octant gets no child, so its entry in children stays null and a descent has to test
    // for that.
    if (lists[o].empty()) continue;
    if (!octreeKind) {
      if (ctx.Log()) *ctx.Log() << "Unable to resolve tree type\n";
      continue;
    }
    children[o] = MakeChild(boxes[o], lists[o]);
    children[o]->BuildTree();
  }
}

void BasicTree::ReferenceList() {
  for (unsigned p = 0; p < ids.size(); ++p)
    if (Outside(box, Position(ids[p]))) outOfBox.insert(p);
}

// Refills the numbered leaves by trying all active particles against each box; other leaves keep
// their earlier ids. The boxes stay those of the last build.
void BasicTree::UpdateList(const std::unordered_set<unsigned>& leafNumbers) {
  const TreeInputs& in = ctx.in;
  for (unsigned j = 0; j < ctx.leaves.size(); ++j) {
    if (!leafNumbers.contains(j)) continue;
    BasicTree& leaf = *ctx.leaves[j];
    leaf.ids.clear();
    for (unsigned k = 0; k < in.particleTotal; ++k)
      if (in.onOff[k] != 0 && RegionCheck(leaf.box, Position(k))) leaf.ids.push_back(k);
    // The set holds positions in ids, which mean nothing once ids is refilled, so it is rebuilt
    // with it.
    leaf.outOfBox.clear();
    leaf.ReferenceList();
  }
}

void BasicTree::ReferenceCheck(const Bounded& b, const Vec& point, unsigned key) {
  if (Outside(b, point)) outOfBox.insert(key);
}

// Follows the slot's current position down to a leaf. If the octant there had no particles at the
// build, the search ends on the inner node, whose ids still list its particles from build time.
BasicTree* BasicTree::DownSearch(unsigned slot) {
  BasicTree* node = this;
  while (!node->isLeaf) {
    const int o = node->WhichNode(slot);
    BasicTree* child = node->children[static_cast<std::size_t>(o - 1)].get();
    if (!child) break;
    node = child;
  }
  return node;
}

double BasicTree::RutherFord(unsigned i, unsigned j) const {
  const auto a = static_cast<std::size_t>(ctx.in.env[i]), b = static_cast<std::size_t>(ctx.in.env[j]);
  return ctx.in.pairRadius[a][b][0];
}

// True only when the distance is strictly below the pair distance, so two particles exactly that
// far apart do not match.
bool BasicTree::ScatterCheck(unsigned i, unsigned j) const {
  const Vec d = VecSub(Position(i), Position(j));
  return RutherFord(i, j) > std::sqrt(Dot2(d));
}

// Returns the first id in list order that passes the check, which need not be the nearest.
int BasicTree::SearchScatter(unsigned slot) {
  const BasicTree* node = DownSearch(slot);
  for (unsigned id : node->ids)
    if (ScatterCheck(slot, id)) return static_cast<int>(id);
  return kNoPartner;
}

int BasicTree::ScatterMatch(unsigned slot) const {
  for (unsigned id : ids)
    if (ScatterCheck(slot, id)) return static_cast<int>(id);
  return kNoPartner;
}

// A triangle's centroid lies two thirds of the way from one corner to the middle of the opposite
// side: for x = 0, 3, 6 that is 6/3 + 2/3 x 1.5 = 3. Four points, given in order round the
// quadrilateral, are split along the diagonal 0-2, and the two centroids count equally whatever
// their areas.
Vec BasicTree::MidT(const std::vector<Vec>& p, std::ostream* log) {
  if (p.size() == 3) return Paramtr(p[2], Midpoint(p[0], p[1]), 2.0 / 3.0);
  if (p.size() == 4) return Paramtr(MidT({p[0], p[1], p[2]}), MidT({p[2], p[3], p[0]}), 0.5);
  if (log) *log << "trouble in MidT\n";
  return {0.0, 0.0, 0.0};
}

// Distance from P to the nearest point of the triangle, whose corners must not lie on one line.
// Each sign tells whether P is on the inner side of the plane through an edge. If P projects
// inside, the plane distance holds; otherwise the nearest edge decides.
double BasicTree::PointToTriangle(const Vec& P, const Vec& A, const Vec& B, const Vec& C) {
  const Vec AB = VecSub(B, A), BC = VecSub(C, B), CA = VecSub(A, C);
  const Vec AP = VecSub(P, A), BP = VecSub(P, B), CP = VecSub(P, C);
  const Vec n = CrossVec(AB, CA);
  const int s1 = Sign(VecDot(AP, CrossVec(AB, n))), s2 = Sign(VecDot(BP, CrossVec(BC, n))),
            s3 = Sign(VecDot(CP, CrossVec(CA, n)));
  if (s1 + s2 + s3 >= 2 && s3 >= 0) return std::abs(VecDot(AP, n)) / std::sqrt(Dot2(n));
  // Negative means that no edge has been measured yet, as squared distances cannot be.
  double best = -1.0;
  for (const auto& [toP, edge] : {std::pair{&AP, &AB}, std::pair{&BP, &BC}, std::pair{&CP, &CA}}) {
    // Clamping keeps the foot point on the edge. For A (0,0,0), B (1,0,0) and P (2,0,0), t = 2
    // becomes 1 and the distance is measured to B.
    const double t = Clamp(VecDot(*toP, *edge) / Dot2(*edge), 0.0, 1.0);
    const double d2 = Dot2(VecSub(*toP, VecMult(*edge, t)));
    if (best < 0.0 || d2 < best) best = d2;
  }
  return std::sqrt(best);
}

double BasicTree::VecDot(const Vec& a, const Vec& b) {
  double s = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
  return s;
}
Vec BasicTree::VecSub(const Vec& a, const Vec& b) {
  Vec r(a.size());
  for (std::size_t k = 0; k < a.size(); ++k) r[k] = a[k] - b[k];
  return r;
}
Vec BasicTree::VecAdd(const Vec& a, const Vec& b) {
  Vec r(a.size());
  for (std::size_t k = 0; k < a.size(); ++k) r[k] = a[k] + b[k];
  return r;
}
double BasicTree::Dot2(const Vec& a) { return VecDot(a, a); }
// Unlike the sums and differences above, this and the helpers below that build a vector handle
// exactly three components.
Vec BasicTree::VecMult(const Vec& a, double s) { return {s * a[0], s * a[1], s * a[2]}; }
Vec BasicTree::Paramtr(const Vec& a, const Vec& b, double t) {
  return {(1 - t) * a[0] + t * b[0], (1 - t) * a[1] + t * b[1], (1 - t) * a[2] + t * b[2]};
}
Vec BasicTree::Midpoint(const Vec& a, const Vec& b) { return Paramtr(a, b, 0.5); }
Vec BasicTree::CrossVec(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double BasicTree::Clamp(double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); }
int BasicTree::Sign(double x) { return x < 0.0 ? -1 : (x > 0.0 ? 1 : 0); }

EightTree::EightTree(TreeContext& c) : BasicTree(c) {
  isRoot = true;
  depth = 1;
  // A virtual call from a constructor reaches this class's own version, and the class is final. It
  // sets the kind flag that the destructor counts by.
  SetNodeNumber();
  ++ctx.made;
}

EightTree::EightTree(const Bounded& b, const std::vector<unsigned>& list, BasicTree* up) : BasicTree(up->ctx) {
  box = b;
  ids = list;
  parent = up;
  depth = up->depth + 1;
  SetNodeNumber();
  SetHalves();
  ++ctx.made;
}

void EightTree::SetNodeNumber() {
  octreeKind = true;
  otherKind = false;
  childCount = 8;
  children.resize(8);
}

std::unique_ptr<BasicTree> EightTree::MakeChild(const Bounded& b, const std::vector<unsigned>& list) {
  return std::make_unique<EightTree>(b, list, this);
}

Bounded EightTree::DivideTreeWise(int octant) const {
  if (octant < 1 || octant > 8) {
    if (ctx.Log()) *ctx.Log() << "i has wrong value in divide_oct_wise, using i = 0\n";
    octant = 1;
  }
  // The bits of octant - 1 choose the upper half in x, y and z. Octant 6 gives 5 = 1 + 4: in a box
  // from 0 to 8 on each axis it spans x 4..8, y 0..4, z 4..8.
  const int o = octant - 1;
  Bounded b = box;
  (o & 1 ? b.xmin : b.xmax) = centre[0];
  (o & 2 ? b.ymin : b.ymax) = centre[1];
  (o & 4 ? b.zmin : b.zmax) = centre[2];
  return b;
}

// Inverse of the numbering in DivideTreeWise: with centre 4, the position (6, 1, 5) gives 1 + 1 +
// 4 = 6. A position outside the box is logged and sent to octant 1.
int EightTree::WhichNode(unsigned slot) const {
  const Vec p = Position(slot);
  const double lo[3] = {box.xmin, box.ymin, box.zmin}, hi[3] = {box.xmax, box.ymax, box.zmax};
  int octant = 1;
  for (int a = 0; a < 3; ++a) {
    // Closed halves, the low one first: a centre coordinate goes low.
    if (lo[a] <= p[a] && p[a] <= centre[a]) continue;
    if (centre[a] <= p[a] && p[a] <= hi[a]) {
      octant += 1 << a;
      continue;
    }
    if (ctx.Log())
      *ctx.Log() << "COULD NOT FIND PROPER MAPPING TO SUBOCTANT, RETURNING SUBOCTANT1\n"
                 << p[0] << " " << p[1] << " " << p[2] << "\n";
    return 1;
  }
  return octant;
}

void ParticleTree::AssignBT(TreeInputs in, int rank, int ranks) {
  if (in.log) *in.log << "\nStarting make OctTree (PIC)\n";
  root.reset();  // before its context: the nodes count themselves out there
  ownedLeaves.clear();
  context = std::make_unique<TreeContext>();
  // The inputs hold spans, so the particle arrays must stay alive and in place while the tree is
  // used.
  context->in = std::move(in);
  root = std::make_unique<EightTree>(*context);
  root->AssignList();
  // Dealing leaves out in turn spreads them over the ranks: of three ranks, rank 1 takes leaves 1,
  // 4, 7 and so on. A rank count below 1 is taken as 1.
  for (unsigned j = 0; j < context->leaves.size(); ++j)
    if (static_cast<int>(j % static_cast<unsigned>(std::max(ranks, 1))) == rank) ownedLeaves.insert(j);
}

void ParticleTree::UpdateBT() {
  if (!root) return;
  if (context->Log()) *context->Log() << "\nUpdating OctTree (PIC)\n";
  root->UpdateList(ownedLeaves);
}

void PairCollision(unsigned i, unsigned j, const PairView& p, const PairWrite& w) {
  std::array<double, 3> n{p.x[i] - p.x[j], p.y[i] - p.y[j], p.z[i] - p.z[j]};
  const double d = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Positions closer than 1e-12 m have no usable direction; a zero normal makes H zero, so no
  // momentum is exchanged.
  for (double& c : n) c = d < 1e-12 ? 0.0 : c / d;
  const std::array<double, 3> vi{p.vx[i], p.vy[i], p.vz[i]}, vj{p.vx[j], p.vy[j], p.vz[j]};
  const double H = n[0] * (vi[0] - vj[0]) + n[1] * (vi[1] - vj[1]) + n[2] * (vi[2] - vj[2]);
  const double mi = p.mass[i], mj = p.mass[j], M = mi + mj;
  std::array<double, 3> ui{}, uj{};
  for (std::size_t a = 0; a < 3; ++a) {
    // Only the part along the line of centres changes. With masses 1 and 3, speeds 4 and 0 along
    // n, H = 4 gives -2 and 2: momentum stays 4 and kinetic energy 8. The masses must not sum to
    // zero.
    ui[a] = vi[a] - (2.0 * mj / M) * H * n[a];
    uj[a] = vj[a] + (2.0 * mi / M) * H * n[a];
  }
  // The classical kinetic energy taken as the relativistic one: the speed
  // that carries it. A particle at rest stays at rest.
  const auto correct = [](std::array<double, 3>& u, double m) {
    const double s = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // Also keeps the scaling below from dividing by zero, and leaves a NaN speed alone.
    if (!(s > 0.0)) return;
    const double K = 0.5 * m * s * s, mc2 = m * clightSq;
    // The result stays below the speed of light: a classical speed equal to it has K = mc2 / 2 and
    // becomes about 0.745 of it. The direction is kept.
    const double sNew = clight * std::sqrt(K * K + 2.0 * K * mc2) / (K + mc2);
    for (double& c : u) c *= sNew / s;
  };
  correct(ui, mi);
  correct(uj, mj);
  const auto mine = [&](unsigned k) { return static_cast<int>(k % static_cast<unsigned>(std::max(w.ranks, 1))) == w.rank; };
  const auto put = [&](unsigned k, const std::array<double, 3>& u) { p.vx[k] = u[0], p.vy[k] = u[1], p.vz[k] = u[2]; };
  // Outside tree collisions both velocities are written. Within them a slot is written only if its
  // flag is set and its number modulo the rank count is this rank.
  if (!w.treeCollisions || (w.writeFirst && mine(i))) put(i, ui);
  if (!w.treeCollisions || (w.writeSecond && mine(j))) put(j, uj);
}

}  // namespace tarrow
