# Lucide icons as a Qt resource, made at configure time from the npm package
# lucide-static, which scripts/setup.sh installs into .deps/npm (see a package's
# deps/npm.txt). Nothing of the icon set is kept in the repository.
#
#   zorv_lucide_resource(<target> PREFIX <resource prefix> [ICONS <name>...])
#     An object library <target> holding a generated .qrc of the package's SVG
#     files (every icon, or only the named ones) under PREFIX, as <name>.svg, with
#     the package's LICENSE beside them (its ISC notice must ship with the icons).
#     Link it to the one library that owns the icons.
#
# Configuring stops with a message when the package or a named icon is missing.

include(NpmIconResource)

set(ZORV_LUCIDE_VERSION 1.62.0)
set(ZORV_LUCIDE_PACKAGE_DIR ${CMAKE_SOURCE_DIR}/.deps/npm/node_modules/lucide-static)

function(zorv_lucide_resource target)
  cmake_parse_arguments(ARG "" "PREFIX" "ICONS" ${ARGN})
  if(NOT ARG_PREFIX)
    message(FATAL_ERROR "zorv_lucide_resource(${target}): PREFIX is required")
  endif()
  set(pkg ${ZORV_LUCIDE_PACKAGE_DIR})
  zorv_npm_icon_package(Lucide lucide-static ${pkg} ${ZORV_LUCIDE_VERSION} icons version)

  set(files)
  if(ARG_ICONS)
    foreach(name IN LISTS ARG_ICONS)
      if(NOT EXISTS ${pkg}/icons/${name}.svg)
        message(FATAL_ERROR "lucide-static ${version} has no icon \"${name}\" (${pkg}/icons/${name}.svg)")
      endif()
      list(APPEND files ${pkg}/icons/${name}.svg)
    endforeach()
  else()
    file(GLOB files ${pkg}/icons/*.svg)
    list(SORT files)
  endif()

  set(aliases)
  foreach(f IN LISTS files)
    get_filename_component(leaf ${f} NAME)
    list(APPEND aliases ${leaf})
  endforeach()
  zorv_npm_icon_library(${target} PREFIX ${ARG_PREFIX} LABEL Lucide PACKAGE lucide-static
                        VERSION ${version} LICENSE ${pkg}/LICENSE ALIASES ${aliases} FILES ${files})
endfunction()
