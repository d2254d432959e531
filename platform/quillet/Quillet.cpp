#include "Quillet.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "platform/quillet/Wire.h"

namespace quillet {

using wire::Access;
using wire::ConnectionLost;
using wire::ProtocolError;
using wire::Reader;
using wire::Type;
using wire::Writer;

OutputIntegerData::OutputIntegerData(const OutputScalarData& data) : values_(data.integers()) {
  if (!values_) throw std::invalid_argument("integer data from an OutputScalarData over doubles");
}

namespace {

void CheckTriples(std::size_t n) {
  if (n % 3 != 0) throw std::invalid_argument("vector data of " + std::to_string(n) + " values, not x, y, z triples");
}

const char* AccessName(Access a) {
  switch (a) {
    case Access::Mesh: return "volume mesh";
    case Access::InputScalar: return "input scalar";
    case Access::OutputScalar: return "output scalar";
    case Access::InputVector: return "input vector";
    case Access::OutputVector: return "output vector";
  }
  return "?";
}

constexpr auto kHandshake = std::chrono::seconds(30);

}  // namespace

OutputVectorData::OutputVectorData(const std::vector<double>& xyz) : values_(&xyz) { CheckTriples(xyz.size()); }
InputVectorData::InputVectorData(std::vector<double>& xyz) : values_(&xyz) { CheckTriples(xyz.size()); }

class Quillet::Session {
 public:
  Session(const std::string& host, std::uint16_t port, const std::string& name, const std::string& description);

  VolumeMeshAccess mesh = nullptr;
  InputScalarDataAccess inputScalar = nullptr;
  OutputScalarDataAccess outputScalar = nullptr;
  InputVectorDataAccess inputVector = nullptr;
  OutputVectorDataAccess outputVector = nullptr;

  void Register(Access a);
  void Initialize();
  bool Step();
  TimeStep Current() const { return step_; }
  void Inputs();
  void Outputs(ConvergenceStatus status);
  void Disconnect();

 private:
  enum class State { Connected, Failed, Dropped, Left };
  // One variable the partner looked up; the vector is the caller's.
  struct Variable {
    Access access;
    std::string region, name;
    std::vector<double>* input = nullptr;
    const std::vector<double>* doubles = nullptr;
    const std::vector<int>* ints = nullptr;
    std::size_t length = 0;  // values when it was looked up
    std::size_t Size() const { return input ? input->size() : doubles ? doubles->size() : ints->size(); }
  };
  // An access function of the caller failed; its exception is passed on as it is.
  struct AccessFailure {
    std::string what;
    std::exception_ptr cause;
  };

  [[noreturn]] void Throw(const std::string& what) const;
  [[noreturn]] void Drop(const std::string& what);
  [[noreturn]] void Lost(const std::string& what, const char* during);
  [[noreturn]] void Refuse(const std::string& what);
  [[noreturn]] void PartnerFailed(const wire::Header& h);
  void Usable(const char* call) const;
  void Stop(const std::string& message);
  template <class Serve>
  void Exchange(const char* call, Type opening, const Writer& payload, Serve&& serve);
  template <class F>
  auto Call(F&& f) -> decltype(f());
  bool ServeCommon(const wire::Header& h);
  void ServeMesh(const wire::Header& h);
  void ServeLookup(const wire::Header& h);
  void ServeValues(const wire::Header& h);
  void ServePull(const wire::Header& h);
  const Variable& Checked(std::uint32_t id, bool input, const char* what);

