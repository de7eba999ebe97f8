// Watching the bus: a BusWatcher (core/host.h) sees every memory and port
// access and every interrupt while it is set. The runs it needs live apart
// from the scheduler's own loop, so that a program that never sets one (the
// web page) does not carry them.
#pragma once

#include "machine/machine.h"

// Sets the machine's watcher (nullptr: none), and the runs that tell it.
void set_bus_watcher(Machine& mc, BusWatcher* watcher);
