# Cross build for the unit's CPU (32-bit ARMv7, hard-float) with Debian's armhf cross
# compiler and the armhf libraries installed side by side (multiarch); binaries run under
# qemu-user, directly as the test emulator and through binfmt for the processes they start.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(PKG_CONFIG_EXECUTABLE arm-linux-gnueabihf-pkg-config CACHE FILEPATH "")

# Libraries and headers come from the armhf side only; programs (python3, Xvfb) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)

# gcc notes every std::vector iterator passed by value that the ARM ABI of GCC 7.1 changed;
# nothing here mixes code built by an older compiler.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
