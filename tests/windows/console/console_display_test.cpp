// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The display on a real console, read back with ReadConsoleOutputW: the cells
// and attributes of a frame, only changed cells written, the cursor, the
// blink's phases, windows smaller than the model, and the console handed back.
// Each test draws on a screen buffer of its own, so the test's own output is
// not in the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_display.h"

namespace quarre::windows {
namespace {

using std::chrono::milliseconds;

// Each test hands a ScreenImage to a WindowsDisplay, flushes it at a chosen time and reads the
// cells back from the console. The fixture prepares a buffer larger than the model and fills it
// with dots, so a dot found later marks a cell the display left alone. Time is an argument of
// flush(), which lets the blink be tested without sleeping. The model counts rows and columns from
// 1, while the console counts x and y from 0 across the whole buffer: with the window at the
// origin, model cell (5, 7) is read as cell(6, 4).
constexpr TimePoint kShown{milliseconds(1000)};   // a visible phase of the blink
// One blink phase of 250 ms after kShown, so the wake-up that flush(kShown) asks for is this very
// moment.
constexpr TimePoint kHidden{milliseconds(1250)};  // the hidden phase after it

// The window of the buffer: `rows` x `columns` from (left, top), 0-based.
struct WindowPlace {
    // The place has to lie within the 150x60 buffer: {5, 20, 30, 100} covers columns 5 to 104 and
    // rows 20 to 49.
    int left = 0;
    int top = 0;
    int rows = 25;
    int columns = 80;
};

class ConsoleDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        screen_buffer_.reset(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                       CONSOLE_TEXTMODE_BUFFER, nullptr));
        ASSERT_TRUE(screen_buffer_) << "no console: run under wine-run --console";
        buffer_ = screen_buffer_.get();
        // Before the fill, which counts on the buffer being 150 cells wide and 60 high.
        place_window({});
        fill(L'.', 0x02);
    }
    // A buffer of 150x60 cells with the window at `place`.
    void place_window(WindowPlace place) {
        // The window first shrinks, as a buffer is never smaller than its window.
        const SMALL_RECT corner{0, 0, 9, 9};
        // The edges of the rectangle are inclusive, so this is a window of 10x10 cells. It fits in
        // the buffer wherever an earlier call left the window, which lets a test call this again.
        ASSERT_TRUE(SetConsoleWindowInfo(buffer_, TRUE, &corner));
        ASSERT_TRUE(SetConsoleScreenBufferSize(buffer_, COORD{150, 60}));
        // Inclusive edges again, hence the - 1: left 5 with 100 columns ends at column 104.
        const SMALL_RECT window{static_cast<SHORT>(place.left), static_cast<SHORT>(place.top),
                                static_cast<SHORT>(place.left + place.columns - 1),
                                static_cast<SHORT>(place.top + place.rows - 1)};
        ASSERT_TRUE(SetConsoleWindowInfo(buffer_, TRUE, &window));
    }
    // Every cell of the buffer: what the display must not touch outside its place.
    void fill(wchar_t character, WORD attribute) {
        DWORD done = 0;
        // A fill runs on from the end of one row into the next, so 9000 cells from the corner
        // reach the whole buffer.
        FillConsoleOutputCharacterW(buffer_, character, 150 * 60, COORD{0, 0}, &done);
        FillConsoleOutputAttribute(buffer_, attribute, 150 * 60, COORD{0, 0}, &done);
    }
    // Coordinates are those of the buffer, not of the window, so a test with a moved window adds
    // its left and top itself.
    CHAR_INFO cell(int x, int y) const {
        CHAR_INFO read{};
        SMALL_RECT region{static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x),
                          static_cast<SHORT>(y)};
        EXPECT_TRUE(ReadConsoleOutputW(buffer_, &read, COORD{1, 1}, COORD{0, 0}, &region));
        return read;
    }
    // The characters of `length` cells from (x, y), as ASCII where they are.
    std::string text(int x, int y, int length) const {
        std::string out;
        for (int i = 0; i < length; ++i) {
            const wchar_t c = cell(x + i, y).Char.UnicodeChar;
            // A box glyph such as U+2554 comes out as '#'; tests that care which glyph it is
            // compare the cell itself.
            out += c < 128 ? static_cast<char>(c) : '#';
        }
        return out;
    }
    COORD cursor() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(buffer_, &info);
        return info.dwCursorPosition;
    }
    bool cursor_visible() const {
        CONSOLE_CURSOR_INFO info{};
        GetConsoleCursorInfo(buffer_, &info);
        return info.bVisible != FALSE;
    }
    static ScreenImage blank_image() {
        ScreenImage image;
        for (Cell& c : image.cells) c = Cell{' ', 0x07};
        return image;
    }
    // Does not wrap: the text has to end by column 80, as "end" does when put at column 78.
    static void put(ScreenImage& image, int row, int column, std::string_view text, std::uint8_t attribute) {
        for (char c : text) image.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
    }

    // A member of the fixture, so it outlives a display declared in a test body, whose destructor
    // still needs the buffer to hand it back.
    UniqueHandle screen_buffer_;
    HANDLE buffer_ = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleDisplay, AFrameShowsTheCellsWithTheirGlyphsAndAttributesAndTheCursor) {
    WindowsDisplay display(nullptr, buffer_, Look::Colour);
    display.open();
    ScreenImage image = blank_image();
    // The model holds CP437 codes: 201 and 205 are the double-line corner and bar, read back below
    // as U+2554 and U+2550.
    image.at(5, 7) = Cell{201, 0x1E};
    image.at(5, 8) = Cell{205, 0x1E};
    put(image, 7, 30, "Modem", 0x4F);
    // The last cell of the model, read back at (79, 24), catches a frame that stops one row or
    // column short.
    image.at(25, 80) = Cell{'z', 0x70};
    image.cursor_row = 17;
    image.cursor_column = 39;
    image.cursor_visible = true;
    display.present(image);
    EXPECT_FALSE(display.flush(kShown).has_value());  // nothing blinks: no wake-up

    EXPECT_EQ(cell(6, 4).Char.UnicodeChar, L'\u2554');
    EXPECT_EQ(cell(6, 4).Attributes, 0x1E);
    EXPECT_EQ(cell(7, 4).Char.UnicodeChar, L'\u2550');
    EXPECT_EQ(text(29, 6, 5), "Modem");
    EXPECT_EQ(cell(29, 6).Attributes, 0x4F);
    EXPECT_EQ(cell(79, 24).Char.UnicodeChar, L'z');
    EXPECT_EQ(cell(79, 24).Attributes, 0x70);
    EXPECT_EQ(cell(0, 0).Char.UnicodeChar, L' ');
    EXPECT_EQ(cell(0, 0).Attributes, 0x07);
    // Nothing outside the top-left 80x25.
    EXPECT_EQ(text(80, 0, 3), "...");
    EXPECT_EQ(text(0, 25, 3), "...");
    EXPECT_EQ(cursor().X, 38);
    EXPECT_EQ(cursor().Y, 16);
    EXPECT_TRUE(cursor_visible());

    // No cell differs from the frame before, yet the cursor's new state has to reach the console.
    image.cursor_visible = false;
    display.present(image);
    display.flush(kShown);
    EXPECT_FALSE(cursor_visible());
    display.close(image);
}

