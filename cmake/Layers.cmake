# The layers of the tree as libraries, and the build-time check that no file
# includes a file of a layer above its own.
#
# tarvek_layer(<name> PORTABLE|HOST|WINDOWS [LINKS <layer>...] FILES <file>...)
#   A static library of the layer's sources, linking the layers given. A
#   PORTABLE layer builds everywhere; HOST and WINDOWS layers only there. The
#   layer's files may include files of its own layer and of the layers it
#   links, directly or through them; a portable file includes no Windows
#   header. Layers are recorded on every platform, so the check covers them all.
# tarvek_layer_files(<name> <file>...)  more files of a layer, built elsewhere.
# tarvek_layers_checked()  after the last layer: adds the check to the build.

set_property(GLOBAL PROPERTY TARVEK_LAYERS "")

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
  add_library(${name} STATIC ${arg_FILES})
  target_link_libraries(${name} PUBLIC ${arg_LINKS})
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
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    DEPENDS ${all_files} ${manifest_file} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that includes point down the layers" VERBATIM)
  add_custom_target(tarvek_layer_check ALL DEPENDS ${stamp})
  foreach(l IN LISTS layers)
    if(TARGET ${l})
      add_dependencies(${l} tarvek_layer_check)
    endif()
  endforeach()
endfunction()