  std::string where_;
  wire::Socket socket_;
  State state_ = State::Connected;
  std::string failure_;
  std::vector<Access> order_;
  std::vector<Variable> variables_;
  TimeStep step_;
};

Quillet::Session::Session(const std::string& host, std::uint16_t port, const std::string& name,
                          const std::string& description)
    : where_((host.empty() ? std::string("127.0.0.1") : host) + ":" + std::to_string(port)) {
  if (port == 0) Throw("no partner port given (port 0)");
  if (!wire::Printable(name) || name.size() > wire::kMaxName)
    Throw("the participant name must be at most 256 printable characters");
  const auto deadline = wire::Clock::now() + kHandshake;
  try {
    socket_ = wire::Connect(host.empty() ? "127.0.0.1" : host, port, deadline);
  } catch (const std::exception& e) {
    Throw(std::string(e.what()) + " within " + std::to_string(kHandshake.count()) + " s");
  }
  Writer hello;
  hello.U16(wire::kVersion)
      .Text(name, wire::kMaxName)
      .Text(wire::Printed(description, wire::kMaxMessage), wire::kMaxMessage);
  try {
    socket_.WriteFrame(Type::Hello, {{hello.data(), hello.size()}});
    const wire::Header h = socket_.ReadHeader(deadline);
    if (h.type != static_cast<std::uint16_t>(Type::Welcome))
      throw ProtocolError(std::string("a ") + wire::TypeName(h.type) + " frame instead of the welcome");
    const std::vector<std::byte> p = wire::ReadControl(socket_, h, deadline);
    Reader r(p.data(), p.size(), "welcome");
    const std::uint16_t version = r.U16();
    r.Text(wire::kMaxName);  // the partner's name
    r.End();
    if (version != wire::kVersion)
      throw ProtocolError("protocol version " + std::to_string(version) + ", this participant speaks " +
                          std::to_string(wire::kVersion));
  } catch (const ConnectionLost& e) {
    socket_.Close();
    Throw("no welcome from the partner within " + std::to_string(kHandshake.count()) + " s (" + e.what() + ")");
  } catch (const ProtocolError& e) {
    Drop(e.what());
  }
}

void Quillet::Session::Throw(const std::string& what) const {
  throw std::runtime_error("co-simulation partner at " + where_ + ": " + what);
}

void Quillet::Session::Drop(const std::string& what) {
  socket_.Close();
  state_ = State::Dropped;
  failure_ = what;
  Throw(what + "; the connection was dropped");
}

void Quillet::Session::Lost(const std::string& what, const char* during) {
  socket_.Close();
  state_ = State::Dropped;
  failure_ = what;
  Throw(std::string("connection lost during ") + during + ": " + what);
}

// A request this participant cannot serve: the partner hears why, the analysis stops.
void Quillet::Session::Refuse(const std::string& what) {
  throw AccessFailure{what, std::make_exception_ptr(std::runtime_error("co-simulation partner at " + where_ + ": " + what))};
}

void Quillet::Session::Usable(const char* call) const {
  switch (state_) {
    case State::Connected: return;
    case State::Failed: Throw(std::string(call) + " after the analysis stopped: " + failure_);
    case State::Dropped: Throw(std::string(call) + " after the connection was dropped: " + failure_);
    case State::Left: Throw(std::string(call) + " after the participant disconnected");
  }
}

void Quillet::Session::Register(Access a) {
  if (std::find(order_.begin(), order_.end(), a) == order_.end()) order_.push_back(a);
}

// Runs one call: `opening` goes out, then the partner's requests are served
// until it says done. A failing access function of the caller sends the
// partner an error frame and stops the analysis; anything the partner does
// wrong drops the connection.
template <class Serve>
void Quillet::Session::Exchange(const char* call, Type opening, const Writer& payload, Serve&& serve) {
  Usable(call);
  try {
    socket_.WriteFrame(opening, {{payload.data(), payload.size()}});
    for (;;) {
      const wire::Header h = socket_.ReadHeader(std::nullopt);
      if (h.type == static_cast<std::uint16_t>(Type::Done)) {
        if (h.length != 0) throw ProtocolError("a done frame with a payload");
        return;
      }
      if (h.type == static_cast<std::uint16_t>(Type::PartnerError)) PartnerFailed(h);
      if (!serve(h))
        throw ProtocolError(std::string("an unexpected ") + wire::TypeName(h.type) + " frame (type " +
                            std::to_string(h.type) + ") during " + call);
    }
  } catch (const ProtocolError& e) {
    Drop(e.what());
  } catch (const ConnectionLost& e) {
    Lost(e.what(), call);
  } catch (const AccessFailure& e) {
    Stop(e.what);
    std::rethrow_exception(e.cause);
  }
}

void Quillet::Session::PartnerFailed(const wire::Header& h) {
  const std::vector<std::byte> p = wire::ReadControl(socket_, h, std::nullopt);
  Reader r(p.data(), p.size(), "error");
  const std::string message = r.Text(wire::kMaxMessage);
  r.End();
  state_ = State::Failed;
  failure_ = "the partner reported: " + message;
  Throw(failure_);
}

void Quillet::Session::Stop(const std::string& message) {
  state_ = State::Failed;
  failure_ = message;
  try {
    Writer w;
    w.Text(wire::Printed(message, wire::kMaxMessage), wire::kMaxMessage);
    socket_.WriteFrame(Type::Error, {{w.data(), w.size()}});
  } catch (const std::exception&) {
    // The caller's own error is the one to report.
  }
}

template <class F>
auto Quillet::Session::Call(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    throw AccessFailure{e.what(), std::current_exception()};
  }
}

