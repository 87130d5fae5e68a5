// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The extended attributes a replacement takes over from the file it
// replaces: the POSIX ACL, which holds access rights, and the user's and the
// security module's attributes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarre::posix {

struct ExtendedAttribute {
    std::string name;
    std::vector<char> value;
};

// The attributes of the file at `path` (not followed if it is a link) that a
// replacement takes over; nullopt when they cannot be read, so that what
// rights the file gives is unknown.
[[nodiscard]] std::optional<std::vector<ExtendedAttribute>> attributes_to_copy(const std::string& path);

// The permission bits that give nobody more than `acl` (the bytes of a
// system.posix_acl_access attribute) gives on a file of mode `mode`, for a
// file without that ACL: the group bits its group entry as the mask limits
// it, and the group and other bits no wider than any named entry, whose
// users and groups fall into those classes then. nullopt when the bytes are
// no ACL.
[[nodiscard]] std::optional<mode_t> mode_without_acl(std::span<const std::uint8_t> acl, mode_t mode);

// The mode to give the replacement before its attributes are copied, so that
// it is never wider than the old file's rights, whether or not the ACL can
// then be copied: all but the owner's bits taken away when the attributes
// are unknown.
[[nodiscard]] mode_t narrowest_mode(const std::optional<std::vector<ExtendedAttribute>>& attributes,
                                    mode_t mode);

// Takes every right from the owning group in the ACL among `attributes`
// (its group entry), for a file whose group is no longer the old file's:
// the group it got instead is not to gain the old group's rights. An ACL
// that cannot be read is left out, and narrowest_mode gave the mode for it.
void take_rights_from_group(std::vector<ExtendedAttribute>& attributes);

// Removes the ACL that the file open as `fd` got from its directory's
// default ACL, so that its rights are its mode's alone; 0, or the errno of a
// removal that failed (none to remove is no failure).
[[nodiscard]] int drop_inherited_acl(int fd);

// Copies `attributes` to the file open as `fd`. An ACL refused leaves the
// mode that narrowest_mode gave; an attribute that grants no rights and is
// refused (a file system without user attributes, a security label the
// process may not set) changes nothing of who may do what, and is let go.
void copy_attributes(int fd, const std::vector<ExtendedAttribute>& attributes);

}  // namespace quarre::posix
