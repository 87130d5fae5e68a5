// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// QUARRE.CFG on the fake file system: its bytes, the messages on row 17, and
// every file operation failing in turn: the error raised, where the run goes
// on, and that the old file stays with no temporary file left behind.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "dialogue/dialogue.h"
#include "support/fake_platform.h"
#include "support/test_names.h"

namespace quarre {
namespace {

using testing::FakeFiles;
using testing::FakeMachine;
using testing::FileCall;
using testing::row_text;

const std::string kFileName(kConfigFileName);
// At 251 bytes it is longer than the 46 and 37 bytes of the two examples, so overwriting in place
// without truncating would leave a tail of # marks behind the new lines.
const std::string kOldFile = "OLD CONFIGURATION THAT IS LONGER THAN ANY NEW ONE\r\n" + std::string(200, '#');
constexpr std::string_view kWritten = "Configuration file written.";
constexpr std::string_view kWriting = "Writing QUARRE.CFG file";
// Expected between the first piece of the error line and its closing bracket for a
// write-protected, missing or faulty medium, and in device_name afterwards.
constexpr std::string_view kFloppy = "/media/floppy";

// The record that nine empty answers lead to: the whole run all_empty_46_bytes expects the same
// bytes as the case defaults_46_bytes here.
const ConfigRecord kDefaults{{"Y", "COM1", "1200", "N", "8", "1", "**", "T", "THE OTHER GUY"}};
const ConfigRecord kAnswers{{"NO", "COM2", "2400", "E", "7", "2", "DT", "P", "ANN"}};
// Every field at least two bytes long, so that any text can be stored in part.
const ConfigRecord kLongFields{{"YES", "COM2", "19200", "EV", "SEVEN", "TWO", "DT&F", "PULSE", "ANN MARIE"}};

// An empty device leaves the closing bracket directly after the first piece, which is what the
// faults without a device name expect.
std::string error_line(int number, std::string_view device) {
    return error_line_first_piece(number) + std::string(device) + ")";
}

// write_config_file on its own, over a run whose trap is armed as the run
// driver arms it, with an old QUARRE.CFG in place.
class ConfigFileTest : public ::testing::Test {
protected:
    // The trap is armed by hand because the tests call write_config_file directly, without the run
    // driver that would arm it.
    ConfigFileTest() {
        run.console().open_console();
        run.state().trap.armed = true;
        files().files[kFileName] = kOldFile;
        // One line per error screen: row 6 as it stands during the trap's pause.
        machine.timer.on_sleep = [this] {
            // The hook may run several times during one pause, so the count of bells decides: at
            // the second bell with one entry stored, 2 > 1 adds row 6, and the next sleep finds 2
            // > 2 false. The text starts in column 28, hence the 27 characters skipped.
            if (machine.display.bell_times.size() > errors.size()) {
                errors.push_back(trimmed(row_text(machine.display.last, 6).substr(27)));
            }
        };
    }

