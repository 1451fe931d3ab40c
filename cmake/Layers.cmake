# The layers of the tree as libraries, and the build-time check that no file
# includes a file of a layer above its own.
#
# tarvek_layer(<name> PORTABLE|HOST|WINDOWS [LINKS <layer>...] FILES <file>...)
#   A static library of the layer's sources, linking the layers given (an
#   interface library when the layer is headers alone). A
#   PORTABLE layer builds everywhere; HOST and WINDOWS layers only there. The
#   layer's files may include files of its own layer and of the layers it
#   links, directly or through them; a portable file includes no Windows
#   header. Layers are recorded on every platform, so the check covers them all.
# tarvek_layer_files(<name> <file>...)  more files of a layer, built elsewhere.
# tarvek_layers_checked()  after the last layer: adds the check to the build.
#
# A Windows header is one that the mingw-w64 headers have and the host
# compiler does not find; the folders of both are written for the check to
# TARVEK_LAYER_HEADERS when the build is configured.

set_property(GLOBAL PROPERTY TARVEK_LAYERS "")

function(_tarvek_layer_check_needs what why)
  message(FATAL_ERROR "The layer check needs ${what} to tell Windows headers from the others; ${why}")
endfunction()

set(TARVEK_WINDOWS_HEADER_DIRS "" CACHE STRING "The mingw-w64 header folders (empty: Debian's)")
function(tarvek_header_dirs)
  # The host compiler: this build's own, or the machine's beside a cross compiler.
  if(CMAKE_CROSSCOMPILING)
    find_program(TARVEK_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH)
    set(cxx ${TARVEK_HOST_CXX})
  else()
    set(cxx ${CMAKE_CXX_COMPILER})
  endif()
  set(host "")
  if(cxx)
    # In the C locale, so that the list's heading reads as matched here.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${cxx} -x c++ -E -v - INPUT_FILE /dev/null
                    OUTPUT_QUIET ERROR_VARIABLE out)
    if(out MATCHES "#include <\\.\\.\\.> search starts here:\n(.*)\nEnd of search list")
      string(REGEX MATCHALL "[^\n]+" found "${CMAKE_MATCH_1}")
      foreach(d IN LISTS found)
        string(REGEX REPLACE " \\(framework directory\\)$" "" d "${d}")
        string(STRIP "${d}" d)
        list(APPEND host ${d})
      endforeach()
    endif()
  endif()
  set(windows ${TARVEK_WINDOWS_HEADER_DIRS})
  if(NOT windows)
    foreach(d /usr/share/mingw-w64/include /usr/i686-w64-mingw32/include /usr/x86_64-w64-mingw32/include)
      if(IS_DIRECTORY ${d})
        list(APPEND windows ${d})
      endif()
    endforeach()
  endif()
  if(NOT host)
    _tarvek_layer_check_needs("the host C++ compiler's header folders"
                              "no host compiler answered (${cxx}). scripts/bootstrap installs one.")
  elseif(NOT windows)
    _tarvek_layer_check_needs("the mingw-w64 headers"
                              "none found (scripts/bootstrap installs them, or set TARVEK_WINDOWS_HEADER_DIRS).")
  endif()
  set(TARVEK_LAYER_HEADERS ${CMAKE_BINARY_DIR}/layer-headers.cmake PARENT_SCOPE)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/layer-headers.cmake
       CONTENT "set(host_header_dirs [==[${host}]==])\nset(windows_header_dirs [==[${windows}]==])\n")
endfunction()
tarvek_header_dirs()

function(tarvek_layer name kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINKS;FILES")
  set(below ${arg_LINKS})
  foreach(l IN LISTS arg_LINKS)
    get_property(deeper GLOBAL PROPERTY TARVEK_LAYER_${l}_BELOW)
    list(APPEND below ${deeper})
  endforeach()
  # The platform alias stands for whichever back end this build has; for the
  # check it stands for both, each kind taking the one it may see.
  if("tarvek_platform" IN_LIST below)
    list(APPEND below tarvek_platform_host tarvek_platform_win tarvek_rtl)
  endif()
  list(REMOVE_DUPLICATES below)
  set_property(GLOBAL APPEND PROPERTY TARVEK_LAYERS ${name})
  set_property(GLOBAL PROPERTY TARVEK_LAYER_${name}_KIND ${kind})
  set_property(GLOBAL PROPERTY TARVEK_LAYER_${name}_BELOW ${below})
  set_property(GLOBAL PROPERTY TARVEK_LAYER_${name}_FILES ${arg_FILES})

  if((kind STREQUAL "WINDOWS" AND NOT WIN32) OR (kind STREQUAL "HOST" AND WIN32))
    return()
  endif()
  # A layer of headers alone (the client header) compiles nothing itself.
  set(compiled ${arg_FILES})
  list(FILTER compiled EXCLUDE REGEX "\\.h$")
  if(compiled)
    add_library(${name} STATIC ${arg_FILES})
    target_link_libraries(${name} PUBLIC ${arg_LINKS})
  else()
    add_library(${name} INTERFACE ${arg_FILES})
    target_link_libraries(${name} INTERFACE ${arg_LINKS})
  endif()
endfunction()

function(tarvek_layer_files name)
  set_property(GLOBAL APPEND PROPERTY TARVEK_LAYER_${name}_FILES ${ARGN})
endfunction()

function(tarvek_layers_checked)
  get_property(layers GLOBAL PROPERTY TARVEK_LAYERS)
  set(manifest "")
  set(all_files "")
  foreach(l IN LISTS layers)
    get_property(kind GLOBAL PROPERTY TARVEK_LAYER_${l}_KIND)
    get_property(below GLOBAL PROPERTY TARVEK_LAYER_${l}_BELOW)
    get_property(files GLOBAL PROPERTY TARVEK_LAYER_${l}_FILES)
    string(JOIN "," below_text ${below})
    string(APPEND manifest "layer ${l} ${kind} ${below_text}\n")
    foreach(f IN LISTS files)
      string(APPEND manifest "file ${f} ${l}\n")
      list(APPEND all_files ${CMAKE_SOURCE_DIR}/${f})
    endforeach()
  endforeach()
  set(manifest_file ${CMAKE_BINARY_DIR}/layers.txt)
  file(WRITE ${manifest_file} "${manifest}")
  set(stamp ${CMAKE_BINARY_DIR}/layers.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DMANIFEST=${manifest_file} -DSTAMP=${stamp}
            -DHEADERS=${TARVEK_LAYER_HEADERS} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    DEPENDS ${all_files} ${manifest_file} ${TARVEK_LAYER_HEADERS} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that includes point down the layers" VERBATIM)
  add_custom_target(tarvek_layer_check ALL DEPENDS ${stamp})
  foreach(l IN LISTS layers)
    if(TARGET ${l})
      add_dependencies(${l} tarvek_layer_check)
    endif()
  endforeach()
endfunction()
