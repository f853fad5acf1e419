#include "tests/ui/station_bench.h"

#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "access/credential_table.h"
#include "journal/journal_location.h"

namespace orv::testing {

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name(name) {
    if (const char* old = std::getenv(name)) before = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (before)
        ::setenv(name, before->c_str(), 1);
    else
        ::unsetenv(name);
}

bool StationBench::Start(const std::vector<std::string>& units) {
    if (!devsim.Start(units)) return false;
    simulator.emplace("ORVANE_DEVSIM", devsim.socketPath);
    using utility::CredentialEntry;
    const utility::CredentialTable table{
        {CredentialEntry{1, std::nullopt, "boss", utility::HashPassword("boss-secret", utility::HashCost::Minimal)},
         CredentialEntry{4, std::nullopt, "reader", utility::HashPassword("reader-secret", utility::HashCost::Minimal)}}};
    std::ofstream(devsim.dir + "/credentials") << utility::FormatCredentialTable(table);
    std::filesystem::permissions(devsim.dir + "/credentials", std::filesystem::perms(0644));
    platform = platform::makeSystemPlatform();
    journal = journal::OpenStationJournal({devsim.dir + "/journal.sqlite"});
    window.emplace(ui::StationWindowSetup{{devsim.dir, {}, ::geteuid(), ::geteuid()},
                                          {journal.get(), {"orvane-station", "test", "station"}, {}},
                                          *platform,
                                          [] { return platform::makeSystemPlatform(); },
                                          {}});
    return true;
}

void StationBench::LogIn(const char* staff, const char* password) {
    window->findChild<QLineEdit*>(QStringLiteral("customer"))->setText(QStringLiteral("Northwind"));
    window->findChild<QLineEdit*>(QStringLiteral("staff"))->setText(QString::fromLatin1(staff));
    window->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QString::fromLatin1(password));
    Click("login");
}

void StationBench::OpenJob(const std::string& text) {
    const std::string path = devsim.dir + "/line.orvjob";
    std::ofstream(path) << text;
    window->OpenJob(path);
}

bool StationBench::Click(const char* objectName) {
    auto* button = window->findChild<QPushButton*>(QString::fromLatin1(objectName));
    if (!button || !button->isEnabled()) return false;
    button->click();
    return true;
}

QWidget* StationBench::Accessible(const QString& name) const {
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->accessibleName() == name) return widget;
    return nullptr;
}

QString StationBench::Description(const QString& name) const {
    const QWidget* widget = Accessible(name);
    return widget ? widget->accessibleDescription() : QStringLiteral("<no %1>").arg(name);
}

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
