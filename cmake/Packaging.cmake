# Debian packages, one per install component:
#   cpack -G DEB   ->  libzudiri1, libzudiri-dev, zudiri-tools
# Configure with -DCMAKE_INSTALL_PREFIX=/usr for packages a system installs.
set(CPACK_PACKAGE_NAME zudiri)
set(CPACK_PACKAGE_VENDOR "The ZuDiri developers")
set(CPACK_PACKAGE_CONTACT "The ZuDiri developers <zudiri@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Install with DESTDIR so that files written at install time (zudiri.pc)
# see the real prefix, not cpack's staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

set(ZUDIRI_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzudiri${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "shared utility library with a C interface\n Strings, containers, profile files, file operations, locks and logs\n behind a plain C interface.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzudiri-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "libzudiri${PROJECT_VERSION_MAJOR} (= ${ZUDIRI_DEB_VERSION}), libstdc++-dev | libstdc++-12-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "shared utility library with a C interface - development files\n The header, the static library, the pkg-config file and the CMake\n package of ZuDiri.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zudiri-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "shared utility library with a C interface - the zu command\n zu reads and changes profile files, takes named locks, copies, moves and\n removes files and encodes text through the ZuDiri library.")
if(NOT ZUDIRI_ZU_STATIC)
  # A shared-linked zu needs the library of the same build; dpkg-shlibdeps
  # finds it in the staging tree.
  set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
endif()

include(CPack)
