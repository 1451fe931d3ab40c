# Every file in tests/unit is one suite, built and run on host and on Windows;
# tests/win holds Windows-only suites, tests/e2e the end-to-end suites and
# tests/helpers the small programs that play the other side.
set(TARVEK_TEST_TIMEOUT 300)

# aMain: the suite's main, with the units initialised as the program has them.
function(tarvek_suite kind file main)
  get_filename_component(name ${file} NAME_WE)
  set(target ${kind}_${name})
  add_executable(${target} ${file} ${main})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
  add_test(NAME ${kind}.${name} COMMAND ${target})
  set_tests_properties(${kind}.${name} PROPERTIES TIMEOUT ${TARVEK_TEST_TIMEOUT})
endfunction()

file(GLOB unit_tests CONFIGURE_DEPENDS tests/unit/*.cpp)
foreach(t IN LISTS unit_tests)
  tarvek_suite(unit ${t} tests/support/TestMain.cpp tarvek_inhouse tarvek_app)
endforeach()

if(WIN32)
  file(GLOB support_sources CONFIGURE_DEPENDS tests/support/*.cpp)
  list(FILTER support_sources EXCLUDE REGEX "TestMain(\\.Windows)?\\.cpp$")
  add_library(tarvek_testkit STATIC ${support_sources})
  target_link_libraries(tarvek_testkit PUBLIC tarvek_inhouse_win GTest::gtest)

  file(GLOB helper_programs CONFIGURE_DEPENDS tests/helpers/*.cpp)
  set(helper_targets)
  foreach(h IN LISTS helper_programs)
    get_filename_component(name ${h} NAME_WE)
    add_executable(${name} ${h})
    target_link_libraries(${name} PRIVATE tarvek_platform_win)
    target_link_options(${name} PRIVATE -municode)  # helpers use wmain or wWinMain
    list(APPEND helper_targets ${name})
  endforeach()

  file(GLOB win_tests CONFIGURE_DEPENDS tests/win/*.cpp tests/e2e/*.cpp)
  foreach(t IN LISTS win_tests)
    get_filename_component(dir ${t} DIRECTORY)
    get_filename_component(kind ${dir} NAME)
    get_filename_component(name ${t} NAME_WE)
    tarvek_suite(${kind} ${t} tests/support/TestMain.Windows.cpp tarvek_testkit tarvek_inhouse_win)
    add_dependencies(${kind}_${name} ${helper_targets} Tarvek)
  endforeach()
endif()

# ---- Right-to-left code units against an independent Unicode 3.2 source ----
# The set's members, dumped by a small program, are compared with Python's
# stringprep over every BMP code unit. Without python3 the test is skipped.
add_executable(DumpRightToLeft tests/tools/DumpRightToLeft.cpp)
target_link_libraries(DumpRightToLeft PRIVATE tarvek_inhouse)
find_package(Python3 COMPONENTS Interpreter QUIET)
set(_rtl_check ${CMAKE_SOURCE_DIR}/tests/tools/check_right_to_left.py)
if(Python3_Interpreter_FOUND)
  if(CMAKE_CROSSCOMPILING)
    set(_rtl_runner ${CMAKE_CROSSCOMPILING_EMULATOR})
  else()
    set(_rtl_runner)
  endif()
  add_test(NAME tools.RightToLeftAgainstUnicode
    COMMAND ${Python3_EXECUTABLE} ${_rtl_check} ${_rtl_runner} $<TARGET_FILE:DumpRightToLeft>)
else()
  add_test(NAME tools.RightToLeftAgainstUnicode
    COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: python3 not found")
  set_tests_properties(tools.RightToLeftAgainstUnicode PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED")
endif()
set_tests_properties(tools.RightToLeftAgainstUnicode PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
# ---- end of the right-to-left block ----
