// The user guide's keyword reference against the reader's keyword tables:
// a keyword added, renamed or dropped in the reader fails here until the
// guide says so too.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/CaseKeywords.h"

namespace {

using tarrow::KeywordTables;

const char* const kGuide = TD_USER_GUIDE;
const char* const kSection = "### Every keyword of `durava.call`";

// The first cell of every table row of the reference section: the keyword
// between backticks.
std::multiset<std::string> GuideKeywords(std::string& problems) {
  std::ifstream in(kGuide);
  std::multiset<std::string> keywords;
  if (!in) {
    problems += std::string(kGuide) + " does not open\n";
    return keywords;
  }
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#", 0) == 0) {
      if (inside && line.rfind("####", 0) != 0) break;  // the next section
      if (line == kSection) inside = true;
      continue;
    }
    if (!inside || line.rfind("| `", 0) != 0) continue;
    const std::size_t end = line.find('`', 3);
    if (end == std::string::npos) {
      problems += "a row without its closing backtick: " + line + "\n";
      continue;
    }
    keywords.insert(line.substr(3, end - 3));
  }
  return keywords;
}

std::set<std::string> ReaderKeywords() {
  std::set<std::string> keywords;
  for (const auto& e : KeywordTables::Chain()) keywords.insert(e.keyword);
  for (const auto& e : KeywordTables::Tail()) keywords.insert(e.keyword);
  for (const char* k : KeywordTables::OtherPasses()) keywords.insert(k);
  return keywords;
}

TEST(KeywordGuide, ListsEveryKeywordOfTheReaderOnceAndNoOther) {
  std::string problems;
  const std::multiset<std::string> guide = GuideKeywords(problems);
  const std::set<std::string> reader = ReaderKeywords();
  ASSERT_FALSE(guide.empty()) << problems << "no keyword rows under \"" << kSection << "\" in " << kGuide;
  for (const std::string& k : reader)
    if (!guide.count(k)) problems += "the reader's keyword \"" + k + "\" has no row in the guide\n";
  for (const std::string& k : std::set<std::string>(guide.begin(), guide.end())) {
    if (!reader.count(k)) problems += "the guide's row \"" + k + "\" is no keyword of the reader\n";
    if (guide.count(k) > 1) problems += "the guide lists \"" + k + "\" more than once\n";
  }
  EXPECT_EQ(problems, "");
}

}  // namespace
