// Flashwick's window, dialog logic and operations against orvane-devsim running as
// its own process, as a new operator would use them: a Device in normal mode,
// Connect, Browse, Download; the device's flash is rebuilt from the simulator's trace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/termios_port.h"
#include "platform/sim/sim_link.h"
#include "sim/models/updater_devices.h"
#include "tests/support/devsim_process.h"
#include "tests/support/devsim_trace.h"
#include "ui/qt/flashwick_window.h"
#include "ui/qt/posted_message_sink.h"
#include "ui/qt/qt_reply_waiter.h"
#include "engine/flash/flash_operations.h"
#include "updater/shell/control_ids.h"
#include "updater/shell/updater_dialog.h"

namespace orv::updater {
namespace {

using testing::SentTo;

// Plays the operator at the modal windows: closes every message box (keeping caption
// and text) and answers the file chooser with `file`.
class ModalOperator {
public:
    // A QTimer polls every 10 ms; its ticks also run inside the event loops of open modal windows,
    // which is how boxes get answered while a click is still running.
    ModalOperator() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Only the active modal widget is handled, one per tick.
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // Records "caption | text" before closing, so tests can compare the boxes in the
                // order they appeared.
                seen.push_back(box->windowTitle().toStdString() + " | " + box->text().toStdString());
                box->button(QMessageBox::Ok)->click();
            } else if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
                chooser->selectFile(QString::fromStdString(file));
                // Picks the prepared file and accepts, as pressing Open would; `file` must be set
                // before Browse is clicked.
                QMetaObject::invokeMethod(chooser, "accept");
            }
        });
        timer.start(10);
    }
    std::vector<std::string> seen;
    std::string file;

private:
    QTimer timer;
};


class FlashwickEndToEnd : public ::testing::Test {
protected:
    // prepareSettings: makes the settings file before start-up reads it.
    void Open(const std::vector<std::string>& devices,
              const std::function<void(const std::string&)>& prepareSettings = {}) {
        // Starts the simulator with the listed devices; the assertion ends Open early if it fails.
        ASSERT_TRUE(devsim.Start(devices));
        // The settings file is prepared before the dialog is constructed and initialised, so
        // start-up sees it.
        if (prepareSettings) prepareSettings(devsim.dir + "/rovaruzo.ini");
        platform = platform::makeSimLinkPlatform(devsim.socketPath);
        // The operations use the serial ports, the window-backed message sink and the reply
        // waiter.
        operations = std::make_unique<engine::flash::FlashOperations>(*platform, ports, receiveThreadMessages, waiter);
        dialog = std::make_unique<CUSB_DOZ_ARDlg>(window, *platform, *operations, devsim.dir + "/rovaruzo.ini");
        // Events are routed to the dialog before OnInitDialog, so whatever it triggers reaches it.
        window.setEvents(dialog.get());
        dialog->OnInitDialog();
        window.show();
    }
    QPushButton* Button(int id) { return qobject_cast<QPushButton*>(window.control(id)); }
    std::string Title() const { return window.windowTitle().toStdString(); }
    // Lets the window run (watch ticks included) until the condition holds.
    bool RunUntil(const std::function<bool()>& holds, int milliseconds = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!holds() && clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return holds();
    }

    testing::DevsimProcess devsim;
    std::unique_ptr<platform::Platform> platform;
    platform::TermiosPorts ports;
    // The window is declared before the sink and waiter that take it by reference, and is
    // destroyed after the dialog and operations that use it.
    ui::FlashwickWindow window;
    ui::PostedMessageSink receiveThreadMessages{window};
    ui::QtReplyWaiter waiter{window};
    std::unique_ptr<engine::flash::FlashOperations> operations;
    std::unique_ptr<CUSB_DOZ_ARDlg> dialog;
    // Declared last, so the polling timer is the first thing destroyed.
    ModalOperator modal;
};

TEST_F(FlashwickEndToEnd, ConnectBrowseDownloadWritesTheImageIntoTheDevice) {
    Open({"device"});
    EXPECT_EQ(Title(), ":) The Device is connected...");
    // Download stays disabled until a firmware file has been chosen.
    EXPECT_FALSE(Button(id::Download)->isEnabled());

    Button(id::Connect)->click();
    ASSERT_TRUE(RunUntil([&] { return Title().find("download device is connected") != std::string::npos; }))
        << Title();

    std::vector<std::uint8_t> image(20000);
    // The pattern i*13 + i/251 keeps neighbouring pages different, for example i = 251 gives 3264,
    // stored as 192, so a misplaced page would not match.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
    modal.file = devsim.dir + "/firmware.rom";
    std::ofstream(modal.file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // The file chooser opens inside this click and ModalOperator answers it with `modal.file`.
    Button(id::Browse)->click();
    ASSERT_TRUE(RunUntil([&] { return Button(id::Download)->isEnabled(); })) << Title();

    // Clears the boxes from earlier steps, so only the download's boxes are compared.
    modal.seen.clear();
    Button(id::Download)->click();
    EXPECT_EQ(modal.seen, (std::vector<std::string>{":) | Download completed......"}));
    EXPECT_FALSE(window.control(id::Progress)->isVisible());
    EXPECT_TRUE(Button(id::Browse)->isEnabled());

    // Device 0 restarted as a download device; what it took rebuilds its flash.
    sim::DownloadDevice replay;
    // Replays every report the trace shows sent to device 0 into a fresh download device,
    // rebuilding the flash the real one received.
    for (const sim::Report& report : SentTo(devsim.tracePath, 0)) replay.onOutputReport(report);
    EXPECT_TRUE(replay.Stopped());
    // Only the image's 20,000 bytes are compared, against the start of the rebuilt flash.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), replay.Flash().begin()));
    EXPECT_NE(devsim.Control("list").find("DF50:DF50"), std::string::npos);
}

// A settings file that would block the start or be read without end: the window
// still comes, with the defaults, after one box that says so.
struct BlockingSettings {
    const char* name;
    std::function<void(const std::string&)> make;
};

// Reuses the end-to-end fixture with one settings file per parameter.
class FlashwickBlockingSettings : public FlashwickEndToEnd, public ::testing::WithParamInterface<BlockingSettings> {};

TEST_P(FlashwickBlockingSettings, WindowComesWithTheDefaults) {
    Open({"device"}, GetParam().make);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(Title(), ":) The Device is connected...");
    ASSERT_EQ(modal.seen.size(), 1u);
    // rfind with position 0 tests only whether the text starts with that prefix.
    EXPECT_EQ(modal.seen[0].rfind("Error | The settings file ", 0), 0u) << modal.seen[0];
    EXPECT_TRUE(Button(id::Connect)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Files, FlashwickBlockingSettings,
    ::testing::Values(BlockingSettings{"Fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
                      BlockingSettings{"DevZero",
                                       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
                      BlockingSettings{"Sparse300MB",
                                       [](const std::string& path) {
                                           // A short valid start, then resize_file extends the
                                           // file to 300 × 1024 × 1024 = 314,572,800 bytes, the
                                           // rest zeros.
                                           std::ofstream(path) << "[USB_VID_PID]\nUSB_VID=0x1234\n";
                                           std::filesystem::resize_file(path, 300u * 1024 * 1024);
                                       }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::updater

// InitGoogleTest runs first and removes gtest's own flags before QApplication sees the arguments.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Defaults to the offscreen platform only when QT_QPA_PLATFORM is unset, so a caller can still
    // choose a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any fixture constructs a widget, so it is created before
    // the tests run.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
