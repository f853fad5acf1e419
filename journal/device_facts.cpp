/*
 * Builds a DeviceFacts from the kind and the given ids, then takes the "vvvv:pppp" text and the
 * instance identifier from the first listed instance whose parsed ids match.
 */
#include "journal/device_facts.h"

#include <cstdio>

namespace orv::journal {

DeviceFacts FindDevice(platform::DeviceInstances& instances, DeviceKind kind, std::uint16_t vendor,
                       std::optional<std::uint16_t> product) {
    char unknownProduct[16];
    std::snprintf(unknownProduct, sizeof unknownProduct, "%04x:????", unsigned{vendor});
    DeviceFacts facts{std::string(KindName(kind)), product ? VendorProductText({vendor, *product}) : unknownProduct, ""};
    const auto list = instances.list();
    if (!list) return facts;
    for (const auto& entry : *list) {
        const auto parsed = ParseInstanceId(entry.id);
        if (!parsed || parsed->id.vendorId != vendor || (product && parsed->id.productId != *product)) continue;
        facts.vendorProduct = VendorProductText(parsed->id);
        facts.instanceId = entry.id;
        break;
    }
    return facts;
}

}  // namespace orv::journal
