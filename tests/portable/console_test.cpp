// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The text screen's rules and the Console operations on the fake machine.
#include "console/console.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/fake_platform.h"
#include "support/test_names.h"

namespace quarre {
namespace {

using testing::FakeMachine;
using testing::row_text;

// Drives a Console against a fake machine and checks what its operations leave on the screen, on
// the clock, at the bell and in the keyboard queue. The fixture opens the console before a test
// body runs; the test then calls operations and reads back the screen image or the machine's own
// records. Rows run from 1 to 25 and columns from 1 to 80. A refused call throws RunError, which
// error_of turns into its number, while a pending break or a terminating signal throws EndOfRun.
// Time passes on the fake timer, so pauses can be compared with tick lengths in nanoseconds.
class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() { console.open_console(); }
    const ScreenImage& shown() { return testing::shown(machine, console); }
    std::pair<int, int> cursor() {
        const ScreenImage& image = shown();
        return {image.cursor_row, image.cursor_column};
    }
    // The colours that a text written now takes.
    std::uint8_t colours() {
        // The position is taken before the write, because putting the character moves the cursor
        // on. The probe leaves a # on the screen, so use it where neither that nor the cursor
        // matters.
        const auto [row, column] = cursor();
        console.put_text("#");
        return shown().at(row, column).attribute;
    }
    // Gives the number of the RunError that the operation throws, or 0 when it returns normally.
    // An exception of another type passes through and fails the test.
    int error_of(auto&& operation) {
        try {
            operation();
        } catch (const RunError& error) {
            return error.number;
        }
        return 0;
    }

