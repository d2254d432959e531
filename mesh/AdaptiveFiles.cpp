// Mesh file text of the remeshing operations and the all-or-nothing writer.
#include "mesh/AdaptiveFiles.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>


namespace tarrow::mesh {

namespace {

void AppendInt(std::string& out, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

const char* TypeCode(std::size_t nodes) {
  switch (nodes) {
    case 8: return " 808 ";
    case 6: return " 706 ";
    case 4: return " 504 ";
    default: return nullptr;
  }
}

struct Partial {
  std::string target, partial;
};

void RemoveAll(const std::vector<Partial>& written) {
  for (const Partial& p : written) std::remove(p.partial.c_str());
}

bool WriteOne(const FileText& file, const std::string& partial, std::string& error) {
  std::FILE* f = std::fopen(partial.c_str(), "wb");
  if (!f) {
    error = "could not write " + file.first + ": " + std::strerror(errno);
    return false;
  }
  const std::string& text = file.second;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int saved = ok ? 0 : errno;
  if (std::fflush(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) error = "could not write " + file.first + ": " + std::strerror(saved ? saved : EIO);
  return ok;
}

}  // namespace

void AppendElementLines(std::string& out, const std::vector<std::vector<int>>& elements,
                        const std::vector<int>* renumber) {
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const std::vector<int>& row = elements[e];
    const char* code = row.empty() ? nullptr : TypeCode(row.size() - 1);
    if (!code) continue;
    out += "  ";
    AppendInt(out, static_cast<long long>(e) + 1);
    out += ' ';
    AppendInt(out, static_cast<long long>(row.back()) + 1);
    out += code;
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
      if (k) out += ' ';
      const int node = renumber ? (*renumber)[static_cast<std::size_t>(row[k])] : row[k];
      AppendInt(out, static_cast<long long>(node) + 1);
    }
    out += '\n';
  }
}

void AppendNodeLine(std::string& out, std::size_t number, const std::array<double, 3>& x) {
  char buf[128];
  const int n = std::snprintf(buf, sizeof buf, "%10zu -1    %.16e    %.16e    %.16e\n", number, x[0], x[1], x[2]);
  out.append(buf, static_cast<std::size_t>(n));
}

bool WriteFilesTogether(const std::vector<FileText>& files, std::string& error) {
  std::vector<Partial> written;
  written.reserve(files.size());
  for (const FileText& file : files) {
    const Partial p{file.first, file.first + ".partial"};
    if (!WriteOne(file, p.partial, error)) {
      std::remove(p.partial.c_str());
      RemoveAll(written);
      return false;
    }
    written.push_back(p);
  }
  for (std::size_t i = 0; i < written.size(); ++i) {
    std::error_code ec;
    std::filesystem::rename(written[i].partial, written[i].target, ec);
    if (ec) {
      error = "could not replace " + written[i].target + ": " + ec.message();
      RemoveAll(std::vector<Partial>(written.begin() + static_cast<std::ptrdiff_t>(i), written.end()));
      return false;
    }
  }
  return true;
}

}  // namespace tarrow::mesh
