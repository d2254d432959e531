// The plume's point sources and runs, and its list and rotation operations.
#include <cmath>
#include <cstdlib>

#include "G4GeneralParticleSource.hh"
#include "G4IonTable.hh"
#include "G4ThreeVector.hh"
#include "G4UImanager.hh"
#include "core/Globals.h"
#include "transport/Plume.h"
#include "transport/PlumeAngles.h"
#include "transport/VoskPrimaryGeneratorAction.h"

namespace {

constexpr int kSamples = 10;    // azimuths per cell

// visit(cell, w0, ri, ti) for every cell, radius by radius, angle by angle:
// w0 = r^2 dr sin(theta) dtheta (2 pi / 10), one sample's share of the cell.
template <class Visit>
void ForEachCell(const Plume& p, Visit&& visit) {
  // Cells are numbered with the angle running fastest: with 20 angles, ri = 2 and ti = 3 is cell
  // 43. The first radius and first angle take their width from zero. A grid angle of 0 has sin =
  // 0, so its cells weigh nothing and give no source.
  const std::size_t nR = p.radii.size(), nT = p.thetas.size();
  for (std::size_t ri = 0; ri < nR; ++ri) {
    const double r = p.radii[ri], dr = ri == 0 ? p.radii[0] : p.radii[ri] - p.radii[ri - 1];
    for (std::size_t ti = 0; ti < nT; ++ti) {
      const double dtheta = ti == 0 ? p.thetas[0] : p.thetas[ti] - p.thetas[ti - 1];
      visit(ri * nT + ti, r * r * dr * std::sin(p.thetas[ti]) * dtheta * ((std::numbers::pi + std::numbers::pi) / kSamples), ri, ti);
    }
  }
}

// visit(density, velocity) for every populated table: main beam, charge
// exchange, bins 0 to 4.
template <class Visit>
void ForEachTable(const Plume& p, Visit&& visit) {
  // A raised flag promises full tables: one density and three velocity components for each grid
  // cell, since the visitors index them by cell number.
  if (p.mainBeam) visit(p.mainDensity, p.mainVelocity);
  if (p.duravaExchange) visit(p.exchangeDensity, p.exchangeVelocity);
  if (p.scatteredBinned)
    for (std::size_t b = 0; b < 5; ++b) visit(p.binnedDensity[b], p.binnedVelocity[b]);
}

std::vector<double> CellVelocity(const std::vector<double>& velocity, std::size_t c) {
  return {velocity[3 * c], velocity[3 * c + 1], velocity[3 * c + 2]};
}

}  // namespace

void Plume::CountCells(std::size_t& usable, std::size_t& skipped) const {
  usable = skipped = 0;
  ForEachCell(*this, [&](std::size_t c, double w0, std::size_t, std::size_t) {
    ForEachTable(*this, [&](const std::vector<double>& density, const std::vector<double>& velocity) {
      // The same test as in Stage, so a populated table here is one that would be staged there.
      if (!(w0 * density[c] > 0.0)) return;
      ++usable;
      const std::vector<double> v = CellVelocity(velocity, c);
      // The unrotated velocity is enough, because PlumeDirectionOf refuses only on speed and
      // rotations preserve speed. The count is per table and cell, while PlumeBeam stages ten
      // azimuths for each.
      if (!PlumeDirectionOf({v[0], v[1], v[2]})) ++skipped;
    });
  });
}

void Plume::Stage(double w, const std::vector<double>& p, std::vector<double> v) {
  if (!(w > 0.0)) return;
  // Skipped cells were counted and logged when the description was read.
  const auto d = PlumeDirectionOf({v[0], v[1], v[2]});
  if (!d) return;
  sources.push_back(PtSrc{w, p, d->beta, d->theta, d->phi});
}

