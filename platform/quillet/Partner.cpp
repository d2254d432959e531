#include "platform/quillet/Partner.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/quillet/Wire.h"

namespace quillet::partner {

using nlohmann::json;
using wire::Reader;
using wire::Type;
using wire::Writer;

namespace {

// Most bytes of a mesh the partner takes.
constexpr std::uint64_t kMaxMeshBytes = std::uint64_t{1} << 36;

const char* AccessName(std::uint8_t code) {
  switch (static_cast<wire::Access>(code)) {
    case wire::Access::Mesh: return "volume mesh";
    case wire::Access::InputScalar: return "input scalar";
    case wire::Access::OutputScalar: return "output scalar";
    case wire::Access::InputVector: return "input vector";
    case wire::Access::OutputVector: return "output vector";
  }
  return "unknown";
}

const char* FaultName(FaultKind k) {
  switch (k) {
    case FaultKind::Dt: return "dt";
    case FaultKind::Differ: return "differ";
    case FaultKind::Split: return "split";
    case FaultKind::Close: return "close";
    case FaultKind::Silence: return "silence";
    case FaultKind::Oversize: return "oversize";
    case FaultKind::Count: return "count";
    case FaultKind::Truncated: return "truncated";
    case FaultKind::Malformed: return "malformed";
    case FaultKind::LongName: return "long-name";
    case FaultKind::Refuse: return "refuse";
  }
  return "?";
}

// JSON has no NaN or infinity: such values are recorded as their text.
json Number(double v) { return std::isfinite(v) ? json(v) : json(std::to_string(v)); }

// The participant's answer broke off the session on purpose: nothing to record.
struct SessionOver {};

}  // namespace

struct Partner::Impl {
  Script script;
  wire::Listener listener;
  std::ofstream file;
  mutable std::mutex mutex;
  std::vector<std::string> records;
  std::vector<int> sessionFds;
  std::atomic<bool> stopping{false};

  Impl(Script s, std::uint16_t port, const std::string& path) : script(std::move(s)), listener(port) {
    if (!path.empty()) {
      file.open(path, std::ios::out | std::ios::trunc);
      if (!file) throw std::runtime_error("cannot write the partner record " + path);
    }
  }

  void Record(int participant, json j) {
    j["participant"] = participant;
    const std::string line = j.dump();
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back(line);
    if (file.is_open()) file << line << std::endl;
  }

  void Serve(wire::Socket s, int index);
};

namespace {

// One participant's session.
class Session {
 public:
  Session(Partner::Impl& p, wire::Socket& s, int index) : p_(p), s_(s), index_(index) {}
  void Run();

 private:
  struct Var {
    Variable v;
    std::uint32_t id = 0;
    std::uint64_t length = 0;
    bool known = false;
  };

  wire::Deadline Limit() const {
    return wire::Clock::now() + std::chrono::duration_cast<wire::Clock::duration>(
                                    std::chrono::duration<double>(p_.script.timeout));
  }
  void Record(json j) { p_.Record(index_, std::move(j)); }
  void Fault(FaultKind k, int step) { Record({{"event", "fault"}, {"kind", FaultName(k)}, {"step", step}}); }
  wire::Header Next() { return s_.ReadHeader(Limit()); }
  // The participant's error frame ends the call it answers.
  bool ErrorFrame(const wire::Header& h);
  bool Init(const wire::Header& h);
  void Mesh(const wire::Header& h);
  void StepAnswer();
  void Inputs();
  void Outputs(const wire::Header& h);
  void RawHeader(Type type, std::uint64_t length);

