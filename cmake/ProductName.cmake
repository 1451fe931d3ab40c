# The product's name in "Updating <name>...": one string resource of
# Tarvek.exe (id 16, in a string table of its own that carries no language),
# written from the cache variable TARVEK_PRODUCT_NAME, so that rebranding a
# release changes that one resource and nothing else.
#
#   tarvek_product_name_check(<name> <out-var>)
#       <out-var> is empty when the resource can carry <name>, else the reason
#       it cannot, as the end of a sentence that starts with the name.
#   tarvek_product_name_rc(<name> <file>)
#       writes the resource script of a name that passed the check (the file
#       is touched only when its text changes).
#   cmake -DNAME=<name> [-DRC=<file>] -P cmake/ProductName.cmake
#       the check alone (exit code 1 and the reason on a refusal), and the
#       resource script when RC is given.
#
# The name is UTF-8 text of 1 to 64 characters. windres reads UTF-8 only in
# narrow strings under "#pragma code_page(65001)" (in an L"" string it widens
# each byte on its own), and there it carries every character from U+0001 to
# U+10FFFF, those beyond U+FFFF as surrogate pairs; "" and \\ stand for a
# double quote and a backslash. Bytes that are not UTF-8 (a stray or missing
# continuation byte, an overlong form, an encoded surrogate, a value above
# U+10FFFF) it reads as Latin-1 or cuts the string at, so they are refused;
# a lone surrogate can only be written that way. Control characters (U+0000
# to U+001F, U+007F to U+009F) are refused too: a status line cannot show them.
# So are the invisible characters that act on the sentence around the name:
# the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E,
# U+2066 to U+2069), which would reorder it on screen while a screen reader
# reads it in its stored order; the deprecated format characters U+206A to
# U+206F, the interlinear annotation characters U+FFF9 to U+FFFB and the
# language tag U+E0001, which act on the text after them; and tag characters
# (U+E0020 to U+E007F) but in an emoji flag's tag sequence. Those that act
# within the name alone stay: the joiners (U+200C, U+200D) that emoji
# sequences and scripts such as Persian need, break and no-break hints
# (U+00AD, U+200B, U+2060, U+FEFF), variation selectors.

set(TARVEK_PRODUCT_NAME_LIMIT 64)

# U+XXXX of a code point, at least four upper-case digits.
function(_tarvek_code_point_text value out)
  set(digits "0123456789ABCDEF")
  set(text "")
  while(value GREATER 0 OR text STREQUAL "")
    math(EXPR d "${value} % 16")
    math(EXPR value "${value} / 16")
    string(SUBSTRING "${digits}" ${d} 1 c)
    string(PREPEND text "${c}")
  endwhile()
  string(LENGTH "${text}" n)
  while(n LESS 4)
    string(PREPEND text "0")
    math(EXPR n "${n} + 1")
  endwhile()
  set(${out} "U+${text}" PARENT_SCOPE)
endfunction()

# The UTF-8 character of <hex> (<bytes> bytes) that starts at byte <i>: its
# code point in <cp_out> and the byte after it in <i_out>, or, in
# <reason_out>, why the bytes there are no character.
function(_tarvek_utf8_character hex bytes i where cp_out i_out reason_out)
  math(EXPR at "${i} * 2")
  string(SUBSTRING "${hex}" ${at} 2 b)
  math(EXPR lead "0x${b}")
  set(reason "")
  set(cp 0)
  set(follow 0)
  set(least 0)
  if(lead LESS 128)
    set(cp ${lead})
  elseif(lead GREATER_EQUAL 194 AND lead LESS_EQUAL 223)
    math(EXPR cp "${lead} - 192")
    set(follow 1)
    set(least 128)
  elseif(lead GREATER_EQUAL 224 AND lead LESS_EQUAL 239)
    math(EXPR cp "${lead} - 224")
    set(follow 2)
    set(least 2048)
  elseif(lead GREATER_EQUAL 240 AND lead LESS_EQUAL 244)
    math(EXPR cp "${lead} - 240")
    set(follow 3)
    set(least 65536)
  elseif(lead EQUAL 192 OR lead EQUAL 193)
    set(reason "is not UTF-8 text: ${where} is an overlong form (byte 0x${b})")
  else()
    set(reason "is not UTF-8 text: ${where} starts with byte 0x${b}, which starts no character")
  endif()
  math(EXPR last "${i} + ${follow}")
  if(NOT reason AND last GREATER_EQUAL bytes)
    set(reason "is not UTF-8 text: ${where} is cut short")
  endif()
  while(NOT reason AND i LESS last)
    math(EXPR i "${i} + 1")
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 c)
    math(EXPR next "0x${c}")
    if(next LESS 128 OR next GREATER 191)
      set(reason "is not UTF-8 text: ${where} is cut short by byte 0x${c}")
    else()
      math(EXPR cp "${cp} * 64 + ${next} - 128")
    endif()
  endwhile()
  if(NOT reason AND cp LESS least)
    _tarvek_code_point_text(${cp} cp_text)
    set(reason "is not UTF-8 text: ${where} is an overlong form of ${cp_text}")
  endif()
  math(EXPR i "${i} + 1")
  set(${cp_out} ${cp} PARENT_SCOPE)
  set(${i_out} ${i} PARENT_SCOPE)
  set(${reason_out} "${reason}" PARENT_SCOPE)
