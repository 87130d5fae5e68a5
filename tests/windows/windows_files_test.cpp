// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The real file system under Windows: the replacement through a temporary
// file beside the target, refusals by attribute, failures of the rename, the
// leftovers of killed runs, and the volume of the current directory.
#include "platform/windows/windows_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/windows/leftovers.h"
#include "platform/windows/unique_handle.h"

namespace quarre::windows {
namespace {

namespace fs = std::filesystem;

// Runs WindowsFileSystem against a real directory: a replacement is created, written, then
// committed or discarded, and the tests judge the outcome by the target's bytes and the names left
// in the directory. The fixture makes that directory the current one, so the bare name here and
// the L"QUARRE.CFG" of the Win32 calls mean the same file and have to change together. The two
// tests on temporary names need no directory and call temporary_name and is_temporary_name
// directly.
constexpr char kName[] = "QUARRE.CFG";

// A view of the text's own bytes, not a copy, so the text has to outlive the call, as string
// literals do. The length comes from the view and counts no terminating zero: "Y\r\n" gives 3
// bytes.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A fresh directory of its own, the current one while the test runs.
class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep test processes running side by side apart. An
        // earlier run may have had the same id, so the directory is emptied before use; the tests
        // compare complete listings and need to start from nothing.
        directory_ = fs::temp_directory_path() /
                     ("quarre-files-" + std::to_string(GetCurrentProcessId()) + "-" + test->name());
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        previous_ = fs::current_path();
        fs::current_path(directory_);
    }
    void TearDown() override {
        // Windows does not remove a directory that is a process's current one, so the process
        // steps out of it first.
        fs::current_path(previous_);
        // A test that stops at a failed ASSERT can leave a read-only file behind, which could
        // refuse deletion.
        for (const auto& entry : fs::recursive_directory_iterator(directory_))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(directory_);
    }

