# Every file in tests/unit is one suite, built and run on host and on Windows;
# tests/win holds Windows-only suites, tests/e2e the end-to-end suites and
# tests/helpers the small programs that play the other side.
#
# One row of the workflow table alone: TARVEK_CASE set to a part of its name,
#   TARVEK_CASE="dies holding" ctest --test-dir build/windows -R e2e.Workflow --output-on-failure
set(TARVEK_TEST_TIMEOUT 300)

# ---- the test kit (tests/support) ----
# What suites, helpers and benchmarks share. The suites' mains set up the
# units and GoogleTest; the rest is free of GoogleTest, so that the helpers
# and the benchmark programs link it and stay small standalone programs.
# Portable, header-only: checks of the generic library's limits and errors, and
# the Microsoft rules for splitting a command line.
add_library(tarvek_testkit_portable INTERFACE tests/support/LargestArray.h tests/support/MicrosoftRules.h
                                            tests/support/Raised.h)
target_link_libraries(tarvek_testkit_portable INTERFACE tarvek_inhouse)
add_library(tarvek_testmain STATIC tests/support/TestMain.cpp tests/support/UnitsEnvironment.h)
target_link_libraries(tarvek_testmain PUBLIC tarvek_testkit_portable GTest::gtest GTest::gmock)
# Windows only: other processes, their windows, files and names.
set(testkit_windows
  tests/support/CommandLine.cpp tests/support/CommandLine.h tests/support/Dde.cpp tests/support/Dde.h
  tests/support/Dialogs.cpp tests/support/Dialogs.h tests/support/FakeSetupLog.cpp tests/support/FakeSetupLog.h
  tests/support/LiveRegionEvents.cpp tests/support/LiveRegionEvents.h
  tests/support/Parallel.h tests/support/Paths.cpp tests/support/Paths.h tests/support/Process.cpp tests/support/Process.h
  tests/support/Shortcut.cpp tests/support/Shortcut.h tests/support/TarvekWindow.cpp tests/support/TarvekWindow.h tests/support/UpdatedProgram.cpp
  tests/support/UpdatedProgram.h tests/support/Wait.h)
if(WIN32)
  add_library(tarvek_testkit STATIC ${testkit_windows})
  target_link_libraries(tarvek_testkit PUBLIC tarvek_platform_win oleacc ole32 oleaut32 uuid psapi)
  add_library(tarvek_testmain_win STATIC tests/support/TestMain.Windows.cpp tests/support/UnitsEnvironment.h)
  target_link_libraries(tarvek_testmain_win PUBLIC tarvek_testkit_portable tarvek_inhouse_win GTest::gtest
                                                   GTest::gmock)
endif()

# main: the library with the suite's main, which sets the units up as the program has them.
function(tarvek_suite kind file main)
  get_filename_component(name ${file} NAME_WE)
  set(target ${kind}_${name})
  add_executable(${target} ${file})
  target_link_libraries(${target} PRIVATE ${main} ${ARGN})
  add_test(NAME ${kind}.${name} COMMAND ${target})
  set_tests_properties(${kind}.${name} PROPERTIES TIMEOUT ${TARVEK_TEST_TIMEOUT})
endfunction()

