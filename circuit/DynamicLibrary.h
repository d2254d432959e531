// A shared library opened at run time and the addresses of its entry points.
#pragma once

#include <string>

namespace tarrow {

// The dynamic loader's calls, replaceable so that tests can see what is
// tried and what the loader answers.
struct Loader {
  void* (*open)(const char* file, int mode);
  void* (*symbol)(void* handle, const char* name);
  char* (*error)();
  int (*close)(void* handle);
};
const Loader& SystemLoader();

class DynamicLibrary {
 public:
  explicit DynamicLibrary(const Loader& loader = SystemLoader()) : loader_(loader) {}
  ~DynamicLibrary() { close(); }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Opens `path` with lazy binding, else its last component (after '/' or
  // '\') on the loader's search path. An empty last component is not tried:
  // the loader would hand back the program itself.
  void LoadInitial(const std::wstring& path);
  // Throws std::runtime_error "Library not loaded." or "Failed to load
  // function: <name>" with " Error: <loader text>" when the loader has one.
  void* getFunction(const std::string& name);
  bool isLoaded() const { return handle != nullptr; }
  void close();
  // Lets go of the handle without closing: the library stays loaded for the
  // life of the process.
  void keepLoaded() { handle = nullptr; }
  // The loader's most recent error text, which reading clears; null when none.
  const char* loaderError() const { return loader_.error(); }

  // The names the last LoadInitial tried, and the loader's text for the last
  // one that failed: what the log reports when the library does not open.
  const std::string& triedNames() const { return tried_; }
  const std::string& loadError() const { return loadError_; }

 private:
  void* handle = nullptr;
  Loader loader_;
  std::string tried_, loadError_;
};

// UTF-8 of a wide text whose characters are taken as UTF-16 code units
// (values above 0xFFFF as code points); unpaired surrogates become U+FFFD.
std::string Utf16UnitsToUtf8(const std::wstring& text);
// Code points of a UTF-8 text; a byte that starts no valid sequence becomes U+FFFD.
std::wstring Utf8ToWide(const std::string& text);

}  // namespace tarrow
