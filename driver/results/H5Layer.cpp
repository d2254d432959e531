#include "driver/results/H5Layer.h"

#include <hdf5.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <thread>
#include <type_traits>

#include "core/Globals.h"

static_assert(std::is_same_v<hid_t, tarrow::results::H5Id>, "H5Id must be hid_t");

namespace tarrow::results {

// Seconds between the log lines of a writer waiting for a reader.
constexpr double kReaderWaitLogSeconds = 60.0;

H5Failure::H5Failure(std::string f, std::string o, std::string c, std::string d)
    : std::runtime_error("HDF5 result file " + f + (o.empty() ? "" : ", object " + o) + ": " + c +
                         " failed" + (d.empty() ? "" : ": " + d)),
      file(std::move(f)),
      object(std::move(o)),
      call(std::move(c)),
      detail(std::move(d)) {}

H5Handle& H5Handle::operator=(H5Handle&& o) noexcept {
  if (this != &o) {
    Release();
    id_ = o.id_;
    close_ = o.close_;
    o.id_ = -1;
  }
  return *this;
}

int H5Handle::Release() {
  int r = 0;
  if (id_ >= 0 && close_) r = close_(id_);
  id_ = -1;
  return r;
}

namespace {

// The library's own error printing is replaced by the messages of H5Failure.
void QuietLibrary() {
  static const bool quiet = [] {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    return true;
  }();
  (void)quiet;
}

struct StackInfo {
  std::string innermost;
  bool locked = false;
};

herr_t Visit(unsigned n, const H5E_error2_t* e, void* data) {
  auto* info = static_cast<StackInfo*>(data);
  if (n == 0) {
    char minor[128] = "";
    H5Eget_msg(e->min_num, nullptr, minor, sizeof minor);
    info->innermost = std::string(e->func_name ? e->func_name : "?") + ": " + (e->desc ? e->desc : "") +
                      (minor[0] ? std::string(" (") + minor + ")" : "");
  }
  if (e->min_num == H5E_CANTLOCKFILE || e->min_num == H5E_CANTLOCK) info->locked = true;
  return 0;
}

// Reads and clears the library's error stack.
StackInfo TakeStack() {
  StackInfo info;
  H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, Visit, &info);
  H5Eclear2(H5E_DEFAULT);
  return info;
}

[[noreturn]] void Fail(const std::string& file, const std::string& object, const char* call) {
  throw H5Failure(file, object, call, TakeStack().innermost);
}

template <class R>
R Checked(R r, const std::string& file, const std::string& object, const char* call) {
  if (r < 0) Fail(file, object, call);
  return r;
}

template <class T>
hid_t NativeType() {
  if constexpr (std::is_same_v<T, double>) return H5T_NATIVE_DOUBLE;
  else return H5T_NATIVE_INT;
}

// A little-endian copy of the native type: what the files store.
H5Handle FileType(hid_t native, const std::string& file, const std::string& object) {
  H5Handle t(Checked(H5Tcopy(native), file, object, "H5Tcopy"), H5Tclose);
  Checked(H5Tset_order(t.get(), H5T_ORDER_LE), file, object, "H5Tset_order");
  return t;
}

// A variable-length C string: stored so, and written from an array of
// pointers to the strings' characters.
H5Handle StringType(const std::string& file, const std::string& object) {
  H5Handle t(Checked(H5Tcopy(H5T_C_S1), file, object, "H5Tcopy"), H5Tclose);
  Checked(H5Tset_size(t.get(), H5T_VARIABLE), file, object, "H5Tset_size");
  return t;
}

// The type a row series of T stores.
template <class T>
H5Handle StoredType(const std::string& file, const std::string& object) {
  if constexpr (std::is_same_v<T, const char*>) return StringType(file, object);
  else return FileType(NativeType<T>(), file, object);
}

H5Handle CreationList(int rank, const hsize_t* chunk, int deflate, const std::string& file,
                      const std::string& object) {
  if (!DeflateLevelValid(deflate))
    throw H5Failure(file, object, "H5Pset_deflate", "deflate level " + std::to_string(deflate) + " is outside 0-9");
  H5Handle p(Checked(H5Pcreate(H5P_DATASET_CREATE), file, object, "H5Pcreate"), H5Pclose);
  Checked(H5Pset_deflate(p.get(), static_cast<unsigned>(deflate)), file, object, "H5Pset_deflate");
  Checked(H5Pset_layout(p.get(), H5D_CHUNKED), file, object, "H5Pset_layout");
  Checked(H5Pset_chunk(p.get(), rank, chunk), file, object, "H5Pset_chunk");
  return p;
}

// Whether a row of n values may go to row series `set` as its raw chunk: one
// row per chunk, and a deflate filter of level 0 as the only filter. That
// filter would just wrap the row in stored blocks, copied twice and
// checksummed for nothing; the chunk is instead marked as not passed through
// it, as the library itself marks a chunk an optional filter declined, and
// every reader takes it as it stands. The stored bytes are the memory's where
// the host is little-endian like the file types.
template <class T>
bool RawRowChunk(hid_t set, std::uint64_t n, const std::string& file, const std::string& object) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    H5Handle list(Checked(H5Dget_create_plist(set), file, object, "H5Dget_create_plist"), H5Pclose);
    if (H5Pget_layout(list.get()) != H5D_CHUNKED || H5Pget_nfilters(list.get()) != 1) return false;
    hsize_t chunk[2] = {0, 0};
    if (H5Pget_chunk(list.get(), 2, chunk) != 2 || chunk[0] != 1 || chunk[1] != n) return false;
    unsigned flags = 0, level = 1;
    std::size_t values = 1;
    const H5Z_filter_t id = H5Pget_filter2(list.get(), 0, &flags, &values, &level, 0, nullptr, nullptr);
    return id == H5Z_FILTER_DEFLATE && values >= 1 && level == 0 && (flags & H5Z_FLAG_OPTIONAL) != 0;
  }
}

