# The account journey runs the real program against a fake account server (a child of the
# test executable) with a real Secret Service: it is one of the keychain tests.
function(zorvline_wire_account_journey)
  if(TARGET zorvline_keychain_tests AND TARGET zorvline_runner)
    add_dependencies(zorvline_keychain_tests zorvline_runner)
    target_compile_definitions(zorvline_keychain_tests PRIVATE ZORVLINE_PROGRAM="$<TARGET_FILE:zorvline_runner>")
  endif()
  if(TARGET zorvline_keychain_tests AND TARGET fake_maker_server)
    target_link_libraries(zorvline_keychain_tests PRIVATE fake_maker_server)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zorvline_wire_account_journey)
