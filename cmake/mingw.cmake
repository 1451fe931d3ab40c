# What the two mingw-w64 toolchain files share: the one that includes this
# sets CMAKE_SYSTEM_PROCESSOR (i686 or x86_64) first.
set(CMAKE_SYSTEM_NAME Windows)
set(_tarvek_triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${_tarvek_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tarvek_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_tarvek_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_tarvek_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
unset(_tarvek_triple)
