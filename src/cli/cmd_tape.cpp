// tavril-cli tape: K7 tapes, their BASIC listings and their cassette signal.
#include <charconv>
#include <cstdio>
#include <filesystem>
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
constexpr std::size_t listing_limit = std::size_t{16} << 20;
// Recordings longer than this get a progress line.
constexpr double progress_seconds = 5.0;

int fail(const std::string& message) {
    std::fprintf(stderr, "tavril-cli tape: %s\n", message.c_str());
    return 2;
}

// The same, for the helpers that answer true or false.
bool refuse(const std::string& message) {
    fail(message);
    return false;
}

void usage() {
    std::fputs("usage: tavril-cli tape COMMAND ...\n"
               "  list FILE.k7                          the programs on a tape\n"
               "  export FILE.k7 [NAME] [-o OUT.txt]    a BASIC program as a text listing\n"
               "  import LISTING.txt FILE.k7 NAME       a text listing saved on a tape\n"
               "  to-wav FILE.k7 OUT.wav [--rate N] [--bits 8|16] [--fast]\n"
               "                                        the cassette signal of a tape\n"
               "  from-wav IN.wav OUT.k7                a recording decoded into a tape\n"
               "export and import take --rom-dir DIR and --rom 0|1 (BASIC 1.0 or 1.1)\n",
               stderr);
}

// Options and plain arguments of one sub-command.
struct Args {
    std::vector<std::string> plain;
    std::optional<fs::path> rom_dir;
    int rom = 1;
    std::string out;
    long rate = 44100;
    long bits = 16;
    bool fast = false;
};

bool parse_long(std::string_view text, long min, long max, long& out) {
    long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < min || v > max)
        return false;
    out = v;
    return true;
}

// The options each command takes; an unknown one is an error.
bool parse_args(std::span<const std::string_view> args, std::string_view allowed, Args& a) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string_view opt = args[k];
        if (!opt.starts_with("-") || opt == "-") {
            a.plain.emplace_back(opt);
            continue;
        }
        if (allowed.find(std::string(opt) + " ") == std::string_view::npos)
            return refuse("unknown option " + std::string(opt));
        if (opt == "--fast") {
            a.fast = true;
            continue;
        }
        if (k + 1 >= args.size()) return refuse(std::string(opt) + " needs a value");
        const std::string_view v = args[++k];
        long n = 0;
        if (opt == "--rom-dir") {
            a.rom_dir = fs::path(v);
        } else if (opt == "-o") {
            a.out = std::string(v);
        } else if (opt == "--rom") {
            if (!parse_long(v, 0, 1, n))
                return refuse("bad value for --rom: " + std::string(v) + " (0 or 1)");
            a.rom = static_cast<int>(n);
        } else if (opt == "--rate") {
            if (!parse_long(v, 8000, 192000, a.rate))
                return refuse("bad value for --rate: " + std::string(v) + " (8000 to 192000)");
        } else if (opt == "--bits") {
            if (!parse_long(v, 8, 16, n) || (n != 8 && n != 16))
                return refuse("bad value for --bits: " + std::string(v) + " (8 or 16)");
            a.bits = n;
        }
    }
    return true;
}

bool read_tape(const std::string& path, std::vector<uint8_t>& tape) {
    return cli_read_file(path, tape, tape_max_length, "tape");
}

std::string show_name(std::span<const uint8_t> name) {
    std::string out;
    for (uint8_t c : name) out += vg_char_to_utf8(c);
    return out;
}

// The keyword table of the BASIC ROM image found for the choice.
bool load_keywords(const Args& a, KeywordTable& table) {
    const FirmwareKind kind = a.rom == 0 ? FirmwareKind::Basic10 : FirmwareKind::Basic11;
    const std::vector<fs::path> folders = firmware_folders(a.rom_dir, executable_folder());
    const std::optional<FoundFirmware> rom = find_firmware(kind, folders);
    if (!rom) {
        std::string where;
        for (const fs::path& f : folders) where += (where.empty() ? "" : ", ") + f.string();
        return refuse("the " + std::string(firmware_name(kind, 1)) +
                      " image, whose keyword table is needed, is not in " +
                      (where.empty() ? std::string("any folder") : where));
    }
    std::optional<KeywordTable> found = find_keyword_table(rom->bytes);
    if (!found) return refuse(rom->path.string() + " holds no keyword table");
    table = std::move(*found);
    return true;
}

bool write_whole(const std::string& path, std::span<const uint8_t> bytes) {
    if (replace_file(path, {bytes})) return true;
    fail("cannot write " + path);
    return false;
}

int cmd_list(std::span<const std::string_view> args) {
    Args a;
    if (!parse_args(args, "", a)) return 2;
    if (a.plain.size() != 1) return fail("list needs one FILE.k7");
    std::vector<uint8_t> tape;
    if (!read_tape(a.plain[0], tape)) return 2;
    for (const TapeBlock& b : find_tape_blocks(tape)) {
        const std::string name = show_name(b.name);
        std::printf("%08zx  %-13s  %-8s  start %04x  length %5u  %s\n", b.offset,
                    tape_block_kind(b.type).c_str(), ("\"" + name + "\"").c_str(), b.start,
                    static_cast<unsigned>(b.length), tape_block_state(b).c_str());
    }
    return 0;
}

