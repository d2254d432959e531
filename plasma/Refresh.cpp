#include "plasma/Refresh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <utility>

#include "plasma/PicConstants.h"
#include "plasma/Samplers.h"

namespace tarrow {

namespace {

using V3 = std::array<double, 3>;

double Dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

V3 Velocity(const ParticleStore& s, std::size_t j) { return {s.vx[j], s.vy[j], s.vz[j]}; }

void SetVelocity(ParticleStore& s, std::size_t j, const V3& v) { s.vx[j] = v[0], s.vy[j] = v[1], s.vz[j] = v[2]; }

// A relativistic momentum per unit mass along a direction at speed sp.
V3 Momentum(double mass, double sp, const V3& dir) {
  const double f = mass * sp / std::sqrt(1.0 - sp * sp / clightSq);
  return {f * dir[0], f * dir[1], f * dir[2]};
}

void ResetStats(RefreshState& st, std::size_t species) {
  st.pushCount.assign(species, 0.0);
  st.sumSpeed.assign(species, 0.0);
  st.maxSpeed.assign(species, 0.0);
  st.minSpeed.assign(species, 1e12);
}

}  // namespace

RefreshReport RenormalizeBasic(const PicDomain& d, ParticleStore& s, DrawSource& draws, const PopulationModel& model,
                               const ElementMoments& m, double time, std::int64_t step, RefreshState& state) {
  RefreshReport rep;
  rep.repopulated = true;
  const std::size_t ns = model.species.size();
  if (state.injectionNumber < 0 && !model.targets.empty()) {
    const int env = model.electronEnvironment >= 0 ? model.electronEnvironment : 0;
    state.injectionNumber = model.targets[static_cast<std::size_t>(env)];
  }
  ResetStats(state, ns);
  s.particleCount = 0;
  for (std::size_t i = 0; i < d.ownedElements.size(); ++i) {
    const int e = d.ownedElements[i];
    const double V = d.mesh.elementVolumes[static_cast<std::size_t>(e)];
    for (std::size_t j = 0; j < ns; ++j) {
      const int J = model.Admits(d.BodyOf(e), j) ? model.targets[j] : 0;
      const SMAX& sp = model.species[j];
      const SpeciesParticle pt = model.particles[j];
      double L = 0.0, N = 0.0, kT = 0.0;
      if (sp.densityFromTable) {
        L = sp.DensFunc(time);
        N = V * L;
        kT = sp.TempFunc(time) * keDurava;
      } else {
        L = m.density[j + 1][i];
        N = V * L;
        kT = N > 0.0 ? m.energy[j + 1][i] / (model.maxwellMean * N) : 0.0;
      }
      if (L <= 0.0 || J <= 0) continue;
      const double w = N / static_cast<double>(J);
      const V3 u{2.0 * m.momentumX[j + 1][i] / L, 2.0 * m.momentumY[j + 1][i] / L, 2.0 * m.momentumZ[j + 1][i] / L};
      for (int pair = 0; pair < J / 2; ++pair) {
        draws.Begin(CreationKey(e, static_cast<int>(j), step, pair));
        const double E = RandomMaxwell(model.temperatureWidth, draws) * kT;
        const double speed = E == 0.0 ? kZeroEnergySpeed : EnergySpeed(pt.mass, E);
        const V3 dir = IsotropicDirection(draws);
        V3 va, vb;
        PairVelocities(u, Momentum(pt.mass, speed, dir), pt.mass, va, vb);
        s.SizeAgain(static_cast<std::size_t>(s.particleCount) + 2);
        for (int half = 0; half < 2; ++half) {
          const auto c = static_cast<std::size_t>(s.particleCount++);
          ResetSlot(s, c);
          const V3 pos = ElementRandom(d, e, draws);
          s.environment[c] = static_cast<int>(j);
          s.x[c] = pos[0], s.y[c] = pos[1], s.z[c] = pos[2];
          s.element[c] = e;
          s.mass[c] = pt.mass;
          s.durava[c] = pt.charge * w;
          s.weight[c] = w;
          SetVelocity(s, c, half == 0 ? va : vb);
          s.key[c] = CreationKey(e, static_cast<int>(j), step, 2 * pair + half);
          LocateParticle(d, s, c);
        }
      }
    }
  }
  return rep;
}

RefreshReport SimpleReFresh(const PicDomain& d, ParticleStore& s, DrawSource& draws, const PopulationModel& model,
                            const ElementMoments& m, double time, std::int64_t step, RefreshState& state) {
  RefreshReport rep;
  const std::size_t ns = model.species.size();
  bool fromTable = false;
  for (const SMAX& sp : model.species) fromTable = fromTable || sp.densityFromTable;
  if (state.firstRefresh || fromTable) rep = RenormalizeBasic(d, s, draws, model, m, time, step, state);

  // Groups by (owned element, species), slots ascending within a group.
  const std::size_t owned = d.ownedElements.size(), groups = owned * ns;
  state.groupStart.assign(groups + 1, 0);
  const auto groupOf = [&](std::size_t j) -> long {
    if (!s.alive[j] || s.element[j] < 0) return -1;
    const int k = d.ownedPosition[static_cast<std::size_t>(s.element[j])];
    if (k < 0) return -1;
    return static_cast<long>(static_cast<std::size_t>(k) * ns + static_cast<std::size_t>(s.environment[j]));
  };
  const std::size_t count = static_cast<std::size_t>(s.particleCount);
  for (std::size_t j = static_cast<std::size_t>(s.firstIndex); j < count; ++j)
    if (const long g = groupOf(j); g >= 0) ++state.groupStart[static_cast<std::size_t>(g) + 1];
  for (std::size_t g = 0; g < groups; ++g) state.groupStart[g + 1] += state.groupStart[g];
  state.order.resize(static_cast<std::size_t>(state.groupStart[groups]));
  {
    std::vector<int> fill(state.groupStart.begin(), state.groupStart.end() - 1);
    for (std::size_t j = static_cast<std::size_t>(s.firstIndex); j < count; ++j)
      if (const long g = groupOf(j); g >= 0) state.order[static_cast<std::size_t>(fill[static_cast<std::size_t>(g)]++)] = static_cast<int>(j);
  }
  // Store order follows the partition (migration appends arrivals), so each
  // group is taken in creation-key order: merges, splits and the rewrite then
  // pick the same particles on any rank count.
  for (std::size_t g = 0; g < groups; ++g)
    std::sort(state.order.begin() + state.groupStart[g], state.order.begin() + state.groupStart[g + 1],
              [&s](int a, int b) {
                const auto ka = s.key[static_cast<std::size_t>(a)], kb = s.key[static_cast<std::size_t>(b)];
                return ka != kb ? ka < kb : a < b;
              });

  ResetStats(state, ns);
  const bool forced = !model.renormalise && static_cast<double>(s.particleCount) > 10.0 * model.particleTarget / model.worldSize;
  const bool renormalise = model.renormalise || forced;
  rep.forcedRenormalisation = forced;

  // The slots the rewrite writes, so that the store grows before it.
  std::size_t needed = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const long n = state.groupStart[g + 1] - state.groupStart[g];
    const long T = model.targets[g % ns];
    if (n > 2 * T && n > 2 && renormalise) needed += static_cast<std::size_t>(std::max(2 * T, 2L));
    else if (n < T && n > 0 && model.momentumPairMerge && renormalise) needed += static_cast<std::size_t>(n + std::min(T - n, n));
    else needed += static_cast<std::size_t>(n);
  }