// Row `row` of a row series whose extent already holds it.
template <class T>
void WriteRow(hid_t set, hsize_t row, const T* data, std::uint64_t n, const std::string& file,
              const std::string& object) {
  if constexpr (!std::is_same_v<T, const char*>) {
    if (RawRowChunk<T>(set, n, file, object)) {
      const hsize_t offset[2] = {row, 0};
      Checked(H5Dwrite_chunk(set, H5P_DEFAULT, 1u, offset, n * sizeof(T), data), file, object, "H5Dwrite_chunk");
      return;
    }
  }
  H5Handle space(Checked(H5Dget_space(set), file, object, "H5Dget_space"), H5Sclose);
  const hsize_t start[2] = {row, 0}, count[2] = {1, n};
  Checked(H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr), file, object,
          "H5Sselect_hyperslab");
  H5Handle memory(Checked(H5Screate_simple(2, count, nullptr), file, object, "H5Screate_simple"), H5Sclose);
  if constexpr (std::is_same_v<T, const char*>) {
    // Variable-length rows pass through the library's heap, never as a raw chunk.
    H5Handle type(Checked(H5Dget_type(set), file, object, "H5Dget_type"), H5Tclose);
    Checked(H5Dwrite(set, type.get(), memory.get(), space.get(), H5P_DEFAULT, data), file, object, "H5Dwrite");
  } else {
    Checked(H5Dwrite(set, NativeType<T>(), memory.get(), space.get(), H5P_DEFAULT, data), file, object, "H5Dwrite");
  }
}

void CloseChecked(H5Handle& h, const std::string& file, const std::string& object, const char* call) {
  if (h.Release() < 0) Fail(file, object, call);
}

// Runs `attempt` until it succeeds or fails for a reason other than a reader's
// lock; a lock makes the writer wait, logging once a minute.
H5Handle OpenWaiting(const std::string& path, const char* call, hid_t (*attempt)(const std::string&, hid_t),
                     hid_t arg) {
  QuietLibrary();
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastLog{};
  bool logged = false;
  auto pause = std::chrono::milliseconds(20);
  for (;;) {
    hid_t id = attempt(path, arg);
    if (id >= 0) return H5Handle(id, H5Fclose);
    StackInfo info = TakeStack();
    if (!info.locked) throw H5Failure(path, "", call, info.innermost);
    const auto now = Clock::now();
    if (!logged || std::chrono::duration<double>(now - lastLog).count() >= kReaderWaitLogSeconds) {
      *kGCout << "Result file " << path << " is held by a reader; the writer waits until it is free" << std::endl;
      lastLog = now;
      logged = true;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(500));
  }
}

