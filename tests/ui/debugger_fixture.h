// The debugger window on a machine whose ROM is zeros: programs go into RAM.
#pragma once

#include "fake_shell.h"
#include "ui/debugger_window.h"
#include "ui/tool_windows.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace ui_test {

struct DebuggerFixture : ::testing::Test {
    FakeShell shell;
    Machine& mc = shell.machine();
    DebuggerWindow* win = nullptr;

    void open() {
        win = static_cast<DebuggerWindow*>(create_tool_window(ToolWindow::debugger, shell));
        ASSERT_NE(win, nullptr);
    }
    void TearDown() override {
        if (win) win->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void put(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) mc.mem_write(at++, b);
    }
    // Runs the timer's ticks until the run stops (or a bound is reached).
    void run_out() {
        for (int i = 0; i < 50 && win->running(); ++i) win->run_tick();
    }
};

} // namespace ui_test
