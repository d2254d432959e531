/* Thin C layer over MPI with plain integer handles.
 *
 * Handles for communicators and groups are 64-bit signed integers:
 *   WMPI_COMM_WORLD (-2) names the world communicator,
 *   WMPI_COMM_NULL  (-1) means "this process is not a member".
 * Datatype codes: 1 char, 3 int (32-bit), 6 double.
 * Reduction codes: 1 maximum, 2 minimum, 3 sum.
 * Counts are element counts, ranks are ranks within the communicator passed.
 *
 * Error policy: a call made with WMPI_COMM_NULL returns WMPI_ERR_NOT_MEMBER at
 * once and touches no MPI state, so callers outside a process group may call
 * collectives on it harmlessly. Every other failure (bad handle, bad code, a tag
 * above the library's limit, an error reported by MPI) is fatal: a message naming
 * the WMPI_ call goes to standard error and the whole job is aborted.
 *
 * Stop policy: a rank that must end the run while others may be waiting for it
 * (an exception thrown on it alone) calls WMPI_Stop_job with its message. Every
 * call that waits (collectives, blocking sends and receives, WMPI_Waitall)
 * waits for its own completion or for such a stop, whichever comes first; on a
 * stop it calls the handler set by WMPI_Set_stop_handler with the message, and
 * returns WMPI_ERR_STOPPED if the handler returns. Later waiting calls do the
 * same at once. A collective left so stays pending; WMPI_Finalize ends MPI
 * without it. The handler may throw a C++ exception, which then leaves the
 * wrapper's call: not from calls made in destructors.
 */
#ifndef TARROW_WMPI_H
#define TARROW_WMPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int64_t WMPI_Handle;

#define WMPI_COMM_WORLD ((WMPI_Handle)-2)
#define WMPI_COMM_NULL ((WMPI_Handle)-1)
#define WMPI_GROUP_NULL ((WMPI_Handle)-1)

#define WMPI_CHAR 1
#define WMPI_INT 3
#define WMPI_DOUBLE 6

#define WMPI_MAX 1
#define WMPI_MIN 2
#define WMPI_SUM 3

#define WMPI_SUCCESS 0
#define WMPI_ERR_NOT_MEMBER 1
#define WMPI_ERR_STOPPED 2

#define WMPI_ANY_SOURCE (-1)
#define WMPI_ANY_TAG (-1)

#define WMPI_MAX_PROCESSOR_NAME 256

/* A pending non-blocking operation; completed by WMPI_Wait. */
typedef struct WMPI_Request {
  union {
    void* pointer;
    int64_t integer;
    unsigned char bytes[16];
  } impl;
} WMPI_Request;

/* Filled by WMPI_Recv and WMPI_Sendrecv when a non-null pointer is passed. */
typedef struct WMPI_Status {
  int source;
  int tag;
  int count; /* elements received */
} WMPI_Status;

int WMPI_Init(int* argc, char*** argv);
int WMPI_Initialized(int* flag);
int WMPI_Finalize(void);
int WMPI_Abort(WMPI_Handle comm, int errorcode);

int WMPI_Comm_size(WMPI_Handle comm, int* size);
int WMPI_Comm_rank(WMPI_Handle comm, int* rank);
int WMPI_Get_processor_name(char* name, int* resultlen);

int WMPI_Comm_group(WMPI_Handle comm, WMPI_Handle* group);
int WMPI_Group_incl(WMPI_Handle group, int n, const int* ranks, WMPI_Handle* newgroup);
int WMPI_Comm_create(WMPI_Handle comm, WMPI_Handle group, WMPI_Handle* newcomm);

int WMPI_Bcast(void* buffer, int count, int datatype, int root, WMPI_Handle comm);
int WMPI_Send(const void* buf, int count, int datatype, int dest, int tag, WMPI_Handle comm);
int WMPI_Recv(void* buf, int count, int datatype, int source, int tag, WMPI_Handle comm,
              WMPI_Status* status);
/* The receive count is a capacity: a shorter message, an empty one too, is
 * accepted and the rest of the receive buffer is left as it was. */
int WMPI_Sendrecv(const void* sendbuf, int sendcount, int sendtype, int dest, int sendtag,
                  void* recvbuf, int recvcount, int recvtype, int source, int recvtag,
                  WMPI_Handle comm, WMPI_Status* status);
/* Non-blocking point-to-point: the buffer must stay untouched until the
 * request has been completed by WMPI_Wait. The receive count is a capacity,
 * as for WMPI_Sendrecv. */
int WMPI_Isend(const void* buf, int count, int datatype, int dest, int tag, WMPI_Handle comm,
               WMPI_Request* request);
int WMPI_Irecv(void* buf, int count, int datatype, int source, int tag, WMPI_Handle comm,
               WMPI_Request* request);
/* Completes every request in order. A stop ends it with the requests still
 * pending cancelled but not completed: the caller ends them by WMPI_Abandon. */
int WMPI_Waitall(int count, WMPI_Request* requests);
/* Ends a request its caller leaves unfinished (an exception between the post
 * and the wait) without waiting for any rank, and nulls it. Returns 0 when the
 * request is over: complete, or a receive that cancelling ended. Returns 1 when
 * MPI cannot end it at once (a send, or a receive already being filled): it is
 * released to complete by itself, and its buffer must outlive the process. */
int WMPI_Abandon(WMPI_Request* request);
int WMPI_Reduce(const void* sendbuf, void* recvbuf, int count, int datatype, int op, int root,
                WMPI_Handle comm);
/* sendbuf == recvbuf reduces in place. */
int WMPI_Allreduce(const void* sendbuf, void* recvbuf, int count, int datatype, int op,
                   WMPI_Handle comm);
int WMPI_Allgather(const void* sendbuf, int sendcount, int sendtype, void* recvbuf, int recvcount,
                   int recvtype, WMPI_Handle comm);
int WMPI_Barrier(WMPI_Handle comm);

/* The error path of the library for callers: names `call` and `what` on
 * standard error and aborts the whole job. For a check that only some ranks
 * might fail before a collective, where throwing on those ranks alone would
 * leave the others waiting. */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
void WMPI_Fatal(const char* call, const char* what);
/* `n` as a message count; a count above the largest int is fatal for `call`. */
int WMPI_Count(size_t n, const char* call);

/* Stops the job from this rank: every other rank's waiting calls end with
 * `message` (at most 2047 bytes are sent), and so do this rank's from now on.
 * Does not wait for any rank. */
int WMPI_Stop_job(const char* message);
/* Called with the stop's message by a waiting call once the job is stopped;
 * null: such calls only return WMPI_ERR_STOPPED. */
void WMPI_Set_stop_handler(void (*handler)(const char* message));
/* 1 once this rank stopped the job or saw another rank's stop (tested now). */
int WMPI_Stopped(void);
/* The stop's message; empty before a stop. */
const char* WMPI_Stop_message(void);

/* Largest tag the MPI library accepts (valid after WMPI_Init). */
int WMPI_Tag_ub(void);

/* Test seam: makes WMPI_Get_processor_name report `name` on this process, so
 * that multi-host layouts can be exercised on one machine. Null restores the
 * real name. Not for production use. */
void WMPI_Test_SetProcessorName(const char* name);

#ifdef __cplusplus
}
#endif

#endif
