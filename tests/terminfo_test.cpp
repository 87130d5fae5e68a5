// The terminfo entry of a terminal: its bytes read for the `bce` flag, and
// the file found where the terminal libraries look for it.
#include "platform/vt/terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/terminfo_file.h"

namespace quarre::vt {
namespace {

namespace fs = std::filesystem;

// The magic numbers are octal: 0432 is 0x011A, stored as the bytes 1A 01, and 01036 is 0x021E,
// stored as 1E 02.
constexpr int kLegacy = 0432;
constexpr int kExtended = 01036;
// Counted from 0, so an entry needs at least 29 booleans to hold it.
constexpr std::size_t kBce = 28;  // the flag's place among the booleans

// Low byte first, whatever the byte order of the host.
void append_short(std::string& bytes, int value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

// A compiled entry as tic lays it out: the header, the names, `flags`
// booleans (bce set when `bce` is given), then numbers and strings.
std::string entry(int magic, std::size_t flags, std::optional<char> bce = std::nullopt) {
    const std::string names = "test|a terminal for the tests";
    std::string bytes;
    // Six shorts make a 12-byte header: magic, size of the names with their NUL (29 + 1 = 30),
    // booleans, numbers, string offsets, and bytes in the string table. The last three must match
    // what is appended below.
    for (int field : {magic, static_cast<int>(names.size() + 1), static_cast<int>(flags), 2, 1, 4})
        append_short(bytes, field);
    bytes += names;
    bytes += '\0';
    std::string booleans(flags, '\0');
    booleans[0] = 1;  // and a flag before it set, so that it is not read by chance
    // A value for bce is dropped when the flags end before its place.
    if (bce && kBce < flags) booleans[kBce] = *bce;
    bytes += booleans;
    // The numbers start at an even offset: 12 + 30 + 29 flags is 71 and gets a padding byte, 12 +
    // 30 + 38 is 80 and gets none.
    if (bytes.size() % 2 != 0) bytes += '\0';
    // Two numbers, of four bytes each in the extended format and two in the legacy one.
    bytes += std::string(magic == kExtended ? 8 : 4, '\x7f');
    // The length is given because the text contains NULs: two bytes of string offset 0, then the
    // four-byte table, which ends with the literal's own NUL.
    bytes += std::string("\0\0\x1b[H", 6);
    return bytes;
}

TEST(Terminfo, TheBceFlagOfACompiledEntry) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<bool> bce;
    };
    const std::string whole = entry(kLegacy, 38, 1);
    std::string negative_names = whole;
    // Bytes 2 and 3 hold the size of the names; FF FF is -1 as a signed short.
    negative_names[2] = '\xff';
    negative_names[3] = '\xff';
    // False means a readable entry without the flag, nullopt bytes that cannot be read as an
    // entry. The flag lies at 12 + 30 + 28 = 70, so a cut at 80 keeps it and a cut at 62 loses it.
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
    for (const Case& c : cases) EXPECT_EQ(terminfo_back_colour_erase(c.bytes), c.bce) << c.name;
}

TEST(TerminfoFile, DirectoriesInTheOrderTheLibrariesSearch) {
    const std::vector<std::string> fixed = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    auto with_fixed = [&](std::vector<std::string> first) {
        first.insert(first.end(), fixed.begin(), fixed.end());
        return first;
    };
    EXPECT_EQ(posix::terminfo_directories(nullptr, nullptr, nullptr), fixed);
    EXPECT_EQ(posix::terminfo_directories("", "", ""), fixed);
    EXPECT_EQ(posix::terminfo_directories("/t", "/home/u", "/a:/b"),
              with_fixed({"/t", "/home/u/.terminfo", "/a", "/b"}));
    // An empty member of TERMINFO_DIRS is the system's directory, which then comes earlier.
    EXPECT_EQ(
        posix::terminfo_directories(nullptr, nullptr, "/a::/b"),
        (std::vector<std::string>{"/a", "/usr/share/terminfo", "/b", "/etc/terminfo", "/lib/terminfo"}));
    // The empty member after a trailing colon counts as well, and a directory already listed is
    // not repeated: /lib/terminfo keeps its first place only.
    EXPECT_EQ(posix::terminfo_directories("/lib/terminfo", nullptr, "/a:"),
              (std::vector<std::string>{"/lib/terminfo", "/a", "/usr/share/terminfo", "/etc/terminfo"}));
}

TEST(TerminfoFile, AnEntryLiesUnderItsFirstLetterOrThatLettersNumber) {
    // The second path uses the letter's code in hexadecimal: 'x' is 78 and 'E' is 45, so case
    // matters.
    EXPECT_EQ(posix::terminfo_entry_paths("xterm-256color"),
              (std::vector<std::string>{"x/xterm-256color", "78/xterm-256color"}));
    EXPECT_EQ(posix::terminfo_entry_paths("Eterm"), (std::vector<std::string>{"E/Eterm", "45/Eterm"}));
    EXPECT_TRUE(posix::terminfo_entry_paths("").empty());
    EXPECT_TRUE(posix::terminfo_entry_paths("../../etc/passwd").empty());
}

class TerminfoDirectories : public testing::Test {
protected:
    TerminfoDirectories() {
        std::string pattern = (fs::temp_directory_path() / "terminfo-XXXXXX").string();
        // mkdtemp replaces the X's in place, hence the writable string. A constructor cannot use
        // ASSERT_*, so failure is thrown.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root_ = pattern;
    }
    ~TerminfoDirectories() override {
        std::error_code ignored;
        // The error_code overload reports failure without a filesystem exception, which would end
        // the program if it left a destructor.
        fs::remove_all(root_, ignored);
    }
    // Writes `bytes` at `path` below the scratch directory; returns that directory's name for `top`.
    std::string put(const std::string& top, const std::string& path, const std::string& bytes) {
        fs::create_directories((root_ / top / path).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test reads it.
        std::ofstream(root_ / top / path, std::ios::binary) << bytes;
        return (root_ / top).string();
    }
    std::string directory(const std::string& top) const { return (root_ / top).string(); }

    fs::path root_;
};

TEST_F(TerminfoDirectories, TheFirstEntryThatReadsDecides) {
    put("first", "q/quarre", "not an entry");  // passed over
    // 71 is the hexadecimal code of 'q'. Both paths of one directory are tried before the next
    // directory, so this entry's false hides the true in "second".
    put("first", "71/quarre", entry(kLegacy, 38));
    put("second", "q/quarre", entry(kLegacy, 38, 1));
    put("third", "q/quarre-bce", entry(kExtended, 44, 1));
    fs::create_directories(root_ / "first" / "q" / "quarre-dir");  // a directory where a file would be
    const std::vector<std::string> all = {directory("missing"), directory("first"), directory("second"),
                                          directory("third")};
    EXPECT_EQ(posix::find_back_colour_erase("quarre", all), false);
    EXPECT_EQ(posix::find_back_colour_erase("quarre", {directory("second"), directory("first")}), true);
    EXPECT_EQ(posix::find_back_colour_erase("quarre-bce", all), true);
    EXPECT_EQ(posix::find_back_colour_erase("quarre-dir", all), std::nullopt);
    EXPECT_EQ(posix::find_back_colour_erase("nowhere", all), std::nullopt);
}

}  // namespace
}  // namespace quarre::vt
