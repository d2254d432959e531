// A stand-in for the circuit engine's background run, bound into a circuit
// object in place of the real library: its thread calls the object's
// callbacks as the engine does (the source value asked for at each step, the
// data report of each accepted time point, the synchronisation call after
// it) and lands on every breakpoint it is given. The circuit is an RC
// low-pass from the external source "v1" to the node "out", stepped exactly,
// so that the probe at a time t of a unit step is 1 - exp(-t / RC).
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "circuit/CircuitAll.h"

namespace circuittest {

class FakeEngine {
 public:
  // `maxStep` the engine's own largest step; `endAt`: the run ends on its
  // own (as on an engine error) once its time passes it.
  explicit FakeEngine(tarrow::CircuitAll& c, double rc = 1e-3, double maxStep = 1.3e-5, double endAt = 1e300)
      : c_(c), context_(&c.callbackContext), rc_(rc), maxStep_(maxStep), endAt_(endAt) {
    Current() = this;
    c.ngSpice_Command = &Command;
    c.ngSpice_SetBkpt = &SetBreak;
  }
  // Reaches only the context, which outlives an object whose engine was abandoned.
  ~FakeEngine() {
    halt_ = true;
    {
      std::lock_guard<std::mutex> l(context_->syncMutex);
      context_->stop = true;
    }
    context_->syncCondition.notify_all();
    if (thread_.joinable()) thread_.join();
    if (Current() == this) Current() = nullptr;
  }

  // As "bg_run": the run starts in its own thread.
  void Start() {
    c_.engineStarted = true;
    thread_ = std::thread([this] { Run(); });
  }
  // A halt that the run never notices, as of an engine stuck in a long computation.
  void IgnoreHalt() { ignoreHalt_ = true; }
  // The run holds once its time reaches `t` (a point the test chooses, not a
  // pause the circuit object sees) until Release; WaitHeld waits for it.
  void HoldAt(double t) { holdAt_ = t; }
  void WaitHeld() {
    std::unique_lock<std::mutex> l(m_);
    held_.wait(l, [this] { return holding_; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> l(m_);
      holdAt_ = 1e300;
    }
    held_.notify_all();
  }

  int Commands(const std::string& text) const {
    std::lock_guard<std::mutex> l(m_);
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), text));
  }
  bool Running() const { return thread_.joinable() && !ended_; }
  // The value at "out" the engine reported last, and how many reports it made.
  double Output() const { return out_.load(); }
  int Reports() const { return index_.load(); }

  static FakeEngine*& Current() {
    static FakeEngine* engine = nullptr;
    return engine;
  }

 private:
  static int Command(char* text) {
    FakeEngine* e = Current();
    if (!e) return 1;
    {
      std::lock_guard<std::mutex> l(e->m_);
      e->commands_.emplace_back(text);
    }
    // Like the engine: the halt returns once the run has ended.
    if (std::strcmp(text, "bg_halt") == 0 && !e->ignoreHalt_) {
      e->halt_ = true;
      if (e->thread_.joinable()) e->thread_.join();
    }
    return 0;
  }
  static NG_BOOL SetBreak(double t) {
    FakeEngine* e = Current();
    if (!e) return false;
    std::lock_guard<std::mutex> l(e->m_);
    e->breaks_.insert(t);
    return true;
  }

  void Report(double t, double out) {
    vecvalues time{const_cast<char*>("time"), t, 0.0, true, false};
    vecvalues node{const_cast<char*>("out"), out, 0.0, false, false};
    vecvalues in{const_cast<char*>("in"), input_, 0.0, false, false};
    pvecvalues list[] = {&in, &node, &time};
    vecvaluesall all{3, index_++, list};
    tarrow::CircuitAll::ng_data(&all, 3, 0, context_);
  }

  void Run() {
    void* user = context_;
    tarrow::CircuitAll::ng_thread_runs(false, 0, user);
    double t = 0.0, out = 0.0;
    tarrow::CircuitAll::ng_vsrcdata(&input_, t, const_cast<char*>("v1"), 0, user);
    Report(t, out);
    double step = maxStep_;
    tarrow::CircuitAll::ng_sync(t, &step, 0.0, 0, 0, 0, user);
    while (!halt_) {
      double next = t + maxStep_;
      {
        std::unique_lock<std::mutex> l(m_);
        if (t >= holdAt_) {
          holding_ = true;
          held_.notify_all();
          held_.wait(l, [&] { return t < holdAt_; });
          holding_ = false;
        }
        const auto b = breaks_.upper_bound(t);
        if (b != breaks_.end() && *b < next) next = *b;
      }
      step = next - t;
      tarrow::CircuitAll::ng_sync(next, &step, step, 0, 0, 1, user);
      tarrow::CircuitAll::ng_vsrcdata(&input_, next, const_cast<char*>("v1"), 0, user);
      out = input_ + (out - input_) * std::exp(-(next - t) / rc_);
      t = next;
      out_ = out;
      Report(t, out);
      if (t > endAt_) {
        tarrow::CircuitAll::ng_getchar(const_cast<char*>("stderr Error: timestep too small"), 0, user);
        break;
      }
      tarrow::CircuitAll::ng_sync(t, &step, step, 0, 0, 0, user);
    }
    ended_ = true;
    tarrow::CircuitAll::ng_thread_runs(true, 0, user);
  }

  tarrow::CircuitAll& c_;
  tarrow::CircuitAll::CallbackContext* context_;
  double rc_, maxStep_, endAt_;
  double input_ = 0.0;
  std::atomic<int> index_{0};
  std::atomic<double> out_{0.0};
  std::atomic<bool> halt_{false}, ended_{false}, ignoreHalt_{false};
  mutable std::mutex m_;
  std::condition_variable held_;
  double holdAt_ = 1e300;
  bool holding_ = false;
  std::set<double> breaks_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

}  // namespace circuittest
