#!/usr/bin/env bash
# Makes a sysroot of the decoding libraries and GoogleTest for a Debian architecture, for a
# cross build with cmake/aarch64-linux-gnu.cmake or cmake/s390x-linux-gnu.cmake: the packages
# are fetched with apt-get download and unpacked with dpkg -x into SYSROOT, with apt's lists and
# cache for that architecture kept inside SYSROOT too. The host's packages, architectures and
# apt state are left as they are (an arm64 libisal-dev installed beside the host's would
# replace it, since ISA-L's packages are not multi-arch). The C and C++ libraries come with
# Debian's cross compilers (g++-aarch64-linux-gnu, g++-s390x-linux-gnu).
# Usage: cross-sysroot.sh ARCH SYSROOT   (ARCH as Debian names it: arm64, s390x)
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 ARCH SYSROOT" >&2
    exit 2
fi
arch=$1
mkdir -p "$2"
sysroot=$(realpath "$2")
packages=(libisal2 libisal-dev libzstd1 libzstd-dev liblzma5 liblzma-dev libbz2-1.0 libbz2-dev
    zlib1g zlib1g-dev libgtest-dev)

stamp="$sysroot/.packages"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$arch ${packages[*]}" ]; then
    echo "sysroot for $arch is ready: $sysroot"
    exit 0
fi

apt_state="$sysroot/.apt"
rm -rf "$apt_state"
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/debs"
: >"$apt_state/status"
apt_options=(-q -o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
    -o "Dir::State::Lists=$apt_state/lists" -o "Dir::State::status=$apt_state/status"
    -o "Dir::Cache=$apt_state/cache" -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update >"$apt_state/update.log"
(cd "$apt_state/debs" && apt-get "${apt_options[@]}" download "${packages[@]}" >"$apt_state/download.log")
for deb in "$apt_state/debs"/*.deb; do
    dpkg -x "$deb" "$sysroot"
done

# Library links in the packages point at absolute paths, which would leave the sysroot for the
# host's own files: make them relative.
find "$sysroot/usr/lib" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    target="$sysroot$(readlink "$link")"
    ln -sfn "$(realpath --relative-to="$(dirname "$link")" -m "$target")" "$link"
done
rm -rf "$apt_state/lists" "$apt_state/cache"
echo "$arch ${packages[*]}" >"$stamp"
echo "sysroot for $arch: $sysroot"
