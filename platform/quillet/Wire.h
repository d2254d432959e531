// Frames of the participant protocol (PROTOCOL.md) and the socket they travel
// on, shared by the participant and the scripted partner.
#pragma once

#include <sys/uio.h>

#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillet::wire {

// Values travel as the host holds them.
static_assert(std::endian::native == std::endian::little, "the protocol is little-endian");

inline constexpr std::uint32_t kMagic = 0x31544c51;  // "QLT1"
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderBytes = 16;
inline constexpr std::size_t kMaxName = 256;
inline constexpr std::size_t kMaxMessage = 1024;
// Every frame but values and the mesh.
inline constexpr std::size_t kMaxControlBytes = 4096;
// Id, element type, padding and count before the values of a values frame.
inline constexpr std::size_t kValuesFixedBytes = 16;
inline constexpr std::size_t kMeshFixedBytes = 24;

enum class Type : std::uint16_t {
  // participant to partner
  Hello = 1,
  Init = 2,
  Mesh = 3,
  Variable = 4,
  Values = 5,
  StepRequest = 6,
  Inputs = 7,
  Outputs = 8,
  Error = 9,
  Bye = 10,
  // partner to participant
  Welcome = 101,
  MeshRequest = 102,
  VariableRequest = 103,
  PartnerValues = 104,
  Pull = 105,
  Done = 106,
  Step = 107,
  PartnerError = 108,
  ByeAck = 109,
};

const char* TypeName(std::uint16_t type);

// What the participant registered, in the codes of the init frame.
enum class Access : std::uint8_t { Mesh = 1, InputScalar = 2, OutputScalar = 3, InputVector = 4, OutputVector = 5 };
enum class ElementType : std::uint8_t { Float64 = 0, Int32 = 1 };

struct Header {
  std::uint16_t type = 0;
  std::uint64_t length = 0;  // bytes after the header
};

// The peer sent what the protocol does not allow; the connection is dropped.
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The peer closed the connection or it broke.
class ConnectionLost : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { Close(); }
  Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Socket& operator=(Socket&& o) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void Close();

  struct Part {
    const void* data;
    std::size_t bytes;
  };
  // Sends the header and the parts as one frame, straight from where they lie.
  void WriteFrame(Type type, std::initializer_list<Part> parts);
  // Bytes without a frame around them (the partner's scripted faults).
  void WriteRaw(const void* data, std::size_t bytes);
  void ReadExact(void* into, std::size_t bytes, Deadline deadline);
  // Checks the magic and the reserved fields; throws ProtocolError.
  Header ReadHeader(Deadline deadline);
  // Waits until the peer closes (true) or the deadline passes (false); reads are dropped.
  bool WaitForClose(Deadline deadline);

 private:
  void WriteAll(iovec* parts, int count);
  int fd_ = -1;
};

// TCP connection to host:port by the deadline, retrying while nobody listens.
// Throws std::runtime_error with the reason.
Socket Connect(const std::string& host, std::uint16_t port, Clock::time_point deadline);

// A listener on 127.0.0.1 (port 0: any free one).
class Listener {
 public:
  explicit Listener(std::uint16_t port);
  std::uint16_t port() const { return port_; }
  // Empty when the deadline passes first.
  std::optional<Socket> Accept(Deadline deadline);

 private:
  Socket socket_;
  std::uint16_t port_ = 0;
};

// Payload of a control frame.
class Writer {
 public:
  Writer& U8(std::uint8_t v) { return Put(&v, 1); }
  Writer& U16(std::uint16_t v) { return Put(&v, 2); }
  Writer& U32(std::uint32_t v) { return Put(&v, 4); }
  Writer& I32(std::int32_t v) { return Put(&v, 4); }
  Writer& U64(std::uint64_t v) { return Put(&v, 8); }
  Writer& I64(std::int64_t v) { return Put(&v, 8); }
  Writer& F64(double v) { return Put(&v, 8); }
  Writer& Zeros(std::size_t n);
  // A length (u16) and the bytes; a text beyond `max` bytes is cut there.
  Writer& Text(const std::string& s, std::size_t max);
  const std::byte* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

 private:
  Writer& Put(const void* p, std::size_t n);
  std::vector<std::byte> bytes_;
};

// Reads a payload; every short read, overlong or unprintable text and
// trailing byte is a ProtocolError naming `what`.
class Reader {
 public:
  Reader(const std::byte* data, std::size_t size, const char* what) : data_(data), size_(size), what_(what) {}
  std::uint8_t U8() { return Get<std::uint8_t>(); }
  std::uint16_t U16() { return Get<std::uint16_t>(); }
  std::uint32_t U32() { return Get<std::uint32_t>(); }
  std::int32_t I32() { return Get<std::int32_t>(); }
  std::uint64_t U64() { return Get<std::uint64_t>(); }
  std::int64_t I64() { return Get<std::int64_t>(); }
  double F64() { return Get<double>(); }
  void Skip(std::size_t n);
  std::string Text(std::size_t max);
  void End() const;

 private:
  template <class T>
  T Get() {
    T v;
    Need(sizeof v);
    std::memcpy(&v, data_ + pos_, sizeof v);
    pos_ += sizeof v;
    return v;
  }
  void Need(std::size_t n) const;
  const std::byte* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  const char* what_;
};

// Printable ASCII, 0x20 to 0x7e.
bool Printable(const std::string& s);
// The text with every unprintable byte replaced by '?', cut at `max` bytes.
std::string Printed(const std::string& s, std::size_t max);

// Reads the payload of a control frame (at most kMaxControlBytes).
std::vector<std::byte> ReadControl(Socket& s, const Header& h, Deadline deadline);

}  // namespace quillet::wire
