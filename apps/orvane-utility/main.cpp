// Orvane Utility: the application object runs the main dialog modally; when the
// dialog ends, the program ends.
#include <QApplication>
#include <sys/prctl.h>

#include "cmdline/window_options.h"
#include "doctor/gather.h"
#include "journal/journal_location.h"
#include "platform/platform.h"
#include "resources/embed/embedded_programs.h"
#include "ui/qt/font_preload.h"
#include "ui/qt/utility_window.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {

class CRID_Edezove_DezereApp {
public:
    int Run(int argc, char** argv) {
        ui::FontConfigPreload fonts;
        QApplication application(argc, argv);
        QApplication::setApplicationName(kProgramName);
        resources::EmbeddedPrograms embedded;
        auto platform = platform::makeSystemPlatform(embedded);
        fonts.Wait();
        ui::UtilityWindow window;
        const auto journal = journal::OpenStationJournal(journal::LocateJournal());
        CRID_Edezove_DezereDlg dialog(window, *platform, SystemCredentialSource(),
                                      {journal.get(), {kProgramName, journal::kProgramVersion, journal::HostName()},
                                       doctor::StationSummary});
        window.setEvents(&dialog);
        dialog.OnInitDialog();
        window.exec();
        return 0;
    }
};

}  // namespace orv::utility

int main(int argc, char** argv) {
    if (auto status = orv::cmdline::HandleWindowOptions(
            {"orvane-utility", "Orvane Utility: production and service tool for Orvane touch and LED strip controllers"},
            argc, argv))
        return *status;
    // No core image may hold a typed password, wherever Qt keeps copies of it; this also
    // keeps other processes of the same user from reading the program's memory.
    prctl(PR_SET_DUMPABLE, 0);
    orv::utility::CRID_Edezove_DezereApp app;
    return app.Run(argc, argv);
}
