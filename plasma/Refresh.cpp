#include "plasma/Refresh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <type_traits>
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

template <class T>
using ArrayPairs = std::vector<std::pair<T*, const T*>>;

// now[t] = was[from[t]] for every pair, four arrays of one type per sweep.
// The sources lie out of sequence (key order within each element; arrivals
// from a neighbouring plane of elements sit far ahead in the old store), so
// one read of the index serves four loads, and the sources some way ahead
// are fetched early: no prefetcher follows them.
template <class T>
void GatherByFours(const ArrayPairs<T>& arrays, const std::size_t* from, std::size_t n) {
  constexpr std::size_t D = 64;
  std::size_t a = 0;
  for (; a + 4 <= arrays.size(); a += 4) {
    T *n0 = arrays[a].first, *n1 = arrays[a + 1].first, *n2 = arrays[a + 2].first, *n3 = arrays[a + 3].first;
    const T *w0 = arrays[a].second, *w1 = arrays[a + 1].second, *w2 = arrays[a + 2].second, *w3 = arrays[a + 3].second;
    for (std::size_t t = 0; t < n; ++t) {
      if (t + D < n) {
        const std::size_t p = from[t + D];
        __builtin_prefetch(w0 + p), __builtin_prefetch(w1 + p), __builtin_prefetch(w2 + p), __builtin_prefetch(w3 + p);
      }
      const std::size_t f = from[t];
      n0[t] = w0[f], n1[t] = w1[f], n2[t] = w2[f], n3[t] = w3[f];
    }
  }
  for (; a < arrays.size(); ++a)
    for (std::size_t t = 0; t < n; ++t) arrays[a].first[t] = arrays[a].second[from[t]];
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

  // Groups by (owned element, species), counted, then filled in slot order.
  const std::size_t owned = d.ownedElements.size(), groups = owned * ns;
  state.groupStart.assign(groups + 1, 0);
  const auto groupOf = [&](std::size_t j) -> int {
    if (!s.alive[j] || s.element[j] < 0) return -1;
    const int k = d.ownedPosition[static_cast<std::size_t>(s.element[j])];
    if (k < 0) return -1;
    return static_cast<int>(static_cast<std::size_t>(k) * ns + static_cast<std::size_t>(s.environment[j]));
  };
  const std::size_t count = static_cast<std::size_t>(s.particleCount);
  const auto firstSlot = static_cast<std::size_t>(s.firstIndex);
  state.slotGroup.resize(count > firstSlot ? count - firstSlot : 0);
  for (std::size_t j = firstSlot; j < count; ++j) {
    const int g = groupOf(j);
    state.slotGroup[j - firstSlot] = g;
    if (g >= 0) ++state.groupStart[static_cast<std::size_t>(g) + 1];
  }
  for (std::size_t g = 0; g < groups; ++g) state.groupStart[g + 1] += state.groupStart[g];
  const auto grouped = static_cast<std::size_t>(state.groupStart[groups]);
  // Store order follows the partition (migration appends arrivals), so each
  // group is taken in creation-key order: merges, splits and the rewrite then
  // pick the same particles on any rank count. The keys travel with the
  // slots, so that the sorts read no key out of sequence.
  state.keyed.resize(grouped);
  {
    std::vector<int> fill(state.groupStart.begin(), state.groupStart.end() - 1);
    for (std::size_t j = firstSlot; j < count; ++j)
      if (const int g = state.slotGroup[j - firstSlot]; g >= 0)
        state.keyed[static_cast<std::size_t>(fill[static_cast<std::size_t>(g)]++)] = {s.key[j], static_cast<int>(j)};
  }
  for (std::size_t g = 0; g < groups; ++g)
    std::sort(state.keyed.begin() + state.groupStart[g], state.keyed.begin() + state.groupStart[g + 1]);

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

  // A new slot only names its source here (a split half its own velocity,
  // weight and key too); every array follows the sources in one gather after
  // the groups, and one sweep in slot order then sets what the rewrite
  // decides (speed cap, weight floor, species, element). No group changes a
  // slot of `old` once a group has placed it, so the gather reads what a
  // copy at the placing would have.
  state.groupEnd.resize(groups);
  state.splitHalves.clear();
  const auto place = [&](std::size_t from, bool relocate) {
    const auto to = static_cast<std::size_t>(s.particleCount++);
    state.source[to] = from;
    if (relocate) state.relocated.push_back(to);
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
      const auto* first = state.keyed.data() + state.groupStart[g];
      const long n = state.groupStart[g + 1] - state.groupStart[g];
      const long T = model.targets[k];
      const double mass = model.particles[k].mass;
      const auto slotAt = [first](long a) { return static_cast<std::size_t>(first[a].second); };
      members.clear();
      const bool merges = n > 2 * T && n > 2 && renormalise;
      const bool splits = !merges && n < T && n > 0 && model.momentumPairMerge && renormalise;
      if (merges || splits)
        for (long a = 0; a < n; ++a) members.push_back({std::max(kWeightFloor, old.weight[slotAt(a)]), a});
      if (merges) {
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
          place(u, std::binary_search(movedPositions.begin(), movedPositions.end(), a));
        }
      } else if (splits) {
        std::sort(members.begin(), members.end());
        long left = std::min(T - n, n);
        for (long a = n - 1; a >= 0; --a) {
          const std::size_t j = slotAt(members[static_cast<std::size_t>(a)].second);
          if (left <= 0) {
            place(j, false);
            continue;
          }
          --left;
          const V3 v = Velocity(old, j);
          // The pair carries twice the momentum of one parent particle, so
          // that two halves of weight w / 2 keep the parent's w m v.
          const V3 u{2.0 * mass * v[0], 2.0 * mass * v[1], 2.0 * mass * v[2]};
          const double sp = std::min(std::sqrt(Dot(v, v)), kSpeedCap);
          draws.Begin(CreationKey(static_cast<std::int64_t>(old.key[j]), -2, step, 0));
          V3 va, vb;
          PairVelocities(u, Momentum(mass, sp, IsotropicDirection(draws)), mass, va, vb);
          const double w = members[static_cast<std::size_t>(a)].first / 2;
          const std::uint64_t parent = old.key[j];
          state.splitHalves.push_back({place(j, false), va, w, SplitKey(parent, 0)});
          state.splitHalves.push_back({place(j, false), vb, w, SplitKey(parent, 1)});
        }
      } else {
        for (long a = 0; a < n; ++a) place(slotAt(a), false);
      }
      state.groupEnd[g] = static_cast<std::size_t>(s.particleCount);
    }
  }
  const auto written = static_cast<std::size_t>(s.particleCount);
  const void* const set[] = {&s.environment, &s.element, &s.mass, &s.durava, &s.alive};
  const std::size_t* from = state.source.data();
  ArrayPairs<double> doubles;
  ArrayPairs<int> ints;
  ParticleStore::Zip(
      [&](auto, auto& now, const auto& was) {
        if (std::find(std::begin(set), std::end(set), static_cast<const void*>(&now)) != std::end(set)) return;
        using T = std::remove_cvref_t<decltype(now[0])>;
        if constexpr (std::is_same_v<T, double>) doubles.push_back({now.data(), was.data()});
        else if constexpr (std::is_same_v<T, int>) ints.push_back({now.data(), was.data()});
        else
          for (std::size_t t = 0; t < written; ++t) now[t] = was[from[t]];
      },
      s, old);
  GatherByFours(doubles, from, written);
  GatherByFours(ints, from, written);

  auto half = state.splitHalves.begin();
  std::size_t t = 0;
  for (std::size_t i = 0; i < owned; ++i) {
    const int e = d.ownedElements[i];
    for (std::size_t k = 0; k < ns; ++k) {
      const SpeciesParticle pt = model.particles[k];
      for (const std::size_t end = state.groupEnd[i * ns + k]; t < end; ++t) {
        V3 v = Velocity(s, t);
        double weight = s.weight[t];
        if (half != state.splitHalves.end() && half->slot == t) {
          v = half->velocity, weight = half->weight, s.key[t] = half->key;
          ++half;
        }
        const double sp = std::sqrt(Dot(v, v));
        if (sp >= kSpeedCap) v = {v[0] * kSpeedCap / sp, v[1] * kSpeedCap / sp, v[2] * kSpeedCap / sp};
        const double speed = std::min(sp, kSpeedCap);
        const double w = std::max(kWeightFloor, weight);
        SetVelocity(s, t, v);
        s.environment[t] = static_cast<int>(k);
        s.element[t] = e;
        s.mass[t] = pt.mass;
        s.weight[t] = w;
        s.durava[t] = pt.charge * w;
        s.alive[t] = 1;
        state.maxSpeed[k] = std::max(state.maxSpeed[k], speed);
        state.minSpeed[k] = std::min(state.minSpeed[k], speed);
        state.sumSpeed[k] += speed;
        state.pushCount[k] += 1.0;
      }
    }
  }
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