// The name as the machine's codes, cut to six characters as CSAVE cuts it;
// false when a character has no code.
bool tape_name(const std::string& text, std::vector<uint8_t>& name) {
    std::vector<std::vector<uint8_t>> lines;
    std::string error;
    if (!decode_listing(text, lines, error) || lines.size() > 1)
        return refuse("the name \"" + text + "\" holds a character the machine lacks");
    name = lines.empty() ? std::vector<uint8_t>{} : lines[0];
    if (name.size() > static_cast<std::size_t>(k7_name_length)) name.resize(k7_name_length);
    return true;
}

int cmd_export(std::span<const std::string_view> args) {
    Args a;
    if (!parse_args(args, "--rom-dir --rom -o ", a)) return 2;
    if (a.plain.empty() || a.plain.size() > 2) return fail("export needs FILE.k7 and maybe NAME");
    std::vector<uint8_t> tape;
    if (!read_tape(a.plain[0], tape)) return 2;
    std::optional<std::vector<uint8_t>> wanted;
    if (a.plain.size() == 2) {
        wanted.emplace();
        if (!tape_name(a.plain[1], *wanted)) return 2;
    }
    const TapeBlock* chosen = nullptr;
    const std::vector<TapeBlock> blocks = find_tape_blocks(tape);
    for (const TapeBlock& b : blocks)
        if (b.type == k7_type_basic && (!wanted || b.name == *wanted)) {
            chosen = &b;
            break;
        }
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
    Args a;
    if (!parse_args(args, "--rom-dir --rom ", a)) return 2;
    if (a.plain.size() != 3) return fail("import needs LISTING.txt, FILE.k7 and NAME");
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
    Args a;
    if (!parse_args(args, "--rate --bits --fast ", a)) return 2;
    if (a.plain.size() != 2) return fail("to-wav needs FILE.k7 and OUT.wav");
    // The fast speed's shortest pulses need this many samples a second to be
    // read back.
    constexpr long fast_rate_min = 16000;
    if (a.fast && a.rate < fast_rate_min)
        return fail("--fast needs --rate " + std::to_string(fast_rate_min) + " or more");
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
    const std::vector<float> signal = tape_to_signal(tape, o);
    std::string error;
    if (!write_wav(a.plain[1], signal, 1, o.sample_rate,
                   a.bits == 8 ? WavFormat::pcm8 : WavFormat::pcm16, error))
        return fail(error);
    return 0;
}

int cmd_from_wav(std::span<const std::string_view> args) {
    Args a;
    if (!parse_args(args, "", a)) return 2;
    if (a.plain.size() != 2) return fail("from-wav needs IN.wav and OUT.k7");
    std::vector<float> samples;
    int rate = 0;
    std::string error;
    if (!read_wav_channel(a.plain[0], samples, rate, error)) return fail(error);
    if (rate < 8000)
        return fail(a.plain[0] + ": " + std::to_string(rate) +
                    " samples a second is too few (8000 at least)");
    const bool show = static_cast<double>(samples.size()) / rate > progress_seconds;
    const auto progress = [&](double part) {
        std::fprintf(stderr, "\rtavril-cli tape from-wav: %3d %%", static_cast<int>(part * 100));
        if (part >= 1.0) std::fputc('\n', stderr);
    };
    const DecodedTape decoded =
        signal_to_tape(samples, rate, show ? std::function<void(double)>(progress) : nullptr);
    for (const TapeDecodeProblem& p : decoded.problems)
        std::fprintf(stderr, "tavril-cli tape: %s at %.2f s: %s\n", a.plain[0].c_str(), p.seconds,
                     p.what.c_str());
    if (decoded.bytes.empty()) return fail("no tape signal could be read from " + a.plain[0]);
    if (!write_whole(a.plain[1], decoded.bytes)) return 2;
    std::fprintf(stderr, "tavril-cli tape: %zu bytes in %zu stretches read\n", decoded.bytes.size(),
                 decoded.bursts);
    return decoded.problems.empty() ? 0 : 1;
}

} // namespace

int cli_tape(std::span<const std::string_view> args) {
    if (args.empty()) {
        usage();
        return 2;
    }
    const std::string_view command = args[0];
    const auto rest = args.subspan(1);
    if (command == "list") return cmd_list(rest);
    if (command == "export") return cmd_export(rest);
    if (command == "import") return cmd_import(rest);
    if (command == "to-wav") return cmd_to_wav(rest);
    if (command == "from-wav") return cmd_from_wav(rest);
    if (command == "--help" || command == "-h" || command == "help") {
        usage();
        return 0;
    }
    return fail("unknown command '" + std::string(command) + "'");
}
