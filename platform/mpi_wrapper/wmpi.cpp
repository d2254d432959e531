#include "platform/mpi_wrapper/wmpi.h"

// The C interface only: keep the deprecated C++ bindings out.
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Handle 0 is never issued: the program's communicator globals start at 0, and
// a call made with one that was never set must fail loudly rather than reach
// some communicator by accident.
std::vector<MPI_Comm> gComms{MPI_COMM_NULL};
std::vector<MPI_Group> gGroups{MPI_GROUP_NULL};
int gTagUb = 32767;  // the MPI standard's guaranteed minimum until queried
std::string gNameOverride;
bool gHaveNameOverride = false;

// The job-wide stop: one receive from any rank, posted at WMPI_Init on a
// communicator of its own, is tested wherever a call waits, so that a rank
// that stops the run alone releases every rank waiting for it.
constexpr int kStopTag = 1;
constexpr int kStopLength = 2048;
MPI_Comm gStopComm = MPI_COMM_NULL;
MPI_Request gStopRequest = MPI_REQUEST_NULL;
char gStopIncoming[kStopLength];
char gStopOutgoing[kStopLength];
std::string gStopMessage;
bool gStopped = false;
void (*gStopHandler)(const char*) = nullptr;

// A collective that a stop abandons stays posted, and MPI may still progress
// it between the ranks that posted it (in MPI_Finalize at the latest), writing
// into its buffers after the caller has unwound them. Collectives that write
// therefore run on staging memory, which an abandoned call retires for good.
std::vector<char> gStage;
std::vector<std::vector<char>> gRetired;
constexpr size_t kStageKeep = size_t{64} << 20;  // larger stages are not kept between calls

// Made at start-up and grown geometrically, so that the collectives of an
// iteration do not allocate.
char* Stage(size_t bytes) {
  if (gStage.size() < bytes) gStage.resize(std::max({bytes, 2 * gStage.size(), size_t{64} << 10}));
  return gStage.data();
}

void RetireStage() {
  gRetired.push_back(std::move(gStage));
  gStage = {};
}

void ReleaseLargeStage() {
  if (gStage.size() > kStageKeep) std::vector<char>().swap(gStage);
}

void CopyBytes(void* to, const void* from, size_t bytes) {
  if (bytes) std::memcpy(to, from, bytes);
}

// An abandoned receive is cancelled and completed before its caller unwinds,
// so that a message that arrives later is not written into memory the caller
// no longer holds. Completing a cancelled receive is local; one that matched
// before the cancel ends once its message is in.
void CancelReceive(MPI_Request* r) {
  if (*r == MPI_REQUEST_NULL) return;
  MPI_Cancel(r);
  MPI_Wait(r, MPI_STATUS_IGNORE);
}

[[noreturn]] void Fatal(const char* call, const std::string& what) {
  int rank = -1;
  int up = 0;
  int down = 0;
  MPI_Initialized(&up);
  MPI_Finalized(&down);
  if (up && !down) MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  std::fprintf(stderr, "libmpi_wrapper: %s failed on world rank %d: %s\n", call, rank,
               what.c_str());
  std::fflush(stderr);
  if (up && !down) MPI_Abort(MPI_COMM_WORLD, 1);
  std::_Exit(1);
}

void Check(const char* call, int rc) {
  if (rc == MPI_SUCCESS) return;
  char text[MPI_MAX_ERROR_STRING];
  int len = 0;
  MPI_Error_string(rc, text, &len);
  Fatal(call, std::string(text, static_cast<size_t>(len)));
}

void RequireInit(const char* call) {
  int up = 0;
  int down = 0;
  MPI_Initialized(&up);
  MPI_Finalized(&down);
  if (!up) Fatal(call, "called before WMPI_Init");
  if (down) Fatal(call, "called after WMPI_Finalize");
}

