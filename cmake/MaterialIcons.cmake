# Material icons as a Qt resource, made at configure time from the npm package
# @material-design-icons/svg, which scripts/setup.sh installs into .deps/npm (see a package's
# deps/npm.txt). Nothing of the icon set is kept in the repository.
#
#   zorv_material_resource(<target> PREFIX <resource prefix> ICONS <name>...)
#     An object library <target> holding a generated .qrc of the named icons under PREFIX as
#     <name>.svg, with the package's LICENSE beside them (Apache-2.0). A name ending in
#     "_outlined" takes the outlined style of the icon without the suffix, "_rounded" the round
#     one; others the filled one.
#
# Configuring stops with a message when the package or a named icon is missing.

set(ZORV_MATERIAL_ICONS_VERSION 0.14.15)
set(ZORV_MATERIAL_ICONS_PACKAGE_DIR ${CMAKE_SOURCE_DIR}/.deps/npm/node_modules/@material-design-icons/svg)

function(zorv_material_resource target)
  cmake_parse_arguments(ARG "" "PREFIX" "ICONS" ${ARGN})
  if(NOT ARG_PREFIX OR NOT ARG_ICONS)
    message(FATAL_ERROR "zorv_material_resource(${target}): PREFIX and ICONS are required")
  endif()
  set(pkg ${ZORV_MATERIAL_ICONS_PACKAGE_DIR})
  if(NOT EXISTS ${pkg}/package.json OR NOT IS_DIRECTORY ${pkg}/filled)
    message(FATAL_ERROR
      "The Material icons are missing: the npm package @material-design-icons/svg@${ZORV_MATERIAL_ICONS_VERSION} "
      "is not installed in ${CMAKE_SOURCE_DIR}/.deps/npm.\n"
      "Run `bash scripts/setup.sh` (it installs the packages of every deps/npm.txt), then configure again.")
  endif()
  file(READ ${pkg}/package.json manifest)
  string(JSON version ERROR_VARIABLE json_error GET "${manifest}" version)
  if(json_error OR NOT version STREQUAL ZORV_MATERIAL_ICONS_VERSION)
    message(FATAL_ERROR
      "@material-design-icons/svg ${version} is installed in .deps/npm, ${ZORV_MATERIAL_ICONS_VERSION} is expected: "
      "remove .deps/npm/node_modules/@material-design-icons/svg and run `bash scripts/setup.sh`.")
  endif()

  set(qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"${ARG_PREFIX}\">\n")
  foreach(name IN LISTS ARG_ICONS)
    if(name MATCHES "^(.+)_outlined$")
      set(f ${pkg}/outlined/${CMAKE_MATCH_1}.svg)
    elseif(name MATCHES "^(.+)_rounded$")
      set(f ${pkg}/round/${CMAKE_MATCH_1}.svg)
    else()
      set(f ${pkg}/filled/${name}.svg)
    endif()
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "@material-design-icons/svg ${version} has no icon \"${name}\" (${f})")
    endif()
    string(APPEND qrc "  <file alias=\"${name}.svg\">${f}</file>\n")
  endforeach()
  string(APPEND qrc "  <file alias=\"LICENSE\">${pkg}/LICENSE</file>\n</qresource>\n</RCC>\n")

  # Written only when it changes, so that configuring again compiles nothing.
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.qrc)
  file(WRITE ${out}.new "${qrc}")
  file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
  file(REMOVE ${out}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pkg}/package.json)

  add_library(${target} OBJECT ${out})
  set_target_properties(${target} PROPERTIES AUTORCC ON POSITION_INDEPENDENT_CODE ON)
  list(LENGTH ARG_ICONS count)
  message(STATUS "Material icons: ${count} from @material-design-icons/svg ${version} under :${ARG_PREFIX}/")
endfunction()
