#include "platform/quillet/Wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <thread>

namespace quillet::wire {

namespace {

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Milliseconds to wait in poll: -1 without a deadline, 0 once it has passed.
int PollMillis(Deadline d) {
  if (!d) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*d - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// True when fd is readable before the deadline.
bool WaitReadable(int fd, Deadline d) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, PollMillis(d));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) throw ConnectionLost(Errno("poll"));
  }
}

void Configure(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

const char* TypeName(std::uint16_t type) {
  switch (static_cast<Type>(type)) {
    case Type::Hello: return "hello";
    case Type::Init: return "init";
    case Type::Mesh: return "mesh";
    case Type::Variable: return "variable";
    case Type::Values: return "values";
    case Type::StepRequest: return "step request";
    case Type::Inputs: return "inputs";
    case Type::Outputs: return "outputs";
    case Type::Error: return "error";
    case Type::Bye: return "bye";
    case Type::Welcome: return "welcome";
    case Type::MeshRequest: return "mesh request";
    case Type::VariableRequest: return "variable request";
    case Type::PartnerValues: return "values";
    case Type::Pull: return "pull";
    case Type::Done: return "done";
    case Type::Step: return "step";
    case Type::PartnerError: return "error";
    case Type::ByeAck: return "bye acknowledgement";
  }
  return "unknown";
}

Socket& Socket::operator=(Socket&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void Socket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Socket::WriteAll(iovec* parts, int count) {
  if (fd_ < 0) throw ConnectionLost("the connection is closed");
  while (count > 0) {
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t n = ::sendmsg(fd_, &m, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ConnectionLost(Errno("the connection broke while sending"));
    }
    auto left = static_cast<std::size_t>(n);
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
}

void Socket::WriteFrame(Type type, std::initializer_list<Part> parts) {
  unsigned char header[kHeaderBytes] = {};
  const std::uint32_t magic = kMagic;
  const auto t = static_cast<std::uint16_t>(type);
  std::uint64_t length = 0;
  for (const Part& p : parts) length += p.bytes;
  std::memcpy(header, &magic, 4);
  std::memcpy(header + 4, &t, 2);
  std::memcpy(header + 8, &length, 8);
  iovec io[8];
  if (parts.size() >= std::size(io)) throw std::logic_error("a frame of more than 7 parts");
  int count = 0;
  io[count++] = {header, kHeaderBytes};
  for (const Part& p : parts)
    if (p.bytes > 0) io[count++] = {const_cast<void*>(p.data), p.bytes};
  WriteAll(io, count);
}

void Socket::WriteRaw(const void* data, std::size_t bytes) {
  iovec io{const_cast<void*>(data), bytes};
  WriteAll(&io, bytes ? 1 : 0);
}

void Socket::ReadExact(void* into, std::size_t bytes, Deadline deadline) {
  if (fd_ < 0) throw ConnectionLost("the connection is closed");
  auto* p = static_cast<char*>(into);
  while (bytes > 0) {
    if (deadline && !WaitReadable(fd_, deadline)) throw ConnectionLost("no answer in time");
    const ssize_t n = ::recv(fd_, p, bytes, deadline ? 0 : MSG_WAITALL);
    if (n == 0) throw ConnectionLost("the peer closed the connection");
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ConnectionLost(Errno("the connection broke while receiving"));
    }
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
}

Header Socket::ReadHeader(Deadline deadline) {
  unsigned char raw[kHeaderBytes];
  ReadExact(raw, kHeaderBytes, deadline);
  std::uint32_t magic = 0;
  std::uint16_t type = 0, reserved16 = 0;
  Header h;
  std::memcpy(&magic, raw, 4);
  std::memcpy(&type, raw + 4, 2);
  std::memcpy(&reserved16, raw + 6, 2);
  std::memcpy(&h.length, raw + 8, 8);
  if (magic != kMagic || reserved16 != 0) throw ProtocolError("a frame that does not start like one of this protocol");
  h.type = type;
  return h;
}

bool Socket::WaitForClose(Deadline deadline) {
  char sink[4096];
  for (;;) {
    if (!WaitReadable(fd_, deadline)) return false;
    const ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) return true;
  }
}

Socket Connect(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) throw std::runtime_error(std::string("the host does not resolve (") + ::gai_strerror(rc) + ")");
  std::string last = "nobody listens";
  for (;;) {
    for (addrinfo* a = found; a; a = a->ai_next) {
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (fd < 0) {
        last = Errno("socket");
        continue;
      }
      Socket s(fd);
      if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
          last = Errno("connect");
          continue;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, PollMillis(deadline)) <= 0) {
          last = "the connection did not complete";
          continue;
        }
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
          last = std::string("connect: ") + std::strerror(err);
          continue;
        }
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      Configure(fd);
      ::freeaddrinfo(found);
      return s;
    }
    if (Clock::now() + std::chrono::milliseconds(100) >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::freeaddrinfo(found);
  throw std::runtime_error("no connection (" + last + ")");
}

