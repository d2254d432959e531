#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/mpi_wrapper/wmpi.h"

namespace {

int WorldRank() {
  int r = -1;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &r);
  return r;
}

int WorldSize() {
  int s = -1;
  WMPI_Comm_size(WMPI_COMM_WORLD, &s);
  return s;
}

// Group of the listed world ranks; every world rank must call.
WMPI_Handle CommOf(const std::vector<int>& members) {
  WMPI_Handle world = 0, group = 0, comm = 0;
  WMPI_Comm_group(WMPI_COMM_WORLD, &world);
  WMPI_Group_incl(world, static_cast<int>(members.size()), members.data(), &group);
  WMPI_Comm_create(WMPI_COMM_WORLD, group, &comm);
  return comm;
}

TEST(Wmpi, WorldSizeRankAndProcessorName) {
  const int size = WorldSize();
  const int rank = WorldRank();
  EXPECT_GE(size, 1);
  EXPECT_GE(rank, 0);
  EXPECT_LT(rank, size);
  char name[WMPI_MAX_PROCESSOR_NAME];
  int len = -1;
  WMPI_Get_processor_name(name, &len);
  EXPECT_GT(len, 0);
  EXPECT_EQ(std::strlen(name), static_cast<size_t>(len));
}

TEST(Wmpi, ProcessorNameSeam) {
  const std::string fake = "node" + std::to_string(WorldRank() % 2);
  WMPI_Test_SetProcessorName(fake.c_str());
  char name[WMPI_MAX_PROCESSOR_NAME];
  int len = 0;
  WMPI_Get_processor_name(name, &len);
  EXPECT_EQ(std::string(name), fake);
  WMPI_Test_SetProcessorName(nullptr);
  WMPI_Get_processor_name(name, &len);
  EXPECT_NE(std::string(name), fake);
}

TEST(Wmpi, ReductionCodesOnEveryType) {
  const int size = WorldSize();
  const int rank = WorldRank();
  const double d[2] = {rank + 0.5, -1.0 * rank};
  struct Case { int op; double want0; double want1; };
  const Case cases[] = {
      {WMPI_MAX, size - 0.5, 0.0},
      {WMPI_MIN, 0.5, -(size - 1.0)},
      {WMPI_SUM, size * size / 2.0, -size * (size - 1) / 2.0},
  };
  for (const Case& c : cases) {
    double out[2] = {0, 0};
    WMPI_Allreduce(d, out, 2, WMPI_DOUBLE, c.op, WMPI_COMM_WORLD);
    EXPECT_DOUBLE_EQ(out[0], c.want0) << "op " << c.op;
    EXPECT_DOUBLE_EQ(out[1], c.want1) << "op " << c.op;
  }
  int i = rank + 1, isum = 0;
  WMPI_Allreduce(&i, &isum, 1, WMPI_INT, WMPI_SUM, WMPI_COMM_WORLD);
  EXPECT_EQ(isum, size * (size + 1) / 2);
  char ch = static_cast<char>('a' + rank), cmax = 0;
  WMPI_Allreduce(&ch, &cmax, 1, WMPI_CHAR, WMPI_MAX, WMPI_COMM_WORLD);
  EXPECT_EQ(cmax, static_cast<char>('a' + size - 1));
  // In place.
  int inplace = rank;
  WMPI_Allreduce(&inplace, &inplace, 1, WMPI_INT, WMPI_MAX, WMPI_COMM_WORLD);
  EXPECT_EQ(inplace, size - 1);
}

TEST(Wmpi, ReduceReachesOnlyTheRoot) {
  const int size = WorldSize();
  const int rank = WorldRank();
  const int root = size - 1;
  int v = rank, out = -7;
  WMPI_Reduce(&v, &out, 1, WMPI_INT, WMPI_SUM, root, WMPI_COMM_WORLD);
  if (rank == root) EXPECT_EQ(out, size * (size - 1) / 2);
  else EXPECT_EQ(out, -7);
}

TEST(Wmpi, BcastAndAllgather) {
  const int size = WorldSize();
  const int rank = WorldRank();
  std::vector<double> buf(3, rank == 0 ? 2.5 : -1.0);
  WMPI_Bcast(buf.data(), 3, WMPI_DOUBLE, 0, WMPI_COMM_WORLD);
  EXPECT_EQ(buf, std::vector<double>(3, 2.5));
  int mine[2] = {rank, 10 * rank};
  std::vector<int> all(2 * size, -1);
  WMPI_Allgather(mine, 2, WMPI_INT, all.data(), 2, WMPI_INT, WMPI_COMM_WORLD);
  for (int r = 0; r < size; ++r) {
    EXPECT_EQ(all[2 * r], r);
    EXPECT_EQ(all[2 * r + 1], 10 * r);
  }
}

