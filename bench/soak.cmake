# Soak run: 10^10 emulated cycles of busy BASIC, tape loads and SD traffic with
# the resident memory sampled (bench/README.md). Needs nothing beyond the core.
get_filename_component(tavril_soak_roms ${PROJECT_SOURCE_DIR}/../shared/roms ABSOLUTE)
add_executable(soak ${CMAKE_CURRENT_LIST_DIR}/soak.cpp)
target_link_libraries(soak PRIVATE tavril_frontend tavril_warnings)
target_compile_definitions(soak PRIVATE TAVRIL_SOAK_ROMS="${tavril_soak_roms}")
