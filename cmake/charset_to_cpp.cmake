# Turns the drawn character set (resources/charset/*.txt) into a C++ source
# that returns 128 glyphs of 10 row bytes, glyph-major (code x 10 + row);
# bit 0 of a row byte is the leftmost dot.
#   cmake -DINPUT=<file.txt> -DOUT=<file.cpp> -DFUNCTION=<name> -DINCLUDE=<header>
#         -P charset_to_cpp.cmake
# Format: "//" comment lines and blank lines are ignored; a glyph is a header
# line "0xNN [name]" followed by exactly 10 rows of 8 characters '#' (lit) or
# '.' (dark). Codes not drawn are blank.
cmake_minimum_required(VERSION 3.25)
foreach(var INPUT OUT FUNCTION INCLUDE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "charset_to_cpp: ${var} is not set")
    endif()
endforeach()
file(STRINGS "${INPUT}" lines)
foreach(code RANGE 127)
    set(glyph_${code} "")
endforeach()
set(current -1)
set(rows 0)
set(line_number 0)
foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^//")
        continue()
    endif()
    if(line MATCHES "^0[xX]([0-9a-fA-F][0-9a-fA-F]?)( .*)?$")
        if(NOT current EQUAL -1 AND NOT rows EQUAL 10)
            message(FATAL_ERROR "${INPUT}:${line_number}: glyph ${current} has ${rows} rows, 10 expected")
        endif()
        math(EXPR current "0x${CMAKE_MATCH_1}")
        if(current GREATER 127)
            message(FATAL_ERROR "${INPUT}:${line_number}: code ${current} is above 0x7F")
        endif()
        if(DEFINED seen_${current})
            message(FATAL_ERROR "${INPUT}:${line_number}: code ${current} drawn twice")
        endif()
        set(seen_${current} 1)
        set(rows 0)
        continue()
    endif()
    if(NOT line MATCHES "^[#.][#.][#.][#.][#.][#.][#.][#.]$")
        message(FATAL_ERROR "${INPUT}:${line_number}: not a row of 8 '#' or '.': ${line}")
    endif()
    if(current EQUAL -1)
        message(FATAL_ERROR "${INPUT}:${line_number}: row before the first glyph header")
    endif()
    if(rows EQUAL 10)
        message(FATAL_ERROR "${INPUT}:${line_number}: glyph ${current} has more than 10 rows")
    endif()
    set(value 0)
    foreach(dot RANGE 7)
        string(SUBSTRING "${line}" ${dot} 1 c)
        if(c STREQUAL "#")
            math(EXPR value "${value} | (1 << ${dot})")
        endif()
    endforeach()
    math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND glyph_${current} "${value}, ")
    math(EXPR rows "${rows} + 1")
endforeach()
if(NOT current EQUAL -1 AND NOT rows EQUAL 10)
    message(FATAL_ERROR "${INPUT}: last glyph ${current} has ${rows} rows, 10 expected")
endif()
set(body "")
foreach(code RANGE 127)
    if(glyph_${code} STREQUAL "")
        set(glyph_${code} "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ")
    endif()
    math(EXPR hex "${code}" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND body "    ${glyph_${code}}// ${hex}\n")
endforeach()
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUT}"
"// Generated at build time from ${source_name}. Do not edit.
#include \"${INCLUDE}\"

#include <cstdint>
#include <span>

namespace {
constexpr uint8_t glyphs[128 * 10] = {
${body}};
} // namespace

std::span<const uint8_t> ${FUNCTION}() { return glyphs; }
")
