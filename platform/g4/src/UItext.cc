#include "UItext.hh"

#include <sstream>

namespace g4standin {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> SplitWords(const std::string& s) {
  std::istringstream is(s);
  std::vector<std::string> words;
  for (std::string w; is >> w;) words.push_back(w);
  return words;
}

std::vector<ParameterToken> TokenizeParameters(const std::string& list) {
  std::vector<ParameterToken> tokens;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
    if (i >= list.size()) break;
    const std::size_t begin = i;
    if (list[i] == '"') {
      const std::size_t close = list.find('"', i + 1);
      const std::size_t end = close == std::string::npos ? list.size() : close;
      tokens.push_back({list.substr(i + 1, end - i - 1), begin});
      i = end + 1;
    } else {
      while (i < list.size() && list[i] != ' ' && list[i] != '\t') ++i;
      tokens.push_back({list.substr(begin, i - begin), begin});
    }
  }
  return tokens;
}

}  // namespace g4standin
