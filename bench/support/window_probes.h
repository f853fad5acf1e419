// Probes of how soon a window's thread answers while other threads load the process:
// an event posted to it every 10 ms, and a synthetic click on a widget that the widget
// answers with a repaint. Each keeps every wait it saw, in milliseconds.
#pragma once

#include <QObject>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace orv::bench {

// Posts an event to the target's thread every 10 ms from a thread of its own and keeps
// the time each one waited before it ran.
class WindowDelayProbe {
public:
    explicit WindowDelayProbe(QObject& target);
    ~WindowDelayProbe();
    WindowDelayProbe(const WindowDelayProbe&) = delete;
    WindowDelayProbe& operator=(const WindowDelayProbe&) = delete;

    // Stops posting, lets the posted events run and returns their waits.
    std::vector<double> Finish();

private:
    void Stop();

    std::atomic<bool> running{true};
    std::thread poster;
    std::vector<double> waits;  // on the target's thread
};

// Every 100 ms, once the previous click was answered, posts a mouse press and release to
// the widget from a thread of its own; the widget's thread answers the release with a
// repaint of the widget. Keeps the time from the post to the end of the repaint.
class ClickAnswerProbe : public QObject {
public:
    explicit ClickAnswerProbe(QWidget& widget);
    ~ClickAnswerProbe() override;

    // Stops clicking, lets a click on its way be answered and returns the answers' times.
    std::vector<double> Finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Stop();

    QWidget& widget;
    std::atomic<bool> running{true};
    std::atomic<bool> outstanding{false};
    std::atomic<std::chrono::steady_clock::rep> postedAt{0};
    std::thread poster;
    std::vector<double> answers;  // on the widget's thread
};

// The worst of a probe's waits, and the one that p of them (0 to 1) do not exceed.
double Worst(const std::vector<double>& waits);
double Percentile(std::vector<double> waits, double p);

}  // namespace orv::bench
