// Generator of malformed input lines for the input-reader fuzz programs: a
// fixed seed gives the same inputs on every machine, so a failure found in CI
// is reproduced by rerunning with the seed it prints.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// An allocation sized by an unchecked count fails at once instead of paging
// the machine to death: a plain allocation returns null, an operator new
// above the limit ends the run with the sanitizer's out-of-memory report
// (its stack names the count's reader). Each fuzz program is one
// translation unit, so the definition is made once.
extern "C" const char* __asan_default_options() {
  return "max_allocation_size_mb=512:allocator_may_return_null=1";
}
#endif

namespace tarrow::fuzz {

// Words that have broken readers before or sit at a limit: the ends of int,
// values beyond int and double, non-finite words, numbers glued to text, and
// side-file names of every kind the case folder holds (see the programs).
inline const std::vector<std::string>& NastyTokens() {
  static const std::vector<std::string> kTokens = {
      "-2147483648", "2147483647", "2147483648", "-2147483649", "99999999999999999999", "1000000000",
      "0", "-1", "1", "2", "3", "4", "7", "10", "-3", "0.5", "1.5", "2.5e-3", "1e308", "1e400", "-1e400",
      "1e-320", "nan", "NaN", "inf", "-inf", "Infinity", "0x1p3", "0.3x", "1e", "-", "+", ".", "=", "#",
      "x", "True", "False", "TRUE", "FALSE", "Null", "Replace", "Reflect", "StackUp", "SurfaceSync",
      "Pressure_In", "Pressure_Out", "DFlux", "EFlux", "Normal", "Conductive", "OpenCurrent",
      "SurfDurava", "Surf_I_Durava", "Legacy", "NodeBased", "Constant", "x.cir", "good.dat", "empty.dat",
      "words.dat", "dir.dat", "fifo.dat", "/dev/zero", "gone.dat", "good.txt", "gone.txt", "mapped.dat",
      "motion.dat", "\t", "\r", "\xff\xfe", ""};
  return kTokens;
}

class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : rng_(seed) {}

  std::size_t Below(std::size_t n) { return n ? static_cast<std::size_t>(rng_() % n) : 0; }
  bool OneIn(std::size_t n) { return Below(n) == 0; }

  const std::string& Token() { return NastyTokens()[Below(NastyTokens().size())]; }

  // The keyword, perhaps after a leading number (fluid lines start with the
  // component), then a run of tokens; sometimes a second keyword joins in.
  std::string Line(const std::string& keyword, const std::vector<std::string>& others) {
    std::string line;
    if (OneIn(3)) line = Token() + " ";
    line += keyword;
    const std::size_t n = Below(9);
    for (std::size_t i = 0; i < n; ++i) {
      line += OneIn(12) ? "" : " ";
      line += OneIn(10) && !others.empty() ? others[Below(others.size())] : Token();
    }
    return OneIn(4) ? Mutate(line) : line;
  }

  // Byte-level damage: a character dropped, doubled, replaced or inserted.
  std::string Mutate(std::string s) {
    static const char kBytes[] = {'#', ' ', '\t', '\r', '=', '-', '.', 'e', '0', '9', 'x', '\0', '\n'};
    const std::size_t edits = 1 + Below(3);
    for (std::size_t e = 0; e < edits; ++e) {
      const std::size_t at = Below(s.size() + 1);
      const char b = kBytes[Below(sizeof kBytes)];
      switch (Below(4)) {
        case 0:
          if (at < s.size()) s.erase(at, 1);
          break;
        case 1:
          if (at < s.size()) s.insert(at, 1, s[at]);
          break;
        case 2:
          if (at < s.size()) s[at] = b;
          break;
        default:
          s.insert(at, 1, b);
      }
    }
    return s;
  }

 private:
  std::mt19937_64 rng_;
};

// The seed and count of a run: "--seed N" and "--count N" override the
// defaults, so a failure can be replayed or a longer search run by hand.
struct FuzzArgs {
  std::uint64_t seed = 20261219;
  long count = 0;
};

inline FuzzArgs ParseFuzzArgs(int argc, char** argv, long defaultCount) {
  FuzzArgs a;
  a.count = defaultCount;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--seed") a.seed = std::stoull(argv[i + 1]);
    if (flag == "--count") a.count = std::stol(argv[i + 1]);
  }
  return a;
}

// Without the sanitizer's allocation limit, bound the address space so that
// an unchecked count ends in std::bad_alloc rather than swapping.
inline void LimitAddressSpace() {
#if !defined(__SANITIZE_ADDRESS__)
  const rlimit limit{rlim_t{4} << 30, rlim_t{4} << 30};
  setrlimit(RLIMIT_AS, &limit);
#endif
}

// An empty scratch directory of this process under the system's temporary one.
inline std::filesystem::path FreshDirectory(const std::string& prefix) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Prints an input that broke the rule, with its bytes visible.
inline void Report(const char* what, const std::vector<std::string>& lines, const std::string& log) {
  std::fprintf(stderr, "FUZZ FAILURE: %s\n--- input\n", what);
  for (const std::string& l : lines) {
    for (unsigned char c : l)
      if (c < 32 || c > 126)
        std::fprintf(stderr, "\\x%02x", c);
      else
        std::fputc(c, stderr);
    std::fputc('\n', stderr);
  }
  std::fprintf(stderr, "--- log\n%s\n", log.c_str());
}

}  // namespace tarrow::fuzz
