// One slot of the station window: the unit in it (kind and instance), the step it is
// in, the transfer's progress with its rate, and its state in large letters with the
// failing step's text. For assistive technologies the tile is "Slot A1", and its
// description is its state: "EMPTY", "RUNNING 2/4 flash 45%", "PASS", "FAIL: <text>".
#pragma once

#include <QFrame>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "engine/result.h"
#include "engine/station/present_devices.h"
#include "station/station_run.h"

class QLabel;
class QProgressBar;

namespace orv::ui {

class StationTile : public QFrame {
    Q_OBJECT
public:
    enum class State { Empty, Running, Pass, Fail };
    using Clock = std::chrono::steady_clock;

    explicit StationTile(const QString& slot, QWidget* parent = nullptr);

    void Plugged(const engine::station::PresentDevice& device);
    // index from 0, of total steps; name as the job file writes it ("flash").
    void StepStarted(std::size_t index, std::size_t total, const std::string& name);
    // done of total packages at the moment at; total 0 hides the bar.
    void Progress(int done, int total, Clock::time_point at);
    // What the unit's step told its operator, shown under the step while it runs.
    void Told(const engine::Notice& notice);
    void Ended(const station::UnitEnd& end);
    // The unit was pulled out: the slot waits for the next.
    void Cleared();

    State state() const { return current; }
    const QString& slot() const { return name; }
    // The state as the accessible description says it.
    QString Description() const;

private:
    void Show();

    QString name;
    State current = State::Empty;
    QString identity;  // "cap-touch USB\VID_2965&PID_5023\..."
    QString step;      // "2/4 flash"
    QString detail;    // the last notice while running, the failing step's text after
    int done = 0;
    int total = 0;
    // The first progress of the step, for its rate.
    std::optional<std::pair<int, Clock::time_point>> progressFrom;
    std::optional<double> rate;  // packages per second

    QLabel* slotLabel;
    QLabel* identityLabel;
    QLabel* stepLabel;
    QProgressBar* bar;
    QLabel* rateLabel;
    QLabel* stateLabel;
    QLabel* detailLabel;
};

}  // namespace orv::ui
