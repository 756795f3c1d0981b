# Line and branch coverage (scripts/coverage.sh reads it with gcovr): gcc's
# --coverage on everything built here, at -O0 so that each counted line and
# branch is one the source shows.
if(NOT ZUDIRI_COVERAGE)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "ZUDIRI_COVERAGE needs gcc: gcov reads the notes gcc writes")
endif()
if(ZUDIRI_SANITIZE)
  message(FATAL_ERROR "ZUDIRI_COVERAGE and ZUDIRI_SANITIZE are separate builds")
endif()
# Atomic counters: threads of one test racing on them give counts that do
# not add up, which gcov then reports as negative.
add_compile_options(--coverage -fprofile-update=atomic -O0 -g)
# glibc's fortify needs optimisation and warns without it; the hardening
# module defines it outside Debug builds.
add_compile_options(-U_FORTIFY_SOURCE)
add_link_options(--coverage)
# A program linking the instrumented archive needs gcc's coverage runtime,
# its own compiler driver may not add it (a C-only consumer, an installed copy).
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL
  target_link_options zudiri_static INTERFACE --coverage)
