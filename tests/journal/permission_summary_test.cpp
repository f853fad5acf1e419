// When a window finds nothing because a family device's node was refused for lack of
// permission, its notice carries the doctor's summary after the rule's explanation.
#include <gtest/gtest.h>

#include "link/permission_notice.h"
#include "platform/linux/termios_port.h"
#include "sim/inproc_platform.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"
#include "ui/dialog/recording_view.h"
#include "link/reply_wait.h"
#include "engine/flash/flash_operations.h"
#include "updater/shell/control_ids.h"
#include "updater/shell/recording_updater_view.h"
#include "updater/shell/updater_dialog.h"
#include "utility/shell/utility_dialog.h"

namespace orv::journal {
namespace {

constexpr const char* kSummary = "The station doctor (orvane doctor) found:\r\n\r\nFailure - udev rule: ...";

StationHooks WithSummary() {
    return {nullptr, {"test", kProgramVersion, "station"}, [] { return std::string(kSummary); }};
}

bool CarriesNoticeAndSummary(const std::string& text) {
    return text.find(kPermissionNoticeText) == 0 && text.find(kSummary) != std::string::npos;
}

TEST(PermissionSummary, OrvaneUtilityAddsTheDoctorsSummaryToItsNotice) {
    sim::InProcessPlatform platform;
    const auto touch = platform.bus.plug(std::make_unique<sim::TouchController>());
    platform.bus.setOpenRefused(touch, platform::OpenFailure::PermissionDenied);
    ui::RecordingView view;
    utility::CRID_Edezove_DezereDlg dialog(view, platform, utility::SystemCredentialSource(), WithSummary());
    dialog.OnInitDialog();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_TRUE(CarriesNoticeAndSummary(view.messages[0].text)) << view.messages[0].text;
}

class NoThreadMessages : public MessageSink {
public:
    void Show(const RomMessage&) override {}
};

TEST(PermissionSummary, FlashwickAddsTheDoctorsSummaryToItsNotice) {
    sim::InProcessPlatform platform;
    const auto device = platform.bus.plug(std::make_unique<sim::NormalDevice>());
    platform.bus.setOpenRefused(device, platform::OpenFailure::PermissionDenied);
    updater::RecordingUpdaterView view;
    view.SetComboItems(updater::id::Port, {"USB", "COM1"});
    platform::TermiosPorts ports;
    NoThreadMessages threadMessages;
    ConditionReplyWaiter waiter;
    engine::flash::FlashOperations operations(platform, ports, threadMessages, waiter);
    updater::CUSB_DOZ_ARDlg dialog(view, platform, operations, "/nonexistent/rovaruzo.ini", WithSummary());
    dialog.OnInitDialog();
    ASSERT_EQ(view.recorded.messages.size(), 1u);
    EXPECT_TRUE(CarriesNoticeAndSummary(view.recorded.messages[0].text)) << view.recorded.messages[0].text;
}

}  // namespace
}  // namespace orv::journal
