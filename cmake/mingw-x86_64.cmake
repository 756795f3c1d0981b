# Cross build of the 64-bit Windows DLL with mingw-w64 (Debian's
# g++-mingw-w64-x86-64); the test programs run under 64-bit Wine. Everything
# but the target is shared with the 32-bit build.
set(ZUDIRI_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
