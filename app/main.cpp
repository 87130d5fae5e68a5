// quarre-setup: the set-up dialogue on the terminal of this process.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/signals.h"
#include "platform/posix/standard_descriptors.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int result = 0;
    try {
        quarre::posix::open_missing_standard_descriptors();
        // Destroyed before the process ends: the terminal and the signal
        // handlers are back as found, and no temporary file is left.
        quarre::posix::PosixFileSystem files;
        quarre::posix::PosixPlatform machine(files);
        quarre::Run run(machine.platform(), std::move(arguments));
        result = run.execute();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quarre-setup: %s\n", error.what());
        return 1;
    }
    if (result < 0) {
        // Ended by SIGINT, SIGTERM or SIGHUP: die of it, so the parent sees it.
        int signal = -result;
        quarre::posix::die_of_signal(signal);
        return 128 + signal;
    }
    return result;
}
