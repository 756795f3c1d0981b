# The reference, made by Doxygen from the header comments (docs/Doxyfile.in):
# - the docs target: the HTML reference in <build>/docs/html (on request);
# - the section 3 manual pages, one per exported function and zudiri.3,
#   made from Doxygen's XML by tools/man/xml2man.py with every build where
#   Doxygen and Python are found, and installed with the dev component;
# - the reference test: Doxygen with its warnings as errors and the page
#   generator, so that an undocumented export, argument or return value
#   fails the test command (configured with ZUDIRI_WERROR).
option(ZUDIRI_DOCS "Add the docs target (the HTML reference)" OFF)
set(ZUDIRI_MAN AUTO CACHE STRING
    "Make and install the section 3 manual pages: AUTO (where Doxygen and Python are), ON, OFF")
set_property(CACHE ZUDIRI_MAN PROPERTY STRINGS AUTO ON OFF)

find_program(ZUDIRI_DOXYGEN doxygen)
find_package(Python3 QUIET COMPONENTS Interpreter)
find_program(ZUDIRI_GZIP gzip)

set(ZUDIRI_DOXYGEN_OUTPUT ${PROJECT_BINARY_DIR}/docs)
set(ZUDIRI_DOXYFILE ${PROJECT_BINARY_DIR}/docs/Doxyfile)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${ZUDIRI_DOXYFILE} @ONLY)
set(ZUDIRI_MAN_GENERATOR ${PROJECT_SOURCE_DIR}/tools/man/xml2man.py)
set(ZUDIRI_EXPORTS ${PROJECT_SOURCE_DIR}/src/frame/exports.txt)
set(ZUDIRI_MAN_DATE_FROM ${PROJECT_SOURCE_DIR}/packaging/deb/changelog)

if(ZUDIRI_MAN STREQUAL "ON" AND NOT (ZUDIRI_DOXYGEN AND Python3_Interpreter_FOUND))
  message(FATAL_ERROR "ZUDIRI_MAN=ON needs doxygen and python3")
endif()
if(ZUDIRI_DOCS AND NOT ZUDIRI_DOXYGEN)
  message(FATAL_ERROR "ZUDIRI_DOCS=ON needs doxygen")
endif()

if(ZUDIRI_DOXYGEN)
  file(GLOB zudiri_doc_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.c
       ${PROJECT_SOURCE_DIR}/examples/*.cpp)
  # The build's run reports its warnings in docs/warnings.log and goes on: a
  # packager's Doxygen may warn where ours does not. The reference test is
  # the strict run. Doxyfile.xml, a copy of the settings, would carry this
  # machine's paths.
  add_custom_command(OUTPUT ${ZUDIRI_DOXYGEN_OUTPUT}/xml/index.xml
                            ${ZUDIRI_DOXYGEN_OUTPUT}/html/index.html
    COMMAND sh -c "{ cat \"$0\"; echo WARN_AS_ERROR=NO; echo \"WARN_LOGFILE=$1\"; } | \"$2\" -"
            ${ZUDIRI_DOXYFILE} ${ZUDIRI_DOXYGEN_OUTPUT}/warnings.log ${ZUDIRI_DOXYGEN}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${ZUDIRI_DOXYGEN_OUTPUT}/xml/Doxyfile.xml
    DEPENDS ${ZUDIRI_DOXYFILE} ${PROJECT_SOURCE_DIR}/include/zudiri.h
            ${PROJECT_SOURCE_DIR}/include/zudiri.hpp ${zudiri_doc_examples}
    COMMENT "Doxygen: the reference of zudiri.h and zudiri.hpp" VERBATIM)
  if(ZUDIRI_DOCS)
    add_custom_target(docs DEPENDS ${ZUDIRI_DOXYGEN_OUTPUT}/html/index.html)
  endif()
endif()

if(ZUDIRI_MAN STREQUAL "ON" OR
   (ZUDIRI_MAN STREQUAL "AUTO" AND NOT WIN32 AND ZUDIRI_DOXYGEN AND Python3_Interpreter_FOUND))
  # Compressed where gzip is, with -n: the same bytes on every build, as the
  # Multi-Arch: same dev package needs.
  set(man3 ${PROJECT_BINARY_DIR}/man/man3)
  set(compress)
  set(pattern "*.3")
  if(ZUDIRI_GZIP)
    set(compress COMMAND sh -c "\"$0\" -9nf \"$1\"/*.3" ${ZUDIRI_GZIP} ${man3})
    set(pattern "*.3.gz")
  endif()
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/man3.stamp
    COMMAND ${Python3_EXECUTABLE} ${ZUDIRI_MAN_GENERATOR} --xml ${ZUDIRI_DOXYGEN_OUTPUT}/xml
            --exports ${ZUDIRI_EXPORTS} --out ${man3} --version ${PROJECT_VERSION}
            --changelog ${ZUDIRI_MAN_DATE_FROM}
    ${compress}
    COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/man/man3.stamp
    DEPENDS ${ZUDIRI_DOXYGEN_OUTPUT}/xml/index.xml ${ZUDIRI_MAN_GENERATOR} ${ZUDIRI_EXPORTS}
            ${ZUDIRI_MAN_DATE_FROM}
    COMMENT "Manual pages of the C interface" VERBATIM)
  add_custom_target(zudiri_man ALL DEPENDS ${PROJECT_BINARY_DIR}/man/man3.stamp)
  install(DIRECTORY ${man3}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev
          FILES_MATCHING PATTERN "${pattern}")
endif()

# Host tools only: a cross build leaves these to the native one.
if(ZUDIRI_BUILD_TESTS AND (BUILD_TESTING OR NOT PROJECT_IS_TOP_LEVEL) AND
   Python3_Interpreter_FOUND AND NOT CMAKE_CROSSCOMPILING)
  if(ZUDIRI_WERROR AND ZUDIRI_DOXYGEN)
    add_test(NAME reference
             COMMAND ${PROJECT_SOURCE_DIR}/tests/docs/reference.sh ${ZUDIRI_DOXYGEN}
                     ${Python3_EXECUTABLE} ${ZUDIRI_DOXYFILE} ${PROJECT_SOURCE_DIR}
                     ${PROJECT_BINARY_DIR}/tests/docs/reference)
    set_tests_properties(reference PROPERTIES LABELS reference)
  endif()
  # Every @code block of the headers compiles: no stale example in the
  # reference.
  set(werror)
  if(ZUDIRI_WERROR)
    set(werror --werror)
  endif()
  add_test(NAME reference_code_blocks
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/docs/code_blocks.py
                   --cc ${CMAKE_C_COMPILER} --cxx ${CMAKE_CXX_COMPILER}
                   --include ${PROJECT_SOURCE_DIR}/include
                   --work ${PROJECT_BINARY_DIR}/tests/docs/code_blocks ${werror}
                   ${PROJECT_SOURCE_DIR}/include/zudiri.h ${PROJECT_SOURCE_DIR}/include/zudiri.hpp)
  set_tests_properties(reference_code_blocks PROPERTIES LABELS reference)
endif()
