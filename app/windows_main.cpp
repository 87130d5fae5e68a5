// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// quarre-setup.exe: the set-up dialogue in the Windows console of this process.
#include <windows.h>

#include <cstdio>
#include <exception>

#include "dialogue/dialogue.h"
#include "platform/windows/closing_wait.h"
#include "platform/windows/command_line.h"
#include "platform/windows/windows_files.h"
#include "platform/windows/windows_platform.h"
#include "platform/windows/windows_signals.h"

int main() {
    quarre::EndOfRun end;
    // Told as the program starts, before anything could change it.
    const bool waits = quarre::windows::waits_before_closing(quarre::windows::console_start());
    try {
        // Destroyed before the process ends: the console and the control
        // handler are back as found, and no temporary file is left.
        quarre::windows::WindowsFileSystem files;
        quarre::windows::WindowsPlatform machine(files);
        // The tail as one text: the run takes its leading blanks off and cuts it.
        quarre::Run run(machine.platform(), {quarre::windows::command_tail_of_process()});
        end = run.execute();
        // The last screen stays readable in a window that would close with
        // the program; an ending by the window's closing has no one to wait for.
        if (waits && end.cause != quarre::EndOfRun::Cause::Terminated) machine.wait_before_closing();
    } catch (const std::exception& error) {
        (void)std::fprintf(stderr, "quarre-setup: %s\n", error.what());  // the last place to tell
        return 1;
    }
    // Closed, logged off or shut down: as Windows ends a console program so.
    if (end.cause == quarre::EndOfRun::Cause::Terminated) ExitProcess(quarre::windows::kControlExitCode);
    return end.exit_code;
}