endfunction()

# Why code point <cp> (<cp_text>, at <where>) cannot stand in the name, or
# nothing; tag characters aside, which depend on the characters before them.
function(_tarvek_code_point_refusal cp cp_text where out)
  set(reason "")
  if(cp GREATER_EQUAL 55296 AND cp LESS_EQUAL 57343)
    string(CONCAT reason "holds an encoded surrogate (${cp_text}) at ${where}, which is no character; the "
                         "resource compiler cannot carry it")
  elseif(cp GREATER 1114111)
    set(reason "is not UTF-8 text: ${where} stands for ${cp_text}, beyond the last character U+10FFFF")
  elseif(cp LESS 32 OR (cp GREATER_EQUAL 127 AND cp LESS_EQUAL 159))
    set(reason "holds a control character (${cp_text}) at ${where}")
  elseif(cp EQUAL 1564 OR cp EQUAL 8206 OR cp EQUAL 8207 OR (cp GREATER_EQUAL 8234 AND cp LESS_EQUAL 8238)
         OR (cp GREATER_EQUAL 8294 AND cp LESS_EQUAL 8297))
    # U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069.
    string(CONCAT reason "holds a bidirectional control (${cp_text}) at ${where}, which would change the "
                         "order in which the sentence around the name is shown")
  elseif((cp GREATER_EQUAL 8298 AND cp LESS_EQUAL 8303) OR (cp GREATER_EQUAL 65529 AND cp LESS_EQUAL 65531)
         OR cp EQUAL 917505)
    # U+206A to U+206F (mirroring, shaping and digit shapes of what follows),
    # U+FFF9 to U+FFFB (what follows is an annotation) and U+E0001 (the
    # language of what follows).
    string(CONCAT reason "holds an invisible format character (${cp_text}) at ${where}, which would change "
                         "how the text after it is shown or read")
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

function(tarvek_product_name_check name out)
  set(limit ${TARVEK_PRODUCT_NAME_LIMIT})
  string(HEX "${name}" hex)
  string(LENGTH "${hex}" hex_length)
  math(EXPR bytes "${hex_length} / 2")
  # No character takes more than four bytes.
  math(EXPR most "${limit} * 4")
  set(reason "")
  if(bytes EQUAL 0)
    set(reason "is empty")
  elseif(bytes GREATER most)
    set(reason "is longer than ${limit} characters (${bytes} bytes)")
  endif()
  set(i 0)
  set(count 0)
  set(flag 0)  # 1 just after U+1F3F4, 2 among the tags that follow it
  while(NOT reason AND i LESS bytes)
    math(EXPR count "${count} + 1")
    set(where "character ${count} (byte ${i})")
    _tarvek_utf8_character("${hex}" ${bytes} ${i} "${where}" cp i reason)
    if(reason)
      break()
    endif()
    _tarvek_code_point_text(${cp} cp_text)
    _tarvek_code_point_refusal(${cp} ${cp_text} "${where}" reason)
    # Tag characters (U+E0020 to U+E007F) only as an emoji flag's, such as
    # England's: U+1F3F4, tags, and U+E007F to end them.
    set(tag OFF)
    if(cp GREATER_EQUAL 917536 AND cp LESS_EQUAL 917630)
      set(tag ON)
    endif()
    if(reason)  # refused above
    elseif((tag AND flag EQUAL 0) OR (cp EQUAL 917631 AND NOT flag EQUAL 2))
      set(reason "holds a tag character (${cp_text}) at ${where} outside an emoji flag")
    elseif(tag)
      set(flag 2)
    elseif(cp EQUAL 917631)
      set(flag 0)
    elseif(flag EQUAL 2)
      set(reason "holds an emoji flag whose tags do not end with U+E007F before ${where}")
    elseif(cp EQUAL 127988)
      set(flag 1)
    else()
      set(flag 0)
    endif()
  endwhile()
  if(reason)  # refused above
  elseif(flag EQUAL 2)
    set(reason "ends in an emoji flag whose tags do not end with U+E007F")
  elseif(count GREATER limit)
    set(reason "is longer than ${limit} characters (${count})")
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

function(tarvek_product_name_rc name file)
  string(REPLACE "\\" "\\\\" text "${name}")
  string(REPLACE "\"" "\"\"" text "${text}")
  file(CONFIGURE OUTPUT "${file}" @ONLY CONTENT [=[
// The product's name, written by the build from TARVEK_PRODUCT_NAME
// (cmake/ProductName.cmake); change it there, not here.
#pragma code_page(65001)
#include <winres.h>

#include "app/Strings.h"

LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL
STRINGTABLE
BEGIN
  IDS_PRODUCT_NAME "@text@"
END
]=])
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED NAME)
    message(FATAL_ERROR "usage: cmake -DNAME=<name> [-DRC=<file>] -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  tarvek_product_name_check("${NAME}" reason)
  if(reason)
    message(FATAL_ERROR "The product name ${reason}.")
  endif()
  if(DEFINED RC)
    tarvek_product_name_rc("${NAME}" "${RC}")
  endif()
endif()
