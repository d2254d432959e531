#include "surface/KineticsTextRows.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "driver/results/TextFormat.h"

namespace tarrow {

namespace {

// Most nodes lie on no kinetic surface: their +0 is the same text every time.
constexpr char kZero[] = "0.000000e+00   ";
static_assert(sizeof kZero == KineticsTextRows::kField + 1);

}  // namespace

void KineticsTextRows::Field(char* at, double v) {
  if (v == 0 && !std::signbit(v)) {
    std::memcpy(at, kZero, kField);
    return;
  }
  // The result writers' scientific notation (LineBuffer::Sci), padded.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
  const auto n = static_cast<std::size_t>(r.ptr - buf);
  std::memcpy(at, buf, n);
  std::memset(at + n, ' ', kField - n);
}

void KineticsTextRows::Build(int rows, const std::vector<std::array<double, 3>>* coords, int species,
                             const std::vector<int>& settable) {
  std::string zeros;
  for (int k = 0; k < species; ++k) zeros += kZero;
  results::LineBuffer b;
  fields_.clear();
  fields_.reserve(settable.size());
  std::size_t next = 0;
  for (int j = 0; j < rows; ++j) {
    if (coords) {
      b.Int(j, 10);
      for (double x : (*coords)[static_cast<std::size_t>(j)]) b.Sci(x);
    }
    if (next < settable.size() && settable[next] == j) {
      fields_.push_back(b.size());
      ++next;
    }
    b.Text(zeros);
    b.Char('\n');
  }
  text_ = b.str();
  built_ = true;
  rows_ = rows;
  species_ = species;
  withCoords_ = coords != nullptr;
  if (coords) coords_ = *coords;
  else coords_.clear();
}

}  // namespace tarrow
