/*
 * Puts the Qt form behind the DialogView calls. The constructor builds the form and loads its
 * pictures. It then puts every widget whose object name gives a control id into the controls
 * table, and connects each kind of widget's signal to the matching DialogEvents call. The logic
 * reads and sets widgets only by id through that table. For an id with no widget, the setters do
 * nothing and the getters answer empty, false, -1 or an empty rect. Operator input reaches the
 * logic only once setEvents has been called, because every handler checks events first.
 */
#include "ui/qt/utility_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include <optional>

#include "ui/qt/picture_label.h"
#include "ui/qt/spin_arrows.h"
#include "ui/qt/window_support.h"
#include "ui_utility_dialog.h"
#include "utility/shell/control_ids.h"

// The pictures are compiled into this static library, so nothing would pull their
// registration in by itself; Q_INIT_RESOURCE has to be called outside any namespace.
static void registerUtilityResources() {
    Q_INIT_RESOURCE(utility);
}

namespace orv::ui {
namespace {

constexpr const char* kIconResource = ":/utility/icon_175.png";
constexpr const char* kAboutTitle = "About Orvane Utility";
constexpr const char* kAboutText =
    "Orvane Utility  V220618\n\n"
    "Production and service tool for Orvane touch screens and LED light strips.";

// Return and keypad Enter both give Key::Enter, and Escape gives Key::Escape. Every other key
// gives nullopt, which both the event filter and keyPressEvent treat as a key to leave to Qt.
std::optional<Key> dialogKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return Key::Enter;
        case Qt::Key_Escape:
            return Key::Escape;
        default:
            return std::nullopt;
    }
}

}  // namespace

UtilityWindow::UtilityWindow(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::UtilityDialog>()) {
    // The resources must be registered before ResourcePicture reads from them. setupUi must create
    // the children before collectControls searches for them, and wireNotifications needs the table
    // that collectControls fills.
    registerUtilityResources();
    form->setupUi(this);
    // The form names no pictures: ResourcePicture reads them without asking every plugin.
    form->id1113->setPixmap(ResourcePicture(QStringLiteral(":/utility/bitmap_185.png")));
    form->id1114->setPixmap(ResourcePicture(QStringLiteral(":/utility/bitmap_190.png")));
    form->id1138->setPixmap(ResourcePicture(QStringLiteral(":/utility/bitmap_196.png")));
    form->id1136->setPixmap(ResourcePicture(QString::fromLatin1(kIconResource)));
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    collectControls();
    wireNotifications();
}

UtilityWindow::~UtilityWindow() = default;

void UtilityWindow::setEvents(DialogEvents* dialogEvents) {
    events = dialogEvents;
}

QWidget* UtilityWindow::control(int id) const {
    // An unknown id gives nullptr. Id 0 is never in the table, since collectControls only inserts
    // non-zero ids.
    return controls.value(id, nullptr);
}

void UtilityWindow::collectControls() {
    // Walks every descendant widget once. Every widget, named or not, gets this window as its
    // event filter, so eventFilter sees key presses wherever the focus sits. If two widgets give
    // the same id, the later one found replaces the earlier in the table.
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (const int id = ControlId(widget->objectName())) {
            controls.insert(id, widget);
            // Controls keep their place when the logic hides them, so nothing jumps.
            QSizePolicy policy = widget->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            widget->setSizePolicy(policy);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // The mnemonic marker is dropped, so a caption "&Open" is read out as "Open".
            button->setAccessibleName(CaptionName(button->text()));
        }
        if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            group->setAccessibleName(CaptionName(group->title()));
        }
        // Enter belongs to the logic's key hook, never to a default button.
        if (auto* push = qobject_cast<QPushButton*>(widget)) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }
        widget->installEventFilter(this);
    }
    installEventFilter(this);
}

