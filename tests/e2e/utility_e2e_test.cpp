// Orvane Utility's window and dialog logic against orvane-devsim running as its own
// process, reached over the simulator link as the installed program reaches it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/sim_link.h"
#include "tests/support/devsim_process.h"
#include "ui/qt/utility_window.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

// Closes every message box the dialog opens and keeps its text and caption.
class MessageCloser {
public:
    // Polls every 10 ms, closing whatever message box is modal at that moment, including boxes
    // opened inside a click still in progress.
    MessageCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen.push_back(box->windowTitle().toStdString() + " | " + box->text().toStdString());
                box->button(QMessageBox::Ok)->click();
            }
        });
        timer.start(10);
    }
    std::vector<std::string> seen;

private:
    QTimer timer;
};

class UtilityEndToEnd : public ::testing::Test {
protected:
    // Unlike the Flashwick fixture, the window is never shown; the titles and controls are still
    // read from it.
    void Open(const std::vector<std::string>& devices) {
        ASSERT_TRUE(devsim.Start(devices));
        platform = platform::makeSimLinkPlatform(devsim.socketPath);
        // The dialog talks to the simulator only through the platform built over its socket.
        dialog = std::make_unique<CRID_Edezove_DezereDlg>(window, *platform);
        window.setEvents(dialog.get());
        dialog->OnInitDialog();
    }
    template <typename Widget>
    Widget* Control(int id) {
        return qobject_cast<Widget*>(window.control(id));
    }

    testing::DevsimProcess devsim;
    std::unique_ptr<platform::Platform> platform;
    ui::UtilityWindow window;
    std::unique_ptr<CRID_Edezove_DezereDlg> dialog;
    MessageCloser messages;
};

// The devices are handed to the simulator as written; the title is the exact text expected after
// start-up.
struct TitleCase {
    const char* name;
    std::vector<std::string> devices;
    const char* title;
};

class StartUpTitle : public UtilityEndToEnd, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(StartUpTitle, NamesTheControllerFound) {
    Open(GetParam().devices);
    EXPECT_EQ(window.windowTitle().toStdString(), GetParam().title);
    // A normal start-up must show no boxes.
    EXPECT_TRUE(messages.seen.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Devices, StartUpTitle,
    ::testing::Values(
        TitleCase{"TouchAndLed", {"touch", "led"}, "Orvane Utility V220618 :)  Touch Controller connected"},
        TitleCase{"OnlyLed", {"led"}, "Orvane Utility V220618 :)  LED Controller connected"},
        TitleCase{"SecondLedIdentity", {"led:vid=0x1234,pid=0x5678"},
                  "Orvane Utility V220618 :)  LED Controller connected"},
        TitleCase{"None", {}, "Orvane Utility V220618 :(  No device detected"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value saved to the controller is expected to replace whatever the edit holds when Connect
// reads the controller back.
TEST_F(UtilityEndToEnd, ASavedTouchParameterComesBackAtTheNextConnect) {
    Open({"touch"});
    auto* points = Control<QLineEdit>(id::UsbPoints);
    ASSERT_NE(points, nullptr);
    points->setText("42");  // the edit reports the change as it does for typing
    Control<QPushButton>(id::Save)->click();
    EXPECT_EQ(messages.seen, (std::vector<std::string>{"Save Successed  :) | Save Successed  :)"}));

    // The edit is changed after the save, so getting "42" back shows the value came from the
    // controller.
    points->setText("7");
    Control<QPushButton>(id::Connect)->click();
    EXPECT_EQ(points->text().toStdString(), "42");
}

TEST_F(UtilityEndToEnd, UnpluggedControllerFailsTheSaveAndConnectSaysNoDevice) {
    Open({"touch"});
    // The simulator's control reply contains "ok" when device 0 has been unplugged.
    ASSERT_NE(devsim.Control("unplug 0").find("ok"), std::string::npos);
    Control<QPushButton>(id::Save)->click();
    EXPECT_EQ(messages.seen,
              (std::vector<std::string>{"Save Failed  :( | Save Failed  :(  \nPlease Connect Device First~"}));
    // The failed save leaves the title unchanged; only Connect looks for the controller again.
    EXPECT_EQ(window.windowTitle().toStdString(), "Orvane Utility V220618 :)  Touch Controller connected");
    Control<QPushButton>(id::Connect)->click();
    EXPECT_EQ(window.windowTitle().toStdString(), "Orvane Utility V220618 :(  No device detected");
}

TEST_F(UtilityEndToEnd, ControllerRefusingTheSaveShowsNothing) {
    Open({"led"});
    // After this simulator command the LED controller refuses the save, and the dialog is expected
    // to show no box at all.
    ASSERT_NE(devsim.Control("status 0 0").find("ok"), std::string::npos);
    Control<QPushButton>(id::Save)->click();
    EXPECT_TRUE(messages.seen.empty());
}

TEST_F(UtilityEndToEnd, SilentControllerEndsConnectWithItsMessage) {
    Open({"touch"});
    // Device 0 stops answering; boxes from Open are cleared so only the one from Connect is
    // compared.
    devsim.Control("silent 0");
    messages.seen.clear();
    Control<QPushButton>(id::Connect)->click();
    EXPECT_EQ(messages.seen,
              (std::vector<std::string>{"Operate Failed  :( | Please Connect Device First~"}));
}

}  // namespace
}  // namespace orv::utility

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The tests need no screen; the test listing at build time runs without one too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any fixture creates the window, so it is made before the
    // tests run.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
