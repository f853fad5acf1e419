// A login typed into the real window (Orvane Utility's, the station's), then every
// readable page of the process searched for the password in UTF-8, Latin-1 and UTF-16:
// no copy may outlive the login. The
// password exists in the clear only in one buffer, wiped before the search; the search
// looks for it masked, so that its own needles never match.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/inproc_platform.h"
#include "ui/qt/station_window.h"
#include "ui/qt/utility_window.h"
#include "utility/shell/control_ids.h"
#include "access/credential_source.h"
#include "access/credential_table.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

constexpr unsigned char kMask = 0xA5;

using Bytes = std::vector<unsigned char>;

Bytes Masked(const Bytes& bytes) {
    Bytes masked;
    for (unsigned char b : bytes) masked.push_back(b ^ kMask);
    return masked;
}

// The password's Latin-1 bytes as UTF-8 and UTF-16LE.
Bytes Utf8(const Bytes& latin1) {
    Bytes utf8;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            utf8.push_back(c);
        } else {
            utf8.push_back(static_cast<unsigned char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}

Bytes Utf16(const Bytes& latin1) {
    Bytes utf16;
    for (unsigned char c : latin1) utf16.insert(utf16.end(), {c, 0});
    return utf16;
}

void Wipe(Bytes& bytes) { sodium_memzero(bytes.data(), bytes.size()); }

// The hash of the password's UTF-8, made in a child so that the hashing leaves nothing here.
std::string HashInChild(const Bytes& utf8) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        const std::string hash =
            HashPassword(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()), HashCost::Minimal);
        const bool written = write(pipeEnds[1], hash.data(), hash.size()) == static_cast<ssize_t>(hash.size());
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string hash;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) hash.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? hash : std::string();
}

// Where in the process's readable memory a masked needle appears unmasked.
std::vector<std::string> FindInMemory(const std::vector<std::pair<std::string, Bytes>>& maskedNeedles) {
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    FILE* memory = std::fopen("/proc/self/mem", "rb");
    if (!memory) return {"/proc/self/mem cannot be opened"};
    std::string line;
    std::vector<unsigned char> page;
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) != 3 || permissions[0] != 'r')
            continue;
        if (line.find("[vvar") != std::string::npos) continue;  // the kernel's page, not ours to read
        page.resize(end - start);
        if (fseeko(memory, static_cast<off_t>(start), SEEK_SET) != 0) continue;
        const std::size_t got = std::fread(page.data(), 1, page.size(), memory);
        std::clearerr(memory);
        for (const auto& [name, needle] : maskedNeedles)
            for (std::size_t i = 0; i + needle.size() <= got; ++i) {
                std::size_t j = 0;
                while (j < needle.size() && (page[i + j] ^ kMask) == needle[j]) ++j;
                if (j == needle.size()) found.push_back(name + " in " + line);
            }
    }
    std::fclose(memory);
    sodium_memzero(page.data(), page.size());
    return found;
}

// A random password, its masked needles, and a credential table in a folder of its own
// that grants it to staff "lead" as Super Administrator.
class SecretLogin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        // 24 random letters and an é: distinct in UTF-8, Latin-1 and UTF-16.
        for (int i = 0; i < 24; ++i) password.push_back(static_cast<unsigned char>('a' + randombytes_uniform(26)));
        password.push_back(0xE9);
        Bytes utf8 = Utf8(password), utf16 = Utf16(password);
        needles = {{"UTF-8", Masked(utf8)}, {"Latin-1", Masked(password)}, {"UTF-16", Masked(utf16)}};
        const std::string hash = HashInChild(utf8);
        Wipe(utf8);
        Wipe(utf16);
        ASSERT_FALSE(hash.empty());
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-memory-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        std::ofstream(folder / "credentials") << FormatCredentialTable({{1, std::nullopt, "lead", hash}});
        std::filesystem::permissions(folder / "credentials", std::filesystem::perms(0644));
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Typed key by key, as the operator does; the test's own copy wiped after.
    void TypeInto(QLineEdit* edit) {
        for (unsigned char c : password) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(edit, &key);
        }
        Wipe(password);
    }

    Bytes password;
    std::vector<std::pair<std::string, Bytes>> needles;
    std::filesystem::path folder;
};

TEST_F(SecretLogin, NoCopyOfThePasswordOutlivesTheUtilityLogin) {
    bool welcomed = false;
    sim::InProcessPlatform platform;
    ui::UtilityWindow window;
    CRID_Edezove_DezereDlg dialog{window, platform, {folder, {}, geteuid(), geteuid()}};
    window.setEvents(&dialog);
    dialog.OnInitDialog();
    QApplication::processEvents();
    auto* staff = qobject_cast<QLineEdit*>(window.control(id::Staff));
    auto* edit = qobject_cast<QLineEdit*>(window.control(id::Password));
    staff->setText("lead");
    window.FocusControl(id::Password);
    TypeInto(edit);
    // The welcome box is closed as soon as it is shown.
    QMetaObject::invokeMethod(
        &window,
        [&welcomed] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            welcomed = box->windowTitle() == "Login Success :)";
            box->button(QMessageBox::Ok)->click();
        },
        Qt::QueuedConnection);
    qobject_cast<QPushButton*>(window.control(id::LoginIn))->click();
    EXPECT_EQ(dialog.State().operatorRole, 1);
    EXPECT_TRUE(welcomed);
    EXPECT_TRUE(edit->text().isEmpty());
    // Searched while the window lives on, as the logged-in program does.
    EXPECT_EQ(FindInMemory(needles), std::vector<std::string>{});
}

TEST_F(SecretLogin, NoCopyOfThePasswordOutlivesTheStationLogin) {
    sim::InProcessPlatform platform;
    ui::StationWindow window({{folder, {}, geteuid(), geteuid()}, {}, platform, {}, {}});
    window.findChild<QLineEdit*>("staff")->setText("lead");
    auto* edit = window.findChild<QLineEdit*>("password");
    edit->setFocus();
    TypeInto(edit);
    window.findChild<QPushButton*>("login")->click();
    EXPECT_EQ(window.findChild<QLabel*>("operator")->accessibleDescription(), "lead (Super Administrator)");
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(FindInMemory(needles), std::vector<std::string>{});
}

}  // namespace
}  // namespace orv::utility
