# Steps shared by the icon resources made at configure time from npm packages
# (MaterialIcons.cmake, LucideIcons.cmake).
#
#   zorv_npm_icon_package(<label> <package> <dir> <version> <subdir> <out_version>)
#     Stops configuring with a message unless <package> is installed at <dir> in <version>,
#     with the directory <subdir> and a LICENSE; sets <out_version> to the installed version.
#   zorv_npm_icon_library(<target> PREFIX <prefix> LABEL <label> PACKAGE <package>
#                         VERSION <version> LICENSE <file> ALIASES <alias>... FILES <file>...)
#     An object library <target> holding a generated .qrc of FILES under PREFIX, each under
#     the alias at the same place in ALIASES, with LICENSE beside them.

function(zorv_npm_icon_package label package dir expected subdir out_version)
  if(NOT EXISTS ${dir}/package.json OR NOT IS_DIRECTORY ${dir}/${subdir})
    message(FATAL_ERROR
      "The ${label} icons are missing: the npm package ${package}@${expected} "
      "is not installed in ${CMAKE_SOURCE_DIR}/.deps/npm.\n"
      "Run `bash scripts/setup.sh` (it installs the packages of every deps/npm.txt), then configure again.")
  endif()
  file(READ ${dir}/package.json manifest)
  string(JSON version ERROR_VARIABLE json_error GET "${manifest}" version)
  if(json_error OR NOT version STREQUAL expected)
    message(FATAL_ERROR
      "${package} ${version} is installed in .deps/npm, ${expected} is expected: "
      "remove .deps/npm/node_modules/${package} and run `bash scripts/setup.sh`.")
  endif()
  if(NOT EXISTS ${dir}/LICENSE)
    message(FATAL_ERROR "${package} in .deps/npm has no LICENSE file: reinstall it with `bash scripts/setup.sh`.")
  endif()
  # A reinstalled package configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/package.json)
  set(${out_version} ${version} PARENT_SCOPE)
endfunction()

function(zorv_npm_icon_library target)
  cmake_parse_arguments(ARG "" "PREFIX;LABEL;PACKAGE;VERSION;LICENSE" "ALIASES;FILES" ${ARGN})
  set(qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"${ARG_PREFIX}\">\n")
  foreach(alias f IN ZIP_LISTS ARG_ALIASES ARG_FILES)
    string(APPEND qrc "  <file alias=\"${alias}\">${f}</file>\n")
  endforeach()
  string(APPEND qrc "  <file alias=\"LICENSE\">${ARG_LICENSE}</file>\n</qresource>\n</RCC>\n")

  # Written only when it changes, so that configuring again compiles nothing.
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.qrc)
  file(WRITE ${out}.new "${qrc}")
  file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
  file(REMOVE ${out}.new)

  add_library(${target} OBJECT ${out})
  set_target_properties(${target} PROPERTIES AUTORCC ON POSITION_INDEPENDENT_CODE ON)
  list(LENGTH ARG_FILES count)
  message(STATUS "${ARG_LABEL} icons: ${count} from ${ARG_PACKAGE} ${ARG_VERSION} under :${ARG_PREFIX}/")
endfunction()
