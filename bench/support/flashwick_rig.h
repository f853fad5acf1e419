// Flashwick as apps/flashwick/main.cpp wires it (the Qt window, the dialog logic and
// the operations) on a given platform, driven the way an operator drives it: Browse
// to a firmware file, choose the port, press Download. The window is the real one
// with one tap: the time of every progress step, which follows each acknowledged
// data package.
#pragma once

#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bare_client.h"
#include "platform/linux/termios_port.h"
#include "platform/platform.h"
#include "ui/qt/flashwick_window.h"
#include "ui/qt/posted_message_sink.h"
#include "ui/qt/qt_reply_waiter.h"
#include "engine/flash/flash_operations.h"
#include "updater/shell/updater_dialog.h"

namespace orv::bench {

// The bytes of the firmware file every download benchmark writes: 100 KB.
inline constexpr std::uint32_t kImageBytes = 100000;
// Writes a raw firmware file of kImageBytes into dir; returns its path.
std::string WriteFirmwareFile(const std::string& dir);

class TimedFlashwickWindow : public ui::FlashwickWindow {
public:
    void SetProgressPosition(int id, int position) override;
    std::vector<Instant> steps;  // one per position > 0
};

struct DownloadRun {
    std::vector<Instant> steps;  // each data package's progress step
    double worstWindowDelayMs = 0;  // longest wait of an event posted every 10 ms
    std::vector<std::string> boxes;  // message boxes seen during the download
};

class FlashwickRig {
public:
    // settingsPath: rovaruzo.ini for the dialog and the operations (COM_PORTS).
    FlashwickRig(platform::Platform& platform, const std::string& settingsPath);
    ~FlashwickRig();

    // OnInitDialog and the window shown, as at start-up.
    void Start();
    // Browse and the file chooser answered with file.
    void Browse(const std::string& file);
    // Picks COMn in the port list.
    void ChoosePort(int com);
    // Lets the window run (watch ticks included) until Download is enabled.
    bool WaitForDownloadEnabled(int milliseconds = 3000);
    // Presses Download; returns when the operation ended (the boxes closed as they came).
    DownloadRun Download();

    TimedFlashwickWindow window;
    std::unique_ptr<updater::CUSB_DOZ_ARDlg> dialog;

private:
    void CloseModals();

    platform::TermiosPorts ports;
    ui::PostedMessageSink receiveThreadMessages{window};
    ui::QtReplyWaiter waiter{window};
    std::unique_ptr<engine::flash::FlashOperations> operations;
    QTimer operatorHand;
    std::string chosenFile;
    std::vector<std::string> boxes;
};

}  // namespace orv::bench
