// tavril-cli tape: K7 tapes, their BASIC listings and their cassette signal.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/file_util.h"
#include "devices/tape.h"
#include "frontend/firmware_files.h"
#include "io/files.h"
#include "tools/basic_listing.h"
#include "tools/tape_blocks.h"
#include "tools/tape_signal.h"
#include "tools/wav_file.h"

namespace {

namespace fs = std::filesystem;

// Where BASIC keeps a program: the start address its CSAVE records.
constexpr uint16_t basic_program_start = 0x49FC;
// The largest text listing that import reads: 16 shifted left by 20 bits is 16,777,216 bytes, or
// 16 MiB.
constexpr std::size_t listing_limit = std::size_t{16} << 20;
// Recordings longer than this get a progress line.
constexpr double progress_seconds = 5.0;

constexpr uint64_t rate_min = 8000;
constexpr uint64_t rate_max = 192000;
constexpr long default_rate = 44100;
constexpr long default_bits = 16;
constexpr std::array<uint64_t, 2> sample_bits = {8, 16};

constexpr OptionDef opt_rom_dir =
    OptionDef::text("--rom-dir", "DIR", "searched first for the BASIC ROM image");
constexpr OptionDef opt_rom =
    OptionDef::number("--rom", "N", "the keyword table of BASIC 1.0 or BASIC 1.1", 0, 1)
        .with_default("1");
constexpr OptionDef opt_out =
    OptionDef::text("-o", "OUT.txt", "the listing written to OUT.txt, not standard output");
constexpr OptionDef opt_rate =
    OptionDef::number("--rate", "N", "samples a second", rate_min, rate_max).with_default("44100");
constexpr OptionDef opt_bits =
    OptionDef::choice("--bits", "N", "bits a sample", sample_bits).with_default("16");
constexpr OptionDef opt_fast =
    OptionDef::flag("--fast", "the ROM's fast speed (needs --rate 16000 or more)");

constexpr auto export_options = std::to_array<const OptionDef*>({&opt_rom_dir, &opt_rom, &opt_out});
constexpr auto import_options = std::to_array<const OptionDef*>({&opt_rom_dir, &opt_rom});
constexpr auto to_wav_options = std::to_array<const OptionDef*>({&opt_rate, &opt_bits, &opt_fast});

constexpr std::array<PositionalDef, 1> list_positionals = {{{"FILE.k7", "the tape"}}};
constexpr std::array<PositionalDef, 2> export_positionals = {{
    {"FILE.k7", "the tape"},
    {"NAME", "the program's name; without it, the first BASIC program", true},
}};
constexpr std::array<PositionalDef, 3> import_positionals = {{
    {"LISTING.txt", "a BASIC listing in UTF-8 or Windows-1252"},
    {"FILE.k7", "the tape the program is added to (a new name is a new tape)"},
    {"NAME", "the program's name, as CSAVE gives it (6 characters at most are kept)"},
}};
constexpr std::array<PositionalDef, 2> to_wav_positionals = {{
    {"FILE.k7", "the tape"},
    {"OUT.wav", "the signal written, mono"},
}};
constexpr std::array<PositionalDef, 2> from_wav_positionals = {{
    {"IN.wav", "a recording, 8000 samples a second or more"},
    {"OUT.k7", "the tape written"},
}};
constexpr std::array<ExitStatusDef, 1> from_wav_statuses = {{
    {1, "the recording is damaged: the tape was written with what could be read"},
}};

constexpr std::string_view tape_prefix = "tavril-cli tape";

} // namespace

const CommandDef tape_list_command = {
    .name = "tape list",
    .summary = "Lists the blocks of a tape: offset, kind, name, start, length, state.",
    .positionals = list_positionals,
    .error_prefix = tape_prefix,
};
const CommandDef tape_export_command = {
    .name = "tape export",
    .summary = "Writes a BASIC program of a tape as a UTF-8 listing, as LIST shows it.",
    .positionals = export_positionals,
    .options = export_options,
    .error_prefix = tape_prefix,
};
const CommandDef tape_import_command = {
    .name = "tape import",
    .summary = "Adds a BASIC listing to a tape as BASIC stores typed lines.",
    .positionals = import_positionals,
    .options = import_options,
    .error_prefix = tape_prefix,
};
const CommandDef tape_to_wav_command = {
    .name = "tape to-wav",
    .summary = "Writes the cassette signal of a tape, as the ROM records it.",
    .positionals = to_wav_positionals,
    .options = to_wav_options,
    .error_prefix = tape_prefix,
};
const CommandDef tape_from_wav_command = {
    .name = "tape from-wav",
    .summary = "Decodes a cassette recording into a tape.",
    .positionals = from_wav_positionals,
    .other_statuses = from_wav_statuses,
    .error_prefix = tape_prefix,
};

