// The station window on orvane-devsim's units, for the window's tests and its screenshot:
// the simulator (ORVANE_DEVSIM names it while the bench stands), a credential table of
// two operators (boss, Super Administrator; reader, a role that may not write the
// record), the journal in the simulator's folder, and the window driven and read through
// its accessibility tree, as assistive tools drive and read it.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_store.h"
#include "platform/platform.h"
#include "tests/support/devsim_process.h"
#include "tests/support/scoped_env.h"
#include "ui/qt/station_window.h"

class QAccessibleInterface;

namespace orv::testing {

class StationBench {
public:
    // A benchmark leaves the simulator's trace off.
    explicit StationBench(DevsimTrace trace = DevsimTrace::On) : devsim(trace) {}

    // units: orvane-devsim's devices ("touch:port=1-1"); false when it did not start.
    bool Start(const std::vector<std::string>& units);

    // The customer "Northwind", staff and password entered, then Log in pressed.
    void LogIn(const char* staff, const char* password);
    // The job's text written to line.orvjob in the simulator's folder, and opened.
    void OpenJob(const std::string& text);
    // Presses a button by its accessible name; false when there is none or it is off.
    bool Press(const char* button);
    // An object of the window's accessibility tree by its name, and its description,
    // as assistive tools read them.
    QAccessibleInterface* Accessible(const QString& name);
    QString Description(const QString& name);
    // Runs the window's events until done holds or a minute has passed; false then.
    static bool RunUntil(const std::function<bool()>& done);

    // Set before Start: the bus the window looks at for units, made over the simulator's
    // (the simulator's own when unset).
    std::function<std::unique_ptr<platform::Platform>(platform::Platform& simulator)> busOver;

    DevsimProcess devsim;
    std::optional<ScopedEnv> simulator;
    std::unique_ptr<platform::Platform> platform;
    std::unique_ptr<platform::Platform> bus;
    std::unique_ptr<journal::JournalStore> journal;
    std::optional<ui::StationWindow> window;
};

}  // namespace orv::testing
