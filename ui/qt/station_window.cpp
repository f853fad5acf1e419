/*
 * Builds the station's window and drives a station run from it. The operator logs a shift in,
 * opens a job file, which lays out one tile per slot, and arms the job. Arming creates the
 * StationRun and a thread that polls the bus and posts each socket view back to the run. The run's
 * events arrive on the units' threads through PostedEvents, which queues copies to the window's
 * thread, where tiles, shift counters and the message list are updated. Disarming, ending the
 * shift, closing and destroying the window stop the polling thread and end the run.
 */
#include "ui/qt/station_window.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <condition_variable>
#include <mutex>

#include "access/job_arming.h"
#include "access/login.h"
#include "access/roles.h"
#include "engine/station/present_devices.h"
#include "station/sockets.h"
#include "ui/dialog/wipe_text.h"
#include "ui/qt/station_tile.h"
#include "ui/qt/window_support.h"

namespace orv::ui {

namespace {

using namespace std::chrono_literals;

// How often the counters are redrawn while a shift is open, so units per hour moves even when no
// unit ends.
constexpr auto kCounterRefresh = 10s;
// Tiles fill rows of four, in the order each slot is first asked for.
constexpr int kTileColumns = 4;

QString Text(const std::string& text) { return FromDialogText(text); }

// A control known to assistive tools by name, and found by tests by object name.
template <class Widget>
Widget* Named(Widget* widget, const char* objectName, const QString& accessibleName) {
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setAccessibleName(accessibleName);
    return widget;
}

QPushButton* Button(const QString& caption, const char* objectName, QWidget* parent) {
    return Named(new QPushButton(caption, parent), objectName, CaptionName(caption));
}

QLabel* Label(const char* objectName, const QString& accessibleName, QWidget* parent) {
    auto* label = Named(new QLabel(parent), objectName, accessibleName);
    label->setTextFormat(Qt::PlainText);  // names of files, jobs and operators are no markup
    return label;
}

// A counter: its name to assistive tools, its value as the description.
void ShowCounter(QLabel* label, const QString& value) {
    // The visible text is "Name: value", as in "Passed: 12". The description carries only the
    // value.
    label->setText(label->accessibleName() + QStringLiteral(": ") + value);
    label->setAccessibleDescription(value);
}

}  // namespace

// The station run's events, called on the units' threads, each posted to the window's
// thread with copies of what it shows.
class StationWindow::PostedEvents : public station::StationEvents {
public:
    explicit PostedEvents(StationWindow& window) : window(&window) {}

