// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The whole run on the fake machine, with the keys, the command line and the
// failures of the console and of the file system chosen by the input.
//
// The input, front to back:
//   1 byte   the setting: bits 0-2 the command line (kCommandLines; 7 reads
//            it from the input: a length byte, then that many bytes, a 0 byte
//            between two arguments), bit 3 an old QUARRE.CFG exists, bit 4
//            it is read-only, bit 5 a directory has its name;
//   1 byte   how many faults follow (low three bits), then 4 bytes each:
//            kind, first call that fails, how many more fail, error number
//            (for a file call: which FileFault, by its number);
//   1 byte   a pause during which something happens (low five bits: which
//            sleep, 0 none; high bits: what, kMoments);
//   1 byte   the same for a file-system call, counted over all kinds;
//   then the keys, one byte each (key_event).
//
// Checked after every run: it ended, every field of the record is printable
// ASCII and at most 255 bytes, the cursor was on the screen in every frame,
// a committed QUARRE.CFG holds the nine fields in nine lines each ended by
// CR LF, a run that did not commit (failed, broken off or signalled) leaves
// the old file exactly as it was, and no temporary file is left open.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"
#include "invariants.h"
#include "support/fake_platform.h"

namespace quarre::fuzz {
namespace {

using testing::FakeKeyboard;
using testing::FakeMachine;
using testing::FileCall;

constexpr std::string_view kOldFile = "Y\r\nCOM2\r\n2400\r\nE\r\n7\r\n2\r\nDT\r\nP\r\nOLD\r\n";

const std::vector<std::string> kCommandLines[7] = {
    {}, {"/S"}, {" /S"}, {"/s"}, {"/S", "x"}, {"/S "}, {"", "", "/S"},
};

constexpr std::size_t kConsoleOperations = 8;                        // Locate .. TextStorage
constexpr std::size_t kFileCalls = 4;                                // Create .. Discard
constexpr int kFileFaults = static_cast<int>(FileFault::Other) + 1;  // None .. Other

// Three requests to end the run at once, by the platform's own ids (on POSIX
// SIGINT, SIGTERM and SIGHUP).
constexpr int kInterruptRequest = 1;
constexpr int kTerminateRequest = 2;
constexpr int kHangUpRequest = 3;

// What happens at a chosen pause or file-system call.
enum class Moment : std::uint8_t { BreakKey, Interrupt, Terminate, HangUp };

struct Plan {
    std::vector<std::string> arguments;
    bool old_file = false;
    bool read_only = false;
    bool directory = false;
    bool discard_can_fail = false;
    // Console faults: per operation, calls first..last fail with number.
    struct ConsoleFault {
        Operation operation;
        int first;
        int last;
        int number;
    };
    std::vector<ConsoleFault> console_faults;
    int sleep_moment_at = 0;
    Moment sleep_moment{};
    int file_moment_at = 0;
    Moment file_moment{};
};

std::vector<std::string> arguments_from(ByteReader& reader) {
    std::vector<std::string> arguments(1);
    for (std::uint8_t byte : reader.take(reader.byte() % 32)) {
        if (byte == 0) {
            arguments.emplace_back();
        } else {
            arguments.back().push_back(static_cast<char>(byte));
        }
    }
    return arguments;
}

// The one fault a fault record plants.
void plant_fault(ByteReader& reader, Plan& plan, testing::FakeFiles& files) {
    const std::uint8_t kind = reader.byte();
    const int first = reader.byte() % 32 + 1;
    const int more = reader.byte();
    const std::uint8_t value = reader.byte();
    if ((kind & 1) == 0) {
        const auto operation = static_cast<Operation>((kind >> 1) % kConsoleOperations);
        const int number = value == 0 ? 1 : value;  // error numbers 1-255
        plan.console_faults.push_back({operation, first, first + more, number});
        return;
    }
    const auto call = static_cast<FileCall>((kind >> 1) % kFileCalls);
    if (call == FileCall::Discard) plan.discard_can_fail = true;
    // The value is the fault's number in FileFault; None would be no fault, so it stands for Other.
    const auto fault = static_cast<FileFault>(value % kFileFaults);
    files.fail(call, first, fault == FileFault::None ? FileFault::Other : fault, first + more);
}

Plan plan_from(ByteReader& reader, testing::FakeFiles& files) {
    Plan plan;
    const std::uint8_t setting = reader.byte();
    const int command_line = setting & 7;
    plan.arguments = command_line < 7 ? kCommandLines[command_line] : arguments_from(reader);
    plan.old_file = (setting & 0x08) != 0;
    plan.read_only = (setting & 0x10) != 0;
    plan.directory = (setting & 0x20) != 0;
    const int faults = reader.byte() & 7;
    for (int i = 0; i < faults; ++i) plant_fault(reader, plan, files);
    const std::uint8_t sleep_moment = reader.byte();
    plan.sleep_moment_at = sleep_moment & 0x1F;
    plan.sleep_moment = static_cast<Moment>((sleep_moment >> 5) & 3);
    const std::uint8_t file_moment = reader.byte();
    plan.file_moment_at = file_moment & 0x1F;
    plan.file_moment = static_cast<Moment>((file_moment >> 5) & 3);
    return plan;
}

// One key byte: 0 the end of input, 1 Left, 2 a key without a character, 3
// the break key, 4-6 the three requests to end at once, 10 Enter, 127 Backspace, any
// other byte the character of that code.
FakeKeyboard::Event key_event(std::uint8_t byte) {
    using Kind = FakeKeyboard::Event::Kind;
    auto character = [](std::uint8_t code) {
        return FakeKeyboard::Event{Kind::Key, {Key::Kind::Character, code}, 0};
    };
    switch (byte) {
        case 0:
            return {Kind::EndOfInput, {}, 0};
        case 1:
            return {Kind::Key, {Key::Kind::Left, 0}, 0};
        case 2:
            return {Kind::Key, {Key::Kind::Other, 0}, 0};
        case 3:
            return {Kind::Break, {}, 0};
        case 4:
            return {Kind::Terminate, {}, kInterruptRequest};
        case 5:
            return {Kind::Terminate, {}, kTerminateRequest};
        case 6:
            return {Kind::Terminate, {}, kHangUpRequest};
        case 10:
            return character(13);
        case 127:
            return character(8);
        default:
            return character(byte);
    }
}

void make_happen(Moment moment, FakeMachine& machine) {
    switch (moment) {
        case Moment::BreakKey:
            machine.signals.break_pending = true;
            return;
        case Moment::Interrupt:
            machine.signals.terminated = kInterruptRequest;
            return;
        case Moment::Terminate:
            machine.signals.terminated = kTerminateRequest;
            return;
        case Moment::HangUp:
            machine.signals.terminated = kHangUpRequest;
            return;
    }
}

bool ends_in_nine_lines(std::string_view file) {
    int lines = 0;
    for (std::size_t at = 0; at < file.size(); ++at) {
        const char c = file[at];
        if (c == '\n') return false;  // a LF not after a CR
        if (c != '\r') continue;
        if (at + 1 == file.size() || file[at + 1] != '\n') return false;  // a CR not before a LF
        ++lines;
        ++at;
    }
    return lines == static_cast<int>(kFieldCount) && file.ends_with("\r\n");
}

std::string file_of(const ConfigRecord& record) {
    std::string file;
    for (const std::string& field : record.values) file += field + "\r\n";
    return file;
}

}  // namespace

int fuzz_dialogue(std::span<const std::uint8_t> input) {
    ByteReader reader(input);
    FakeMachine machine;
    const Plan plan = plan_from(reader, machine.files);
    const std::string name(kConfigFileName);
    if (plan.old_file) machine.files.files[name] = std::string(kOldFile);
    if (plan.read_only) machine.files.read_only.insert(name);
    if (plan.directory) machine.files.directories.insert(name);
    const std::optional<std::string> old_file = machine.files.file(name);
    while (!reader.empty()) machine.keyboard.events.push_back(key_event(reader.byte()));

    std::array<int, kConsoleOperations> console_calls{};
    auto console_fault = [&](Operation operation) {
        const int call = ++console_calls[static_cast<std::size_t>(operation)];
        for (const Plan::ConsoleFault& fault : plan.console_faults) {
            if (fault.operation == operation && call >= fault.first && call <= fault.last)
                return fault.number;
        }
        return 0;
    };
    machine.timer.on_sleep = [&] {
        if (machine.timer.sleeps == plan.sleep_moment_at) make_happen(plan.sleep_moment, machine);
    };
    int file_calls = 0;
    machine.files.on_call = [&](FileCall, int) {
        if (++file_calls == plan.file_moment_at) make_happen(plan.file_moment, machine);
    };

    CheckingDisplay display(machine.display);
    Platform platform{display, machine.keyboard, machine.timer, machine.signals, machine.files};
    Run run(platform, plan.arguments, {.faults = console_fault});
    const EndOfRun end = run.execute();
    const RunState& state = run.state();

    const bool known_request =
        end.request == kInterruptRequest || end.request == kTerminateRequest || end.request == kHangUpRequest;
    require(end.cause == EndOfRun::Cause::Terminated
                ? known_request && end.exit_code == 0
                : end.request == 0 && (end.exit_code == 0 || end.exit_code == 1),
            "the run ended with an exit code of its own making");
    require(end.cause != EndOfRun::Cause::BreakKey || end.exit_code == 0,
            "the break key ended with a failure");
    require(machine.display.closed, "the display was not handed back");
    for (const std::string& field : state.record.values) {
        require(is_answer_text(field),
                "a field of the record holds a byte outside 32-126 or more than 255 bytes");
    }
    const std::optional<std::string> file = machine.files.file(name);
    if (state.file_written) {
        require(file.has_value(), "QUARRE.CFG counts as written but is not there");
        require(ends_in_nine_lines(*file), "QUARRE.CFG is not nine lines each ended by CR LF");
        require(*file == file_of(state.record), "QUARRE.CFG does not hold the record's fields");
    } else {
        require(file == old_file, "a run that did not write QUARRE.CFG in full changed it");
    }
    if (end.exit_code == 1) require(file == old_file, "a failed run (exit code 1) changed QUARRE.CFG");
    for (const auto& [id, temporary] : machine.files.temporaries) {
        require(!temporary.open, "a temporary file was left open after the run");
        require(plan.discard_can_fail, "a temporary file is left behind although every discard works");
    }
    return 0;
}

}  // namespace quarre::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return quarre::fuzz::fuzz_dialogue(std::span<const std::uint8_t>(data, size));
}
