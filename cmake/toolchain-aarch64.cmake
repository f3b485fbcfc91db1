# Cross build for 64-bit ARM with Debian's crossbuild-essential-arm64,
# against the arm64 Tcl/Tk and GoogleTest installed beside the host's ones
# (multiarch: their libraries in /usr/lib/aarch64-linux-gnu, the headers
# shared). Programs such as the host's tclsh8.6 keep coming from the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The test programs run under qemu's user mode, named explicitly rather than
# through binfmt_misc, which a container may lack. They load the host's
# multiarch arm64 loader and libraries (libc6:arm64, libstdc++6:arm64), the
# same build of glibc throughout: with -L /usr/aarch64-linux-gnu the cross
# toolchain's loader would meet the multiarch libc, and a fork hangs.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
