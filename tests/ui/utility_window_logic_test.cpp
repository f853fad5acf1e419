// Orvane Utility's window with its dialog logic and the in-process controllers: what the
// operator types reaches the logic as the dialog's edit handlers expect, down to the
// bytes of the device's production record.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "ui/qt/utility_window.h"
#include "utility/shell/control_ids.h"
#include "access/credential_source.h"
#include "access/credential_table.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

// Closes every message box as soon as it is shown and keeps what it said.
class BoxCloser : public QObject {
public:
    // Installing the filter on the application lets it see events for every object, so boxes
    // created later inside the dialog logic are caught too; the destructor removes it so no later
    // test is filtered by a destroyed object.
    BoxCloser() { qApp->installEventFilter(this); }
    ~BoxCloser() override { qApp->removeEventFilter(this); }

    // Entries are kept in the order the boxes appeared, and tests compare the whole vector, so
    // both the count and the order of boxes matter.
    std::vector<std::string> seen;  // "caption | text"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        // Only the Show event of a message box is acted on; returning false lets every event, this
        // one included, go on as usual.
        if (box && event->type() == QEvent::Show) {
            seen.push_back(box->windowTitle().toStdString() + " | " + box->text().toStdString());
            // The click is queued, so it runs from the event loop once the box is shown and its
            // modal loop is running; it ends the box and lets the code that opened it go on.
            QMetaObject::invokeMethod(box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
        }
        return false;
    }
};

// A credential table of its own, in a configuration folder the test's account stands
// as root for.
class CredentialHome {
public:
    CredentialHome() {
        // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable buffer;
        // the folder it creates becomes the home for this test alone.
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-window-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        // Two rows, both with password "pw": op with role 3 for customer ACME, and lead with role
        // 1 and no customer, which is why LogIn("", "lead") is enough.
        std::ofstream(folder / "credentials")
            << FormatCredentialTable({{3, "ACME", "op", HashPassword("pw", HashCost::Minimal)},
                                      {1, std::nullopt, "lead", HashPassword("pw", HashCost::Minimal)}});
        // Owner read-write, everyone else read-only.
        std::filesystem::permissions(folder / "credentials", std::filesystem::perms(0644));
    }
    // Deletes the table and its folder when the fixture ends.
    ~CredentialHome() { std::filesystem::remove_all(folder); }

    // Both id fields take the process's effective user id, the account that just wrote the folder.
    CredentialSource Source() const { return {folder, {}, ::geteuid(), ::geteuid()}; }

private:
    std::filesystem::path folder;
};

// Members are built in declaration order: home, boxes, platform and window all exist before the
// dialog takes them, and the dialog is destroyed first.
class WindowLogicTest : public ::testing::Test {
protected:
    // Tests add their controllers to platform.bus before calling Start, so the init sees them;
    // seen is cleared so a test checks only the boxes its own actions bring.
    void Start() {
        window.setEvents(&dialog);
        dialog.OnInitDialog();
        window.activateWindow();
        QApplication::processEvents();
        boxes.seen.clear();
    }
    // Null when the control is not a line edit.
    QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(window.control(id)); }

    // Replaces the edit's text key by key, as the operator types it.
    void Type(int id, const std::string& text) {
        QLineEdit* edit = Edit(id);
        ASSERT_NE(edit, nullptr) << id;
        ASSERT_TRUE(edit->isEnabled()) << id;
        window.FocusControl(id);
        // The selection makes the first key typed replace the old text.
        edit->selectAll();
        // An empty text has no keys, so one Backspace on the selection clears the edit; the
        // RedErased case depends on this.
        if (text.empty()) {
            QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(edit, &erase);
        }
        for (char c : text) {
            // Key code 0 with the character as the event's text; the edit inserts that text, so
            // the logic sees one text change per character.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(edit, &key);
        }
    }
    // Replaces the edit's text in one step, as the operator pastes it.
    void Paste(int id, const std::string& text) {
        QLineEdit* edit = Edit(id);
        ASSERT_TRUE(edit->isEnabled()) << id;
        window.FocusControl(id);
        edit->selectAll();
        // insert replaces the selection in one step, so the logic sees one text change holding the
        // whole value, "256" at once rather than "2", "25", "256".
        edit->insert(QString::fromStdString(text));
    }
    // The control is cast without a check, so the id must name a push button.
    void Click(int id) { qobject_cast<QPushButton*>(window.control(id))->click(); }
    void LogIn(const std::string& customer, const std::string& staff) {
        Type(id::Customer, customer);
        Type(id::Staff, staff);
        // Matches the password of both table rows.
        Type(id::Password, "pw");
        Click(id::LoginIn);
    }

    CredentialHome home;
    BoxCloser boxes;
    sim::InProcessPlatform platform;
    ui::UtilityWindow window;
    CRID_Edezove_DezereDlg dialog{window, platform, home.Source()};
};

