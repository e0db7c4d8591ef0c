# Cross-builds for 64-bit ARM Linux with Debian's aarch64 compilers, against
# the arm64 libraries that apt's multiarch puts below /usr/lib/aarch64-linux-gnu
# (tools/deps-arm64.sh):
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
# What the build runs of its own making (the icon writer, the runner for its
# manual page, the tests) runs under QEMU's user-mode emulator, with the
# machine's root as the arm64 libraries' root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

find_program(TESSARON_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARON_QEMU_AARCH64} -L /)

# The arm64 libraries' package files only; the header-only libraries' files
# under /usr/share serve every architecture.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
