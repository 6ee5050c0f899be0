# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads variant, which has
# std::thread and std::mutex), tests run under wine. Used by scripts/cross-windows.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

# Libraries and headers come from the MinGW tree only: the build machine's /usr/include holds
# glibc's headers, which must never reach a Windows object. The two header-only libraries taken
# from the build machine (Boost, nlohmann/json) are named one by one in CMakeLists.txt.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(VANDU5_HOST_HEADERS /usr/include CACHE PATH "Where Debian keeps the Boost and nlohmann/json headers")

# One .exe that runs on a bare Windows: the compiler's runtime and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(_ccache ccache)
if(_ccache)
  set(CMAKE_C_COMPILER_LAUNCHER ${_ccache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache})
endif()

# Tests and test discovery run the .exe files under wine, with a prefix of this build's own. No
# Mono or Gecko installer is offered on the prefix's first start, and wine's own notes stay quiet.
if(NOT VANDU5_WINEPREFIX)
  set(VANDU5_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The wine prefix the tests run in")
endif()
# File names go to Linux in UTF-8 whatever the caller's locale (see scripts/cross-windows.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${VANDU5_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=C.UTF-8 wine)
