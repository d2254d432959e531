// The sheath's diagnostics: the field with the correction for the particle
// current over a sub-step, an energy check and the nodal profile file; and
// the addition of the particle model's arrivals to the plasma-side cell.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>

#include "linalg/VectorOps.h"
#include "plasma/PicConstants.h"
#include "plasma/Sheath.h"

namespace tarrow {

namespace {

// The largest 32-bit count marks a sheath without a grid; it has to be caught before a loop or an
// allocation uses it as a node count.
constexpr std::uint32_t kNoGrid = std::numeric_limits<std::uint32_t>::max();

// The n interior nodes and the two boundary nodes make n + 2 values, so 10 interior nodes need 12.
bool HoldsNodes(const std::vector<double>& v, std::uint32_t n) { return v.size() >= static_cast<std::size_t>(n) + 2; }

}  // namespace

// Returns one value per node, summed over the particles, and changes no member. The count must be
// a real grid's: EfieldSolve2 tests for kNoGrid before it calls.
std::vector<double> ONEDPIC::CurrentCorrection(double step) const {
  const std::uint32_t n = InteriorNodeCount;
  std::vector<double> G(static_cast<std::size_t>(n) + 2, 0.0);
  // Below two cells the two- and four-node rules reach outside the nodes.
  if (n < 1) return G;
  const double dx = GridSpacing;
  // The shortest list sets the loop's end, so lists of unequal length are never read past their
  // ends.
  const std::size_t count = std::min<std::size_t>(
      {ParticleCount, ParticlePosition.size(), ParticleVelocityX.size(), ParticleDurava.size(), ParticleWeight.size(),
       ParticleStepFraction.size()});
  for (std::size_t k = 0; k < count; ++k) {
    const double x = ParticlePosition[k];
    const double cell = std::floor(x / dx);
    // Fraction * step * velocity is the distance moved in the sub-step. The minus sign makes a
    // positive ParticleDurava moving towards larger x lower the field.
    const double u = -(ParticleStepFraction[k] * ParticleWeight[k] * step * ParticleVelocityX[k] *
                       ParticleDurava[k]) / (DepositSpacing * kVacPerm);
    if (!SplineField) {
      // The negated test also drops a NaN position, which must not reach the cast. Cell n + 1 is
      // let through and then folded into the last pair: with n = 10, cell 11 adds to nodes 10 and
      // 11.
      if (!(cell >= 0.0 && cell <= static_cast<double>(n) + 1.0)) continue;
      const auto c = std::min<std::size_t>(static_cast<std::size_t>(cell), n);
      G[c] += 0.5 * u;
      G[c + 1] += 0.5 * u;
      continue;
    }
    if (!(cell >= 0.0 && cell <= static_cast<double>(n))) continue;
    const auto c = static_cast<std::size_t>(cell);
    const double s = x / dx - cell, s2 = s * s, s3 = s2 * s;
    // The deposit's weights, which sum to one: the full amount is spread.
    const double h = 0.5 * u;
    // The first and last cells lack one outer neighbour. Its weight is folded in as if that node
    // lay on the straight line through the two nearest ones, e.g. G[-1] = 2 G[0] - G[1], so the
    // sum is unchanged.
    if (c == 0) {
      G[0] += (s3 - s2 + 2.0 - 2.0 * s) * h;
      G[1] += (2.0 * s2 - 2.0 * s3 + 2.0 * s) * h;
      G[2] += (s3 - s2) * h;
    } else if (c == n) {
      G[n - 1] += (2.0 * s2 - s3 - s) * h;
      G[n] += (2.0 * s3 - 4.0 * s2 + 2.0) * h;
      G[n + 1] += (2.0 * s2 - s3 + s) * h;
    } else {
      // The brackets sum to 2 and h is u / 2. At mid-cell, s = 0.5, they are -0.125, 1.125, 1.125
      // and -0.125: the outer nodes take a small share of opposite sign.
      G[c - 1] += (2.0 * s2 - s3 - s) * h;
      G[c] += (3.0 * s3 - 5.0 * s2 + 2.0) * h;
      G[c + 1] += (4.0 * s2 - 3.0 * s3 + s) * h;
      G[c + 2] += (s3 - s2) * h;
    }
  }
  return G;
}

void ONEDPIC::EfieldSolve2() {
  const std::uint32_t n = InteriorNodeCount;
  // EfieldSolve1 reads Potential up to node n + 1 without a test of its own, so the size is
  // settled here.
  if (n == kNoGrid || !HoldsNodes(Potential, n)) {
    *Print << "EfieldSolve2: the sheath object holds no potential on its grid; field unchanged\n";
    return;
  }
  // This has to come first: it rebuilds the field and zeroes the correction cubics, so the
  // additions below neither pile up from call to call nor get erased.
  EfieldSolve1();
  const std::vector<double> G = CurrentCorrection(SubStep);
  if (!SplineField || n < 1) {
    for (std::size_t i = 0; i < G.size() && i < ElectricField.size(); ++i) ElectricField[i] += 0.5 * G[i];
    return;
  }
  AddCorrectionCubics(G);
}

// Turns the nodal values into one cubic per cell in s = 0..1, with value G[k] at s = 0 and G[k +
// 1] at s = 1. It adds to the coefficient lists, which must already hold n + 1 entries, as
// EfieldSolve1 leaves them.
void ONEDPIC::AddCorrectionCubics(const std::vector<double>& G) {
  const std::uint32_t n = InteriorNodeCount;
  if (n < 1 || n == kNoGrid || G.size() < static_cast<std::size_t>(n) + 2) return;
  // Neighbouring cells share a node's tangent, so the slope is continuous across nodes. An end
  // node has one neighbour and takes half that difference: G = 0, 2, 6 gives 1, 3, 2.
  auto tangent = [&](std::size_t k) {
    if (k == 0) return 0.5 * (G[1] - G[0]);
    if (k == n + 1) return 0.5 * (G[n + 1] - G[n]);
    return 0.5 * (G[k + 1] - G[k - 1]);
  };
  for (std::size_t k = 0; k <= n; ++k) {
    const double m0 = tangent(k), m1 = tangent(k + 1);
    CorrectionCubicA[k] += 2.0 * G[k] + m0 - 2.0 * G[k + 1] + m1;
    CorrectionCubicB[k] += 3.0 * G[k + 1] - 3.0 * G[k] - 2.0 * m0 - m1;
    CorrectionCubicC[k] += m0;
    CorrectionCubicD[k] += G[k];
  }
}

void ONEDPIC::ConserveCheck() {
  const std::uint32_t n = InteriorNodeCount;
  TotalEnergy = 0.0;
  double M = 0.0, Q = 0.0;
  const double dx = GridSpacing;
  const std::size_t count = std::min<std::size_t>(
      {ParticleCount, ParticlePosition.size(), ParticleVelocityX.size(), ParticleVelocityY.size(),
       ParticleVelocityZ.size(), ParticleDurava.size(), ParticleMass.size(), ParticleWeight.size()});
  if (n != kNoGrid && HoldsNodes(Potential, n)) {
    for (std::size_t k = 0; k < count; ++k) {
      const double x = ParticlePosition[k];
      const double cell = std::floor(x / dx);
      // Potential[c + 1] is read below, so cell n is the last allowed; a NaN position fails the
      // test too.
      if (!(x >= 0.0 && cell <= static_cast<double>(n))) continue;
      const auto c = static_cast<std::size_t>(cell);
      // Linear between the cell's two nodes: with dx = 2 and x = 3, the cell is 1 and phi is the
      // mean of Potential[1] and Potential[2].
      const double phi = (((cell + 1.0) * dx - x) * Potential[c] + (x - cell * dx) * Potential[c + 1]) / dx;
      const double w = ParticleWeight[k], m = ParticleMass[k], q = ParticleDurava[k];
      const double vx = ParticleVelocityX[k], vy = ParticleVelocityY[k], vz = ParticleVelocityZ[k];
      TotalEnergy += 0.5 * w * m * (vx * vx + vy * vy + vz * vz) + phi * q * w;
      M += m * w;
      Q += m * q;
    }
  }
  *Print << "total energy " << TotalEnergy << " " << M << " " << Q << "\n";
}

void ONEDPIC::WriteOneDResults() {
  const std::uint32_t n = InteriorNodeCount;
  if (n == kNoGrid) return;
  // Nodes 0 to n are written; the far boundary node n + 1 is left out, as PropagateBeta sizes the
  // density lists to n + 1 entries.
  const std::size_t lines = static_cast<std::size_t>(n) + 1;
  const std::filesystem::path target = std::filesystem::path(ResultFolder) / "plot_1d.dat";
  if (Potential.size() < lines || NodeElectronDensity.size() < lines || NodeIonDensity.size() < lines) {
    *Print << "WriteOneDResults: the sheath object holds no profile of " << lines << " nodes; " << target.string()
           << " not written\n";
    return;
  }
  // Written beside the final name and moved there whole: a failed write
  // leaves the last complete profile.
  std::filesystem::path partial = target;
  // The += appends to the file name itself, giving plot_1d.dat.partial in the same folder; /=
  // would make it a path below the target.
  partial += ".partial";
  std::ofstream file(partial, std::ios::trunc);
  if (!file) {
    *Print << "cannot open " << partial.string() << " for writing; profile not written\n";
    return;
  }
  for (std::size_t j = 0; j < lines; ++j) {
    file << static_cast<double>(j) * GridSpacing << " " << Potential[j] << " " << NodeElectronDensity[j] << " "
         << NodeIonDensity[j] << "\n";
  }
  // Buffered data may reach the disk only on closing, so the stream's state is tested after this
  // call.
  file.close();
  std::error_code ec;
  if (file.fail()) {
    *Print << "cannot write " << partial.string() << "; profile not written\n";
    std::filesystem::remove(partial, ec);
    return;
  }
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    *Print << "cannot move " << partial.string() << " to " << target.string() << ": " << ec.message() << "\n";
    // This overwrites ec, so the reason for the failed move is printed first.
    std::filesystem::remove(partial, ec);
  }
}