namespace {

int fail(const std::string& message) { return command_error(tape_command, message); }

// The same, for the helpers that answer true or false.
bool refuse(const std::string& message) {
    fail(message);
    return false;
}

// The options and plain arguments of one sub-command.
struct Args {
    std::vector<std::string> plain;
    std::optional<fs::path> rom_dir;
    int rom = 1;
    std::string out;
    long rate = default_rate;
    long bits = default_bits;
    bool fast = false;
};

// Parses the sub-command's arguments; nothing after an error or the help
// (whose status is then in status).
std::optional<Args> parse_args(const CommandDef& command, std::span<const std::string_view> args,
                               int& status) {
    ParsedArgs parsed;
    status = 2;
    if (!parse_command_line(command, args, parsed)) return std::nullopt;
    if (parsed.help) {
        status = print_help(command);
        return std::nullopt;
    }
    Args a;
    for (const std::string_view p : parsed.positionals) a.plain.emplace_back(p);
    if (const GivenOption* o = parsed.last(opt_rom_dir)) a.rom_dir = fs::path(o->value);
    if (const GivenOption* o = parsed.last(opt_rom)) a.rom = static_cast<int>(o->number);
    if (const GivenOption* o = parsed.last(opt_out)) a.out = std::string(o->value);
    if (const GivenOption* o = parsed.last(opt_rate)) a.rate = static_cast<long>(o->number);
    if (const GivenOption* o = parsed.last(opt_bits)) a.bits = static_cast<long>(o->number);
    a.fast = parsed.has(opt_fast);
    return a;
}

bool read_tape(const std::string& path, std::vector<uint8_t>& tape) {
    return cli_read_file(path, tape, tape_max_length, "tape");
}

std::string show_name(std::span<const uint8_t> name) { return vg_text_printable(name); }

// False, after one line, when the output would replace one of the inputs.
bool output_apart(const std::string& output, std::initializer_list<std::string> inputs) {
    std::error_code ec;
    for (const std::string& input : inputs)
        if (fs::equivalent(output, input, ec))
            return refuse(output + " is also an input: the output would replace it");
    return true;
}

// The keyword table of the BASIC ROM image found for the choice.
bool load_keywords(const Args& a, KeywordTable& table) {
    const FirmwareKind kind = a.rom == 0 ? FirmwareKind::Basic10 : FirmwareKind::Basic11;
    const std::vector<fs::path> folders = firmware_folders(a.rom_dir, executable_folder());
    const std::optional<FoundFirmware> rom = find_firmware(kind, folders);
    if (!rom) {
        std::string where;
        for (const fs::path& f : folders) where += (where.empty() ? "" : ", ") + f.string();
        return refuse("the " + std::string(firmware_name(kind, Language::english)) +
                      " image, whose keyword table is needed, is not in " +
                      (where.empty() ? std::string("any folder") : where));
    }
    std::optional<KeywordTable> found = find_keyword_table(rom->bytes);
    if (!found) return refuse(rom->path.string() + " holds no keyword table");
    table = std::move(*found);
    return true;
}

// Relies on replace_file, which renames a finished temporary file over the target. When writing
// fails, an existing tape or listing therefore keeps its old contents.
bool write_whole(const std::string& path, std::span<const uint8_t> bytes) {
    if (replace_file(path, {bytes})) return true;
    fail("cannot write " + path);
    return false;
}

int cmd_list(std::span<const std::string_view> args) {
    int status = 2;
    const std::optional<Args> parsed = parse_args(tape_list_command, args, status);
    if (!parsed) return status;
    const Args& a = *parsed;
    std::vector<uint8_t> tape;
    if (!read_tape(a.plain[0], tape)) return 2;
    for_each_tape_block(tape, [](const TapeBlock& b) {
        const std::string name = show_name(b.name);
        std::printf("%08zx  %-13s  %-8s  start %04x  length %5u  %s\n", b.offset,
                    tape_block_kind(b.type).c_str(), ("\"" + name + "\"").c_str(), b.start,
                    static_cast<unsigned>(b.length), tape_block_state(b).c_str());
    });
    return 0;
}

// The name as the machine's codes, cut to six characters as CSAVE cuts it;
// false when a character has no code.
bool tape_name(const std::string& text, std::vector<uint8_t>& name) {
    // The name is decoded as if it were a listing, so it gets the same character codes as program
    // text. More than one resulting line means that it held a line break, which is refused as
    // well. An empty name may give no line at all and becomes an empty code list.
    std::vector<std::vector<uint8_t>> lines;
    std::string error;
    if (!decode_listing(text, lines, error) || lines.size() > 1)
        return refuse("the name \"" + text + "\" holds a character the machine lacks");
    name = lines.empty() ? std::vector<uint8_t>{} : lines[0];
    // Only shortens: a name below the limit is not padded. Since export and import both come
    // through here, PROGRAM becomes PROGRA whether it is being searched for or saved.
    if (name.size() > static_cast<std::size_t>(k7_name_length)) name.resize(k7_name_length);
    return true;
}

int cmd_export(std::span<const std::string_view> args) {
    int status = 2;
    const std::optional<Args> parsed = parse_args(tape_export_command, args, status);
    if (!parsed) return status;
    const Args& a = *parsed;
    if (!a.out.empty() && !output_apart(a.out, {a.plain[0]})) return 2;
    std::vector<uint8_t> tape;
    if (!read_tape(a.plain[0], tape)) return 2;
    std::optional<std::vector<uint8_t>> wanted;
    if (a.plain.size() == 2) {
        wanted.emplace();
        if (!tape_name(a.plain[1], *wanted)) return 2;
    }
    // The blocks one at a time: a tape may hold millions.
    std::optional<TapeBlock> chosen;
    for_each_tape_block(tape, [&](const TapeBlock& b) {
        if (!chosen && b.type == k7_type_basic && (!wanted || b.name == *wanted)) chosen = b;
    });
    if (!chosen)
        return fail(wanted ? "no BASIC program \"" + a.plain[1] + "\" on " + a.plain[0]
                           : "no BASIC program on " + a.plain[0]);
    if (!chosen->complete())
        return fail("the program \"" + show_name(chosen->name) + "\" is damaged (" +
                    tape_block_state(*chosen) + ")");
    KeywordTable keywords;
    if (!load_keywords(a, keywords)) return 2;
    std::string text;
    std::string error;
    if (!list_program(chosen->data(tape), keywords, text, error))
        return fail("the program \"" + show_name(chosen->name) +
                    "\" is not a BASIC program: " + error);
    if (a.out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    return write_whole(a.out, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
               ? 0
               : 2;
}

int cmd_import(std::span<const std::string_view> args) {
    int status = 2;
    const std::optional<Args> parsed = parse_args(tape_import_command, args, status);
    if (!parsed) return status;
    const Args& a = *parsed;
    if (!output_apart(a.plain[1], {a.plain[0]})) return 2;
    std::vector<uint8_t> listing;
    if (!cli_read_file(a.plain[0], listing, listing_limit, "tape")) return 2;
    std::vector<uint8_t> name;
    if (!tape_name(a.plain[2], name)) return 2;
    std::vector<uint8_t> tape;
    std::error_code ec;
    const fs::file_status st = fs::status(a.plain[1], ec);
    if (st.type() != fs::file_type::not_found && !read_tape(a.plain[1], tape)) return 2;
    KeywordTable keywords;
    if (!load_keywords(a, keywords)) return 2;
    TokenizedProgram program;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(listing.data()), listing.size());
    if (!tokenize_listing(text, keywords, basic_program_start, program, error))
        return fail(a.plain[0] + ": " + error);
    const std::vector<uint8_t> block =
        make_tape_block(k7_type_basic, name, basic_program_start, program.bytes);
    if (tape.size() + block.size() > static_cast<std::size_t>(tape_max_length))
        return fail(a.plain[1] + " would pass the largest tape");
    tape.insert(tape.end(), block.begin(), block.end());
    return write_whole(a.plain[1], tape) ? 0 : 2;
}

int cmd_to_wav(std::span<const std::string_view> args) {
    int status = 2;
    const std::optional<Args> parsed = parse_args(tape_to_wav_command, args, status);
    if (!parsed) return status;
    const Args& a = *parsed;
    // The fast speed's shortest pulses need this many samples a second to be
    // read back.
    constexpr long fast_rate_min = 16000;
    if (a.fast && a.rate < fast_rate_min)
        return fail("--fast needs --rate " + std::to_string(fast_rate_min) + " or more");
    if (!output_apart(a.plain[1], {a.plain[0]})) return 2;
    std::vector<uint8_t> tape;
    if (!read_tape(a.plain[0], tape)) return 2;
    TapeSignalOptions o;
    o.sample_rate = static_cast<int>(a.rate);
    o.fast = a.fast;
    const double seconds = tape_signal_seconds(tape, o);
    if (seconds * o.sample_rate > static_cast<double>(wav_max_frames))
        return fail("the signal of " + a.plain[0] + " would last " +
                    std::to_string(static_cast<long>(seconds / 60)) +
                    " minutes, more than one WAV file takes here");
    // The signal goes to the file as it is made: it may last for hours.
    std::string error;
    WavWriter out;
    if (!out.open(a.plain[1], 1, o.sample_rate, a.bits == 8 ? WavFormat::pcm8 : WavFormat::pcm16,
                  error))
        return fail(error);
    const bool written = write_tape_signal(
        tape, o, [&](std::span<const float> piece) { return out.write(piece, error); });
    if (!written || !out.finish(error)) return fail(error);
    return 0;
}

int cmd_from_wav(std::span<const std::string_view> args) {
    int status = 2;
    const std::optional<Args> parsed = parse_args(tape_from_wav_command, args, status);
    if (!parsed) return status;
    const Args& a = *parsed;
    if (!output_apart(a.plain[1], {a.plain[0]})) return 2;
    // The recording is read and decoded a piece at a time: it may last for
    // hours, and its header may claim more than it holds.
    WavReader in;
    std::string error;
    if (!in.open(a.plain[0], error)) return fail(error);
    const int rate = in.sample_rate();
    if (rate < 8000)
        return fail(a.plain[0] + ": " + std::to_string(rate) +
                    " samples a second is too few (8000 at least)");
    const std::size_t frames = in.frames();
    const bool show = static_cast<double>(frames) / rate > progress_seconds;
    const auto progress = [&](double part) {
        std::fprintf(stderr, "\rtavril-cli tape from-wav: %3d %%", static_cast<int>(part * 100));
        if (part >= 1.0) std::fputc('\n', stderr);
    };
    // Progress is told every this many samples, as a part of the length
    // the header gives.
    constexpr std::size_t progress_step = std::size_t{1} << 20;
    TapeDecoder decoder(rate);
    std::vector<float> piece;
    for (std::size_t done = 0;;) {
        if (!in.read(piece, error)) {
            if (show) std::fputc('\n', stderr);
            return fail(error);
        }
        if (piece.empty()) break;
        if (show)
            for (std::size_t m = (done + progress_step - 1) / progress_step * progress_step;
                 m < done + piece.size(); m += progress_step)
                progress(static_cast<double>(m) / static_cast<double>(std::max(frames, m + 1)));
        decoder.feed(piece);
        done += piece.size();
    }
    const DecodedTape decoded = decoder.finish();
    if (show) progress(1.0);
    for (const TapeDecodeProblem& p : decoded.problems)
        std::fprintf(stderr, "tavril-cli tape: %s at %.2f s: %s\n", a.plain[0].c_str(), p.seconds,
                     p.what.c_str());
    if (decoded.bytes.empty()) return fail("no tape signal could be read from " + a.plain[0]);
    if (!write_whole(a.plain[1], decoded.bytes)) return 2;
    std::fprintf(stderr, "tavril-cli tape: %zu bytes in %zu stretches read\n", decoded.bytes.size(),
                 decoded.bursts);
    return decoded.problems.empty() ? 0 : 1;
}

using TapeCommand = int (*)(std::span<const std::string_view>);

struct TapeEntry {
    const CommandDef* command;
    TapeCommand run;
};

constexpr std::array<TapeEntry, 5> tape_entries = {{
    {&tape_list_command, cmd_list},
    {&tape_export_command, cmd_export},
    {&tape_import_command, cmd_import},
    {&tape_to_wav_command, cmd_to_wav},
    {&tape_from_wav_command, cmd_from_wav},
}};

constexpr auto tape_subcommands = std::to_array<const CommandDef*>({
    &tape_list_command,
    &tape_export_command,
    &tape_import_command,
    &tape_to_wav_command,
    &tape_from_wav_command,
});

} // namespace

const CommandDef tape_command = {
    .name = "tape",
    .summary = "K7 tapes, their BASIC listings and their cassette signal.",
    .error_prefix = tape_prefix,
    .subcommands = tape_subcommands,
};

int cli_tape(std::span<const std::string_view> args) {
    if (args.empty()) return fail("a command is needed (tavril-cli tape --help lists them)");
    const std::string_view command = args[0];
    for (const TapeEntry& entry : tape_entries)
        if (subcommand_name(tape_command, *entry.command) == command)
            return entry.run(args.subspan(1));
    if (command == "--help" || command == "-h") return print_help(tape_command);
    if (command == "help") {
        if (args.size() == 1) return print_help(tape_command);
        const CommandDef* sub = find_subcommand(tape_command, args[1]);
        if (!sub || args.size() > 2) return fail("no help for " + std::string(args[1]));
        return print_help(*sub);
    }
    return fail("unknown command '" + std::string(command) + "'");
}
