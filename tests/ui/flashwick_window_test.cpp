// Flashwick's windows without a display: every control by id with its caption and
// kind, the combo lists, the proportions of the layout and the Instructions dialog.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <gtest/gtest.h>

#include "ui/qt/flashwick_window.h"
#include "ui/qt/instructions_window.h"

namespace orv::ui {
namespace {

// One expected control: its id, its Qt class name and its caption as ControlText gives it.
struct ControlCase {
    int id;
    const char* kind;
    const char* caption;
};

TEST(FlashwickWindow, HasEveryControlWithItsCaption) {
    FlashwickWindow window;
    // The combos' captions are their shown items, "USB" and "1200"; the caption of 1007 is a run
    // of spaces and must match exactly.
    const ControlCase cases[] = {
        {1006, "QLabel", "Quillon"},         {1002, "QPlainTextEdit", ""},       {1000, "QPushButton", "Browse"},
        {1007, "QLabel", "                                  "},                  {1009, "QCheckBox", "Options"},
        {1014, "QLabel", "Port:"},           {1016, "QComboBox", "USB"},         {1015, "QLabel", "Baudrate:"},
        {1017, "QComboBox", "1200"},         {1013, "QLabel", ""},               {1004, "QPushButton", "Connect"},
        {1001, "QPushButton", "Download"},   {1005, "QPushButton", "Default"},   {1018, "QPushButton", "Exit"},
        {3, "QPushButton", "Erase"},         {1003, "QProgressBar", ""},
    };
    for (const ControlCase& c : cases) {
        QWidget* widget = window.control(c.id);
        ASSERT_NE(widget, nullptr) << c.id;
        // className is the exact class, so a subclass of the expected kind would fail here.
        EXPECT_STREQ(widget->metaObject()->className(), c.kind) << c.id;
        EXPECT_EQ(window.ControlText(c.id), c.caption) << c.id;
    }
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Flashwick"));
    auto* port = qobject_cast<QComboBox*>(window.control(1016));
    // Seventeen port entries, the one at index 16 being "COM16".
    ASSERT_EQ(port->count(), 17);
    EXPECT_EQ(port->itemText(16), QStringLiteral("COM16"));
    auto* baud = qobject_cast<QComboBox*>(window.control(1017));
    // Eight baud rates, the one at index 7 being "115200".
    ASSERT_EQ(baud->count(), 8);
    EXPECT_EQ(baud->itemText(7), QStringLiteral("115200"));
    auto* pathLabel = window.findChild<QLabel*>(QStringLiteral("labelPath"));
    ASSERT_NE(pathLabel, nullptr);
    EXPECT_EQ(pathLabel->text(), QStringLiteral("File Path:"));
    // The path label is found by object name and must be the buddy of the path edit 1002.
    EXPECT_EQ(pathLabel->buddy(), window.control(1002));
}

TEST(FlashwickWindow, KeepsTheProportionsOfTheDialogUnits) {
    FlashwickWindow window;
    const QSize size = window.size();
    // Pixels per dialog unit, taking the window as 310 by 88 units; for example a 930-pixel width
    // gives 3, so the bar must be 930 pixels wide, within 2.
    const double across = size.width() / 310.0;
    const double down = size.height() / 88.0;
    EXPECT_EQ(window.minimumSize(), window.maximumSize());  // fixed size
    const QRect bar = window.control(1003)->geometry();
    EXPECT_NEAR(bar.width(), 310 * across, 2);
    EXPECT_NEAR(bar.y(), 80 * down, 2);
    const QRect erase = window.control(3)->geometry();
    EXPECT_NEAR(erase.x(), 257 * across, 2);
    EXPECT_NEAR(erase.width(), 48 * across, 2);
    // ControlRect gives the icon's bounds as left, top and bottom in pixels, compared here against
    // 269 units across and 20 units down.
    const updater::Rect icon = window.ControlRect(1013);
    EXPECT_NEAR(icon.left, 269 * across, 2);
    EXPECT_NEAR(icon.bottom - icon.top, 20 * down, 2);
}

TEST(FlashwickWindow, PathLineTextRoundTripsWithoutNotifying) {
    FlashwickWindow window;
    // The CR LF pair must come back as written.
    window.SetControlText(1002, "a\r\nb");
    EXPECT_EQ(window.ControlText(1002), "a\r\nb");
    window.SetTitle(":( No device connected...");
    EXPECT_EQ(window.Title(), ":( No device connected...");
    window.SetProgressRange(1003, 0, 95);
    window.SetProgressPosition(1003, 6);
    // Range 0 to 95 with position 6 must leave the bar showing 6.
    EXPECT_EQ(qobject_cast<QProgressBar*>(window.control(1003))->value(), 6);
}

TEST(InstructionsWindow, HasItsTextAndOk) {
    InstructionsWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Instructions"));
    auto* ok = qobject_cast<QAbstractButton*>(window.control(1));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    auto* text = qobject_cast<QPlainTextEdit*>(window.control(1012));
    ASSERT_NE(text, nullptr);
    // The instructions text is read-only to the user, yet SetControlText still replaces it.
    EXPECT_TRUE(text->isReadOnly());
    window.SetControlText(1012, "Prepare\r\n\r\nx");
    EXPECT_EQ(window.ControlText(1012), "Prepare\r\n\r\nx");
}

}  // namespace
}  // namespace orv::ui
