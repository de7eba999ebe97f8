// Text to type (UTF-8, Windows-1252, binary, long): decoded as the headless
// runner decodes it and loaded into the typing engine.
#include "frontend/keysim.h"
#include "tools/typed_text.h"

#include <string_view>

#include "fuzz_common.h"

using namespace fuzz;

// Decodes the input to Windows-1252, which must fail exactly for binary data, then loads the text
// into the typing engine from memory and the raw bytes from a file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> text = typed_text_to_cp1252(bytes);
    FUZZ_CHECK(text.has_value() == !typed_text_is_binary(bytes));
    if (!text) return 0;
    FUZZ_CHECK(text->size() <= size);
    if (!is_valid_utf8(bytes)) FUZZ_CHECK(*text == bytes);
    KeySimulation sim;
    const bool loaded = load_text_buffer(sim, *text);
    FUZZ_CHECK(loaded == (!text->empty() && text->size() <= sim_text_limit));
    if (loaded) {
        // Three entries follow the text: 5 characters give 8, with 13 at index 5 and 0 at index 7.
        FUZZ_CHECK(sim.sim_text.size() == text->size() + 3);
        FUZZ_CHECK(sim.sim_text[sim.sim_text.size() - 3] == 13);
        FUZZ_CHECK(sim.sim_text.back() == 0);
    }
    const fs::path path = write_input("typed.txt", data, size);
    KeySimulation from_file;
    // Only the raw size decides here, so an empty file must load although an empty text buffer
    // must not.
    FUZZ_CHECK(load_text_file(from_file, path) == (size <= sim_text_limit));
    return 0;
}
