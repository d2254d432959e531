#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CaseLine.h"
#include "core/CaseTokens.h"
#include "core/CaseWords.h"

namespace tarrow {
namespace {

// Each line is read as: skip one word, an int, a double, a word, an int. A
// word that is not wholly a number of its kind gives 0, ends the line and is
// the fault the line's reader names.
TEST(CaseTokens, MissingKeepsBadZeroesEndsAndIsNamed) {
  struct Row {
    const char* line;
    int i;
    double d;
    const char* w;
    int j;
    const char* fault;  // "" when every word read was a number
  };
  const Row rows[] = {
      {"K 4 2.5 name 7", 4, 2.5, "name", 7, ""},
      {"K", -1, -1.0, "old", -1, ""},              // all missing: old values stay
      {"K 4", 4, -1.0, "old", -1, ""},             // line ends early
      {"K x 2.5 name 7", 0, -1.0, "old", -1, "x"},  // not a number: 0, line ends
      {"K 4 abc name 7", 4, 0.0, "old", -1, "abc"},
      {"K 10.5 name", 0, -1.0, "old", -1, "10.5"},  // not an integer
      {"K 3 1e-3x word 2", 3, 0.0, "old", -1, "1e-3x"},
      {"K 3 1OO.0", 3, 0.0, "old", -1, "1OO.0"},    // letter O for zero
      {"K 3 2e-6,", 3, 0.0, "old", -1, "2e-6,"},
      {"K 3 nan", 3, 0.0, "old", -1, "nan"},
      {"K 3 inf", 3, 0.0, "old", -1, "inf"},
      {"K 3 1e400", 3, 0.0, "old", -1, "1e400"},
      {"K 2147483648", 0, -1.0, "old", -1, "2147483648"},
      {"K abc", 0, -1.0, "old", -1, "abc"},         // MaxIter = abc was read as 0
      {"K\t5   6e2 \t w 8", 5, 600.0, "w", 8, ""},
      {"K -2147483648 +1.5e-3 w -8", -2147483647 - 1, 1.5e-3, "w", -8, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    int i = -1, j = -1;
    double d = -1.0;
    std::string w = "old";
    NumberFaultScope scope;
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
    EXPECT_EQ(scope.fault ? scope.fault->word : std::string(), r.fault);
  }
}

TEST(CaseTokens, ListsStopAtFirstNonValueAndNameIt) {
  struct Row {
    const char* line;
    std::vector<int> ints;
    const char* fault;
  };
  const Row rows[] = {
      {"Intervals = 100 200 300", {100, 200, 300}, ""},
      {"Intervals = 10.5 20", {}, "10.5"},
      {"Intervals = 1 two 3", {1}, "two"},
      {"Intervals =", {}, ""},
      {"Intervals=100", {}, ""},  // keyword and "=" glued: the number is skipped as a word
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    std::vector<int> got;
    NumberFaultScope scope;
    CaseTokens(r.line).Skip(2).List<int>([&](int v) { got.push_back(v); });
    EXPECT_EQ(got, r.ints);
    EXPECT_EQ(scope.fault ? scope.fault->word : std::string(), r.fault);
  }
}

TEST(CaseWords, ValueWordIsWholeOrNamed) {
  struct Row {
    const char* word;
    double value;
    bool fault;
  };
  const Row rows[] = {{"100.0", 100.0, false}, {"", 7.0, false}, {"1OO.0", 0.0, true},
                      {"100.0V", 0.0, true},   {"-nan", 0.0, true}, {"1e308", 1e308, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    NumberFaultScope scope;
    EXPECT_EQ(WordValue(std::string(r.word), 7.0), r.value);
    EXPECT_EQ(scope.fault.has_value(), r.fault);
  }
}

// Scopes nest: a fault belongs to the innermost one alive.
TEST(CaseTokens, FaultGoesToInnermostScope) {
  NumberFaultScope outer;
  {
    NumberFaultScope inner;
    WordValue(std::string("x1"), 0.0);
    EXPECT_TRUE(inner.fault.has_value());
  }
  EXPECT_FALSE(outer.fault.has_value());
  WordValue(std::string("y"), 0.0);
  ASSERT_TRUE(outer.fault.has_value());
  EXPECT_EQ(outer.Problem(), "the word \"y\" is not a finite number");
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
