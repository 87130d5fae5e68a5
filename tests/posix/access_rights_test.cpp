// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The permission bits a copy gets when the old file's ACL cannot come with
// it, read from the ACL attribute's bytes: little-endian whatever the machine.
#include "platform/posix/access_rights.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "support/acl_bytes.h"
#include "support/test_names.h"

namespace quarre::posix {
namespace {

using Entry = AclEntry;
constexpr auto UserObject = AclUserObject;
constexpr auto User = AclUser;
constexpr auto GroupObject = AclGroupObject;
constexpr auto Group = AclGroup;
constexpr auto Mask = AclMask;
constexpr auto Other = AclOther;

struct AclCase {
    const char* name;
    std::vector<std::uint8_t> acl;
    mode_t mode;                 // as stat shows it: the group bits are the mask
    std::optional<mode_t> bits;  // without the ACL
};

void PrintTo(const AclCase& c, std::ostream* out) { *out << c.name; }

// Modes are compared as text so that a failed check prints 0640 and not 416, and a refused ACL
// prints as none.
std::string octal(std::optional<mode_t> mode) {
    if (!mode) return "none";
    std::ostringstream text;
    text << '0' << std::oct << *mode;
    return text.str();
}

class ModeWithoutAcl : public ::testing::TestWithParam<AclCase> {};

TEST_P(ModeWithoutAcl, GivesNobodyMoreThanTheAcl) {
    const AclCase& c = GetParam();
    EXPECT_EQ(octal(mode_without_acl(c.acl, c.mode)), octal(c.bits));
}

constexpr std::uint32_t kNobody = 65534;

// The group keeps its own entry cut by the mask and by named users; the others are also cut by
// named groups. In named_user_limited_by_the_mask the user's 7 under mask 5 is 5, so the others' 7
// becomes 5 and 0757 gives 0755.
INSTANTIATE_TEST_SUITE_P(
    Acls, ModeWithoutAcl,
    ::testing::Values(
        // 640 with u:nobody:rw: the mask, rw, shows as the group bits.
        AclCase{"named_user_widens_the_mask",
                acl_bytes({{UserObject, 6}, {User, 6, kNobody}, {GroupObject, 4}, {Mask, 6}, {Other, 0}}),
                0660, 0640},
        AclCase{"mask_narrower_than_the_group_entry",
                acl_bytes({{UserObject, 6}, {User, 4, kNobody}, {GroupObject, 6}, {Mask, 4}, {Other, 4}}),
                0644, 0644},
        AclCase{"no_mask", acl_bytes({{UserObject, 7}, {GroupObject, 5}, {Other, 1}}), 0751, 0751},
        // A named user or group kept out would otherwise get the group's or
        // the others' rights.
        AclCase{"named_user_kept_out",
                acl_bytes({{UserObject, 6}, {User, 0, 1000}, {GroupObject, 6}, {Mask, 6}, {Other, 4}}), 0664,
                0600},
        AclCase{"named_group_kept_out",
                acl_bytes({{UserObject, 6}, {GroupObject, 6}, {Group, 0, 100}, {Mask, 6}, {Other, 4}}), 0664,
                0660},
        AclCase{"named_user_limited_by_the_mask",
                acl_bytes({{UserObject, 7}, {User, 7, 1000}, {GroupObject, 7}, {Mask, 5}, {Other, 7}}), 0757,
                0755},
        AclCase{"owner_bits_are_the_modes", acl_bytes({{UserObject, 0}, {GroupObject, 4}, {Other, 4}}), 0644,
                0644},
        AclCase{"version_one", acl_bytes({{UserObject, 6}, {GroupObject, 4}, {Other, 4}}, 1), 0644,
                std::nullopt},
        AclCase{"version_in_big_endian_order",
                acl_bytes({{UserObject, 6}, {GroupObject, 4}, {Other, 4}}, 0x02000000), 0644, std::nullopt},
        AclCase{"unknown_tag", acl_bytes({{UserObject, 6}, {0x40, 4}, {GroupObject, 4}, {Other, 4}}), 0644,
                std::nullopt},
        AclCase{"no_other_entry", acl_bytes({{UserObject, 6}, {GroupObject, 4}}), 0644, std::nullopt},
        AclCase{"no_group_entry", acl_bytes({{UserObject, 6}, {Other, 4}}), 0644, std::nullopt},
        AclCase{"cut_entry",
                [] {
                    auto bytes = acl_bytes({{UserObject, 6}, {GroupObject, 4}, {Other, 4}});
                    // Three entries make 4 + 3 * 8 = 28 bytes; without the last one the final
                    // entry has only seven.
                    bytes.pop_back();
                    return bytes;
                }(),
                0644, std::nullopt},
        AclCase{"empty", {}, 0644, std::nullopt}),
    named_by(&AclCase::name));

// With the attributes unknown, or an ACL that cannot be read, only the owner's bits stay: 0664
// gives 0600. A list that was read and holds no ACL leaves the mode as it is.
TEST(NarrowestMode, UnknownAttributesLeaveTheOwnerAlone) {
    EXPECT_EQ(octal(narrowest_mode(std::nullopt, 0664)), "0600");
    EXPECT_EQ(octal(narrowest_mode(std::vector<ExtendedAttribute>{{"user.x", {'1'}}}, 0664)), "0664");
    const auto acl =
        acl_bytes({{UserObject, 6}, {User, 6, kNobody}, {GroupObject, 4}, {Mask, 6}, {Other, 0}});
    EXPECT_EQ(
        octal(narrowest_mode(
            std::vector<ExtendedAttribute>{{"system.posix_acl_access", {acl.begin(), acl.end()}}}, 0660)),
        "0640");
    EXPECT_EQ(octal(narrowest_mode(std::vector<ExtendedAttribute>{{"system.posix_acl_access", {'x'}}}, 0660)),
              "0600");
}

// The group entry loses its rights and every other entry, named users and
// groups of any id among them, stays as it was; an ACL that cannot be read
// is left out, and the other attributes stay.
TEST(TakeRightsFromGroup, ClearsTheGroupEntryAlone) {
    auto acl_attribute = [](const std::vector<Entry>& entries) {
        const auto bytes = acl_bytes(entries);
        return ExtendedAttribute{"system.posix_acl_access", {bytes.begin(), bytes.end()}};
    };
    auto with_group = [](std::uint16_t rights) {
        return std::vector<Entry>{{UserObject, 6},  {User, 6, 1000}, {User, 4, 70000}, {GroupObject, rights},
                                  {Group, 4, 1000}, {Mask, 6},       {Other, 0}};
    };
    std::vector<ExtendedAttribute> attributes = {{"user.x", {'1'}}, acl_attribute(with_group(6))};
    take_rights_from_group(attributes);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].value, std::vector<char>{'1'});
    EXPECT_EQ(attributes[1].value, acl_attribute(with_group(0)).value);

    std::vector<ExtendedAttribute> unreadable = {{"user.x", {'1'}}, {"system.posix_acl_access", {'x'}}};
    take_rights_from_group(unreadable);
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].name, "user.x");
}

}  // namespace
}  // namespace quarre::posix
