# The README and the client header name the version of the build, project(VERSION).
#   cmake -DVERSION=<x.y.z> -DREADME=<README.md> -DHEADER=<TarvekClient.h> -P VersionTest.cmake
file(READ "${README}" readme)
string(REGEX MATCH "Version ([0-9]+\\.[0-9]+\\.[0-9]+)" found "${readme}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "The README names version '${CMAKE_MATCH_1}', the build ${VERSION}.")
endif()
file(STRINGS "${HEADER}" define REGEX "^#define TARVEK_CLIENT_VERSION ")
if(NOT define STREQUAL "#define TARVEK_CLIENT_VERSION \"${VERSION}\"")
  message(FATAL_ERROR "The client header says '${define}', the build ${VERSION}.")
endif()
message(STATUS "version ${VERSION} in the README and the client header")
