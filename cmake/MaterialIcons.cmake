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

include(NpmIconResource)

set(ZORV_MATERIAL_ICONS_VERSION 0.14.15)
set(ZORV_MATERIAL_ICONS_PACKAGE_DIR ${CMAKE_SOURCE_DIR}/.deps/npm/node_modules/@material-design-icons/svg)

function(zorv_material_resource target)
  cmake_parse_arguments(ARG "" "PREFIX" "ICONS" ${ARGN})
  if(NOT ARG_PREFIX OR NOT ARG_ICONS)
    message(FATAL_ERROR "zorv_material_resource(${target}): PREFIX and ICONS are required")
  endif()
  set(pkg ${ZORV_MATERIAL_ICONS_PACKAGE_DIR})
  zorv_npm_icon_package(Material @material-design-icons/svg ${pkg} ${ZORV_MATERIAL_ICONS_VERSION} filled version)

  set(aliases)
  set(files)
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
    list(APPEND aliases ${name}.svg)
    list(APPEND files ${f})
  endforeach()
  zorv_npm_icon_library(${target} PREFIX ${ARG_PREFIX} LABEL Material PACKAGE @material-design-icons/svg
                        VERSION ${version} LICENSE ${pkg}/LICENSE ALIASES ${aliases} FILES ${files})
endfunction()
