/*
 * Prepares the text that simulation_tick types and tells how far it has got. Both loaders drop the
 * old text first, translate into a local vector and hand it over through finish_text only on
 * success, so a failed load leaves no text at all. The progress is worked out afresh from
 * sim_position at each call.
 */
#include "frontend/keysim.h"

#include "io/input_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

void append_translated(std::vector<uint8_t>& out, const uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(keysim_translate(bytes[i]));
}

void finish_text(KeySimulation& sim, std::vector<uint8_t>&& text) {
    text.push_back(13);
    text.push_back(10);
    text.push_back(0);
    sim.sim_text = std::move(text);
    sim.sim_position = 0;
}

void release_text(KeySimulation& sim) {
    sim.sim_text.clear();
    sim.sim_text.shrink_to_fit();
    sim.sim_position = 0;
}

} // namespace

bool load_text_file(KeySimulation& sim, const std::filesystem::path& path) {
    release_text(sim);
    File f = open_input_file(path);
    if (!f) return false;
    std::vector<uint8_t> text;
    std::array<uint8_t, 4096> chunk{};
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f.get());
        // Translation gives one byte for each source byte, so text.size() is the count read so far
        // and the limit applies to the source, before the ending is added.
        if (text.size() + got > sim_text_limit) return false;
        append_translated(text, chunk.data(), got);
        if (got < chunk.size()) break;
    }
    // A short chunk ends the loop on an error too; the partial text is then dropped.
    if (std::ferror(f.get())) return false;
    finish_text(sim, std::move(text));
    return true;
}

bool load_text_buffer(KeySimulation& sim, std::string_view source) {
    release_text(sim);
    if (source.empty() || source.size() > sim_text_limit) return false;
    std::vector<uint8_t> text;
    text.reserve(source.size() + 3);
    append_translated(text, reinterpret_cast<const uint8_t*>(source.data()), source.size());
    finish_text(sim, std::move(text));
    return true;
}

SimProgress simulation_progress(const KeySimulation& sim) {
    SimProgress p;
    const std::size_t end = std::min(sim.sim_position, sim.sim_text.size());
    for (std::size_t i = 0; i < sim.sim_text.size(); ++i) {
        if (sim.sim_text[i] != 10) continue;
        ++p.lines;
        if (i < end) ++p.line;
    }
    // The loaded text ends with CR, LF, 0: after a source that ended with its
    // own line end, that last line is empty, and the user does not count it.
    const std::size_t n = sim.sim_text.size();
    // "A", LF is stored as A, LF, CR, LF, 0: two line feeds, counted as one line.
    if (n >= 4 && sim.sim_text[n - 4] == 10 && p.lines > 1) --p.lines;
    // Once the last line feed is passed, line + 1 would exceed the total; with no text this gives
    // 0 of 0.
    p.line = std::min(p.line + 1, p.lines);
    return p;
}
