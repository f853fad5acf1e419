/*
 * Finds the controller an Orvane Utility operation uses, folds a failed Connect read into a later
 * operation's result, and maps controller kinds to the catalog's.
 */
#include "engine/utility/connect.h"

#include "protocol/command_frame.h"

namespace orv::engine {

namespace {

struct Known {
    UsbId id;
    std::uint8_t kind;
};

// In the order Connect searches.
constexpr Known kKnown[] = {
    {kCapTouchId, utility::kTouchController},
    {kCapTouchSecondId, utility::kTouchController},
    {kLedStripId, utility::kLedController},
    {kLedStripSecondId, utility::kLedController},
};

}  // namespace

FoundController FindUtilityController(HidFinder& finder) {
    FoundController found;
    // Tries kKnown in order; the first id the finder takes wins and the search stops.
    for (const Known& known : kKnown) {
        if (!finder.FindController(known.id.vendorId, known.id.productId)) continue;
        const bool touch = known.kind == utility::kTouchController;
        // A touch controller sends and replies on one address; an LED controller replies on its
        // own reply address.
        found = {true, known.kind, touch ? utility::kTouchAddress : utility::kLedAddress,
                 touch ? utility::kTouchAddress : utility::kLedReplyAddress, {known.id.vendorId, known.id.productId}};
        break;
    }
    // Read whether or not a controller was found.
    found.permissionDenied = finder.TakePermissionDenied();
    return found;
}

Result AfterConnect(const Result& connect, Result operation) {
    const bool readFailed = connect.verdict != Verdict::Success && connect.verdict != Verdict::NoDevice;
    // A successful or cancelled operation keeps its own verdict and step.
    if (readFailed && !operation.Succeeded() && operation.verdict != Verdict::Cancelled) {
        operation.verdict = connect.verdict;
        operation.step = "connect";
    }
    return operation;
}

DeviceKind CatalogKind(std::uint8_t kind) {
    return kind == utility::kLedController ? DeviceKind::LedStrip : DeviceKind::CapTouch;
}

}  // namespace orv::engine
