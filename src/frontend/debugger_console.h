// The terminal debugger's commands: one line in, its answer out, in a format
// that scripts can read (README "tavril-cli debug" and `help` give it).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "frontend/debugger_engine.h"

// Instructions a run command (continue, next, finish, until) runs at most.
inline constexpr long console_run_limit = 200000000;

class DebugConsole {
  public:
    // type types a text into the machine (false when it stopped taking it).
    using Typist = std::function<bool(const std::string& text)>;
    DebugConsole(DebugEngine& engine, Typist type);

    // The answer to one command line, each line ending in '\n' (empty for
    // an empty line or a comment, which begins with '#').
    std::string execute(std::string_view line);
    bool quit_asked() const { return quit_; }
    // The lines of `help`.
    static std::string help_text();

  private:
    std::string run(RunGoal goal, long count, uint16_t address = 0);
    std::string add(Breakpoint b, const std::string& fault);
    std::string at_line() const;
    std::string registers() const;

    DebugEngine& engine_;
    Typist type_;
    bool quit_ = false;
};

// "at 4005  3e41      LD A,41h", with the symbol of the address after it.
std::string console_listing_line(const Machine& mc, const SymbolTable& symbols, uint16_t address,
                                 int* length = nullptr);
