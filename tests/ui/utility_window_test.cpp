// Orvane Utility's window without a display: every control by id with its caption and
// panel, the combo lists, the names assistive tools see, the key hook, the DialogView
// round trips and the notifications the window passes to the logic.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "ui/qt/spin_arrows.h"
#include "ui/qt/utility_window.h"

// Readable QStrings in failure messages (found by argument-dependent lookup).
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace orv::ui {
namespace {

// Records what the window reported, in order, as readable lines.
class RecordingEvents : public DialogEvents {
public:
    // The window is kept so each key report can name the control that had focus when the key came.
    explicit RecordingEvents(const UtilityWindow& window) : window(window) {}

    // Each handler appends one line; tests compare whole vectors, so a missing, doubled or
    // reordered report fails.
    void OnInitDialog() override { calls.push_back("init"); }
    void OnClicked(int id) override { calls.push_back("clicked " + std::to_string(id)); }
    void OnDoubleClicked(int id) override { calls.push_back("double " + std::to_string(id)); }
    void OnSelectionChanged(int id) override { calls.push_back("selection " + std::to_string(id)); }
    void OnTextChanged(int id) override { calls.push_back("text " + std::to_string(id)); }
    void OnSpinDelta(int id, int delta) override {
        calls.push_back("spin " + std::to_string(id) + " " + std::to_string(delta));
    }
    // Any key other than Escape is reported as "enter", so Return and keypad Enter read alike; the
    // return value tells the window whether the logic took the key.
    bool OnKeyDown(Key key) override {
        calls.push_back(std::string(key == Key::Enter ? "enter" : "escape") + " focus " +
                        std::to_string(window.FocusedControl()));
        return consumeKeys;
    }
    void OnClose() override { calls.push_back("close"); }

    // True unless a test sets otherwise.
    bool consumeKeys = true;
    std::vector<std::string> calls;

private:
    const UtilityWindow& window;
};

class UtilityWindowTest : public ::testing::Test {
protected:
    // events is declared after window, so the window exists when events keeps it; setEvents runs
    // in the body, once both members are built.
    UtilityWindowTest() : events(window) { window.setEvents(&events); }

    // Showing and activating the window and running pending events gives it focus, which the key
    // and typing tests need.
    void showActive() {
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }

    template <typename T>
    T* widget(int id) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot return a value; on a
        // mismatch this returns null, so callers such as the combo test assert again.
        auto* found = qobject_cast<T*>(window.control(id));
        EXPECT_NE(found, nullptr) << "control " << id;
        return found;
    }

    void pressKey(int qtKey) {
        // The key goes to the focused widget, or to the window when nothing has focus, and is
        // delivered at once without an event loop.
        QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    UtilityWindow window;
    RecordingEvents events;
};

// The caption an operator reads for a control: its own text, or its buddy label's.
QString caption(QWidget* control) {
    // The search order is button text, then a label whose buddy is the control, then the
    // accessible name, then a label's own text, else empty; a line edit with the label "Customer:"
    // as buddy reads "Customer:".
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    // Every label in the control's top-level window is searched, not only its siblings.
    for (QLabel* label : control->window()->findChildren<QLabel*>()) {
        if (label->buddy() == control) {
            return label->text();
        }
    }
    if (!control->accessibleName().isEmpty()) {
        return control->accessibleName();
    }
    auto* label = qobject_cast<QLabel*>(control);
    return label ? label->text() : QString();
}

// Title of the nearest enclosing group box, or empty: 1025 "Connect" sits in no group, while 1045
// "Connect" sits in the touch parameter group.
QString panel(QWidget* control) {
    for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
        if (auto* group = qobject_cast<QGroupBox*>(up)) {
            return group->title();
        }
    }
    return {};
}

struct ControlCase {
    int id;
    const char* caption;
    const char* panel;
};

const ControlCase kControls[] = {
    {1102, "Customer:", ""}, {1103, "Staff:", ""}, {1104, "PW:", ""}, {1105, "Login In", ""},
    {1058, "DEBUG", ""},
    {1022, "Board ID:", "Board ID/Strip ID"}, {1002, "Strip ID:", "Board ID/Strip ID"},
    {1099, "PWM Percent:", "Board ID/Strip ID"}, {1100, "Drive Mode:", "Board ID/Strip ID"},
    {1101, "SET", "Board ID/Strip ID"},
    {1023, "All LEDs Off", "Basic Test"}, {1024, "All LEDs On", "Basic Test"},
    {1033, "Single LED Color", "Basic Test"}, {1028, "Red LEDs On", "Basic Test"},
    {1029, "Green LEDs On", "Basic Test"}, {1027, "Blue LEDs On", "Basic Test"},
    {1030, "Move -10", "Basic Test"}, {1031, "Move -1", "Basic Test"}, {1038, "Reset", "Basic Test"},
    {1034, "Move +1", "Basic Test"}, {1032, "Move +10", "Basic Test"},
    {1035, "Chase Pattern", "Basic Test"},
    {1094, "Delay", "Advance Test"}, {1095, "Red", "Advance Test"}, {1096, "Green", "Advance Test"},
    {1097, "Blue", "Advance Test"}, {1098, "Random Color", "Advance Test"},
    {1025, "Connect", ""}, {1026, "Exit", ""}, {1110, "Update", ""}, {1037, "Burning", ""},
    {1107, "Read", ""}, {1108, "Record", ""}, {1109, "Format", ""},
    {1036, "Device Information......", ""},
    {1039, "", ""}, {1040, "", ""}, {1041, "", ""}, {1042, "", ""}, {1043, "", ""}, {1044, "", ""},
    {1113, "", ""}, {1114, "", ""},
    {1115, "Left-Top", "LED Brightness"}, {1116, "Right-Top", "LED Brightness"},
    {1117, "Left-Bottom", "LED Brightness"}, {1118, "Right-Bottom", "LED Brightness"},
    {1119, "Middle-Bottom", "LED Brightness"},
    {1120, "Left-Top spin", "LED Brightness"}, {1121, "Right-Top spin", "LED Brightness"},
    {1122, "Left-Bottom spin", "LED Brightness"}, {1123, "Right-Bottom spin", "LED Brightness"},
    {1124, "Middle-Bottom spin", "LED Brightness"},
    {1128, "Report(USB)", "Touch Paramters"}, {1132, "Points(USB)", "Touch Paramters"},
    {1129, "RB Hold(Mouse)", "Touch Paramters"}, {1133, "Report(COM)", "Touch Paramters"},
    {1134, "Baudrate(COM)", "Touch Paramters"}, {1001, "Rotation", "Touch Paramters"},
    {1131, "Report(IN)", "Touch Paramters"}, {1130, "Baudrate(IN)", "Touch Paramters"},
    {1125, "X Swap", "Touch Paramters"}, {1126, "Y Swap", "Touch Paramters"},
    {1127, "LOG ON", "Touch Paramters"}, {1135, "Save", "Touch Paramters"},
    {1137, "Default", "Touch Paramters"}, {1045, "Connect", "Touch Paramters"},
    {1111, "Log File", "Log File"}, {1139, "Record", "Log File"}, {1141, "Clear", "Log File"},
    {1140, "Diagnose", "Log File"},
    {1136, "Program icon", ""}, {1138, "Power", ""},
};

TEST_F(UtilityWindowTest, EveryControlHasItsCaptionAndPanel) {
    for (const ControlCase& expected : kControls) {
        SCOPED_TRACE(expected.id);
        QWidget* control = window.control(expected.id);
        ASSERT_NE(control, nullptr);
        // Each control's object name is "id" plus its number, such as "id1102"; other tests use
        // that prefix to tell the window's controls from widgets inside them.
        EXPECT_EQ(control->objectName(), QString("id%1").arg(expected.id));
        EXPECT_EQ(caption(control), QString::fromUtf8(expected.caption));
        EXPECT_EQ(panel(control), QString::fromUtf8(expected.panel));
    }
}

TEST_F(UtilityWindowTest, ButtonsCheckBoxesAndGroupsAreNamedByCaption) {
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->objectName().startsWith("id")) {
            continue;  // the arrows inside a spin control
        }
        // A button's accessible name must equal its visible text.
        EXPECT_EQ(button->accessibleName(), button->text()) << button->objectName().toStdString();
    }
    QStringList groups;
    for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
        EXPECT_EQ(group->accessibleName(), group->title());
        groups << group->title();
    }
    // Sorted so the order findChildren happens to return cannot matter.
    groups.sort();
    EXPECT_EQ(groups, QStringList({"Advance Test", "Basic Test", "Board ID/Strip ID",
                                   "LED Brightness", "Log File", "Touch Paramters"}));
}

