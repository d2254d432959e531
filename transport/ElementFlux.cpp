// The flux assignment of the stepping action: the step clipped to the domain
// box, the elements it passes through found by bisection, and each of them
// given the step's weight over its cross-section seen along the step (half
// of that for the elements of the end points).
#include <cmath>

#include "transport/OctTree.h"
#include "transport/RunNotes.h"
#include "transport/VoskRunAction.h"
#include "transport/VoskSteppingAction.h"

namespace {

// Fractions of a step tried, middle first, when neither end lies in an element.
constexpr int kTwentieths[19] = {10, 11, 9, 12, 8, 13, 7, 14, 6, 15, 5, 16, 4, 17, 3, 18, 2, 19, 1};
// Far beyond any bisection down to subStepTolerance: a guard, not a limit.
constexpr int kDeepestBisection = 400;

int Search(const BaseTree& tree, const VoskSteppingAction::Vec& p) { return tree.SearchElement(p[0], p[1], p[2]); }

}  // namespace

void VoskSteppingAction::Insert(int e) {
  if (e < 0) {
    minusOne_ = true;
    return;
  }
  const auto k = static_cast<std::size_t>(e);
  if (stamp_[k] == stampNow_) return;
  stamp_[k] = stampNow_;
  met_.push_back(e);
}

void VoskSteppingAction::FluxAssign(Vec pre, Vec post, double w, double energy, double charge) {
  VoskRunAction& run = *fRunAction;
  Extract& x = *run.fExtract;
  const BaseTree& tree = *run.fTree;
  const auto bin = static_cast<std::size_t>(run.WhichEnergyBin(energy));
  const std::size_t species = charge < -0.99 ? 0 : charge > 0.99 ? 2 : 1;

  MapToRegion(pre, post);
  const int g = Search(tree, pre), h = Search(tree, post);
  if (stamp_.size() != static_cast<std::size_t>(x.elementCount)) stamp_.assign(static_cast<std::size_t>(x.elementCount), 0);
  if (++stampNow_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    stampNow_ = 1;
  }
  met_.clear();
  minusOne_ = false;
  depth_ = 0;
  if (g == -1 && h == -1) {
    for (const int j : kTwentieths) {
      const int found = Search(tree, Paramtr(pre, post, j / 20.0));
      if (found == -1) continue;
      Insert(g);
      Insert(h);
      Insert(found);
      DivideStep(pre, post, -1, found, -1);
      DivideStep(pre, post, found, -1, -1);
      break;
    }
  } else {
    Insert(g);
    Insert(h);
    DivideStep(pre, post, g, h, -1);
  }
  if (met_.size() + (minusOne_ ? 1 : 0) < 2) return;
  std::vector<double>& tally = x.elementFlux[species][bin];
  for (const int e : met_) {
    double o = 2.0 * AreaScale(pre, post, e);
    if (e == g || e == h) o *= 0.5;
    tally[static_cast<std::size_t>(e)] += o * w;
    run.Touch(e);
  }
}

void VoskSteppingAction::MapToRegion(Vec& pre, Vec& post) const {
  const std::array<double, 6>& box = fRunAction->fExtract->domainBox;
  const auto inside = [&](const Vec& p) {
    return box[0] <= p[0] && p[0] <= box[1] && box[2] <= p[1] && p[1] <= box[3] && box[4] <= p[2] && p[2] <= box[5];
  };
  if (inside(pre) && inside(post)) return;
  // The two triangles of the face at coordinate `value` of `axis`, over its
  // two varying coordinates u, v in axis order.
  const auto face = [&](std::size_t axis, double value, int which) {
    const std::size_t u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
    const double ul = box[2 * u], uh = box[2 * u + 1], vl = box[2 * v], vh = box[2 * v + 1];
    const auto point = [&](double pu, double pv) {
      Vec p{};
      p[axis] = value;
      p[u] = pu;
      p[v] = pv;
      return p;
    };
    return which == 0 ? Triangle{point(uh, vh), point(ul, vh), point(uh, vl)}
                      : Triangle{point(ul, vl), point(ul, vh), point(uh, vl)};
  };
  // Faces in the order x max, x min, y max, y min, z max, z min, each tried
  // when the end point lies strictly beyond it.
  const auto pass = [&](const Vec& end, Vec& moved) {
    for (std::size_t axis = 0; axis < 3; ++axis)
      for (int side = 1; side >= 0; --side) {
        const double bound = box[2 * axis + static_cast<std::size_t>(side)];
        if (!(side == 1 ? end[axis] > bound : end[axis] < bound)) continue;
        for (int which = 0; which < 2; ++which) {
          Vec out{};
          if (TestApproach(pre, post, face(axis, bound, which), out)) {
            moved = out;
            return;
          }
        }
      }
  };
  pass(pre, pre);
  pass(post, post);
}

void VoskSteppingAction::DivideStep(const Vec& a, const Vec& b, int ea, int eb, int ec) {
  if (++depth_ > kDeepestBisection) {
    --depth_;
    return;
  }
  const BaseTree& tree = *fRunAction->fTree;
  const Vec m = MidPoint(a, b);
  const int em = Search(tree, m);
  if (em == ea) {
    if (ea == eb) {
    } else if (ea != ec) {
      Insert(em);
      DivideStep(m, b, em, eb, em);
    } else {
      Insert(em);
      if (VecSep(b, m) >= subStepTolerance) DivideStep(m, b, ec, eb, ec);
    }
  } else if (em == ec) {
    Insert(em);
    if (VecSep(a, m) >= subStepTolerance) DivideStep(a, m, ea, ec, ec);
    if (ec != eb) {
      Insert(em);
      if (VecSep(b, m) >= subStepTolerance) DivideStep(m, b, ec, eb, ec);
    }
  } else {
    Insert(em);
    DivideStep(a, m, ea, em, em);
    if (em != eb) {
      Insert(em);
      DivideStep(m, b, em, eb, em);
    }
  }
  --depth_;
}

double VoskSteppingAction::AreaScale(const Vec& a, const Vec& b, int e) const {
  if (e == -1) return 1e-12;
  const Extract& x = *fRunAction->fExtract;
  const Vec d = VecSub(b, a);
  const Vec n = VecMult(d, 1.0 / std::sqrt(Dot2(d)));
  const auto k = static_cast<std::size_t>(e);
  const double f = std::abs(n[0]) * x.elementAreaX[k] + std::abs(n[1]) * x.elementAreaY[k] +
                   std::abs(n[2]) * x.elementAreaZ[k];
  if (f != 0.0 || std::isnan(f)) return 1.0 / f;
  kTransportRunNotes.ZeroArea(e);
  return 1.0;
}