void UtilityWindow::wireNotifications() {
    // The else-if chain stops at the first cast that matches, so PictureLabel connections take the
    // place of button ones. The lambdas capture only the id and read events when they fire, so
    // setEvents may come after wiring.
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        const int id = it.key();
        QWidget* widget = it.value();
        if (auto* picture = qobject_cast<PictureLabel*>(widget)) {
            connect(picture, &PictureLabel::clicked, this, [this, id] {
                if (events) events->OnClicked(id);
            });
            connect(picture, &PictureLabel::doubleClicked, this, [this, id] {
                if (events) events->OnDoubleClicked(id);
            });
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                if (events) events->OnClicked(id);
            });
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // This also fires on index changes made by code. SetComboSelection goes through
            // SelectQuietly, which blocks it, so only the operator's choices reach
            // OnSelectionChanged.
            connect(combo, &QComboBox::currentIndexChanged, this, [this, id] {
                if (events) events->OnSelectionChanged(id);
            });
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // Every change of an edit's text is reported, typed or set by the logic, as
            // the dialog's edit handlers expect; setting the same text again reports nothing.
            connect(edit, &QLineEdit::textChanged, this, [this, id] {
                if (events) events->OnTextChanged(id);
            });
        } else if (auto* spin = qobject_cast<SpinArrows*>(widget)) {
            connect(spin, &SpinArrows::stepped, this, [this, id](int delta) {
                if (events) events->OnSpinDelta(id, delta);
            });
        }
    }
}

void UtilityWindow::SetTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

std::string UtilityWindow::Title() const {
    return windowTitle().toStdString();
}

void UtilityWindow::EnableControl(int id, bool enabled) {
    if (QWidget* widget = control(id)) {
        widget->setEnabled(enabled);
    }
}

bool UtilityWindow::IsControlEnabled(int id) const {
    const QWidget* widget = control(id);
    return widget && widget->isEnabled();
}

void UtilityWindow::ShowControl(int id, bool visible) {
    if (QWidget* widget = control(id)) {
        widget->setVisible(visible);
    }
}

bool UtilityWindow::IsControlVisible(int id) const {
    // The control's own flag, so the answer is the same before the window is shown.
    const QWidget* widget = control(id);
    return widget && !widget->isHidden();
}

void UtilityWindow::SetControlText(int id, const std::string& text) {
    QWidget* widget = control(id);
    const QString value = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // When the text is equal, the wipe is skipped, as it would zero the very characters the
        // edit goes on showing.
        if (edit->text() != value) WipeShownPassword(*edit);  // the same text again is no change
        edit->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
        // The accessible name follows the new caption, as collectControls set it from the old one.
        button->setAccessibleName(CaptionName(value));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(value);
        group->setAccessibleName(CaptionName(value));
    }
}

std::string UtilityWindow::ControlText(int id) const {
    // Edits are read through Utf8Text so a password leaves no unwiped copy. Combos give their
    // current item's text, although SetControlText does not write to them. Spins and unknown ids
    // give an empty string.
    QWidget* widget = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return Utf8Text(edit->text());
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text().toStdString();
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        return group->title().toStdString();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText().toStdString();
    }
    return {};
}

void UtilityWindow::SetComboSelection(int id, int index) {
    // On a combo with 3 items, index 3 clears the selection instead of selecting anything.
    SelectQuietly(control(id), index);
}

int UtilityWindow::ComboSelection(int id) const {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    // -1 answers both a combo with nothing selected and an id that is not a combo.
    return combo ? combo->currentIndex() : -1;
}

void UtilityWindow::SetChecked(int id, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(control(id))) {
        // setChecked does not emit clicked, the only button signal wired, so the logic is not
        // called back for its own change.
        button->setChecked(checked);
    }
}

bool UtilityWindow::IsChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    return button && button->isChecked();
}

void UtilityWindow::SetSpinRange(int id, int lowest, int highest) {
    if (auto* spin = qobject_cast<SpinArrows*>(control(id))) {
        spin->setRange(lowest, highest);
    }
}

