# vorn_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [ENVIRONMENT K=V ...])
# One QtTest executable registered with CTest; GUI tests run offscreen unless told otherwise.
function(vorn_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set(_env "QT_QPA_PLATFORM=offscreen" ${T_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${_env}")
endfunction()

# Unity batches for a library target (see VORNUI_UNITY_BUILD).
function(vorn_library_defaults target)
    if(VORNUI_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
endfunction()