bool Plume::PlumeBeam() {
  std::ostream& log = *kGCout;
  // Set only at the very end, so a call that failed for lack of a generator or ion does not count
  // as done.
  if (added_) return true;
  if (!generator) {
    failure = "The plume has no particle source to add its sources to (the primary generator is not attached)";
    return false;
  }
  log << "adding plume sources..." << std::endl;
  // The excitation energy is passed unconverted because MeV is the toolkit's base energy unit.
  G4ParticleDefinition* ion = G4IonTable::GetIonTable()->GetIon(1, massNumber, excitationEnergy, 0);
  if (!ion) {
    failure = "The plume ion (charge +1, mass number " + std::to_string(massNumber) + ", excitation " +
              std::to_string(excitationEnergy) + " MeV) is not in the ion table";
    return false;
  }
  log << "Plume ions are singly charged: charge +1, mass number " << massNumber << " (the atomic number "
      << atomicNumber << " of plume_spectrum.dat line 8 is not used)" << std::endl;

  const double a = orientation[0], b = orientation[1];
  const std::vector<double> at{origin[0], origin[1], origin[2]};
  ForEachCell(*this, [&](std::size_t c, double w0, std::size_t ri, std::size_t ti) {
    if (ti == 0)
      log << "plume sources fraction: " << static_cast<double>(ri) / static_cast<double>(radii.size()) << std::endl;
    const double r = radii[ri], theta = thetas[ti];
    for (int s = 0; s < kSamples; ++s) {
      // One of 1000 azimuths, 0.36 degrees apart, drawn from the C library generator and not from
      // the toolkit's random engine. It is drawn once per sample, so all tables of the cell share
      // the same position and azimuth.
      const double phi = (std::rand() % 1000) * (std::numbers::pi + std::numbers::pi) / 1000;
      // The point is built in the plume's frame with the axis along z, then tilted, and shifted to
      // the thruster last; shifting first would swing the origin around too.
      const std::vector<double> p = VecAdd(
          SphericalRot({r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi), r * std::cos(theta)},
                       a, b),
          at);
      ForEachTable(*this, [&](const std::vector<double>& density, const std::vector<double>& velocity) {
        // The tabulated velocity is first turned about z by phi, to follow the sampled point
        // around the axis, and then takes the same tilt as the position. The origin is not added,
        // as a velocity has no place.
        Stage(w0 * density[c], p, SphericalRot(SphericalRot(CellVelocity(velocity, c), 0.0, phi), a, b));
      });
    }
  });
  Register(ion, log);
  sources.clear();
  sources.shrink_to_fit();
  added_ = true;
  log << "finished adding plume sources..." << std::endl;
  return true;
}

void Plume::Register(G4ParticleDefinition* ion, std::ostream& log) {
  G4GeneralParticleSource* gps = generator->GetParticleSource();
  const std::size_t n = sources.size();
  // Summed before the loop because every intensity is divided by it. With nothing staged the loop
  // does not run and no division takes place.
  double total = 0.0;
  for (const PtSrc& s : sources) total += s.weight;
  totalWeight = total;
  // Keeps the progress log to roughly fifty lines for large counts: 1000 sources log every 20th.
  // Below 50 the quotient is 0, and the stride of 1 also avoids a modulo by zero.
  const std::size_t stride = n / 50 > 0 ? n / 50 : 1;
  sourceIndex.reserve(n);
  sourceIntensity.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    if (j % stride == 0) log << "plume add fraction: " << static_cast<double>(j) / static_cast<double>(n) << std::endl;
    const PtSrc& s = sources[n - 1 - j];
    // Relative intensities summing to 1, so that the 1.0e-20 of the silenced
    // sources stays negligible beside them whatever the density unit.
    gps->AddaSource(s.weight / total);
    // AddaSource makes the new source the current one, so the settings below and the index
    // recorded at the end belong to it.
    G4SingleParticleSource* one = gps->GetCurrentSource();
    one->SetParticleDefinition(ion);
    one->GetPosDist()->SetCentreCoords(G4ThreeVector(s.position[0], s.position[1], s.position[2]));
    // beta is above 0 and below 1 here, since Stage dropped the rest, so the energy is positive
    // and finite.
    one->GetEneDist()->SetMonoEnergy(Ekinetic(restEnergy, s.beta));
    const PlumeCone cone = PlumeConeOf({s.theta, s.phi, s.beta});
    G4SPSAngDistribution* angles = one->GetAngDist();
    angles->SetAngDistType("iso");
    angles->SetMinTheta(cone.minTheta);
    angles->SetMinPhi(cone.minPhi);
    angles->SetMaxTheta(cone.maxTheta);
    angles->SetMaxPhi(cone.maxPhi);
    // Recorded in step with sourceIntensity: SetIntensities pairs the two lists by position.
    sourceIndex.push_back(gps->GetCurrentSourceIndex());
    sourceIntensity.push_back(s.weight / total);
  }
}

