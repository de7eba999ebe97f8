// tavril-cli disasm FILE [--org ADDR] [--count N]
// Lists the instructions of a binary file loaded at ADDR (hex, default 0) in a
// 64 KB address space that wraps; bytes past the end of the file read as 0.
// Without --count the listing runs until the file's last byte is covered.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "cli/file_util.h"
#include "tools/disasm.h"

namespace {

constexpr std::size_t address_space = 0x10000;

// Returns the exit status 2, so that a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "tavril-cli disasm: %s\n", message.c_str());
    return 2;
}

// The whole text must be a number that fits T; an empty text, a sign, trailing characters or an
// overflow give nullopt. In base 16, 0x1F loses its prefix and gives 31, while a bare 0x keeps it
// and is refused at the x.
template <class T> std::optional<T> parse_number(std::string_view s, int base) {
    if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
    }
    if (s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

} // namespace

int cli_disasm(std::span<const std::string_view> args) {
    std::optional<std::string> path;
    uint16_t org = 0;
    std::optional<uint64_t> count;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--org" || arg == "--count") {
            if (i + 1 >= args.size()) return fail(std::string(arg) + " needs a value");
            const std::string_view value = args[++i];
            if (arg == "--org") {
                const auto v = parse_number<uint32_t>(value, 16);
                if (!v || *v > 0xFFFF) {
                    return fail("bad address '" + std::string(value) +
                                "' (hexadecimal, 0 to FFFF)");
                }
                org = static_cast<uint16_t>(*v);
            } else {
                const auto v = parse_number<uint64_t>(value, 10);
                if (!v) return fail("bad count '" + std::string(value) + "'");
                count = *v;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option " + std::string(arg));
        } else if (path) {
            return fail("more than one file given");
        } else {
            path = std::string(arg);
        }
    }
    if (!path) return fail("usage: tavril-cli disasm FILE [--org ADDR] [--count N]");

    std::vector<uint8_t> data;
    if (!cli_read_file(*path, data, address_space, "disasm")) return 2;

    std::vector<uint8_t> memory(address_space, 0);
    // With org FFFE the third byte of the file lands at 0000. The file is at most 64 KB, so it can
    // wrap but never overwrites its own bytes.
    for (std::size_t i = 0; i < data.size(); ++i) memory[(org + i) % address_space] = data[i];
    const auto read = [&memory](uint16_t a) { return memory[a]; };

    char line[disasm_line_size];
    uint16_t address = org;
    uint64_t offset = 0; // bytes listed so far
    // The end is judged by the bytes listed, not by the address, which may wrap to below org. A
    // 4-byte file holding two 3-byte instructions gives offsets 3 and 6, so the second is listed
    // whole, with zeros for its missing bytes. An empty file lists nothing unless a count is
    // given.
    for (uint64_t n = 0; count ? n < *count : offset < data.size(); ++n) {
        const int length = format_disassembly_line(line, address, read);
        std::puts(line);
        address = static_cast<uint16_t>(address + length);
        offset += static_cast<uint64_t>(length);
    }
    // The results of puts are not looked at, so this flush is where a full disk or a closed output
    // turns into an exit status.
    if (std::fflush(stdout) != 0) return fail("cannot write the listing");
    return 0;
}
