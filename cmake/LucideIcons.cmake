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

set(ZORV_LUCIDE_VERSION 1.62.0)
set(ZORV_LUCIDE_PACKAGE_DIR ${CMAKE_SOURCE_DIR}/.deps/npm/node_modules/lucide-static)

function(zorv_lucide_resource target)
  cmake_parse_arguments(ARG "" "PREFIX" "ICONS" ${ARGN})
  if(NOT ARG_PREFIX)
    message(FATAL_ERROR "zorv_lucide_resource(${target}): PREFIX is required")
  endif()
  set(pkg ${ZORV_LUCIDE_PACKAGE_DIR})
  if(NOT EXISTS ${pkg}/package.json OR NOT IS_DIRECTORY ${pkg}/icons)
    message(FATAL_ERROR
      "The Lucide icons are missing: the npm package lucide-static@${ZORV_LUCIDE_VERSION} "
      "is not installed in ${CMAKE_SOURCE_DIR}/.deps/npm.\n"
      "Run `bash scripts/setup.sh` (it installs the packages of every deps/npm.txt), then configure again.")
  endif()
  file(READ ${pkg}/package.json manifest)
  string(JSON version ERROR_VARIABLE json_error GET "${manifest}" version)
  if(json_error OR NOT version STREQUAL ZORV_LUCIDE_VERSION)
    message(FATAL_ERROR
      "lucide-static ${version} is installed in .deps/npm, ${ZORV_LUCIDE_VERSION} is expected: "
      "remove .deps/npm/node_modules/lucide-static and run `bash scripts/setup.sh`.")
  endif()
  if(NOT EXISTS ${pkg}/LICENSE)
    message(FATAL_ERROR "lucide-static in .deps/npm has no LICENSE file: reinstall it with `bash scripts/setup.sh`.")
  endif()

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

  set(qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"${ARG_PREFIX}\">\n")
  foreach(f IN LISTS files)
    get_filename_component(leaf ${f} NAME)
    string(APPEND qrc "  <file alias=\"${leaf}\">${f}</file>\n")
  endforeach()
  string(APPEND qrc "  <file alias=\"LICENSE\">${pkg}/LICENSE</file>\n</qresource>\n</RCC>\n")

  # Written only when it changes, so that configuring again compiles nothing.
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.qrc)
  file(WRITE ${out}.new "${qrc}")
  file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
  file(REMOVE ${out}.new)
  # A reinstalled package configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pkg}/package.json)

  add_library(${target} OBJECT ${out})
  set_target_properties(${target} PROPERTIES AUTORCC ON POSITION_INDEPENDENT_CODE ON)
  list(LENGTH files count)
  message(STATUS "Lucide icons: ${count} from lucide-static ${version} under :${ARG_PREFIX}/")
endfunction()
