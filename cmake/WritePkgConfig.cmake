# Run at install time: writes zudiri.pc for the prefix being installed to.
# Expects ZUDIRI_PC_IN, ZUDIRI_PC_OUT, ZUDIRI_PC_LIBDIR, ZUDIRI_PC_INCLUDEDIR,
# PROJECT_DESCRIPTION, PROJECT_VERSION and the install's CMAKE_INSTALL_PREFIX.
cmake_path(SET ZUDIRI_PC_PREFIX NORMALIZE "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/$" "\\1" ZUDIRI_PC_PREFIX "${ZUDIRI_PC_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${ZUDIRI_PC_${dir}}")
    cmake_path(SET ZUDIRI_PC_${dir} NORMALIZE "${ZUDIRI_PC_${dir}}")
  else()
    set(ZUDIRI_PC_${dir} "\${prefix}/${ZUDIRI_PC_${dir}}")
  endif()
  string(REGEX REPLACE "(.)/$" "\\1" ZUDIRI_PC_${dir} "${ZUDIRI_PC_${dir}}")
endforeach()
configure_file("${ZUDIRI_PC_IN}" "${ZUDIRI_PC_OUT}" @ONLY)