file(GLOB unit_tests CONFIGURE_DEPENDS tests/unit/*.cpp)
foreach(t IN LISTS unit_tests)
  tarvek_suite(unit ${t} tarvek_testmain tarvek_inhouse tarvek_app)
endforeach()

if(WIN32)
  file(GLOB helper_programs CONFIGURE_DEPENDS tests/helpers/*.cpp)
  set(helper_targets)
  foreach(h IN LISTS helper_programs)
    get_filename_component(name ${h} NAME_WE)
    add_executable(${name} ${h})
    target_link_libraries(${name} PRIVATE tarvek_testkit)
    target_link_options(${name} PRIVATE -municode)  # helpers use wmain or wWinMain
    list(APPEND helper_targets ${name})
  endforeach()
  # FakeSetup again as a GUI-subsystem program, as most setups are: the
  # system opens no console window for it, so that a picture of Tarvek's
  # window shows that window alone (scripts/demo).
  add_executable(FakeSetupGui WIN32 tests/helpers/FakeSetup.cpp)
  target_link_libraries(FakeSetupGui PRIVATE tarvek_testkit)
  target_link_options(FakeSetupGui PRIVATE -municode)

  # The in-context half of the live-region listener: the system loads it into
  # the process that raises the event, so it lies beside the programs.
  add_library(LiveRegionHook MODULE tests/support/LiveRegionHook.cpp tests/support/LiveRegionHook.h)
  set_target_properties(LiveRegionHook PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_options(LiveRegionHook PRIVATE -Wl,--kill-at)  # the callback's plain name on i686 too
  list(APPEND helper_targets LiveRegionHook)
  # Loaded into Tarvek the same way, it has the system refuse a new thread.
  add_library(ThreadRefusalHook MODULE tests/support/ThreadRefusalHook.cpp tests/support/ThreadRefusalHook.h)
  set_target_properties(ThreadRefusalHook PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_options(ThreadRefusalHook PRIVATE -Wl,--kill-at)
  list(APPEND helper_targets ThreadRefusalHook)

  # A DLL that leaves a marker in whatever process loads it, for the tests to
  # plant under the names of system DLLs. Its entry is its own: without the C
  # run-time it imports kernel32 alone, so it loads under any name.
  add_library(PlantedDll MODULE tests/support/PlantedDll.cpp tests/support/PlantedDll.h)
  set_target_properties(PlantedDll PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(planted_entry _PlantedDllEntry@12)
  else()
    set(planted_entry PlantedDllEntry)
  endif()
  target_link_options(PlantedDll PRIVATE -nostdlib -Wl,-e,${planted_entry})
  target_link_libraries(PlantedDll PRIVATE kernel32)
  list(APPEND helper_targets PlantedDll)

  # Setups made by real installer tools (scripts/bootstrap installs them); a
  # suite says so and skips those rows where a tool is missing.
  find_program(TARVEK_MAKENSIS makensis)
  find_program(TARVEK_WIXL wixl)
  set(setups_dir ${CMAKE_SOURCE_DIR}/tests/setups)
  set(setup_outputs)
  # Batch-file setups, and the file one of them reads beside itself.
  foreach(f BatchTestSetup.cmd BatchOwnFileSetup.cmd BatchSetupData.txt ArgumentsSetup.cmd BatchExitSetup.cmd
            MsiPropertySetup.cmd)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/${f}
      COMMAND ${CMAKE_COMMAND} -E copy ${setups_dir}/${f} ${CMAKE_BINARY_DIR}/bin/${f}
      DEPENDS ${setups_dir}/${f})
    list(APPEND setup_outputs ${CMAKE_BINARY_DIR}/bin/${f})
  endforeach()
  if(TARVEK_MAKENSIS)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/NsisTestSetup.exe
      COMMAND ${TARVEK_MAKENSIS} -V2 -DOUTFILE=${CMAKE_BINARY_DIR}/bin/NsisTestSetup.exe
              ${setups_dir}/NsisTestSetup.nsi
      DEPENDS ${setups_dir}/NsisTestSetup.nsi)
    list(APPEND setup_outputs ${CMAKE_BINARY_DIR}/bin/NsisTestSetup.exe)
    # An update of a program's whole folder, its Tarvek.exe included (e2e.Replacement).
    set(replacement_payload ${CMAKE_BINARY_DIR}/bin/ReplacementPayload)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/NsisReplacementSetup.exe
      COMMAND ${CMAKE_COMMAND} -DTARVEK=$<TARGET_FILE:Tarvek> -DPROGRAM=$<TARGET_FILE:HeaderProgram>
              -DOUT=${replacement_payload} -P ${setups_dir}/ReplacementPayload.cmake
      COMMAND ${TARVEK_MAKENSIS} -V2 -DOUTFILE=${CMAKE_BINARY_DIR}/bin/NsisReplacementSetup.exe
              -DPAYLOAD=${replacement_payload} ${setups_dir}/NsisReplacementSetup.nsi
      DEPENDS ${setups_dir}/NsisReplacementSetup.nsi ${setups_dir}/ReplacementPayload.cmake Tarvek HeaderProgram)
    list(APPEND setup_outputs ${CMAKE_BINARY_DIR}/bin/NsisReplacementSetup.exe)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/NsisUninstallSetup.exe
      COMMAND ${TARVEK_MAKENSIS} -V2 -DOUTFILE=${CMAKE_BINARY_DIR}/bin/NsisUninstallSetup.exe
              ${setups_dir}/NsisUninstallSetup.nsi
      DEPENDS ${setups_dir}/NsisUninstallSetup.nsi)
    list(APPEND setup_outputs ${CMAKE_BINARY_DIR}/bin/NsisUninstallSetup.exe)
  endif()
  if(TARVEK_WIXL)
    foreach(name MsiTestSetup MsiRestartSetup)
      add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/${name}.msi
        COMMAND ${TARVEK_WIXL} -o ${CMAKE_BINARY_DIR}/bin/${name}.msi ${setups_dir}/${name}.wxs
        WORKING_DIRECTORY ${setups_dir}
        DEPENDS ${setups_dir}/${name}.wxs ${setups_dir}/MsiPayload.txt)
      list(APPEND setup_outputs ${CMAKE_BINARY_DIR}/bin/${name}.msi)
    endforeach()
  endif()
  add_custom_target(tarvek_test_setups DEPENDS ${setup_outputs})

  # A real log-off (wineboot --end-session) while Tarvek waits, in a Wine
  # prefix of its own: the end of a session ends every program of its prefix.
  add_test(NAME e2e.LogOff COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/logoff-check ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(e2e.LogOff PROPERTIES TIMEOUT ${TARVEK_TEST_TIMEOUT})

  # The client header as integrators build it: as C11 and as C++17 and C++20,
  # with every warning an integrator may turn on taken as an error. The
  # suites call into these builds, so each one runs as well.
  set(client_warnings -Wall -Wextra -Wpedantic -Wunused-parameter -Wconversion -Wsign-conversion -Wshadow
                      -Wcast-qual -Wundef -Werror)
  add_library(tarvek_client_c11 STATIC tests/client/ClientC11.c tests/client/ClientC.h)
  target_compile_options(tarvek_client_c11 PRIVATE ${client_warnings} -Wstrict-prototypes -Wmissing-prototypes)
  set_target_properties(tarvek_client_c11 PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  foreach(std 17 20)
    add_library(tarvek_client_cxx${std} STATIC tests/client/ClientCxx${std}.cpp tests/client/ClientCxx${std}.h)
    target_compile_options(tarvek_client_cxx${std} PRIVATE ${client_warnings} -Wold-style-cast
                           -Wzero-as-null-pointer-constant)
    set_target_properties(tarvek_client_cxx${std} PROPERTIES CXX_STANDARD ${std})
  endforeach()
  foreach(t tarvek_client_c11 tarvek_client_cxx17 tarvek_client_cxx20)
    target_link_libraries(${t} PUBLIC tarvek_client)
  endforeach()
  # One way in to the three builds for the suites that start Tarvek through them.
  add_library(tarvek_client_builds STATIC tests/client/ClientBuilds.cpp tests/client/ClientBuilds.h)
  target_link_libraries(tarvek_client_builds PUBLIC tarvek_client_c11 tarvek_client_cxx17 tarvek_client_cxx20
                                                    tarvek_platform_win)

  file(GLOB win_tests CONFIGURE_DEPENDS tests/win/*.cpp tests/e2e/*.cpp)
  foreach(t IN LISTS win_tests)
    get_filename_component(dir ${t} DIRECTORY)
    get_filename_component(kind ${dir} NAME)
    get_filename_component(name ${t} NAME_WE)
    tarvek_suite(${kind} ${t} tarvek_testmain_win tarvek_testkit tarvek_inhouse_win)
    add_dependencies(${kind}_${name} ${helper_targets} Tarvek Velmora tarvek_test_setups)
  endforeach()

  # The Languages suite again under other UI languages (tests/e2e/LanguageRuns.txt).
  # Wine takes the UI language from LC_ALL (from LANG or LC_MESSAGES only
  # where the C library has that locale), which cmake/wine-run sets from
  # TARVEK_WINE_LOCALE; the programs a suite starts take the suite's.
  file(STRINGS ${CMAKE_SOURCE_DIR}/tests/e2e/LanguageRuns.txt language_runs REGEX "^[^#]")
  foreach(run IN LISTS language_runs)
    string(REGEX MATCH "^([^ ]+) +([^ ]+)$" run "${run}")
    add_test(NAME e2e.Languages.${CMAKE_MATCH_1} COMMAND e2e_Languages)
    set_tests_properties(e2e.Languages.${CMAKE_MATCH_1} PROPERTIES TIMEOUT ${TARVEK_TEST_TIMEOUT}
                         ENVIRONMENT "TARVEK_WINE_LOCALE=${CMAKE_MATCH_1}.UTF-8;TARVEK_TEST_TEXTS=${CMAKE_MATCH_2}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/LanguageRuns.txt)

  target_link_libraries(e2e_ClientHeader PRIVATE tarvek_client_builds)
  target_link_libraries(e2e_Arguments PRIVATE tarvek_client_builds)
  # The ANSI view of the arguments under a double-byte code page too (932).
  add_test(NAME e2e.Arguments.ja_JP COMMAND e2e_Arguments)
  set_tests_properties(e2e.Arguments.ja_JP PROPERTIES TIMEOUT ${TARVEK_TEST_TIMEOUT}
                       ENVIRONMENT "TARVEK_WINE_LOCALE=ja_JP.UTF-8")
  target_sources(win_Forms PRIVATE ${CMAKE_SOURCE_DIR}/tests/win/Forms.rc)
  # Alone, the case registers the window classes it looks at itself.
  add_test(NAME win.Forms.ClassIcon COMMAND win_Forms --gtest_filter=Forms.ClassIcon*)
  set_tests_properties(win.Forms.ClassIcon PROPERTIES TIMEOUT ${TARVEK_TEST_TIMEOUT})
  # The programs' message boxes take their look from this resource.
  target_sources(win_MessageBox PRIVATE ${CMAKE_SOURCE_DIR}/Platform/Win/VisualStyles.rc)
  target_link_libraries(win_ResourceString PRIVATE tarvek_client version)
  target_compile_definitions(win_ResourceString PRIVATE TARVEK_VERSION="${PROJECT_VERSION}")
endif()

# ---- The version that the README and the client header name ----
add_test(NAME tools.Version
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DREADME=${CMAKE_SOURCE_DIR}/README.md
          -DHEADER=${CMAKE_SOURCE_DIR}/client/TarvekClient.h -P ${CMAKE_SOURCE_DIR}/tests/tools/VersionTest.cmake)

# ---- The layer check against includes planted in a small tree of its own ----
add_test(NAME tools.LayerCheck
  COMMAND ${CMAKE_COMMAND} -DCHECK=${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake -DHEADERS=${TARVEK_LAYER_HEADERS}
          -DWORK=${CMAKE_BINARY_DIR}/layer-check -P ${CMAKE_SOURCE_DIR}/tests/tools/CheckLayersTest.cmake)
set_tests_properties(tools.LayerCheck PROPERTIES TIMEOUT 120)

# ---- The product's name: the names refused and the names windres carries ----
if(WIN32)
  set(product_name_windres ${CMAKE_RC_COMPILER})
else()
  find_program(TARVEK_WINDRES NAMES i686-w64-mingw32-windres x86_64-w64-mingw32-windres)
  set(product_name_windres ${TARVEK_WINDRES})
endif()
add_test(NAME tools.ProductName
  COMMAND ${CMAKE_COMMAND} -DMODULE=${CMAKE_SOURCE_DIR}/cmake/ProductName.cmake -DSOURCE=${CMAKE_SOURCE_DIR}
          -DWORK=${CMAKE_BINARY_DIR}/product-name-check -DWINDRES=${product_name_windres}
          -P ${CMAKE_SOURCE_DIR}/tests/tools/ProductNameTest.cmake)
set_tests_properties(tools.ProductName PROPERTIES TIMEOUT 120)

# ---- The fuzz target's code pages against the system's conversion ----
# Made once by DumpCodePage.exe (tests/tools/DumpCodePage.cpp); written
# again here and compared, so that the model stays the system's.
if(WIN32)
  add_executable(DumpCodePage tests/tools/DumpCodePage.cpp)
  add_test(NAME tools.CodePageTables
    COMMAND ${CMAKE_COMMAND} -DDUMP=$<TARGET_FILE:DumpCodePage> -DRUN=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DDATA=${CMAKE_SOURCE_DIR}/fuzz/data -DWORK=${CMAKE_BINARY_DIR}/code-page-check
            -P ${CMAKE_SOURCE_DIR}/tests/tools/CodePageTableTest.cmake)
  set_tests_properties(tools.CodePageTables PROPERTIES TIMEOUT 120)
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

# ---- Wine for the Windows suites, whatever the shell lacks ----
# A shell with no display (a build machine's), a prefix not made yet, no
# wineserver: the first test brings up what is missing and the last takes it
# down (cmake/wine-session); inside scripts/test all is there and they do
# nothing. Every test of the tree needs them: a test added to another
# directory says so itself (bench/wine).
if(WIN32)
  get_property(wine_tests DIRECTORY PROPERTY TESTS)
  add_test(NAME wine.SessionStart COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/wine-session start)
  add_test(NAME wine.SessionStop COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/wine-session stop)
  set_tests_properties(wine.SessionStart PROPERTIES FIXTURES_SETUP wine_session TIMEOUT ${TARVEK_TEST_TIMEOUT})
  set_tests_properties(wine.SessionStop PROPERTIES FIXTURES_CLEANUP wine_session TIMEOUT 120)
  set_tests_properties(${wine_tests} PROPERTIES FIXTURES_REQUIRED wine_session)
endif()
