# The assistant's providers speak through the agent package's LLM client.
list(APPEND ZORVLINE_EXTRA_LIBS zorvpilot)
# Their tests run against the scripted LLM server.
function(zorvline_wire_llm_server_into_tests)
  if(TARGET zorvline_tests AND TARGET fake_llm_server)
    target_link_libraries(zorvline_tests PRIVATE fake_llm_server)
  endif()
  # The assistant's journey runs with the keyring's tests.
  if(TARGET zorvline_keychain_tests AND TARGET fake_llm_server)
    target_link_libraries(zorvline_keychain_tests PRIVATE fake_llm_server)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zorvline_wire_llm_server_into_tests)
function(zorvline_wire_llm_server_into_bench)
  if(TARGET zorvline_ai_provider_bench AND TARGET fake_llm_server)
    target_link_libraries(zorvline_ai_provider_bench PRIVATE fake_llm_server)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zorvline_wire_llm_server_into_bench)
