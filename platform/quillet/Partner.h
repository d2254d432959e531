// The scripted co-simulation partner: listens on 127.0.0.1, serves each
// participant that connects on a thread of its own, following the script,
// and records what it receives, one JSON object a line:
//
//   {"participant":0,"event":"hello","name":...,"description":...}
//   {"participant":0,"event":"init","registered":["volume mesh","input scalar",...]}
//   {"participant":0,"event":"mesh","nodes":N,"elements":E,"types":{"9":n,...},
//    "connectivity":C,"expected_connectivity":C2,"node_range":[lo,hi]}
//   {"participant":0,"event":"variable","name":...,"output":true,"vector":true,"length":L}
//   {"participant":0,"event":"step","step":k,"go":true,"dt":...,"time":...}   (time: end of the step)
//   {"participant":0,"event":"inputs","step":k}
//   {"participant":0,"event":"outputs","step":k,"status":2,"values":[{"name":...,"count":n,
//    "finite":true,"min":[...],"max":[...]}]}
//   {"participant":0,"event":"error","message":...}          (the participant's error frame)
//   {"participant":0,"event":"fault","kind":...,"step":k}     (before a scripted fault)
//   {"participant":0,"event":"bye"} / "closed" / "failure" (with "what")
//
// Participants are numbered in the order they connect.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/quillet/PartnerScript.h"

namespace quillet::partner {

class Partner {
 public:
  // Binds 127.0.0.1:port (0: any free port); throws when it cannot. Records
  // also go to `recordPath` when it is not empty.
  Partner(Script script, std::uint16_t port = 0, const std::string& recordPath = {});
  ~Partner();
  Partner(const Partner&) = delete;
  Partner& operator=(const Partner&) = delete;

  std::uint16_t port() const;
  // Serves until every session has ended; false when fewer participants than
  // the script names connected within its timeout, or Stop was called.
  bool Run();
  // From any thread: ends Run and every session soon.
  void Stop();
  std::vector<std::string> Records() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A partner on a thread of its own, for tests in one process.
class PartnerThread {
 public:
  explicit PartnerThread(Script script, const std::string& recordPath = {});
  // Stops the partner if it still runs.
  ~PartnerThread();
  std::uint16_t port() const { return partner_.port(); }
  // Waits for the end of the run; Run's result.
  bool Join();
  std::vector<std::string> Records() const { return partner_.Records(); }

 private:
  Partner partner_;
  bool result_ = false;
  std::thread thread_;
};

}  // namespace quillet::partner
