# Cross build for arm64 with Debian's g++-aarch64-linux-gnu, tests run under qemu-aarch64:
#   cmake/cross-sysroot.sh arm64 build-arm64/sysroot
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake \
#       -DZENDREL_SYSROOT=$PWD/build-arm64/sysroot
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(zendrel_cross_triple aarch64-linux-gnu)
set(zendrel_debian_arch arm64)
set(zendrel_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
