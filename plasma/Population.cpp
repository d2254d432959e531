#include "plasma/Population.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/Globals.h"
#include "core/NumberWords.h"
#include "plasma/Creation.h"
#include "plasma/Samplers.h"

namespace tarrow {

std::vector<int> ElementTargets(const PicDomain& d, const PopulationModel& model, std::vector<int>* unheld) {
  const std::size_t ns = model.species.size();
  std::vector<double> c(ns, 0.0);
  for (std::size_t e = 0; e < d.mesh.volumeElements.size(); ++e)
    for (std::size_t j = 0; j < ns; ++j)
      if (model.Admits(d.BodyOf(static_cast<int>(e)), j)) c[j] += 1.0;
  std::vector<int> targets(ns, 0);
  for (std::size_t j = 0; j < ns; ++j) {
    if (c[j] == 0.0) {
      if (unheld) unheld->push_back(static_cast<int>(j));
      continue;
    }
    const double t = (1.0 / c[j]) * (model.particleTarget / static_cast<double>(ns));
    int k = static_cast<int>(t);
    if (t - k > 0.0) k = static_cast<int>(t + 1.0);
    if (k % 2 != 0) ++k;
    targets[j] = k;
  }
  return targets;
}

RunStatus ReadInitialState(const std::vector<std::string>& lines, std::size_t nodes, std::size_t species,
                           bool elmerOut, InitialNodeState& out) {
  const char* file = "pic_initial.dat";
  if (lines.size() < nodes)
    return RunStatus::Failed(std::string("Error in ") + file + ", line " + std::to_string(lines.size() + 1) +
                             ": the file ends after " + std::to_string(lines.size()) + " lines, but the mesh has " +
                             std::to_string(nodes) + " nodes (one line each)");
  const std::size_t skip = (elmerOut ? 0 : 3) + 6, width = skip + 5 * species;
  out.species.assign(species, std::vector<std::array<double, 5>>(nodes));
  for (std::size_t i = 0; i < nodes; ++i) {
    std::istringstream in(lines[i]);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    const std::string at = std::string("Error in ") + file + ", line " + std::to_string(i + 1) + ": ";
    if (w.size() < width)
      return RunStatus::Failed(at + "the line holds " + std::to_string(w.size()) + " values, but node " +
                               std::to_string(i) + " needs " + std::to_string(width) +
                               (elmerOut ? " (six values, then five per species)" : " (three coordinates, six values, then five per species)"));
    for (std::size_t k = 0; k < width; ++k) {
      double v = 0.0;
      if (!ParseNumber(w[k], v)) return RunStatus::Failed(at + "the word \"" + w[k] + "\" is not a finite number");
      if (k >= skip) out.species[(k - skip) / 5][i][(k - skip) % 5] = v;
    }
  }
  return {};
}

void FirstElementUpdate(const PicDomain& d, const PopulationModel& model, const InitialNodeState* file, double time,
                        ElementMoments& m) {
  const std::size_t ns = model.species.size();
  for (std::size_t k = 0; k < d.ownedElements.size(); ++k) {
    const int e = d.ownedElements[k];
    const auto& el = d.mesh.volumeElements[static_cast<std::size_t>(e)];
    const std::size_t n = el.size() - 1;
    for (std::size_t j = 0; j < ns; ++j) {
      if (!model.Admits(d.BodyOf(e), j)) continue;
      if (!file) {
        m.density[j + 1][k] = model.species[j].DensFunc(time);
        m.temperature[j + 1][k] = model.species[j].TempFunc(time) * keDurava;
        continue;
      }
      for (std::size_t u = 0; u < n; ++u) {
        const auto& v = file->species[j][static_cast<std::size_t>(el[u])];
        m.density[j + 1][k] += v[0] / static_cast<double>(n);
        m.momentumX[j + 1][k] += v[1] / static_cast<double>(n);
        m.momentumY[j + 1][k] += v[2] / static_cast<double>(n);
        m.momentumZ[j + 1][k] += v[3] / static_cast<double>(n);
        m.temperature[j + 1][k] += v[4] * keDurava / static_cast<double>(n);
      }
    }
  }
  for (std::size_t t = 0; t < m.temperature.size(); ++t)
    for (std::size_t k = 0; k < d.ownedElements.size(); ++k)
      m.energy[t][k] = m.temperature[t][k] * model.maxwellMean *
                       d.mesh.elementVolumes[static_cast<std::size_t>(d.ownedElements[k])] * m.density[t][k];
}

std::vector<std::vector<int>> ReplacementLists(const PicDomain& d, const PopulationModel& model,
                                               const std::vector<std::vector<char>>& excluded, DrawSource& draws) {
  const std::size_t ns = model.species.size(), ne = d.mesh.volumeElements.size();
  double total = 0.0;
  for (double v : d.mesh.elementVolumes) total += v;
  std::vector<std::vector<int>> lists(ns);
  for (std::size_t l = 0; l < ne; ++l) {
    const double h = d.mesh.elementVolumes[l] / total * model.particleTarget;
    int n = static_cast<int>(h);
    draws.Begin(CreationKey(static_cast<std::int64_t>(l), -3, 0, 0));
    if (h - n > draws.Uniform()) n = static_cast<int>(h + 1.0);
    const int body = d.BodyOf(static_cast<int>(l));
    if (body < 0 || static_cast<std::size_t>(body) >= excluded.size()) continue;  // no body table: nothing entered
    for (int r = 0; r < n; ++r)
      for (std::size_t m = 0; m < ns; ++m)
        if (m < excluded[static_cast<std::size_t>(body)].size() && !excluded[static_cast<std::size_t>(body)][m])
          lists[m].push_back(static_cast<int>(l));
  }
  return lists;
}

bool Replacement(const PicDomain& d, ParticleStore& s, std::size_t j, const std::vector<std::vector<int>>& sourceElements,
                 const PopulationModel& model, double time, DrawSource& draws) {
  const auto sp = static_cast<std::size_t>(s.environment[j]);
  if (sp >= sourceElements.size() || sourceElements[sp].empty()) return false;
  const std::vector<int>& list = sourceElements[sp];
  draws.Begin(SplitKey(s.key[j], 2));
  const auto pick = static_cast<std::size_t>(static_cast<double>(list.size()) * draws.Uniform());
  const int g = list[std::min(pick, list.size() - 1)];
  const SMAX& species = model.species[sp];
  const double kT = species.TempFunc(time) * keDurava, mass = model.particles[sp].mass;
  double E = 0.0;
  if (species.KappaFunc(time) >= 1.0) {
    E = RandomMaxwell(model.temperatureWidth, draws) * kT;
  } else if (species.ZetaGaussFunc(time) > 1e-12) {
    E = RandomGauss(species.WidthFunc(time), species.EzeroFunc(time), draws) * keDurava;
  } else if (species.ZetaPowerFunc(time) > 1e-12) {
    E = RandomPowerLaw(species.ELowerFunc(time), species.EUpperFunc(time), species.AlphaFunc(time), draws) * keDurava;
  } else {
    E = RandomMaxwell(model.temperatureWidth, draws) * kT;
  }
  const std::array<double, 3> dir = IsotropicDirection(draws);
  const double v = EnergySpeed(mass, E);
  s.vx[j] = v * dir[0], s.vy[j] = v * dir[1], s.vz[j] = v * dir[2];
  const std::array<double, 3> p = ElementRandom(d, g, draws);
  s.x[j] = p[0], s.y[j] = p[1], s.z[j] = p[2];
  // It enters here: no part of the sub-step's move led to this point.
  s.oldX[j] = p[0], s.oldY[j] = p[1], s.oldZ[j] = p[2];
  s.element[j] = g;
  LocateParticle(d, s, j);
  return true;
}

}  // namespace tarrow
