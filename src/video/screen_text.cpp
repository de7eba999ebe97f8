#include "video/screen_text.h"

#include <array>

namespace {

constexpr uint32_t vram_mask = ef_vram_size - 1;

// Where the BASIC screen keeps its accented letters and the pound and
// one-half signs among the codes below 0x20.
constexpr const char* low_codes[32] = {" ", " ", " ", "£", "â", " ", " ", " ", "ù", " ", " ",
                                       " ", " ", "î", " ", " ", " ", " ", "é", " ", "ï", "ç",
                                       "û", "à", " ", "è", " ", "ê", " ", "½", " ", "ô"};

constexpr std::array<std::array<char, 2>, 128> make_ascii() {
    std::array<std::array<char, 2>, 128> t{};
    for (int c = 0; c < 128; ++c) t[c] = {static_cast<char>(c), 0};
    return t;
}

constexpr auto ascii = make_ascii();

const char* alphanumeric(uint8_t code) {
    code &= 0x7F;
    if (code < 0x20) return low_codes[code];
    if (code == 0x7F) return "#";
    return ascii[code].data();
}

} // namespace

namespace {

// Decodes one row; prev and state are the double-size states of the row above
// and of this one (as the renderer forms them), so that the right half of a
// double-width character is not read as a character of its own.
std::string decode_row(const Ef9345State& ef, int row, const std::array<int, 40>& prev,
                       std::array<int, 40>& state) {
    const bool shown = row == 0 ? (ef.PAT & 0x01) : row <= 11 ? (ef.PAT & 0x02) : (ef.PAT & 0x04);
    int y;
    if (row == 0) {
        y = (ef.TGS >> 5) & 1;
    } else {
        y = row + (ef.ROR & 0x1F) - 1;
        if (y > 31) y -= 24;
    }
    std::string text;
    for (int c = 0; c < 40; ++c) {
        const bool wide_left =
            c > 0 && (state[c - 1] == 1 || state[c - 1] == 4 || state[c - 1] == 5);
        const int column = ef.renderer != Renderer::col80 && wide_left ? c - 1 : c;
        const uint32_t offset = ef.page_base + 64u * static_cast<uint32_t>(y) + column;
        const uint8_t b1 = ef.vram[offset & vram_mask];
        const uint8_t b2 = ef.vram[(offset + 0x800) & vram_mask];
        bool double_width = false;
        bool double_height = false;
        const char* ch = " ";
        switch (ef.renderer) {
        case Renderer::long40: {
            const int set = b2 >> 4;
            if ((b2 & 0xC0) == 0xC0) {
                ch = "#";
                break;
            }
            double_width = b2 & 0x08;
            double_height = b2 & 0x02;
            if (set == 0 || set == 1)
                ch = alphanumeric(b1);
            else if (set >= 4 && set <= 7)
                ch = alphanumeric(static_cast<uint8_t>(0x60 + (b1 & 0x1F)));
            else
                ch = (b1 & 0x7F) == 0x20 ? " " : "#";
            break;
        }
        case Renderer::short40: {
            const int set = 8 * (b2 >> 7) + 2 * (b1 >> 7);
            if (!(b1 & 0x80)) {
                double_height = b1 & 0x10;
                double_width = b1 & 0x20;
            }
            if ((b2 & 0xE0) == 0x80)
                ch = " "; // a delimiter
            else if (set == 0)
                ch = alphanumeric(b2);
            else
                ch = (b2 & 0x7F) == 0x20 ? " " : "#";
            break;
        }
        case Renderer::col80:
            for (uint8_t k : {b1, b2}) text += (k & 0x80) ? "#" : alphanumeric(k);
            state[c] = 0;
            continue;
        }
        int st;
        if (c > 0 && state[c - 1] == 1)
            st = 2;
        else if (c > 0 && state[c - 1] == 5)
            st = 10;
        else if (prev[c] == 1)
            st = 4;
        else if (prev[c] == 2)
            st = 8;
        else if (prev[c] == 3)
            st = 12;
        else
            st = double_height && double_width ? 1 : double_height ? 3 : double_width ? 5 : 0;
        state[c] = st;
        if (st != 2 && st != 8 && st != 10) text += ch; // right halves repeat their left half
    }
    if (!shown) return {};
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

} // namespace

std::string ef_row_text(const Ef9345State& ef, int row) {
    if (row < 0 || row > 24) return {};
    std::array<int, 40> prev{};
    std::array<int, 40> state{};
    std::string text;
    for (int r = 0; r <= row; ++r) {
        text = decode_row(ef, r, prev, state);
        prev = state;
    }
    return text;
}

std::string ef_screen_text(const Ef9345State& ef) {
    std::array<int, 40> prev{};
    std::array<int, 40> state{};
    std::string all;
    for (int row = 0; row <= 24; ++row) {
        all += decode_row(ef, row, prev, state);
        all += '\n';
        prev = state;
    }
    return all;
}