bool Plume::PlumeNextRun() {
  const std::string command = "/run/beamOn " + std::to_string(kBeamOn);
  const int status = G4UImanager::GetUIpointer()->ApplyCommand(command);
  // An earlier message is kept, but the return value still reports this run's refusal.
  if (status != 0 && failure.empty())
    failure = "The plume run \"" + command + "\" was refused by the toolkit (command status " +
              std::to_string(status) + ")";
  return status == 0;
}

void Plume::SetIntensities(bool on) {
  // Does nothing before PlumeBeam has registered sources or after DeleteSources has emptied the
  // lists.
  if (!generator || sourceIndex.empty()) return;
  G4GeneralParticleSource* gps = generator->GetParticleSource();
  // Intensities can only be set on the current source, so the loop moves the selection and the
  // caller's choice is put back afterwards. The recorded indices hold only while no earlier source
  // is removed.
  const int current = gps->GetCurrentSourceIndex();
  for (std::size_t k = 0; k < sourceIndex.size(); ++k) {
    gps->SetCurrentSourceto(sourceIndex[k]);
    gps->SetCurrentSourceIntensity(on ? sourceIntensity[k] : 1.0e-20);
  }
  gps->SetCurrentSourceto(current);
}

void Plume::ResetSources() { SetIntensities(true); }
void Plume::ZeroSources() { SetIntensities(false); }

void Plume::DeleteSources() {
  G4UImanager* ui = G4UImanager::GetUIpointer();
  for (int i = 0; i < 5; ++i) ui->ApplyCommand("/gps/source/add 1.0");
  // Removes the ordinary sources as well as the plume's. The index lists are emptied with them,
  // since their entries no longer refer to anything; added_ stays set, so PlumeBeam will not add
  // the plume again.
  ui->ApplyCommand("/gps/source/clear");
  sourceIndex.clear();
  sourceIntensity.clear();
  *kGCout << "ending delete sources" << std::endl;
}

// ---------------------------------------------------------------- vectors

std::vector<double> Plume::VecAdd(std::vector<double> a, std::vector<double> b) {
  // b must have at least as many elements as a. The parameter is a copy, so it can serve as the
  // result without touching the caller's vector.
  for (std::size_t j = 0; j < a.size(); ++j) a[j] += b[j];
  return a;
}
std::vector<double> Plume::VecSub(std::vector<double> a, std::vector<double> b) {
  for (std::size_t j = 0; j < a.size(); ++j) a[j] -= b[j];
  return a;
}
std::vector<double> Plume::VecMult(std::vector<double> a, double s) {
  for (double& x : a) x *= s;
  return a;
}
double Plume::VecDot(std::vector<double> a, std::vector<double> b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Plume::Dot2(std::vector<double> a) { return VecDot(a, a); }
std::vector<double> Plume::CrossVec(std::vector<double> a, std::vector<double> b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Computes v cos t + (k x v) sin t + k (k . v)(1 - cos t). A k that is not of unit length would
// also change the length of v.
std::vector<double> Plume::Rodrigues(std::vector<double> v, std::vector<double> k, double t) {
  const double c = std::cos(t);
  return VecAdd(VecAdd(VecMult(v, c), VecMult(CrossVec(k, v), std::sin(t))), VecMult(k, VecDot(k, v) * (1.0 - c)));
}

// The order matters: a = pi/2 takes the axis (0, 0, 1) to (1, 0, 0), and b = pi/2 then takes it to
// (0, 1, 0). Turning about z first would leave that axis where it was.
std::vector<double> Plume::SphericalRot(std::vector<double> v, double a, double b) {
  return Rodrigues(Rodrigues(std::move(v), {0.0, 1.0, 0.0}, a), {0.0, 0.0, 1.0}, b);
}

// Needs beta below 1, as s would be 0 at 1. For beta = 1e-4 and m = 122026.5 MeV, gamma - 1 is
// about 5e-9 and the result about 6.1e-4 MeV; subtracting 1 from gamma directly would lose about
// half of a double's digits.
double Plume::Ekinetic(double m, double beta) {
  // gamma - 1 = beta^2 / (s (1 + s)) with s = sqrt(1 - beta^2).
  const double s = std::sqrt(1.0 - beta * beta);
  return beta * beta / (s * (1.0 + s)) * m;
}
