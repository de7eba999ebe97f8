// tavril-cli disasm FILE [--org ADDR] [--count N]
// Lists the instructions of a binary file loaded at ADDR (hex, default 0) in a
// 64 KB address space that wraps; bytes past the end of the file read as 0.
// Without --count the listing runs until the file's last byte is covered.

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/file_util.h"
#include "tools/disasm.h"

namespace {

constexpr std::size_t address_space = 0x10000;

constexpr OptionDef opt_org = OptionDef::number("--org", "ADDR", "where the file is loaded", 0,
                                                address_space - 1, NumberBase::hex)
                                  .with_default("0");
constexpr OptionDef opt_count = OptionDef::number("--count", "N", "instructions to list", 0,
                                                  std::numeric_limits<uint64_t>::max())
                                    .with_default("up to the file's end");
constexpr auto disasm_options = std::to_array<const OptionDef*>({&opt_org, &opt_count});
constexpr std::array<PositionalDef, 1> disasm_positionals = {{
    {"FILE", "a binary file of at most 64 KB"},
}};

} // namespace

const CommandDef disasm_command = {
    .name = "disasm",
    .summary = "Disassembles a binary file loaded at an address (64 KB that wrap).",
    .positionals = disasm_positionals,
    .options = disasm_options,
    .error_prefix = "tavril-cli disasm",
};

int cli_disasm(std::span<const std::string_view> args) {
    ParsedArgs parsed;
    if (!parse_command_line(disasm_command, args, parsed)) return 2;
    if (parsed.help) return print_help(disasm_command);
    const GivenOption* org_given = parsed.last(opt_org);
    const auto org = static_cast<uint16_t>(org_given ? org_given->number : 0);
    std::optional<uint64_t> count;
    if (const GivenOption* c = parsed.last(opt_count)) count = c->number;

    std::vector<uint8_t> data;
    if (!cli_read_file(std::string(parsed.positionals[0]), data, address_space, "disasm")) return 2;

    std::vector<uint8_t> memory(address_space, 0);
    for (std::size_t i = 0; i < data.size(); ++i) memory[(org + i) % address_space] = data[i];
    const auto read = [&memory](uint16_t a) { return memory[a]; };

    char line[disasm_line_size];
    uint16_t address = org;
    uint64_t offset = 0; // bytes listed so far
    for (uint64_t n = 0; count ? n < *count : offset < data.size(); ++n) {
        const int length = format_disassembly_line(line, address, read);
        std::puts(line);
        address = static_cast<uint16_t>(address + length);
        offset += static_cast<uint64_t>(length);
    }
    if (std::fflush(stdout) != 0) return command_error(disasm_command, "cannot write the listing");
    return 0;
}
