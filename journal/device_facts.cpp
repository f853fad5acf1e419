#include "journal/device_facts.h"

#include <cctype>
#include <cstdio>

namespace orv::journal {

namespace {

std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

DeviceFacts FindDevice(platform::DeviceInstances& instances, std::string kind, std::uint16_t vendor,
                       std::optional<std::uint16_t> product) {
    DeviceFacts facts{std::move(kind), Hex4(vendor) + ":" + (product ? Hex4(*product) : "????"), ""};
    const auto list = instances.list();
    if (!list) return facts;
    // USB\VID_xxxx&PID_yyyy\instance
    for (const auto& entry : *list) {
        const std::string_view id = entry.id;
        if (id.size() < 21 || !SameNoCase(id.substr(0, 8), "USB\\VID_") || !SameNoCase(id.substr(8, 4), Hex4(vendor)) ||
            !SameNoCase(id.substr(12, 5), "&PID_"))
            continue;
        const std::string productText(id.substr(17, 4));
        if (product && !SameNoCase(productText, Hex4(*product))) continue;
        facts.vendorProduct = Hex4(vendor) + ":";
        for (char c : productText) facts.vendorProduct += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        facts.instanceId = entry.id;
        break;
    }
    return facts;
}

}  // namespace orv::journal
