# Debian packages, one per install component:
#   cpack -G DEB  ->  libzudiri1, libzudiri-dev, zudiri-tools, and
#                     libzudiri1-dbgsym, zudiri-tools-dbgsym (.ddeb)
# Configure with -DCMAKE_INSTALL_PREFIX=/usr for packages a system installs.
# scripts/check-deb.sh builds them and holds them to lintian, hardening-check
# and dpkg-shlibdeps. Control files and documents are in packaging/deb/.
set(ZUDIRI_DEB_DIR ${PROJECT_SOURCE_DIR}/packaging/deb)
set(CPACK_PACKAGE_NAME zudiri)
set(CPACK_PACKAGE_VENDOR "The ZuDiri developers")
set(CPACK_PACKAGE_CONTACT "ZuDiri developers <zudiri-devel@lists.zudiri.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.zudiri.org/")
# CPackDeb puts the summary above every package's description unless it is
# CPack's own default one: each package's synopsis is its own instead.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Install with DESTDIR so that files written at install time (zudiri.pc)
# see the real prefix, not cpack's staging directory.
set(CPACK_SET_DESTDIR ON)
# Not "doc": the upstream files of a plain install go into each package's
# own /usr/share/doc/<package>/ instead (below).
set(CPACK_COMPONENTS_ALL runtime dev tools)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE zudiri)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# CMake 3.25 reads only the package-wide switch; it gives a shlibs file to
# the one package that holds a shared library.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# zu and the library are stripped; their debug information goes to -dbgsym.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What CPack cannot write itself (Multi-Arch, and no ldconfig maintainer
# scripts beside the trigger) is done after it by cmake/DebFinish.cmake.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebFinish.cmake)
set(CPACK_ZUDIRI_MULTI_ARCH
  libzudiri1=same libzudiri1-dbgsym=same libzudiri-dev=same zudiri-tools=foreign)

set(ZUDIRI_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzudiri${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${ZUDIRI_DEB_DIR}/libzudiri1/symbols ${ZUDIRI_DEB_DIR}/libzudiri1/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "utility library with a C interface
Strings, containers, profile files, file operations, locks and logs
behind a plain C interface: the shared library.")

# The C header needs nothing beyond libc; the header-only C++ layer and the
# static library (C++ inside) need the C++ standard library's development
# files. The real package comes first, the virtual one is the fallback.
set(ZUDIRI_DEB_LIBSTDCXX_DEV libstdc++-dev)
find_program(ZUDIRI_DPKG_QUERY dpkg-query)
if(ZUDIRI_DPKG_QUERY AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
    OUTPUT_VARIABLE libstdcxx_so OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${ZUDIRI_DPKG_QUERY} -S ${libstdcxx_so}
    OUTPUT_VARIABLE libstdcxx_owner RESULT_VARIABLE owner_result ERROR_QUIET)
  if(owner_result EQUAL 0 AND libstdcxx_owner MATCHES "^(libstdc\\+\\+-[0-9]+-dev)[:,]")
    set(ZUDIRI_DEB_LIBSTDCXX_DEV "${CMAKE_MATCH_1} | libstdc++-dev")
  endif()
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzudiri-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "libzudiri${PROJECT_VERSION_MAJOR} (= ${ZUDIRI_DEB_VERSION}), ${ZUDIRI_DEB_LIBSTDCXX_DEV}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "utility library with a C interface - development files
The C header, the header-only C++20 layer, the static library, the
pkg-config file, the CMake package and the manual pages of ZuDiri.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zudiri-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "zu command for profile files, locks and safe file operations
zu reads and changes profile files, takes named locks, copies, moves and
removes files and encodes text through the ZuDiri library; with its manual
page and bash, zsh and fish completion.")
if(NOT ZUDIRI_ZU_STATIC)
  # A shared-linked zu needs the library of the same build; dpkg-shlibdeps
  # finds it in the staging tree.
  set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
endif()

# Each package's /usr/share/doc/<package>/: the machine-readable copyright,
# the Debian and the upstream changelog (gzip -9n: the same bytes on every
# build, as Multi-Arch: same asks), and the README for developers. These
# rules run only for a component install (cpack), not for a plain install.
find_program(ZUDIRI_GZIP gzip)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND ZUDIRI_GZIP)
  set(docs ${PROJECT_BINARY_DIR}/deb-docs)
  set(gzipped changelog.Debian.gz changelog.gz README.md.gz)
  set(originals ${ZUDIRI_DEB_DIR}/changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                ${PROJECT_SOURCE_DIR}/README.md)
  set(outputs)
  foreach(gz original IN ZIP_LISTS gzipped originals)
    add_custom_command(OUTPUT ${docs}/${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}
      COMMAND sh -c "${ZUDIRI_GZIP} -9nc \"$0\" > \"$1\"" ${original} ${docs}/${gz}
      DEPENDS ${original} VERBATIM)
    list(APPEND outputs ${docs}/${gz})
  endforeach()
  add_custom_target(zudiri_deb_docs ALL DEPENDS ${outputs})

  foreach(component runtime dev tools)
    string(TOUPPER ${component} upper)
    set(dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES ${ZUDIRI_DEB_DIR}/copyright ${docs}/changelog.Debian.gz ${docs}/changelog.gz
      DESTINATION ${dir} COMPONENT ${component} EXCLUDE_FROM_ALL)
    # lintian overrides, each with its reason above it, for every package.
    install(FILES ${ZUDIRI_DEB_DIR}/lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
      RENAME ${CPACK_DEBIAN_${upper}_PACKAGE_NAME} COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()
  install(FILES ${docs}/README.md.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libzudiri-dev
    COMPONENT dev EXCLUDE_FROM_ALL)
  # The static library keeps no debug information or compiler notes and is
  # the same archive on every build (as Debian strips its static libraries).
  if(CMAKE_STRIP)
    install(CODE "
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
        --remove-section=.note --enable-deterministic-archives
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:zudiri_static>\"
        COMMAND_ERROR_IS_FATAL ANY)" COMPONENT dev EXCLUDE_FROM_ALL)
  endif()
endif()

include(CPack)
