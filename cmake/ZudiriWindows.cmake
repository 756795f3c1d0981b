# The Windows DLL: exports by .def files made from one list,
# src/frame/exports.txt. In the 32-bit DLL the linker's .def gives each
# __stdcall export its decorated name (_zoStringLen@4) and the variadic ones
# their plain names; the import library for mingw callers comes from a second
# .def through dlltool, so that a __declspec(dllimport) __stdcall declaration
# links. x64 has one calling convention and no decoration: the 64-bit DLL
# exports every name plain.

set(ZUDIRI_EXPORT_LIST ${PROJECT_SOURCE_DIR}/src/frame/exports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZUDIRI_EXPORT_LIST})
file(STRINGS ${ZUDIRI_EXPORT_LIST} zudiri_export_lines REGEX "^[A-Za-z]")
set(zudiri_link_def "LIBRARY zudiri.dll\nEXPORTS\n")
set(zudiri_import_def "LIBRARY zudiri.dll\nEXPORTS\n")
foreach(line IN LISTS zudiri_export_lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(GET fields 0 name)
  list(GET fields 1 words)
  list(LENGTH fields count)
  set(own ${name})
  if(count GREATER 2)
    list(GET fields 2 own)
  endif()
  if(words STREQUAL "..." OR CMAKE_SIZEOF_VOID_P EQUAL 8)
    if(own STREQUAL name)
      string(APPEND zudiri_link_def "  ${name}\n")
    else()
      string(APPEND zudiri_link_def "  ${name} = ${own}\n")
    endif()
    string(APPEND zudiri_import_def "  ${name}\n")
  else()
    math(EXPR bytes "${words} * 4")
    string(APPEND zudiri_link_def "  _${name}@${bytes} = ${own}@${bytes}\n")
    string(APPEND zudiri_import_def "  ${name}@${bytes} == _${name}@${bytes}\n")
  endif()
endforeach()
set(ZUDIRI_LINK_DEF ${PROJECT_BINARY_DIR}/zudiri-link.def)
set(ZUDIRI_IMPORT_DEF ${PROJECT_BINARY_DIR}/zudiri.def)
# Written only when changed, so an unchanged list relinks nothing.
foreach(def link import)
  string(TOUPPER ${def} up)
  file(WRITE ${ZUDIRI_${up}_DEF}.new "${zudiri_${def}_def}")
  configure_file(${ZUDIRI_${up}_DEF}.new ${ZUDIRI_${up}_DEF} COPYONLY)
endforeach()

set_target_properties(zudiri PROPERTIES
  PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a"
  LINK_DEPENDS ${ZUDIRI_LINK_DEF})
target_link_options(zudiri PRIVATE ${ZUDIRI_LINK_DEF} "LINKER:--disable-stdcall-fixup"
                    "LINKER:--no-undefined")
target_link_libraries(zudiri PRIVATE ws2_32 advapi32)
# The linker's own import library would carry the decorated names as import
# names; replace it with dlltool's.
add_custom_command(TARGET zudiri POST_BUILD
  COMMAND ${CMAKE_DLLTOOL} --dllname zudiri.dll --input-def ${ZUDIRI_IMPORT_DEF}
          --output-lib $<TARGET_LINKER_FILE:zudiri>
  VERBATIM)
target_link_libraries(zudiri_static INTERFACE ws2_32 advapi32)
target_compile_definitions(zudiri_static INTERFACE ZUDIRI_STATIC)
install(FILES ${ZUDIRI_IMPORT_DEF} DESTINATION ${CMAKE_INSTALL_LIBDIR})
