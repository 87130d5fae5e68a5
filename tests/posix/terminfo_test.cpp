// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The terminfo entry of a terminal: its bytes read for the `bce` flag and the
// `colors` number, and the file found where the terminal libraries look for
// it.
#include "platform/vt/terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/terminfo_file.h"

namespace quarre::vt {
namespace {

namespace fs = std::filesystem;

// Octal for 0x011A, so the file begins with the bytes 1A 01. With this magic the numbers take two
// bytes each.
constexpr int kLegacy = 0432;
// Octal for 0x021E, the format whose numbers take four bytes each; the header fields stay at two.
constexpr int kExtended = 01036;
// Counted from zero, so an entry needs at least 29 booleans to hold the flag. The rows with 28 and
// 29 flags test both sides of that limit.
constexpr std::size_t kBce = 28;      // the flag's place among the booleans
// Also counted from zero: 14 numbers are needed before this one is there.
constexpr std::size_t kColours = 13;  // the number's place among the numbers
// A number that is absent and one that is cancelled differ in the file, but the reader returns -1
// for both.
constexpr std::int64_t kAbsent = -1;
constexpr std::int64_t kCancelled = -2;

// `value` as `width` little-endian bytes, as the file holds it on every machine.
void append_little_endian(std::string& bytes, std::int64_t value, int width) {
    // Takes the lowest byte first: 256 in two bytes becomes 00 01. A negative value keeps its sign
    // bits in the shift, so -1 becomes FF FF, or four FF bytes at width 4.
    for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void append_short(std::string& bytes, int value) { append_little_endian(bytes, value, 2); }

// Numbers as tic lays them out: `colours` at its place, every number before it
// set to one that must not be taken for it.
std::vector<std::int64_t> numbers_with_colours(std::int64_t colours) {
    // 15 numbers, so that the one at index 13 has a neighbour on each side. A reader that is off
    // by one place gets 80 instead of the count under test.
    std::vector<std::int64_t> numbers(kColours + 2, 80);
    numbers[kColours] = colours;
    return numbers;
}

// A compiled entry as tic lays it out: the header, the names, `flags`
// booleans (bce set when `bce` is given), then `numbers` and strings.
std::string entry(int magic, std::size_t flags, std::optional<char> bce = std::nullopt,
                  const std::vector<std::int64_t>& numbers = {0x7f7f, 0x7f7f},
                  const std::string& names = "test|a terminal for the tests") {
    std::string bytes;
    // Six two-byte fields make a header of 12 bytes: magic, size of the names with their closing
    // zero, booleans, numbers, string offsets, and size of the string table. The last two must
    // match the six bytes appended at the end.
    for (int field : {magic, static_cast<int>(names.size() + 1), static_cast<int>(flags),
                      static_cast<int>(numbers.size()), 1, 4})
        append_short(bytes, field);
    bytes += names;
    bytes += '\0';
    std::string booleans(flags, '\0');
    if (flags > 0) booleans[0] = 1;  // and a flag before it set, so that it is not read by chance
    // When the entry has too few flags the value is dropped, as writing it would go past the end
    // of `booleans`.
    if (bce && kBce < flags) booleans[kBce] = *bce;
    bytes += booleans;
    // Numbers start at an even offset. The header is 12 bytes, so the names and flags decide: 30 +
    // 37 = 67 needs a padding byte, 31 + 37 = 68 does not.
    if (bytes.size() % 2 != 0) bytes += '\0';
    for (std::int64_t number : numbers) append_little_endian(bytes, number, magic == kExtended ? 4 : 2);
    // One string offset of zero, then ESC [ H with its closing zero. The explicit length is needed
    // because the text starts with zero bytes, where a plain C string would end.
    bytes += std::string("\0\0\x1b[H", 6);
    return bytes;
}

// Keeps "could not be read" (nullopt) apart from "read, and the flag is not set" (false), which
// the table expects for different inputs.
std::optional<bool> bce_of(std::string_view bytes) {
    std::optional<TerminfoEntry> read = read_terminfo_entry(bytes);
    if (!read) return std::nullopt;
    return read->back_colour_erase;
}

TEST(Terminfo, TheBceFlagOfACompiledEntry) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<bool> bce;
    };
    // The pieces of this entry are 12 bytes of header, 30 of names and 38 of flags, which is where
    // the cuts in the table come from. At 80 bytes the flags are complete and bce is still read;
    // at 62 they are not, and the whole entry is refused.
    const std::string whole = entry(kLegacy, 38, 1);
    std::string negative_names = whole;
    // Bytes 2 and 3 hold the size of the names; FF FF is -1 as a signed 16-bit value.
    negative_names[2] = '\xff';
    negative_names[3] = '\xff';
    const Case cases[] = {
        {"16-bit numbers, set", whole, true},
        {"16-bit numbers, absent", entry(kLegacy, 38), false},
        {"32-bit numbers, set", entry(kExtended, 44, 1), true},
        {"32-bit numbers, absent", entry(kExtended, 44), false},
        {"cancelled", entry(kExtended, 44, '\xfe'), false},
        {"flags end before it", entry(kLegacy, 28), false},
        {"just enough flags", entry(kLegacy, 29, 1), true},
        {"only as far as the flags", whole.substr(0, 12 + 30 + 38), true},
        {"flags cut short", whole.substr(0, 12 + 30 + 20), std::nullopt},
        {"header cut short", whole.substr(0, 11), std::nullopt},
        {"empty", "", std::nullopt},
        {"big-endian magic", "\x01\x1a" + whole.substr(2), std::nullopt},
        {"not an entry", "# a terminfo source\nxterm|xterm,\n\tbce, am,\n", std::nullopt},
        {"negative names size", negative_names, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(bce_of(c.bytes), c.bce) << c.name;
}

TEST(Terminfo, TheColoursNumberOfACompiledEntry) {
    struct Case {
        const char* name;
        std::string bytes;
        // -1 means that the entry was read as far as needed and has no colours; nullopt means that
        // the bytes ended before the number could be read.
        std::optional<int> colours;  // nullopt: not known
    };
    const std::string eight = entry(kLegacy, 38, std::nullopt, numbers_with_colours(8));
    // 80 bytes up to the end of the flags, an even length without padding, plus 14 two-byte
    // numbers make 108. One byte less leaves half of the colour number, which must count as not
    // known.
    const std::size_t colours_end = 12 + 30 + 38 + 2 * (kColours + 1);
    const Case cases[] = {
        {"16-bit numbers, 8", eight, 8},
        {"16-bit numbers, 256: both bytes", entry(kLegacy, 38, std::nullopt, numbers_with_colours(256)), 256},
        {"16-bit numbers, the largest", entry(kLegacy, 38, std::nullopt, numbers_with_colours(32767)), 32767},
        {"16-bit numbers, absent", entry(kLegacy, 38, std::nullopt, numbers_with_colours(kAbsent)), -1},
        {"16-bit numbers, cancelled", entry(kLegacy, 38, std::nullopt, numbers_with_colours(kCancelled)), -1},
        {"32-bit numbers, 8", entry(kExtended, 44, std::nullopt, numbers_with_colours(8)), 8},
        {"32-bit numbers, 256", entry(kExtended, 44, std::nullopt, numbers_with_colours(256)), 256},
        {"32-bit numbers, direct colour: all four bytes",
         entry(kExtended, 44, std::nullopt, numbers_with_colours(0x1000000)), 0x1000000},
        {"32-bit numbers, absent", entry(kExtended, 44, std::nullopt, numbers_with_colours(kAbsent)), -1},
        {"32-bit numbers, cancelled", entry(kExtended, 44, std::nullopt, numbers_with_colours(kCancelled)),
         -1},
        // Names and flags of odd length: the numbers start after a padding byte.
        {"numbers after a padding byte", entry(kLegacy, 37, std::nullopt, numbers_with_colours(8)), 8},
        {"no padding after an even length",
         entry(kLegacy, 37, std::nullopt, numbers_with_colours(8), "test|a terminal for the tests!"), 8},
        {"numbers end before it", entry(kLegacy, 38, std::nullopt, std::vector<std::int64_t>(kColours, 80)),
         -1},
        {"no numbers", entry(kLegacy, 38, std::nullopt, {}), -1},
        {"no flags either", entry(kLegacy, 0, std::nullopt, numbers_with_colours(8)), 8},
        {"only as far as the number", eight.substr(0, colours_end), 8},
        {"cut short in the number", eight.substr(0, colours_end - 1), std::nullopt},
        {"cut short before the numbers", eight.substr(0, 12 + 30 + 38), std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<TerminfoEntry> read = read_terminfo_entry(c.bytes);
        // Entries cut short in their numbers must still be read, since their flags are complete.
        // ASSERT stops the test here, because the next line dereferences `read`.
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->colours, c.colours) << c.name;
    }
    std::string negative_count = eight;
    // Bytes 6 and 7 hold the count of numbers, here -1. A negative names size refuses the entry,
    // but this one loses only the colours, as the flags come before the numbers.
    negative_count[6] = '\xff';
    negative_count[7] = '\xff';
    EXPECT_EQ(read_terminfo_entry(negative_count), (TerminfoEntry{false, std::nullopt}));
    EXPECT_EQ(read_terminfo_entry(entry(kExtended, 44, 1, numbers_with_colours(256))),
              (TerminfoEntry{true, 256}));
}

TEST(TerminfoFile, DirectoriesInTheOrderTheLibrariesSearch) {
    const std::vector<std::string> fixed = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    // Takes the list by value, so the fixed directories are appended to a copy of its own.
    auto with_fixed = [&](std::vector<std::string> first) {
        first.insert(first.end(), fixed.begin(), fixed.end());
        return first;
    };
    EXPECT_EQ(posix::terminfo_directories(nullptr, nullptr, nullptr), fixed);
    EXPECT_EQ(posix::terminfo_directories("", "", ""), fixed);
    // The first argument comes before the .terminfo directory under the second, then come the
    // members of the third in their order, and the fixed directories last.
    EXPECT_EQ(posix::terminfo_directories("/t", "/home/u", "/a:/b"),
              with_fixed({"/t", "/home/u/.terminfo", "/a", "/b"}));
    // An empty member of TERMINFO_DIRS is the system's directory, which then comes earlier.
    EXPECT_EQ(
        posix::terminfo_directories(nullptr, nullptr, "/a::/b"),
        (std::vector<std::string>{"/a", "/usr/share/terminfo", "/b", "/etc/terminfo", "/lib/terminfo"}));
    // A directory is listed once, at its earliest place: /lib/terminfo is given first and does not
    // return among the fixed ones. The colon at the end of "/a:" counts as an empty member.
    EXPECT_EQ(posix::terminfo_directories("/lib/terminfo", nullptr, "/a:"),
              (std::vector<std::string>{"/lib/terminfo", "/a", "/usr/share/terminfo", "/etc/terminfo"}));
}

TEST(TerminfoFile, AnEntryLiesUnderItsFirstLetterOrThatLettersNumber) {
    // The second form uses the letter's code in hexadecimal, 78 for x. File systems that ignore
    // letter case need it to keep x and X apart.
    EXPECT_EQ(posix::terminfo_entry_paths("xterm-256color"),
              (std::vector<std::string>{"x/xterm-256color", "78/xterm-256color"}));
    EXPECT_EQ(posix::terminfo_entry_paths("Eterm"), (std::vector<std::string>{"E/Eterm", "45/Eterm"}));
    EXPECT_TRUE(posix::terminfo_entry_paths("").empty());
    // A name with slashes gives no path, since joined to a directory it would lead out of it.
    EXPECT_TRUE(posix::terminfo_entry_paths("../../etc/passwd").empty());
}

// Gives each test a scratch directory of its own, as googletest builds a new fixture object for
// every test.
class TerminfoDirectories : public testing::Test {
protected:
    TerminfoDirectories() {
        std::string pattern = (fs::temp_directory_path() / "terminfo-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer, and
        // `pattern` is copied to `root_` only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root_ = pattern;
    }
    ~TerminfoDirectories() override {
        // The overload with an error code does not throw on a failed removal, which in a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Writes `bytes` at `path` below the scratch directory; returns that directory's name for `top`.
    std::string put(const std::string& top, const std::string& path, const std::string& bytes) {
        fs::create_directories((root_ / top / path).parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before a test reads it.
        std::ofstream(root_ / top / path, std::ios::binary) << bytes;
        return (root_ / top).string();
    }
    // Only builds the name and creates nothing, which is how a test can pass a directory that is
    // missing.
    std::string directory(const std::string& top) const { return (root_ / top).string(); }

    fs::path root_;
};

TEST_F(TerminfoDirectories, TheFirstEntryThatReadsDecides) {
    put("first", "q/quarre", "not an entry");  // passed over
    // 71 is the hexadecimal code of q, the second place to look within the same directory.
    put("first", "71/quarre", entry(kLegacy, 38, std::nullopt, numbers_with_colours(kAbsent)));
    put("second", "q/quarre", entry(kLegacy, 38, 1, numbers_with_colours(8)));
    put("third", "q/quarre-bce", entry(kExtended, 44, 1, numbers_with_colours(256)));
    fs::create_directories(root_ / "first" / "q" / "quarre-dir");  // a directory where a file would be
    const std::vector<std::string> all = {directory("missing"), directory("first"), directory("second"),
                                          directory("third")};
    // The search tries both places in "first" before it goes on to "second". The unreadable
    // q/quarre is skipped, 71/quarre reads, and its -1 is an answer, so the entry with eight
    // colours is not reached.
    EXPECT_EQ(posix::find_terminfo_entry("quarre", all), (TerminfoEntry{false, -1}));
    EXPECT_EQ(posix::find_terminfo_entry("quarre", {directory("second"), directory("first")}),
              (TerminfoEntry{true, 8}));
    EXPECT_EQ(posix::find_terminfo_entry("quarre-bce", all), (TerminfoEntry{true, 256}));
    EXPECT_EQ(posix::find_terminfo_entry("quarre-dir", all), std::nullopt);
    EXPECT_EQ(posix::find_terminfo_entry("nowhere", all), std::nullopt);
}

// The entries as tic compiles them, read back: the layout the tests above
// build by hand is the one of the real files.
TEST_F(TerminfoDirectories, EntriesAsTicCompilesThem) {
    const std::string source =
        put("source", "entries.src",
            "quarre-none|no colours,\n\tam, cols#80, lines#24,\n"
            "quarre-8|eight colours and bce,\n\tam, bce, colors#8, pairs#64,\n"
            "quarre-odd|names and flags of odd length,\n\tam, colors#256, pairs#32767,\n"
            // More than 32767 needs the format with 32-bit numbers.
            "quarre-direct|direct colour,\n\tam, colors#0x1000000, pairs#0x10000,\n") +
        "/entries.src";
    const std::string compiled = directory("compiled");
    fs::create_directories(compiled);
    // The test needs tic on the PATH. ASSERT stops it when tic fails, because the lookups below
    // would then only report missing entries.
    ASSERT_EQ(std::system(("tic -o '" + compiled + "' '" + source + "' 2>/dev/null").c_str()), 0);
    const std::vector<std::string> directories = {compiled};
    // The lookup tries the letter and its hexadecimal code, so these checks hold whichever layout
    // this tic writes.
    EXPECT_EQ(posix::find_terminfo_entry("quarre-none", directories), (TerminfoEntry{false, -1}));
    EXPECT_EQ(posix::find_terminfo_entry("quarre-8", directories), (TerminfoEntry{true, 8}));
    EXPECT_EQ(posix::find_terminfo_entry("quarre-odd", directories), (TerminfoEntry{false, 256}));
    EXPECT_EQ(posix::find_terminfo_entry("quarre-direct", directories), (TerminfoEntry{false, 0x1000000}));
}

}  // namespace
}  // namespace quarre::vt
