# The tape tools: signal writing and decoding against real time, and the
# tokenizer on a 10 KB listing. Needs no peer; the tokenizer part needs the
# BASIC 1.1 ROM of ../shared/roms (or a ROM given on the command line).
get_filename_component(tavril_basic11 ${PROJECT_SOURCE_DIR}/../shared/roms/basic11.rom ABSOLUTE)
add_executable(tape_bench ${CMAKE_CURRENT_LIST_DIR}/tape_bench.cpp)
target_link_libraries(tape_bench PRIVATE tavril_frontend tavril_wav tavril_warnings)
target_compile_definitions(tape_bench PRIVATE TAVRIL_BASIC11="${tavril_basic11}")
