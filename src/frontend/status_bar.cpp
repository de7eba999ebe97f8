/*
 * Turns the machine's state into four status texts and fits them into a given number of pixels.
 * status_fields splits each text into a fixed part and a file name; status_field_widths starts
 * from the minimum widths and shares out the pixels left; fit_status_field then shortens the name
 * to the width its field was given. The code keeps no state, and each measurement goes through the
 * caller's width_of, so the widths and the shortening must use the same one to agree.
 */
#include "frontend/status_bar.h"

#include <algorithm>
#include <vector>

#include "frontend/shell_commands.h"
#include "frontend/tape_files.h"
#include "machine/machine.h"

namespace {

constexpr std::string_view ellipsis = "\u2026";
// Counters as wide as they usually get, and the room kept for a name.
constexpr std::string_view typical_tape_counter = "0000/0000 (W) ";
constexpr std::string_view typical_sd_counter = "0000/0000 ";
constexpr std::string_view min_name = "MMM\u2026MM";

std::string name_of(const std::string& path) { return file_name_of(path); }

// The starts of the UTF-8 characters of text, and its end.
std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    // Bytes of the form 10xxxxxx continue a character and are passed over: "aé", three bytes long,
    // gives 0, 1 and the end 3.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    // The end entry lets elide_middle ask for an empty tail: with no characters kept at the back
    // it cuts from text.size().
    starts.push_back(text.size());
    return starts;
}

} // namespace

std::array<StatusField, status_field_count> status_fields(const Machine& mc) {
    std::array<StatusField, status_field_count> f;
    f[0].fixed = status_machine_text(mc.settings);
    if (mc.tape.mounted) {
        const std::string whole = tape_status_text(mc.tape, mc.settings);
        f[1].name = name_of(mc.settings.tape_path);
        // The name is cut off the end of the whole text: "0002/0004 (W) a.k7" leaves "0002/0004
        // (W) ". The min keeps the subtraction from wrapping round should the name be the longer
        // one.
        f[1].fixed = whole.substr(0, whole.size() - std::min(whole.size(), f[1].name.size()));
        f[1].full_path = mc.settings.tape_path;
    }
    if (!mc.sd.sd_path.empty()) {
        const std::string whole = status_sd_text(mc.sd);
        f[2].name = name_of(mc.sd.sd_path);
        f[2].fixed = whole.substr(0, whole.size() - std::min(whole.size(), f[2].name.size()));
        f[2].full_path = mc.sd.sd_path;
    }
    if (!mc.settings.cartridge_path.empty()) {
        f[3].name = status_cartridge_text(mc.settings);
        f[3].full_path = mc.settings.cartridge_path;
    }
    return f;
}

std::string_view widest_machine_text() { return "VG5000 v1.2  48K  40000kHz"; }

std::array<int, status_field_count>
status_min_widths(const std::array<StatusField, status_field_count>& fields,
                  const TextWidth& width_of, int padding) {
    const int name_room = width_of(min_name);
    std::array<int, status_field_count> w{};
    w[0] = std::max(width_of(widest_machine_text()), width_of(fields[0].fixed));
    w[1] = std::max(width_of(typical_tape_counter), width_of(fields[1].fixed)) + name_room;
    w[2] = std::max(width_of(typical_sd_counter), width_of(fields[2].fixed)) + name_room;
    w[3] = std::max(width_of(fields[3].fixed), 0) + name_room;
    // A field that shows nothing takes no room.
    for (std::size_t i = 1; i < fields.size(); ++i)
        if (fields[i].text().empty()) w[i] = 0;
    for (int& x : w) x += padding;
    return w;
}

std::array<int, status_field_count>
status_field_widths(const std::array<StatusField, status_field_count>& fields, int available,
                    const TextWidth& width_of, int padding) {
    std::array<int, status_field_count> widths = status_min_widths(fields, width_of, padding);
    std::array<int, status_field_count> need{};
    int spare = available;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // May drop below zero when the minimums alone exceed the available pixels; the loop below
        // then gives nothing and the minimums stand.
        spare -= widths[i];
        const int whole = fields[i].text().empty() ? 0 : width_of(fields[i].text()) + padding;
        need[i] = std::max(0, whole - widths[i]);
    }
    std::array<std::size_t, status_field_count> order{0, 1, 2, 3};
    std::stable_sort(order.begin(), order.end(),
                     [&need](std::size_t a, std::size_t b) { return need[a] < need[b]; });
    int waiting = 0;
    for (int n : need) waiting += n > 0;
    for (std::size_t i : order) {
        if (need[i] == 0 || spare <= 0) continue;
        // Each field gets at most an equal share of what is left, and what a small need does not
        // use passes on to the larger ones. With 90 spare and needs of 10, 50 and 90, the shares
        // are 30, 40 and 40, so the fields receive 10, 40 and 40.
        const int give = std::min(need[i], spare / std::max(waiting, 1));
        widths[i] += give;
        spare -= give;
        --waiting;
    }
    return widths;
}

std::string elide_middle(std::string_view text, int width, const TextWidth& width_of) {
    if (width_of(text) <= width) return std::string(text);
    const std::vector<std::size_t> starts = char_starts(text);
    const std::size_t count = starts.size() - 1; // characters
    // Keep `keep` characters, the larger half at the front, as many as fit.
    std::string best(ellipsis);
    std::size_t low = 0, high = count; // keep in [low, high)
    while (low < high) {
        // A binary search, which relies on the text growing no narrower as more characters are
        // kept. Rounding up makes keep larger than low, so the loop ends: with low 2 and high 3,
        // rounding down would try 2 for ever.
        const std::size_t keep = (low + high + 1) / 2;
        const std::size_t front = (keep + 1) / 2;
        const std::size_t back = keep - front;
        std::string candidate = std::string(text.substr(0, starts[front])) + std::string(ellipsis) +
                                std::string(text.substr(starts[count - back]));
        if (width_of(candidate) <= width) {
            best = std::move(candidate);
            low = keep;
        } else {
            high = keep - 1;
        }
    }
    return best;
}

std::string fit_status_field(const StatusField& field, int width, const TextWidth& width_of) {
    if (field.name.empty()) return field.fixed;
    // When the fixed part alone fills the width, the name comes down to the bare ellipsis.
    return field.fixed + elide_middle(field.name, width - width_of(field.fixed), width_of);
}
