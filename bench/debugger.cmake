# The machine's speed with the debugger's breakpoints set (debugger_bench):
# needs nothing but TAVRIL itself.
add_executable(debugger_bench ${CMAKE_CURRENT_SOURCE_DIR}/debugger_bench.cpp)
target_link_libraries(debugger_bench PRIVATE tavril_frontend tavril_warnings)
