// The one HDF5 layer of the result files of every subsystem: checked calls
// (a failure throws H5Failure naming file, object, call and the library's
// innermost error), identifiers closed on every path, the create-or-open rule
// of a run's result files, and the dataset conventions (row series of one row
// per output, of numbers or of variable-length strings; 1-D time series,
// static tables, "Flag" datasets). HDF5's own header stays in the source file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarrow::results {

using H5Id = std::int64_t;  // an HDF5 identifier (hid_t)

class H5Failure : public std::runtime_error {
 public:
  H5Failure(std::string file, std::string object, std::string call, std::string detail);
  const std::string file, object, call, detail;
};

// Owns one identifier and closes it with the function that fits its kind.
class H5Handle {
 public:
  H5Handle() = default;
  H5Handle(H5Id id, int (*close)(H5Id)) : id_(id), close_(close) {}
  H5Handle(H5Handle&& o) noexcept : id_(o.id_), close_(o.close_) { o.id_ = -1; }
  H5Handle& operator=(H5Handle&& o) noexcept;
  H5Handle(const H5Handle&) = delete;
  H5Handle& operator=(const H5Handle&) = delete;
  ~H5Handle() { Release(); }
  H5Id get() const { return id_; }
  // Closes now; returns the close function's result (negative on failure).
  int Release();

 private:
  H5Id id_ = -1;
  int (*close_)(H5Id) = nullptr;
};

class H5File {
 public:
  enum class Format { Default, Latest };

  // The open rule of every writer: the run's first write to a file creates it
  // (truncating one left by an earlier run) and sets `made`; later writes open
  // it read-write. An open refused because a reader holds the file waits and
  // retries (one log line per minute) until the file is free.
  static H5File OpenResult(const std::string& path, bool& made, Format format);
  // Read-write open of an existing file, with the same waiting.
  static H5File Open(const std::string& path);

  H5File(H5File&&) = default;
  ~H5File() = default;  // an unchecked close on error paths only
  // The checked close every writer ends with.
  void Close();

  H5Id id() const { return file_.get(); }
  const std::string& path() const { return path_; }

  bool Exists(const std::string& link) const;
  void CreateGroup(const std::string& group);
  // Creates the group when it is missing; true when it was created here.
  bool EnsureGroup(const std::string& group);
  void Flush();

  // Static tables, written whole: dims {n} or {rows, cols}; chunk = dims.
  // Tables of no values are not created.
  void WriteTable(const std::string& path, const double* data, std::vector<std::uint64_t> dims, int deflate);
  void WriteTable(const std::string& path, const int* data, std::vector<std::uint64_t> dims, int deflate);

  // Row series [outputs, n]: Init creates it with its first row, Step adds one
  // row at the end (n must equal the series' width). n = 0 creates nothing.
  void InitRow(const std::string& path, const double* row, std::uint64_t n, int deflate);
  void InitRow(const std::string& path, const int* row, std::uint64_t n, int deflate);
  void StepRow(const std::string& path, const double* row, std::uint64_t n);
  void StepRow(const std::string& path, const int* row, std::uint64_t n);
  // Strings are stored as variable-length C strings (NUL-terminated).
  void InitRow(const std::string& path, const char* const* row, std::uint64_t n, int deflate);
  void StepRow(const std::string& path, const char* const* row, std::uint64_t n);
  void InitRow(const std::string& path, const std::string* row, std::uint64_t n, int deflate);
  void StepRow(const std::string& path, const std::string* row, std::uint64_t n);

  // 1-D time series [outputs].
  void InitTime(const std::string& path, double t, int deflate);
  void StepTime(const std::string& path, double t);

 private:
  H5File(std::string path, H5Handle file) : path_(std::move(path)), file_(std::move(file)) {}
  template <class T>
  void Table(const std::string& path, const T* data, std::vector<std::uint64_t> dims, int deflate);
  template <class T>
  void Init(const std::string& path, const T* row, std::uint64_t n, int deflate);
  template <class T>
  void Step(const std::string& path, const T* row, std::uint64_t n);

  std::string path_;
  H5Handle file_;
};

// The dataset helpers of every writer, on the file the writer holds open (the
// serial file or the rank's own): Init creates a row series with its first
// row, Step adds one row. n must not exceed the row's length.
void HDF5InitWrite(H5File& file, const std::string& path, int n, const std::vector<double>& row, int deflate);
void HDF5StepWrite(H5File& file, const std::string& path, int n, const std::vector<double>& row);
void HDF5InitWriteInt(H5File& file, const std::string& path, int n, const std::vector<int>& row, int deflate);
void HDF5StepWriteInt(H5File& file, const std::string& path, int n, const std::vector<int>& row);
void HDF5InitWriteString(H5File& file, const std::string& path, int n, const std::vector<std::string>& row,
                         int deflate);
void HDF5StepWriteString(H5File& file, const std::string& path, int n, const std::vector<std::string>& row);

// A "Flag" dataset: [1], fixed, little-endian int, holding `value`.
void IndexFlagSet(H5File& file, int value, const std::string& name, int deflate);
// The same at a caller's location (file or group identifier).
void IndexFlagSet2(int value, std::string name, H5Id location, int deflate);

// Whether `level` is a deflate level HDF5 takes (0 to 9).
inline bool DeflateLevelValid(int level) { return level >= 0 && level <= 9; }

// A result path that exists but is not a regular writable file; "" when the
// path is usable (absent or a writable regular file).
std::string ResultPathProblem(const std::string& path);

}  // namespace tarrow::results