Listener::Listener(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(Errno("socket"));
  socket_ = Socket(fd);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error(Errno(("bind 127.0.0.1:" + std::to_string(port)).c_str()));
  if (::listen(fd, 64) != 0) throw std::runtime_error(Errno("listen"));
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

std::optional<Socket> Listener::Accept(Deadline deadline) {
  for (;;) {
    if (!WaitReadable(socket_.fd(), deadline)) return std::nullopt;
    const int fd = ::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      Configure(fd);
      return Socket(fd);
    }
    if (errno != EINTR && errno != ECONNABORTED) throw std::runtime_error(Errno("accept"));
  }
}

Writer& Writer::Put(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::byte*>(p);
  bytes_.insert(bytes_.end(), b, b + n);
  return *this;
}

Writer& Writer::Zeros(std::size_t n) {
  bytes_.insert(bytes_.end(), n, std::byte{0});
  return *this;
}

Writer& Writer::Text(const std::string& s, std::size_t max) {
  const std::size_t n = std::min(s.size(), max);
  U16(static_cast<std::uint16_t>(n));
  return Put(s.data(), n);
}

void Reader::Need(std::size_t n) const {
  if (size_ - pos_ < n) throw ProtocolError(std::string("a truncated ") + what_ + " frame");
}

void Reader::Skip(std::size_t n) {
  Need(n);
  pos_ += n;
}

std::string Reader::Text(std::size_t max) {
  const std::size_t n = U16();
  if (n > max)
    throw ProtocolError(std::string("a ") + what_ + " frame with a name of " + std::to_string(n) +
                        " bytes (at most " + std::to_string(max) + ")");
  Need(n);
  std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
  pos_ += n;
  if (!Printable(s))
    throw ProtocolError(std::string("a ") + what_ + " frame with unprintable bytes in a name: \"" +
                        Printed(s, max) + "\"");
  return s;
}

void Reader::End() const {
  if (pos_ != size_)
    throw ProtocolError(std::string("a ") + what_ + " frame with " + std::to_string(size_ - pos_) +
                        " bytes beyond its content");
}

bool Printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

std::string Printed(const std::string& s, std::size_t max) {
  std::string out = s.substr(0, max);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  return out;
}

std::vector<std::byte> ReadControl(Socket& s, const Header& h, Deadline deadline) {
  if (h.length > kMaxControlBytes)
    throw ProtocolError(std::string("an oversize ") + TypeName(h.type) + " frame of " + std::to_string(h.length) +
                        " bytes (at most " + std::to_string(kMaxControlBytes) + ")");
  std::vector<std::byte> payload(static_cast<std::size_t>(h.length));
  s.ReadExact(payload.data(), payload.size(), deadline);
  return payload;
}

}  // namespace quillet::wire
