// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// POSIX ACLs as the kernel's attributes hold them (system.posix_acl_access
// and system.posix_acl_default), written out byte by byte, so that a test
// sets and reads ACLs without the acl tools.
#pragma once

#include <sys/xattr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarre {

enum AclTag : std::uint16_t {
    AclUserObject = 1,
    AclUser = 2,
    AclGroupObject = 4,
    AclGroup = 8,
    AclMask = 0x10,
    AclOther = 0x20
};

struct AclEntry {
    std::uint16_t tag;
    std::uint16_t rights;
    std::uint32_t id = 0xffffffff;  // of a named user or group
};

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";

// A version word, then entries of a tag, rights and an id: little-endian.
inline std::vector<std::uint8_t> acl_bytes(const std::vector<AclEntry>& entries, std::uint32_t version = 2) {
    std::vector<std::uint8_t> bytes;
    auto put = [&](std::uint32_t value, int size) {
        for (int at = 0; at < size; ++at) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * at)));
    };
    put(version, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.rights, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// Gives `path` the ACL `entries` as its attribute `name`; false where the file
// system refuses it (none of them, or no ACLs).
inline bool set_acl(const std::string& path, const char* name, const std::vector<AclEntry>& entries) {
    const std::vector<std::uint8_t> bytes = acl_bytes(entries);
    return ::setxattr(path.c_str(), name, bytes.data(), bytes.size(), 0) == 0;
}

// The attribute `name` of `path`, a link followed; empty when it has none.
inline std::string attribute_of(const std::string& path, const char* name) {
    std::string value(65536, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return value;
}

}  // namespace quarre
