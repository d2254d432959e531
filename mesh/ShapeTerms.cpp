#include "mesh/ShapeTerms.h"

#include <ostream>

#include "core/Globals.h"

namespace shape_detail {

void ReportIllDefined(int e) {
  if (kConsole) *kConsole << "Ill-defined element " << e << std::endl;
}

double HeronArea(const double* p0, const double* p1, const double* p2) {
  auto length = [](const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  const double la = length(p0, p1), lb = length(p0, p2), lc = length(p2, p1);
  const double s = ((la + lb) + lc) * 0.5;
  const double radicand = (((s - la) * s) * (s - lb)) * (s - lc);
  return radicand > 0.0 ? std::sqrt(radicand) : 0.0;
}

}  // namespace shape_detail

double ThreeVectorMembers::VecDot(const std::vector<double>& a, const std::vector<double>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double ThreeVectorMembers::Dot2(const std::vector<double>& a) { return a[0] * a[0] + a[1] * a[1] + a[2] * a[2]; }

std::vector<double> ThreeVectorMembers::VecAdd(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = a[i] + b[i];
  return r;
}

std::vector<double> ThreeVectorMembers::VecSub(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = a[i] - b[i];
  return r;
}

std::vector<double> ThreeVectorMembers::VecMult(const std::vector<double>& a, double s) {
  std::vector<double> r(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = s * a[i];
  return r;
}

std::vector<double> ThreeVectorMembers::CrossVec(const std::vector<double>& a, const std::vector<double>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double ThreeVectorMembers::Det(const std::vector<std::vector<double>>& M) { return VecDot(M[0], CrossVec(M[1], M[2])); }
