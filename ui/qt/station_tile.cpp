/*
 * Keeps one slot's display state in plain fields and redraws every label from them in Show, which
 * each event method calls last. The run's events drive it: Plugged clears the tile and turns it
 * Running, StepStarted resets the step's progress, and Progress derives a rate from the step's
 * first report. Told and Ended set the detail, and Cleared returns the tile to Empty. Description
 * renders the same state as text for the tile's accessible description.
 */
#include "ui/qt/station_tile.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "protocol/device_catalog.h"
#include "protocol/device_census.h"

namespace orv::ui {

namespace {

struct Look {
    const char* word;
    const char* background;  // of the state's large word
};

// Empty, and any value outside the enum, fall through to the grey EMPTY look below the switch.
Look LookOf(StationTile::State state) {
    switch (state) {
    case StationTile::State::Empty: break;
    case StationTile::State::Running: return {"RUNNING", "#1565c0"};
    case StationTile::State::Pass: return {"PASS", "#2e7d32"};
    case StationTile::State::Fail: return {"FAIL", "#c62828"};
    }
    return {"EMPTY", "#757575"};
}

// A line of the tile, of a fixed height whether it holds text or not, so that every
// tile's state word stands at the same place.
QLabel* AddLabel(QVBoxLayout* layout, QWidget* parent, int lines = 1) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(lines > 1);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The height comes from the font's line spacing times the line count, so an empty label keeps
    // its room. The three-line detail label, for example, takes three lines even when it is blank.
    label->setFixedHeight(label->fontMetrics().lineSpacing() * lines);
    layout->addWidget(label);
    return label;
}

}  // namespace

StationTile::StationTile(const QString& slot, QWidget* parent) : QFrame(parent), name(slot) {
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(240);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Slot %1").arg(slot));
    auto* layout = new QVBoxLayout(this);
    slotLabel = new QLabel(slot, this);
    slotLabel->setTextFormat(Qt::PlainText);
    QFont big = slotLabel->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    slotLabel->setFont(big);
    layout->addWidget(slotLabel);
    identityLabel = AddLabel(layout, this);
    stepLabel = AddLabel(layout, this);
    bar = new QProgressBar(this);
    // The bar keeps its space while hidden, so hiding it at total 0 does not move the state word.
    QSizePolicy keepPlace = bar->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(keepPlace);
    layout->addWidget(bar);
    rateLabel = AddLabel(layout, this);
    stateLabel = new QLabel(this);
    stateLabel->setAlignment(Qt::AlignCenter);
    QFont huge = stateLabel->font();
    huge.setBold(true);
    huge.setPointSizeF(huge.pointSizeF() * 2.2);
    stateLabel->setFont(huge);
    // The state word's box is 7/4 of its font height, which leaves a margin around the large
    // letters.
    stateLabel->setFixedHeight(QFontMetrics(huge).height() * 7 / 4);
    layout->addWidget(stateLabel);
    detailLabel = AddLabel(layout, this, 3);
    Show();
}

void StationTile::Plugged(const engine::station::PresentDevice& device) {
    // Cleared drops everything left from the previous unit: step, detail and progress. The tile
    // then turns Running with the new identity, and Show runs a second time with it.
    Cleared();
    current = State::Running;
    // The identity is the kind's name, followed by a space and the instance when there is one.
    identity = QString::fromStdString(std::string(KindName(KindOf(device.kind))));
    if (!device.instance.empty()) identity += QLatin1Char(' ') + QString::fromStdString(device.instance);
    Show();
}

void StationTile::StepStarted(std::size_t index, std::size_t steps, const std::string& stepName) {
    // Index counts from 0, so the first of four steps named flash shows "1/4 flash".
    step = QStringLiteral("%1/%2 %3").arg(index + 1).arg(steps).arg(QString::fromStdString(stepName));
    // A new step starts its progress and rate afresh, so a rate never spans two transfers.
    done = total = 0;
    progressFrom.reset();
    rate.reset();
    detail.clear();
    Show();
}

void StationTile::Progress(int done_, int total_, Clock::time_point at) {
    done = done_;
    total = total_;
    // A total of 0 or less means there is no transfer to show, so the bar hides and the rate is
    // dropped.
    if (total <= 0) {
        progressFrom.reset();
        rate.reset();
    } else if (!progressFrom) {
        // The first report with a total only records the point the rate is measured from, so there
        // is no rate yet.
        progressFrom.emplace(done, at);
    } else if (const std::chrono::duration<double> seconds = at - progressFrom->second; seconds.count() > 0) {
        // The rate is packages since the first report over seconds since it: going from 10
        // packages to 70 in 2 s gives 30 packages/s. A report at the same instant as the first
        // keeps the previous rate.
        rate = (done - progressFrom->first) / seconds.count();
    }
    Show();
}

void StationTile::Told(const engine::Notice& notice) {
    detail = QString::fromStdString(notice.text);
    Show();
}

void StationTile::Ended(const station::UnitEnd& end) {
    current = end.passed ? State::Pass : State::Fail;
    // A pass clears the detail, and a fail shows the end's text. Total 0 hides the bar, and the
    // state word carries the result.
    detail = end.passed ? QString() : QString::fromStdString(end.text);
    total = 0;
    rate.reset();
    Show();
}

void StationTile::Cleared() {
    current = State::Empty;
    identity.clear();
    step.clear();
    detail.clear();
    done = total = 0;
    progressFrom.reset();
    rate.reset();
    Show();
}

QString StationTile::Description() const {
    switch (current) {
    case State::Empty: break;
    case State::Running: {
        QString text = QStringLiteral("RUNNING");
        if (!step.isEmpty()) text += QLatin1Char(' ') + step;
        // The percentage is an integer rounded down: 2 of 3 packages gives 66%.
        if (total > 0) text += QStringLiteral(" %1%").arg(done * 100 / total);
        return text;
    }
    case State::Pass: return QStringLiteral("PASS");
    case State::Fail: return QStringLiteral("FAIL: ") + detail;
    }
    return QStringLiteral("EMPTY");
}

void StationTile::Show() {
    const Look look = LookOf(current);
    identityLabel->setText(identity);
    stepLabel->setText(step);
    bar->setVisible(total > 0);
    // The top of the range is at least 1, so a zero total never gives an empty range. The value is
    // clamped into the range.
    bar->setRange(0, std::max(total, 1));
    bar->setValue(std::clamp(done, 0, std::max(total, 1)));
    // One decimal, as in "30.0 packages/s". The label is empty while no rate is known.
    rateLabel->setText(rate ? QStringLiteral("%1 packages/s").arg(*rate, 0, 'f', 1) : QString());
    stateLabel->setText(QString::fromLatin1(look.word));
    stateLabel->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; border-radius: 6px; }").arg(look.background));
    detailLabel->setText(detail);
    setAccessibleDescription(Description());
}

}  // namespace orv::ui
