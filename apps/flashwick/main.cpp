// Flashwick: the application object runs the main dialog modally; when the dialog
// ends, the program ends.
#include <QApplication>

#include "cmdline/window_options.h"
#include "doctor/gather.h"
#include "journal/journal_location.h"
#include "platform/platform.h"
#include "ui/qt/flashwick_window.h"
#include "ui/qt/font_preload.h"
#include "ui/qt/posted_message_sink.h"
#include "ui/qt/qt_reply_waiter.h"
#include "updater/shell/updater_dialog.h"

namespace orv::updater {

// CUSB_DOZ_ARApp holds only Run; the whole program lives in that one call's stack, so each object
// below is destroyed in reverse order after the window closes.
class CUSB_DOZ_ARApp {
public:
    // Builds in dependency order: platform, ports, message sink and reply waiter exist before the
    // flash operations that take them. The window's events point at the dialog before OnInitDialog
    // runs. The result is 0 whatever exec does.
    int Run(int argc, char** argv) {
        ui::FontConfigPreload fonts;
        QApplication application(argc, argv);
        QApplication::setApplicationName(kProgramName);
        auto platform = platform::makeSystemPlatform();
        const auto ports = platform::makeSystemSerialPorts();
        // The preload started before QApplication is waited on only here, after the platform and
        // ports are made, and before any window is built.
        fonts.Wait();
        ui::FlashwickWindow window;
        ui::PostedMessageSink receiveThreadMessages(window);
        ui::QtReplyWaiter waiter(window);
        engine::flash::FlashOperations operations(*platform, *ports, receiveThreadMessages, waiter);
        const auto journal = journal::OpenStationJournal(journal::LocateJournal());
        CUSB_DOZ_ARDlg dialog(window, *platform, operations, kSettingsFileName,
                              {journal.get(), {kProgramName, journal::kProgramVersion, journal::HostName()},
                               doctor::StationSummary});
        window.setEvents(&dialog);
        dialog.OnInitDialog();
        window.exec();
        return 0;
    }
};

}  // namespace orv::updater

int main(int argc, char** argv) {
    // A status means the command line was already answered, so the program ends with it and opens
    // no window.
    if (auto status = orv::cmdline::HandleWindowOptions(
            {"flashwick", "Flashwick: writes firmware into Orvane devices over USB or a serial port"}, argc, argv))
        return *status;
    orv::updater::CUSB_DOZ_ARApp app;
    return app.Run(argc, argv);
}
