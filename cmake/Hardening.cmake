# The flags Debian builds its packages with (dpkg-buildflags with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all), given by the build itself: a plain
# `cmake` and `cpack -G DEB` then make hardened packages, with or without
# dpkg-dev, and other distributions' builds get the same. Flags a packager
# passes in CFLAGS/CXXFLAGS/LDFLAGS are kept, ours come after them; a fortify
# level they name is left as it is. Warnings stay warnings (ZUDIRI_WERROR
# decides that).
#
# Off by default under the sanitizers and the fuzzers, which bring their own
# instrumentation; fortify only where the code is optimised, as glibc asks.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)
include(CheckCXXSourceCompiles)

set(ZUDIRI_HARDEN_DEFAULT OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT ZUDIRI_SANITIZE AND NOT ZUDIRI_BUILD_FUZZ)
  set(ZUDIRI_HARDEN_DEFAULT ON)
endif()
option(ZUDIRI_HARDEN
  "Stack protector, fortify, PIE, full RELRO and control-flow protection, as Debian builds"
  ${ZUDIRI_HARDEN_DEFAULT})
# The -dbgsym package needs debug information to split off: give it in every
# build type (stripped from the packages, kept in the build tree).
option(ZUDIRI_DEBUG_INFO "Compile with -g in every build type" ${ZUDIRI_HARDEN_DEFAULT})

if(ZUDIRI_DEBUG_INFO)
  add_compile_options(-g)
endif()

if(NOT ZUDIRI_HARDEN)
  return()
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(LANGUAGES C CXX)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "ZUDIRI_HAS${flag}" var)
  check_cxx_compiler_flag(${flag} ${var})
  if(${var})
    add_compile_options(${flag})
  endif()
endforeach()
add_compile_options(-Wformat -Wformat-security)

# A compiler that fortifies by itself (some distributions' gcc) or flags that
# already name a level are left alone: a second definition would be a warning.
set(CMAKE_REQUIRED_FLAGS -O2)
check_cxx_source_compiles("
#ifdef _FORTIFY_SOURCE
#error fortified already
#endif
int main() { return 0; }" ZUDIRI_FORTIFY_UNSET)
unset(CMAKE_REQUIRED_FLAGS)
if(ZUDIRI_FORTIFY_UNSET AND NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

foreach(flag relro now)
  check_linker_flag(CXX "LINKER:-z,${flag}" ZUDIRI_HAS_Z_${flag})
  if(ZUDIRI_HAS_Z_${flag})
    add_link_options("LINKER:-z,${flag}")
  endif()
endforeach()