    void UnitPlugged(const station::PlacedUnit& unit) override {
        Post([unit](StationWindow& w) { w.UnitPlugged(unit); });
    }
    void StepStarted(const station::PlacedUnit& unit, std::size_t index,
                     const engine::station::JobStep& step) override {
        {
            std::lock_guard lock(mutex);
            // Under the lock, the slot's last-shown time is dropped, so the new step's first
            // progress report is shown at once.
            progressShown.erase(unit.slot);
        }
        Post([slot = unit.slot, index, name = std::string(engine::station::StepName(step))](StationWindow& w) {
            // armedSteps is read on the window's thread when the post runs, and holds the step
            // count of the job that was armed.
            w.TileFor(slot)->StepStarted(index, w.armedSteps, name);
        });
    }
    // A transfer reports each package: the tile is shown the first of a step, its end
    // and what came in between at most every kProgressEvery: a post for every
    // package would keep the window's thread from its operator while 16 units transfer.
    void Progress(const station::PlacedUnit& unit, int done, int total) override {
        const auto now = StationTile::Clock::now();
        {
            std::lock_guard lock(mutex);
            const auto shown = progressShown.find(unit.slot);
            // A report is dropped only when it is not the last one (done < total) and this slot's
            // step was shown less than kProgressEvery ago. The first report of a step and its end
            // always pass, and each report that passes records its time.
            if (done < total && shown != progressShown.end() && now - shown->second < kProgressEvery) return;
            progressShown.insert_or_assign(unit.slot, now);
        }
        // The time is taken once, on the unit's thread, and sent along, so the tile's rate is
        // measured at report time rather than when the queued call runs.
        Post([slot = unit.slot, done, total, at = now](StationWindow& w) {
            w.TileFor(slot)->Progress(done, total, at);
        });
    }
    void Tell(const station::PlacedUnit& unit, const engine::Notice& notice) override {
        Post([slot = unit.slot, notice](StationWindow& w) { w.TileFor(slot)->Told(notice); });
    }
    // A step's end shows nothing on its own; the unit's end shows the result.
    void StepEnded(const station::PlacedUnit&, std::size_t, const engine::station::JobStep&,
                   const engine::Result&) override {}
    void UnitEnded(const station::PlacedUnit& unit, const station::UnitEnd& end) override {
        Post([unit, end](StationWindow& w) { w.UnitEnded(unit, end); });
    }
    void UnitGone(const std::string& slot) override {
        Post([slot](StationWindow& w) { w.UnitGone(slot); });
    }
    void Unplaced(const std::string& node) override {
        Post([node](StationWindow& w) {
            // A device that no slot matches is only noted in the message list, and no tile is made
            // for it.
            w.Note(Text(node) + QStringLiteral(": ") + QString::fromLatin1(station::kUnplacedText));
        });
    }
    // Journal problems are noted with their slot and do not change the tile.
    void JournalProblem(const station::PlacedUnit& unit, const std::string& text) override {
        Post([slot = unit.slot, text](StationWindow& w) { w.Note(Text(slot) + QStringLiteral(": ") + Text(text)); });
    }

private:
    template <class Show>
    void Post(Show show) {
        StationWindow* target = window;
        // Show is moved into a call queued on the window's thread, so the unit's thread does not
        // wait for the window.
        QMetaObject::invokeMethod(target, [target, show = std::move(show)] { show(*target); }, Qt::QueuedConnection);
    }

