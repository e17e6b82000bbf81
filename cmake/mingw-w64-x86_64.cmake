# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so std::thread works).
# NIVOLA_WINDOWS_DEPS names the prefix where scripts/windows-deps.sh installed the static libraries
# Debian does not ship for mingw.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(nivola_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${nivola_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${nivola_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${nivola_mingw}-windres)
set(CMAKE_AR ${nivola_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${nivola_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

set(NIVOLA_WINDOWS_DEPS "" CACHE PATH "Prefix of the static libraries built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${nivola_mingw} ${NIVOLA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs and the plug-in (a module library) carry the C and C++ runtimes inside, so a
# Windows machine needs no mingw DLL next to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Debian's JUCE lives in the host's CMake folder, which the find mode above hides; its juceaide is
# a host program and runs as it is.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
