#include "plasma/Migration.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/RunStatus.h"

namespace tarrow {

namespace {

constexpr std::size_t kPlainWords = 16 + 4;

double IntWord(std::int64_t v) { return std::bit_cast<double>(v); }
std::int64_t WordInt(double w) { return std::bit_cast<std::int64_t>(w); }

void Pack(const ParticleStore& s, std::size_t j, double* w) {
  const double d[16] = {s.x[j],     s.y[j],     s.z[j],     s.vx[j],    s.vy[j],   s.vz[j],
                        s.mass[j],  s.durava[j], s.weight[j], s.oldVx[j], s.oldVy[j], s.oldVz[j],
                        s.oldX[j],  s.oldY[j],  s.oldZ[j],  s.speedFactor[j]};
  std::size_t k = 0;
  for (double v : d) w[k++] = v;
  if (s.withResponse)
    for (double m : s.responseMatrix.rows[j].m) w[k++] = m;
  w[k++] = IntWord(s.environment[j]);
  w[k++] = IntWord(s.driftPending[j]);
  w[k++] = IntWord(s.element[j]);
  w[k++] = std::bit_cast<double>(s.key[j]);
}

void Unpack(ParticleStore& s, std::size_t i, const double* w) {
  s.ForEachArray([i](auto& a, auto fill) { a[i] = fill; });
  SlotArray<double>* d[16] = {&s.x,      &s.y,     &s.z,     &s.vx,    &s.vy,   &s.vz,   &s.mass, &s.durava,
                              &s.weight, &s.oldVx, &s.oldVy, &s.oldVz, &s.oldX, &s.oldY, &s.oldZ, &s.speedFactor};
  std::size_t k = 0;
  for (auto* a : d) (*a)[i] = w[k++];
  if (s.withResponse)
    for (double& m : s.responseMatrix.rows[i].m) m = w[k++];
  s.environment[i] = static_cast<int>(WordInt(w[k++]));
  s.driftPending[i] = static_cast<int>(WordInt(w[k++]));
  s.element[i] = static_cast<int>(WordInt(w[k++]));
  s.key[i] = std::bit_cast<std::uint64_t>(w[k++]);
  s.previousElement[i] = s.element[i];
  s.alive[i] = 1;
}

}  // namespace

std::size_t MigrationRecordWords(const ParticleStore& s) { return kPlainWords + (s.withResponse ? 9 : 0); }

MigrationCounts MigrateParticles(const PicDomain& d, ParticleStore& s, int speciesCount, WMPI_Handle comm) {
  MigrationCounts out;
  int size = 1;
  WMPI_Comm_size(comm, &size);
  if (size == 1) return out;
  const auto P = static_cast<std::size_t>(size);
  const std::size_t W = MigrationRecordWords(s);

  // Leavers by destination, each in the order found (a counting sort).
  std::vector<int> count(P, 0);
  std::vector<int> leavers;
  for (int j = s.firstIndex; j < s.particleCount; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const int e = s.element[k];
    if (!s.alive[k] || e < 0) continue;
    const int owner = d.elementRank[static_cast<std::size_t>(e)];
    if (owner == d.rank) continue;
    if (owner < 0 || owner >= size) BrokenInvariant("MigrateParticles", "element " + std::to_string(e) + " has no owner");
    ++count[static_cast<std::size_t>(owner)];
    leavers.push_back(j);
  }
  std::vector<std::size_t> start(P + 1, 0);
  for (std::size_t r = 0; r < P; ++r) start[r + 1] = start[r] + static_cast<std::size_t>(count[r]);
  std::vector<double> sendBuf(start[P] * W);
  {
    std::vector<std::size_t> at(start.begin(), start.end() - 1);
    for (int j : leavers) {
      const auto k = static_cast<std::size_t>(j);
      const auto r = static_cast<std::size_t>(d.elementRank[static_cast<std::size_t>(s.element[k])]);
      Pack(s, k, sendBuf.data() + at[r]++ * W);
      s.alive[k] = 0;
    }
  }
  out.sent = static_cast<int>(leavers.size());

  // Every rank's counts, so that receivers size their store before any record.
  std::vector<int> all(P * P, 0);
  WMPI_Allgather(count.data(), size, WMPI_INT, all.data(), size, WMPI_INT, comm);
  const auto me = static_cast<std::size_t>(d.rank);
  std::vector<std::size_t> from(P + 1, 0);
  for (std::size_t r = 0; r < P; ++r) from[r + 1] = from[r] + static_cast<std::size_t>(all[r * P + me]);
  const std::size_t arrivals = from[P];
  std::vector<double> recvBuf(arrivals * W);

  std::vector<WMPI_Request> req;
  req.reserve(2 * P);
  for (std::size_t r = 0; r < P; ++r)
    if (from[r + 1] > from[r]) {
      req.emplace_back();
      WMPI_Irecv(recvBuf.data() + from[r] * W, WMPI_Count((from[r + 1] - from[r]) * W, "MigrateParticles"),
                 WMPI_DOUBLE, static_cast<int>(r), 57, comm, &req.back());
    }
  for (std::size_t r = 0; r < P; ++r)
    if (start[r + 1] > start[r]) {
      req.emplace_back();
      WMPI_Isend(sendBuf.data() + start[r] * W, WMPI_Count((start[r + 1] - start[r]) * W, "MigrateParticles"),
                 WMPI_DOUBLE, static_cast<int>(r), 57, comm, &req.back());
    }
  WMPI_Waitall(static_cast<int>(req.size()), req.data());

  const auto base = static_cast<std::size_t>(s.particleCount);
  s.Reserve(base + arrivals);
  for (std::size_t a = 0; a < arrivals; ++a) {
    const double* w = recvBuf.data() + a * W;
    Unpack(s, base + a, w);
    const int env = s.environment[base + a], e = s.element[base + a];
    const bool owned = e >= 0 && static_cast<std::size_t>(e) < d.ownedPosition.size() &&
                       d.ownedPosition[static_cast<std::size_t>(e)] >= 0;
    if (env < 0 || env >= speciesCount || !owned)
      BrokenInvariant("MigrateParticles", "a record arrived with species " + std::to_string(env) + " and element " +
                                              std::to_string(e) + ", which rank " + std::to_string(d.rank) +
                                              " does not own");
  }
  s.particleCount += static_cast<int>(arrivals);
  out.received = static_cast<int>(arrivals);
  return out;
}

}  // namespace tarrow
