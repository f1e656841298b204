# What the cross toolchain files share: Debian's cross compiler for zendrel_cross_triple, the
# libraries from a sysroot that cmake/cross-sysroot.sh makes (ZENDREL_SYSROOT), and programs
# run under qemu-user, tests included.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${zendrel_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${zendrel_cross_triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${zendrel_cross_triple})

# The compiler checks run this file again in projects of their own, which see only what is
# passed on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZENDREL_SYSROOT)
if(NOT ZENDREL_SYSROOT OR NOT EXISTS "${ZENDREL_SYSROOT}/.packages")
    message(FATAL_ERROR "A cross build needs a sysroot of the libraries: make one with "
                        "cmake/cross-sysroot.sh ${zendrel_debian_arch} DIR and configure with "
                        "-DZENDREL_SYSROOT=DIR")
endif()

# The linker looks for what a shared library of the build needs (libzendrel.so needs liblzma.so.5,
# which Debian puts in /lib) in the sysroot, not on the host.
set(zendrel_sysroot_link
    "-Wl,-rpath-link,${ZENDREL_SYSROOT}/lib/${zendrel_cross_triple}:${ZENDREL_SYSROOT}/usr/lib/${zendrel_cross_triple}")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${zendrel_sysroot_link})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${zendrel_sysroot_link})

set(CMAKE_FIND_ROOT_PATH ${ZENDREL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L gives qemu the cross compiler's C library and loader, the library path the sysroot's
# libraries (some of which Debian puts in /lib).
set(zendrel_sysroot_libraries
    ${ZENDREL_SYSROOT}/usr/lib/${zendrel_cross_triple}:${ZENDREL_SYSROOT}/lib/${zendrel_cross_triple})
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${zendrel_qemu};-L;/usr/${zendrel_cross_triple};-E;LD_LIBRARY_PATH=${zendrel_sysroot_libraries})