Rect UtilityWindow::ControlRect(int id) const {
    const QWidget* widget = control(id);
    if (!widget) return {};
    // Uses the window's own coordinates, mapped through every parent. The right and bottom are one
    // past the last pixel: an 80×20 control at (10, 30) gives {10, 30, 90, 50}.
    const QRect area(widget->mapTo(this, QPoint(0, 0)), widget->size());
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

void UtilityWindow::FocusControl(int id) {
    if (QWidget* widget = control(id)) {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

int UtilityWindow::FocusedControl() const {
    // Walks up from the focus widget to the nearest control in the table, so focus inside a
    // compound control still names it.
    return FocusedControlId(this, controls);
}

void UtilityWindow::ShowMessage(const std::string& text, const std::string& caption) {
    ShowBox(this, QMessageBox::NoIcon, text, caption);
}

void UtilityWindow::ShowWarning(const std::string& text, const std::string& caption) {
    ShowBox(this, QMessageBox::Warning, text, caption);
}

std::optional<std::string> UtilityWindow::ChooseFile(const FileChooser& request) {
    // Gives nullopt when the operator cancels.
    return ChooseFileFor(this, request);
}

void UtilityWindow::PrepareWindow(const std::string& aboutItem) {
    // The window is shown first, so CentreOnScreen measures the frame geometry it has while shown.
    showNormal();
    CentreOnScreen(*this);
    // The desktop offers no system menu to extend; the window's context menu takes the item.
    if (!aboutItem.empty()) {
        // The action is parented to the window, which owns it. An empty item leaves the window
        // with no context menu.
        auto* about = new QAction(QString::fromStdString(aboutItem), this);
        connect(about, &QAction::triggered, this, &UtilityWindow::showAbout);
        addAction(about);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    setWindowIcon(QIcon(ResourcePicture(QString::fromLatin1(kIconResource))));
    // The icon control's area is its hot spot: the hand cursor shows it can be double-clicked.
    control(utility::id::Icon)->setCursor(Qt::PointingHandCursor);
}

void UtilityWindow::CloseDialog() {
    // accept hides the dialog and ends its exec. closeEvent checks visibility because of this.
    accept();
}

void UtilityWindow::showAbout() {
    QMessageBox box(this);
    box.setWindowTitle(QString::fromLatin1(kAboutTitle));
    // Loads the icon through QIcon and scales it to 48×48, not through ResourcePicture.
    box.setIconPixmap(QIcon(QString::fromLatin1(kIconResource)).pixmap(48, 48));
    box.setText(QString::fromLatin1(kAboutText));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool UtilityWindow::eventFilter(QObject* watched, QEvent* event) {
    // This filter sits on the window and on every child. A key the focus widget ignores passes
    // through here again for each parent. The logic's true answer stops the key. A false answer
    // lets Enter and Escape travel on to keyPressEvent, which swallows them.
    if (event->type() == QEvent::KeyPress && events) {
        const std::optional<Key> key = dialogKey(static_cast<QKeyEvent*>(event)->key());
        // A key goes to the focus widget first and then up its parents: ask the logic once.
        QWidget* receiver = focusWidget() ? focusWidget() : this;
        if (key && watched == receiver) {
            return events->OnKeyDown(*key);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void UtilityWindow::keyPressEvent(QKeyEvent* event) {
    // Neither Enter nor Esc may end the dialog or press a button, whatever the logic said.
    if (dialogKey(event->key())) {
        // Accepting also keeps the key from travelling on to the dialog's own parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void UtilityWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (events && event->button() == Qt::LeftButton) {
        // The point is in the window's coordinates, the same space as ControlRect, so the logic
        // can test it against control rectangles.
        const QPoint at = event->position().toPoint();
        events->OnDialogDoubleClick({at.x(), at.y()});
    }
    QDialog::mouseDoubleClickEvent(event);
}

void UtilityWindow::closeEvent(QCloseEvent* event) {
    if (events) {
        // The logic hears of the close first and may call CloseDialog itself. The close is
        // accepted either way, so the logic cannot refuse it here.
        events->OnClose();
    }
    // The logic may already have ended the dialog.
    if (isVisible()) {
        accept();
    }
    event->accept();
}

}  // namespace orv::ui
