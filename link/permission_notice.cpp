#include "link/permission_notice.h"

#include <algorithm>
#include <cctype>

#include "link/hid_finder.h"

namespace orv {

const char* const kPermissionNoticeText =
    "An Orvane device is attached, but this user may not open it.\n\n"
    "The udev rule 70-orvane.rules gives the user at the seat access to the Orvane devices. "
    "The package installs it as /usr/lib/udev/rules.d/70-orvane.rules; from the source tree, "
    "copy packaging/70-orvane.rules to /etc/udev/rules.d/.\n\n"
    "Then reload the rules and apply them to the devices already plugged in:\n"
    "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw";

namespace {

// The identities packaging/70-orvane.rules grants, as instance prefixes.
constexpr std::string_view kFamilyVendors[] = {
    "USB\\VID_2965", "USB\\VID_126C", "USB\\VID_1AAD", "USB\\VID_8342", "USB\\VID_1FF7",
};
constexpr std::string_view kFamilyIdentities[] = {
    "USB\\VID_8765&PID_4321", "USB\\VID_1234&PID_5678", "USB\\VID_05AC&PID_F8FF", "USB\\VID_05AC&PID_F6FF",
};

// Download mode: vendor ids 0xDF50 to 0xDF59 except 0xDF55.
bool DownloadVendor(std::string_view id) {
    return PrefixEquals(id, 11, "USB\\VID_DF5") && id.size() > 11 && id[11] >= '0' && id[11] <= '9' &&
           id[11] != '5';
}

}  // namespace

bool FamilyInstance(std::string_view id) {
    if (id.size() >= 21 && id.substr(12, 9) == "&PID_8888") return false;
    for (std::string_view vendor : kFamilyVendors)
        if (PrefixEquals(id, vendor.size(), vendor)) return true;
    for (std::string_view identity : kFamilyIdentities)
        if (PrefixEquals(id, identity.size(), identity)) return true;
    return DownloadVendor(id);
}

PermissionNotice::PermissionNotice(platform::DeviceInstances& instances_,
                                   std::function<void(const std::string&)> tell_)
    : instances(instances_), tell(std::move(tell_)) {}

void PermissionNotice::AfterSearches(bool taken, bool denied) {
    if (told || taken || !denied) return;
    const auto entries = instances.list();
    if (!entries) return;
    const bool familyPresent = std::any_of(entries->begin(), entries->end(), [](const auto& entry) {
        std::string upper = entry.id;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return entry.readable && FamilyInstance(upper);
    });
    if (!familyPresent) return;
    told = true;
    tell(kPermissionNoticeText);
}

}  // namespace orv