  Partner::Impl& p_;
  wire::Socket& s_;
  int index_;
  std::vector<Var> vars_;
  int step_ = 0;
  double time_ = 0.0;
  std::vector<double> doubles_;
  std::vector<std::int32_t> ints_;
};

bool Session::ErrorFrame(const wire::Header& h) {
  if (h.type != static_cast<std::uint16_t>(Type::Error)) return false;
  const std::vector<std::byte> p = wire::ReadControl(s_, h, Limit());
  Reader r(p.data(), p.size(), "error");
  Record({{"event", "error"}, {"message", r.Text(wire::kMaxMessage)}});
  r.End();
  return true;
}

void Session::Run() {
  wire::Header h = Next();
  if (h.type != static_cast<std::uint16_t>(Type::Hello)) throw wire::ProtocolError("no hello");
  {
    const std::vector<std::byte> p = wire::ReadControl(s_, h, Limit());
    Reader r(p.data(), p.size(), "hello");
    const std::uint16_t version = r.U16();
    const std::string name = r.Text(wire::kMaxName), description = r.Text(wire::kMaxMessage);
    r.End();
    Record({{"event", "hello"}, {"version", version}, {"name", name}, {"description", description}});
  }
  if (p_.script.Has(FaultKind::Silence)) {
    Fault(FaultKind::Silence, 0);
    s_.WaitForClose(Limit());
    Record({{"event", "closed"}});
    return;
  }
  Writer welcome;
  welcome.U16(wire::kVersion).Text("quillet-partner", wire::kMaxName);
  s_.WriteFrame(Type::Welcome, {{welcome.data(), welcome.size()}});
  for (;;) {
    h = Next();
    switch (static_cast<Type>(h.type)) {
      case Type::Init:
        if (Init(h)) s_.WriteFrame(Type::Done, {});
        break;
      case Type::StepRequest:
        if (h.length != 0) throw wire::ProtocolError("a step request with a payload");
        StepAnswer();
        break;
      case Type::Inputs:
        if (h.length != 0) throw wire::ProtocolError("an inputs frame with a payload");
        Inputs();
        break;
      case Type::Outputs: Outputs(h); break;
      case Type::Error: ErrorFrame(h); break;
      case Type::Bye:
        Record({{"event", "bye"}});
        s_.WriteFrame(Type::ByeAck, {});
        return;
      default:
        throw wire::ProtocolError(std::string("a ") + wire::TypeName(h.type) + " frame (type " +
                                  std::to_string(h.type) + ") between calls");
    }
  }
}

bool Session::Init(const wire::Header& h) {
  const std::vector<std::byte> p = wire::ReadControl(s_, h, Limit());
  Reader r(p.data(), p.size(), "init");
  json registered = json::array();
  for (std::uint16_t n = r.U16(); n > 0; --n) registered.push_back(AccessName(r.U8()));
  r.End();
  Record({{"event", "init"}, {"registered", registered}});
  if (p_.script.mesh) {
    Writer w;
    w.Text(p_.script.region, wire::kMaxName);
    s_.WriteFrame(Type::MeshRequest, {{w.data(), w.size()}});
    const wire::Header m = Next();
    if (ErrorFrame(m)) return false;
    if (m.type != static_cast<std::uint16_t>(Type::Mesh)) throw wire::ProtocolError("no mesh in answer");
    Mesh(m);
  }
  for (const Variable& v : p_.script.variables) {
    Writer w;
    w.U8(v.output ? 1 : 0).U8(v.vector ? 1 : 0).Text(p_.script.region, wire::kMaxName).Text(v.name, wire::kMaxName);
    s_.WriteFrame(Type::VariableRequest, {{w.data(), w.size()}});
    const wire::Header a = Next();
    if (ErrorFrame(a)) return false;
    if (a.type != static_cast<std::uint16_t>(Type::Variable)) throw wire::ProtocolError("no variable in answer");
    const std::vector<std::byte> q = wire::ReadControl(s_, a, Limit());
    Reader ra(q.data(), q.size(), "variable");
    Var var;
    var.v = v;
    var.id = ra.U32();
    ra.Skip(4);
    var.length = ra.U64();
    ra.End();
    var.known = true;
    vars_.push_back(var);
    Record({{"event", "variable"}, {"name", v.name}, {"output", v.output}, {"vector", v.vector},
            {"length", var.length}});
  }
  return true;
}

void Session::Mesh(const wire::Header& h) {
  if (h.length < wire::kMeshFixedBytes || h.length > kMaxMeshBytes)
    throw wire::ProtocolError("a mesh frame of " + std::to_string(h.length) + " bytes");
  std::byte fixed[wire::kMeshFixedBytes];
  s_.ReadExact(fixed, sizeof fixed, Limit());
  Reader r(fixed, sizeof fixed, "mesh");
  const std::uint64_t coords = r.U64(), types = r.U64(), ids = r.U64();
  if (coords > kMaxMeshBytes || types > kMaxMeshBytes || ids > kMaxMeshBytes ||
      h.length != wire::kMeshFixedBytes + 8 * coords + 4 * types + 4 * ids || coords % 3 != 0)
    throw wire::ProtocolError("a mesh frame whose counts do not fit its length");
  std::vector<double> xyz(coords);
  std::vector<std::int32_t> codes(types), nodes(ids);
  s_.ReadExact(xyz.data(), 8 * coords, Limit());
  s_.ReadExact(codes.data(), 4 * types, Limit());
  s_.ReadExact(nodes.data(), 4 * ids, Limit());
  std::map<std::string, int> histogram;
  std::uint64_t expected = 0;
  for (std::int32_t c : codes) {
    ++histogram[std::to_string(c)];
    expected += c == 9 ? 4 : c == 11 ? 8 : 0;
  }
  json range = json::array();
  if (!nodes.empty()) {
    const auto [lo, hi] = std::minmax_element(nodes.begin(), nodes.end());
    range = {*lo, *hi};
  }
  Record({{"event", "mesh"},
          {"nodes", coords / 3},
          {"elements", types},
          {"types", histogram},
          {"connectivity", ids},
          {"expected_connectivity", expected},
          {"node_range", range}});
}

void Session::StepAnswer() {
  const int step = ++step_;
  const Script& sc = p_.script;
  if (sc.FaultAt(FaultKind::Close, step)) {
    Fault(FaultKind::Close, step);
    throw SessionOver{};
  }
  if (sc.FaultAt(FaultKind::Refuse, step)) {
    Fault(FaultKind::Refuse, step);
    Writer w;
    w.Text("partner refused step " + std::to_string(step), wire::kMaxMessage);
    s_.WriteFrame(Type::PartnerError, {{w.data(), w.size()}});
    return;
  }
  bool go = step <= sc.steps;
  double dt = sc.dt;
  const bool last = index_ == sc.participants - 1;
  if (auto f = sc.FaultAt(FaultKind::Dt, step)) {
    Fault(FaultKind::Dt, step);
    dt = f->value;
  }
  if (sc.FaultAt(FaultKind::Differ, step) && last) {
    Fault(FaultKind::Differ, step);
    dt *= 2;
  }
  if (sc.FaultAt(FaultKind::Split, step) && last) {
    Fault(FaultKind::Split, step);
    go = !go;
  }
  Writer w;
  w.U8(go ? 1 : 0).Zeros(7).I64(step).F64(time_).F64(dt);
  s_.WriteFrame(Type::Step, {{w.data(), w.size()}});
  if (go) time_ += dt;
  Record({{"event", "step"}, {"step", step}, {"go", go}, {"dt", Number(dt)}, {"time", Number(time_)}});
}

void Session::RawHeader(Type type, std::uint64_t length) {
  unsigned char header[wire::kHeaderBytes] = {};
  const std::uint32_t magic = wire::kMagic;
  const auto t = static_cast<std::uint16_t>(type);
  std::memcpy(header, &magic, 4);
  std::memcpy(header + 4, &t, 2);
  std::memcpy(header + 8, &length, 8);
  s_.WriteRaw(header, sizeof header);
}

void Session::Inputs() {
  const int step = step_;
  const Script& sc = p_.script;
  for (const Var& v : vars_) {
    if (v.v.output) continue;
    doubles_.assign(v.length, v.v.fill + step);
    std::uint64_t count = v.length;
    if (sc.FaultAt(FaultKind::Count, step)) {
      Fault(FaultKind::Count, step);
      count = count > 0 ? count - 1 : 1;
      doubles_.resize(count);
    }
    Writer w;
    w.U32(v.id).U8(static_cast<std::uint8_t>(wire::ElementType::Float64)).Zeros(3).U64(count);
    if (sc.FaultAt(FaultKind::Truncated, step)) {
      Fault(FaultKind::Truncated, step);
      // The header promises every value; half of them follow, then the end.
      RawHeader(Type::PartnerValues, w.size() + 8 * count);
      s_.WriteRaw(w.data(), w.size());
      s_.WriteRaw(doubles_.data(), 8 * (count / 2));
      throw SessionOver{};
    }
    s_.WriteFrame(Type::PartnerValues, {{w.data(), w.size()}, {doubles_.data(), 8 * count}});
  }
  if (sc.FaultAt(FaultKind::Oversize, step)) {
    Fault(FaultKind::Oversize, step);
    const std::uint64_t length = std::uint64_t{1} << 40;
    RawHeader(Type::PartnerValues, length);
    Writer w;
    w.U32(0).U8(0).Zeros(3).U64((length - wire::kValuesFixedBytes) / 8);
    s_.WriteRaw(w.data(), w.size());
  }
  if (sc.FaultAt(FaultKind::Malformed, step)) {
    Fault(FaultKind::Malformed, step);
    s_.WriteFrame(static_cast<Type>(4242), {});
  }
  if (sc.FaultAt(FaultKind::LongName, step)) {
    Fault(FaultKind::LongName, step);
    const std::string name(300, 'x');
    Writer w;
    w.U8(0).U8(0).Text(sc.region, wire::kMaxName).U16(static_cast<std::uint16_t>(name.size()));
    s_.WriteFrame(Type::VariableRequest, {{w.data(), w.size()}, {name.data(), name.size()}});
  }
  s_.WriteFrame(Type::Done, {});
  Record({{"event", "inputs"}, {"step", step}});
}

void Session::Outputs(const wire::Header& h) {
  const std::vector<std::byte> p = wire::ReadControl(s_, h, Limit());
  Reader r(p.data(), p.size(), "outputs");
  const std::int32_t status = r.I32();
  r.End();
  json values = json::array();
  for (const Var& v : vars_) {
    if (!v.v.output) continue;
    Writer w;
    w.U32(v.id);
    s_.WriteFrame(Type::Pull, {{w.data(), w.size()}});
    const wire::Header a = Next();
    if (ErrorFrame(a)) return;
    if (a.type != static_cast<std::uint16_t>(Type::Values) || a.length < wire::kValuesFixedBytes)
      throw wire::ProtocolError("no values in answer to a pull");
    std::byte fixed[wire::kValuesFixedBytes];
    s_.ReadExact(fixed, sizeof fixed, Limit());
    Reader rf(fixed, sizeof fixed, "values");
    const std::uint32_t id = rf.U32();
    const std::uint8_t element = rf.U8();
    rf.Skip(3);
    const std::uint64_t count = rf.U64();
    const std::uint64_t size = element == static_cast<std::uint8_t>(wire::ElementType::Int32) ? 4 : 8;
    if (id != v.id || count != v.length || a.length != wire::kValuesFixedBytes + size * count)
      throw wire::ProtocolError("values of " + std::to_string(count) + " for " + v.v.name + ", " +
                                std::to_string(v.length) + " expected");
    if (size == 4) {
      ints_.resize(count);
      s_.ReadExact(ints_.data(), 4 * count, Limit());
      doubles_.assign(ints_.begin(), ints_.end());
    } else {
      doubles_.resize(count);
      s_.ReadExact(doubles_.data(), 8 * count, Limit());
    }
    json entry = {{"name", v.v.name}, {"count", count}};
    if (p_.script.summaries) {
      const std::size_t comps = v.v.vector ? 3 : 1;
      std::vector<double> lo(comps, std::numeric_limits<double>::infinity()), hi(comps, -lo[0]);
      bool finite = true;
      for (std::size_t i = 0; i < doubles_.size(); ++i) {
        const double x = doubles_[i];
        if (!std::isfinite(x)) {
          finite = false;
          continue;
        }
        lo[i % comps] = std::min(lo[i % comps], x);
        hi[i % comps] = std::max(hi[i % comps], x);
      }
      json jl = json::array(), jh = json::array();
      for (std::size_t c = 0; c < comps; ++c) {
        jl.push_back(Number(lo[c]));
        jh.push_back(Number(hi[c]));
      }
      entry["finite"] = finite;
      entry["min"] = jl;
      entry["max"] = jh;
    }
    values.push_back(entry);
  }
  s_.WriteFrame(Type::Done, {});
  Record({{"event", "outputs"}, {"step", step_}, {"status", status}, {"values", values}});
}

}  // namespace

void Partner::Impl::Serve(wire::Socket s, int index) {
  try {
    Session(*this, s, index).Run();
  } catch (const SessionOver&) {
  } catch (const wire::ConnectionLost& e) {
    Record(index, {{"event", "closed"}, {"what", e.what()}});
  } catch (const std::exception& e) {
    Record(index, {{"event", "failure"}, {"what", e.what()}});
  }
  s.Close();
}

Partner::Partner(Script script, std::uint16_t port, const std::string& recordPath)
    : impl_(std::make_unique<Impl>(std::move(script), port, recordPath)) {}

Partner::~Partner() = default;

std::uint16_t Partner::port() const { return impl_->listener.port(); }

bool Partner::Run() {
  Impl& m = *impl_;
  std::vector<std::thread> sessions;
  const auto limit = wire::Clock::now() + std::chrono::duration_cast<wire::Clock::duration>(
                                              std::chrono::duration<double>(m.script.timeout));
  int accepted = 0;
  while (accepted < m.script.participants && !m.stopping) {
    // Short waits, so that Stop is seen.
    std::optional<wire::Socket> s =
        m.listener.Accept(std::min(limit, wire::Clock::now() + std::chrono::milliseconds(100)));
    if (!s) {
      if (wire::Clock::now() >= limit) break;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(m.mutex);
      m.sessionFds.push_back(s->fd());
    }
    sessions.emplace_back(&Impl::Serve, &m, std::move(*s), accepted++);
  }
  if (accepted < m.script.participants)
    m.Record(-1, {{"event", "failure"},
                  {"what", std::to_string(accepted) + " of " + std::to_string(m.script.participants) +
                               " participants connected"}});
  for (std::thread& t : sessions) t.join();
  return accepted == m.script.participants && !m.stopping;
}

void Partner::Stop() {
  impl_->stopping = true;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Wakes sessions blocked in a read; their sockets are closed by their own threads.
  for (int fd : impl_->sessionFds) ::shutdown(fd, SHUT_RDWR);
}

std::vector<std::string> Partner::Records() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->records;
}

PartnerThread::PartnerThread(Script script, const std::string& recordPath)
    : partner_(std::move(script), 0, recordPath), thread_([this] { result_ = partner_.Run(); }) {}

PartnerThread::~PartnerThread() {
  if (thread_.joinable()) {
    partner_.Stop();
    thread_.join();
  }
}

bool PartnerThread::Join() {
  if (thread_.joinable()) thread_.join();
  return result_;
}

}  // namespace quillet::partner