TEST_F(UtilityWindowTest, RetitledButtonKeepsItsAccessibleNameInStep) {
    // Setting a button's text through the window changes its accessible name with it.
    window.SetControlText(1037, "Draw Test");
    EXPECT_EQ(widget<QPushButton>(1037)->accessibleName(), "Draw Test");
}

TEST_F(UtilityWindowTest, EditsAndCombosHaveTheirCaptionLabelAsBuddy) {
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // The edit 1111 is left out of the buddy check.
        const bool edit = qobject_cast<QLineEdit*>(control) && control != window.control(1111);
        // Only controls named "id…" are checked, so widgets inside other controls are skipped.
        if ((edit || qobject_cast<QComboBox*>(control)) && control->objectName().startsWith("id")) {
            bool hasBuddy = false;
            for (QLabel* label : window.findChildren<QLabel*>()) {
                hasBuddy = hasBuddy || label->buddy() == control;
            }
            EXPECT_TRUE(hasBuddy) << control->objectName().toStdString();
        }
    }
}

TEST_F(UtilityWindowTest, PasswordEditHidesItsText) {
    EXPECT_EQ(widget<QLineEdit>(1104)->echoMode(), QLineEdit::Password);
}

struct ComboCase {
    int id;
    QStringList items;
};

TEST_F(UtilityWindowTest, CombosHoldTheirListsInOrder) {
    // One protocol list serves both 1131 and 1133, and one baud list both 1130 and 1134.
    const QStringList protocol{"FMT-A", "FMT-AM", "FMT-B", "FMT-C", "FMT-D", "FMT-E"};
    const QStringList baud{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    const ComboCase cases[] = {
        {1022, {"All", "0x1100"}},
        {1002,
         {"All", "0x110000(Left 48 LEDs)", "0x110001(Right 48 LEDs)", "0x110002(Bottom 32 LEDs)"}},
        {1099, {"PWM 25%", "PWM 50%", "PWM 75%", "PWM 100%"}},
        {1100, {"GAME Drive", "BLUE", "RED", "GOLD", "SEQ1", "SEQ2", "GREEN", "PINK", "WHITE"}},
        {1128, {"Auto", "MTouch", "Mouse", "Custom1", "Custom2"}},
        {1001, {"ORG", "90", "180", "270"}},
        {1131, protocol},
        {1133, protocol},
        {1130, baud},
        {1134, baud},
    };
    for (const ComboCase& expected : cases) {
        auto* combo = widget<QComboBox>(expected.id);
        ASSERT_NE(combo, nullptr);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i);
        }
        EXPECT_EQ(items, expected.items) << expected.id;
    }
}

