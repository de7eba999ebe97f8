# Writes the C++ source of embedded_firmware(): the firmware images found in
# DIR, embedded as constant arrays. An empty DIR embeds nothing.
#   cmake -DDIR=<folder or empty> -DOUT=<file.cpp> -P embed_firmware.cmake
# A file is embedded when it has the size of a firmware image (16 384, 8 192
# or 4 096 bytes) and either is a known image (checked by SHA-1) or carries
# one of the plain names basic10.rom, basic11.rom, charset.rom, sdext.rom.
# The program recognises the embedded files at run time exactly as it does
# files found in folders.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED OUT)
    message(FATAL_ERROR "embed_firmware: OUT is not set")
endif()
set(known_sha1
    5ad1787a6a597b5c3eedb7c3704b649faa9be4ca  # BASIC 1.0
    58eccce33cc21fc17bc83921018f531b8001eda3  # BASIC 1.1
    d0ef530be33bfc296314e7152302d95fdf9520fc) # character ROM
set(plain_names basic10.rom basic11.rom charset.rom sdext.rom)
set(sizes 16384 8192 4096)

set(arrays "")
set(entries "")
set(count 0)
if(NOT "${DIR}" STREQUAL "")
    if(NOT IS_DIRECTORY "${DIR}")
        message(FATAL_ERROR "embed_firmware: ${DIR} is not a folder")
    endif()
    file(GLOB files LIST_DIRECTORIES false "${DIR}/*")
    list(SORT files)
    foreach(file IN LISTS files)
        file(SIZE "${file}" size)
        if(NOT size IN_LIST sizes)
            continue()
        endif()
        get_filename_component(name "${file}" NAME)
        string(TOLOWER "${name}" lower)
        file(SHA1 "${file}" sha1)
        if(NOT sha1 IN_LIST known_sha1 AND NOT lower IN_LIST plain_names)
            continue()
        endif()
        # Names reach the program only to be matched against the plain names.
        string(REGEX REPLACE "[^A-Za-z0-9._+-]" "_" safe_name "${name}")
        file(READ "${file}" hex HEX)
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(REPEAT "0x[0-9a-f][0-9a-f]," 16 sixteen)
        string(REGEX REPLACE "(${sixteen})" "    \\1\n" bytes "${bytes}")
        string(APPEND arrays "constexpr uint8_t image_${count}[${size}] = {\n${bytes}\n};\n")
        string(APPEND entries "    EmbeddedFile{\"${safe_name}\", image_${count}},\n")
        message(STATUS "Embedding firmware ${name}")
        math(EXPR count "${count} + 1")
    endforeach()
    if(count EQUAL 0)
        message(WARNING "embed_firmware: no firmware image found in ${DIR}")
    endif()
endif()

if(count EQUAL 0)
    set(body "std::span<const EmbeddedFile> embedded_firmware() { return {}; }\n")
else()
    set(body
"namespace {
${arrays}
constexpr EmbeddedFile files[${count}] = {
${entries}};
} // namespace

std::span<const EmbeddedFile> embedded_firmware() { return files; }
")
endif()
string(REPLACE "\\" "\\\\" folder_literal "${DIR}")
string(REPLACE "\"" "\\\"" folder_literal "${folder_literal}")
string(APPEND body "std::string_view embedded_firmware_folder() { return \"${folder_literal}\"; }\n")
file(WRITE "${OUT}"
"// Generated at build time from the firmware folder chosen when configuring. Do not edit.
#include \"frontend/firmware_files.h\"

#include <cstdint>
#include <span>
#include <string_view>

${body}")
