// Printer port: every byte written to port 0x11 goes to the Host
// (Host::print_byte); the front end appends it to its printer file
// (frontend/printer_file.h). A byte the host could not take is lost and
// told once, with a warning posted from inside the output instruction.
#pragma once

struct PrinterState {
    bool loss_reported = false; // the lost-output warning has been posted
};