hid_t CreateAttempt(const std::string& path, hid_t access) {
  return H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
}

hid_t OpenAttempt(const std::string& path, hid_t) { return H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT); }

void RequireUsable(const std::string& path) {
  const std::string problem = ResultPathProblem(path);
  if (!problem.empty()) throw H5Failure(path, "", "open", problem);
}

}  // namespace

std::string ResultPathProblem(const std::string& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(st)) return "";
  if (!std::filesystem::is_regular_file(st)) return "the path exists and is not a regular file";
  if (::access(path.c_str(), W_OK) != 0) return "the file is not writable";
  return "";
}

H5File H5File::OpenResult(const std::string& path, bool& made, Format format) {
  RequireUsable(path);
  if (made) return Open(path);
  QuietLibrary();
  H5Handle access;
  hid_t fapl = H5P_DEFAULT;
  if (format == Format::Latest) {
    access = H5Handle(Checked(H5Pcreate(H5P_FILE_ACCESS), path, "", "H5Pcreate"), H5Pclose);
    Checked(H5Pset_libver_bounds(access.get(), H5F_LIBVER_LATEST, H5F_LIBVER_LATEST), path, "",
            "H5Pset_libver_bounds");
    fapl = access.get();
  }
  H5File f(path, OpenWaiting(path, "H5Fcreate", CreateAttempt, fapl));
  made = true;
  return f;
}

H5File H5File::Open(const std::string& path) {
  RequireUsable(path);
  return H5File(path, OpenWaiting(path, "H5Fopen", OpenAttempt, H5P_DEFAULT));
}

void H5File::Close() { CloseChecked(file_, path_, "", "H5Fclose"); }

bool H5File::Exists(const std::string& link) const {
  const htri_t r = H5Lexists(id(), link.c_str(), H5P_DEFAULT);
  if (r < 0) Fail(path_, link, "H5Lexists");
  return r > 0;
}

void H5File::CreateGroup(const std::string& group) {
  H5Handle g(Checked(H5Gcreate1(id(), group.c_str(), 0), path_, group, "H5Gcreate1"), H5Gclose);
  CloseChecked(g, path_, group, "H5Gclose");
}

bool H5File::EnsureGroup(const std::string& group) {
  if (Exists(group)) return false;
  CreateGroup(group);
  return true;
}

void H5File::Flush() { Checked(H5Fflush(id(), H5F_SCOPE_GLOBAL), path_, "", "H5Fflush"); }

template <class T>
void H5File::Table(const std::string& path, const T* data, std::vector<std::uint64_t> dims, int deflate) {
  std::uint64_t total = 1;
  for (auto d : dims) total *= d;
  if (total == 0) return;
  const int rank = static_cast<int>(dims.size());
  const hsize_t* hd = reinterpret_cast<const hsize_t*>(dims.data());
  static_assert(sizeof(hsize_t) == sizeof(std::uint64_t));
  H5Handle space(Checked(H5Screate_simple(rank, hd, nullptr), path_, path, "H5Screate_simple"), H5Sclose);
  H5Handle type = FileType(NativeType<T>(), path_, path);
  H5Handle list = CreationList(rank, hd, deflate, path_, path);
  H5Handle set(Checked(H5Dcreate2(id(), path.c_str(), type.get(), space.get(), H5P_DEFAULT, list.get(), H5P_DEFAULT),
                       path_, path, "H5Dcreate2"),
               H5Dclose);
  Checked(H5Dwrite(set.get(), NativeType<T>(), H5S_ALL, H5S_ALL, H5P_DEFAULT, data), path_, path, "H5Dwrite");
  CloseChecked(set, path_, path, "H5Dclose");
}

