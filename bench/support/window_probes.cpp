/*
 * Implements the two probes and the summaries of their waits. Each constructor starts a poster
 * thread that runs until Stop clears running and joins it. The posted work runs on the target's or
 * widget's thread and appends to waits or answers, so Finish returns those vectors only after the
 * poster is joined and the queue has been drained.
 */
#include "bench/support/window_probes.h"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace orv::bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Millis(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

}  // namespace

WindowDelayProbe::WindowDelayProbe(QObject& target) {
    // Each posted lambda captures its own send time by value, so a wait runs from that post to the
    // moment the target's event loop runs it.
    poster = std::thread([this, &target] {
        while (running) {
            const Clock::time_point posted = Clock::now();
            QMetaObject::invokeMethod(
                &target, [this, posted] { waits.push_back(Millis(Clock::now() - posted)); }, Qt::QueuedConnection);
            std::this_thread::sleep_for(10ms);
        }
    });
}

WindowDelayProbe::~WindowDelayProbe() { Stop(); }

void WindowDelayProbe::Stop() {
    running = false;
    if (poster.joinable()) poster.join();
    // The events still on their way hold this probe.
    QApplication::processEvents();
}

std::vector<double> WindowDelayProbe::Finish() {
    Stop();
    return waits;
}

ClickAnswerProbe::ClickAnswerProbe(QWidget& widget) : widget(widget) {
    widget.installEventFilter(this);
    poster = std::thread([this] {
        while (running) {
            // exchange sets outstanding and returns its old value, so a click is posted only after
            // the filter has cleared the flag of the last one; a click answered in 350 ms skips
            // the ticks in between instead of queueing clicks.
            if (!outstanding.exchange(true)) {
                const QPointF at(this->widget.width() / 2.0, this->widget.height() / 2.0);
                postedAt = Clock::now().time_since_epoch().count();
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QApplication::postEvent(&this->widget,
                                            new QMouseEvent(type, at, at, Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                             : Qt::NoButton,
                                                            Qt::NoModifier));
            }
            std::this_thread::sleep_for(100ms);
        }
    });
}

ClickAnswerProbe::~ClickAnswerProbe() {
    Stop();
    widget.removeEventFilter(this);
}

bool ClickAnswerProbe::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &widget && event->type() == QEvent::MouseButtonRelease && outstanding) {
        // The repaint is synchronous and comes before the clock is read, so the paint is part of
        // the answer time.
        widget.repaint();
        answers.push_back(Millis(Clock::now() - Clock::time_point(Clock::duration(postedAt.load()))));
        outstanding = false;
    }
    return QObject::eventFilter(watched, event);
}

void ClickAnswerProbe::Stop() {
    running = false;
    if (poster.joinable()) poster.join();
    QApplication::processEvents();
}

std::vector<double> ClickAnswerProbe::Finish() {
    Stop();
    return answers;
}

double Worst(const std::vector<double>& waits) { return waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end()); }

double Percentile(std::vector<double> waits, double p) {
    if (waits.empty()) return 0;
    std::sort(waits.begin(), waits.end());
    // With 10 waits and p = 0.9, rank is 9 and the ninth smallest is returned; p = 0 clamps to 1,
    // the smallest, and p = 1 gives the largest.
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(waits.size())));
    return waits[std::clamp<std::size_t>(rank, 1, waits.size()) - 1];
}

}  // namespace orv::bench
