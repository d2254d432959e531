// Reading result files back through the HDF5 C API, for the writer tests.
#pragma once

#include <hdf5.h>

#include <set>
#include <string>
#include <vector>

namespace tarrow::driver::testing {

struct H5Read {
  hid_t file = -1;
  explicit H5Read(const std::string& path) { file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT); }
  ~H5Read() {
    if (file >= 0) H5Fclose(file);
  }
  bool Has(const std::string& p) const { return H5Lexists(file, p.c_str(), H5P_DEFAULT) > 0; }
  std::vector<hsize_t> Dims(const std::string& p) const {
    hid_t d = H5Dopen2(file, p.c_str(), H5P_DEFAULT);
    hid_t s = H5Dget_space(d);
    std::vector<hsize_t> dims(static_cast<std::size_t>(H5Sget_simple_extent_ndims(s)));
    H5Sget_simple_extent_dims(s, dims.data(), nullptr);
    H5Sclose(s);
    H5Dclose(d);
    return dims;
  }
  std::vector<hsize_t> Chunk(const std::string& p) const {
    hid_t d = H5Dopen2(file, p.c_str(), H5P_DEFAULT);
    hid_t c = H5Dget_create_plist(d);
    std::vector<hsize_t> chunk(4);
    int n = H5Pget_chunk(c, 4, chunk.data());
    chunk.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    H5Pclose(c);
    H5Dclose(d);
    return chunk;
  }
  // The deflate level, or -1 without the filter.
  int Deflate(const std::string& p) const {
    hid_t d = H5Dopen2(file, p.c_str(), H5P_DEFAULT);
    hid_t c = H5Dget_create_plist(d);
    unsigned flags = 0, values[4] = {0, 0, 0, 0};
    size_t n = 4;
    int level = -1;
    if (H5Pget_filter_by_id2(c, H5Z_FILTER_DEFLATE, &flags, &n, values, 0, nullptr, nullptr) >= 0)
      level = static_cast<int>(values[0]);
    H5Pclose(c);
    H5Dclose(d);
    return level;
  }
  // Whether the stored type is a little-endian integer (true) or double.
  bool IsLittleEndian(const std::string& p, H5T_class_t cls, size_t size) const {
    hid_t d = H5Dopen2(file, p.c_str(), H5P_DEFAULT);
    hid_t t = H5Dget_type(d);
    bool ok = H5Tget_class(t) == cls && H5Tget_size(t) == size && H5Tget_order(t) == H5T_ORDER_LE;
    H5Tclose(t);
    H5Dclose(d);
    return ok;
  }
  std::vector<double> Doubles(const std::string& p) const { return Read<double>(p, H5T_NATIVE_DOUBLE); }
  std::vector<int> Ints(const std::string& p) const { return Read<int>(p, H5T_NATIVE_INT); }
  // A dataset of variable-length strings, whether its stored type is one.
  bool IsVariableString(const std::string& p) const {
    hid_t d = H5Dopen2(file, p.c_str(), H5P_DEFAULT);
    hid_t t = H5Dget_type(d);
    const bool ok = H5Tget_class(t) == H5T_STRING && H5Tis_variable_str(t) > 0;
    H5Tclose(t);
    H5Dclose(d);
    return ok;
  }
  std::vector<std::string> Strings(const std::string& p) const {
    hid_t d = H5Dopen2(file, p.c_str(), H5P_DEFAULT);
    hid_t s = H5Dget_space(d);
    hid_t t = H5Tcopy(H5T_C_S1);
    H5Tset_size(t, H5T_VARIABLE);
    std::vector<char*> raw(static_cast<std::size_t>(H5Sget_simple_extent_npoints(s)), nullptr);
    H5Dread(d, t, H5S_ALL, H5S_ALL, H5P_DEFAULT, raw.data());
    std::vector<std::string> v;
    for (const char* r : raw) v.emplace_back(r ? r : "");
    H5Dvlen_reclaim(t, s, H5P_DEFAULT, raw.data());
    H5Tclose(t);
    H5Sclose(s);
    H5Dclose(d);
    return v;
  }
  // The names of a group's members; {"(no group)"} when there is no such group.
  std::set<std::string> Members(const std::string& group) const {
    H5G_info_t info;
    if (H5Gget_info_by_name(file, group.c_str(), &info, H5P_DEFAULT) < 0) return {"(no group)"};
    std::set<std::string> names;
    for (hsize_t i = 0; i < info.nlinks; ++i) {
      char name[256] = "";
      H5Lget_name_by_idx(file, group.c_str(), H5_INDEX_NAME, H5_ITER_INC, i, name, sizeof name, H5P_DEFAULT);
      names.insert(name);
    }
    return names;
  }

 private:
  template <class T>
  std::vector<T> Read(const std::string& p, hid_t type) const {
    hid_t d = H5Dopen2(file, p.c_str(), H5P_DEFAULT);
    hid_t s = H5Dget_space(d);
    std::vector<T> v(static_cast<std::size_t>(H5Sget_simple_extent_npoints(s)));
    H5Dread(d, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
    H5Sclose(s);
    H5Dclose(d);
    return v;
  }
};

}  // namespace tarrow::driver::testing