TEST(Wmpi, SendRecvKeepsOrderPerPairAndTag) {
  const int size = WorldSize();
  const int rank = WorldRank();
  if (size < 2) GTEST_SKIP() << "needs two ranks";
  if (rank == 0) {
    for (int k = 0; k < 5; ++k) WMPI_Send(&k, 1, WMPI_INT, 1, 0, WMPI_COMM_WORLD);
  } else if (rank == 1) {
    for (int k = 0; k < 5; ++k) {
      int got = -1;
      WMPI_Status st{};
      WMPI_Recv(&got, 1, WMPI_INT, 0, 0, WMPI_COMM_WORLD, &st);
      EXPECT_EQ(got, k);
      EXPECT_EQ(st.source, 0);
      EXPECT_EQ(st.count, 1);
    }
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
}

TEST(Wmpi, SendrecvCountIsACapacity) {
  // Ring exchange where rank r sends r doubles (rank 0 sends none) into a
  // buffer of capacity `size`: the tail must stay as it was.
  const int size = WorldSize();
  const int rank = WorldRank();
  const int to = (rank + 1) % size;
  const int from = (rank + size - 1) % size;
  std::vector<double> out(static_cast<size_t>(rank), 1.0 * rank);
  std::vector<double> in(static_cast<size_t>(size), -9.0);
  WMPI_Status st{};
  WMPI_Sendrecv(out.data(), rank, WMPI_DOUBLE, to, 0, in.data(), size, WMPI_DOUBLE, from, 0,
                WMPI_COMM_WORLD, &st);
  EXPECT_EQ(st.count, from);
  for (int k = 0; k < size; ++k) EXPECT_EQ(in[k], k < from ? 1.0 * from : -9.0) << k;
  // A null status is accepted.
  WMPI_Sendrecv(out.data(), rank, WMPI_DOUBLE, to, 0, in.data(), size, WMPI_DOUBLE, from, 0,
                WMPI_COMM_WORLD, nullptr);
}

TEST(Wmpi, NonBlockingRingBothWays) {
  // Receives posted before the sends, in both directions; the receive count is
  // a capacity here too.
  const int size = WorldSize();
  const int rank = WorldRank();
  const int next = (rank + 1) % size;
  const int prev = (rank + size - 1) % size;
  double toNext[2] = {1.0 * rank, 2.0 * rank}, toPrev = 10.0 * rank;
  double fromPrev[3] = {-1, -1, -1}, fromNext[2] = {-1, -1};
  WMPI_Request req[4];
  WMPI_Irecv(fromPrev, 3, WMPI_DOUBLE, prev, 0, WMPI_COMM_WORLD, &req[0]);
  WMPI_Irecv(fromNext, 2, WMPI_DOUBLE, next, 1, WMPI_COMM_WORLD, &req[1]);
  WMPI_Isend(toNext, 2, WMPI_DOUBLE, next, 0, WMPI_COMM_WORLD, &req[2]);
  WMPI_Isend(&toPrev, 1, WMPI_DOUBLE, prev, 1, WMPI_COMM_WORLD, &req[3]);
  EXPECT_EQ(WMPI_Waitall(4, req), WMPI_SUCCESS);
  EXPECT_EQ(fromPrev[0], 1.0 * prev);
  EXPECT_EQ(fromPrev[1], 2.0 * prev);
  EXPECT_EQ(fromPrev[2], -1.0);
  EXPECT_EQ(fromNext[0], 10.0 * next);
  EXPECT_EQ(fromNext[1], -1.0);
  EXPECT_EQ(WMPI_Count(7, "WMPI_Isend"), 7);
}

TEST(Wmpi, AbandonedReceiveIsCancelledAndTakesNoLaterMessage) {
  // A receive left without its wait is ended at once and its buffer freed; the
  // message sent afterwards is not written there but taken by the next receive.
  const int size = WorldSize();
  const int rank = WorldRank();
  const int next = (rank + 1) % size;
  const int prev = (rank + size - 1) % size;
  auto* left = new double[4]{-1, -1, -1, -1};
  WMPI_Request r;
  WMPI_Irecv(left, 4, WMPI_DOUBLE, prev, 7, WMPI_COMM_WORLD, &r);
  EXPECT_EQ(WMPI_Abandon(&r), 0) << "an unmatched receive ends by its cancel";
  delete[] left;
  EXPECT_EQ(WMPI_Abandon(&r), 0) << "the request is null afterwards";
  WMPI_Barrier(WMPI_COMM_WORLD);
  const double out[2] = {1.0 * rank, 2.0 * rank};
  double in[2] = {-1, -1};
  WMPI_Request q[2];
  WMPI_Irecv(in, 2, WMPI_DOUBLE, prev, 7, WMPI_COMM_WORLD, &q[0]);
  WMPI_Isend(out, 2, WMPI_DOUBLE, next, 7, WMPI_COMM_WORLD, &q[1]);
  EXPECT_EQ(WMPI_Waitall(2, q), WMPI_SUCCESS);
  EXPECT_EQ(in[0], 1.0 * prev);
  EXPECT_EQ(in[1], 2.0 * prev);
}

TEST(Wmpi, SubCommunicatorAndNonMembers) {
  // Group of the even world ranks, listed in reverse order: the new ranks
  // follow the list order, odd ranks get -1 and every call on -1 is a no-op.
  const int size = WorldSize();
  const int rank = WorldRank();
  std::vector<int> members;
  for (int r = size - 1; r >= 0; --r)
    if (r % 2 == 0) members.push_back(r);
  WMPI_Handle comm = CommOf(members);
  const bool member = rank % 2 == 0;
  if (!member) {
    EXPECT_EQ(comm, WMPI_COMM_NULL);
    int v = 42, out = 17;
    EXPECT_EQ(WMPI_Allreduce(&v, &out, 1, WMPI_INT, WMPI_SUM, comm), WMPI_ERR_NOT_MEMBER);
    EXPECT_EQ(out, 17);
    EXPECT_EQ(WMPI_Bcast(&v, 1, WMPI_INT, 0, comm), WMPI_ERR_NOT_MEMBER);
    EXPECT_EQ(WMPI_Barrier(comm), WMPI_ERR_NOT_MEMBER);
    EXPECT_EQ(WMPI_Reduce(&v, &out, 1, WMPI_INT, WMPI_SUM, 0, comm), WMPI_ERR_NOT_MEMBER);
    EXPECT_EQ(WMPI_Send(&v, 1, WMPI_INT, 0, 0, comm), WMPI_ERR_NOT_MEMBER);
    EXPECT_EQ(WMPI_Recv(&v, 1, WMPI_INT, 0, 0, comm, nullptr), WMPI_ERR_NOT_MEMBER);
    EXPECT_EQ(WMPI_Sendrecv(&v, 1, WMPI_INT, 0, 0, &out, 1, WMPI_INT, 0, 0, comm, nullptr),
              WMPI_ERR_NOT_MEMBER);
    EXPECT_EQ(WMPI_Allgather(&v, 1, WMPI_INT, &out, 1, WMPI_INT, comm), WMPI_ERR_NOT_MEMBER);
    int s = -5;
    EXPECT_EQ(WMPI_Comm_size(comm, &s), WMPI_ERR_NOT_MEMBER);
    EXPECT_EQ(s, -5);
    WMPI_Handle g = 0, sub = 0;
    EXPECT_EQ(WMPI_Comm_group(comm, &g), WMPI_ERR_NOT_MEMBER);
    EXPECT_EQ(g, WMPI_GROUP_NULL);
    EXPECT_EQ(WMPI_Comm_create(comm, g, &sub), WMPI_ERR_NOT_MEMBER);
    EXPECT_EQ(sub, WMPI_COMM_NULL);
    EXPECT_EQ(out, 17);
  } else {
    ASSERT_NE(comm, WMPI_COMM_NULL);
    ASSERT_NE(comm, WMPI_COMM_WORLD);
    ASSERT_GT(comm, 0) << "handle 0 is never issued";
    int n = 0, r = -1;
    EXPECT_EQ(WMPI_Comm_size(comm, &n), WMPI_SUCCESS);
    WMPI_Comm_rank(comm, &r);
    EXPECT_EQ(n, static_cast<int>(members.size()));
    EXPECT_EQ(members[static_cast<size_t>(r)], rank);
    int v = rank, sum = 0;
    WMPI_Allreduce(&v, &sum, 1, WMPI_INT, WMPI_SUM, comm);
    EXPECT_EQ(sum, std::accumulate(members.begin(), members.end(), 0));
    int root = rank == members[0] ? 99 : 0;
    WMPI_Bcast(&root, 1, WMPI_INT, 0, comm);
    EXPECT_EQ(root, 99);
    WMPI_Barrier(comm);
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
}

TEST(Wmpi, TagLimitIsAtLeastTheStandardMinimum) { EXPECT_GE(WMPI_Tag_ub(), 32767); }

}  // namespace
