#include "frontend/printer_file.h"

#include <system_error>

bool printer_write(PrinterFile& printer, const std::filesystem::path& working_directory,
                   uint8_t b) {
    if (!printer.file) {
        const std::filesystem::path path = working_directory / printer_file_name;
        // Something else than a file under that name (a FIFO would block the
        // open, a folder cannot take bytes): the byte is lost.
        std::error_code ec;
        const std::filesystem::file_status st = std::filesystem::status(path, ec);
        if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) return false;
        printer.file.reset(std::fopen(path.string().c_str(), "ab"));
        if (!printer.file) return false;
    }
    const bool written = std::fputc(b, printer.file.get()) != EOF;
    if (!written) {
        // A stream in error stays in error: drop it, the next byte reopens.
        printer.file.reset();
        return false;
    }
    if (b == 0x0D || b == 0x0A) {
        const bool closed = std::fclose(printer.file.release()) == 0;
        return closed;
    }
    return true;
}

void printer_close(PrinterFile& printer) { printer.file.reset(); }