// Nothing here empties the arrival lists: a second call with the same lists adds the same arrivals
// again.
void ONEDPIC::PlasmaAdd(double& speed) {
  const std::uint32_t n = InteriorNodeCount;
  const std::size_t arrivals = ArrivalDurava.size();
  if (n == kNoGrid || arrivals == 0) return;
  const std::size_t S = Species.size();
  if (Draws == nullptr || S == 0 || ArrivalVelocityX.size() < arrivals || ArrivalVelocityY.size() < arrivals ||
      ArrivalVelocityZ.size() < arrivals || ArrivalMass.size() < arrivals || ArrivalWeight.size() < arrivals ||
      ArrivalSpecies.size() < arrivals) {
    *Print << "PlasmaAdd: the sheath object holds no species, draws or whole arrival lists; nothing added\n";
    return;
  }
  // The ledger is only lengthened, so tallies already in it stay.
  if (Ledger.size() < S) Ledger.resize(S);
  const double dx = GridSpacing, cells = static_cast<double>(n) + 1.0;
  // Back from the particle model's frame into the face frame.
  const double cosT = std::cos(-RotationAngle), sinT = std::sin(-RotationAngle);
  for (std::size_t j = 0; j < arrivals; ++j) {
    // The start of the last cell plus a random part of a cell. The draw comes before the species
    // test, so a refused arrival uses one up as well.
    const double x = static_cast<double>(n) * DomainLength / cells + Draws->Uniform() * dx;
    const int species = ArrivalSpecies[j];
    if (species < 0 || static_cast<std::size_t>(species) >= S) {
      *Print << "PlasmaAdd: arrival " << j << " names species " << species << " of " << S << "; not added\n";
      continue;
    }
    const bool ion = ArrivalDurava[j] > 0.0;
    const double w0 = ion ? IonWeight : ElectronWeight, q = ion ? keDurava : -keDurava;
    // A ratio that is no number or beyond 32 bits (an arrival of weight 0)
    // adds nothing rather than casting out of range.
    const double ratio = w0 / (ArrivalWeight[j] / SurfaceArea);
    // The cast cuts the fraction off: 2.9 gives 2.
    const std::uint32_t count =
        std::isfinite(ratio) && ratio >= 0.0 && ratio <= 4294967295.0 ? static_cast<std::uint32_t>(ratio) : 0;
    if (count == 0) continue;
    const std::uint32_t made = std::min<std::uint32_t>(count, 10);
    // At most 10 particles are made, and the total weight is kept: a count of 25 gives 10
    // particles of 2.5 w0 each.
    const double w = count > 10 ? static_cast<double>(count) * w0 / 10.0 : w0;
    const std::array<double, 3> arrived{ArrivalVelocityX[j], ArrivalVelocityY[j], ArrivalVelocityZ[j]};
    const std::array<double, 3> v = RotateAbout(arrived, RotationAxis, cosT, sinT);
    const double cell = std::floor(x / dx);
    // Rounding in x / dx can reach n + 1; the clamp holds the index in the last cell.
    const auto c = static_cast<std::uint32_t>(std::clamp(cell, 0.0, static_cast<double>(n)));
    for (std::uint32_t i = 0; i < made; ++i)
      AppendCreated(static_cast<std::uint32_t>(species), c, x, v, q, ArrivalMass[j], w, speed, true);
  }
}

}  // namespace tarrow