bool Quillet::Session::ServeCommon(const wire::Header& h) {
  switch (static_cast<Type>(h.type)) {
    case Type::VariableRequest: ServeLookup(h); return true;
    default: return false;
  }
}

void Quillet::Session::ServeMesh(const wire::Header& h) {
  const std::vector<std::byte> p = wire::ReadControl(socket_, h, std::nullopt);
  Reader r(p.data(), p.size(), "mesh request");
  const std::string region = r.Text(wire::kMaxName);
  r.End();
  if (!mesh) Refuse("the partner asked for the mesh of region \"" + region + "\", but no volume mesh access is registered");
  const VolumeMesh m = Call([&] { return mesh(region); });
  const std::vector<double>& xyz = m.nodes().values();
  const std::vector<int>& types = m.types().values();
  const std::vector<int>& ids = m.connectivity().values();
  Writer counts;
  counts.U64(xyz.size()).U64(types.size()).U64(ids.size());
  socket_.WriteFrame(Type::Mesh, {{counts.data(), counts.size()},
                                  {xyz.data(), 8 * xyz.size()},
                                  {types.data(), 4 * types.size()},
                                  {ids.data(), 4 * ids.size()}});
}

void Quillet::Session::ServeLookup(const wire::Header& h) {
  const std::vector<std::byte> p = wire::ReadControl(socket_, h, std::nullopt);
  Reader r(p.data(), p.size(), "variable request");
  const std::uint8_t direction = r.U8(), kind = r.U8();
  const std::string region = r.Text(wire::kMaxName);
  const std::string name = r.Text(wire::kMaxName);
  r.End();
  if (direction > 1 || kind > 1)
    throw ProtocolError("a variable request for " + name + " with direction " + std::to_string(direction) +
                        " and kind " + std::to_string(kind));
  if (name.empty()) throw ProtocolError("a variable request without a name");
  const bool output = direction == 1, vector = kind == 1;
  Variable v;
  v.access = output ? (vector ? Access::OutputVector : Access::OutputScalar)
                    : (vector ? Access::InputVector : Access::InputScalar);
  v.region = region;
  v.name = name;
  const bool registered = output ? (vector ? outputVector != nullptr : outputScalar != nullptr)
                                 : (vector ? inputVector != nullptr : inputScalar != nullptr);
  if (!registered)
    Refuse(std::string("the partner asked for the ") + AccessName(v.access) + " variable " + name + " on region \"" +
           region + "\", but no " + AccessName(v.access) + " access is registered");
  if (output && vector) {
    v.doubles = &Call([&] { return outputVector(region, name); }).values();
  } else if (output) {
    const OutputScalarData d = Call([&] { return outputScalar(region, name); });
    v.doubles = d.doubles();
    v.ints = d.integers();
  } else if (vector) {
    v.input = &Call([&] { return inputVector(region, name); }).values();
  } else {
    v.input = &Call([&] { return inputScalar(region, name); }).values();
  }
  v.length = v.Size();
  auto same = std::find_if(variables_.begin(), variables_.end(), [&](const Variable& o) {
    return o.access == v.access && o.region == v.region && o.name == v.name;
  });
  if (same == variables_.end()) same = variables_.insert(variables_.end(), v);
  else *same = v;
  Writer w;
  w.U32(static_cast<std::uint32_t>(same - variables_.begin())).U32(0).U64(v.length);
  socket_.WriteFrame(Type::Variable, {{w.data(), w.size()}});
}

