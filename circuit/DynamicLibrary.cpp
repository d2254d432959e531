#include "circuit/DynamicLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

#include "circuit/EngineAllocations.h"

namespace tarrow {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void* Open(const char* file, int mode) { return ::dlopen(file, mode); }
void* Symbol(void* handle, const char* name) { return ::dlsym(handle, name); }
char* Error() { return ::dlerror(); }
int Close(void* handle) { return ::dlclose(handle); }

}  // namespace

const Loader& SystemLoader() {
  static const Loader loader{Open, Symbol, Error, Close};
  return loader;
}

std::string Utf16UnitsToUtf8(const std::wstring& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<char32_t>(text[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
      const auto low = static_cast<char32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
    AppendUtf8(out, surrogate || u > 0x10FFFF ? char32_t{0xFFFD} : u);
  }
  return out;
}

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0;
    for (int k = 1; ok && k <= extra; ++k) {
      const std::size_t at = i + static_cast<std::size_t>(k);
      ok = at < n && (s[at] & 0xC0) == 0x80;
      if (ok) c = (c << 6) | (s[at] & 0x3F);
    }
    static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}


void DynamicLibrary::LoadInitial(const std::wstring& path) {
  // What the library's own initialisers allocate is the library's.
  engine::EngineAllocations own;
  close();
  tried_.clear();
  loadError_.clear();
  const auto attempt = [&](const std::wstring& name) {
    const std::string file = Utf16UnitsToUtf8(name);
    tried_ += (tried_.empty() ? "\"" : ", \"") + file + "\"";
    handle = loader_.open(file.c_str(), RTLD_LAZY);
    if (!handle) {
      const char* why = loader_.error();
      loadError_ = why ? why : "";
    }
  };
  attempt(path);
  if (handle) return;
  const auto slash = path.find_last_of(L"/\\");
  const std::wstring last = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (!last.empty()) attempt(last);
}

void* DynamicLibrary::getFunction(const std::string& name) {
  if (!handle) throw std::runtime_error("Library not loaded.");
  loader_.error();  // so that the text read below is this look-up's
  void* address = loader_.symbol(handle, name.c_str());
  if (address) return address;
  std::string message = "Failed to load function: " + name;
  if (const char* why = loader_.error()) message += std::string(" Error: ") + why;
  throw std::runtime_error(message);
}

void DynamicLibrary::close() {
  if (!handle) return;
  engine::EngineAllocations own;
  loader_.close(handle);
  handle = nullptr;
}

}  // namespace tarrow