    // The exit code when the writer ended the run, nullopt when it returned.
    std::optional<int> write_file(const ConfigRecord& record = kAnswers) {
        // The record is set anew on each call, so one test can write several files over the same
        // run.
        run.state().record = record;
        try {
            // Only EndOfRun is turned into a result. Any other exception leaves this method and
            // fails the test through GoogleTest.
            write_config_file(run);
        } catch (const EndOfRun& end) {
            return end.exit_code;
        }
        return std::nullopt;
    }

    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps round to 0, so
    // the whole text is erased and the result is empty.
    static std::string trimmed(std::string text) {
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    FakeFiles& files() { return machine.files; }
    const ScreenImage& screen() { return testing::shown(machine, run.console()); }
    // Rows and columns count from 1, as on the screen, while substr counts from 0; column 1
    // therefore becomes offset 0.
    std::string text_at(int row, int column, std::size_t length) {
        return row_text(screen(), row).substr(static_cast<std::size_t>(column - 1), length);
    }
    std::pair<int, int> cursor() { return {screen().cursor_row, screen().cursor_column}; }
    // Each row is searched on its own, so a text running over from one row into the next is not
    // found.
    bool shows(std::string_view text) {
        for (int row = 1; row <= kScreenRows; ++row) {
            if (row_text(screen(), row).find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The old file as it was, and nothing half written anywhere.
    void expect_old_file_kept() {
        // Content alone is not enough: the count of one file catches a new file left under another
        // name, and the cleared open_file shows that the run holds no file any longer.
        EXPECT_EQ(files().file(kFileName), kOldFile);
        EXPECT_EQ(files().files.size(), 1u);
        EXPECT_TRUE(files().temporaries.empty());
        EXPECT_FALSE(run.state().open_file);
        EXPECT_FALSE(run.state().file_written);
    }

    // The order of these members matters: platform is made from machine and run is built over
    // platform, and C++ initialises members in declaration order and destroys them in reverse, so
    // the run goes before what it works on.
    FakeMachine machine;
    Platform platform = machine.platform();
    quarre::Run run{platform, {}};
    std::vector<std::string> errors;  // row 6 of each error screen, in order
};

// ---- The file's bytes ----

struct BytesCase {
    // Goes to named_by for the name of the test instance; GoogleTest wants these names to be
    // unique within one instantiation.
    const char* name;
    ConfigRecord record;
    std::string bytes;
    // GoogleTest finds PrintTo by argument-dependent lookup and uses it in failure reports.
    // PrintToString shows the line ends as escapes, so a missing carriage return can be seen.
    friend void PrintTo(const BytesCase& c, std::ostream* out) {
        *out << c.name << ": " << ::testing::PrintToString(c.bytes);
    }
};

// The first base brings the machine and the run, the second GetParam, so a parameterised test can
// use all the fixture's helpers.
class FileBytes : public ConfigFileTest, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(FileBytes, NineLinesEachEndedByCrLfReplaceTheOldFile) {
    EXPECT_EQ(write_file(GetParam().record), std::nullopt);
    // The whole content is compared, so a leftover of the longer old file or a missing last line
    // end would fail here.
    EXPECT_EQ(files().file(kFileName), GetParam().bytes);
    EXPECT_TRUE(files().temporaries.empty());
    EXPECT_TRUE(run.state().file_written);
    EXPECT_FALSE(run.state().open_file);
    EXPECT_FALSE(run.state().write_failed);
    // An opened file has two possible ends, Commit or Discard. A good run takes the first exactly
    // once and never the second.
    EXPECT_EQ(files().calls(FileCall::Commit), 1);
    EXPECT_EQ(files().calls(FileCall::Discard), 0);
    EXPECT_TRUE(errors.empty());
}

// The expected bytes show that nothing is quoted, trimmed or translated: a field that is itself a
// carriage return gives two of them before the line feed, and nine empty fields give nine bare
// line ends, 18 bytes. The 300-byte name shows that no length limit cuts a field.
INSTANTIATE_TEST_SUITE_P(
    Records, FileBytes,
    ::testing::Values(BytesCase{"defaults_46_bytes", kDefaults,
                                "Y\r\nCOM1\r\n1200\r\nN\r\n8\r\n1\r\n**\r\nT\r\nTHE OTHER GUY\r\n"},
                      BytesCase{"answers_37_bytes", kAnswers,
                                "NO\r\nCOM2\r\n2400\r\nE\r\n7\r\n2\r\nDT\r\nP\r\nANN\r\n"},
                      BytesCase{"empty_modem_line",
                                {{"Y", "COM1", "1200", "N", "8", "1", "", "T", "X"}},
                                "Y\r\nCOM1\r\n1200\r\nN\r\n8\r\n1\r\n\r\nT\r\nX\r\n"},
                      BytesCase{"all_empty", {}, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
                      BytesCase{"bytes_as_stored",
                                {{"\x82t\xE9", "a\tb", " lead", "\"", "trail ", "1,2", "\r", "\x1A",
                                  std::string(300, 'n')}},
                                "\x82t\xE9\r\na\tb\r\n lead\r\n\"\r\ntrail \r\n1,2\r\n\r\r\n\x1A\r\n" +
                                    std::string(300, 'n') + "\r\n"}),
    named_by(&BytesCase::name));

// Both files are written by one run, so the second also has to replace the first: 37 bytes over
// 46, with no tail of nine bytes left.
TEST_F(ConfigFileTest, TheFileSizesOfTheTwoExamples) {
    write_file(kDefaults);
    EXPECT_EQ(files().file(kFileName)->size(), 46u);
    write_file(kAnswers);
    EXPECT_EQ(files().file(kFileName)->size(), 37u);
}

// No buffer of the writer's own: each text and each line end reaches the file
// system in its own write; an empty text makes no call at all.
TEST_F(ConfigFileTest, EachTextAndLineEndIsHandedOverAtOnce) {
    ConfigRecord record = kAnswers;
    record[Field::ModemInit] = "";
    write_file(record);
    const std::vector<std::string> expected = {"NO",   "\r\n", "COM2", "\r\n", "2400", "\r\n",
                                               "E",    "\r\n", "7",    "\r\n", "2",    "\r\n",
                                               "\r\n", "P",    "\r\n", "ANN",  "\r\n"};
    EXPECT_EQ(files().handed, expected);
}

// ---- Row 17 ----

TEST_F(ConfigFileTest, WrittenMessageOnTheBlankedQuestionLine) {
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "monochrome");
        run.state().colour_scheme = colour;
        run.console().locate(17, 1);
        // Filling all 80 columns with a visible character first makes the extent of the blanking
        // measurable; on an empty row it would not show.
        run.console().write_text(std::string(80, 'x'));
        ASSERT_EQ(write_file(), std::nullopt);

        const std::string row = row_text(screen(), 17);
        // The pieces add up to the row: 5 + 21 + 27 + 11 + 16 = 80. Columns 6 to 64 are blanked
        // and the message takes columns 27 to 53 of them.
        EXPECT_EQ(row.substr(0, 5), "xxxxx");
        EXPECT_EQ(row.substr(5, 21), std::string(21, ' '));
        EXPECT_EQ(row.substr(26, 27), kWritten);
        EXPECT_EQ(row.substr(53, 11), std::string(11, ' '));
        EXPECT_EQ(row.substr(64), std::string(16, 'x'));  // the frame's side stays
        // Columns 27 and 53 are the first and last character of the message, so checking both
        // shows that its whole length has its own colours, unlike the blanks around it.
        EXPECT_EQ(screen().at(17, 27).attribute, colour ? 0x0D : 0x0F);
        EXPECT_EQ(screen().at(17, 53).attribute, colour ? 0x0D : 0x0F);
        EXPECT_EQ(screen().at(17, 6).attribute, colour ? 0x0E : 0x07);  // the blanks in the writing colours
        EXPECT_EQ(cursor(), std::make_pair(18, 1));
    }
}

// A slow disk can take seconds over any file operation, and no wait comes
// before them to send the frame: each one finds the screen as it stands
// already sent, "Writing QUARRE.CFG file" first of all, also after an error
// screen.
struct ShownCase {
    const char* name;
    // Left empty for the run in which nothing fails.
    std::optional<FileCall> failing;  // its first call fails
    int calls;                        // the file operations made
};
void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }

class ShownBeforeTheFile : public ConfigFileTest, public ::testing::WithParamInterface<ShownCase> {};

// The hook runs inside each file operation, before the writer goes on, and compares the frame last
// sent with the screen as it then stands. Text written to the console but not yet sent shows up as
// a difference.
TEST_P(ShownBeforeTheFile, EveryFileOperationFindsTheScreenSent) {
    if (GetParam().failing) files().fail(*GetParam().failing, 1, FileFault::DeviceError);
    int calls = 0;
    std::vector<std::string> faults;
    files().on_call = [&](FileCall call, int number) {
        ++calls;
        // Faults are collected with the kind and number of the call and compared once at the end,
        // so a failure report lists each operation that found a stale screen and not just the
        // first.
        const std::string at =
            "call " + std::to_string(static_cast<int>(call)) + "/" + std::to_string(number);
        if (!machine.display.sent) {
            faults.push_back(at + ": nothing sent");
        } else if (*machine.display.sent != screen()) {
            faults.push_back(at + ": the screen sent is not the screen");
        }
    };
    write_file();
    // Without this count the test would also pass if the hook had never run.
    EXPECT_EQ(calls, GetParam().calls);
    EXPECT_EQ(faults, std::vector<std::string>{});
}

// The sums read create + writes + end of file. Nine lines make 18 writes; when the first text
// fails its line end is skipped, which leaves 17, and the end is a Discard. A failed create leaves
// no file to end, and a failed commit is not followed by a Discard.
INSTANTIATE_TEST_SUITE_P(Runs, ShownBeforeTheFile,
                         ::testing::Values(ShownCase{"AllWell", std::nullopt, 1 + 18 + 1},
                                           ShownCase{"AFailedCreate", FileCall::Create, 1},
                                           ShownCase{"AFailedWrite", FileCall::Write, 1 + 17 + 1},
                                           ShownCase{"AFailedCommit", FileCall::Commit, 1 + 18 + 1}),
                         named_by(&ShownCase::name));

TEST_F(ConfigFileTest, TheWritingMessageIsSentBeforeTheCreate) {
    // The row is copied at the moment of the Create because the completion message later takes its
    // place on row 17. It stays empty if no frame had been sent by then, and the ASSERT_TRUE below
    // stops the test before it is dereferenced.
    std::optional<std::string> row_at_create;
    files().on_call = [&](FileCall call, int) {
        if (call == FileCall::Create && machine.display.sent)
            row_at_create = row_text(*machine.display.sent, 17);
    };
    write_file();
    ASSERT_TRUE(row_at_create);
    EXPECT_EQ(row_at_create->substr(27, kWriting.size()), kWriting);
}

// A failure before the file: the create still runs, its file is removed, and
// the run quits below "Writing QUARRE.CFG file" in its colours.
TEST_F(ConfigFileTest, AnEarlierFailureQuitsAfterTheCreateAndKeepsTheOldFile) {
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "monochrome");
        // Each colour scheme needs a machine and a run of its own: the run ends by an exception
        // with write_failed set, and the call counts below must start from zero.
        FakeMachine fresh;
        Platform fresh_platform = fresh.platform();
        quarre::Run quitting(fresh_platform, {});
        quitting.console().open_console();
        quitting.state().trap.armed = true;
        // Set before the writer starts, this stands for a failure earlier in the run; no fault is
        // planted in the file system.
        quitting.state().write_failed = true;
        quitting.state().colour_scheme = colour;
        quitting.state().record = kAnswers;
        fresh.files.files[kFileName] = kOldFile;

        std::optional<int> exit_code;
        try {
            write_config_file(quitting);
        } catch (const EndOfRun& end) {
            exit_code = end.exit_code;
        }
        EXPECT_EQ(exit_code, 1);
        const ScreenImage& image = testing::shown(fresh, quitting.console());
        const std::uint8_t colours = colour ? 0x0E : 0x07;
        EXPECT_EQ(row_text(image, 17).substr(27, 23), kWriting);
        EXPECT_EQ(image.at(17, 28).attribute, colours);
        EXPECT_EQ(row_text(image, 18).substr(0, 32), kQuittingMessage);
        EXPECT_EQ(image.at(18, 1).attribute, colours);
        // One Create, one Discard and no Write: the flag is acted on after the file is opened but
        // before the first line.
        EXPECT_EQ(fresh.files.calls(FileCall::Create), 1);
        EXPECT_EQ(fresh.files.calls(FileCall::Discard), 1);
        EXPECT_EQ(fresh.files.calls(FileCall::Write), 0);
        EXPECT_EQ(fresh.files.file(kFileName), kOldFile);
        EXPECT_TRUE(fresh.files.temporaries.empty());
        EXPECT_FALSE(quitting.state().open_file);
    }
}

// ---- Each file operation failing in turn ----

struct FailureCase {
    const char* name;
    // Called on the fake file system before the writer runs. A function rather than a fault value,
    // because cases may plant one fault, several, a lasting one, or change the target itself.
    std::function<void(FakeFiles&)> plant;
    // Order and number both count: a failure that showed a second screen, or none, would not
    // match.
    std::vector<std::string> errors;  // row 6 of each error screen
    int quit_row;                     // where the quitting message stands, column 1
    std::string device;               // the device name recorded afterwards
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class Failures : public ConfigFileTest, public ::testing::WithParamInterface<FailureCase> {};

// Shared by the Create, Commit and Lines cases: whichever operation fails, the run must end with
// exit code 1, the error screens in the given order and the old file in place.
TEST_P(Failures, ErrorScreenThenQuitWithTheOldFileKept) {
    const FailureCase& c = GetParam();
    c.plant(files());
    EXPECT_EQ(write_file(), 1);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(run.state().device_name, c.device);
    EXPECT_TRUE(run.state().write_failed);
    expect_old_file_kept();

    // The message stands in white on black where the error screen left the
    // cursor, and the completion message never comes.
    EXPECT_EQ(text_at(c.quit_row, 1, kQuittingMessage.size()), kQuittingMessage);
    // The message is 32 characters long, so column 1 lies inside it and column 40 beyond it. The
    // second check shows that the rest of the row keeps the error screen's colours.
    EXPECT_EQ(screen().at(c.quit_row, 1).attribute, 0x07);
    EXPECT_EQ(screen().at(c.quit_row, 40).attribute, 0x70);
    EXPECT_EQ(cursor(), std::make_pair(c.quit_row + 1, 1));
    EXPECT_FALSE(shows(kWritten));
}

// The 1 is the number of the failing call, counted separately for each kind of operation.
void fail_create(FakeFiles& files, FileFault fault) { files.fail(FileCall::Create, 1, fault); }
void fail_commit(FakeFiles& files, FileFault fault) { files.fail(FileCall::Commit, 1, fault); }

// Below the error screen: row 11, or row 19 after a one-line translation.
int quit_row_after(int number) {
    // A case with another number that has a translation needs that number added here, otherwise
    // row 11 is expected; 67 and 75, for instance, fall through to 11.
    return number == 61 || number == 70 || number == 71 || number == 72 ? 19 : 11;
}

// The device flag sets two expectations at once, the name inside the error line and the name
// recorded in the run. The fault is captured by value because the lambda is called long after this
// function has returned.
FailureCase create_case(const char* name, FileFault fault, int number, bool device) {
    return {name,
            [fault](FakeFiles& files) { fail_create(files, fault); },
            {error_line(number, device ? kFloppy : "")},
            quit_row_after(number),
            device ? std::string(kFloppy) : ""};
}

FailureCase commit_case(const char* name, FileFault fault, int number, bool device) {
    return {name,
            [fault](FakeFiles& files) { fail_commit(files, fault); },
            {error_line(number, device ? kFloppy : "")},
            quit_row_after(number),
            device ? std::string(kFloppy) : ""};
}

// The last two cases plant no failing call: the state of the target itself makes the create fail,
// and both end in the same number as a refused access, 75.
INSTANTIATE_TEST_SUITE_P(
    Create, Failures,
    ::testing::Values(create_case("write_protected", FileFault::ReadOnlyMedium, 70, true),
                      create_case("no_medium", FileFault::NoMedium, 71, true),
                      create_case("faulty", FileFault::DeviceError, 72, true),
                      create_case("full", FileFault::NoSpace, 61, false),
                      create_case("denied", FileFault::AccessRefused, 75, false),
                      create_case("no_path", FileFault::NotFound, 76, false),
                      create_case("too_many_files", FileFault::TooManyOpenFiles, 67, false),
                      create_case("no_memory", FileFault::NoMemory, 7, false),
                      create_case("other_device", FileFault::OtherDevice, 74, false),
                      create_case("other", FileFault::Other, 51, false),
                      FailureCase{"read_only_target",
                                  [](FakeFiles& files) { files.read_only.insert(kFileName); },
                                  {error_line(75, "")},
                                  11,
                                  ""},
                      FailureCase{"directory_of_that_name",
                                  [](FakeFiles& files) { files.directories.insert(kFileName); },
                                  {error_line(75, "")},
                                  11,
                                  ""}),
    named_by(&FailureCase::name));

// The close: fsync, close and rename together, any of which may fail.
INSTANTIATE_TEST_SUITE_P(
    Commit, Failures,
    ::testing::Values(commit_case("fsync_faulty", FileFault::DeviceError, 72, true),
                      commit_case("fsync_full", FileFault::NoSpace, 61, false),
                      commit_case("write_protected", FileFault::ReadOnlyMedium, 70, true),
                      commit_case("rename_other_device", FileFault::OtherDevice, 74, false),
                      commit_case("rename_denied", FileFault::AccessRefused, 75, false)),
    named_by(&FailureCase::name));

INSTANTIATE_TEST_SUITE_P(
    Lines, Failures,
    ::testing::Values(
        FailureCase{"text_of_line_3_faulty",
                    [](FakeFiles& files) { files.fail(FileCall::Write, 5, FileFault::DeviceError); },
                    {error_line(72, kFloppy)},
                    19,
                    std::string(kFloppy)},
        FailureCase{"line_end_of_line_9_faulty",
                    [](FakeFiles& files) { files.fail(FileCall::Write, 18, FileFault::DeviceError); },
                    {error_line(72, kFloppy)},
                    19,
                    std::string(kFloppy)},
        FailureCase{"nothing_stored_without_a_reason",
                    [](FakeFiles& files) { files.fail(FileCall::Write, 3, FileFault::ShortWrite); },
                    {error_line(61, "")},
                    19,
                    ""},
        // The medium fills up at line 3's text: that line and each one
        // after it shows its own error screen.
        FailureCase{"medium_full_from_line_3",
                    [](FakeFiles& files) { files.fail_from(FileCall::Write, 5, FileFault::NoSpace); },
                    std::vector<std::string>(7, error_line(61, "")), 19, ""},
        // A later failure that is no device condition shows the device of the last one.
        FailureCase{"device_name_carried_over",
                    [](FakeFiles& files) {
                        files.fail(FileCall::Write, 3, FileFault::DeviceError)
                            .fail(FileCall::Write, 9, FileFault::NoSpace);
                    },
                    {error_line(72, kFloppy), error_line(61, kFloppy)},
                    19,
                    std::string(kFloppy)}),
    named_by(&FailureCase::name));

// After a failed line the run goes on with the next line: the failed text's
// line end is never written, every other line is handed over whole, and the
// file is then discarded instead of committed.
TEST_F(ConfigFileTest, AFailedLineResumesWithTheNextLine) {
    enum class Fault { TextFaulty, LineEndFaulty };
    for (Fault fault : {Fault::TextFaulty, Fault::LineEndFaulty}) {
        for (int line = 1; line <= static_cast<int>(kFieldCount); ++line) {
            SCOPED_TRACE("line " + std::to_string(line) + " fault " +
                         std::to_string(static_cast<int>(fault)));
            FakeMachine fresh;
            Platform fresh_platform = fresh.platform();
            quarre::Run writer(fresh_platform, {});
            writer.console().open_console();
            writer.state().trap.armed = true;
            writer.state().record = kLongFields;
            fresh.files.files[kFileName] = kOldFile;

            const int text_write = 2 * line - 1;
            std::vector<std::string> expected;
            for (int other = 1; other <= static_cast<int>(kFieldCount); ++other) {
                const std::string& text = kLongFields.values[static_cast<std::size_t>(other - 1)];
                // The failing text is expected too, since the fake lists what it was handed, not
                // what it stored. A failed text thus gives 17 entries and a failed line end all
                // 18.
                expected.push_back(text);
                if (other != line || fault == Fault::LineEndFaulty) expected.push_back("\r\n");
            }
            switch (fault) {
                case Fault::TextFaulty:
                    fresh.files.fail(FileCall::Write, text_write, FileFault::DeviceError);
                    break;
                case Fault::LineEndFaulty:
                    fresh.files.fail(FileCall::Write, text_write + 1, FileFault::DeviceError);
                    break;
            }

            std::optional<int> exit_code;
            try {
                write_config_file(writer);
            } catch (const EndOfRun& end) {
                exit_code = end.exit_code;
            }
            EXPECT_EQ(exit_code, 1);
            EXPECT_EQ(fresh.files.handed, expected);
            // The lines after the failed one were accepted, yet the file must not replace the old
            // one, as it lacks part of a line.
            EXPECT_EQ(fresh.files.calls(FileCall::Commit), 0);
            EXPECT_EQ(fresh.files.calls(FileCall::Discard), 1);
            EXPECT_EQ(fresh.files.file(kFileName), kOldFile);
            EXPECT_TRUE(fresh.files.temporaries.empty());
            EXPECT_EQ(fresh.display.bell_times.size(), 1u);  // one error screen
        }
    }
}

// ---- Whole runs ----

struct TypedCase {
    const char* name;
    std::string keys;
    std::string bytes;
    friend void PrintTo(const TypedCase& c, std::ostream* out) {
        *out << c.name << ": " << ::testing::PrintToString(c.keys) << " writes "
             << ::testing::PrintToString(c.bytes);
    }
};

class TypedAnswers : public ::testing::TestWithParam<TypedCase> {};

// Here the record comes from typed keys through the whole dialogue, so the cases cover how answers
// are turned into fields as well as how the fields are written.
TEST_P(TypedAnswers, WholeRunWritesTheFile) {
    FakeMachine machine;
    machine.files.files[kFileName] = kOldFile;
    machine.keyboard.type(GetParam().keys);
    EXPECT_EQ(testing::run_dialogue(machine), EndOfRun::finished(0));
    EXPECT_EQ(machine.files.file(kFileName), GetParam().bytes);
    EXPECT_TRUE(machine.files.temporaries.empty());
}

// Answers for the eight set-up questions after "n" for monochrome, with the
// modem answer in the middle.
std::string monochrome_with_modem(std::string_view modem) {
    // Nine answers, each ended by the Return key. Typed in lower case, they are stored as
    // lines_with_modem expects: com2 as COM2, even as E, pulse as P.
    return "n\rcom2\r2400\reven\r7\r2\r" + std::string(modem) + "\rpulse\rann\r";
}
// The modem text goes in unchanged, so the caller passes it as it should be stored: for a typed
// "atz" that is "Z".
std::string lines_with_modem(std::string_view modem) {
    return "N\r\nCOM2\r\n2400\r\nE\r\n7\r\n2\r\n" + std::string(modem) + "\r\nP\r\nANN\r\n";
}

// One leading AT is removed in either case, and only once: ATATX leaves ATX. An answer of AT alone
// leaves an empty line, whereas an empty answer gives the default **. The last case shows that
// fast and eight keep their small letters while the name is put in capitals.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypedAnswers,
    ::testing::Values(TypedCase{"all_empty_46_bytes", std::string(9, '\r'),
                                "Y\r\nCOM1\r\n1200\r\nN\r\n8\r\n1\r\n**\r\nT\r\nTHE OTHER GUY\r\n"},
                      TypedCase{"answers_37_bytes", "no\rcom2\r2400\reven\r7\r2\ratdt\rpulse\rann\r",
                                "NO\r\nCOM2\r\n2400\r\nE\r\n7\r\n2\r\nDT\r\nP\r\nANN\r\n"},
                      TypedCase{"atz", monochrome_with_modem("atz"), lines_with_modem("Z")},
                      TypedCase{"at_alone", monochrome_with_modem("at"), lines_with_modem("")},
                      TypedCase{"AT_alone", monochrome_with_modem("AT"), lines_with_modem("")},
                      TypedCase{"only_the_first_at_goes", monochrome_with_modem("ATATX"),
                                lines_with_modem("ATX")},
                      TypedCase{"at_elsewhere_stays", monochrome_with_modem("xat"), lines_with_modem("XAT")},
                      TypedCase{"typed_case_kept", "n\rcom2\rfast\reven\reight\r2\r\rpulse\rAnn Marie\r",
                                "N\r\nCOM2\r\nfast\r\nE\r\neight\r\n2\r\n**\r\nP\r\nANN MARIE\r\n"}),
    named_by(&TypedCase::name));

TEST(WholeRunFile, ACreateThatFailsQuitsWithExitCodeOne) {
    FakeMachine machine;
    machine.files.files[kFileName] = kOldFile;
    machine.files.fail(FileCall::Create, 1, FileFault::ReadOnlyMedium);
    // Nine Returns accept the default for each question, which brings the run to the file with no
    // other input.
    machine.keyboard.type(std::string(9, '\r'));
    EXPECT_EQ(testing::run_dialogue(machine), EndOfRun::finished(1));
    // The run is over and its display closed, so the checks read the last frame the display
    // received. Row 18 holds the translation, which pushes the quitting message to row 19.
    const ScreenImage& screen = machine.display.last;
    EXPECT_EQ(row_text(screen, 6).substr(27, 38), error_line(70, kFloppy));
    EXPECT_EQ(row_text(screen, 18).substr(21, 34), "WRITE-PROTECT TAB IS ON YOUR DISK!");
    EXPECT_EQ(row_text(screen, 19).substr(0, 32), kQuittingMessage);
    EXPECT_EQ(machine.files.file(kFileName), kOldFile);
    EXPECT_TRUE(machine.files.temporaries.empty());
    EXPECT_TRUE(machine.display.closed);
}

TEST(WholeRunFile, AFailedCloseQuitsWithExitCodeOne) {
    FakeMachine machine;
    machine.files.fail(FileCall::Commit, 1, FileFault::DeviceError);
    machine.keyboard.type(std::string(9, '\r'));
    EXPECT_EQ(testing::run_dialogue(machine), EndOfRun::finished(1));
    EXPECT_EQ(row_text(machine.display.last, 19).substr(0, 32), kQuittingMessage);
    // No old file was set up here, so an empty file system shows that a failed commit leaves
    // nothing under the configuration file's name either.
    EXPECT_TRUE(machine.files.files.empty());
    EXPECT_TRUE(machine.files.temporaries.empty());
}

// The run is ended while the file is open: nothing is committed and the
// temporary file goes.
TEST(WholeRunFile, ATerminatingSignalDuringAnErrorScreenLeavesNoTemporary) {
    FakeMachine machine;
    machine.files.files[kFileName] = kOldFile;
    machine.files.fail(FileCall::Write, 5, FileFault::DeviceError);
    machine.files.on_call = [&](FileCall call, int number) {
        if (call == FileCall::Write && number == 5) {
            // The moment is set from inside the failing write, 500 milliseconds ahead on the fake
            // clock, so that it falls in the pause of the error screen that follows.
            machine.timer.terminate_at = machine.timer.time + std::chrono::milliseconds(500);
        }
    };
    machine.keyboard.type(std::string(9, '\r'));
    EXPECT_EQ(testing::run_dialogue(machine), EndOfRun::terminated(15));
    EXPECT_EQ(machine.files.calls(FileCall::Write), 5);
    EXPECT_EQ(machine.files.calls(FileCall::Discard), 1);
    EXPECT_EQ(machine.files.file(kFileName), kOldFile);
    EXPECT_TRUE(machine.files.temporaries.empty());
}

TEST(WholeRunFile, TheBreakKeyDuringAnErrorScreenLeavesNoTemporary) {
    FakeMachine machine;
    machine.files.files[kFileName] = kOldFile;
    machine.files.fail(FileCall::Write, 5, FileFault::DeviceError);
    machine.files.on_call = [&](FileCall call, int number) {
        // The break is pending before the error screen opens, so it is found there and not at a
        // question of the dialogue.
        if (call == FileCall::Write && number == 5) machine.signals.break_pending = true;
    };
    machine.keyboard.type(std::string(9, '\r'));
    // A write has already failed, but the result is the break key's own and not finished(1).
    EXPECT_EQ(testing::run_dialogue(machine), EndOfRun::break_key());  // the user chose to stop
    EXPECT_EQ(machine.files.calls(FileCall::Write), 5);
    EXPECT_EQ(machine.files.calls(FileCall::Discard), 1);
    EXPECT_EQ(machine.files.file(kFileName), kOldFile);
    EXPECT_TRUE(machine.files.temporaries.empty());
}

}  // namespace
}  // namespace quarre

namespace quarre {
namespace {

// A signal that arrives while the lines are written, with no wait between
// them, still keeps the new file from being committed.
TEST(WholeRunFile, ATerminatingSignalWhileTheLinesAreWrittenCommitsNothing) {
    FakeMachine machine;
    machine.files.files[kFileName] = kOldFile;
    machine.files.on_call = [&](FileCall call, int number) {
        // No fault is planted, so no error screen and no pause follows in which the signal could
        // be noticed; it has to be found before the commit.
        if (call == FileCall::Write && number == 3) machine.signals.terminated = 15;
    };
    machine.keyboard.type(std::string(9, '\r'));
    EXPECT_EQ(testing::run_dialogue(machine), EndOfRun::terminated(15));
    // The number of writes is left open on purpose of the check: what counts is that the signal is
    // honoured before the new file can replace the old one.
    EXPECT_EQ(machine.files.calls(FileCall::Commit), 0);
    EXPECT_EQ(machine.files.file(kFileName), kOldFile);
    EXPECT_TRUE(machine.files.temporaries.empty());
}

}  // namespace
}  // namespace quarre
