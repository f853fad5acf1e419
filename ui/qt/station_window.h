// The station's window (orvane-station): the shift's login, the job opened and armed,
// a tile for each slot showing its unit's run, and the shift's counters. The units run
// in station::StationRun, each on a thread of its own; their events are posted to this
// window's thread. The window only shows them: every frame, step, journal entry and
// operator text is the station run's.
#pragma once

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "access/credential_source.h"
#include "engine/station/job.h"
#include "journal/operation_journal.h"
#include "platform/platform.h"
#include "protocol/usb_settings.h"
#include "station/shift_tally.h"
#include "station/station_run.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orv::ui {

class StationTile;

// What the station's window works with: where the credential table is, the journal
// hooks its units journal through, the bus it looks at for units, each unit's own
// platform, and the settings file.
struct StationWindowSetup {
    utility::CredentialSource credentials;
    journal::StationHooks hooks;
    platform::Platform& bus;
    std::function<std::unique_ptr<platform::Platform>()> platformOfUnit;
    UsbSettings settings;
};

class StationWindow : public QWidget {
    Q_OBJECT
public:
    explicit StationWindow(StationWindowSetup setup, QWidget* parent = nullptr);
    ~StationWindow() override;

    // Opens a job file (the Open job chooser's, or the command line's): its name and
    // steps shown and its slots' tiles laid out, or the refusal. Not while armed.
    void OpenJob(const std::filesystem::path& file);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class PostedEvents;
    struct Shift {
        station::StationLogin login;
        station::ShiftTally tally;
    };

    void LogIn();
    void EndShift();
    void ChooseJob();
    void Arm();
    void Disarm();
    // The sockets are listed on a thread of their own while armed, as a listing waits
    // for every device's answers; the units are started on this window's thread.
    void WatchSockets();
    void Look(const station::SocketView& view);

    // The units' events, on this window's thread.
    void UnitPlugged(const station::PlacedUnit& unit);
    void UnitEnded(const station::PlacedUnit& unit, const station::UnitEnd& end);
    void UnitGone(const std::string& slot);

    StationTile* TileFor(const std::string& slot);
    void LayOutTiles();  // the job's slots, in its order
    void Note(const QString& line);
    void ShowRefusal(const QString& text);
    void ShowState();
    void ShowCounters();

    StationWindowSetup setup;
    std::optional<Shift> shift;
    std::optional<engine::station::Job> job;
    std::size_t armedSteps = 0;          // of the job the run was armed with
    bool tableProblemTold = false;       // an unusable credential table is told once

    QLineEdit* customerEdit;
    QLineEdit* staffEdit;
    QLineEdit* passwordEdit;
    QPushButton* loginButton;
    QPushButton* endShiftButton;
    QLabel* operatorLabel;
    QPushButton* openButton;
    QLabel* jobLabel;
    QLabel* stepsLabel;
    QPushButton* armButton;
    QPushButton* disarmButton;
    QLabel* armedLabel;
    QLabel* refusalLabel;
    QGridLayout* tileGrid;
    std::map<std::string, StationTile*> tiles;  // by slot
    QLabel* passedLabel;
    QLabel* failedLabel;
    QLabel* rateLabel;
    QLabel* yieldLabel;
    QPlainTextEdit* messages;
    QTimer counterTimer;  // units per hour moves with the clock

    std::unique_ptr<PostedEvents> events;
    std::atomic<bool> cancel{false};
    std::unique_ptr<station::StationRun> run;  // last: its units end before the rest goes
    std::jthread socketWatch;  // while armed; stopped before the run ends, goes first
};

}  // namespace orv::ui
