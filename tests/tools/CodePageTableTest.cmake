# The fuzz target's tables of code pages (fuzz/data/CodePage<N>.txt) against
# the system's conversion as it is now: DumpCodePage.exe writes each again,
# in a locale whose ANSI code page it is (so that it checks the conversion of
# the command line too), and the two must be the same bytes.
#
#   cmake -DDUMP=<DumpCodePage.exe> -DRUN=<emulator or empty> -DDATA=<fuzz/data>
#         -DWORK=<dir> -P CodePageTableTest.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures 0)
foreach(page_locale 1252:C.UTF-8 932:ja_JP.UTF-8)
  string(REPLACE ":" ";" page_locale ${page_locale})
  list(GET page_locale 0 page)
  list(GET page_locale 1 locale)
  set(ENV{TARVEK_WINE_LOCALE} ${locale})
  execute_process(COMMAND ${RUN} ${DUMP} ${page} OUTPUT_FILE ${WORK}/CodePage${page}.txt
                  ERROR_VARIABLE error RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "code page ${page}: DumpCodePage failed (${rc}): ${error}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/CodePage${page}.txt
                          ${DATA}/CodePage${page}.txt RESULT_VARIABLE differ)
  if(differ)
    message(SEND_ERROR "code page ${page}: the system converts otherwise than ${DATA}/CodePage${page}.txt "
                       "says; see ${WORK}/CodePage${page}.txt")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "code page ${page}: as the table says")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} code page(s) differ")
endif()
