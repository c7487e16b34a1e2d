# Cross build for the 32-bit ARM controller (Debian armhf, multiarch).
# Test programs run under qemu-arm; binfmt is not relied on.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(KT9_ARMHF_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${KT9_ARMHF_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KT9_ARMHF_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KT9_ARMHF_TRIPLET})

# The armhf libraries are installed beside the native ones (/usr/lib/<triplet>),
# so the search stays rooted at / and only the library architecture differs.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# The armhf runtime (libc6:armhf and the libraries' :armhf packages) is
# installed multiarch under /, so the emulator's prefix is / too: mixing the
# loader of /usr/<triplet> (libc6-armhf-cross) with that runtime's libc makes
# every threaded program crash.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)

# pkg-config must see the armhf .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KT9_ARMHF_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# libyaml-cpp-dev:armhf cannot be installed beside the native one; its headers
# are the same, so a small package file joins them to the armhf runtime.
set(yaml-cpp_DIR ${CMAKE_CURRENT_LIST_DIR}/armhf CACHE PATH "yaml-cpp for armhf")