template <class T>
void H5File::Init(const std::string& path, const T* row, std::uint64_t n, int deflate) {
  if (n == 0) return;
  const hsize_t dims[2] = {1, n}, maxDims[2] = {H5S_UNLIMITED, n};
  H5Handle space(Checked(H5Screate_simple(2, dims, maxDims), path_, path, "H5Screate_simple"), H5Sclose);
  H5Handle type = StoredType<T>(path_, path);
  H5Handle list = CreationList(2, dims, deflate, path_, path);
  H5Handle set(Checked(H5Dcreate2(id(), path.c_str(), type.get(), space.get(), H5P_DEFAULT, list.get(), H5P_DEFAULT),
                       path_, path, "H5Dcreate2"),
               H5Dclose);
  WriteRow(set.get(), 0, row, n, path_, path);
  CloseChecked(set, path_, path, "H5Dclose");
}

template <class T>
void H5File::Step(const std::string& path, const T* row, std::uint64_t n) {
  if (n == 0) return;
  H5Handle set(Checked(H5Dopen2(id(), path.c_str(), H5P_DEFAULT), path_, path, "H5Dopen2"), H5Dclose);
  hsize_t dims[2] = {0, 0};
  {
    H5Handle old(Checked(H5Dget_space(set.get()), path_, path, "H5Dget_space"), H5Sclose);
    if (H5Sget_simple_extent_ndims(old.get()) != 2) throw H5Failure(path_, path, "H5Sget_simple_extent_ndims", "not a row series");
    Checked(H5Sget_simple_extent_dims(old.get(), dims, nullptr), path_, path, "H5Sget_simple_extent_dims");
  }
  if (dims[1] != n)
    throw H5Failure(path_, path, "H5Dset_extent",
                    "the series has " + std::to_string(dims[1]) + " columns, the row " + std::to_string(n));
  const hsize_t grown[2] = {dims[0] + 1, dims[1]};
  Checked(H5Dset_extent(set.get(), grown), path_, path, "H5Dset_extent");
  WriteRow(set.get(), dims[0], row, n, path_, path);
  CloseChecked(set, path_, path, "H5Dclose");
}

void H5File::WriteTable(const std::string& p, const double* d, std::vector<std::uint64_t> dims, int z) {
  Table(p, d, std::move(dims), z);
}
void H5File::WriteTable(const std::string& p, const int* d, std::vector<std::uint64_t> dims, int z) {
  Table(p, d, std::move(dims), z);
}
void H5File::InitRow(const std::string& p, const double* r, std::uint64_t n, int z) { Init(p, r, n, z); }
void H5File::InitRow(const std::string& p, const int* r, std::uint64_t n, int z) { Init(p, r, n, z); }
void H5File::StepRow(const std::string& p, const double* r, std::uint64_t n) { Step(p, r, n); }
void H5File::StepRow(const std::string& p, const int* r, std::uint64_t n) { Step(p, r, n); }
void H5File::InitRow(const std::string& p, const char* const* r, std::uint64_t n, int z) { Init(p, r, n, z); }
void H5File::StepRow(const std::string& p, const char* const* r, std::uint64_t n) { Step(p, r, n); }