TEST_F(ConsoleDisplay, TheModelGoesToTheTopLeftOfTheVisibleWindow) {
    place_window({5, 20, 30, 100});
    WindowsDisplay display(nullptr, buffer_, Look::Colour);
    display.open();
    ScreenImage image = blank_image();
    put(image, 1, 1, "top", 0x07);
    put(image, 25, 78, "end", 0x07);
    image.cursor_row = 2;
    image.cursor_column = 3;
    display.present(image);
    display.flush(kShown);
    EXPECT_EQ(text(5, 20, 3), "top");
    // Column 78 lies 77 cells right of the window's left edge, 5 + 77 = 82, and row 25 lies 24
    // below its top, 20 + 24 = 44.
    EXPECT_EQ(text(82, 44, 3), "end");
    EXPECT_EQ(text(85, 20, 3), "...");  // the window's columns past 80 stay
    EXPECT_EQ(text(0, 19, 3), "...");
    // Model position (2, 3) moves with the window as well: 5 + 2 = 7 and 20 + 1 = 21.
    EXPECT_EQ(cursor().X, 7);
    EXPECT_EQ(cursor().Y, 21);
    display.close(image);
}

TEST_F(ConsoleDisplay, LaterFramesWriteOnlyTheCellsThatChanged) {
    WindowsDisplay display(nullptr, buffer_, Look::Colour);
    display.open();
    ScreenImage image = blank_image();
    display.present(image);
    display.flush(kShown);
    // Someone else writes into the console: a cell the model did not change
    // keeps it, so it was not written again.
    DWORD done = 0;
    // Cell (40, 10) is in model row 11, the row that gets "changed" next, so rewriting the whole
    // row instead of its changed cells would wipe the '#'.
    FillConsoleOutputCharacterW(buffer_, L'#', 1, COORD{40, 10}, &done);
    put(image, 11, 1, "changed", 0x07);
    display.present(image);
    display.flush(kShown);
    EXPECT_EQ(text(0, 10, 7), "changed");
    EXPECT_EQ(cell(40, 10).Char.UnicodeChar, L'#');
    // After the buffer changes size, the next frame paints it all.
    display.buffer_resized();
    // No present() before it: the repaint comes from the image the display already has.
    display.flush(kShown);
    EXPECT_EQ(cell(40, 10).Char.UnicodeChar, L' ');
    display.close(image);
}

