# Z80 core against libz80ex (Debian package libz80ex-dev) on ZEXDOC.
# Nothing is built when the library is not installed; bench/setup.sh installs it.
find_path(TAVRIL_Z80EX_INCLUDE_DIR z80ex/z80ex.h)
find_library(TAVRIL_Z80EX_LIBRARY z80ex)
mark_as_advanced(TAVRIL_Z80EX_INCLUDE_DIR TAVRIL_Z80EX_LIBRARY)

if(TAVRIL_Z80EX_INCLUDE_DIR AND TAVRIL_Z80EX_LIBRARY)
    get_filename_component(tavril_zexdoc ${PROJECT_SOURCE_DIR}/../shared/z80tests/zexdoc.com
                           ABSOLUTE)
    add_executable(z80_bench ${CMAKE_CURRENT_LIST_DIR}/z80_bench.cpp)
    target_include_directories(z80_bench PRIVATE ${TAVRIL_Z80EX_INCLUDE_DIR})
    target_link_libraries(z80_bench PRIVATE tavril_frontend tavril_warnings ${TAVRIL_Z80EX_LIBRARY})
    target_compile_definitions(z80_bench PRIVATE TAVRIL_ZEXDOC="${tavril_zexdoc}")
endif()
