# assistant_test(NAME LABEL unit|integration|e2e SOURCES ... [LIBS ...] [ENV ...])
# A Qt Test executable linked against the module. Unit tests run offscreen.
function(assistant_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE App Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  if(T_LABEL STREQUAL "e2e")
    # Each on an X server of its own: what one leaves on a display (root
    # properties, the focus, a window manager still ending) is not the next one's start.
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tools/with-x.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Tests share one keyring: each keeps its secrets under its own name.
  set(env "QT_QPA_PLATFORM=offscreen" "ASSISTANT_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "ASSISTANT_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "ASSISTANT_KEYCHAIN_SERVICE=zentaly_assistant.${name}" ${T_ENV})
  set(serial FALSE)
  if(T_LABEL STREQUAL "e2e")
    # Real windows, focus and timing: one at a time.
    set(env "ASSISTANT_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "ASSISTANT_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
            "ASSISTANT_KEYCHAIN_SERVICE=zentaly_assistant.${name}" ${T_ENV})
    set(serial TRUE)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
                       ENVIRONMENT "${env}" RUN_SERIAL ${serial})
endfunction()