  // The rewrite reads the store as it was and writes a fresh one.
  std::swap(s, state.scratch);
  ParticleStore& old = state.scratch;
  s.withResponse = old.withResponse;
  if (s.capacity() < old.capacity()) s.SizeFirst(old.capacity());
  s.Reserve(needed);
  s.firstIndex = old.firstIndex;
  s.particleCount = 0;
  state.source.resize(needed);
  state.relocated.clear();

  // The arrays below are set per new slot; the others follow the slot's
  // source in one gather per array after the groups (a copy slot by slot
  // walks every array of both stores at once, which no prefetcher follows).
  // No group changes a slot of `old` once a group has written it, so the
  // gather copies what a copy at the write would have.
  const auto write = [&](std::size_t from, std::size_t k, int e, const V3& vel, double weight, bool relocate) {
    const auto to = static_cast<std::size_t>(s.particleCount++);
    state.source[to] = from;
    s.key[to] = old.key[from];
    const SpeciesParticle pt = model.particles[k];
    V3 v = vel;
    const double sp = std::sqrt(Dot(v, v));
    if (sp >= kSpeedCap) v = {v[0] * kSpeedCap / sp, v[1] * kSpeedCap / sp, v[2] * kSpeedCap / sp};
    const double speed = std::min(sp, kSpeedCap);
    const double w = std::max(kWeightFloor, weight);
    SetVelocity(s, to, v);
    s.environment[to] = static_cast<int>(k);
    s.element[to] = e;
    s.mass[to] = pt.mass;
    s.weight[to] = w;
    s.durava[to] = pt.charge * w;
    s.alive[to] = 1;
    if (relocate) state.relocated.push_back(to);
    state.maxSpeed[k] = std::max(state.maxSpeed[k], speed);
    state.minSpeed[k] = std::min(state.minSpeed[k], speed);
    state.sumSpeed[k] += speed;
    state.pushCount[k] += 1.0;
    return to;
  };

