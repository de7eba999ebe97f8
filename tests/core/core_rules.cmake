# The machine core keeps to its rules: no header of the layers above it, no
# file I/O, no dialogs, no Qt or SDL. Run as cmake -DSRC=<src folder> -P.
set(forbidden
    "#include \"(frontend|io|ui|cli|tools)/"
    "#include <(fstream|filesystem|Q[A-Za-z]*|SDL[^>]*)>"
    "std::filesystem|std::[io]?fstream|fopen|freopen|choose_file")
set(found "")
foreach(dir core z80 machine video devices)
    file(GLOB_RECURSE files "${SRC}/${dir}/*.h" "${SRC}/${dir}/*.cpp")
    foreach(file IN LISTS files)
        file(READ "${file}" text)
        foreach(pattern IN LISTS forbidden)
            string(REGEX MATCHALL "${pattern}" hits "${text}")
            if(hits)
                file(RELATIVE_PATH name "${SRC}" "${file}")
                string(APPEND found "  ${name}: ${hits}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "The core reaches past its rules:\n${found}")
endif()
message(STATUS "The core includes nothing of the layers above it and opens no file")
