// orvane-station: the station window. `orvane-station [JOB]` opens the job file at the
// start; the shift logs in, arms the job, and every unit plugged in runs it.
#include <QApplication>
#include <QFile>
#include <QStringList>
#include <sys/prctl.h>

#include "cmdline/window_options.h"
#include "doctor/gather.h"
#include "journal/journal_location.h"
#include "platform/platform.h"
#include "protocol/ini_file.h"
#include "protocol/usb_settings.h"
#include "ui/qt/font_preload.h"
#include "ui/qt/station_window.h"

namespace {

constexpr const char* kProgramName = "orvane-station";

int Run(int argc, char** argv) {
    orv::ui::FontConfigPreload fonts;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kProgramName));
    // The platform the sockets are looked at on; each unit gets one of its own.
    const auto platform = orv::platform::makeSystemPlatform();
    const auto journal = orv::journal::OpenStationJournal(orv::journal::LocateJournal());
    fonts.Wait();
    orv::ui::StationWindow window(
        {orv::utility::SystemCredentialSource(),
         {journal.get(), {kProgramName, orv::journal::kProgramVersion, orv::journal::HostName()},
          orv::doctor::StationSummary},
         *platform,
         [] { return orv::platform::makeSystemPlatform(); },
         orv::ReadUsbSettings(orv::IniFile::Load(orv::kSettingsFileName).file)});
    // Qt took its own options out of the arguments: what is left after the program is the job.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) window.OpenJob(QFile::encodeName(arguments[1]).toStdString());
    window.show();
    return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (auto status = orv::cmdline::HandleWindowOptions(
            {kProgramName, "Orvane Station: runs a station job on every unit plugged into the station's USB sockets",
             "JOB, if given, is the station job file (*.orvjob) the window opens at the start."},
            argc, argv))
        return *status;
    // No core image may hold a typed password, wherever Qt keeps copies of it.
    prctl(PR_SET_DUMPABLE, 0);
    return Run(argc, argv);
}
