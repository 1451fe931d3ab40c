# The product's name as the build takes it (cmake/ProductName.cmake): names
# that are refused, each with its reason, and names that are taken, each
# compiled by windres (when WINDRES is given) and found in the compiled
# string table as exactly the UTF-16 text it stands for.
#
#   cmake -DMODULE=<cmake/ProductName.cmake> -DSOURCE=<repository> -DWORK=<dir>
#         [-DWINDRES=<windres>] -P ProductNameTest.cmake
cmake_minimum_required(VERSION 3.25)
include(${MODULE})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures 0)

# The text of the bytes given in hexadecimal ("56c3a9").
function(bytes hex out)
  set(text "")
  string(LENGTH "${hex}" n)
  set(i 0)
  while(i LESS n)
    string(SUBSTRING "${hex}" ${i} 2 b)
    math(EXPR code "0x${b}")
    string(ASCII ${code} c)
    string(APPEND text "${c}")
    math(EXPR i "${i} + 2")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A row of a table: "<name>|<rest>", the name as bytes in hexadecimal or as
# text after "=".
function(split_row row name_out given_out rest_out)
  string(REGEX MATCH "^([^|]*)\\|(.*)$" _ "${row}")
  set(given "${CMAKE_MATCH_1}")
  set(${rest_out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(${given_out} "${given}" PARENT_SCOPE)
  if(given MATCHES "^=(.*)$")
    set(${name_out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    bytes("${given}" name)
    set(${name_out} "${name}" PARENT_SCOPE)
  endif()
endfunction()

function(fail what)
  message(SEND_ERROR "${what}")
  math(EXPR f "${failures} + 1")
  set(failures ${f} PARENT_SCOPE)
endfunction()

string(REPEAT "a" 64 a64)
string(REPEAT "a" 65 a65)
string(REPEAT "中" 64 cjk64)
string(REPEAT "中" 65 cjk65)
string(REPEAT "😀" 64 astral64)
string(REPEAT "😀" 65 astral65)

# Refused: the name, then what the reason must match.
set(refused
  "=|is empty$"
  "=${a65}|is longer than 64 characters \\(65\\)"
  "=${cjk65}|is longer than 64 characters \\(65\\)"
  "=${astral65}|is longer than 64 characters \\(260 bytes\\)"
  "56656c096d6f7261|holds a control character \\(U\\+0009\\) at character 4 \\(byte 3\\)"
  "56656c0a|holds a control character \\(U\\+000A\\)"
  "01|holds a control character \\(U\\+0001\\) at character 1"
  "7f|holds a control character \\(U\\+007F\\)"
  "56c285|holds a control character \\(U\\+0085\\) at character 2 \\(byte 1\\)"
  "c29f|holds a control character \\(U\\+009F\\)"
  "5680|is not UTF-8 text: character 2 \\(byte 1\\) starts with byte 0x80"
  "56c3|is not UTF-8 text: character 2 \\(byte 1\\) is cut short$"
  "c378|is not UTF-8 text: character 1 \\(byte 0\\) is cut short by byte 0x78"
  "e4b8|is not UTF-8 text: character 1 \\(byte 0\\) is cut short$"
  "c080|is not UTF-8 text: character 1 \\(byte 0\\) is an overlong form \\(byte 0xc0\\)"
  "e08080|is an overlong form of U\\+0000"
  "f08282ac|is an overlong form of U\\+20AC"
  # "." stands for the ";" that a row of the list cannot hold.
  "eda080|holds an encoded surrogate \\(U\\+D800\\) at character 1 \\(byte 0\\), which is no character. the resource compiler cannot carry it$"
  "41edbfbf|holds an encoded surrogate \\(U\\+DFFF\\) at character 2"
  "f4908080|stands for U\\+110000, beyond the last character U\\+10FFFF"
  "f5808080|starts with byte 0xf5, which starts no character"
  "ff|starts with byte 0xff"
  # The bidirectional controls: each would reorder the sentence around the
  # name ("Vel<U+202E>mora Pro" shows as "Vel orP arom", and in German
  # reverses "wird" after it), while a screen reader reads the logical order.
  "56656ce280ae6d6f72612050726f|holds a bidirectional control \\(U\\+202E\\) at character 4 \\(byte 3\\), which would change the order in which the sentence around the name is shown"
  "41d89c|holds a bidirectional control \\(U\\+061C\\) at character 2 \\(byte 1\\)"
  "41e2808e|holds a bidirectional control \\(U\\+200E\\) at character 2 \\(byte 1\\)"
  "41e2808f|holds a bidirectional control \\(U\\+200F\\) at character 2 \\(byte 1\\)"
  "41e280aa|holds a bidirectional control \\(U\\+202A\\) at character 2 \\(byte 1\\)"
  "41e280ab|holds a bidirectional control \\(U\\+202B\\) at character 2 \\(byte 1\\)"
  "41e280ac|holds a bidirectional control \\(U\\+202C\\) at character 2 \\(byte 1\\)"
  "41e280ad|holds a bidirectional control \\(U\\+202D\\) at character 2 \\(byte 1\\)"
  "41e281a6|holds a bidirectional control \\(U\\+2066\\) at character 2 \\(byte 1\\)"
  "41e281a7|holds a bidirectional control \\(U\\+2067\\) at character 2 \\(byte 1\\)"
  "41e281a8|holds a bidirectional control \\(U\\+2068\\) at character 2 \\(byte 1\\)"
  "e281a9|holds a bidirectional control \\(U\\+2069\\) at character 1 \\(byte 0\\)"
  # Invisible format characters that act on the text after them: mirroring,
  # Arabic shaping and digit shapes (deprecated), an interlinear annotation,
  # a language tag.
  "41e281aa|holds an invisible format character \\(U\\+206A\\) at character 2"
  "41e281ab|holds an invisible format character \\(U\\+206B\\) at character 2"
  "41e281ac|holds an invisible format character \\(U\\+206C\\) at character 2"
  "41e281ad|holds an invisible format character \\(U\\+206D\\) at character 2"
  "41e281ae|holds an invisible format character \\(U\\+206E\\) at character 2"
  "41e281af|holds an invisible format character \\(U\\+206F\\) at character 2"
  "41efbfb9|holds an invisible format character \\(U\\+FFF9\\) at character 2"
  "41efbfba|holds an invisible format character \\(U\\+FFFA\\) at character 2"
  "41efbfbb|holds an invisible format character \\(U\\+FFFB\\) at character 2"
  "41f3a08081|holds an invisible format character \\(U\\+E0001\\) at character 2"
  # Tag characters, invisible, belong only to an emoji flag's tag sequence.
  "56f3a081a7|holds a tag character \\(U\\+E0067\\) at character 2 \\(byte 1\\) outside an emoji flag"
  "56f3a081bf|holds a tag character \\(U\\+E007F\\) at character 2 \\(byte 1\\) outside an emoji flag"
  "f09f8fb4f3a081bf|holds a tag character \\(U\\+E007F\\) at character 2 \\(byte 4\\) outside an emoji flag"
  "f09f8fb4f3a081a7f3a081a220|emoji flag whose tags do not end with U\\+E007F before character 4 \\(byte 12\\)"
  "56f09f8fb4f3a081a7|ends in an emoji flag whose tags do not end with U\\+E007F")

foreach(row IN LISTS refused)
  split_row("${row}" name given want)
  tarvek_product_name_check("${name}" reason)
  if(NOT reason)
    fail("taken, though it must be refused: ${given}")
  elseif(NOT reason MATCHES "${want}")
    fail("refused for another reason: ${given}: \"${reason}\", not /${want}/")
  endif()
endforeach()

# Taken: the name (bytes or text as above), then its UTF-16 code units.
string(REPEAT "4e2d " 64 cjk64_units)
string(STRIP "${cjk64_units}" cjk64_units)
string(REPEAT "d83d de00 " 64 astral64_units)
string(STRIP "${astral64_units}" astral64_units)
set(taken
  "=Velmora|0056 0065 006c 006d 006f 0072 0061"
  "=Vélmora 中文|0056 00e9 006c 006d 006f 0072 0061 0020 4e2d 6587"
  "=V\"el\\mora \"\" \\\\ 100% %s|0056 0022 0065 006c 005c 006d 006f 0072 0061 0020 0022 0022 0020 005c 005c 0020 0031 0030 0030 0025 0020 0025 0073"
  "=a\;b|0061 003b 0062"
  "=@text@ \${name} ??= /* #x|0040 0074 0065 0078 0074 0040 0020 0024 007b 006e 0061 006d 0065 007d 0020 003f 003f 003d 0020 002f 002a 0020 0023 0078"
  "=A😀|0041 d83d de00"
  "efbbbf78efbfbfc2a0|feff 0078 ffff 00a0"
  "f48fbfbf|dbff dfff"
  # Invisible characters that act within the name alone: joiners for emoji
  # sequences and for scripts that need them (Persian), break and no-break
  # hints, an emoji flag's tags with their end, a flag without tags.
  "f09f91a9e2808df09f92bb|d83d dc69 200d d83d dcbb"
  "d985db8ce2808cd8b4d988d8af|0645 06cc 200c 0634 0648 062f"
  "56656cc2ad6d6f7261e2808b53747564696fe281a058|0056 0065 006c 00ad 006d 006f 0072 0061 200b 0053 0074 0075 0064 0069 006f 2060 0058"
  "f09f8fb4f3a081a7f3a081a2f3a081a5f3a081aef3a081a7f3a081bf|d83c dff4 db40 dc67 db40 dc62 db40 dc65 db40 dc6e db40 dc67 db40 dc7f"
  "f09f8fb42056|d83c dff4 0020 0056"
  "=${a64}|"
  "=${cjk64}|${cjk64_units}"
  "=${astral64}|${astral64_units}")

set(row_number 0)
foreach(row IN LISTS taken)
  math(EXPR row_number "${row_number} + 1")
  split_row("${row}" name given units)
  tarvek_product_name_check("${name}" reason)
  if(reason)
    fail("refused, though it must be taken: ${given}: ${reason}")
    continue()
  endif()
  if(NOT WINDRES OR units STREQUAL "")
    continue()
  endif()
  set(rc ${WORK}/name${row_number}.rc)
  tarvek_product_name_rc("${name}" ${rc})
  execute_process(COMMAND ${WINDRES} -I ${SOURCE} -i ${rc} -O res -o ${WORK}/name${row_number}.res
                  RESULT_VARIABLE rc_result ERROR_VARIABLE rc_error)
  if(NOT rc_result EQUAL 0)
    fail("windres refused the script of ${given}: ${rc_error}")
    continue()
  endif()
  # The table's first text is the name: its length, then its units, little-endian.
  string(REPLACE " " ";" unit_list "${units}")
  list(LENGTH unit_list count)
  math(EXPR count_hex "${count}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" count_hex "${count_hex}")
  string(LENGTH "${count_hex}" n)
  while(n LESS 4)
    string(PREPEND count_hex "0")
    math(EXPR n "${n} + 1")
  endwhile()
  set(want "")
  foreach(u IN LISTS count_hex unit_list)
    string(SUBSTRING "${u}" 2 2 low)
    string(SUBSTRING "${u}" 0 2 high)
    string(APPEND want "${low}${high}")
  endforeach()
  string(TOLOWER "${want}" want)
  file(READ ${WORK}/name${row_number}.res res HEX)
  string(FIND "${res}" "${want}" at)
  if(at EQUAL -1)
    fail("the compiled table does not hold ${given} as ${units}")
  endif()
endforeach()
if(NOT WINDRES)
  message(STATUS "no windres: the names taken were not compiled")
endif()

# As the build and scripts/release run it: exit code 1 and the reason, or 0.
bytes("56656c096d6f7261" tabbed)
execute_process(COMMAND ${CMAKE_COMMAND} "-DNAME=${tabbed}" -P ${MODULE} RESULT_VARIABLE result
                ERROR_VARIABLE said)
if(result EQUAL 0 OR NOT said MATCHES "The product name holds a control character \\(U\\+0009\\)")
  fail("the script took a name with a tab (exit code ${result}): ${said}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} "-DNAME=Vélmora 中文" -DRC=${WORK}/script.rc -P ${MODULE}
                RESULT_VARIABLE result ERROR_VARIABLE said)
if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/script.rc)
  fail("the script refused a good name or wrote no resource script (exit code ${result}): ${said}")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} product name cases failed")
endif()
message(STATUS "product name cases passed")
