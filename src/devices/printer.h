// Printer port: every byte written to port 0x11 is appended, raw, to
// "tavril-printer.txt" in the working directory.
//
// The file is opened for appending by the first byte of a line and closed
// after each line end (CR, and LF too), so a completed line is on disk at once
// and the file is never held open between lines: a user who deletes or moves
// it between two lines gets a fresh file with the next line. Bytes of an
// unfinished line are buffered by the open stream and reach the disk at the
// line end, at printer_close or when the record is destroyed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

inline constexpr const char* printer_file_name = "tavril-printer.txt";

struct PrinterState {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file; // null while closed
    bool loss_reported = false;              // the lost-output warning has been posted
};

// Appends b to working_directory/tavril-printer.txt, creating the file when
// needed. Returns false when the byte was lost because the file could not be
// opened or written; the next byte tries again. Never reports otherwise.
bool printer_write(PrinterState& printer, const std::filesystem::path& working_directory,
                   uint8_t b);

// Closes the file (its buffered bytes written). Harmless when already closed.
void printer_close(PrinterState& printer);
