#include "surface/LoaderText.h"

#include "core/NumberWords.h"

namespace tarrow::loader {

std::optional<int> Integer(const std::string& token) {
  int v = 0;
  if (!ParseNumber(token, v)) return std::nullopt;
  return v;
}

std::optional<double> Number(const std::string& token) {
  double v = 0.0;
  if (!ParseNumber(token, v)) return std::nullopt;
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
