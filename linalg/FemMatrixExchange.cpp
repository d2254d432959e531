// Ghost exchange, broadcasts, reductions and gathers of FemMatrix.
#include <stdexcept>
#include <string>
#include <type_traits>

#include "core/Globals.h"
#include "core/RunStatus.h"
#include "linalg/ExchangeMany.h"
#include "linalg/FemMatrix.h"

namespace {

template <class T>
constexpr int Datatype() {
  return std::is_same_v<T, int> ? WMPI_INT : WMPI_DOUBLE;
}

int Count(std::size_t n) { return WMPI_Count(n, "FemMatrix exchange"); }

// The layout of `v`, checked against the group so that an exchange never
// touches a slot or buffer that does not exist. Other ranks may pass the
// check: the throw reaches the driver, whose stop releases them.
template <class T>
const init_parvector& ExchangeLayout(const FemMatrix& m, const parvector<T>& v, bool adding) {
  if (v.layoutIndex < 0 || static_cast<std::size_t>(v.layoutIndex) >= m.layouts.size())
    tarrow::BrokenInvariant("SendRecv", "exchange of a vector on layout " + std::to_string(v.layoutIndex) +
                                            ", which does not exist");
  const auto n = static_cast<std::size_t>(m.rankCount);
  if (v.slots.size() < n || v.sendBuf.size() < n || static_cast<std::size_t>(kMyRank) >= n ||
      (adding && (v.addSendBuf.size() < n || v.addRecvBuf.size() < n)))
    tarrow::BrokenInvariant("SendRecv",
                            "exchange of a vector not shaped for a group of " + std::to_string(m.rankCount) + " ranks");
  return m.layouts[static_cast<std::size_t>(v.layoutIndex)];
}

// Sizes of the maps a plan is compiled from; a change means a rebuilt layout.
std::uint64_t PlanStamp(const init_parvector& L, std::size_t ranks) {
  std::uint64_t s = L.ownedPos.size() * 0x9e3779b97f4a7c15ull + ranks;
  auto mix = [&s](std::size_t j, std::size_t a, std::size_t b) {
    s = (s ^ (j + 1)) * 0x100000001b3ull + a * 31 + b;
  };
  for (std::size_t j = 0; j < ranks; ++j) {
    const std::size_t a = j < L.sendMaps.size() ? L.sendMaps[j].size() : 0;
    const std::size_t b = j < L.slotMaps.size() ? L.slotMaps[j].size() : 0;
    const std::size_t c = j < L.addSendMaps.size() ? L.addSendMaps[j].size() : 0;
    const std::size_t d = j < L.addRecvMaps.size() ? L.addRecvMaps[j].size() : 0;
    if (a | b | c | d) mix(j, a + 7 * c, b + 13 * d);
  }
  return s;
}

// Flattens one map family: per partner with entries (other than this rank),
// value[start + position] = index.
template <class Fill>
void Flatten(const std::vector<IndexMap>& maps, std::size_t ranks, std::vector<int>& partners,
             std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& index, Fill fill) {
  partners.clear();
  start.assign(1, 0);
  index.clear();
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t j = 0; j < ranks && j < maps.size(); ++j) {
    if (j == me || maps[j].empty()) continue;
    partners.push_back(static_cast<int>(j));
    const std::size_t base = index.size();
    index.resize(base + maps[j].size());
    for (const auto& [key, value] : maps[j]) {
      std::uint64_t pos = 0, idx = 0;
      fill(key, value, pos, idx);
      if (pos >= maps[j].size() || idx > UINT32_MAX)
        tarrow::BrokenInvariant("SendRecv",
                                "layout " + std::to_string(maps.size()) + ": exchange map entry outside its buffer");
      index[base + pos] = static_cast<std::uint32_t>(idx);
    }
    start.push_back(static_cast<std::uint32_t>(index.size()));
  }
}

