/*
 * Decides once per run whether to show the udev permission notice. After a round of searches that
 * took nothing but met a node refused for permission, it lists the device instances. It tells only
 * if a readable instance belongs to the family.
 */
#include "link/permission_notice.h"

#include <algorithm>

#include "protocol/device_catalog.h"

namespace orv {

const char* const kPermissionNoticeText =
    "An Orvane device is attached, but this user may not open it.\n\n"
    "The udev rule 70-orvane.rules gives the user at the seat access to the Orvane devices. "
    "The package installs it as /usr/lib/udev/rules.d/70-orvane.rules; from the source tree, "
    "copy packaging/70-orvane.rules to /etc/udev/rules.d/.\n\n"
    "Then reload the rules and apply them to the devices already plugged in:\n"
    "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw";

bool FamilyInstance(std::string_view id) {
    const auto parsed = ParseInstanceId(id);
    return parsed && InFamily(parsed->id);
}

PermissionNotice::PermissionNotice(platform::DeviceInstances& instances_,
                                   std::function<void(const std::string&)> tell_)
    : instances(instances_), tell(std::move(tell_)) {}

void PermissionNotice::AfterSearches(bool taken, bool denied) {
    if (told || taken || !denied) return;
    const auto entries = instances.list();
    // An unavailable list returns without setting told, so a later round may still tell.
    if (!entries) return;
    const bool familyPresent = std::any_of(entries->begin(), entries->end(),
                                           [](const auto& entry) { return entry.readable && FamilyInstance(entry.id); });
    if (!familyPresent) return;
    // The flag is set before tell runs, so a reentrant call cannot show the notice twice.
    told = true;
    tell(kPermissionNoticeText);
}

}  // namespace orv
