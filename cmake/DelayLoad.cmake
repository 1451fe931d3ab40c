# System DLLs that an exe loads on first use rather than at its start. The
# loader resolves an exe's imports, and their own imports, before any of its
# code runs, searching the exe's folder first; a DLL loaded later comes from
# where the process lets it come from (see RestrictDllSearch).
#
#   tarvek_delay_load(<target> <dll>...)
#       <target> loads each <dll> (user32, say) on first use. Its link finds a
#       delay-load library of that name (made here from the toolchain's import
#       library, so that every function of the DLL is in it) before the
#       toolchain's own, and the link fails when a call skipped the loading.
#       The sources that <target> links must be compiled with DECLSPEC_IMPORT
#       defined empty: a call through the import pointer (dllimport) goes
#       past the stub that loads the DLL.
#   cmake -DMODE=library -DNM=<nm> -DDLLTOOL=<dlltool> -DIMPORT_LIBRARY=<lib.a> -DDLL=<name.dll>
#         -DPREFIX=<__imp__ or __imp_> -DOUTPUT=<lib.a> -P cmake/DelayLoad.cmake
#       makes one delay-load library.
#   cmake -DMODE=check -DNM=<nm> -DMAP=<link map> -DDIRECTORY=<folder of the libraries> -P cmake/DelayLoad.cmake
#       fails when the link dropped the stub of a function that is called:
#       its pointer would stay empty.
#
# binutils 2.40 writes neither the delay-import nor the load-configuration
# entry of the PE header; the stubs (mingw-w64's __delayLoadHelper2) need
# neither.

function(tarvek_delay_load target)
  set(dir ${CMAKE_BINARY_DIR}/delay-load/${target})
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(prefix __imp__)  # i686 names carry the C underscore: __imp__MessageBoxW@16
  else()
    set(prefix __imp_)
  endif()
  set(libraries)
  foreach(dll IN LISTS ARGN)
    find_library(TARVEK_IMPORT_LIBRARY_${dll} NAMES lib${dll}.a REQUIRED)
    set(output ${dir}/lib${dll}.a)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DMODE=library -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
              -DIMPORT_LIBRARY=${TARVEK_IMPORT_LIBRARY_${dll}} -DDLL=${dll}.dll -DPREFIX=${prefix}
              -DOUTPUT=${output} -P ${CMAKE_SOURCE_DIR}/cmake/DelayLoad.cmake
      DEPENDS ${TARVEK_IMPORT_LIBRARY_${dll}} ${CMAKE_SOURCE_DIR}/cmake/DelayLoad.cmake
      COMMENT "Delay-load library for ${dll}.dll")
    list(APPEND libraries ${output})
  endforeach()
  add_custom_target(${target}_delay_load DEPENDS ${libraries})
  add_dependencies(${target} ${target}_delay_load)
  # -l<dll>, the build's and the compiler driver's alike, finds the library
  # here first.
  target_link_directories(${target} BEFORE PRIVATE ${dir})
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  target_link_options(${target} PRIVATE -Wl,-Map=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${libraries})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DMODE=check -DNM=${CMAKE_NM} -DMAP=${map} -DDIRECTORY=${dir}
            -P ${CMAKE_SOURCE_DIR}/cmake/DelayLoad.cmake
    VERBATIM)
endfunction()

# The exports of the import library as a module-definition file, and
# dlltool's delay-load library of it.
function(_tarvek_delay_load_library)
  execute_process(COMMAND ${NM} ${IMPORT_LIBRARY} OUTPUT_VARIABLE symbols ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${IMPORT_LIBRARY}")
  endif()
  string(REGEX MATCHALL " I ${PREFIX}[^\n]+" entries "${symbols}")
  set(names)
  foreach(e IN LISTS entries)
    string(LENGTH " I ${PREFIX}" skip)
    string(SUBSTRING "${e}" ${skip} -1 name)
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  if(NOT names)
    message(FATAL_ERROR "${IMPORT_LIBRARY} has no ${PREFIX} symbols")
  endif()
  list(JOIN names "\n" exports)
  get_filename_component(dir ${OUTPUT} DIRECTORY)
  get_filename_component(stem ${OUTPUT} NAME_WE)
  set(def ${dir}/${stem}.def)
  file(WRITE ${def} "LIBRARY \"${DLL}\"\nEXPORTS\n${exports}\n")
  # -k: the name in the DLL is the i686 name without its "@<bytes>".
  execute_process(COMMAND ${DLLTOOL} -k --input-def ${def} --dllname ${DLL} --output-delaylib ${OUTPUT}
                          --temp-prefix ${dir}/${stem}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${DLLTOOL} could not make ${OUTPUT}")
  endif()
endfunction()

# ld drops the stub of a function that only its import pointer names, and
# with it the pointer's first value: the call would jump to address 0.
function(_tarvek_delay_load_check)
  file(READ ${MAP} map)
  string(FIND "${map}" "Discarded input sections" start)
  string(FIND "${map}" "Memory Configuration" end)
  if(start LESS 0 OR end LESS start)
    message(FATAL_ERROR "${MAP} is not a link map of GNU ld")
  endif()
  math(EXPR length "${end} - ${start}")
  string(SUBSTRING "${map}" ${start} ${length} discarded)
  string(REPLACE "\n" ";" lines "${discarded}")
  set(text "")
  foreach(line IN LISTS lines)
    string(FIND "${line}" "${DIRECTORY}/" at)
    # A stub has code; the tail of the library has an empty .text.
    if(NOT line MATCHES "^ \\.text +0x[0-9a-f]+ +0x0*[1-9a-f]" OR at LESS 0)
      continue()
    endif()
    string(SUBSTRING "${line}" ${at} -1 where)
    if(NOT where MATCHES "^(.*\\.a)\\(([^)]+)\\)")
      continue()
    endif()
    set(library ${CMAKE_MATCH_1})
    set(function ${CMAKE_MATCH_2})
    execute_process(COMMAND ${NM} -A ${library} OUTPUT_VARIABLE symbols ERROR_QUIET)
    if(symbols MATCHES ":${function}:[0-9a-fA-F]+ T ([^\n]+)")
      set(function ${CMAKE_MATCH_1})
    endif()
    string(APPEND text "\n  ${function} (${library})")
  endforeach()
  if(text)
    message(FATAL_ERROR "A call through the import pointer skips the delay-load stub of:${text}\n"
                        "Compile the callers with DECLSPEC_IMPORT defined empty.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(MODE STREQUAL "library")
    _tarvek_delay_load_library()
  elseif(MODE STREQUAL "check")
    _tarvek_delay_load_check()
  else()
    message(FATAL_ERROR "usage: see the head of ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endif()
