/*
 * Sets up and drives the station window for tests against orvane-devsim's simulated units. Start
 * brings up the simulator and exports its socket. It writes a credential table, opens the journal,
 * then builds the window over the simulator's platform or the bus made by busOver. LogIn, Press
 * and Description work only through the window's accessibility tree, found by accessible name, so
 * Start must succeed before any of them is called. RunUntil pumps the Qt event loop so that
 * asynchronous window work can finish between checks.
 */
#include "tests/ui/station_bench.h"

#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "access/credential_table.h"
#include "journal/journal_location.h"

namespace orv::testing {

bool StationBench::Start(const std::vector<std::string>& units) {
    if (!devsim.Start(units)) return false;
    // ORVANE_DEVSIM is set only after the simulator is up, and it stays set while the ScopedEnv is
    // held.
    simulator.emplace("ORVANE_DEVSIM", devsim.socketPath);
    using utility::CredentialEntry;
    // Two accounts with roles 1 and 4, hashed at the minimal cost.
    const utility::CredentialTable table{
        {CredentialEntry{1, std::nullopt, "boss", utility::HashPassword("boss-secret", utility::HashCost::Minimal)},
         CredentialEntry{4, std::nullopt, "reader", utility::HashPassword("reader-secret", utility::HashCost::Minimal)}}};
    std::ofstream(devsim.dir + "/credentials") << utility::FormatCredentialTable(table);
    // The table is made readable to all with 0644 and writable only by its owner.
    std::filesystem::permissions(devsim.dir + "/credentials", std::filesystem::perms(0644));
    platform = platform::makeSystemPlatform();
    // busOver gets the simulator's platform to wrap, and the window then uses its result instead.
    if (busOver) bus = busOver(*platform);
    journal = journal::OpenStationJournal({devsim.dir + "/journal.sqlite"});
    // The window reads credentials from the simulator's folder and writes the journal. It gets the
    // wrapped bus when one was made, and a factory for fresh system platforms.
    window.emplace(ui::StationWindowSetup{{devsim.dir, {}, ::geteuid(), ::geteuid()},
                                          {journal.get(), {"orvane-station", "test", "station"}, {}},
                                          bus ? *bus : *platform,
                                          [] { return platform::makeSystemPlatform(); },
                                          {}});
    return true;
}

void StationBench::LogIn(const char* staff, const char* password) {
    // Each field's whole text, from 0 to its length, is replaced through the editable-text
    // interface, as an assistive tool would type it.
    for (auto [field, text] : {std::pair{"Customer", "Northwind"}, {"Staff", staff}, {"Password", password}}) {
        QAccessibleInterface* edit = Accessible(QString::fromLatin1(field));
        edit->editableTextInterface()->replaceText(0, edit->textInterface()->characterCount(),
                                                   QString::fromLatin1(text));
    }
    Press("Log in");
}

void StationBench::OpenJob(const std::string& text) {
    const std::string path = devsim.dir + "/line.orvjob";
    std::ofstream(path) << text;
    window->OpenJob(path);
}

bool StationBench::Press(const char* button) {
    QAccessibleInterface* found = Accessible(QString::fromLatin1(button));
    // Returns false without acting when the name is not found, the object is disabled or it has no
    // actions.
    if (!found || found->state().disabled || !found->actionInterface()) return false;
    found->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press is animated: the button is down a moment, and clicks as it comes up.
    return RunUntil([found] { return !found->state().pressed; });
}

namespace {

// Depth first through the accessible objects below root, as assistive tools walk them.
QAccessibleInterface* FindAccessible(QAccessibleInterface* root, const QString& name) {
    // Names are compared exactly, and the first match in depth-first order wins, so a duplicated
    // name always finds the earlier one.
    if (root->text(QAccessible::Name) == name) return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* child = root->child(i))
            if (QAccessibleInterface* found = FindAccessible(child, name)) return found;
    return nullptr;
}

}  // namespace

QAccessibleInterface* StationBench::Accessible(const QString& name) {
    return FindAccessible(QAccessible::queryAccessibleInterface(&*window), name);
}

QString StationBench::Description(const QString& name) {
    const QAccessibleInterface* found = Accessible(name);
    // A missing object reads as "<no Name>", so comparisons fail as unequal text instead of
    // dereferencing null.
    return found ? found->text(QAccessible::Description) : QStringLiteral("<no %1>").arg(name);
}

// done is checked before each round, so a condition that already holds returns true at once. Each
// round runs events for up to 50 ms, then sleeps 10 ms.
bool StationBench::RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace orv::testing