TEST_F(UtilityWindowTest, StartsWithCaptionAndRecordLinesHidden) {
    EXPECT_EQ(window.Title(), "Orvane Production Tool");
    // The record lines are hidden until the logic shows them.
    for (int id : {1039, 1040, 1041, 1042, 1043, 1044, 1113, 1114}) {
        EXPECT_FALSE(window.IsControlVisible(id)) << id;
    }
    for (int id : {1036, 1108, 1109, 1136, 1138}) {
        EXPECT_TRUE(window.IsControlVisible(id)) << id;
    }
}

TEST_F(UtilityWindowTest, NoPushButtonIsADefaultButton) {
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        // A default or auto-default push button would be pressed by Enter in a dialog; none may
        // be, so Enter reaches only the logic.
        EXPECT_FALSE(button->autoDefault() || button->isDefault()) << button->objectName().toStdString();
    }
}

struct KeyCase {
    const char* name;
    int qtKey;
    // What OnKeyDown returns for this case.
    bool logicConsumes;
    // The single report expected.
    const char* reported;
};

void PrintTo(const KeyCase& key, std::ostream* out) {
    *out << key.name;
}

class UtilityWindowKeyTest : public UtilityWindowTest,
                             public ::testing::WithParamInterface<KeyCase> {};

// Whatever the logic answers, Enter and Esc reach it once and never end the dialog.
TEST_P(UtilityWindowKeyTest, KeyReachesLogicOnceAndDialogStays) {
    const KeyCase& key = GetParam();
    events.consumeKeys = key.logicConsumes;
    showActive();
    // Focus on the password edit 1104, which the report names.
    window.FocusControl(1104);
    ASSERT_EQ(window.FocusedControl(), 1104);

    pressKey(key.qtKey);

    // Exactly one report whatever the logic answers: an Esc it passes on still does not reject the
    // dialog, which stays visible.
    EXPECT_EQ(events.calls, std::vector<std::string>{key.reported});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);  // untouched since construction
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UtilityWindowKeyTest,
    ::testing::Values(KeyCase{"EscConsumed", Qt::Key_Escape, true, "escape focus 1104"},
                      KeyCase{"EscPassed", Qt::Key_Escape, false, "escape focus 1104"},
                      KeyCase{"ReturnConsumed", Qt::Key_Return, true, "enter focus 1104"},
                      KeyCase{"ReturnPassed", Qt::Key_Return, false, "enter focus 1104"},
                      KeyCase{"KeypadEnter", Qt::Key_Enter, false, "enter focus 1104"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UtilityWindowTest, EnterOnAFocusedButtonDoesNotPressIt) {
    events.consumeKeys = false;
    showActive();
    // With the Exit button 1026 focused, Return must bring only the key report, with no "clicked
    // 1026", and the window stays open.
    window.FocusControl(1026);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(events.calls, std::vector<std::string>{"enter focus 1026"});
    EXPECT_TRUE(window.isVisible());
}

TEST_F(UtilityWindowTest, TextRoundTripsThroughEveryKindOfControl) {
    // One id of each kind: a login edit, the Delay edit, a record line, the device information
    // text, a button and a check box; a multibyte UTF-8 text with a backslash comes back byte for
    // byte from each.
    for (int id : {1102, 1094, 1039, 1036, 1037, 1125}) {
        window.SetControlText(id, "Device Info\xEF\xBC\x9A" "USB\\VID_2965");
        EXPECT_EQ(window.ControlText(id), "Device Info\xEF\xBC\x9A" "USB\\VID_2965") << id;
    }
}

TEST_F(UtilityWindowTest, EnableShowAndCheckRoundTrip) {
    window.EnableControl(1101, false);
    EXPECT_FALSE(window.IsControlEnabled(1101));
    window.EnableControl(1101, true);
    EXPECT_TRUE(window.IsControlEnabled(1101));

    window.ShowControl(1039, true);
    EXPECT_TRUE(window.IsControlVisible(1039));
    window.ShowControl(1108, false);
    EXPECT_FALSE(window.IsControlVisible(1108));

    window.SetChecked(1058, true);
    EXPECT_TRUE(window.IsChecked(1058));
    window.SetChecked(1058, false);
    EXPECT_FALSE(window.IsChecked(1058));
}

TEST_F(UtilityWindowTest, ComboSelectionRoundTripsAndMinusOneMeansNone) {
    window.SetComboSelection(1099, 3);
    EXPECT_EQ(window.ComboSelection(1099), 3);
    // The text of a combo is the text of its selected item.
    EXPECT_EQ(window.ControlText(1099), "PWM 100%");
    window.SetComboSelection(1128, -1);
    EXPECT_EQ(window.ComboSelection(1128), -1);
    // 1128 has five items, so 7 is out of range and the combo is left with no selection.
    window.SetComboSelection(1128, 7);  // no such item
    EXPECT_EQ(window.ComboSelection(1128), -1);
}

TEST_F(UtilityWindowTest, SpinRangeIsStoredOnTheSpinControl) {
    window.SetSpinRange(1122, 1, 100);
    auto* spin = widget<SpinArrows>(1122);
    // The range set through the window is read back from the spin control itself.
    EXPECT_EQ(spin->lowest(), 1);
    EXPECT_EQ(spin->highest(), 100);
}

// Selections and checks set by the logic are not reported; an edit's text change is,
// whoever made it, but only when the text really changed.
TEST_F(UtilityWindowTest, EditTextsSetByTheLogicAreReportedOnlyWhenTheyChange) {
    window.SetComboSelection(1100, 2);
    window.SetChecked(1125, true);
    // Changes made by the logic through SetComboSelection and SetChecked bring no report.
    EXPECT_TRUE(events.calls.empty());

    for (int id : {1102, 1103, 1104, 1094, 1095, 1096, 1097, 1132, 1129, 1111}) {
        window.SetControlText(id, "50");
        // The second call sets the same text, so each id reports once; the list includes the
        // password edit 1104 and the log file edit 1111.
        window.SetControlText(id, "50");
    }
    EXPECT_EQ(events.calls, (std::vector<std::string>{"text 1102", "text 1103", "text 1104", "text 1094",
                                                      "text 1095", "text 1096", "text 1097", "text 1132",
                                                      "text 1129", "text 1111"}));
}

TEST_F(UtilityWindowTest, OperatorActionsAreReported) {
    widget<QPushButton>(1023)->click();
    widget<QAbstractButton>(1125)->click();
    // setCurrentIndex on the combo itself counts as an operator selection and is reported, unlike
    // SetComboSelection above.
    widget<QComboBox>(1100)->setCurrentIndex(4);

    showActive();
    window.FocusControl(1094);
    // The key's text "7" is typed into the Delay edit and reported as "text 1094".
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
    QApplication::sendEvent(widget<QLineEdit>(1094), &digit);

    // Clicking both arrows reports +1 and then -1, as the expected list orders them.
    for (QToolButton* arrow : widget<SpinArrows>(1120)->findChildren<QToolButton*>()) {
        arrow->click();
    }

    const QPointF centre(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, centre, centre, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, centre, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, centre, centre, Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    // A press and release on the power control 1138 is reported as one click.
    QApplication::sendEvent(window.control(1138), &press);
    QApplication::sendEvent(window.control(1138), &release);
    // On the program icon 1136, the first press and release give a click, and the double click
    // gives one double report with no second click.
    for (QMouseEvent* step : {&press, &release, &doubleClick, &release}) {
        QApplication::sendEvent(window.control(1136), step);
    }

    EXPECT_EQ(events.calls, (std::vector<std::string>{
                                "clicked 1023", "clicked 1125", "selection 1100", "text 1094",
                                "spin 1120 1", "spin 1120 -1", "clicked 1138", "clicked 1136",
                                "double 1136"}));
}

TEST_F(UtilityWindowTest, CloseBoxReportsAndEndsTheDialog) {
    showActive();
    window.close();
    EXPECT_EQ(events.calls, std::vector<std::string>{"close"});
    EXPECT_FALSE(window.isVisible());
    // A close from the close box both reports "close" and ends the dialog as Accepted.
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(UtilityWindowTest, CloseDialogAcceptsWithoutReportingAClose) {
    showActive();
    // A close asked for by the logic ends the dialog as Accepted without telling the logic of a
    // close it made itself.
    window.CloseDialog();
    EXPECT_TRUE(events.calls.empty());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(UtilityWindowTest, MessageBoxIsModalWithCaptionTextAndOk) {
    QString shownCaption;
    QString shownText;
    // The zero timer fires from inside the box's modal loop, where the box is the active modal
    // widget; it records what the box shows and clicks Ok to end it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownCaption = box->windowTitle();
        shownText = box->text();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    window.ShowMessage("Save Failed  :(  \r\nPlease Connect Device First~", "Save Failed  :(");
    EXPECT_EQ(shownCaption, "Save Failed  :(");
    // The CR LF in the text is shown as a single line break.
    EXPECT_EQ(shownText, "Save Failed  :(  \nPlease Connect Device First~");
}

TEST_F(UtilityWindowTest, PrepareWindowCentresAndOffersAbout) {
    window.PrepareWindow("&About Orvane Utility......");

    EXPECT_TRUE(window.isVisible());
    const QRect desktop = window.screen()->geometry();
    const QRect frame = window.frameGeometry();
    // Centred with integer division: on a desktop at x 0 and 1920 wide, an 800 wide frame goes to
    // 960 - 400 = 560.
    EXPECT_EQ(frame.x(), desktop.x() + desktop.width() / 2 - frame.width() / 2);
    EXPECT_EQ(frame.y(), desktop.y() + desktop.height() / 2 - frame.height() / 2);
    EXPECT_FALSE(window.windowIcon().isNull());
    // The program icon shows a pointing hand, as the clickable control it is.
    EXPECT_EQ(window.control(1136)->cursor().shape(), Qt::PointingHandCursor);
    // The about item is offered as the window's only context menu action.
    EXPECT_EQ(window.contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_EQ(window.actions().size(), 1);
    EXPECT_EQ(window.actions().front()->text(), "&About Orvane Utility......");
}

TEST_F(UtilityWindowTest, PrepareWindowWithoutAboutItemAddsNoMenu) {
    window.PrepareWindow("");
    // An empty about text adds no action and leaves the context menu policy unchanged.
    EXPECT_TRUE(window.actions().isEmpty());
    EXPECT_NE(window.contextMenuPolicy(), Qt::ActionsContextMenu);
}

}  // namespace
}  // namespace orv::ui