  // (weight, position in the group's key order): lightest first, then the
  // lower key, so that ties between equal weights do not follow the store.
  using Entry = std::pair<double, long>;
  const std::greater<Entry> lighter;
  std::vector<Entry> members;
  std::vector<long> movedPositions, survivors;
  for (std::size_t i = 0; i < owned; ++i) {
    const int e = d.ownedElements[i];
    for (std::size_t k = 0; k < ns; ++k) {
      const std::size_t g = i * ns + k;
      const int* first = state.order.data() + state.groupStart[g];
      const long n = state.groupStart[g + 1] - state.groupStart[g];
      const long T = model.targets[k];
      const double mass = model.particles[k].mass;
      const auto slotAt = [first](long a) { return static_cast<std::size_t>(first[a]); };
      members.clear();
      for (long a = 0; a < n; ++a) members.push_back({std::max(kWeightFloor, old.weight[slotAt(a)]), a});
      if (n > 2 * T && n > 2 && renormalise) {
        std::make_heap(members.begin(), members.end(), lighter);
        const auto pop = [&] {
          std::pop_heap(members.begin(), members.end(), lighter);
          const Entry x = members.back();
          members.pop_back();
          return x;
        };
        movedPositions.clear();
        // The merge draws are keyed within the group, so they do not depend on
        // how many merges the rank's other elements made first.
        std::int64_t mergeSerial = 0;
        long remaining = n;
        while (remaining > 2 * T) {
          if (remaining < 3) {
            rep.sizingError = true;
            break;
          }
          const Entry a = pop();
          const Entry b = pop();
          const Entry c = pop();
          double W = 0.0, E = 0.0;
          V3 P{0, 0, 0}, R{0, 0, 0};
          for (const Entry& x : {a, b, c}) {
            const std::size_t j = slotAt(x.second);
            const V3 v = Velocity(old, j);
            const double w = x.first;
            W += w;
            E += 0.5 * w * mass * Dot(v, v);
            for (std::size_t q = 0; q < 3; ++q) P[q] += w * mass * v[q];
            R[0] += w * old.x[j], R[1] += w * old.y[j], R[2] += w * old.z[j];
          }
          for (double& r : R) r /= W;
          V3 va{}, vb{};
          if (model.momentumPairMerge) {
            const V3 u{P[0] / (W / 2), P[1] / (W / 2), P[2] / (W / 2)};
            double sp = E / W == 0.0 ? kZeroEnergySpeed : std::sqrt(2.0 * (E / W) / mass);
            sp = std::min(sp, kSpeedCap);
            draws.Begin(CreationKey(e, static_cast<int>(k), step, -1 - mergeSerial++));
            PairVelocities(u, Momentum(mass, sp, IsotropicDirection(draws)), mass, va, vb);
          } else {
            const double M = mass * W / 2, nP = std::sqrt(Dot(P, P));
            const double A = nP / M;
            const V3 dir = nP > 0.0 ? V3{P[0] / nP, P[1] / nP, P[2] / nP} : V3{0, 0, 0};
            const double D = 4.0 * (nP * nP / (2.0 * M * M) - E / M);
            double s1 = A / 2, s2 = A / 2;
            if (D < A * A) {
              s1 = (A + std::sqrt(A * A - D)) / 2;
              s2 = A - s1;
            }
            s1 = std::min(s1, kSpeedCap);
            s2 = std::min(s2, kSpeedCap);
            va = {dir[0] * s1, dir[1] * s1, dir[2] * s1};
            vb = {dir[0] * s2, dir[1] * s2, dir[2] * s2};
          }
          for (const auto& [x, v] : {std::pair{a, va}, std::pair{b, vb}}) {
            const std::size_t j = slotAt(x.second);
            old.x[j] = R[0], old.y[j] = R[1], old.z[j] = R[2];
            old.weight[j] = W / 2;
            SetVelocity(old, j, v);
            members.push_back({W / 2, x.second});
            std::push_heap(members.begin(), members.end(), lighter);
            movedPositions.push_back(x.second);
          }
          --remaining;
        }
        survivors.clear();
        for (const Entry& x : members) survivors.push_back(x.second);
        std::sort(survivors.begin(), survivors.end());
        std::sort(movedPositions.begin(), movedPositions.end());
        for (long a : survivors) {
          const std::size_t u = slotAt(a);
          write(u, k, e, Velocity(old, u), old.weight[u],
                std::binary_search(movedPositions.begin(), movedPositions.end(), a));
        }
      } else if (n < T && n > 0 && model.momentumPairMerge && renormalise) {
        std::sort(members.begin(), members.end());
        long splits = std::min(T - n, n);
        for (long a = n - 1; a >= 0; --a) {
          const std::size_t j = slotAt(members[static_cast<std::size_t>(a)].second);
          const V3 v = Velocity(old, j);
          if (splits <= 0) {
            write(j, k, e, v, members[static_cast<std::size_t>(a)].first, false);
            continue;
          }
          --splits;
          // The pair carries twice the momentum of one parent particle, so
          // that two halves of weight w / 2 keep the parent's w m v.
          const V3 u{2.0 * mass * v[0], 2.0 * mass * v[1], 2.0 * mass * v[2]};
          const double sp = std::min(std::sqrt(Dot(v, v)), kSpeedCap);
          draws.Begin(CreationKey(static_cast<std::int64_t>(old.key[j]), -2, step, 0));
          V3 va, vb;
          PairVelocities(u, Momentum(mass, sp, IsotropicDirection(draws)), mass, va, vb);
          const double w = members[static_cast<std::size_t>(a)].first / 2;
          const std::uint64_t parent = old.key[j];
          s.key[write(j, k, e, va, w, false)] = SplitKey(parent, 0);
          s.key[write(j, k, e, vb, w, false)] = SplitKey(parent, 1);
        }
      } else {
        for (long a = 0; a < n; ++a) {
          const std::size_t j = slotAt(a);
          write(j, k, e, Velocity(old, j), old.weight[j], false);
        }
      }
    }
  }
  const auto written = static_cast<std::size_t>(s.particleCount);
  const void* const set[] = {&s.key, &s.vx, &s.vy, &s.vz, &s.environment, &s.element,
                             &s.mass, &s.weight, &s.durava, &s.alive};
  const std::size_t* from = state.source.data();
  ParticleStore::Zip(
      [&](auto, auto& now, const auto& was) {
        if (std::find(std::begin(set), std::end(set), static_cast<const void*>(&now)) != std::end(set)) return;
        for (std::size_t t = 0; t < written; ++t) now[t] = was[from[t]];
      },
      s, old);
  for (const std::size_t to : state.relocated) LocateParticle(d, s, to);

  if (state.firstRefresh) {
    state.firstRefresh = false;
    state.densityPassOn = false;
    if (state.injectionNumber > 0 && state.injectionNumber % 2 != 0) {
      ++state.injectionNumber;
      rep.injectionRaised = true;
    }
  }
  rep.injectionNumber = state.injectionNumber;
  return rep;
}

}  // namespace tarrow