const ExchangePlan& Plan(const init_parvector& L, std::size_t ranks) {
  ExchangePlan& P = L.exchange;
  const std::uint64_t stamp = PlanStamp(L, ranks);
  if (P.built && P.stamp == stamp) return P;
  // send map: owned position -> send position; add-send: ghost position -> add-send position.
  Flatten(L.sendMaps, ranks, P.sendRanks, P.sendStart, P.sendOwned,
          [](std::uint64_t p, std::uint64_t q, std::uint64_t& pos, std::uint64_t& idx) { pos = q; idx = p; });
  Flatten(L.addSendMaps, ranks, P.addSendRanks, P.addSendStart, P.addSendGhost,
          [](std::uint64_t p, std::uint64_t q, std::uint64_t& pos, std::uint64_t& idx) { pos = q; idx = p; });
  // add-receive map: owned global index -> add-receive position.
  Flatten(L.addRecvMaps, ranks, P.addRecvRanks, P.addRecvStart, P.addRecvOwned,
          [&L](std::uint64_t g, std::uint64_t p, std::uint64_t& pos, std::uint64_t& idx) {
            auto it = L.ownedPos.find(g);
            if (it == L.ownedPos.end())
              tarrow::BrokenInvariant("SendRecvAdd",
                                      "ghost sum for index " + std::to_string(g) + ", which this rank does not own");
            pos = p;
            idx = it->second;
          });
  P.recvRanks.clear();
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t j = 0; j < ranks && j < L.slotMaps.size(); ++j)
    if (j != me && !L.slotMaps[j].empty()) P.recvRanks.push_back(static_cast<int>(j));
  P.requests.resize(std::max(P.sendRanks.size() + P.recvRanks.size(),
                             P.addSendRanks.size() + P.addRecvRanks.size()));
  P.pending = 0;
  P.built = true;
  P.stamp = stamp;
  return P;
}

// A buffer that a released request may still read or write is kept until the
// process ends; its vector gets a fresh one of the same size.
template <class T>
void Retire(std::vector<T>& buffer) noexcept {
  static auto* kept = new std::vector<std::vector<T>>;
  const std::size_t n = buffer.size();
  try {
    kept->push_back(std::move(buffer));
    buffer.assign(n, T{});
  } catch (...) {
    if (!buffer.empty()) WMPI_Fatal("SendRecv", "no memory to keep the buffer of an abandoned exchange");
  }
}

void Retire(std::vector<std::vector<double>>& buffers) noexcept {
  for (auto& b : buffers) Retire(b);
}

// The plan of the one layout every vector of `vs` lies on, free for a new exchange.
ExchangePlan& ManyPlan(const FemMatrix& m, std::span<parvector<double>* const> vs, const char* who) {
  const init_parvector& L = ExchangeLayout(m, *vs[0], false);
  for (parvector<double>* v : vs)
    if (&ExchangeLayout(m, *v, false) != &L) tarrow::BrokenInvariant(who, "the vectors are not of one layout");
  Plan(L, static_cast<std::size_t>(m.rankCount));
  if (L.exchange.pending) tarrow::BrokenInvariant(who, "an exchange of this layout is already in flight");
  return L.exchange;
}

// Waits for the first k requests; a request MPI cannot end at once when the
// wait throws still names its buffer, so the buffers are then kept.
template <class... Buffers>
void WaitOrKeep(int k, std::vector<WMPI_Request>& requests, Buffers&... buffers) {
  try {
    WMPI_Waitall(k, requests.data());
  } catch (...) {
    bool keep = false;
    for (int r = 0; r < k; ++r) keep = WMPI_Abandon(&requests[static_cast<std::size_t>(r)]) == 1 || keep;
    if (keep) (Retire(buffers), ...);
    throw;
  }
}

}  // namespace

// Receives are posted first, then every send rank's buffer is packed and sent;
// only ranks sharing items exchange, so no message goes to oneself or to a
// rank with nothing to send.
template <class T>
void FemMatrix::PostGhostRefresh(parvector<T>& v) const {
  if (rankCount < 1 || comm == WMPI_COMM_NULL) return;
  const init_parvector& L = ExchangeLayout(*this, v, false);
  ExchangePlan& P = L.exchange;
  Plan(L, static_cast<std::size_t>(rankCount));
  if (P.pending) tarrow::BrokenInvariant("SendRecv", "an exchange of this layout is already in flight");
  int k = 0;
  for (int j : P.recvRanks)
    WMPI_Irecv(v.slots[j].data(), Count(v.slots[j].size()), Datatype<T>(), j, 0, comm, &P.requests[k++]);
  const std::vector<T>& own = v.slots[static_cast<std::size_t>(kMyRank)];
  for (std::size_t s = 0; s < P.sendRanks.size(); ++s) {
    const int j = P.sendRanks[s];
    T* buf = v.sendBuf[j].data();
    const std::uint32_t* idx = P.sendOwned.data() + P.sendStart[s];
    const std::size_t count = P.sendStart[s + 1] - P.sendStart[s];
    for (std::size_t q = 0; q < count; ++q) buf[q] = own[idx[q]];
    WMPI_Isend(buf, Count(count), Datatype<T>(), j, 0, comm, &P.requests[k++]);
  }
  P.pending = k;
  P.adding = false;
}