TEST_F(ConsoleDisplay, BlinkingCellsShowAndHideInTurnAndTheWaitIsWokenForIt) {
    WindowsDisplay display(nullptr, buffer_, Look::Colour);
    display.open();
    ScreenImage image = blank_image();
    // Bit 7 of 0x9E is the blink. The visible phase shows the rest, 0x1E, and the hidden phase
    // gives the text its background's colour, 0x11.
    put(image, 17, 22, "Returning", 0x9E);  // blinking yellow on blue
    put(image, 18, 1, "still", 0x1E);
    display.present(image);

    EXPECT_EQ(display.flush(kShown), kShown + milliseconds(250));
    EXPECT_EQ(text(21, 16, 9), "Returning");
    EXPECT_EQ(cell(21, 16).Attributes, 0x1E);

    // The characters stay in their cells through the hidden phase; only the attribute changes.
    EXPECT_EQ(display.flush(kHidden), kHidden + milliseconds(250));
    EXPECT_EQ(text(21, 16, 9), "Returning");
    EXPECT_EQ(cell(21, 16).Attributes, 0x11);  // in its background colour
    EXPECT_EQ(cell(0, 17).Attributes, 0x1E);   // what does not blink stays

    // At 1500 ms the text is visible again, and the next change is due at 1750 ms.
    EXPECT_EQ(display.flush(kHidden + milliseconds(250)), kHidden + milliseconds(500));
    EXPECT_EQ(cell(21, 16).Attributes, 0x1E);

    // The last screen shows blinking cells in their visible phase.
    display.flush(kHidden);
    display.close(image);
    EXPECT_EQ(cell(21, 16).Attributes, 0x1E);
}

TEST_F(ConsoleDisplay, MonochromeShowsBrightAndReverseVideoOnly) {
    WindowsDisplay display(nullptr, buffer_, Look::Monochrome);
    display.open();
    ScreenImage image = blank_image();
    // 0x1E and 0x4F have the bright bit set and lose their blue and red backgrounds, so both
    // become 0x0F; 0x70 is reverse video already and stays.
    image.at(1, 1) = Cell{'a', 0x1E};
    image.at(1, 2) = Cell{'b', 0x70};
    image.at(1, 3) = Cell{'c', 0x4F};
    display.present(image);
    display.flush(kShown);
    EXPECT_EQ(cell(0, 0).Attributes, 0x0F);
    EXPECT_EQ(cell(1, 0).Attributes, 0x70);
    EXPECT_EQ(cell(2, 0).Attributes, 0x0F);
    display.close(image);
}

