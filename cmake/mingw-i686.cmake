# Cross build of the 32-bit Windows DLL with mingw-w64; the test programs run
# under Wine. cmake/mingw-x86_64.cmake sets ZUDIRI_MINGW_ARCH and reuses the
# rest for the 64-bit DLL.
if(NOT ZUDIRI_MINGW_ARCH)
  set(ZUDIRI_MINGW_ARCH i686)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZUDIRI_MINGW_ARCH})
set(ZUDIRI_MINGW_PREFIX ${ZUDIRI_MINGW_ARCH}-w64-mingw32)

# The posix flavour: GoogleTest and std::mutex need its threads.
set(CMAKE_C_COMPILER ${ZUDIRI_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUDIRI_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUDIRI_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${ZUDIRI_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${ZUDIRI_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${ZUDIRI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Nothing beyond the DLLs every Windows has: the runtimes are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Debian's wine starts either kind of program; wine64 alone where the 32-bit
# loader is not installed.
if(ZUDIRI_MINGW_ARCH STREQUAL "x86_64")
  find_program(ZUDIRI_WINE NAMES wine wine64 PATHS /usr/lib/wine)
else()
  find_program(ZUDIRI_WINE wine)
endif()
if(ZUDIRI_WINE)
  # A Wine prefix of the build's own, quiet unless a test asks for a channel.
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
      ${ZUDIRI_WINE})
endif()