// Returns false for the null communicator: the caller then returns
// WMPI_ERR_NOT_MEMBER without any MPI call.
bool Comm(const char* call, WMPI_Handle h, MPI_Comm* out) {
  RequireInit(call);
  if (h == WMPI_COMM_NULL) return false;
  if (h == WMPI_COMM_WORLD) {
    *out = MPI_COMM_WORLD;
    return true;
  }
  if (h <= 0 || h >= static_cast<WMPI_Handle>(gComms.size()) ||
      gComms[static_cast<size_t>(h)] == MPI_COMM_NULL)
    Fatal(call, "invalid communicator handle " + std::to_string(h));
  *out = gComms[static_cast<size_t>(h)];
  return true;
}

MPI_Group Group(const char* call, WMPI_Handle h) {
  if (h <= 0 || h >= static_cast<WMPI_Handle>(gGroups.size()))
    Fatal(call, "invalid group handle " + std::to_string(h));
  return gGroups[static_cast<size_t>(h)];
}

MPI_Datatype Type(const char* call, int code) {
  switch (code) {
    case WMPI_CHAR: return MPI_CHAR;
    case WMPI_INT: return MPI_INT;
    case WMPI_DOUBLE: return MPI_DOUBLE;
    default: Fatal(call, "unknown datatype code " + std::to_string(code));
  }
}

MPI_Op Op(const char* call, int code) {
  switch (code) {
    case WMPI_MAX: return MPI_MAX;
    case WMPI_MIN: return MPI_MIN;
    case WMPI_SUM: return MPI_SUM;
    default: Fatal(call, "unknown reduction code " + std::to_string(code));
  }
}

void Tag(const char* call, int tag, bool receive) {
  if (receive && tag == WMPI_ANY_TAG) return;
  if (tag < 0 || tag > gTagUb)
    Fatal(call, "tag " + std::to_string(tag) + " outside 0.." + std::to_string(gTagUb) +
                    " (the MPI library's limit)");
}

void Count(const char* call, int count) {
  if (count < 0) Fatal(call, "negative count " + std::to_string(count));
}

size_t Bytes(const char* call, MPI_Datatype t, int count) {
  int size = 0;
  Check(call, MPI_Type_size(t, &size));
  return static_cast<size_t>(size) * static_cast<size_t>(count);
}

int Source(int source) { return source == WMPI_ANY_SOURCE ? MPI_ANY_SOURCE : source; }
int RecvTag(int tag) { return tag == WMPI_ANY_TAG ? MPI_ANY_TAG : tag; }

void Fill(const char* call, const MPI_Status& st, MPI_Datatype type, WMPI_Status* out) {
  if (!out) return;
  out->source = st.MPI_SOURCE;
  out->tag = st.MPI_TAG;
  int n = 0;
  Check(call, MPI_Get_count(&st, type, &n));
  out->count = n;
}

static_assert(sizeof(MPI_Request) <= sizeof(WMPI_Request), "MPI_Request does not fit WMPI_Request");

void Store(MPI_Request r, WMPI_Request* out) {
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->impl.bytes, &r, sizeof r);
}

MPI_Request Load(const WMPI_Request* in) {
  MPI_Request r;
  std::memcpy(&r, in->impl.bytes, sizeof r);
  return r;
}

WMPI_Handle NewComm(MPI_Comm c) {
  MPI_Comm_set_errhandler(c, MPI_ERRORS_RETURN);
  gComms.push_back(c);
  return static_cast<WMPI_Handle>(gComms.size() - 1);
}

bool StopArrived() {
  if (gStopped) return true;
  if (gStopRequest == MPI_REQUEST_NULL) return false;
  int flag = 0;
  MPI_Test(&gStopRequest, &flag, MPI_STATUS_IGNORE);
  if (!flag) return false;
  gStopIncoming[kStopLength - 1] = '\0';
  gStopMessage = gStopIncoming;
  gStopped = true;
  return true;
}

// What a waiting call does once the run is stopped, before it posts anything
// (a collective posted now could pair with one another rank left pending): the
// handler, which is expected to unwind; if it returns, the call returns
// WMPI_ERR_STOPPED with its buffers as they are.
int Stopped() {
  if (gStopHandler) gStopHandler(gStopMessage.c_str());
  return WMPI_ERR_STOPPED;
}

