#include "video/screen_text.h"

#include <array>
#include <utility>

namespace {

constexpr uint32_t vram_mask = ef_vram_size - 1;

// What the alphanumeric set shows at the codes below 0x20: accented letters,
// signs and arrows.
constexpr const char* low_codes[32] = {"§", "Â", "É", "£", "â", "Ç", "Ë", "À", "ù", "È", "Œ",
                                       "Ê", "←", "î", "→", "↓", "°", "±", "é", "ë", "ï", "ç",
                                       "û", "à", "÷", "è", "œ", "ê", "¼", "½", "¾", "ô"};

constexpr std::array<std::array<char, 2>, 128> make_ascii() {
    std::array<std::array<char, 2>, 128> t{};
    for (int c = 0; c < 128; ++c) t[c] = {static_cast<char>(c), 0};
    return t;
}

// Pointers into this table are handed out, which works because it has static storage; each entry
// is a one-character string with its ending zero.
constexpr auto ascii = make_ascii();

const char* alphanumeric(uint8_t code) {
    code &= 0x7F;
    if (code < 0x20) return low_codes[code];
    if (code == 0x7F) return "#";
    if (code == 0x5E) return "↑";
    return ascii[code].data();
}

} // namespace

namespace {

// Whether a long-code character of attribute bytes b and a is drawn in one
// colour all over: negative, then concealing (PAT bit 3), then the insert
// modes (PAT bits 5-4: inlay blackens all but an inserted character's set
// dots, boxing every character not inserted). Flash and cursor aside.
bool long_code_invisible(uint8_t PAT, uint8_t b, uint8_t a) {
    int fg = (a >> 4) & 7;
    int bg = a & 7;
    if (a & 0x80) std::swap(fg, bg);
    if ((b & 0x04) && (PAT & 0x08)) fg = bg;
    const int insert_mode = (PAT >> 4) & 3;
    const bool inserted = b & 0x01;
    if (insert_mode <= 1 && !inserted) return true;
    if (insert_mode == 0) bg = 0;
    return fg == bg;
}

// Decodes one row. state holds the double-size state of each column as the
// renderer carries it from one drawn row to the next (a hidden row leaves it
// as it is), so that the right half of a double-width character is not read
// as a character of its own. A character drawn in its background colour
// (a concealed one, a delimiter in the background colour) reads as a space.
std::string decode_row(const Ef9345State& ef, bool plain_colours, int row,
                       std::array<int, 40>& state) {
    const bool shown = row == 0 ? (ef.PAT & 0x01) : row <= 11 ? (ef.PAT & 0x02) : (ef.PAT & 0x04);
    if (!shown) return {};
    int y;
    if (row == 0) {
        y = (ef.TGS >> 5) & 1;
    } else {
        y = row + (ef.ROR & 0x1F) - 1;
        if (y > 31) y -= 24;
    }
    const bool concealing = ef.PAT & 0x08;
    std::string text;
    int latched_background = 0;
    bool serial_conceal = false;
    for (int c = 0; c < 40; ++c) {
        const bool wide_left =
            c > 0 && (state[c - 1] == 1 || state[c - 1] == 4 || state[c - 1] == 5);
        const int column = ef.display_mode != DisplayMode::col80 && wide_left ? c - 1 : c;
        const uint32_t offset = ef.page_base + 64u * static_cast<uint32_t>(y) + column;
        const uint8_t b1 = ef.vram[offset & vram_mask];
        const uint8_t b2 = ef.vram[(offset + 0x800) & vram_mask];
        const uint8_t b3 = ef.vram[(offset + 0x1000) & vram_mask];
        bool double_width = false;
        bool double_height = false;
        bool invisible = false;
        const char* ch = " ";
        switch (ef.display_mode) {
        case DisplayMode::long40: {
            const int set = b2 >> 4;
            if ((b2 & 0xC0) == 0xC0) {
                state[c] = 0; // quadrichrome
                text += "#";
                continue;
            }
            double_width = b2 & 0x08;
            double_height = b2 & 0x02;
            invisible = long_code_invisible(ef.PAT, b2, b3);
            if (set == 0 || set == 1)
                ch = alphanumeric(b1);
            else if (set >= 4 && set <= 7)
                ch = alphanumeric(static_cast<uint8_t>(0x60 + (b1 & 0x1F)));
            else
                ch = "#";
            break;
        }
        case DisplayMode::short40: {
            const int set = 8 * (b2 >> 7) + 2 * (b1 >> 7);
            if (b1 & 0x80) {
                latched_background = (b1 >> 4) & 7;
            } else {
                double_height = b1 & 0x10;
                double_width = b1 & 0x20;
            }
            const bool delimiter = (b2 & 0xE0) == 0x80;
            if (delimiter) serial_conceal = b2 & 0x01;
            invisible = (b1 & 7) == latched_background || (serial_conceal && concealing);
            if (delimiter)
                ch = "#"; // a full block
            else if (set == 0)
                ch = alphanumeric(b2);
            else
                ch = "#";
            break;
        }
        case DisplayMode::col80:
            for (int half = 0; half < 2; ++half) {
                const uint8_t k = half == 0 ? b1 : b2;
                const int attr = half == 0 ? b3 >> 4 : b3 & 0x0F;
                const int fg = (attr & 1) ? (ef.DOR >> 4) & 7 : ef.DOR & 7;
                text += fg == (ef.MAT & 7) && !plain_colours ? " "
                        : (k & 0x80)                         ? "#"
                                                             : alphanumeric(k);
            }
            state[c] = 0;
            continue;
        }
        int st;
        if (c > 0 && state[c - 1] == 1)
            st = 2;
        else if (c > 0 && state[c - 1] == 5)
            st = 10;
        else if (state[c] == 1)
            st = 4;
        else if (state[c] == 2)
            st = 8;
        else if (state[c] == 3)
            st = 12;
        else
            st = double_height && double_width ? 1 : double_height ? 3 : double_width ? 5 : 0;
        state[c] = st;
        if (st == 2 || st == 8 || st == 10) continue; // right halves repeat their left half
        text += invisible && !plain_colours ? " " : ch;
    }
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

} // namespace

std::string ef_row_text(const Ef9345State& ef, int row, bool plain_colours) {
    if (row < 0 || row > 24) return {};
    std::array<int, 40> state = ef.double_size;
    std::string text;
    for (int r = 0; r <= row; ++r) text = decode_row(ef, plain_colours, r, state);
    return text;
}

std::string ef_screen_text(const Ef9345State& ef, bool plain_colours) {
    std::array<int, 40> state = ef.double_size;
    std::string all;
    for (int row = 0; row <= 24; ++row) {
        all += decode_row(ef, plain_colours, row, state);
        all += '\n';
    }
    return all;
}
