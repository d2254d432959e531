#include "transport/Extract.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "core/Globals.h"
#include "transport/ExtractFiles.h"
#include "transport/OctTree.h"

namespace {

using Vec3 = std::array<double, 3>;

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

bool Extract::Fail(const std::string& message) {
  status.Fail(message);
  *kGCout << message << '\n';
  return false;
}

// ---- helpers ----

std::vector<double> Extract::CrossProd(double ax, double ay, double az, double bx, double by, double bz) {
  const Vec3 c = Cross({ax, ay, az}, {bx, by, bz});
  return {c[0], c[1], c[2]};
}

std::vector<double> Extract::VecSub(std::vector<double> a, std::vector<double> b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] -= b[i];
  return a;
}

std::vector<double> Extract::CrossVec(std::vector<double> a, std::vector<double> b) {
  return CrossProd(a[0], a[1], a[2], b[0], b[1], b[2]);
}

std::vector<double> Extract::VecAdd(std::vector<double> a, std::vector<double> b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i];
  return a;
}

std::vector<double> Extract::VecMult(std::vector<double> a, double s) {
  for (double& v : a) v *= s;
  return a;
}

void Extract::VecAddMult(std::vector<double>& a, std::vector<double> b, double s) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += s * b[i];
}

double Extract::VecDot(std::vector<double> a, std::vector<double> b) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) d += a[i] * b[i];
  return d;
}

double Extract::Dot2(std::vector<double> a) { return VecDot(a, a); }

double Extract::VecDist(std::vector<double> a, std::vector<double> b) {
  return std::sqrt(Dot2(VecSub(std::move(a), std::move(b))));
}

double Extract::ScaleOff(double a, double b) { return static_cast<std::int32_t>(std::round(a / b)) * b; }

int Extract::WhichEnergyBin(double e, const std::vector<double>& edges) {
  if (edges.empty() || e < edges.front()) return 0;
  const int n = static_cast<int>(edges.size());
  if (e >= edges.back()) return n;
  if (n == 1) return 1;
  for (int j = 1; j < n; ++j)
    if (edges[static_cast<std::size_t>(j - 1)] <= e && e < edges[static_cast<std::size_t>(j)]) return j;
  return n;
}

// ---- volumes ----

double Extract::VolTet(int a, int b, int c, int d) const {
  const auto p = [&](int i) {
    const auto k = static_cast<std::size_t>(i);
    return Vec3{nodeX[k], nodeY[k], nodeZ[k]};
  };
  const Vec3 pa = p(a), pb = p(b), pc = p(c), pd = p(d);
  const Vec3 ad{pa[0] - pd[0], pa[1] - pd[1], pa[2] - pd[2]};
  const Vec3 bd{pb[0] - pd[0], pb[1] - pd[1], pb[2] - pd[2]};
  const Vec3 cd{pc[0] - pd[0], pc[1] - pd[1], pc[2] - pd[2]};
  const Vec3 n = Cross(bd, cd);
  return std::abs(ad[0] * n[0] + ad[1] * n[1] + ad[2] * n[2]) / 6.0;
}

double Extract::VolHe8(int i0, int i1, int i2, int i3, int i4, int i5, int i6, int i7) const {
  const double v = VolTet(i0, i4, i5, i7) + VolTet(i0, i2, i3, i7) + VolTet(i0, i2, i5, i7) +
                   VolTet(i0, i1, i2, i5) + VolTet(i2, i5, i6, i7);
  return v <= 0.0 ? 1e-20 : v;
}

// ---- the extraction ----

void Extract::GeoBuild(const ExtractInputs& in, OctTree& tree) {
  if (const tarrow::FileOpen opened = tarrow::transport::ReadGeometryFile("xyar9138.dat");
      opened == tarrow::FileOpen::kMissing && !in.picTreeOnly)
    *kGCout << "ERROR opening xyar9138.dat.\n";
  else if (opened != tarrow::FileOpen::kRead && opened != tarrow::FileOpen::kMissing)
    status.Fail(tarrow::transport::OpenProblem("xyar9138.dat", opened));
  std::string scalesProblem;
  if (!tarrow::transport::ReadSectionScales("xyar9139.dat", sectionScales, scalesProblem)) {
    *kGCout << scalesProblem << '\n';
    status.Fail(scalesProblem);
  }

  domainBox = {1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
  const auto trouble = [] { *kGCout << "ERROR Trouble processing mesh or spectrum files\n"; };
  // Every process must agree before the macro writer's barriers.
  const bool mapped = in.processes.allTrue(status.ok() && ExtractFunc(in, tree));
  if (!mapped) {
    status.Fail("The transport mesh mapping stopped on another process");
    trouble();
  } else if (!in.picTreeOnly && !ExtractFunc1(in)) {
    trouble();
  }
  kCurrentfile.clear();
}

double Extract::GridCheck1(bool full, const BaseTree& tree) {
  using Clock = std::chrono::steady_clock;
  const int points = full ? 100 : 1000;
  const auto r = [] { return std::rand() / 2147483647.0; };
  double total = 0.0;
  int checked = 0, mismatches = 0;
  for (int i = 0; i < points; ++i) {
    const Clock::time_point t0 = Clock::now();
    const double x = domainBox[0] + (domainBox[1] - domainBox[0]) * r();
    const double y = domainBox[2] + (domainBox[3] - domainBox[2]) * r();
    const double z = domainBox[4] + (domainBox[5] - domainBox[4]) * r();
    const int e = tree.SearchElement(x, y, z);
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
    if (!full) {
      if (e != -1) total += elapsed();
      continue;
    }
    ++checked;
    int k = -1;
    for (std::size_t j = 0; j < kElcoords.size() && k < 0; ++j)
      if (ElementCheck(x, y, z, static_cast<int>(j))) k = static_cast<int>(j);
    if (k >= 0 && k == e) {
      total += elapsed();
    } else if (k >= 0) {
      ++mismatches;
      if (e != -1) total += elapsed();
    } else if (e != -1) {
      ++mismatches;
      total += elapsed();
    }
  }
  if (!full) {
    *kGCout << "Min Size " << MIN_SIZE << " Search Time: " << total << '\n';
    return total;
  }
  const double fraction = static_cast<double>(mismatches) / checked;
  *kGCout << "Final Tolerance Check (Target is 100%):\n"
          << "Reference Time with n^2 search: " << total << '\n'
          << (1.0 - fraction) * 100.0 << "%\n";
  return fraction;
}
