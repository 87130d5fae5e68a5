// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// quarre-setup: the set-up dialogue on the terminal of this process.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_signals.h"
#include "platform/posix/standard_descriptors.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    quarre::EndOfRun end;
    try {
        quarre::posix::open_missing_standard_descriptors();
        // Destroyed before the process ends: the terminal and the signal
        // handlers are back as found, and no temporary file is left.
        quarre::posix::PosixFileSystem files;
        quarre::posix::PosixPlatform machine(files);
        quarre::Run run(machine.platform(), std::move(arguments));
        end = run.execute();
    } catch (const std::exception& error) {
        (void)std::fprintf(stderr, "quarre-setup: %s\n", error.what());  // the last place to tell
        return 1;
    }
    if (end.cause == quarre::EndOfRun::Cause::Terminated) {
        // Ended by SIGINT, SIGTERM or SIGHUP: die of it, so the parent sees it.
        quarre::posix::die_of_signal(end.request);
        return 128 + end.request;
    }
    return end.exit_code;
}
