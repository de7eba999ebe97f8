# Turns the entries of the bilingual text table (resources/texts/ui_text.def)
# into a header with enum class TextId: one enumerator per entry, named by the
# entry's name and valued by its number.
#   cmake -DINPUT=<ui_text.def> -DOUT=<text_id.h> -P text_ids.cmake
# An entry begins a line with "UI_TEXT(number, name," (the texts follow, on the
# same line or the next ones). A number or a name given twice, a name that is
# not lower case letters, digits and '_' (beginning with a letter), or an entry
# whose beginning does not read so stops the build.
cmake_minimum_required(VERSION 3.25)
foreach(var INPUT OUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "text_ids: ${var} is not set")
    endif()
endforeach()
# The file's lines as a list, with the characters that a CMake list would
# take for its own (";", "\" and brackets) put aside: only an entry's
# beginning is read, so they need not come back.
file(READ "${INPUT}" text)
string(REPLACE "\\" "<backslash>" text "${text}")
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "[" "<open>" text "${text}")
string(REPLACE "]" "<close>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(body "")
set(count 0)
set(table_size 0)
set(line_number 0)
foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(NOT line MATCHES "^UI_TEXT\\(")
        continue()
    endif()
    if(NOT line MATCHES "^UI_TEXT\\(([0-9]+), ([a-z][a-z0-9_]*),")
        message(FATAL_ERROR "${INPUT}:${line_number}: not \"UI_TEXT(number, name,\": ${line}")
    endif()
    set(number "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    math(EXPR number "${number}") # without leading zeros
    if(DEFINED number_${number})
        message(FATAL_ERROR "${INPUT}:${line_number}: number ${number} is also on line ${number_${number}}")
    endif()
    if(DEFINED name_${name})
        message(FATAL_ERROR "${INPUT}:${line_number}: name ${name} is also on line ${name_${name}}")
    endif()
    set(number_${number} ${line_number})
    set(name_${name} ${line_number})
    string(APPEND body "    ${name} = ${number},\n")
    math(EXPR count "${count} + 1")
    if(number GREATER_EQUAL table_size)
        math(EXPR table_size "${number} + 1")
    endif()
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "${INPUT}: no UI_TEXT entry")
endif()
get_filename_component(source_name "${INPUT}" NAME)
set(content
"// Generated at build time from ${source_name}. Do not edit.
#pragma once

// The entries of the bilingual text table by name; each one's value is the
// entry's number in the table.
enum class TextId : int {
${body}};

// One more than the highest entry number: the size of the table.
inline constexpr int ui_text_count = ${table_size};
")
# Written only when it changes, so that the sources that include it are not
# built again for nothing.
if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
    if(old STREQUAL content)
        return()
    endif()
endif()
file(WRITE "${OUT}" "${content}")