template <class T>
void FemMatrix::FinishGhostRefresh(parvector<T>& v) const {
  if (rankCount < 1 || comm == WMPI_COMM_NULL) return;
  ExchangePlan& P = layouts[static_cast<std::size_t>(v.layoutIndex)].exchange;
  WMPI_Waitall(P.pending, P.requests.data());
  P.pending = 0;
}

template <class T>
void FemMatrix::AbandonExchange(parvector<T>& v) const noexcept {
  if (v.layoutIndex < 0 || static_cast<std::size_t>(v.layoutIndex) >= layouts.size()) return;
  ExchangePlan& P = layouts[static_cast<std::size_t>(v.layoutIndex)].exchange;
  const auto pending = static_cast<std::size_t>(P.pending);
  if (!pending) return;
  P.pending = 0;
  // Receives were posted first, then sends, one per partner.
  const std::vector<int>& from = P.adding ? P.addRecvRanks : P.recvRanks;
  const std::vector<int>& to = P.adding ? P.addSendRanks : P.sendRanks;
  std::vector<std::vector<T>>& received = P.adding ? v.addRecvBuf : v.slots;
  std::vector<std::vector<T>>& sent = P.adding ? v.addSendBuf : v.sendBuf;
  for (std::size_t k = 0; k < pending && k < P.requests.size(); ++k) {
    if (!WMPI_Abandon(&P.requests[k])) continue;
    const std::size_t j = k < from.size() ? static_cast<std::size_t>(from[k])
                                          : static_cast<std::size_t>(to[k - from.size()]);
    Retire(k < from.size() ? received[j] : sent[j]);
  }
}

template void FemMatrix::PostGhostRefresh(parvector<double>&) const;
template void FemMatrix::PostGhostRefresh(parvector<int>&) const;
template void FemMatrix::FinishGhostRefresh(parvector<double>&) const;
template void FemMatrix::FinishGhostRefresh(parvector<int>&) const;
template void FemMatrix::AbandonExchange(parvector<double>&) const noexcept;
template void FemMatrix::AbandonExchange(parvector<int>&) const noexcept;

void FemMatrix::SendRecv(parvector<double>& v) const {
  PostGhostRefresh(v);
  const ExchangeScope<double> scope(*this, v);
  FinishGhostRefresh(v);
}

void FemMatrix::SendRecv(parvector<int>& v) const {
  PostGhostRefresh(v);
  const ExchangeScope<int> scope(*this, v);
  FinishGhostRefresh(v);
}

void SendRecvMany(const FemMatrix& m, std::span<parvector<double>* const> vs) {
  const WMPI_Handle comm = m.comm;
  if (vs.empty() || m.rankCount < 1 || comm == WMPI_COMM_NULL) return;
  ExchangePlan& P = ManyPlan(m, vs, "SendRecvMany");
  const std::size_t K = vs.size();
  std::vector<std::vector<double>>& received = P.manyReceived;
  std::vector<std::vector<double>>& sent = P.manySent;
  received.resize(P.recvRanks.size());
  sent.resize(P.sendRanks.size());
  std::vector<WMPI_Request>& requests = P.manyRequests;
  requests.resize(received.size() + sent.size());
  int k = 0;
  for (std::size_t i = 0; i < received.size(); ++i) {
    const int j = P.recvRanks[i];
    received[i].resize(K * vs[0]->slots[static_cast<std::size_t>(j)].size());
    WMPI_Irecv(received[i].data(), Count(received[i].size()), WMPI_DOUBLE, j, 1, comm, &requests[k++]);
  }
  for (std::size_t s = 0; s < sent.size(); ++s) {
    const std::uint32_t* idx = P.sendOwned.data() + P.sendStart[s];
    const std::size_t count = P.sendStart[s + 1] - P.sendStart[s];
    sent[s].resize(K * count);
    for (std::size_t v = 0; v < K; ++v) {
      const std::vector<double>& own = vs[v]->slots[static_cast<std::size_t>(kMyRank)];
      double* buf = sent[s].data() + v * count;
      for (std::size_t q = 0; q < count; ++q) buf[q] = own[idx[q]];
    }
    WMPI_Isend(sent[s].data(), Count(sent[s].size()), WMPI_DOUBLE, P.sendRanks[s], 1, comm, &requests[k++]);
  }
  WaitOrKeep(k, requests, received, sent);
  for (std::size_t i = 0; i < received.size(); ++i) {
    const auto j = static_cast<std::size_t>(P.recvRanks[i]);
    const std::size_t n = vs[0]->slots[j].size();
    for (std::size_t v = 0; v < K; ++v)
      std::copy(received[i].begin() + static_cast<std::ptrdiff_t>(v * n),
                received[i].begin() + static_cast<std::ptrdiff_t>((v + 1) * n), vs[v]->slots[j].begin());
  }
}

