# Run by cpack after it has made the Debian packages (CPACK_POST_BUILD_SCRIPTS),
# for what CPack 3.25 cannot write itself:
# - the Multi-Arch field (CPACK_ZUDIRI_MULTI_ARCH: package=value ...);
# - no postinst/postrm: CPack writes both, calling ldconfig, for any package
#   with a library under /usr/lib, where the package's triggers file already
#   asks dpkg for ldconfig once per run (lintian: maintscript-calls-ldconfig);
# - a -dbgsym package's md5sums names its files, not their staging paths,
#   and its /usr/share/doc/<package> leads to the package it belongs to, as
#   debhelper makes it (copyright and changelog are there); its debug files
#   are not executable.
# Each package is unpacked, changed and built again by dpkg-deb.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(ZUDIRI_DPKG_DEB dpkg-deb REQUIRED)

# The .deb and .ddeb files, still in CPack's working directory.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(tree ${deb} DIRECTORY)
  set(tree ${tree}/deb-finish)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${ZUDIRI_DPKG_DEB} -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX MATCH "(^|\n)Package: ([^\n]+)" _ "${control}")
  set(name ${CMAKE_MATCH_2})

  set(multi_arch "")
  foreach(entry IN LISTS CPACK_ZUDIRI_MULTI_ARCH)
    if(entry MATCHES "^${name}=(.+)$")
      set(multi_arch ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(multi_arch AND NOT control MATCHES "(^|\n)Multi-Arch:")
    string(REGEX REPLACE "(Architecture: [^\n]+\n)" "\\1Multi-Arch: ${multi_arch}\n" control
           "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()

  if(EXISTS ${tree}/DEBIAN/triggers)
    file(STRINGS ${tree}/DEBIAN/triggers triggers REGEX "^activate-noawait ldconfig")
    foreach(script postinst postrm)
      if(triggers AND EXISTS ${tree}/DEBIAN/${script})
        # Only CPack's own script goes; one that does more stops the build.
        file(STRINGS ${tree}/DEBIAN/${script} lines)
        list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi|)$")
        if(lines)
          message(FATAL_ERROR "${name}: ${script} does more than ldconfig: ${lines}")
        endif()
        file(REMOVE ${tree}/DEBIAN/${script})
      endif()
    endforeach()
  endif()

  if(name MATCHES "^(.+)-dbgsym$")
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${CMAKE_MATCH_1} ${tree}/usr/share/doc/${name} SYMBOLIC)
    file(GLOB_RECURSE debug_files ${tree}/usr/lib/debug/*.debug)
    foreach(debug_file IN LISTS debug_files)
      file(CHMOD ${debug_file} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
  endif()

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
  list(FILTER files EXCLUDE REGEX "^DEBIAN/")
  list(SORT files)
  set(md5sums "")
  foreach(path IN LISTS files)
    if(NOT IS_SYMLINK ${tree}/${path})
      file(MD5 ${tree}/${path} sum)
      string(APPEND md5sums "${sum}  ${path}\n")
    endif()
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${md5sums}")

  execute_process(COMMAND ${ZUDIRI_DPKG_DEB} --root-owner-group -Zxz -b ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