// --- The login texts reach the record ----------------------------------------------

struct RecordTextCase {
    const char* name;
    const char* customerAtLogin;
    // Left empty, the customer stays as it was typed at the login.
    std::optional<std::string> customerAfterLogin;  // typed after the login, before Record
    std::string customerField;                      // the record's bytes from offset 128
    std::string staffField;                         // from offset 64
};

void PrintTo(const RecordTextCase& c, std::ostream* os) { *os << c.name; }

class RecordTextTest : public WindowLogicTest, public ::testing::WithParamInterface<RecordTextCase> {};

TEST_P(RecordTextTest, RecordWritesWhatTheEditsShow) {
    const RecordTextCase& c = GetParam();
    // Added before Start so the dialog finds the touch controller at its init.
    auto& model = platform.bus.add<sim::TouchController>();
    Start();
    LogIn(c.customerAtLogin, "op");
    // Role 3 is the op row's role.
    ASSERT_EQ(dialog.State().operatorRole, 3);
    if (c.customerAfterLogin) Type(id::Customer, *c.customerAfterLogin);
    boxes.seen.clear();
    Click(id::RecordWrite);

    EXPECT_EQ(boxes.seen, std::vector<std::string>{"Record Success  :) | Record Success  :)"});
    const std::vector<std::uint8_t>& record = model.record.bytes;
    // Only as many bytes as the expected field are compared, its NUL included: "ACME\r\n\0" checks
    // the 7 bytes from offset 128 and nothing after.
    EXPECT_EQ(std::string(record.begin() + 128, record.begin() + 128 + c.customerField.size()), c.customerField);
    EXPECT_EQ(std::string(record.begin() + 64, record.begin() + 64 + c.staffField.size()), c.staffField);
    // The shown customer is the field up to its first NUL: "BETA\r\n\0" gives "BETA\r\n", so the
    // line reads "Customer: BETA\r\n\r\n"; the cleared case gives "Customer: \r\n\r\n".
    const std::string shownCustomer = c.customerField.substr(0, c.customerField.find('\0'));
    EXPECT_EQ(window.ControlText(1044), "Customer: " + shownCustomer + "\r\n");
    EXPECT_EQ(window.ControlText(1043), "Staff: op\r\n\r\n");
}

using namespace std::string_literals;