void FemMatrix::SendRecvAdd(parvector<double>& v) const {
  if (rankCount < 1 || comm == WMPI_COMM_NULL) return;
  const init_parvector& L = ExchangeLayout(*this, v, true);
  ExchangePlan& P = L.exchange;
  Plan(L, static_cast<std::size_t>(rankCount));
  if (P.pending) tarrow::BrokenInvariant("SendRecvAdd", "an exchange of this layout is already in flight");
  int k = 0;
  for (std::size_t s = 0; s < P.addRecvRanks.size(); ++s) {
    const int j = P.addRecvRanks[s];
    WMPI_Irecv(v.addRecvBuf[j].data(), Count(v.addRecvBuf[j].size()), WMPI_DOUBLE, j, 0, comm,
               &P.requests[k++]);
  }
  for (std::size_t s = 0; s < P.addSendRanks.size(); ++s) {
    const int j = P.addSendRanks[s];
    double* buf = v.addSendBuf[j].data();
    const std::vector<double>& ghost = v.slots[j];
    const std::uint32_t* idx = P.addSendGhost.data() + P.addSendStart[s];
    const std::size_t count = P.addSendStart[s + 1] - P.addSendStart[s];
    for (std::size_t q = 0; q < count; ++q) buf[q] = ghost[idx[q]];
    WMPI_Isend(buf, Count(count), WMPI_DOUBLE, j, 0, comm, &P.requests[k++]);
  }
  P.pending = k;
  P.adding = true;
  {
    const ExchangeScope<double> scope(*this, v);
    WMPI_Waitall(k, P.requests.data());
    P.pending = 0;
  }
  // Contributions are added in increasing rank order, as the owner's sum is defined.
  std::vector<double>& own = v.slots[static_cast<std::size_t>(kMyRank)];
  for (std::size_t s = 0; s < P.addRecvRanks.size(); ++s) {
    const double* recv = v.addRecvBuf[P.addRecvRanks[s]].data();
    const std::uint32_t* idx = P.addRecvOwned.data() + P.addRecvStart[s];
    const std::size_t count = P.addRecvStart[s + 1] - P.addRecvStart[s];
    for (std::size_t q = 0; q < count; ++q) own[idx[q]] += recv[q];
  }
  SendRecv(v);
}

namespace {

void ReduceVector(const FemMatrix& m, std::vector<double>& v, int op) {
  if (kWorldSize == 1 || m.comm == WMPI_COMM_NULL) return;
  std::vector<double> result(v.size(), 0.0);
  WMPI_Allreduce(v.data(), result.data(), Count(v.size()), WMPI_DOUBLE, op, m.comm);
  v = std::move(result);
}

double ReduceScalar(const FemMatrix& m, double& x, int op) {
  double result = x;
  WMPI_Allreduce(&x, &result, 1, WMPI_DOUBLE, op, m.comm);
  x = result;
  return result;
}

}  // namespace

void FemMatrix::MinimalMerge(std::vector<double>& v, int) const { ReduceVector(*this, v, WMPI_SUM); }
void FemMatrix::MinimalMax(std::vector<double>& v, int) const { ReduceVector(*this, v, WMPI_MAX); }
double FemMatrix::MergeDoubleToZero(double& x, int) const { return ReduceScalar(*this, x, WMPI_SUM); }
double FemMatrix::MaxDoubleToZero(double& x) const { return ReduceScalar(*this, x, WMPI_MAX); }
double FemMatrix::MinDoubleToZero(double& x) const { return ReduceScalar(*this, x, WMPI_MIN); }

void FemMatrix::CastVector(std::vector<double>& v, int root) const {
  WMPI_Bcast(v.data(), Count(v.size()), WMPI_DOUBLE, root, comm);
}

void FemMatrix::ZeroDoubleToRank(double& x) const { WMPI_Bcast(&x, 1, WMPI_DOUBLE, kMPIControl, comm); }
void FemMatrix::ZeroIntToRank(int& n) const { WMPI_Bcast(&n, 1, WMPI_INT, kMPIControl, comm); }

