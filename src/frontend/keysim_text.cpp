#include "frontend/keysim_text.h"

#include "io/files.h"
#include "io/input_file.h"
#include "tools/typed_text.h"

#include <array>
#include <cstdio>
#include <optional>

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

} // namespace

std::string typing_text(std::string_view raw) {
    if (raw.starts_with(byte_order_mark) && is_valid_utf8(raw)) raw.remove_prefix(3);
    if (!is_valid_utf8(raw)) return std::string(raw);
    // Binary data is typed as it is (its NULs become spaces at load).
    std::optional<std::string> text = typed_text_to_cp1252(raw);
    return text ? std::move(*text) : std::string(raw);
}

bool load_typing_file(KeySimulation& sim, const std::filesystem::path& path) {
    std::string raw;
    {
        File f = open_input_file(path);
        if (!f) return load_text_file(sim, path); // no text, the old one released
        std::array<char, 4096> chunk{};
        for (;;) {
            const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f.get());
            if (raw.size() + got > sim_text_limit) return load_text_file(sim, path);
            raw.append(chunk.data(), got);
            if (got < chunk.size()) break;
        }
    }
    const std::string text = typing_text(raw);
    if (text == raw) return load_text_file(sim, path);
    if (text.empty()) { // only a byte order mark: as an empty file, one RETURN
        sim.sim_text = {13, 10, 0};
        sim.sim_position = 0;
        return true;
    }
    return load_text_buffer(sim, text);
}

bool load_typing_utf8(KeySimulation& sim, std::string_view utf8) {
    return load_text_buffer(sim, typing_text(utf8));
}