// Completes `r` unless the run is stopped first (false).
bool Complete(const char* call, MPI_Request* r, MPI_Status* st = MPI_STATUS_IGNORE) {
  for (;;) {
    int flag = 0;
    Check(call, MPI_Test(r, &flag, st));
    if (flag) return true;
    if (StopArrived()) return false;
  }
}

// A collective that writes, run on the stage: `inBytes` of `from` are copied
// to the stage at `at`, `post(stage, &request)` starts the call, and once it
// completes `outBytes` of the stage go to `to`. A call the stop abandons keeps
// its stage for good.
template <class Post>
int Staged(const char* call, size_t stageBytes, const void* from, size_t at, size_t inBytes, void* to,
           size_t outBytes, Post post) {
  char* s = Stage(stageBytes);
  CopyBytes(s + at, from, inBytes);
  MPI_Request r;
  Check(call, post(s, &r));
  if (!Complete(call, &r)) {
    RetireStage();
    return Stopped();
  }
  CopyBytes(to, s, outBytes);
  ReleaseLargeStage();
  return WMPI_SUCCESS;
}

}  // namespace

extern "C" {

int WMPI_Init(int* argc, char*** argv) {
  int up = 0;
  MPI_Initialized(&up);
  if (up) Fatal("WMPI_Init", "MPI is already running");
  Check("WMPI_Init", MPI_Init(argc, argv));
  // Errors come back to the wrapper, which names the failing call before aborting.
  MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
  void* value = nullptr;
  int flag = 0;
  MPI_Comm_get_attr(MPI_COMM_WORLD, MPI_TAG_UB, &value, &flag);
  if (flag && value) gTagUb = *static_cast<int*>(value);
  gStopped = false;
  gStopMessage.clear();
  Stage(size_t{1} << 20);
  Check("WMPI_Init", MPI_Comm_dup(MPI_COMM_WORLD, &gStopComm));
  MPI_Comm_set_errhandler(gStopComm, MPI_ERRORS_RETURN);
  Check("WMPI_Init", MPI_Irecv(gStopIncoming, kStopLength, MPI_CHAR, MPI_ANY_SOURCE, kStopTag, gStopComm,
                               &gStopRequest));
  return WMPI_SUCCESS;
}

int WMPI_Initialized(int* flag) {
  int up = 0;
  int down = 0;
  MPI_Initialized(&up);
  MPI_Finalized(&down);
  *flag = (up && !down) ? 1 : 0;
  return WMPI_SUCCESS;
}

int WMPI_Finalize(void) {
  RequireInit("WMPI_Finalize");
  // After a stop, collectives the stop interrupted stay pending; MPI ends
  // without them.
  if (gStopRequest != MPI_REQUEST_NULL) {
    MPI_Cancel(&gStopRequest);
    MPI_Wait(&gStopRequest, MPI_STATUS_IGNORE);
  }
  // Communicators that still carry abandoned collectives are left to
  // MPI_Finalize: freeing them could tear down what those collectives use.
  const bool stopped = gStopped;
  if (gStopComm != MPI_COMM_NULL && !stopped) MPI_Comm_free(&gStopComm);
  for (size_t i = 1; i < gComms.size(); ++i)
    if (gComms[i] != MPI_COMM_NULL && !stopped) MPI_Comm_free(&gComms[i]);
  for (size_t i = 1; i < gGroups.size(); ++i)
    if (gGroups[i] != MPI_GROUP_NULL && gGroups[i] != MPI_GROUP_EMPTY) MPI_Group_free(&gGroups[i]);
  gComms.assign(1, MPI_COMM_NULL);
  gGroups.assign(1, MPI_GROUP_NULL);
  Check("WMPI_Finalize", MPI_Finalize());
  return WMPI_SUCCESS;
}

int WMPI_Abort(WMPI_Handle comm, int errorcode) {
  std::fflush(stdout);
  std::fflush(stderr);
  MPI_Comm c = MPI_COMM_WORLD;
  if (comm != WMPI_COMM_NULL && comm != WMPI_COMM_WORLD && comm > 0 &&
      comm < static_cast<WMPI_Handle>(gComms.size()) && gComms[static_cast<size_t>(comm)] != MPI_COMM_NULL)
    c = gComms[static_cast<size_t>(comm)];
  MPI_Abort(c, errorcode);
  std::_Exit(errorcode);
}

int WMPI_Comm_size(WMPI_Handle comm, int* size) {
  MPI_Comm c;
  if (!Comm("WMPI_Comm_size", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  Check("WMPI_Comm_size", MPI_Comm_size(c, size));
  return WMPI_SUCCESS;
}

int WMPI_Comm_rank(WMPI_Handle comm, int* rank) {
  MPI_Comm c;
  if (!Comm("WMPI_Comm_rank", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  Check("WMPI_Comm_rank", MPI_Comm_rank(c, rank));
  return WMPI_SUCCESS;
}

int WMPI_Get_processor_name(char* name, int* resultlen) {
  RequireInit("WMPI_Get_processor_name");
  if (gHaveNameOverride) {
    size_t n = gNameOverride.size();
    if (n > WMPI_MAX_PROCESSOR_NAME - 1) n = WMPI_MAX_PROCESSOR_NAME - 1;
    std::memcpy(name, gNameOverride.data(), n);
    name[n] = '\0';
    *resultlen = static_cast<int>(n);
    return WMPI_SUCCESS;
  }
  char buf[MPI_MAX_PROCESSOR_NAME + 1] = {0};
  int len = 0;
  Check("WMPI_Get_processor_name", MPI_Get_processor_name(buf, &len));
  if (len > WMPI_MAX_PROCESSOR_NAME - 1) len = WMPI_MAX_PROCESSOR_NAME - 1;
  std::memcpy(name, buf, static_cast<size_t>(len));
  name[len] = '\0';
  *resultlen = len;
  return WMPI_SUCCESS;
}

void WMPI_Test_SetProcessorName(const char* name) {
  gHaveNameOverride = name != nullptr;
  gNameOverride = name ? name : "";
}

int WMPI_Comm_group(WMPI_Handle comm, WMPI_Handle* group) {
  MPI_Comm c;
  if (!Comm("WMPI_Comm_group", comm, &c)) {
    *group = WMPI_GROUP_NULL;
    return WMPI_ERR_NOT_MEMBER;
  }
  MPI_Group g;
  Check("WMPI_Comm_group", MPI_Comm_group(c, &g));
  gGroups.push_back(g);
  *group = static_cast<WMPI_Handle>(gGroups.size() - 1);
  return WMPI_SUCCESS;
}

int WMPI_Group_incl(WMPI_Handle group, int n, const int* ranks, WMPI_Handle* newgroup) {
  RequireInit("WMPI_Group_incl");
  if (group == WMPI_GROUP_NULL) {
    *newgroup = WMPI_GROUP_NULL;
    return WMPI_ERR_NOT_MEMBER;
  }
  Count("WMPI_Group_incl", n);
  MPI_Group g = Group("WMPI_Group_incl", group);
  int size = 0;
  MPI_Group_size(g, &size);
  for (int i = 0; i < n; ++i)
    if (ranks[i] < 0 || ranks[i] >= size)
      Fatal("WMPI_Group_incl", "rank " + std::to_string(ranks[i]) + " is not in the group of " +
                                   std::to_string(size));
  MPI_Group out;
  Check("WMPI_Group_incl", MPI_Group_incl(g, n, ranks, &out));
  gGroups.push_back(out);
  *newgroup = static_cast<WMPI_Handle>(gGroups.size() - 1);
  return WMPI_SUCCESS;
}

int WMPI_Comm_create(WMPI_Handle comm, WMPI_Handle group, WMPI_Handle* newcomm) {
  MPI_Comm c;
  if (!Comm("WMPI_Comm_create", comm, &c)) {
    *newcomm = WMPI_COMM_NULL;
    return WMPI_ERR_NOT_MEMBER;
  }
  MPI_Group g = Group("WMPI_Comm_create", group);
  // MPI has no form of this call that can be left: every rank first shows
  // that it has arrived, so none waits in it for a rank that stopped.
  if (StopArrived()) return Stopped();
  MPI_Request arrived;
  Check("WMPI_Comm_create", MPI_Ibarrier(c, &arrived));
  if (!Complete("WMPI_Comm_create", &arrived)) return Stopped();
  MPI_Comm out;
  Check("WMPI_Comm_create", MPI_Comm_create(c, g, &out));
  *newcomm = out == MPI_COMM_NULL ? WMPI_COMM_NULL : NewComm(out);
  return WMPI_SUCCESS;
}

int WMPI_Bcast(void* buffer, int count, int datatype, int root, WMPI_Handle comm) {
  MPI_Comm c;
  if (!Comm("WMPI_Bcast", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  Count("WMPI_Bcast", count);
  if (StopArrived()) return Stopped();
  const MPI_Datatype t = Type("WMPI_Bcast", datatype);
  const size_t bytes = Bytes("WMPI_Bcast", t, count);
  return Staged("WMPI_Bcast", bytes, buffer, 0, bytes, buffer, bytes,
                [&](char* s, MPI_Request* r) { return MPI_Ibcast(s, count, t, root, c, r); });
}

int WMPI_Send(const void* buf, int count, int datatype, int dest, int tag, WMPI_Handle comm) {
  MPI_Comm c;
  if (!Comm("WMPI_Send", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  Count("WMPI_Send", count);
  Tag("WMPI_Send", tag, false);
  if (StopArrived()) return Stopped();
  MPI_Request r;
  Check("WMPI_Send", MPI_Isend(buf, count, Type("WMPI_Send", datatype), dest, tag, c, &r));
  return Complete("WMPI_Send", &r) ? WMPI_SUCCESS : Stopped();
}

int WMPI_Recv(void* buf, int count, int datatype, int source, int tag, WMPI_Handle comm,
              WMPI_Status* status) {
  MPI_Comm c;
  if (!Comm("WMPI_Recv", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  Count("WMPI_Recv", count);
  Tag("WMPI_Recv", tag, true);
  MPI_Datatype t = Type("WMPI_Recv", datatype);
  MPI_Status st;
  if (StopArrived()) return Stopped();
  MPI_Request r;
  Check("WMPI_Recv", MPI_Irecv(buf, count, t, Source(source), RecvTag(tag), c, &r));
  if (!Complete("WMPI_Recv", &r, &st)) {
    CancelReceive(&r);
    return Stopped();
  }
  Fill("WMPI_Recv", st, t, status);
  return WMPI_SUCCESS;
}

int WMPI_Sendrecv(const void* sendbuf, int sendcount, int sendtype, int dest, int sendtag,
                  void* recvbuf, int recvcount, int recvtype, int source, int recvtag,
                  WMPI_Handle comm, WMPI_Status* status) {
  MPI_Comm c;
  if (!Comm("WMPI_Sendrecv", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  Count("WMPI_Sendrecv", sendcount);
  Count("WMPI_Sendrecv", recvcount);
  Tag("WMPI_Sendrecv", sendtag, false);
  Tag("WMPI_Sendrecv", recvtag, true);
  MPI_Datatype rt = Type("WMPI_Sendrecv", recvtype);
  MPI_Status st;
  // MPI itself accepts a message shorter than the receive count and leaves the
  // tail of the buffer untouched; a longer one is a truncation error.
  if (StopArrived()) return Stopped();
  MPI_Request r[2];
  Check("WMPI_Sendrecv", MPI_Irecv(recvbuf, recvcount, rt, Source(source), RecvTag(recvtag), c, &r[0]));
  Check("WMPI_Sendrecv", MPI_Isend(sendbuf, sendcount, Type("WMPI_Sendrecv", sendtype), dest, sendtag, c, &r[1]));
  if (!Complete("WMPI_Sendrecv", &r[0], &st) || !Complete("WMPI_Sendrecv", &r[1])) {
    CancelReceive(&r[0]);
    return Stopped();
  }
  Fill("WMPI_Sendrecv", st, rt, status);
  return WMPI_SUCCESS;
}

int WMPI_Isend(const void* buf, int count, int datatype, int dest, int tag, WMPI_Handle comm,
               WMPI_Request* request) {
  MPI_Comm c;
  if (!Comm("WMPI_Isend", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  Count("WMPI_Isend", count);
  Tag("WMPI_Isend", tag, false);
  MPI_Request r;
  Check("WMPI_Isend", MPI_Isend(buf, count, Type("WMPI_Isend", datatype), dest, tag, c, &r));
  Store(r, request);
  return WMPI_SUCCESS;
}

int WMPI_Irecv(void* buf, int count, int datatype, int source, int tag, WMPI_Handle comm,
               WMPI_Request* request) {
  MPI_Comm c;
  if (!Comm("WMPI_Irecv", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  Count("WMPI_Irecv", count);
  Tag("WMPI_Irecv", tag, true);
  MPI_Request r;
  Check("WMPI_Irecv",
        MPI_Irecv(buf, count, Type("WMPI_Irecv", datatype), Source(source), RecvTag(tag), c, &r));
  Store(r, request);
  return WMPI_SUCCESS;
}

int WMPI_Waitall(int count, WMPI_Request* requests) {
  RequireInit("WMPI_Waitall");
  Count("WMPI_Waitall", count);
  for (int i = 0; i < count; ++i) {
    MPI_Request r = Load(&requests[i]);
    // A failed request reports through its status; MPI_Test returns it as well.
    const bool done = Complete("WMPI_Waitall", &r);
    Store(r, &requests[i]);
    if (!done) {
      // What is left is cancelled: a receive completed later would write into
      // memory its caller no longer holds (MPI may not cancel a send, which
      // only reads).
      for (int j = i; j < count; ++j) {
        MPI_Request q = Load(&requests[j]);
        if (q == MPI_REQUEST_NULL) continue;
        int flag = 0;
        MPI_Status st;
        MPI_Request_get_status(q, &flag, &st);
        if (!flag) MPI_Cancel(&q);
        Store(q, &requests[j]);
      }
      return Stopped();
    }
  }
  return WMPI_SUCCESS;
}

int WMPI_Abandon(WMPI_Request* request) {
  MPI_Request r = Load(request);
  Store(MPI_REQUEST_NULL, request);
  if (r == MPI_REQUEST_NULL) return 0;
  int up = 0;
  int down = 0;
  MPI_Initialized(&up);
  MPI_Finalized(&down);
  if (!up || down) return 1;
  int flag = 0;
  MPI_Test(&r, &flag, MPI_STATUS_IGNORE);
  if (flag) return 0;
  // A receive not yet matched is cancelled at once; a send may not be.
  MPI_Cancel(&r);
  MPI_Test(&r, &flag, MPI_STATUS_IGNORE);
  if (flag) return 0;
  MPI_Request_free(&r);
  return 1;
}

int WMPI_Reduce(const void* sendbuf, void* recvbuf, int count, int datatype, int op, int root,
                WMPI_Handle comm) {
  MPI_Comm c;
  if (!Comm("WMPI_Reduce", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  Count("WMPI_Reduce", count);
  int rank = 0;
  MPI_Comm_rank(c, &rank);
  if (StopArrived()) return Stopped();
  const MPI_Datatype t = Type("WMPI_Reduce", datatype);
  const size_t bytes = Bytes("WMPI_Reduce", t, count);
  const MPI_Op o = Op("WMPI_Reduce", op);
  return Staged("WMPI_Reduce", bytes, sendbuf, 0, bytes, recvbuf, rank == root ? bytes : 0,
                [&](char* s, MPI_Request* r) {
                  return MPI_Ireduce(rank == root ? MPI_IN_PLACE : s, rank == root ? s : nullptr, count, t, o,
                                     root, c, r);
                });
}

int WMPI_Allreduce(const void* sendbuf, void* recvbuf, int count, int datatype, int op,
                   WMPI_Handle comm) {
  MPI_Comm c;
  if (!Comm("WMPI_Allreduce", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  Count("WMPI_Allreduce", count);
  if (StopArrived()) return Stopped();
  const MPI_Datatype t = Type("WMPI_Allreduce", datatype);
  const size_t bytes = Bytes("WMPI_Allreduce", t, count);
  const MPI_Op o = Op("WMPI_Allreduce", op);
  return Staged("WMPI_Allreduce", bytes, sendbuf, 0, bytes, recvbuf, bytes,
                [&](char* s, MPI_Request* r) { return MPI_Iallreduce(MPI_IN_PLACE, s, count, t, o, c, r); });
}

int WMPI_Allgather(const void* sendbuf, int sendcount, int sendtype, void* recvbuf, int recvcount,
                   int recvtype, WMPI_Handle comm) {
  MPI_Comm c;
  if (!Comm("WMPI_Allgather", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  Count("WMPI_Allgather", sendcount);
  Count("WMPI_Allgather", recvcount);
  if (StopArrived()) return Stopped();
  const MPI_Datatype st = Type("WMPI_Allgather", sendtype);
  const MPI_Datatype rt = Type("WMPI_Allgather", recvtype);
  int rank = 0, size = 0;
  MPI_Comm_rank(c, &rank);
  MPI_Comm_size(c, &size);
  const size_t block = Bytes("WMPI_Allgather", rt, recvcount);
  if (Bytes("WMPI_Allgather", st, sendcount) != block)
    Fatal("WMPI_Allgather", "the send block and the receive block differ in size");
  const size_t all = block * static_cast<size_t>(size);
  return Staged("WMPI_Allgather", all, sendbuf, block * static_cast<size_t>(rank), block, recvbuf, all,
                [&](char* s, MPI_Request* r) {
                  return MPI_Iallgather(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, s, recvcount, rt, c, r);
                });
}

int WMPI_Barrier(WMPI_Handle comm) {
  MPI_Comm c;
  if (!Comm("WMPI_Barrier", comm, &c)) return WMPI_ERR_NOT_MEMBER;
  if (StopArrived()) return Stopped();
  MPI_Request r;
  Check("WMPI_Barrier", MPI_Ibarrier(c, &r));
  return Complete("WMPI_Barrier", &r) ? WMPI_SUCCESS : Stopped();
}

int WMPI_Tag_ub(void) { return gTagUb; }

void WMPI_Fatal(const char* call, const char* what) { Fatal(call ? call : "?", what ? what : ""); }

int WMPI_Count(size_t n, const char* call) {
  if (n > static_cast<size_t>(INT_MAX))
    Fatal(call ? call : "?", "count " + std::to_string(n) + " exceeds the largest message count " +
                                 std::to_string(INT_MAX));
  return static_cast<int>(n);
}

int WMPI_Stop_job(const char* message) {
  RequireInit("WMPI_Stop_job");
  if (gStopped) return WMPI_SUCCESS;
  gStopped = true;
  gStopMessage = message ? message : "";
  std::snprintf(gStopOutgoing, sizeof gStopOutgoing, "%s", gStopMessage.c_str());
  int rank = 0, size = 0;
  MPI_Comm_rank(gStopComm, &rank);
  MPI_Comm_size(gStopComm, &size);
  // The others' receives are posted; a freed send still completes, from a
  // buffer that outlives it.
  for (int r = 0; r < size; ++r) {
    if (r == rank) continue;
    MPI_Request q;
    Check("WMPI_Stop_job", MPI_Isend(gStopOutgoing, kStopLength, MPI_CHAR, r, kStopTag, gStopComm, &q));
    MPI_Request_free(&q);
  }
  return WMPI_SUCCESS;
}

void WMPI_Set_stop_handler(void (*handler)(const char* message)) { gStopHandler = handler; }

int WMPI_Stopped(void) { return StopArrived() ? 1 : 0; }

const char* WMPI_Stop_message(void) { return gStopMessage.c_str(); }

}  // extern "C"
