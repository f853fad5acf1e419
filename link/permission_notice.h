// PermissionNotice: tells the operator, once per run, that a device of the Orvane
// family is attached but this user may not open its hidraw node, and which udev rule
// gives the access. It changes nothing else: the device still counts as not taken.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/instances.h"

namespace orv {

// The notice, naming the rule, where it is installed and how to apply it.
extern const char* const kPermissionNoticeText;

// True for the instance identifier (any letter case) of a device the udev rule covers.
bool FamilyInstance(std::string_view instanceId);

class PermissionNotice {
public:
    PermissionNotice(platform::DeviceInstances& instances, std::function<void(const std::string&)> tell);

    // After a round of searches: taken when a search took a device, denied when a node
    // was refused for lack of permission (HidFinder::TakePermissionDenied). Tells once
    // per run when nothing was taken, a node was refused and a family device is present.
    void AfterSearches(bool taken, bool denied);

private:
    platform::DeviceInstances& instances;
    std::function<void(const std::string&)> tell;
    bool told = false;
};

}  // namespace orv
