# vorn_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [ENVIRONMENT K=V ...])
# One QtTest executable registered with CTest; GUI tests run offscreen unless told otherwise.
# Every such test is sealed from the machine (tests/support/TestSeal.h): the seal runs inside the
# executable before main(), so a test started by hand is sealed the same way as under ctest.
function(vorn_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    vorn_seal_test(${name})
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

# Links the test seal into a test executable that is not made by vorn_add_test.
function(vorn_seal_test target)
    if(NOT TARGET vorn_test_seal)
        add_library(vorn_test_seal OBJECT ${PROJECT_SOURCE_DIR}/tests/support/TestSeal.cpp)
        target_include_directories(vorn_test_seal INTERFACE ${PROJECT_SOURCE_DIR}/tests/support)
    endif()
    target_link_libraries(${target} PRIVATE vorn_test_seal)
endfunction()
