// Ghost exchange, broadcasts, reductions and gathers of FemMatrix.
#include <stdexcept>
#include <string>
#include <type_traits>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"

namespace {

template <class T>
constexpr int Datatype() {
  return std::is_same_v<T, int> ? WMPI_INT : WMPI_DOUBLE;
}

int Count(std::size_t n) { return WMPI_Count(n, "FemMatrix exchange"); }

// The layout of `v`, checked against the group so that an exchange never
// touches a slot or buffer that does not exist. Other ranks may pass the
// check, so a failure stops the job rather than leave them in the exchange.
template <class T>
const init_parvector& ExchangeLayout(const FemMatrix& m, const parvector<T>& v, bool adding) {
  if (v.layoutIndex < 0 || static_cast<std::size_t>(v.layoutIndex) >= m.layouts.size())
    WMPI_Fatal("SendRecv", ("exchange of a vector on layout " + std::to_string(v.layoutIndex) +
                            ", which does not exist").c_str());
  const auto n = static_cast<std::size_t>(m.rankCount);
  if (v.slots.size() < n || v.sendBuf.size() < n || static_cast<std::size_t>(kMyRank) >= n ||
      (adding && (v.addSendBuf.size() < n || v.addRecvBuf.size() < n)))
    WMPI_Fatal("SendRecv", ("exchange of a vector not shaped for a group of " +
                            std::to_string(m.rankCount) + " ranks").c_str());
  return m.layouts[static_cast<std::size_t>(v.layoutIndex)];
}

template <class T>
void RefreshGhosts(const FemMatrix& m, const init_parvector& L, parvector<T>& v) {
  const auto n = static_cast<std::size_t>(m.rankCount);
  const std::vector<T>& own = v.slots[static_cast<std::size_t>(kMyRank)];
  for (std::size_t j = 0; j < n && j < L.sendMaps.size(); ++j) {
    T* buf = v.sendBuf[j].data();
    for (const auto& [p, q] : L.sendMaps[j]) buf[q] = own[p];
  }
  // Partners in increasing order on every rank: the lowest unfinished pair can
  // always proceed, so the chain completes. The exchange with oneself is empty.
  for (std::size_t j = 0; j < n; ++j) {
    WMPI_Sendrecv(v.sendBuf[j].data(), Count(v.sendBuf[j].size()), Datatype<T>(), static_cast<int>(j), 0,
                  v.slots[j].data(), Count(v.slots[j].size()), Datatype<T>(), static_cast<int>(j), 0,
                  m.comm, nullptr);
  }
}

template <class T>
void SendRecvImpl(const FemMatrix& m, parvector<T>& v) {
  if (m.rankCount < 1 || m.comm == WMPI_COMM_NULL) return;
  RefreshGhosts(m, ExchangeLayout(m, v, false), v);
}

}  // namespace

void FemMatrix::SendRecv(parvector<double>& v) const { SendRecvImpl(*this, v); }
void FemMatrix::SendRecv(parvector<int>& v) const { SendRecvImpl(*this, v); }

void FemMatrix::SendRecvAdd(parvector<double>& v) const {
  if (rankCount < 1 || comm == WMPI_COMM_NULL) return;
  const init_parvector& L = ExchangeLayout(*this, v, true);
  const auto n = static_cast<std::size_t>(rankCount);
  for (std::size_t j = 0; j < n && j < L.addSendMaps.size(); ++j) {
    double* buf = v.addSendBuf[j].data();
    const std::vector<double>& ghost = v.slots[j];
    for (const auto& [p, q] : L.addSendMaps[j]) buf[q] = ghost[p];
  }
  for (std::size_t j = 0; j < n; ++j) {
    WMPI_Sendrecv(v.addSendBuf[j].data(), Count(v.addSendBuf[j].size()), WMPI_DOUBLE, static_cast<int>(j), 0,
                  v.addRecvBuf[j].data(), Count(v.addRecvBuf[j].size()), WMPI_DOUBLE, static_cast<int>(j), 0,
                  comm, nullptr);
  }
  std::vector<double>& own = v.slots[static_cast<std::size_t>(kMyRank)];
  for (std::size_t j = 0; j < n && j < L.addRecvMaps.size(); ++j) {
    if (j == static_cast<std::size_t>(kMyRank)) continue;
    const std::vector<double>& recv = v.addRecvBuf[j];
    for (const auto& [g, p] : L.addRecvMaps[j]) own[L.ownedPos.at(g)] += recv[p];
  }
  RefreshGhosts(*this, L, v);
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
  auto it = ownerRank.find(item);
  const int owner = it == ownerRank.end() ? 0 : it->second;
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
