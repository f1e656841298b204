# Cross build for s390x (big-endian) with Debian's g++-s390x-linux-gnu, tests run under
# qemu-s390x:
#   cmake/cross-sysroot.sh s390x build-s390x/sysroot
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake \
#       -DZENDREL_SYSROOT=$PWD/build-s390x/sysroot
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(zendrel_cross_triple s390x-linux-gnu)
set(zendrel_debian_arch s390x)
set(zendrel_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
