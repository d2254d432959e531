// What a wall does to a particle whose path crossed a boundary face: the
// loss probability of the body (or of the surface), reflection (specular or
// diffuse, speed kept) with the half step back into the plasma, or loss with
// the "ParticlePIC" charge put into the element behind the face.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "plasma/Creation.h"
#include "plasma/Directions.h"
#include "plasma/ParticleStore.h"
#include "plasma/PicDomain.h"
#include "plasma/Push.h"

namespace tarrow {

struct WallRules {
  std::vector<std::vector<double>> bodyLoss;    // [body][species], probability of loss
  std::vector<char> bodyReplace;                // per body: the wall replaces instead of reflecting
  std::vector<std::vector<char>> bodyBarrier;   // [body][species]: the species may not enter
  // [species][0-based boundary]: a loss probability overriding the body's;
  // -1 or less (or no entry) keeps the body's.
  std::vector<std::vector<double>> surfaceLoss;
  bool diffuseOn = false, diffuseAzimuthal = false;
  double diffuseProbability = 0.0;
  bool particlePIC = false;  // lost charge goes into the element behind the face
  // Per face record: the surface model takes the charge lost there (its hit
  // rows), so the element behind it does not.
  std::span<const char> surfaceTaken;
};

// The loss probability at a face of `boundary` (-1: none) of `body`.
double LossProbability(const WallRules& w, int body, int species, int boundary);

// v reflected at a plane of unit normal n: the normal part reversed.
Vec3 SpecularReflect(const Vec3& v, const Vec3& n);

// v sent back along the cosine law about n (unit, pointing into the plasma,
// n.v <= 0), speed kept: one draw for the polar angle from `cosine`, one for
// the azimuth when `azimuthal` or at normal incidence (whose tilt axis is
// the unit axis of n's smallest component made normal to n).
Vec3 DiffuseReflect(const Vec3& v, const Vec3& n, bool azimuthal, const AngleTable& cosine, DrawSource& draws);

enum class WallFate { kReflected, kReplace, kLost };

// The wall event of slot j after tracking recorded its hit: a draw against
// the loss probability; reflected particles get their new velocity, the
// half step dt / 2 from the hit point and their element (back to the start
// of the push when that half step leaves again or enters a barred body);
// lost ones element -1, alive 0 and, with "ParticlePIC", durava / V added to
// `collected` of the element behind the face. kReplace leaves the slot to
// the caller's replacement.
WallFate WallEvent(const PicDomain& d, ParticleStore& s, std::size_t j, double dt, const WallRules& rules,
                   const AngleTable& cosine, DrawSource& draws, std::span<double> collected);

}  // namespace tarrow
