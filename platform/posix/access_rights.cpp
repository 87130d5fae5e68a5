// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/posix/access_rights.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string_view>

namespace quarre::posix {
namespace {

constexpr char kAclName[] = "system.posix_acl_access";
constexpr std::string_view kCopiedPrefixes[] = {"user.", "security."};

// The kernel's ACL attribute: a version word, then entries of a tag, a
// permission and an id, all little-endian on every architecture.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kAclHeaderSize = 4;
constexpr std::size_t kAclEntrySize = 8;
constexpr std::uint16_t kUserObject = 0x01;
constexpr std::uint16_t kUser = 0x02;
constexpr std::uint16_t kGroupObject = 0x04;
constexpr std::uint16_t kGroup = 0x08;
constexpr std::uint16_t kMask = 0x10;
constexpr std::uint16_t kOther = 0x20;
constexpr mode_t kRightsBits = 07;
constexpr mode_t kOwnerBits = 0700;
constexpr int kGroupShift = 3;

constexpr int kByteBits = 8;

[[nodiscard]] std::uint32_t little_endian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t at = bytes.size(); at > 0; --at) value = (value << kByteBits) | bytes[at - 1];
    return value;
}

void put_little_endian(std::vector<char>& bytes, std::uint32_t value, std::size_t size) {
    for (std::size_t at = 0; at < size; ++at)
        bytes.push_back(static_cast<char>((value >> (kByteBits * at)) & 0xff));
}

struct AclEntry {
    std::uint16_t tag;
    std::uint16_t rights;
    std::uint32_t id;
};

[[nodiscard]] std::span<const std::uint8_t> bytes_of(const std::vector<char>& value) {
    return {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()};
}

// The entries of an ACL attribute, nullopt when the bytes are no ACL of
// the version known here.
[[nodiscard]] std::optional<std::vector<AclEntry>> acl_entries(std::span<const std::uint8_t> acl) {
    if (acl.size() < kAclHeaderSize || (acl.size() - kAclHeaderSize) % kAclEntrySize != 0)
        return std::nullopt;
    if (little_endian(acl.first(kAclHeaderSize)) != kAclVersion) return std::nullopt;
    std::vector<AclEntry> entries;
    for (std::size_t at = kAclHeaderSize; at < acl.size(); at += kAclEntrySize) {
        entries.push_back({static_cast<std::uint16_t>(little_endian(acl.subspan(at, 2))),
                           static_cast<std::uint16_t>(little_endian(acl.subspan(at + 2, 2))),
                           little_endian(acl.subspan(at + 4, 4))});
    }
    return entries;
}

[[nodiscard]] std::vector<char> acl_attribute(const std::vector<AclEntry>& entries) {
    std::vector<char> bytes;
    put_little_endian(bytes, kAclVersion, kAclHeaderSize);
    for (const AclEntry& entry : entries) {
        put_little_endian(bytes, entry.tag, 2);
        put_little_endian(bytes, entry.rights, 2);
        put_little_endian(bytes, entry.id, 4);
    }
    return bytes;
}

[[nodiscard]] bool is_copied(std::string_view name) {
    if (name == kAclName) return true;
    for (const std::string_view prefix : kCopiedPrefixes)
        if (name.starts_with(prefix)) return true;
    return false;
}

// One of the size-then-fill calls of the xattr interface: the bytes, or
// nullopt with errno set. A value that grows between the two calls is asked
// for again.
template <typename Call>
[[nodiscard]] std::optional<std::vector<char>> read_sized(Call call) {
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) return std::nullopt;
        std::vector<char> buffer(static_cast<std::size_t>(size));
        const ssize_t got = call(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        if (errno != ERANGE) return std::nullopt;
    }
}

}  // namespace

std::optional<std::vector<ExtendedAttribute>> attributes_to_copy(const std::string& path) {
    const auto names =
        read_sized([&](char* buffer, std::size_t size) { return ::llistxattr(path.c_str(), buffer, size); });
    if (!names) {
        // A file system without extended attributes has no ACL either.
        if (errno == ENOTSUP) return std::vector<ExtendedAttribute>{};
        return std::nullopt;
    }
    std::vector<ExtendedAttribute> attributes;
    for (std::size_t at = 0; at < names->size();) {
        const std::string name(names->data() + at);
        at += name.size() + 1;
        if (!is_copied(name)) continue;
        const auto value = read_sized([&](char* buffer, std::size_t size) {
            return ::lgetxattr(path.c_str(), name.c_str(), buffer, size);
        });
        if (value) {
            attributes.push_back({name, *value});
        } else if (name == kAclName && errno != ENODATA) {
            return std::nullopt;  // the rights are not known
        }
        // Another attribute that cannot be read (user ones need read
        // permission) grants nothing; one removed meanwhile is not there.
    }
    return attributes;
}

std::optional<mode_t> mode_without_acl(std::span<const std::uint8_t> acl, mode_t mode) {
    const auto entries = acl_entries(acl);
    if (!entries) return std::nullopt;
    std::optional<mode_t> group_object, other, mask;
    // What all the named users, and all the named entries, are given at most.
    std::optional<mode_t> named_users, named_any;
    auto narrow = [](std::optional<mode_t>& named, mode_t rights) {
        named = named.value_or(kRightsBits) & rights;
    };
    for (const AclEntry& entry : *entries) {
        const auto rights = static_cast<mode_t>(entry.rights & kRightsBits);
        switch (entry.tag) {
            case kUserObject:
                break;  // the owner's bits are the mode's
            case kUser:
                narrow(named_users, rights);
                narrow(named_any, rights);
                break;
            case kGroup:
                narrow(named_any, rights);
                break;
            case kGroupObject:
                group_object = rights;
                break;
            case kMask:
                mask = rights;
                break;
            case kOther:
                other = rights;
                break;
            default:
                return std::nullopt;
        }
    }
    if (!group_object || !other) return std::nullopt;
    // The mask limits every entry but the owner's and the others'.
    const mode_t limit = mask.value_or(kRightsBits);
    auto at_most = [&](const std::optional<mode_t>& named) { return named ? *named & limit : kRightsBits; };
    const mode_t group = *group_object & limit & at_most(named_users);
    const mode_t others = *other & at_most(named_any);
    return (mode & kOwnerBits) | (group << kGroupShift) | others;
}

mode_t narrowest_mode(const std::optional<std::vector<ExtendedAttribute>>& attributes, mode_t mode) {
    if (!attributes) return mode & kOwnerBits;
    for (const ExtendedAttribute& attribute : *attributes) {
        if (attribute.name != kAclName) continue;
        return mode_without_acl(bytes_of(attribute.value), mode).value_or(mode & kOwnerBits);
    }
    return mode;
}

void take_rights_from_group(std::vector<ExtendedAttribute>& attributes) {
    for (auto at = attributes.begin(); at != attributes.end(); ++at) {
        if (at->name != kAclName) continue;
        auto entries = acl_entries(bytes_of(at->value));
        if (!entries) {
            attributes.erase(at);
            return;
        }
        for (AclEntry& entry : *entries)
            if (entry.tag == kGroupObject) entry.rights = 0;
        at->value = acl_attribute(*entries);
        return;
    }
}

int drop_inherited_acl(int fd) {
    if (::fremovexattr(fd, kAclName) == 0 || errno == ENODATA || errno == ENOTSUP) return 0;
    return errno;
}

void copy_attributes(int fd, const std::vector<ExtendedAttribute>& attributes) {
    // A refusal is let go, as said of this function: it leaves no one more rights.
    for (const ExtendedAttribute& attribute : attributes)
        (void)::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0);
}

}  // namespace quarre::posix