// The s suffix builds std::string literals that keep their trailing NUL, which a plain char
// pointer would stop at.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecordTextTest,
    ::testing::Values(RecordTextCase{"CustomerOfTheLogin", "ACME", std::nullopt, "ACME\r\n\0"s, "op\r\n\0"s},
                      RecordTextCase{"CustomerRetypedAfterLogin", "ACME", "BETA", "BETA\r\n\0"s, "op\r\n\0"s},
                      RecordTextCase{"CustomerClearedAfterLogin", "ACME", "", "\r\n\0"s, "op\r\n\0"s}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The Delay and colour edits' prompts ---------------------------------------------

struct PromptCase {
    const char* name;
    int edit;
    const char* entered;
    // The boxes expected, in order; empty when the entry is taken.
    std::vector<std::string> prompts;
    // The edit's text once the entry has been handled.
    const char* shownAfter;
    std::uint32_t delay;
    std::array<std::uint8_t, 3> colour;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

// Each prompt as BoxCloser records it, caption then text.
const std::string kNotANumber = "Orvane Utility | Enter a positive integer.";
const std::string kColourRange = "Orvane Utility | Enter an integer between 0 and 255.";
const std::string kDelayRange = "Orvane Utility | Enter an integer between 1 and 60000.";
// The colour at start, and still the colour after any refused entry.
constexpr std::array<std::uint8_t, 3> kWhite{255, 255, 255};

class EditPromptTest : public WindowLogicTest, public ::testing::WithParamInterface<PromptCase> {};

// Each entry is prompted for once at most, and the edit shows the value in use after it.
TEST_P(EditPromptTest, PromptsOnceByKindOfEntry) {
    const PromptCase& c = GetParam();
    platform.bus.add<sim::LedController>();
    Start();
    LogIn("", "lead");  // the whole LED bench for role 1
    ASSERT_EQ(dialog.State().operatorRole, 1);
    boxes.seen.clear();

    // Empty or one-character entries are typed key by key; longer ones are pasted, so "-1" reaches
    // the logic whole instead of as "-" and then "-1".
    if (std::string(c.entered).size() <= 1)
        Type(c.edit, c.entered);
    else
        Paste(c.edit, c.entered);

    EXPECT_EQ(boxes.seen, c.prompts);
    // A refused entry puts back the value in use: "256" in Green leaves "255", and "fast" in Delay
    // leaves "50".
    EXPECT_EQ(window.ControlText(c.edit), c.shownAfter);
    EXPECT_EQ(dialog.State().chaseDelay, c.delay);
    EXPECT_EQ(dialog.State().currentColour, c.colour);
}

// Delay starts at 50 and the colour at white; a taken entry changes only its own field, so Blue 0
// gives {255, 255, 0}.
INSTANTIATE_TEST_SUITE_P(
    Entries, EditPromptTest,
    ::testing::Values(PromptCase{"RedLetter", id::Red, "x", {kNotANumber}, "255", 50, kWhite},
                      PromptCase{"GreenLetter", id::Green, "x", {kNotANumber}, "255", 50, kWhite},
                      PromptCase{"BlueLetter", id::Blue, "x", {kNotANumber}, "255", 50, kWhite},
                      PromptCase{"RedErased", id::Red, "", {kNotANumber}, "255", 50, kWhite},
                      PromptCase{"GreenAbove", id::Green, "256", {kColourRange}, "255", 50, kWhite},
                      PromptCase{"BlueBelow", id::Blue, "-1", {kColourRange}, "255", 50, kWhite},
                      PromptCase{"RedTaken", id::Red, "17", {}, "17", 50, {17, 255, 255}},
                      PromptCase{"BlueZero", id::Blue, "0", {}, "0", 50, {255, 255, 0}},
                      PromptCase{"DelayLetters", id::Delay, "fast", {kNotANumber}, "50", 50, kWhite},
                      PromptCase{"DelayAbove", id::Delay, "70000", {kDelayRange}, "50", 50, kWhite},
                      PromptCase{"DelayTaken", id::Delay, "250", {}, "250", 250, kWhite}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Showing the parameter block is no operator change -----------------------------

TEST_F(WindowLogicTest, ConnectShowsTheBlockReadAndKeepsIt) {
    auto& model = platform.bus.add<sim::TouchController>();
    model.currentBlock[9] = 42;   // USB points
    model.currentBlock[14] = 77;  // mouse hold
    model.currentBlock[13] = 2;   // report mode
    // Start comes after the block is set, so the init reads these values.
    Start();

    EXPECT_EQ(window.ControlText(id::UsbPoints), "42");
    EXPECT_EQ(window.ControlText(id::MouseRightHold), "77");
    EXPECT_EQ(window.ComboSelection(id::UsbReportMode), 2);
    std::array<std::uint8_t, 22> held{};
    // Encoding the block the dialog holds and comparing it byte for byte with the model's shows
    // that filling the controls at connect left it as read.
    dialog.Parameters().touchBlock.Encode(std::span(held));
    EXPECT_EQ(held, model.currentBlock);
    // Showing the block raised no prompt.
    EXPECT_TRUE(boxes.seen.empty());

    Type(id::MouseRightHold, "5");  // an operator change is collected
    // Encoded again, byte 14 now holds the typed value.
    dialog.Parameters().touchBlock.Encode(std::span(held));
    EXPECT_EQ(held[14], 5);
}

}  // namespace
}  // namespace orv::utility