namespace {

std::vector<const char*> Characters(const std::string* row, std::uint64_t n) {
  std::vector<const char*> text(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = row[i].c_str();
  return text;
}

}  // namespace

void H5File::InitRow(const std::string& p, const std::string* r, std::uint64_t n, int z) {
  InitRow(p, Characters(r, n).data(), n, z);
}
void H5File::StepRow(const std::string& p, const std::string* r, std::uint64_t n) {
  StepRow(p, Characters(r, n).data(), n);
}

void H5File::InitTime(const std::string& path, double t, int deflate) {
  const hsize_t dims[1] = {1}, maxDims[1] = {H5S_UNLIMITED};
  H5Handle space(Checked(H5Screate_simple(1, dims, maxDims), path_, path, "H5Screate_simple"), H5Sclose);
  H5Handle type = FileType(H5T_NATIVE_DOUBLE, path_, path);
  H5Handle list = CreationList(1, dims, deflate, path_, path);
  H5Handle set(Checked(H5Dcreate2(id(), path.c_str(), type.get(), space.get(), H5P_DEFAULT, list.get(), H5P_DEFAULT),
                       path_, path, "H5Dcreate2"),
               H5Dclose);
  Checked(H5Dwrite(set.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &t), path_, path, "H5Dwrite");
  CloseChecked(set, path_, path, "H5Dclose");
}

void H5File::StepTime(const std::string& path, double t) {
  H5Handle set(Checked(H5Dopen2(id(), path.c_str(), H5P_DEFAULT), path_, path, "H5Dopen2"), H5Dclose);
  hsize_t r = 0;
  {
    H5Handle old(Checked(H5Dget_space(set.get()), path_, path, "H5Dget_space"), H5Sclose);
    if (H5Sget_simple_extent_ndims(old.get()) != 1) throw H5Failure(path_, path, "H5Sget_simple_extent_ndims", "not a time series");
    Checked(H5Sget_simple_extent_dims(old.get(), &r, nullptr), path_, path, "H5Sget_simple_extent_dims");
  }
  const hsize_t grown = r + 1, one = 1;
  Checked(H5Dset_extent(set.get(), &grown), path_, path, "H5Dset_extent");
  H5Handle space(Checked(H5Dget_space(set.get()), path_, path, "H5Dget_space"), H5Sclose);
  Checked(H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, &r, nullptr, &one, nullptr), path_, path,
          "H5Sselect_hyperslab");
  H5Handle memory(Checked(H5Screate_simple(1, &one, nullptr), path_, path, "H5Screate_simple"), H5Sclose);
  Checked(H5Dwrite(set.get(), H5T_NATIVE_DOUBLE, memory.get(), space.get(), H5P_DEFAULT, &t), path_, path, "H5Dwrite");
  CloseChecked(set, path_, path, "H5Dclose");
}

namespace {

void FlagAt(hid_t location, const std::string& file, int value, const std::string& name, int deflate) {
  const hsize_t one = 1;
  H5Handle space(Checked(H5Screate_simple(1, &one, nullptr), file, name, "H5Screate_simple"), H5Sclose);
  H5Handle type = FileType(H5T_NATIVE_INT, file, name);
  H5Handle list = CreationList(1, &one, deflate, file, name);
  H5Handle set(Checked(H5Dcreate2(location, name.c_str(), type.get(), space.get(), H5P_DEFAULT, list.get(), H5P_DEFAULT),
                       file, name, "H5Dcreate2"),
               H5Dclose);
  Checked(H5Dwrite(set.get(), H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value), file, name, "H5Dwrite");
  CloseChecked(set, file, name, "H5Dclose");
}

}  // namespace

namespace {

template <class T>
std::uint64_t Width(const H5File& f, const std::string& path, int n, const std::vector<T>& row) {
  if (n < 0 || static_cast<std::size_t>(n) > row.size())
    throw H5Failure(f.path(), path, "row write",
                    "the row holds " + std::to_string(row.size()) + " values, " + std::to_string(n) + " were asked for");
  return static_cast<std::uint64_t>(n);
}

}  // namespace

void HDF5InitWrite(H5File& f, const std::string& path, int n, const std::vector<double>& row, int deflate) {
  f.InitRow(path, row.data(), Width(f, path, n, row), deflate);
}
void HDF5StepWrite(H5File& f, const std::string& path, int n, const std::vector<double>& row) {
  f.StepRow(path, row.data(), Width(f, path, n, row));
}
void HDF5InitWriteInt(H5File& f, const std::string& path, int n, const std::vector<int>& row, int deflate) {
  f.InitRow(path, row.data(), Width(f, path, n, row), deflate);
}
void HDF5StepWriteInt(H5File& f, const std::string& path, int n, const std::vector<int>& row) {
  f.StepRow(path, row.data(), Width(f, path, n, row));
}
void HDF5InitWriteString(H5File& f, const std::string& path, int n, const std::vector<std::string>& row,
                         int deflate) {
  f.InitRow(path, row.data(), Width(f, path, n, row), deflate);
}
void HDF5StepWriteString(H5File& f, const std::string& path, int n, const std::vector<std::string>& row) {
  f.StepRow(path, row.data(), Width(f, path, n, row));
}

void IndexFlagSet(H5File& file, int value, const std::string& name, int deflate) {
  FlagAt(file.id(), file.path(), value, name, deflate);
}

void IndexFlagSet2(int value, std::string name, H5Id location, int deflate) {
  QuietLibrary();
  FlagAt(location, "", value, name, deflate);
}

}  // namespace tarrow::results
