#include "surface/SurfaceGroup.h"

#include <algorithm>

#include "core/Globals.h"
#include "core/RunStatus.h"

namespace tarrow {

bool IsControlRank() { return kMyRank == kMPIControl; }

void GatherToControl(const FemMatrix& part, const std::vector<std::vector<int>>& lists, int shift,
                     std::initializer_list<std::vector<double>*> vectors) {
  if (part.rankCount <= 1) return;
  const int me = Rank();
  const bool control = IsControlRank();
  std::vector<double> buffer;
  const std::size_t width = vectors.size();
  for (int r = 0; r < part.rankCount && static_cast<std::size_t>(r) < lists.size(); ++r) {
    if (r == kMPIControl || (me != r && !control)) continue;
    const std::vector<int>& list = lists[static_cast<std::size_t>(r)];
    if (list.empty()) continue;
    buffer.resize(list.size() * width);
    const int count = WMPI_Count(buffer.size(), "GatherToControl");
    if (me == r) {
      std::size_t k = 0;
      for (const int e : list)
        for (std::vector<double>* v : vectors) buffer[k++] = v->at(static_cast<std::size_t>(e + shift));
      WMPI_Send(buffer.data(), count, WMPI_DOUBLE, kMPIControl, 0, part.comm);
    } else {
      WMPI_Recv(buffer.data(), count, WMPI_DOUBLE, r, 0, part.comm, nullptr);
      std::size_t k = 0;
      for (const int e : list)
        for (std::vector<double>* v : vectors) v->at(static_cast<std::size_t>(e + shift)) = buffer[k++];
    }
  }
}

bool AnyRank(bool flag, WMPI_Handle comm) {
  if (comm == WMPI_COMM_NULL) return flag;
  int any = flag ? 1 : 0;
  WMPI_Allreduce(&any, &any, 1, WMPI_INT, WMPI_MAX, comm);
  return any != 0;
}

// The run's one agreement on a problem, over texts.
std::string AgreeProblem(const std::string& mine, WMPI_Handle comm) {
  return Agree(comm, RunStatus::Failed(mine)).message();
}

}  // namespace tarrow
