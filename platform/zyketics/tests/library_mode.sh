#!/usr/bin/env bash
# Configures the project with TD_ZYKETICS=library against an install folder
# holding only the interface header and a separately built libZyketics.so,
# then builds the kinetics callers on it: the switch finds both and nothing
# outside platform/zyketics/ depends on which one is used.
# usage: library_mode.sh SOURCE_DIR WORK_DIR
set -euo pipefail
# Which header the compiler read is the question: a compiler cache would
# answer from an earlier build's dependency file.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
export CCACHE_DISABLE=1
src=$1 work=$2
prefix=$work/prefix build=$work/build
rm -rf "$work"
mkdir -p "$prefix/include" "$prefix/lib"
cp "$src/platform/zyketics/Zyketics.h" "$prefix/include/"
c++ -std=c++20 -O1 -fPIC -shared -I"$prefix/include" "$src/platform/zyketics/standin/Zyketics.cpp" \
  -o "$prefix/lib/libZyketics.so"
cmake -S "$src" -B "$build" -G Ninja -DTD_ZYKETICS=library -DTD_ZYKETICS_ROOT="$prefix" \
  -DTD_BUILD_TESTS=OFF -DTD_BUILD_BENCH=OFF -DTD_WITH_CUDA=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
for want in "Surface kinetics header: $prefix/include/Zyketics.h" \
            "Surface kinetics library: $prefix/lib/libZyketics.so"; do
  grep -qF "$want" "$work/configure.log" || { echo "configure did not report: $want"; cat "$work/configure.log"; exit 1; }
done
# The stand-in target must not exist in this mode.
targets=$(ninja -C "$build" -t targets all)
if grep -q 'libZyketics\.so' <<<"$targets"; then
  echo "the stand-in is built in library mode"; exit 1
fi
# No source outside the layer may test which library it runs on.
if grep -rlE 'TD_ZYKETICS' "$src" --exclude-dir='build*' --exclude-dir=.git --include='*.h' --include='*.cpp' | grep -v '/platform/zyketics/'; then
  echo "conditional code on the kinetics switch outside platform/zyketics/"; exit 1
fi
# The program links the library of the prefix.
# (CMake may spell it as a search folder and a name.)
link=$(ninja -C "$build" -t commands tarrow_durava | tail -1)
grep -qF "$prefix/lib/libZyketics.so" <<<"$link" ||
  { grep -qF -- "-L$prefix/lib" <<<"$link" && grep -qw -- "-lZyketics" <<<"$link"; } ||
  { echo "the program does not link $prefix/lib/libZyketics.so"; exit 1; }
# The callers compile against the prefix's header alone; their dependencies
# need not be built.
mapfile -t objects < <(printf '%s\n' "$targets" |
  sed -n 's#^\(surface/CMakeFiles/td_surface\.dir/\(PyrReactor\|Kinetics[A-Za-z]*\)\.cpp\.o\):.*#\1#p')
[ "${#objects[@]}" -ge 2 ] || { echo "no kinetics objects in $build"; exit 1; }
ninja -C "$build" -j "${JOBS:-2}" "${objects[@]}"
deps=$(ninja -C "$build" -t deps "${objects[@]}")
grep -qF "$prefix/include/Zyketics.h" <<<"$deps" ||
  { echo "the callers did not read $prefix/include/Zyketics.h"; exit 1; }