// A variable the partner names by id; a vector whose length changed since the
// partner looked it up would be read or written past what either side expects.
const Quillet::Session::Variable& Quillet::Session::Checked(std::uint32_t id, bool input, const char* what) {
  if (id >= variables_.size())
    throw ProtocolError(std::string("a ") + what + " frame for variable id " + std::to_string(id) + " of " +
                        std::to_string(variables_.size()) + " looked up");
  const Variable& v = variables_[id];
  if ((v.input != nullptr) != input)
    throw ProtocolError(std::string("a ") + what + " frame for " + v.name + ", which is an " +
                        (input ? "output" : "input") + " variable");
  if (v.Size() != v.length)
    Refuse("the buffer of " + v.name + " holds " + std::to_string(v.Size()) + " values, " +
           std::to_string(v.length) + " when the partner looked it up");
  return v;
}

void Quillet::Session::ServeValues(const wire::Header& h) {
  if (h.length < wire::kValuesFixedBytes) throw ProtocolError("a truncated values frame");
  std::size_t longest = 0;
  for (const Variable& v : variables_)
    if (v.input) longest = std::max(longest, v.length);
  if (h.length > wire::kValuesFixedBytes + 8 * longest)
    throw ProtocolError("an oversize values frame of " + std::to_string(h.length) + " bytes (the longest input buffer takes " +
                        std::to_string(wire::kValuesFixedBytes + 8 * longest) + ")");
  std::byte fixed[wire::kValuesFixedBytes];
  socket_.ReadExact(fixed, sizeof fixed, std::nullopt);
  Reader r(fixed, sizeof fixed, "values");
  const std::uint32_t id = r.U32();
  const std::uint8_t element = r.U8();
  r.Skip(3);
  const std::uint64_t count = r.U64();
  if (element != static_cast<std::uint8_t>(wire::ElementType::Float64))
    throw ProtocolError("a values frame of element type " + std::to_string(element) + "; inputs are doubles");
  if (id < variables_.size() && count != variables_[id].length)
    throw ProtocolError("a values frame of " + std::to_string(count) + " values for " + variables_[id].name +
                        ", which holds " + std::to_string(variables_[id].length));
  if (h.length != wire::kValuesFixedBytes + 8 * count)
    throw ProtocolError("a values frame of " + std::to_string(h.length) + " bytes for " + std::to_string(count) +
                        " values");
  try {
    const Variable& v = Checked(id, true, "values");
    try {
      socket_.ReadExact(v.input->data(), 8 * count, std::nullopt);
    } catch (const ConnectionLost& e) {
      throw ConnectionLost("a truncated values frame for " + v.name + " (" + e.what() + ")");
    }
  } catch (const AccessFailure& e) {
    // The values are still on the way: the connection cannot be used again.
    socket_.Close();
    state_ = State::Dropped;
    failure_ = e.what;
    std::rethrow_exception(e.cause);
  }
}

void Quillet::Session::ServePull(const wire::Header& h) {
  const std::vector<std::byte> p = wire::ReadControl(socket_, h, std::nullopt);
  Reader r(p.data(), p.size(), "pull");
  const std::uint32_t id = r.U32();
  r.End();
  const Variable& v = Checked(id, false, "pull");
  Writer w;
  w.U32(id).U8(static_cast<std::uint8_t>(v.ints ? wire::ElementType::Int32 : wire::ElementType::Float64)).Zeros(3);
  w.U64(v.length);
  if (v.ints)
    socket_.WriteFrame(Type::Values, {{w.data(), w.size()}, {v.ints->data(), 4 * v.length}});
  else
    socket_.WriteFrame(Type::Values, {{w.data(), w.size()}, {v.doubles->data(), 8 * v.length}});
}

void Quillet::Session::Initialize() {
  Writer w;
  w.U16(static_cast<std::uint16_t>(order_.size()));
  for (Access a : order_) w.U8(static_cast<std::uint8_t>(a));
  Exchange("initializeAnalysis", Type::Init, w, [&](const wire::Header& h) {
    if (h.type == static_cast<std::uint16_t>(Type::MeshRequest)) return ServeMesh(h), true;
    return ServeCommon(h);
  });
}

