#include "linalg/ColumnScale.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Uniform tables by (length, bit pattern of the value); a table lives as long
// as a matrix holds it.
std::shared_ptr<std::vector<double>> UniformTable(std::size_t n, double v) {
  static std::mutex lock;
  static std::map<std::pair<std::size_t, std::uint64_t>, std::weak_ptr<std::vector<double>>> pool;
  const std::lock_guard<std::mutex> hold(lock);
  std::erase_if(pool, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<std::vector<double>>& slot = pool[{n, std::bit_cast<std::uint64_t>(v)}];
  std::shared_ptr<std::vector<double>> table = slot.lock();
  if (!table) {
    table = std::make_shared<std::vector<double>>(n, v);
    slot = table;
  }
  return table;
}

[[noreturn]] void OutOfRange(std::size_t i, std::size_t n) {
  throw std::out_of_range("column scale " + std::to_string(i) + " of a table of " + std::to_string(n));
}

}  // namespace

const double& ColumnScale::at(std::size_t i) const {
  if (i >= size()) OutOfRange(i, size());
  return (*table_)[i];
}

double& ColumnScale::at(std::size_t i) {
  if (i >= size()) OutOfRange(i, size());
  return Own()[i];
}

void ColumnScale::assign(std::size_t n, double v) {
  if (n == 0) {
    clear();
    return;
  }
  table_ = UniformTable(n, v);
  pooled_ = true;
}

void ColumnScale::resize(std::size_t n, double v) {
  const std::size_t old = size();
  if (n == old) return;
  if (old == 0 || (pooled_ && std::bit_cast<std::uint64_t>((*table_)[0]) == std::bit_cast<std::uint64_t>(v))) {
    assign(n, v);
    return;
  }
  if (n == 0) {
    clear();
    return;
  }
  if (pooled_ && n < old) {
    assign(n, (*table_)[0]);
    return;
  }
  Own().resize(n, v);
}

void ColumnScale::clear() {
  table_.reset();
  pooled_ = false;
}

double ColumnScale::HeldBytes() const {
  if (!table_) return 0.0;
  return static_cast<double>(table_->capacity() * sizeof(double)) / static_cast<double>(table_.use_count());
}

std::vector<double>& ColumnScale::Own() {
  if (pooled_ || table_.use_count() > 1) {
    table_ = std::make_shared<std::vector<double>>(*table_);
    pooled_ = false;
  }
  return *table_;
}
