# Turns a binary file into a C++ source that returns its bytes.
#   cmake -DINPUT=<file> -DOUT=<file.cpp> -DFUNCTION=<name> -DINCLUDE=<header>
#         [-DSIZE=<bytes>] -P bin_to_cpp.cmake
# The function is declared in INCLUDE as std::span<const uint8_t> FUNCTION().
cmake_minimum_required(VERSION 3.25)
foreach(var INPUT OUT FUNCTION INCLUDE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "bin_to_cpp: ${var} is not set")
    endif()
endforeach()
if(NOT EXISTS "${INPUT}")
    message(FATAL_ERROR "bin_to_cpp: ${INPUT} does not exist")
endif()
file(SIZE "${INPUT}" size)
if(DEFINED SIZE AND NOT size EQUAL SIZE)
    message(FATAL_ERROR "bin_to_cpp: ${INPUT} holds ${size} bytes, ${SIZE} expected")
endif()
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "    \\1\n" bytes "${bytes}")
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUT}"
"// Generated at build time from ${source_name}. Do not edit.
#include \"${INCLUDE}\"

#include <cstdint>
#include <span>

namespace {
constexpr uint8_t bytes[${size}] = {
${bytes}
};
} // namespace

std::span<const uint8_t> ${FUNCTION}() { return bytes; }
")