bool Quillet::Session::Step() {
  Usable("doTimeStep");
  try {
    socket_.WriteFrame(Type::StepRequest, {});
    const wire::Header h = socket_.ReadHeader(std::nullopt);
    if (h.type == static_cast<std::uint16_t>(Type::PartnerError)) PartnerFailed(h);
    if (h.type != static_cast<std::uint16_t>(Type::Step))
      throw ProtocolError(std::string("an unexpected ") + wire::TypeName(h.type) + " frame (type " +
                          std::to_string(h.type) + ") in answer to doTimeStep");
    const std::vector<std::byte> p = wire::ReadControl(socket_, h, std::nullopt);
    Reader r(p.data(), p.size(), "step");
    const bool go = r.U8() != 0;
    r.Skip(7);
    TimeStep s;
    s.index = r.I64();
    s.startTime = r.F64();
    s.size = r.F64();
    r.End();
    s.endTime = s.startTime + s.size;
    step_ = s;
    return go;
  } catch (const ProtocolError& e) {
    Drop(e.what());
  } catch (const ConnectionLost& e) {
    Lost(e.what(), "doTimeStep");
  }
}

void Quillet::Session::Inputs() {
  Exchange("updateInputs", Type::Inputs, Writer{}, [&](const wire::Header& h) {
    if (h.type == static_cast<std::uint16_t>(Type::PartnerValues)) return ServeValues(h), true;
    return ServeCommon(h);
  });
}

void Quillet::Session::Outputs(ConvergenceStatus status) {
  Writer w;
  w.I32(static_cast<std::int32_t>(status));
  Exchange("updateOutputs", Type::Outputs, w, [&](const wire::Header& h) {
    if (h.type == static_cast<std::uint16_t>(Type::Pull)) return ServePull(h), true;
    return ServeCommon(h);
  });
}

void Quillet::Session::Disconnect() {
  if (state_ == State::Left) return;
  if (state_ == State::Dropped) Throw("disconnect after the connection was dropped: " + failure_);
  try {
    socket_.WriteFrame(Type::Bye, {});
    // The partner acknowledges, or closes; either ends the analysis.
    const wire::Header h = socket_.ReadHeader(std::nullopt);
    if (h.type != static_cast<std::uint16_t>(Type::ByeAck) || h.length != 0)
      throw ProtocolError(std::string("a ") + wire::TypeName(h.type) + " frame in answer to disconnect");
  } catch (const ProtocolError& e) {
    Drop(e.what());
  } catch (const ConnectionLost&) {
  }
  socket_.Close();
  state_ = State::Left;
}

Quillet::Quillet(const std::string& host, std::uint16_t port, const std::string& name,
                 const std::string& description)
    : session_(std::make_unique<Session>(host, port, name, description)) {}

Quillet::~Quillet() = default;

void Quillet::registerVolumeMeshAccess(VolumeMeshAccess access) {
  session_->mesh = access;
  session_->Register(Access::Mesh);
}
void Quillet::registerInputScalarDataAccess(InputScalarDataAccess access) {
  session_->inputScalar = access;
  session_->Register(Access::InputScalar);
}
void Quillet::registerOutputScalarDataAccess(OutputScalarDataAccess access) {
  session_->outputScalar = access;
  session_->Register(Access::OutputScalar);
}
void Quillet::registerInputVectorDataAccess(InputVectorDataAccess access) {
  session_->inputVector = access;
  session_->Register(Access::InputVector);
}
void Quillet::registerOutputVectorDataAccess(OutputVectorDataAccess access) {
  session_->outputVector = access;
  session_->Register(Access::OutputVector);
}
void Quillet::initializeAnalysis() { session_->Initialize(); }
bool Quillet::doTimeStep() { return session_->Step(); }
TimeStep Quillet::getCurrentTimeStep() const { return session_->Current(); }
void Quillet::updateInputs() { session_->Inputs(); }
void Quillet::updateOutputs(ConvergenceStatus status) { session_->Outputs(status); }
void Quillet::disconnect() { session_->Disconnect(); }

}  // namespace quillet
