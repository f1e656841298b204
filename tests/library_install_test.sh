#!/usr/bin/env bash
# Shows that the build installs the library as a user's build expects it: the shared library
# with its SONAME and only the interface's symbols, the static one, a header that stands alone,
# the CMake package and the pkg-config file; and that the README's C++ example, built against
# the installed tree with CMake (shared and static) and with pkg-config, prints what the tool
# counts.
# Usage: library_install_test.sh BUILD_DIR README SAMPLE_FASTA ZENDREL VERSION [FLAGS]
# FLAGS are compiler and linker flags that the consumers need too (a sanitized library's).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/readme_block.sh"
build=$1
readme=$(realpath "$2")
sample=$(realpath "$3")
zendrel=$(realpath "$4")
version=$5
flags=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*"
    exit 1
}

# The code block that follows the line "<!-- library: NAME -->" in the README.
block() {
    readme_block "$readme" "library: $1"
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -name zendrel.pc)
[ -n "$pc" ] || fail "no zendrel.pc installed"
libdir=$(dirname "$(dirname "$pc")")
# A 0.x version's SONAME carries the minor version too.
case $version in
0.*) soname=libzendrel.so.${version%.*} ;;
*) soname=libzendrel.so.${version%%.*} ;;
esac
test -f "$libdir/libzendrel.so.$version" || fail "no $libdir/libzendrel.so.$version"
[ "$(readlink "$libdir/$soname")" = "libzendrel.so.$version" ] || fail "no link $soname"
[ "$(readlink "$libdir/libzendrel.so")" = "$soname" ] || fail "no link libzendrel.so"
readelf -d "$libdir/libzendrel.so.$version" | grep "Library soname: \[$soname\]" >/dev/null ||
    fail "SONAME is not $soname"
test -f "$libdir/libzendrel.a" || fail "no libzendrel.a"
test -f "$libdir/cmake/Zendrel/ZendrelConfig.cmake" || fail "no CMake package"
header=$prefix/include/zendrel/tally.h
test -f "$header" || fail "no header"

# The shared library shows the interface's functions and nothing else.
others=$(nm -D --defined-only "$libdir/libzendrel.so.$version" | awk '{ print $3 }' | c++filt |
    grep -v '^zendrel::' || true)
[ -z "$others" ] || fail "symbols outside the interface: $others"

# The header includes standard headers alone and compiles by itself, warnings as errors.
if grep '^#include' "$header" | grep -v '<' >/dev/null; then
    fail "the header includes a project header"
fi
echo '#include <zendrel/tally.h>' | command g++ -std=c++20 -Wall -Wextra -Wpedantic -Werror \
    -I"$prefix/include" -x c++ -fsyntax-only - || fail "the header does not stand alone"

# What the README's example prints for the sample: the records, the line feeds and the tool's
# tallyset.
"$zendrel" --in "$sample" --out "$work/expected.tally"
expected=$(printf '2 records, 5 line feeds\n'; cat "$work/expected.tally")
check() {
    local got
    got=$("$1" "$sample")
    [ "$got" = "$expected" ] || {
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") || true
        fail "$2"
    }
    echo "ok: $2"
}

for variant in zendrel zendrel_static; do
    consumer=$work/cmake-$variant
    mkdir -p "$consumer"
    block main.cpp >"$consumer/main.cpp"
    block CMakeLists.txt | sed "s/Zendrel::zendrel)/Zendrel::$variant)/" >"$consumer/CMakeLists.txt"
    cmake -S "$consumer" -B "$consumer/build" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
    cmake --build "$consumer/build" >/dev/null
    check "$consumer/build/records" "README example with find_package(Zendrel), Zendrel::$variant"
done
if readelf -d "$work/cmake-zendrel_static/build/records" | grep libzendrel >/dev/null; then
    fail "the static consumer needs libzendrel.so"
fi
readelf -d "$work/cmake-zendrel/build/records" | grep "NEEDED.*\[$soname\]" >/dev/null ||
    fail "the shared consumer does not need $soname"

if command -v pkg-config >/dev/null; then
    consumer=$work/pkg-config
    mkdir -p "$consumer"
    block main.cpp >"$consumer/main.cpp"
    # The README's command as printed, with the flags slipped in.
    g++() { command g++ $flags "$@"; }
    export -f g++
    export flags
    (cd "$consumer" && PKG_CONFIG_PATH=$(dirname "$pc") bash -c "$(block pkg-config)")
    unset -f g++
    LD_LIBRARY_PATH=$libdir check "$consumer/records" "README example with pkg-config"
    [ "$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --modversion zendrel)" = "$version" ] ||
        fail "pkg-config gives another version"
else
    echo "skipped: the pkg-config build (pkg-config is not installed)"
fi

# A staged install puts the library under DESTDIR alone.
DESTDIR=$work/stage cmake --install "$build" --prefix /opt/zendrel >/dev/null
find "$work/stage/opt/zendrel" -name "libzendrel.so.$version" | grep . >/dev/null ||
    fail "DESTDIR install has no library"
echo "library install, package, pkg-config file and README example: ok"
