/*
 * Collects formatted fields in one string, filling those that have a width with blanks on the
 * right, and hands the whole text to a stream in one write that also empties it for reuse.
 */
#include "driver/results/TextFormat.h"

#include <charconv>
#include <system_error>

namespace tarrow::results {

void LineBuffer::Pad(std::size_t start, int width) {
  // Measuring from the field's own start keeps earlier text out of the count: "-1.000000e+00" is
  // 13 characters, so width 15 adds two blanks, and width 0 adds none.
  const std::size_t used = s_.size() - start;
  if (width > 0 && used < static_cast<std::size_t>(width)) s_.append(static_cast<std::size_t>(width) - used, ' ');
}

void LineBuffer::Sci(double v, int digits, int width) {
  // Large enough for any double at any precision the writers use.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits);
  const std::size_t start = s_.size();
  s_.append(buf, r.ptr);
  Pad(start, width);
}

void LineBuffer::Int(long long v, int width) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  const std::size_t start = s_.size();
  s_.append(buf, r.ptr);
  Pad(start, width);
}

void LineBuffer::Left(std::string_view text, int width) {
  const std::size_t start = s_.size();
  s_.append(text);
  Pad(start, width);
}

void LineBuffer::WriteTo(std::ostream& out) {
  out.write(s_.data(), static_cast<std::streamsize>(s_.size()));
  s_.clear();
}

}  // namespace tarrow::results
