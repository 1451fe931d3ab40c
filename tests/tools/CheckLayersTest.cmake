cmake_minimum_required(VERSION 3.25)
# The layer check against a small tree of its own: each case plants one file
# and runs the check, which must refuse it with the fault named, or, for a
# case with no fault, accept it. CHECK, HEADERS (the header folders the build
# judges by) and WORK (a scratch folder) as given by cmake/Tests.cmake.
#
# The tree: Low (portable); Host and Win (the back ends, on Low); Mid
# (portable, on Low and both back ends, as InHouse stands on the platform);
# Side (portable, on Low only).
set(layers "layer low PORTABLE" "layer host HOST low" "layer win WINDOWS low" "layer mid PORTABLE low,host,win"
           "layer side PORTABLE low")
set(dir_low Low)
set(dir_host Host)
set(dir_win Win)
set(dir_mid Mid)
set(dir_side Side)

# <name>|<layer of the planted file>|<what the check must say, empty: accepted>|<the file>
set(cases
  "up a layer|low|does not stand on|#include \"Mid/Mid.h\""
  "across|side|does not stand on|#include \"Mid/Mid.h\""
  "portable to a back end|mid|of the WINDOWS layer win|#include \"Win/Win.h\""
  "quoted, no layer|low|belongs to no layer|#include \"windows.h\""
  "angle, up a layer|low|does not stand on|#include <Mid/Mid.h>"
  "angle, across|side|does not stand on|#include <Mid/Mid.h>"
  "angle, to a back end|mid|of the HOST layer host|#include <Host/Host.h>"
  "angle, no layer|low|belongs to no layer|#include <Low/../Mid/Mid.h>"
  "macro|low|through a macro|#define WHERE \"Mid/Mid.h\"\n#include WHERE"
  "macro, in a back end|win|through a macro|#include WHERE"
  "include_next|low|#include_next|#include_next <stdio.h>"
  "include_next, in a back end|host|#include_next|#include_next <unistd.h>"
  "import|low|does not stand on|#import \"Mid/Mid.h\""
  "digraph|low|Windows header <winbase.h>|%:include <winbase.h>"
  "split directive|low|split over lines|#\\\ninclude <winbase.h>"
  "windows.h|low|Windows header <windows.h>|#include <windows.h>"
  "winbase.h|low|Windows header <winbase.h>|#ifdef _WIN32\n#include <winbase.h>\n#endif"
  "winsock2.h|mid|Windows header <winsock2.h>|#include <winsock2.h>"
  "WinBase.h|low|Windows header <WinBase.h>|#include <WinBase.h>"
  "tchar.h|side|Windows header <tchar.h>|#include <tchar.h>"
  "sys/utime.h|low|Windows header <sys/utime.h>|# include<sys/utime.h>"
  "portable, clean|mid||#include \"Low/Low.h\"\n#include <Low/Low.h>\n#include <vector>\n#include <cstdint>\n#include <new>\n#include <typeinfo>\n#include <stdio.h>\n#include <pthread.h>\n#include <unistd.h>\n#include <gtest/gtest.h>\n#include <gmock/gmock.h>\n#if defined(A) && \\\n    defined(B)\n#endif"
  "windows, clean|win||#include \"Low/Low.h\"\n#include <windows.h>\n#include <winbase.h>\n#include <WinBase.h>\n#include <shellapi.h>\n#include <vector>"
  "host, clean|host||#include \"Low/Low.h\"\n#include <unistd.h>\n#include <sys/syscall.h>\n#include <vector>")

set(failures "")
set(n 0)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 name)
  list(GET fields 1 layer)
  list(GET fields 2 expected)
  list(SUBLIST fields 3 -1 body)
  list(JOIN body "|" body)
  math(EXPR n "${n} + 1")

  set(root ${WORK}/${n})
  file(REMOVE_RECURSE ${root})
  set(manifest "")
  foreach(l IN LISTS layers)
    string(APPEND manifest "${l}\n")
  endforeach()
  foreach(l low host win mid side)
    file(WRITE ${root}/${dir_${l}}/${dir_${l}}.h "#pragma once\n")
    string(APPEND manifest "file ${dir_${l}}/${dir_${l}}.h ${l}\n")
  endforeach()
  file(WRITE ${root}/${dir_${layer}}/Planted.cpp "${body}\n")
  string(APPEND manifest "file ${dir_${layer}}/Planted.cpp ${layer}\n")
  file(WRITE ${root}/layers.txt "${manifest}")

  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DMANIFEST=${root}/layers.txt -DSTAMP=${root}/checked
            -DHEADERS=${HEADERS} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${name}: refused, should pass:\n${out}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failures "${name}: let through, should be refused (${expected})")
  else()
    string(FIND "${out}" "${expected}" at)
    string(FIND "${out}" "${dir_${layer}}/Planted.cpp" at_file)
    if(at EQUAL -1 OR at_file EQUAL -1)
      list(APPEND failures "${name}: refused, but not for \"${expected}\" in the planted file:\n${out}")
    endif()
  endif()
endforeach()

list(LENGTH failures bad)
math(EXPR good "${n} - ${bad}")
if(failures)
  list(JOIN failures "\n" text)
  message("${text}")
  message(FATAL_ERROR "${good} of ${n} cases as they should be")
endif()
message("${n} of ${n} cases as they should be")