    FakeMachine machine;
    Platform platform = machine.platform();
    FaultPlan faults;  // a test's own, asked through the console's
    // The plan is looked up at each call, so a test can assign faults after the console exists. An
    // empty plan answers 0, which lets the operation go ahead. The console is declared last
    // because it is built from platform, which comes from machine; it is therefore also destroyed
    // before them.
    Console console{platform, [this](Operation operation) { return faults ? faults(operation) : 0; }};
};

struct WriteCase {
    const char* name;
    int row, column;
    int length;
    int end_row, end_column;      // the cursor afterwards
    int first_row, first_column;  // where the first character went
    friend void PrintTo(const WriteCase& c, std::ostream* out) {
        *out << c.name << ": " << c.length << " characters at " << c.row << "," << c.column << " end at "
             << c.end_row << "," << c.end_column << ", the first at " << c.first_row << "," << c.first_column;
    }
};

class WriteTextCases : public ConsoleTest, public ::testing::WithParamInterface<WriteCase> {};

// The fit test looks at the column where the text would end. Fifteen characters from column 70
// would reach 84, so the text starts at column 1 of row 11 and leaves the cursor at 16; eleven end
// exactly in column 80 and stay on row 10.
TEST_P(WriteTextCases, FitTestWrapAndScroll) {
    const WriteCase& c = GetParam();
    console.locate(c.row, c.column);
    console.write_text(std::string(static_cast<std::size_t>(c.length), 'x'));
    EXPECT_EQ(cursor(), std::make_pair(c.end_row, c.end_column));
    EXPECT_EQ(shown().at(c.first_row, c.first_column).character, 'x');
}

// Filling column 80 moves the cursor on at once. The 81 characters do not fit a row even from
// column 1, so they leave row 10 empty: 80 fill row 11, the last goes to column 1 of row 12, and
// the cursor stands at column 2.
INSTANTIATE_TEST_SUITE_P(
    Edges, WriteTextCases,
    ::testing::Values(WriteCase{"moved_to_next_row", 10, 70, 15, 11, 16, 11, 1},
                      WriteCase{"ends_in_column_80", 10, 70, 11, 11, 1, 10, 70},
                      WriteCase{"longer_than_a_row", 10, 1, 81, 12, 2, 11, 1},
                      // Row 24 column 80: the wrap scrolls at once, the text moves up a row.
                      WriteCase{"scrolls_at_row_24", 24, 80, 1, 24, 1, 23, 80},
                      WriteCase{"row_25_wraps_into_24", 25, 1, 80, 24, 1, 25, 1}),
    named_by(&WriteCase::name));

// Ten characters from column 71 fill the row, and the cursor has already wrapped to row 6 when the
// new line comes. That moves it to row 7 and leaves row 6 empty.
TEST_F(ConsoleTest, TextEndingInColumn80ThenNewLineLeavesAnEmptyRow) {
    console.locate(5, 71);
    console.write_text("0123456789");
    console.new_line();
    EXPECT_EQ(cursor(), std::make_pair(7, 1));
}

TEST_F(ConsoleTest, NewLineOnRow25ScrollsRows1To24Only) {
    console.locate(1, 1);
    console.write_text("top");
    console.locate(24, 1);
    console.write_text("row24");
    console.locate(25, 1);
    console.write_text("status");
    console.locate(25, 7);
    console.new_line();
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    // The text of row 24 has moved up to 23, a blank row has come in at 24, and "top" has left
    // over the upper edge. Row 25 takes no part in the scroll.
    EXPECT_EQ(row_text(shown(), 23).substr(0, 5), "row24");
    EXPECT_EQ(row_text(shown(), 24), std::string(80, ' '));
    EXPECT_EQ(row_text(shown(), 25).substr(0, 6), "status");
    EXPECT_EQ(row_text(shown(), 1).substr(0, 3), "   ");
}

// Column 40 is never written to, so its attribute comes from the scroll alone: the new row 24 has
// 2 on 4, while the old one, now row 23, keeps 7 on 0.
TEST_F(ConsoleTest, ScrolledInRowTakesTheCurrentColours) {
    console.set_colour(2, 4);
    console.locate(24, 1);
    console.new_line();
    EXPECT_EQ(shown().at(24, 40).attribute, make_attribute(2, 4));
    EXPECT_EQ(shown().at(23, 40).attribute, make_attribute(7, 0));
}

TEST_F(ConsoleTest, ControlBytesActOnTheScreen) {
    console.locate(3, 1);
    console.write_text("ab\rc");  // 13 breaks the line
    EXPECT_EQ(shown().at(4, 1).character, 'c');
    console.locate(5, 1);
    console.write_text(
        "xy\x1d"
        "z");  // 29 steps back
    // The step back puts the cursor on the y in column 2, where z replaces it; column 3 was never
    // written.
    EXPECT_EQ(row_text(shown(), 5).substr(0, 3), "xz ");
    console.locate(6, 1);
    console.put_text("\x1d");  // row 6 column 1 to column 80 of row 5
    EXPECT_EQ(cursor(), std::make_pair(5, 80));
    console.locate(2, 1);
    console.put_text("\x1d");  // from row 2 as well, into the top row
    EXPECT_EQ(cursor(), std::make_pair(1, 80));
    console.locate(1, 1);
    console.put_text("\x1d");  // stays at the corner
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    // The bell byte sounds once and takes no cell, so the cursor stays in the corner.
    console.write_text("\a");
    EXPECT_EQ(machine.display.bell_times.size(), 1u);
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

struct SpacesCase {
    int count;
    int column;
    int end_row, end_column;
    friend void PrintTo(const SpacesCase& c, std::ostream* out) {
        *out << c.count << " spaces from column " << c.column << " end at " << c.end_row << ","
             << c.end_column;
    }
};
class SpacesCases : public ConsoleTest, public ::testing::WithParamInterface<SpacesCase> {};

// The count is taken modulo 80, so 80 moves nothing and 100 from column 1 moves 20, to column 21.
// Twenty from column 70 show that there is no fit test: eleven fill row 10 and nine go on to row
// 11, ending at column 10 and not at 21.
TEST_P(SpacesCases, CountModulo80WithoutFitTest) {
    const SpacesCase& c = GetParam();
    console.locate(10, c.column);
    console.spaces(static_cast<std::uint8_t>(c.count));
    EXPECT_EQ(cursor(), std::make_pair(c.end_row, c.end_column));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, SpacesCases,
    ::testing::Values(SpacesCase{0, 8, 10, 8}, SpacesCase{80, 8, 10, 8}, SpacesCase{100, 1, 10, 21},
                      SpacesCase{64, 8, 10, 72}, SpacesCase{20, 70, 11, 10}),
    named_by([](const SpacesCase& c) { return test_name(c.count, "from_column", c.column); }));

TEST_F(ConsoleTest, SetColourRules) {
    EXPECT_EQ(error_of([&] { console.set_colour(32); }), 5);
    EXPECT_EQ(colours(), make_attribute(7, 0));
    EXPECT_EQ(error_of([&] { console.set_colour(7, 16); }), 5);  // the foreground stays set
    EXPECT_EQ(error_of([&] { console.set_colour(-1); }), 5);
    // Background 9 is accepted and shows as 1, that is 9 - 8, while foreground 12 is kept whole.
    console.set_colour(12, 9);
    EXPECT_EQ(colours(), make_attribute(12, 1));
    // Foreground 23 is 16 + 7: colour 7 with the blink on. The background is left out and stays 1.
    console.set_colour(23);
    EXPECT_EQ(colours(), make_attribute(7, 1, true));
    console.set_colour(std::nullopt, 4);  // the blink stays with the foreground
    EXPECT_EQ(colours(), make_attribute(7, 4, true));
    console.set_colour(3);  // a new foreground drops the blink
    EXPECT_EQ(colours(), make_attribute(3, 4));
    console.set_colour(14, 0);
    // The foreground is set before the background is refused, so the failed call still changes 14
    // to 1 and leaves the background at 0.
    EXPECT_EQ(error_of([&] { console.set_colour(1, 16); }), 5);
    EXPECT_EQ(colours(), make_attribute(1, 0));
}

TEST_F(ConsoleTest, ClearScreenUsesCurrentColoursAndLaterCellsKeepThem) {
    console.set_colour(0, 7);
    console.locate(12, 40);  // the clear takes the cursor home from wherever it is
    console.clear_screen();
    // ASSERT stops at the first wrong cell, where EXPECT could report 2000 of them.
    for (const Cell& cell : shown().cells) ASSERT_EQ(cell, (Cell{' ', make_attribute(0, 7)}));
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    // A colour change touches no cell already on the screen; it counts from the next text on.
    console.set_colour(7, 0);
    EXPECT_EQ(shown().at(25, 80).attribute, make_attribute(0, 7));
    console.write_text("A");
    EXPECT_EQ(shown().at(1, 1), (Cell{'A', make_attribute(7, 0)}));
}

TEST_F(ConsoleTest, LocateChecksBothPartsAndKeepsTheCursorOnFailure) {
    console.locate(25, 1);
    console.locate(3, 4);
    // The pairs step just outside the range on either side, and {-3, 1} goes below zero. Each must
    // fail before either part is stored, or the cursor would no longer be at 3,4.
    for (auto [row, column] : {std::pair{26, 1}, {0, 5}, {5, 0}, {5, 81}, {-3, 1}}) {
        EXPECT_EQ(error_of([&, row = row, column = column] { console.locate(row, column); }), 5)
            << row << "," << column;
        EXPECT_EQ(cursor(), std::make_pair(3, 4));
    }
    // A part that is left out keeps its present value: first the row 3, then the column 9.
    console.locate(std::nullopt, 9);
    EXPECT_EQ(cursor(), std::make_pair(3, 9));
    console.locate(12, std::nullopt);
    EXPECT_EQ(cursor(), std::make_pair(12, 9));
}

TEST_F(ConsoleTest, RepeatChar) {
    // A count of 0 is valid and gives an empty text; a negative count is an error. The character
    // code must fit a byte, so 256 and -1 are refused.
    EXPECT_EQ(console.repeat_char(0, 205), "");
    EXPECT_EQ(console.repeat_char(3, 205), "\xCD\xCD\xCD");
    EXPECT_EQ(error_of([&] { console.repeat_char(-1, 205); }), 5);
    EXPECT_EQ(error_of([&] { console.repeat_char(3, 256); }), 5);
    EXPECT_EQ(error_of([&] { console.repeat_char(3, -1); }), 5);
}

TEST_F(ConsoleTest, NoStorageForATextIsError14) {
    // The number that the plan returns becomes the number of the RunError; 0 lets the other
    // operations through.
    faults = [](Operation operation) { return operation == Operation::RepeatChar ? 14 : 0; };
    EXPECT_EQ(error_of([&] { console.repeat_char(65, 32); }), 14);
}

struct PauseCase {
    double seconds;
    std::int64_t ticks;
    friend void PrintTo(const PauseCase& c, std::ostream* out) {
        *out << c.seconds << " s is " << c.ticks << " ticks";
    }
};
class PauseCases : public ConsoleTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseCases, WaitsForTickBoundariesRoundedHalfToEven) {
    const PauseCase& c = GetParam();
    // Start a third of the way into a tick: the first boundary comes early.
    constexpr std::int64_t kTickNs = 3276800000000 / 59659;  // about 54.9 ms
    machine.timer.time += TimePoint{kTickNs / 3};
    TimePoint start = machine.timer.time;
    console.pause_seconds(c.seconds);
    auto waited = (machine.timer.time - start).count();
    // From a third of the way into a tick, a wait for n boundaries lasts more than n - 1 ticks and
    // less than n. For one second that is between 17 and 18 ticks, about 934 to 989 ms.
    EXPECT_GT(waited, (c.ticks - 1) * kTickNs);
    EXPECT_LE(waited, c.ticks * kTickNs + 1);
}

// A second holds about 18.2 ticks: 4 s is 72.8 and rounds to 73, 0.5 s is 9.1 and rounds to 9, and
// 0.04 s is 0.73 and rounds to 1.
INSTANTIATE_TEST_SUITE_P(
    Seconds, PauseCases,
    ::testing::Values(PauseCase{1, 18}, PauseCase{4, 73}, PauseCase{0.5, 9}, PauseCase{0.04, 1}),
    named_by([](const PauseCase& c) { return test_name(c.seconds, "s_is", c.ticks, "ticks"); }));

// However long the program has waited at a prompt, a pause still ends at
// its tick boundary.
struct UptimeCase {
    const char* name;
    std::chrono::nanoseconds since_open;
};
void PrintTo(const UptimeCase& c, std::ostream* out) { *out << c.name; }
class PauseAfterUptime : public ConsoleTest, public ::testing::WithParamInterface<UptimeCase> {};

TEST_P(PauseAfterUptime, WaitsItsTicks) {
    constexpr std::int64_t kTickNs = 3276800000000 / 59659;
    // Both uptimes strain 64-bit arithmetic. Fifty hours are 1.8e14 ns, which times 59659 no
    // longer fits a signed 64-bit number; 290 years are about 9.15e18 ns, close to the limit of
    // 9.22e18 by themselves.
    machine.timer.time += GetParam().since_open;
    TimePoint start = machine.timer.time;
    console.pause_seconds(1);
    auto waited = (machine.timer.time - start).count();
    EXPECT_GT(waited, 17 * kTickNs);
    EXPECT_LE(waited, 18 * kTickNs + 1);
}

INSTANTIATE_TEST_SUITE_P(Uptimes, PauseAfterUptime,
                         ::testing::Values(UptimeCase{"fifty_hours", std::chrono::hours(50)},
                                           UptimeCase{"290_years", std::chrono::hours(24 * 365 * 290)}),
                         named_by(&UptimeCase::name));

TEST_F(ConsoleTest, PauseLimitsAndZero) {
    TimePoint start = machine.timer.time;
    console.pause_seconds(0);
    console.pause_seconds(0.02);  // under half a tick
    // Both limits are checked before any waiting, so the clock and the count of sleeps stay
    // untouched.
    EXPECT_EQ(error_of([&] { console.pause_seconds(-1); }), 5);
    EXPECT_EQ(error_of([&] { console.pause_seconds(86400.5); }), 5);
    EXPECT_EQ(machine.timer.time, start);
    EXPECT_EQ(machine.timer.sleeps, 0);
}

TEST_F(ConsoleTest, PausePresentsAFrameFirstAndReadsNoKeys) {
    machine.keyboard.type("abc");
    console.write_text("shown");
    console.pause_seconds(1);
    // The frame is read straight from the display, so the pause itself must have presented the
    // text.
    EXPECT_EQ(row_text(machine.display.last, 1).substr(0, 5), "shown");
    EXPECT_EQ(machine.keyboard.events.size(), 3u);
}

TEST_F(ConsoleTest, BeepReturnsAtOnceAndASecondOneQueuesBehindIt) {
    TimePoint start = machine.timer.time;
    console.beep();
    console.beep();
    EXPECT_EQ(machine.timer.time, start);
    // The second beep is held back until the first tone is over, so just one bell has gone out so
    // far. The pause below gives the other its time.
    ASSERT_EQ(machine.display.bell_times.size(), 1u);
    console.pause_seconds(1);
    ASSERT_EQ(machine.display.bell_times.size(), 2u);
    auto gap = machine.display.bell_times[1] - machine.display.bell_times[0];
    EXPECT_NEAR(std::chrono::duration<double>(gap).count(), 0.2472, 0.0005);
}

// The last text stands on the screen while the tone sounds out, not only
// once the display is handed back.
TEST_F(ConsoleTest, CloseWaitsForTheToneAndShowsTheCursor) {
    TimePoint start = machine.timer.time;
    console.beep();
    console.write_text("last");
    std::optional<ScreenImage> during_the_tone;
    // Each sleep stores the frame then on the display. If closing did not sleep, the optional
    // would stay empty and the assertion below would stop the test before it is read.
    machine.timer.on_sleep = [&] { during_the_tone = machine.display.last; };
    console.close_console();
    ASSERT_TRUE(during_the_tone);
    EXPECT_EQ(row_text(*during_the_tone, 1).substr(0, 4), "last");
    EXPECT_NEAR(std::chrono::duration<double>(machine.timer.time - start).count(), 0.2472, 0.0005);
    EXPECT_TRUE(machine.display.closed);
    EXPECT_TRUE(machine.display.last.cursor_visible);
}

TEST_F(ConsoleTest, BreakTestInWriteTextEvenForAnEmptyText) {
    machine.signals.break_pending = true;
    machine.keyboard.type("queued");
    EXPECT_THROW(console.write_text(""), EndOfRun);
    // The break is used up when it ends the run, and the keys typed ahead are dropped with it.
    EXPECT_FALSE(machine.signals.break_pending);
    EXPECT_TRUE(machine.keyboard.events.empty());
    // Other operations do not test it.
    machine.signals.break_pending = true;
    console.locate(2, 2);
    console.set_colour(3);
    console.clear_screen();
    console.new_line();
    console.spaces(3);
    console.pause_seconds(1);
    EXPECT_TRUE(machine.signals.break_pending);
}

TEST_F(ConsoleTest, TerminatingSignalDuringAPauseEndsAtOnce) {
    machine.timer.terminate_at = machine.timer.time + std::chrono::milliseconds(300);
    TimePoint start = machine.timer.time;
    try {
        console.pause_seconds(4);
        FAIL() << "the pause went on";
    } catch (const EndOfRun& end) {
        EXPECT_EQ(end, EndOfRun::terminated(15));
    }
    // The pause ends at the very moment of the signal: 300 ms is about 5.5 ticks, so it does not
    // wait for a whole number of them.
    EXPECT_EQ(machine.timer.time - start, std::chrono::milliseconds(300));
}

}  // namespace
}  // namespace quarre
