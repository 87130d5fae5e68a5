// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/posix/terminfo_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/posix/unique_fd.h"

namespace quarre::posix {
namespace {

constexpr std::string_view kSystemDirectory = "/usr/share/terminfo";
constexpr std::array<std::string_view, 3> kFixedDirectories = {"/etc/terminfo", "/lib/terminfo",
                                                               kSystemDirectory};
// Enough for the header, the names, the flags and the numbers of any entry:
// the rest is not read.
constexpr std::size_t kReadLimit = 4096;

void add_directory(std::vector<std::string>& directories, std::string_view directory) {
    if (directory.empty()) return;
    if (std::find(directories.begin(), directories.end(), directory) == directories.end())
        directories.emplace_back(directory);
}

// The first kReadLimit bytes of the file at `path`; nullopt when it cannot
// be read. One read: a file gives its start whole, and an entry cut short
// would only be passed over. Non-blocking, so that a FIFO in its place cannot
// stop the start of the program.
std::optional<std::string> read_start(const std::string& path) {
    // Only read: a close that fails loses nothing.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::nullopt;
    std::string bytes(kReadLimit, '\0');
    ssize_t count;
    do {
        count = ::read(fd.get(), bytes.data(), bytes.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
}

}  // namespace

std::vector<std::string> terminfo_directories(const char* terminfo, const char* home,
                                              const char* terminfo_dirs) {
    std::vector<std::string> directories;
    if (terminfo != nullptr) add_directory(directories, terminfo);
    if (home != nullptr && *home != '\0') add_directory(directories, std::string(home) + "/.terminfo");
    if (terminfo_dirs != nullptr && *terminfo_dirs != '\0') {
        std::string_view list = terminfo_dirs;
        while (true) {
            std::size_t colon = list.find(':');
            std::string_view directory = list.substr(0, colon);
            add_directory(directories, directory.empty() ? kSystemDirectory : directory);
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    for (std::string_view directory : kFixedDirectories) add_directory(directories, directory);
    return directories;
}

std::vector<std::string> terminfo_entry_paths(std::string_view term) {
    // A name with a slash would reach outside the directory.
    if (term.empty() || term.find('/') != std::string_view::npos) return {};
    constexpr std::string_view kHex = "0123456789abcdef";
    auto first = static_cast<unsigned char>(term.front());
    std::string by_letter(1, term.front());
    std::string by_number{kHex[first >> 4], kHex[first & 15]};
    std::string name(term);
    return {by_letter + "/" + name, by_number + "/" + name};
}

std::optional<vt::TerminfoEntry> find_terminfo_entry(std::string_view term,
                                                     const std::vector<std::string>& directories) {
    const std::vector<std::string> paths = terminfo_entry_paths(term);
    for (const std::string& directory : directories) {
        for (const std::string& path : paths) {
            std::optional<std::string> bytes = read_start(directory + "/" + path);
            if (!bytes) continue;
            // A file that is no entry is passed over, as if it were not there.
            if (std::optional<vt::TerminfoEntry> entry = vt::read_terminfo_entry(*bytes)) return entry;
        }
    }
    return std::nullopt;
}

std::optional<vt::TerminfoEntry> terminfo_entry_of(const char* term) {
    if (term == nullptr) return std::nullopt;
    return find_terminfo_entry(term, terminfo_directories(std::getenv("TERMINFO"), std::getenv("HOME"),
                                                          std::getenv("TERMINFO_DIRS")));
}

}  // namespace quarre::posix
