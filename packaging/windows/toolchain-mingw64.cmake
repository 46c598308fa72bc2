# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 GCC (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(QUILLFERN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLFERN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLFERN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLFERN_MINGW}-windres)
set(CMAKE_AR ${QUILLFERN_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUILLFERN_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Only the MinGW sysroot and the dependency cache (handed in through the environment, so that
# CMake's own test projects see it too); never Linux's /usr.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QUILLFERN_MINGW})
if(DEFINED ENV{QUILLFERN_WINDOWS_PREFIX})
    list(APPEND CMAKE_FIND_ROOT_PATH $ENV{QUILLFERN_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
