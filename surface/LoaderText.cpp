#include "surface/LoaderText.h"

#include <cerrno>
#include <charconv>
#include <cmath>

namespace tarrow::loader {

std::optional<int> Integer(const std::string& token) {
  int v = 0;
  const char* b = token.data();
  const char* e = b + token.size();
  if (b != e && *b == '+') ++b;
  const auto [end, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || end != e || b == e) return std::nullopt;
  return v;
}

std::optional<double> Number(const std::string& token) {
  if (token.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(token.c_str(), &end);
  // Overflow is refused; an underflow to a tiny value is still that value.
  if (end != token.c_str() + token.size() || !std::isfinite(v) || (errno == ERANGE && std::fabs(v) > 1.0))
    return std::nullopt;
  // strtod also takes hexadecimal spellings, which a decimal file never holds.
  for (char c : token)
    if (c == 'x' || c == 'X') return std::nullopt;
  return v;
}

std::string NameProblem(const std::string& name) {
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  const std::size_t n = name.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned c = s[i];
    if (c < 0x20 || c == 0x7f) return "holds a control character";
    int more = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      more = 1;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      more = 2;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      more = 3;
      cp = c & 0x07;
    } else {
      return "is not valid UTF-8";
    }
    for (int k = 1; k <= more; ++k) {
      if (i + k >= n || (s[i + k] & 0xc0) != 0x80) return "is not valid UTF-8";
      cp = (cp << 6) | (s[i + k] & 0x3f);
    }
    static constexpr unsigned kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[more] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return "is not valid UTF-8";
    if (cp >= 0x80 && cp < 0xa0) return "holds a control character";
    i += more + 1;
  }
  return "";
}

}  // namespace tarrow::loader