TEST_F(ConsoleDisplay, AWindowWithFewerRowsShowsTheTopRowsWhileTheRestIsBlank) {
    // One row short of the model, so row 25 alone decides whether the picture fits.
    place_window({0, 0, 24, 80});
    WindowsDisplay display(nullptr, buffer_, Look::Colour);
    display.open();
    ScreenImage image = blank_image();
    put(image, 1, 1, "panel", 0x1E);
    image.at(25, 1) = Cell{' ', 0x1E};  // a blank of any colour does not count
    display.present(image);
    display.flush(kShown);
    EXPECT_EQ(text(0, 0, 5), "panel");
    EXPECT_EQ(text(0, 24, 3), "...");  // below the window: untouched

    // A character other than a blank in the row that does not fit makes the notice replace the
    // whole picture, the panel in row 1 included.
    put(image, 25, 1, "long answer", 0x07);
    display.present(image);
    display.flush(kShown);
    // The sizes are columns by rows. The notice takes 54 of the 80 columns, and the other 26 have
    // to be blank.
    EXPECT_EQ(text(0, 0, 54), "quarre-setup needs 80x25; this console window is 80x24");
    EXPECT_EQ(text(54, 0, 26), std::string(26, ' '));
    EXPECT_EQ(text(0, 1, 5), "     ");
    EXPECT_FALSE(cursor_visible());

    // Eleven blanks cover the eleven characters of "long answer". Row 25 no longer counts, so the
    // panel has to be painted over the notice again.
    put(image, 25, 1, "           ", 0x07);
    display.present(image);
    display.flush(kShown);
    EXPECT_EQ(text(0, 0, 5), "panel");
    display.close(image);
}

TEST_F(ConsoleDisplay, ANarrowWindowShowsTheNoticeButEndsWithThePartOfTheModelThatFits) {
    // The model has nothing in rows 21 to 25, so it is the width of 60 that brings the notice
    // here, even though the banner would fit.
    place_window({0, 0, 20, 60});
    WindowsDisplay display(nullptr, buffer_, Look::Colour);
    display.open();
    ScreenImage image = blank_image();
    put(image, 2, 1, "Modem Quarrendel Ver 2.0", 0x0E);
    image.cursor_row = 3;
    image.cursor_column = 1;
    display.present(image);
    display.flush(kShown);
    EXPECT_EQ(text(0, 0, 54), "quarre-setup needs 80x25; this console window is 60x20");
    // A window still too small, but of another size, has the notice of its size.
    place_window({0, 0, 20, 70});
    // Neither present() nor buffer_resized() was called: flush() notices the new window size by
    // itself.
    display.flush(kShown);
    EXPECT_EQ(text(0, 0, 54), "quarre-setup needs 80x25; this console window is 70x20");
    place_window({0, 0, 20, 60});
    display.flush(kShown);
    // On closing, the model takes the place of the notice, cut to the window: row 1 becomes blank
    // and the banner stands in row 2.
    display.close(image);
    EXPECT_EQ(text(0, 0, 5), "     ");
    EXPECT_EQ(text(0, 1, 24), "Modem Quarrendel Ver 2.0");
    EXPECT_EQ(text(70, 1, 3), "...");  // past every window it had: untouched
    EXPECT_EQ(text(0, 20, 3), "...");
    EXPECT_EQ(cursor().X, 0);
    EXPECT_EQ(cursor().Y, 2);
}