    StationWindow* window;
    // Guards only progressShown, which the units' threads reach concurrently.
    std::mutex mutex;
    std::map<std::string, StationTile::Clock::time_point> progressShown;  // by slot, of the running step
};

StationWindow::StationWindow(StationWindowSetup setup_, QWidget* parent)
    : QWidget(parent), setup(std::move(setup_)), events(std::make_unique<PostedEvents>(*this)) {
    setWindowTitle(QStringLiteral("Orvane Station"));
    auto* layout = new QVBoxLayout(this);

    // The shift's login.
    auto* loginRow = new QHBoxLayout;
    customerEdit = Named(new QLineEdit(this), "customer", QStringLiteral("Customer"));
    staffEdit = Named(new QLineEdit(this), "staff", QStringLiteral("Staff"));
    passwordEdit = Named(new QLineEdit(this), "password", QStringLiteral("Password"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    loginButton = Button(QStringLiteral("Log in"), "login", this);
    endShiftButton = Button(QStringLiteral("End shift"), "endShift", this);
    operatorLabel = Label("operator", QStringLiteral("Operator"), this);
    // Each caption label is made the buddy of the edit that follows it in the row.
    for (auto [caption, edit] : {std::pair{"Customer:", customerEdit}, {"Staff:", staffEdit}, {"Password:", passwordEdit}}) {
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        label->setBuddy(edit);
        loginRow->addWidget(label);
        loginRow->addWidget(edit);
    }
    loginRow->addWidget(loginButton);
    loginRow->addWidget(operatorLabel, 1);
    loginRow->addWidget(endShiftButton);
    layout->addLayout(loginRow);
    connect(loginButton, &QPushButton::clicked, this, &StationWindow::LogIn);
    // Return in the password field logs in, as the button does.
    connect(passwordEdit, &QLineEdit::returnPressed, this, &StationWindow::LogIn);
    connect(endShiftButton, &QPushButton::clicked, this, &StationWindow::EndShift);

    // The job and its arming.
    auto* jobRow = new QHBoxLayout;
    openButton = Button(QStringLiteral("Open job…"), "openJob", this);
    jobLabel = Label("job", QStringLiteral("Job"), this);
    armButton = Button(QStringLiteral("Arm"), "arm", this);
    disarmButton = Button(QStringLiteral("Disarm"), "disarm", this);
    armedLabel = Label("armed", QStringLiteral("Arming state"), this);
    QFont bold = armedLabel->font();
    bold.setBold(true);
    armedLabel->setFont(bold);
    jobRow->addWidget(openButton);
    jobRow->addWidget(jobLabel, 1);
    jobRow->addWidget(armButton);
    jobRow->addWidget(disarmButton);
    jobRow->addWidget(armedLabel);
    layout->addLayout(jobRow);
    stepsLabel = Label("steps", QStringLiteral("Steps"), this);
    stepsLabel->setWordWrap(true);
    layout->addWidget(stepsLabel);
    refusalLabel = Label("refusal", QStringLiteral("Refusal"), this);
    refusalLabel->setWordWrap(true);
    refusalLabel->setStyleSheet(QStringLiteral("QLabel { color: #c62828; font-weight: bold; }"));
    layout->addWidget(refusalLabel);
    connect(openButton, &QPushButton::clicked, this, &StationWindow::ChooseJob);
    connect(armButton, &QPushButton::clicked, this, &StationWindow::Arm);
    connect(disarmButton, &QPushButton::clicked, this, &StationWindow::Disarm);

    // The slots.
    auto* tileArea = new QScrollArea(this);
    tileArea->setWidgetResizable(true);
    auto* tileHolder = new QWidget(tileArea);
    tileGrid = new QGridLayout(tileHolder);
    tileGrid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    tileArea->setWidget(tileHolder);
    layout->addWidget(tileArea, 1);

    // The shift's counters and the station's messages.
    auto* counterRow = new QHBoxLayout;
    passedLabel = Label("passed", QStringLiteral("Passed"), this);
    failedLabel = Label("failed", QStringLiteral("Failed"), this);
    rateLabel = Label("unitsPerHour", QStringLiteral("Units per hour"), this);
    yieldLabel = Label("firstPassYield", QStringLiteral("First-pass yield"), this);
    for (QLabel* counter : {passedLabel, failedLabel, rateLabel, yieldLabel}) {
        counter->setFont(bold);
        counterRow->addWidget(counter);
    }
    layout->addLayout(counterRow);
    messages = Named(new QPlainTextEdit(this), "messages", QStringLiteral("Station messages"));
    messages->setReadOnly(true);
    // The message list keeps the last 200 lines, dropping the oldest, and is five lines high.
    messages->setMaximumBlockCount(200);
    messages->setFixedHeight(messages->fontMetrics().lineSpacing() * 5);
    layout->addWidget(messages);

    // Started by LogIn and stopped by EndShift, so the counters refresh only while a shift is
    // open.
    counterTimer.setInterval(kCounterRefresh);
    connect(&counterTimer, &QTimer::timeout, this, &StationWindow::ShowCounters);

    jobLabel->setText(QStringLiteral("No job open"));
    ShowState();
    ShowCounters();
    resize(1080, 760);
}

StationWindow::~StationWindow() {
    // Every unit's thread ends before the window it posts to.
    cancel = true;
    // Assigning an empty jthread requests a stop on the polling thread and joins it, so the thread
    // posts no more views to this window.
    socketWatch = {};
    run.reset();
}

void StationWindow::closeEvent(QCloseEvent* event) {
    // A run still armed is ended before the window closes. Without one, this only stops the
    // polling thread, if any.
    Disarm();
    event->accept();
}

void StationWindow::LogIn() {
    // A second login while a shift is open is ignored.
    if (shift) return;
    // The password is copied out as UTF-8 and the edit's text is wiped at once. The copy is wiped
    // as soon as LogIn returns.
    std::string password = Utf8Text(passwordEdit->text());
    WipeShownPassword(*passwordEdit);
    passwordEdit->clear();
    const std::string customer = customerEdit->text().toStdString();
    const std::string staff = staffEdit->text().toStdString();
    const access::LoginResult result = access::LogIn(utility::LoadTrustedCredentialTable(setup.credentials),
                                                     {customer, staff, password, tableProblemTold});
    WipeText(password);
    if (result.tableProblem) {
        tableProblemTold = true;
        Note(Text(result.tableProblem->text));
    }
    // The outcome's text is noted for every attempt, granted or not.
    Note(Text(result.outcome.text));
    if (!result.Granted()) return;
    // The shift's tally starts at the login time, and its counters count from there.
    shift.emplace(Shift{{staff, result.role}, station::ShiftTally(station::ShiftClock::now())});
    ShowRefusal({});
    counterTimer.start();
    ShowState();
    ShowCounters();
}

void StationWindow::EndShift() {
    // Ending a shift disarms first, since the run was armed with this shift's login.
    Disarm();
    shift.reset();
    counterTimer.stop();
    ShowState();
    ShowCounters();
}

void StationWindow::ChooseJob() {
    // Only a chosen file is opened; a cancelled chooser does nothing.
    if (const auto file = ChooseFileFor(this, {FileChooser::Form::Open, "Station jobs|*.orvjob|All files|*||", "", ""}))
        OpenJob(*file);
}

void StationWindow::OpenJob(const std::filesystem::path& file) {
    // A job cannot be replaced while it is armed.
    if (run) return;
    ShowRefusal({});
    engine::station::JobReading reading = engine::station::ReadJobFile(file);
    // A refused file also drops the previous job, so Arm stays disabled until a readable job is
    // opened.
    if (const auto* refused = std::get_if<engine::station::JobRefusal>(&reading)) {
        job.reset();
        jobLabel->setText(QStringLiteral("No job open"));
        stepsLabel->clear();
        ShowRefusal(Text(refused->Text()));
    } else {
        job = std::move(std::get<engine::station::Job>(reading));
        jobLabel->setText(Text(job->name) + QStringLiteral(" (") + QString::fromStdString(file.filename().string()) +
                          QLatin1Char(')'));
        QStringList steps;
        for (std::size_t index = 0; index < job->steps.size(); ++index)
            steps << QStringLiteral("%1 %2").arg(index + 1).arg(
                         QString::fromStdString(std::string(engine::station::StepName(job->steps[index]))));
        // Lists the steps from 1 in job order, as in "Steps: 1 flash, 2 …".
        stepsLabel->setText(QStringLiteral("Steps: ") + steps.join(QStringLiteral(", ")));
    }
    jobLabel->setAccessibleDescription(jobLabel->text());
    stepsLabel->setAccessibleDescription(stepsLabel->text());
    // Tiles are rebuilt on every open: one for each of the new job's slots, or none after a
    // refusal.
    LayOutTiles();
    ShowState();
}

void StationWindow::Arm() {
    if (!job || run) return;
    ShowRefusal({});
    // Before any unit is touched: the login, the roles the steps need and the firmware.
    const access::OperatorRole role = shift ? shift->login.role : access::kNoOperator;
    const engine::station::JobArming arming = access::CheckJobForArming(*job, role);
    if (!arming.Armed()) {
        ShowRefusal(Text(arming.refusal.Text()));
        return;
    }
    // Disarm and the destructor leave cancel set, so it is cleared before a new run starts.
    cancel = false;
    // Kept beside the run so that StepStarted posts can show "n/total" on the window's thread.
    armedSteps = job->steps.size();
    run = std::make_unique<station::StationRun>(
        station::StationSetup{*job, shift->login, setup.hooks, setup.settings, setup.platformOfUnit}, *events, cancel);
    // Polling starts once the run exists, because Look passes views on only while there is a run.
    WatchSockets();
    ShowState();
}

void StationWindow::Disarm() {
    // Stopping the poll first means no new views are queued. Views already queued find the run
    // gone, and Look drops them.
    socketWatch = {};  // stopped and joined
    if (!run) return;
    // A unit still running stops where the command line's Ctrl-C stops it: between
    // steps, in its wait for download mode, or in its transfer.
    cancel = true;
    run->End();
    run.reset();
    ShowState();
}

void StationWindow::WatchSockets() {
    // Lists the devices at once, then every kSocketPoll until a stop is requested. The wait's
    // predicate is never true, so it only sleeps, and a stop request wakes it early.
    socketWatch = std::jthread([this](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        do {
            station::SocketView view =
                station::UnitsBySocket(engine::station::ListPresentDevices(setup.bus, setup.settings));
            // Each view is moved into a call queued on the window's thread, where the run is read
            // and changed.
            QMetaObject::invokeMethod(
                this, [this, view = std::move(view)] { Look(view); }, Qt::QueuedConnection);
            std::unique_lock lock(mutex);
            stopped.wait_for(lock, stop, station::kSocketPoll, [] { return false; });
        } while (!stop.stop_requested());
    });
}

void StationWindow::Look(const station::SocketView& view) {
    // Views that arrive after Disarm find no run and are dropped.
    if (run) run->Look(view);
}

void StationWindow::UnitPlugged(const station::PlacedUnit& unit) { TileFor(unit.slot)->Plugged(unit.device); }

void StationWindow::UnitEnded(const station::PlacedUnit& unit, const station::UnitEnd& end) {
    TileFor(unit.slot)->Ended(end);
    // A unit that ends while no shift is open still shows on its tile but is counted nowhere.
    if (shift) shift->tally.Add(end, unit.device.instance);
    ShowCounters();
}

void StationWindow::UnitGone(const std::string& slot) { TileFor(slot)->Cleared(); }

StationTile* StationWindow::TileFor(const std::string& slot) {
    // operator[] adds an empty entry for an unknown slot, and a tile is made for it. A slot that
    // is not in the job still gets a tile when a unit reports from it.
    auto& tile = tiles[slot];
    if (!tile) {
        tile = new StationTile(Text(slot), tileGrid->parentWidget());
        const int at = tileGrid->count();
        // The grid position follows from how many tiles the grid holds: the sixth tile (count 5)
        // goes to row 1, column 1.
        tileGrid->addWidget(tile, at / kTileColumns, at % kTileColumns);
    }
    return tile;
}

void StationWindow::LayOutTiles() {
    // Tiles are deleted outright and the grid starts again at its first cell. TileFor then adds
    // the job's slots in the job's order.
    for (auto& [slot, tile] : tiles) delete tile;
    tiles.clear();
    if (job)
        for (const engine::station::Slot& slot : job->slots.Slots()) TileFor(slot.name);
}

void StationWindow::Note(const QString& line) { messages->appendPlainText(line); }

void StationWindow::ShowRefusal(const QString& text) {
    refusalLabel->setText(text);
    refusalLabel->setAccessibleDescription(text);
}

void StationWindow::ShowState() {
    for (QWidget* login : std::initializer_list<QWidget*>{customerEdit, staffEdit, passwordEdit, loginButton})
        login->setEnabled(!shift);
    endShiftButton->setEnabled(shift.has_value());
    const QString who = shift ? Text(shift->login.staff) + QStringLiteral(" (") +
                                    Text(access::RoleName(shift->login.role)) + QLatin1Char(')')
                              : QStringLiteral("nobody logged in");
    ShowCounter(operatorLabel, who);
    openButton->setEnabled(!run);
    // Open works only while disarmed, and Arm only with a job open and no run.
    armButton->setEnabled(job && !run);
    disarmButton->setEnabled(run != nullptr);
    armedLabel->setText(run ? QStringLiteral("Armed") : QStringLiteral("Disarmed"));
    armedLabel->setAccessibleDescription(armedLabel->text());
    armedLabel->setStyleSheet(run ? QStringLiteral("QLabel { color: #2e7d32; }") : QString());
}

void StationWindow::ShowCounters() {
    // With no shift open, every counter shows zero and both rates show a dash.
    const station::ShiftCounts counts = shift ? shift->tally.Counts(station::ShiftClock::now()) : station::ShiftCounts{};
    ShowCounter(passedLabel, QString::number(counts.passed));
    ShowCounter(failedLabel, QString::number(counts.failed));
    const QString none = QStringLiteral("–");
    // Units per hour and the yield may have no value yet, and a dash stands for that. The yield is
    // a fraction shown as a percentage with one decimal: 0.95 shows as 95.0%.
    ShowCounter(rateLabel, counts.unitsPerHour ? QString::number(*counts.unitsPerHour, 'f', 1) : none);
    ShowCounter(yieldLabel,
                counts.firstPassYield ? QString::number(*counts.firstPassYield * 100, 'f', 1) + QLatin1Char('%') : none);
}

}  // namespace orv::ui