void FemMatrix::RankDoubleToZero(double& x, int item) const {
  const int owner = OwnerOf(item);
  if (owner == kMPIControl) return;
  if (Rank() == owner) {
    WMPI_Send(&x, 1, WMPI_DOUBLE, kMPIControl, 0, comm);
  } else if (kMyRank == kMPIControl) {
    WMPI_Recv(&x, 1, WMPI_DOUBLE, owner, 0, comm, nullptr);
  }
}

void FemMatrix::VectorToZeroSend(std::vector<double>& src, std::vector<double>& dst, int type) const {
  const std::vector<std::vector<int>>& lists =
      type == 0 ? rankItems : (type == 1 || type == 3) ? rankItemsB : rankItemsA;
  const int shift = type == 3 ? itemCountA : 0;
  const int me = Rank();
  const bool control = kMyRank == kMPIControl;
  for (int j = 0; j < rankCount && static_cast<std::size_t>(j) < lists.size(); ++j) {
    if (j == kMPIControl || (me != j && !control)) continue;
    for (int e : lists[static_cast<std::size_t>(j)]) {
      const auto i = static_cast<std::size_t>(e + shift);
      if (me == j) {
        WMPI_Send(&src.at(i), 1, WMPI_DOUBLE, kMPIControl, 0, comm);
      } else {
        WMPI_Recv(&dst.at(i), 1, WMPI_DOUBLE, j, 0, comm, nullptr);
      }
    }
  }
}

void FemMatrix::InsToZeroReceive(std::vector<double>&) const {}
void FemMatrix::TotalToZeroReceive(std::vector<double>&) const {}
void FemMatrix::CondToZeroReceive(std::vector<double>&, int) const {}

void SendRecvAddMany(const FemMatrix& m, std::span<parvector<double>* const> vs) {
  const WMPI_Handle comm = m.comm;
  if (vs.empty() || m.rankCount < 1 || comm == WMPI_COMM_NULL) return;
  ExchangePlan& P = ManyPlan(m, vs, "SendRecvAddMany");
  // Partner s's run of K vectors starts at K * start[s], vector after vector.
  const std::size_t K = vs.size();
  std::vector<double>& received = P.sumsReceived;
  std::vector<double>& sent = P.sumsSent;
  received.resize(K * P.addRecvOwned.size());
  sent.resize(K * P.addSendGhost.size());
  std::vector<WMPI_Request>& requests = P.manyRequests;
  requests.resize(P.addRecvRanks.size() + P.addSendRanks.size());
  int k = 0;
  for (std::size_t s = 0; s < P.addRecvRanks.size(); ++s) {
    const std::size_t count = P.addRecvStart[s + 1] - P.addRecvStart[s];
    WMPI_Irecv(received.data() + K * P.addRecvStart[s], Count(K * count), WMPI_DOUBLE, P.addRecvRanks[s], 2, comm,
               &requests[static_cast<std::size_t>(k++)]);
  }
  for (std::size_t s = 0; s < P.addSendRanks.size(); ++s) {
    const auto j = static_cast<std::size_t>(P.addSendRanks[s]);
    const std::uint32_t* idx = P.addSendGhost.data() + P.addSendStart[s];
    const std::size_t count = P.addSendStart[s + 1] - P.addSendStart[s];
    double* run = sent.data() + K * P.addSendStart[s];
    for (std::size_t v = 0; v < K; ++v) {
      const std::vector<double>& ghost = vs[v]->slots[j];
      double* buf = run + v * count;
      for (std::size_t q = 0; q < count; ++q) buf[q] = ghost[idx[q]];
    }
    WMPI_Isend(run, Count(K * count), WMPI_DOUBLE, P.addSendRanks[s], 2, comm, &requests[static_cast<std::size_t>(k++)]);
  }
  WaitOrKeep(k, requests, received, sent);
  // Contributions are added in increasing rank order, as the owner's sum is defined.
  for (std::size_t v = 0; v < K; ++v) {
    std::vector<double>& own = vs[v]->slots[static_cast<std::size_t>(kMyRank)];
    for (std::size_t s = 0; s < P.addRecvRanks.size(); ++s) {
      const std::uint32_t* idx = P.addRecvOwned.data() + P.addRecvStart[s];
      const std::size_t count = P.addRecvStart[s + 1] - P.addRecvStart[s];
      const double* recv = received.data() + K * P.addRecvStart[s] + v * count;
      for (std::size_t q = 0; q < count; ++q) own[idx[q]] += recv[q];
    }
  }
  SendRecvMany(m, vs);
}