    static void put(std::string_view bytes) {
        // Binary mode, or the \n of "old\r\n" would itself be written as \r\n and the byte
        // comparisons would fail.
        std::ofstream out(kName, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // The stream closes on return, so the test itself holds no handle on the target that could
    // hinder a later rename. A file that cannot be opened reads as an empty string.
    static std::string contents() {
        std::ifstream in(kName, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return std::move(text).str();
    }
    // The names in the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory_))
            names.push_back(entry.path().filename().string());
        // Directory iteration promises no order. Sorted, whole listings can be compared, and a
        // name beginning with a dot comes before QUARRE.CFG.
        std::sort(names.begin(), names.end());
        return names;
    }

    WindowsFileSystem files_;
    fs::path directory_;
    fs::path previous_;
};

TEST_F(WindowsFiles, ReplacesTheFileWithWhatWasWrittenThroughATemporaryFileBesideIt) {
    put("old\r\n");
    const Outcome<FileHandle> created = files_.create_replacement(kName);
    ASSERT_EQ(created.fault, FileFault::None);
    const std::vector<std::string> during = entries();
    // Asserted, not expected, since during[0] is read next. The two are the target and the
    // temporary file, which sorts first.
    ASSERT_EQ(during.size(), 2u);
    EXPECT_TRUE(during[0].starts_with(".QUARRE.CFG.")) << during[0];
    // The prefix has 12 characters, so the whole name has 18.
    EXPECT_EQ(during[0].size(), std::string(".QUARRE.CFG.").size() + 6);
    EXPECT_EQ(contents(), "old\r\n");  // untouched until the commit

    EXPECT_EQ(files_.write(created.value, bytes_of("Y\r\n")), FileFault::None);
    // A second write goes on where the first ended; the commit shows both pieces in order.
    EXPECT_EQ(files_.write(created.value, bytes_of("COM1\r\n")), FileFault::None);
    EXPECT_EQ(files_.commit(created.value), FileFault::None);
    EXPECT_EQ(contents(), "Y\r\nCOM1\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{kName});
}

TEST_F(WindowsFiles, MakesTheFileWhereThereWasNone) {
    const Outcome<FileHandle> created = files_.create_replacement(kName);
    // A missing target is no fault: there is simply nothing to replace.
    ASSERT_EQ(created.fault, FileFault::None);
    EXPECT_EQ(files_.write(created.value, bytes_of("N\r\n")), FileFault::None);
    EXPECT_EQ(files_.commit(created.value), FileFault::None);
    EXPECT_EQ(contents(), "N\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{kName});
}

TEST_F(WindowsFiles, RefusesAReadOnlyFileOrADirectoryByItsAttributes) {
    put("old\r\n");
    ASSERT_TRUE(SetFileAttributesW(L"QUARRE.CFG", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(files_.create_replacement(kName).fault, FileFault::AccessRefused);
    EXPECT_EQ(contents(), "old\r\n");
    // The refusal comes before a temporary file is made, so there is no handle to discard.
    EXPECT_EQ(entries(), std::vector<std::string>{kName});

    // Back to normal first, so that the removal does not depend on how the library treats
    // read-only files.
    ASSERT_TRUE(SetFileAttributesW(L"QUARRE.CFG", FILE_ATTRIBUTE_NORMAL));
    fs::remove(kName);
    fs::create_directory(kName);
    EXPECT_EQ(files_.create_replacement(kName).fault, FileFault::AccessRefused);
    EXPECT_TRUE(fs::is_directory(kName));
    EXPECT_EQ(entries(), std::vector<std::string>{kName});
}

// The new file is an ordinary one, whatever attributes the old one had.
TEST_F(WindowsFiles, ReplacesAHiddenSystemFileWithAnOrdinaryOne) {
    constexpr DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    put("old\r\n");
    ASSERT_TRUE(SetFileAttributesW(L"QUARRE.CFG", kHiddenSystem));
    // Makes sure the attributes took hold; otherwise the test would pass with an ordinary file and
    // prove nothing.
    ASSERT_EQ(GetFileAttributesW(L"QUARRE.CFG") & kHiddenSystem, kHiddenSystem);
    const Outcome<FileHandle> created = files_.create_replacement(kName);
    ASSERT_EQ(created.fault, FileFault::None);
    EXPECT_EQ(files_.write(created.value, bytes_of("Y\r\n")), FileFault::None);
    EXPECT_EQ(files_.commit(created.value), FileFault::None);
    const DWORD attributes = GetFileAttributesW(L"QUARRE.CFG");
    // The failure value has all bits set, so without this check a missing file would look like one
    // with the wrong attributes.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    // Other bits, such as the archive attribute, may be set.
    EXPECT_EQ(attributes & (kHiddenSystem | FILE_ATTRIBUTE_READONLY), 0u) << "attributes " << attributes;
    EXPECT_EQ(contents(), "Y\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{kName});
}

TEST_F(WindowsFiles, DiscardingLeavesTheOldFileAndNoTemporaryFile) {
    put("old\r\n");
    const Outcome<FileHandle> created = files_.create_replacement(kName);
    ASSERT_EQ(created.fault, FileFault::None);
    EXPECT_EQ(files_.write(created.value, bytes_of("Y\r\n")), FileFault::None);
    files_.discard(created.value);
    EXPECT_EQ(contents(), "old\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{kName});
}

TEST_F(WindowsFiles, AFileSystemThatEndsWithAFileOpenRemovesItsTemporaryFile) {
    put("old\r\n");
    {
        // A file system of its own in an inner scope, so its destructor runs before the checks;
        // files_ lives until the test is over.
        WindowsFileSystem files;
        const Outcome<FileHandle> created = files.create_replacement(kName);
        ASSERT_EQ(created.fault, FileFault::None);
        EXPECT_EQ(files.write(created.value, bytes_of("Y\r\n")), FileFault::None);
    }
    EXPECT_EQ(contents(), "old\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{kName});
}

TEST_F(WindowsFiles, ARenameThatFailsLeavesTheOldFileAndNoTemporaryFile) {
    put("old\r\n");
    const Outcome<FileHandle> created = files_.create_replacement(kName);
    ASSERT_EQ(created.fault, FileFault::None);
    EXPECT_EQ(files_.write(created.value, bytes_of("Y\r\n")), FileFault::None);
    // Another program holds the file open and lets nobody replace it.
    UniqueHandle held(
        CreateFileW(L"QUARRE.CFG", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    // The file was opened after create_replacement, so it is the rename that meets it: without
    // FILE_SHARE_DELETE it cannot be replaced. No discard follows, so the commit has to clear away
    // its own temporary file when it fails.
    EXPECT_EQ(files_.commit(created.value), FileFault::AccessRefused);
    held.reset();
    EXPECT_EQ(contents(), "old\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{kName});
}

TEST_F(WindowsFiles, AHandleThatIsNotOpenFails) {
    // No replacement was created, so 42 names none. Writing and committing report it, while
    // discarding has no result and must merely do no harm.
    EXPECT_EQ(files_.write(FileHandle{42}, bytes_of("Y\r\n")), FileFault::Other);
    EXPECT_EQ(files_.commit(FileHandle{42}), FileFault::Other);
    files_.discard(FileHandle{42});
    EXPECT_TRUE(entries().empty());
}

TEST_F(WindowsFiles, RemovesTheTemporaryFilesKilledRunsLeftButNoLivingRunsAndNothingElse) {
    put("old\r\n");
    // A living run of this back end, with its replacement open.
    WindowsFileSystem living;
    const Outcome<FileHandle> writing = living.create_replacement(kName);
    ASSERT_EQ(writing.fault, FileFault::None);
    // The first three have the form of a temporary name, and held00 is opened below. The others
    // miss it by one detail: five characters, a hyphen, seven characters, no leading dot, another
    // target, and an X in place of the second dot. Each stream closes at the end of its statement,
    // so these files are not in use.
    for (const char* name : {".QUARRE.CFG.abc123", ".QUARRE.CFG.XYZ789", ".QUARRE.CFG.held00",
                             // not of this program's making
                             ".QUARRE.CFG.abc12", ".QUARRE.CFG.abc-12", ".QUARRE.CFG.abc1234",
                             "QUARRE.CFG.abc123", ".OTHER.CFG.abc123", ".QUARRE.CFGXabc123"})
        std::ofstream(name) << "half\r\n";
    // Has the right form of name but is a directory, so it has to stay.
    fs::create_directory(".QUARRE.CFG.dir123");
    // A living run of another program holds its file as a run does: open for
    // writing, shared with nobody.
    UniqueHandle held(
        CreateFileW(L".QUARRE.CFG.held00", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    // Twelve names: the target, the living run's file, the nine files from the loop and the
    // directory.
    const std::vector<std::string> before = entries();

    const Outcome<FileHandle> created = files_.create_replacement(kName);
    ASSERT_EQ(created.fault, FileFault::None);
    std::vector<std::string> expected = before;
    std::erase(expected, ".QUARRE.CFG.abc123");
    std::erase(expected, ".QUARRE.CFG.XYZ789");
    // std::erase says nothing when it finds no match; the count proves that both names were there.
    // Twelve less two leaves ten.
    ASSERT_EQ(expected.size(), before.size() - 2);
    // The two leftovers are gone, and the new run's own file has come.
    std::vector<std::string> kept = entries();
    // The new run's name is random, so it is recognised as a temporary name that was not there
    // before. A leftover that survived is in the earlier listing, so it stays in the result and
    // fails the comparison.
    std::erase_if(kept, [&](const std::string& name) {
        return name.starts_with(".QUARRE.CFG.") && std::count(before.begin(), before.end(), name) == 0;
    });
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(entries().size(), expected.size() + 1);

    // Both living runs still commit what they wrote.
    EXPECT_EQ(living.write(writing.value, bytes_of("A\r\n")), FileFault::None);
    EXPECT_EQ(living.commit(writing.value), FileFault::None);
    EXPECT_EQ(contents(), "A\r\n");
    // This replacement was begun before the other run committed; the later commit still takes the
    // name.
    EXPECT_EQ(files_.write(created.value, bytes_of("B\r\n")), FileFault::None);
    EXPECT_EQ(files_.commit(created.value), FileFault::None);
    EXPECT_EQ(contents(), "B\r\n");
}

TEST(TemporaryNames, AreTheTargetsNameBetweenDotsAndSixLettersOrDigits) {
    struct Case {
        const wchar_t* name;
        bool temporary;
    };
    // The refused names differ from a good one in length, in a character that is no ASCII letter
    // or digit, in a dot, or in the target. L"QUARRE.CFG.aZ09xYz" has 18 characters like a good
    // name, so length alone does not decide. The lower-case target shows that the comparison minds
    // case, though Windows file names do not.
    for (const Case& c : {Case{L".QUARRE.CFG.aZ09xY", true}, Case{L".QUARRE.CFG.AAAAAA", true},
                          Case{L".QUARRE.CFG.aZ09x", false}, Case{L".QUARRE.CFG.aZ09xYz", false},
                          Case{L".QUARRE.CFG.aZ-9xY", false}, Case{L".QUARRE.CFG.aZ09x\u00e9", false},
                          Case{L"QUARRE.CFG.aZ09xYz", false}, Case{L".QUARRE.CFG_aZ09xY", false},
                          Case{L".QUARRE.CFGaaZ09xY", false}, Case{L".quarre.cfg.aZ09xY", false},
                          Case{L".OTHER.CFG.aZ09xY", false}, Case{L"", false}}) {
        EXPECT_EQ(is_temporary_name(c.name, L"QUARRE.CFG"), c.temporary) << fs::path(c.name).string();
    }
    // Every name the back end makes is one.
    for (unsigned random : {0u, 1u, 12345u, 0xFFFFFFFFu})
        EXPECT_TRUE(is_temporary_name(temporary_name(L"QUARRE.CFG", random), L"QUARRE.CFG")) << random;
}

TEST_F(WindowsFiles, TheDeviceIsTheVolumeOfTheCurrentDirectory) {
    const std::string device = files_.device_name();
    // Asserted because single characters are read next.
    ASSERT_EQ(device.size(), 3u) << device;
    EXPECT_TRUE(device[0] >= 'A' && device[0] <= 'Z') << device;
    EXPECT_EQ(device.substr(1), ":\\");
    // SetUp moved into the temporary directory, so this is that directory's drive, wherever the
    // tests were started.
    EXPECT_EQ(device[0], fs::current_path().string()[0]);
}

TEST(TemporaryName, StandsBesideTheTargetWithSixCharactersOfItsOwn) {
    // The dot goes before the last part of the path, not before the whole, so the file lands in
    // the target's directory and the commit can be a rename within one volume.
    EXPECT_EQ(temporary_name(L"C:\\Games\\QUARRE.CFG", 0), L"C:\\Games\\.QUARRE.CFG.AAAAAA");
    // Zero gives six times A, and one changes the first of the six to B: the lowest digit is
    // written first.
    EXPECT_EQ(temporary_name(L"QUARRE.CFG", 1), L".QUARRE.CFG.BAAAAA");
    EXPECT_NE(temporary_name(L"QUARRE.CFG", 12345), temporary_name(L"QUARRE.CFG", 54321));
}

}  // namespace
}  // namespace quarre::windows
