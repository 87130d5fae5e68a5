// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// An in-memory file system for the dialogue tests: committed files by name,
// the temporary files being written, names that refuse to be replaced, and
// faults planted on any call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quarre::testing {

enum class FileCall : std::uint8_t { Create, Write, Commit, Discard };

class FakeFiles : public FileSystem {
public:
    struct Temporary {
        std::string target;
        std::string bytes;
        bool open = true;  // false: a failed discard left it behind
    };

    // Calls `first` to `last` (1-based, counted per kind of call) fail with
    // `fault`; a failing write stores nothing, a failing commit removes the
    // temporary file and leaves the target as it was.
    FakeFiles& fail(FileCall call, int first, FileFault fault, int last = 0);
    // Every call from `first` on fails with `fault`: a full disk.
    FakeFiles& fail_from(FileCall call, int first, FileFault fault);

    int calls(FileCall call) const { return calls_[static_cast<std::size_t>(call)]; }
    // The bytes of the committed file `name`; nullopt when there is none.
    std::optional<std::string> file(const std::string& name) const;

    Outcome<FileHandle> create_replacement(std::string_view name) override;
    FileFault write(FileHandle file, std::span<const std::uint8_t> bytes) override;
    FileFault commit(FileHandle file) override;
    void discard(FileHandle file) override;
    std::string device_name() override;

    std::map<std::string, std::string, std::less<>> files;  // committed, by name
    std::map<int, Temporary> temporaries;                   // by handle id
    std::set<std::string, std::less<>> read_only;           // refused: AccessRefused
    std::set<std::string, std::less<>> directories;         // refused: AccessRefused
    std::vector<std::string> handed;                        // the bytes of each write call, in order
    std::string device = "/media/floppy";
    int device_queries = 0;
    // Called at the start of every call with its kind and number, so that a
    // test can make something happen at that moment (a break key, a signal).
    std::function<void(FileCall, int)> on_call;

private:
    struct Fault {
        FileCall call;
        int first;
        int last;  // 0: no end
        FileFault fault;
    };
    const Fault* fault_for(FileCall call, int number) const;
    int count(FileCall call);

    std::vector<Fault> faults_;
    std::array<int, 4> calls_{};
    int next_id_ = 1;
};

}  // namespace quarre::testing
