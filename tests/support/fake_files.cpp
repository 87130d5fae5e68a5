// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "support/fake_files.h"

#include <algorithm>

namespace quarre::testing {

FakeFiles& FakeFiles::fail(FileCall call, int first, FileFault fault, int last) {
    // A last of 0 means only the call first here, but no end in the stored Fault, so it is
    // replaced: fail(Write, 2, f) stores 2 to 2.
    faults_.push_back(Fault{call, first, last == 0 ? first : last, fault});
    return *this;
}

FakeFiles& FakeFiles::fail_from(FileCall call, int first, FileFault fault) {
    faults_.push_back(Fault{call, first, 0, fault});
    return *this;
}

// An empty committed file gives an empty string, not nullopt. Bytes still in a temporary file are
// not seen.
std::optional<std::string> FakeFiles::file(const std::string& name) const {
    const auto found = files.find(name);
    if (found == files.end()) return std::nullopt;
    return found->second;
}

int FakeFiles::count(FileCall call) {
    const int number = ++calls_[static_cast<std::size_t>(call)];
    // Runs after the number is taken but before the caller looks up its fault, so a fault planted
    // in on_call can still hit this very call.
    if (on_call) on_call(call, number);
    return number;
}

const FakeFiles::Fault* FakeFiles::fault_for(FileCall call, int number) const {
    // Where ranges overlap, the fault planted first wins.
    const auto found = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& fault) {
        return fault.call == call && number >= fault.first && (fault.last == 0 || number <= fault.last);
    });
    return found == faults_.end() ? nullptr : &*found;
}

Outcome<FileHandle> FakeFiles::create_replacement(std::string_view name) {
    const Fault* fault = fault_for(FileCall::Create, count(FileCall::Create));
    // A planted fault comes before the refusals by name, and neither uses up an id.
    if (fault != nullptr) return {{}, fault->fault};
    if (directories.contains(name) || read_only.contains(name)) return {{}, FileFault::AccessRefused};
    const int id = next_id_++;
    temporaries.emplace(id, Temporary{std::string(name), {}, true});
    return {FileHandle{id}, FileFault::None};
}

FileFault FakeFiles::write(FileHandle file, std::span<const std::uint8_t> bytes) {
    const Fault* fault = fault_for(FileCall::Write, count(FileCall::Write));
    // Recorded before any check, so failed writes are in handed too.
    handed.emplace_back(bytes.begin(), bytes.end());
    const auto found = temporaries.find(file.id);
    // An unknown or closed handle gives Other even when a fault is planted for this call.
    if (found == temporaries.end() || !found->second.open) return FileFault::Other;
    if (fault != nullptr) return fault->fault;
    found->second.bytes.append(bytes.begin(), bytes.end());
    return FileFault::None;
}

FileFault FakeFiles::commit(FileHandle file) {
    const Fault* fault = fault_for(FileCall::Commit, count(FileCall::Commit));
    const auto found = temporaries.find(file.id);
    if (found == temporaries.end() || !found->second.open) return FileFault::Other;
    // Moved out before the erase destroys it, and erased before the fault is looked at, so the
    // temporary file goes either way.
    Temporary temporary = std::move(found->second);
    temporaries.erase(found);
    if (fault != nullptr) return fault->fault;
    files[temporary.target] = std::move(temporary.bytes);
    return FileFault::None;
}

void FakeFiles::discard(FileHandle file) {
    const Fault* fault = fault_for(FileCall::Discard, count(FileCall::Discard));
    const auto found = temporaries.find(file.id);
    if (found == temporaries.end()) return;
    if (fault != nullptr) {
        // The entry stays for a test to find, but later writes and commits on it give Other.
        found->second.open = false;
        return;
    }
    temporaries.erase(found);
}

std::string FakeFiles::device_name() {
    ++device_queries;
    return device;
}

}  // namespace quarre::testing