TEST_F(ConsoleDisplay, TheConsoleIsHandedBackAsFoundWithTheLastScreenKept) {
    // CONIN$ names the console's own input even when standard input is redirected. The handle is
    // declared outside the display's scope, so it is still open when the modes are restored and
    // read back.
    const UniqueHandle console_input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                 0, nullptr));
    const HANDLE input = console_input.get();
    ASSERT_NE(input, INVALID_HANDLE_VALUE);
    DWORD found_mode = 0;
    ASSERT_TRUE(GetConsoleMode(input, &found_mode));
    // An unusual cursor size, and below an unusual text attribute, so that putting back fixed
    // defaults instead of the values found would fail the test.
    const CONSOLE_CURSOR_INFO found_cursor{42, TRUE};
    ASSERT_TRUE(SetConsoleCursorInfo(buffer_, &found_cursor));
    ASSERT_TRUE(SetConsoleTextAttribute(buffer_, 0x2A));
    ASSERT_TRUE(SetConsoleMode(buffer_, ENABLE_WRAP_AT_EOL_OUTPUT));  // BEL not processed
    {
        // The scope ends before the checks, so they see the console after both close() and the
        // destructor, which must not undo what close() restored.
        WindowsDisplay display(input, buffer_, Look::Colour);
        display.open();
        DWORD mode = 0;
        GetConsoleMode(input, &mode);
        EXPECT_EQ(mode, run_input_mode(found_mode));
        // With these modes off, Ctrl+C arrives as a key, and keys come singly and without echo.
        // ENABLE_WINDOW_INPUT adds the events that tell of a changed buffer size.
        EXPECT_EQ(mode & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
        EXPECT_NE(mode & ENABLE_WINDOW_INPUT, 0u);
        GetConsoleMode(buffer_, &mode);
        // Processed output is added to the mode found rather than replacing it, so the wrap flag
        // is still there.
        EXPECT_EQ(mode, static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_PROCESSED_OUTPUT));
        ScreenImage image = blank_image();
        put(image, 2, 1, "banner", 0x0E);
        image.cursor_row = 3;
        image.cursor_column = 1;
        display.present(image);
        display.flush(kShown);
        EXPECT_FALSE(cursor_visible());
        display.close(image);
    }
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    EXPECT_EQ(mode, found_mode);
    GetConsoleMode(buffer_, &mode);
    EXPECT_EQ(mode, static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
    CONSOLE_CURSOR_INFO cursor_info{};
    GetConsoleCursorInfo(buffer_, &cursor_info);
    EXPECT_EQ(cursor_info.dwSize, 42u);
    EXPECT_TRUE(cursor_info.bVisible);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(buffer_, &info);
    EXPECT_EQ(info.wAttributes, 0x2A);
    EXPECT_EQ(text(0, 1, 6), "banner");
    // The cursor is left at the model's position, row 3 and column 1, just below the banner, where
    // later output goes on.
    EXPECT_EQ(cursor().X, 0);
    EXPECT_EQ(cursor().Y, 2);
}

// Here close() is left out, as when a run is cut short, so the destructor alone has to restore the
// input mode and the cursor.
TEST_F(ConsoleDisplay, ADisplayNeverClosedStillHandsTheConsoleBack) {
    const UniqueHandle console_input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                 0, nullptr));
    const HANDLE input = console_input.get();
    DWORD found_mode = 0;
    ASSERT_TRUE(GetConsoleMode(input, &found_mode));
    {
        WindowsDisplay display(input, buffer_, Look::Colour);
        display.open();
        display.present(blank_image());
        display.flush(kShown);
    }
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    EXPECT_EQ(mode, found_mode);
    EXPECT_TRUE(cursor_visible());
}

TEST_F(ConsoleDisplay, ABellWritesNoCell) {
    WindowsDisplay display(nullptr, buffer_, Look::Colour);
    display.open();
    ScreenImage image = blank_image();
    image.cursor_row = 10;
    image.cursor_column = 10;
    display.present(image);
    display.flush(kShown);
    // A BEL written while control characters are not processed would take up a cell and move the
    // cursor on; row 10 has to stay 80 blanks with the cursor at X 9.
    display.ring_bell();
    display.flush(kShown);
    EXPECT_EQ(text(0, 9, 80), std::string(80, ' '));
    EXPECT_EQ(cursor().X, 9);
    display.close(image);
}

}  // namespace
}  // namespace quarre::windows
