#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CaseLine.h"
#include "core/CaseTokens.h"

namespace tarrow {
namespace {

// Each line is read as: skip one word, an int, a double, a word, an int.
TEST(CaseTokens, MissingKeepsBadZeroesAndEnds) {
  struct Row {
    const char* line;
    int i;
    double d;
    const char* w;
    int j;
  };
  const Row rows[] = {
      {"K 4 2.5 name 7", 4, 2.5, "name", 7},
      {"K", -1, -1.0, "old", -1},              // all missing: old values stay
      {"K 4", 4, -1.0, "old", -1},             // line ends early
      {"K x 2.5 name 7", 0, -1.0, "old", -1},  // not a number: 0, line ends
      {"K 4 abc name 7", 4, 0.0, "old", -1},
      {"K 10.5 name", 10, 0.5, "name", -1},    // an int stops at the point
      {"K 3 1e-3x word 2", 3, 1e-3, "x", 0},   // word takes what follows
      {"K\t5   6e2 \t w 8", 5, 600.0, "w", 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    int i = -1, j = -1;
    double d = -1.0;
    std::string w = "old";
    CaseTokens t(r.line);
    t.Skip(1);
    t.Int(i);
    t.Double(d);
    t.Word(w);
    t.Int(j);
    EXPECT_EQ(i, r.i);
    EXPECT_DOUBLE_EQ(d, r.d);
    EXPECT_EQ(w, r.w);
    EXPECT_EQ(j, r.j);
  }
}

TEST(CaseTokens, ListsStopAtFirstNonValue) {
  struct Row {
    const char* line;
    std::vector<int> ints;
  };
  const Row rows[] = {
      {"Intervals = 100 200 300", {100, 200, 300}},
      {"Intervals = 10.5 20", {10}},
      {"Intervals = 1 two 3", {1}},
      {"Intervals =", {}},
      {"Intervals=100", {}},  // keyword and "=" glued: the number is skipped as a word
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    std::vector<int> got;
    CaseTokens(r.line).Skip(2).List<int>([&](int v) { got.push_back(v); });
    EXPECT_EQ(got, r.ints);
  }
}

TEST(CaseLine, CommentOnlyInFirstThreeColumns) {
  struct Row {
    const char* line;
    bool comment;
  };
  const Row rows[] = {
      {"#Tolerance = 1", true}, {" #x", true}, {"  #", true}, {"ab#", true},
      {"abc# Tolerance", false}, {"", false}, {"#", true},   {"Tolerance = 1 # note", false},
  };
  for (const Row& r : rows) EXPECT_EQ(IsCaseComment(r.line), r.comment) << r.line;
}

TEST(CaseLine, TrailingCarriageReturnIsDropped) {
  struct Row {
    std::string in, out;
  };
  const Row rows[] = {{"a b.dat\r", "a b.dat"}, {"a\r\r", "a"}, {"\r", ""}, {"a\rb", "a\rb"}};
  for (Row r : rows) {
    StripLineEnd(r.in);
    EXPECT_EQ(r.in, r.out);
  }
}

}  // namespace
}  // namespace tarrow
