#include "transport/ScreeningFunctions.h"

#include <cmath>
#include <memory>
#include <vector>

#include "transport/C2Interpolating.h"

namespace {

// Thomas-Fermi screening lengths (mm): 0.8854 times a Bohr radius of 0.529 A.
constexpr double kUniversalLength = 4.683766000000001e-08;
constexpr double kFirsovLength = 4.6832370000000004e-08;

// phi on r_j = f_j^2 rMax, spline in (r, ln phi) with the slope at r = 0 fixed.
template <class Phi>
c2_function<double>* Tabulate(unsigned long points, double rMax, double au, Phi phi, double slopeAtZero) {
  std::vector<double> r(points), y(points);
  for (unsigned long j = 0; j < points; ++j) {
    // The fraction in single precision, as the tables were first made.
    const double f = static_cast<float>(j) / static_cast<float>(points - 1);
    r[j] = f * f * rMax;
    y[j] = phi(r[j] / au);
  }
  return &(new lin_log_interpolating_function_p<double>)->load(r, y, false, slopeAtZero);
}

}  // namespace

c2_function<double>* ZBLScreening(int z1, int z2, unsigned long points, double rMax, double* au) {
  const double a = kUniversalLength / (std::pow(z1, 0.23) + std::pow(z2, 0.23));
  const auto phi = [](double x) {
    double sum = 0;
    sum += 0.1818 * std::exp(-3.2 * x);
    sum += 0.5099 * std::exp(-0.9432 * x);
    sum += 0.2802 * std::exp(-0.4028 * x);
    sum += 0.0281 * std::exp(-0.2016 * x);
    return sum;
  };
  // Slopes at r = 0, the first radius: the amplitudes times the decay rates.
  const double slope = (1 / a) * -(0.58176 + 0.48093768 + 0.11286456 + 0.00566496);
  *au = a;
  return Tabulate(points, rMax, a, phi, slope);
}

c2_function<double>* MoliereScreening(int z1, int z2, unsigned long points, double rMax, double* au) {
  const double a = kFirsovLength / std::sqrt(std::pow(z1, 0.6667) + std::pow(z2, 0.6667));
  const auto phi = [](double x) {
    return 0.1 * std::exp(-6 * x) + 0.55 * std::exp(-1.2 * x) + 0.35 * std::exp(-0.3 * x);
  };
  const double slope = (1 / a) * -(0.6 + 0.66 + 0.105);
  *au = a;
  return Tabulate(points, rMax, a, phi, slope);
}

c2_function<double>* LJScreening(int z1, int z2, unsigned long points, double rMax, double* au) {
  const double a = kFirsovLength / std::sqrt(std::pow(z1, 0.6667) + std::pow(z2, 0.6667));
  const auto phi = [](double x) {
    const double y = std::sqrt(9.67 * x);
    return (1 + y + 0.3344 * y * y + 0.0485 * y * y * y + 0.002647 * y * y * y * y) * std::exp(-y);
  };
  *au = a;
  return Tabulate(points, rMax, a, phi, -1.6013520000000003 / a);
}

c2_function<double>* LJZBLScreening(int z1, int z2, unsigned long points, double rMax, double* au) {
  double aZ = 0, aL = 0;
  // Held here so that the connector, which takes and lets go of its ends,
  // leaves them alive for the pieces.
  const c2_ptr<double> zbl(*ZBLScreening(z1, z2, points, rMax, &aZ));
  const c2_ptr<double> lj(*LJScreening(z1, z2, points, rMax, &aL));
  const double a = (aZ + aL) / 2;
  lj.get().set_domain(lj.get().xmin(), 0.25 * a);
  zbl.get().set_domain(1.5 * a, zbl.get().xmax());
  const c2_ptr<double> joint(*new c2_connector_function_p<double>(0.25 * a, lj.get(), 1.5 * a, zbl.get(), true, 0));
  std::unique_ptr<c2_piecewise_function_p<double>> pieces(new c2_piecewise_function_p<double>);
  pieces->append_function(lj.get());
  pieces->append_function(joint.get());
  pieces->append_function(zbl.get());
  *au = a;
  return pieces.release();
}
