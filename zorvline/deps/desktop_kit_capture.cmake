# The gallery capture test of the desktop kit runs the real program: once every package is
# defined, the App's tests learn where the program is and build it first.
function(zorvline_wire_program_into_tests)
  if(TARGET zorvline_tests AND TARGET zorvline_runner)
    add_dependencies(zorvline_tests zorvline_runner)
    target_compile_definitions(zorvline_tests PRIVATE ZORVLINE_PROGRAM="$<TARGET_FILE:zorvline_runner>")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zorvline_wire_program_into_tests)
