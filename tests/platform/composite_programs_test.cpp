// Both programs against a composite touch controller whose touch screen streams every
// 8 ms, under umockdev: they see the same as with a single-collection controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/platform/composite_testbed.h"
#include "tests/platform/node_filter.h"
#include "tests/updater/flashwick_fixture.h"
#include "ui/dialog/recording_view.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::test {
namespace {

struct UtilitySeen {
    std::vector<std::string> titles;
    std::vector<ui::RecordedMessage> messages;
    std::vector<Bytes> frames;  // as the device received them

    bool operator==(const UtilitySeen&) const = default;
};

// Connect, then Save once the touch screen (if any) has filled the kernel's queue twice.
UtilitySeen ConnectThenSave(const std::string& node, FakeHidraw& device, const TouchStream* stream = nullptr) {
    NodePlatform platform(node);
    ui::RecordingView view;
    utility::CRID_Edezove_DezereDlg dialog(view, platform);
    dialog.OnInitDialog();
    dialog.Connect();
    if (stream) stream->OverflowAQueue();
    dialog.OnClicked(utility::id::Save);
    return {view.titles, view.messages, device.Received()};
}

TEST(CompositePrograms, UtilityConnectAndSaveAsWithASingleCollection) {
    CompositeTestbed& bed = Composite();
    const UtilitySeen single = ConnectThenSave("/dev/hidraw0", bed.single);
    UtilitySeen composite;
    {
        TouchStream stream(bed.touch);
        composite = ConnectThenSave("/dev/hidraw1", bed.touch, &stream);
    }
    // The frames of Connect and Save, the touch title and Save's success.
    EXPECT_FALSE(single.frames.empty());
    EXPECT_NE(std::find(single.messages.begin(), single.messages.end(),
                        ui::RecordedMessage{"Save Successed  :)", "Save Successed  :)"}),
              single.messages.end());
    EXPECT_EQ(composite, single);
}

struct FlashwickSeen {
    std::string title;
    std::uint16_t capTouchCount;
    bool connect, download, erase, restore;

    bool operator==(const FlashwickSeen&) const = default;
};

// Start-up and a watch tick.
FlashwickSeen WatchTicks(const std::string& node) {
    NodePlatform platform(node);
    updater::RecordingUpdaterView view;
    view.SetComboItems(updater::id::Port, updater::test::kPortItems);
    view.SetComboItems(updater::id::Baudrate, updater::test::kBaudItems);
    updater::test::FakeOperations operations;
    updater::CUSB_DOZ_ARDlg dialog(view, platform, operations, "/nonexistent/rovaruzo.ini");
    dialog.OnInitDialog();
    dialog.OnTimer(updater::kWatchTimer);
    return {view.Title(), dialog.State().census.capTouchCount,
            view.IsControlEnabled(updater::id::Connect), view.IsControlEnabled(updater::id::Download),
            view.IsControlEnabled(updater::id::Erase), view.IsControlEnabled(updater::id::Default)};
}

TEST(CompositePrograms, FlashwickWatchClassifiesAsASingleCollection) {
    Composite();
    const FlashwickSeen single = WatchTicks("/dev/hidraw0");
    EXPECT_EQ(single.capTouchCount, 1);
    for (const char* node : {"/dev/hidraw1", "/dev/hidraw2"}) {
        TouchStream stream(Composite().touch);
        EXPECT_EQ(WatchTicks(node), single) << node;
    }
}

}  // namespace
}  // namespace orv::test
