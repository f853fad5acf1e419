#include "ui/qt/flashwick_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "ui/qt/dialog_units.h"
#include "ui/qt/instructions_window.h"
#include "ui/qt/window_support.h"
#include "ui_flashwick_dialog.h"
#include "updater/shell/control_ids.h"

// The pictures are compiled into this static library; Q_INIT_RESOURCE has to be
// called outside any namespace.
static void registerFlashwickResources() {
    Q_INIT_RESOURCE(flashwick);
}

namespace orv::ui {
namespace {

constexpr const char* kIconResource = ":/flashwick/icon_128.png";
constexpr const char* kHelpIconResource = ":/flashwick/icon_152.png";
// How often a USB transfer lets the window answer.
constexpr std::chrono::milliseconds kAnswerEvery{30};

}  // namespace

FlashwickWindow::FlashwickWindow(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::FlashwickDialog>()) {
    registerFlashwickResources();
    form->setupUi(this);
    // The form names no pictures: ResourcePicture reads them without asking every plugin.
    form->id1013->setPixmap(ResourcePicture(QString::fromLatin1(kHelpIconResource)));
    ScaleFromDialogUnits(*this);
    progressLater.setSingleShot(true);
    connect(&progressLater, &QTimer::timeout, this, [this] { showProgress(); });
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    // The icon control takes no clicks: the dialog gets them, in its own coordinates.
    form->id1013->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
    // The information line starts as thirty-four spaces; a form drops blank-only texts.
    form->id1007->setText(QString(34, QLatin1Char(' ')));
    collectControls();
    wireNotifications();
}

FlashwickWindow::~FlashwickWindow() = default;

void FlashwickWindow::setEvents(updater::UpdaterEvents* dialogEvents) {
    events = dialogEvents;
}

QWidget* FlashwickWindow::control(int id) const {
    return controls.value(id, nullptr);
}

void FlashwickWindow::collectControls() {
    for (QWidget* widget : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (const int id = ControlId(widget->objectName())) controls.insert(id, widget);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setAccessibleName(CaptionName(button->text()));
        // Enter never presses a button of this dialog.
        if (auto* push = qobject_cast<QPushButton*>(widget)) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }
    }
}

void FlashwickWindow::wireNotifications() {
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        const int id = it.key();
        QWidget* widget = it.value();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                if (events) events->OnClicked(id);
                closeIfAsked();
            });
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            connect(combo, &QComboBox::currentIndexChanged, this, [this, id] {
                if (events) events->OnSelectionChanged(id);
            });
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
            // The logic sets the text with signals blocked, so only the operator's edits arrive.
            connect(edit, &QPlainTextEdit::textChanged, this, [this, id] {
                if (events) events->OnTextChanged(id);
            });
        }
    }
}

void FlashwickWindow::SetTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

std::string FlashwickWindow::Title() const {
    return windowTitle().toStdString();
}

void FlashwickWindow::EnableControl(int id, bool enabled) {
    if (QWidget* widget = control(id)) widget->setEnabled(enabled);
}

bool FlashwickWindow::IsControlEnabled(int id) const {
    const QWidget* widget = control(id);
    return widget && widget->isEnabled();
}

void FlashwickWindow::ShowControl(int id, bool visible) {
    if (QWidget* widget = control(id)) widget->setVisible(visible);
}

bool FlashwickWindow::IsControlVisible(int id) const {
    // The control's own flag, so the answer is the same before the window is shown.
    const QWidget* widget = control(id);
    return widget && !widget->isHidden();
}

void FlashwickWindow::SetControlText(int id, const std::string& text) {
    QWidget* widget = control(id);
    const QString value = FromDialogText(text);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        // Setting the text it already holds changes nothing, so the caret stays put
        // while the operator types.
        if (edit->toPlainText() == value) return;
        const QSignalBlocker quiet(edit);
        edit->setPlainText(value);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
        button->setAccessibleName(CaptionName(value));
    }
}

std::string FlashwickWindow::ControlText(int id) const {
    QWidget* widget = control(id);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return ToDialogText(edit->toPlainText());
    if (auto* label = qobject_cast<QLabel*>(widget)) return ToDialogText(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText().toStdString();
    return {};
}

void FlashwickWindow::SetComboSelection(int id, int index) {
    SelectQuietly(control(id), index);
}

int FlashwickWindow::ComboSelection(int id) const {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    return combo ? combo->currentIndex() : -1;
}

void FlashwickWindow::SetChecked(int id, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(control(id))) button->setChecked(checked);
}

bool FlashwickWindow::IsChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    return button && button->isChecked();
}

void FlashwickWindow::FocusControl(int id) {
    if (QWidget* widget = control(id)) widget->setFocus(Qt::OtherFocusReason);
}

int FlashwickWindow::FocusedControl() const {
    return FocusedControlId(this, controls);
}

void FlashwickWindow::ShowMessage(const std::string& text, const std::string& caption) {
    ShowBox(this, QMessageBox::NoIcon, text, caption);
}

void FlashwickWindow::ShowWarning(const std::string& text, const std::string& caption) {
    ShowBox(this, QMessageBox::Warning, text, caption);
}

void FlashwickWindow::ShowInformation(const std::string& text, const std::string& caption) {
    ShowBox(this, QMessageBox::Information, text, caption);
}

void FlashwickWindow::ShowError(const std::string& text, const std::string& caption) {
    ShowBox(this, QMessageBox::Critical, text, caption);
}

std::optional<std::string> FlashwickWindow::ChooseFile(const FileChooser& request) {
    return ChooseFileFor(this, request);
}

void FlashwickWindow::PrepareWindow(const std::string& aboutItem) {
    // The desktop offers no system menu to extend; the window's context menu takes the
    // item, which sends the system command the menu item would.
    if (!aboutItem.empty() && !about) {
        about = new QAction(QString::fromStdString(aboutItem), this);
        connect(about, &QAction::triggered, this, [this] {
            if (events) events->OnSystemCommand(updater::id::AboutCommand);
        });
        addAction(about);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    // The icon is also the minimised picture; the desktop draws it.
    setWindowIcon(QIcon(ResourcePicture(QString::fromLatin1(kIconResource))));
    CentreOnScreen(*this);
}

void FlashwickWindow::CloseDialog() {
    ending = true;
    done(QDialog::Rejected);
}

void FlashwickWindow::StartTimer(int id, std::chrono::milliseconds period) {
    auto& timer = timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        connect(timer.get(), &QTimer::timeout, this, [this, id] {
            // A tick inside a USB transfer waits for the next one, as ticks queued
            // behind a busy handler do.
            if (events && !answeringOnly) events->OnTimer(id);
        });
    }
    timer->start(period);
}

void FlashwickWindow::StopTimer(int id) {
    if (const auto it = timers.find(id); it != timers.end()) it->second->stop();
}

void FlashwickWindow::SetProgressRange(int id, int lowest, int highest) {
    if (auto* bar = qobject_cast<QProgressBar*>(control(id))) bar->setRange(lowest, highest);
}

void FlashwickWindow::SetProgressPosition(int id, int position) {
    auto* bar = qobject_cast<QProgressBar*>(control(id));
    if (!bar) return;
    progressId = id;
    progressPosition = position;
    // A bar that moves once a package would cost more than the package: show what
    // the eye can follow, and the ends at once.
    const bool end = position == bar->minimum() || position == bar->maximum();
    if (end || !progressShown.isValid() || progressShown.elapsed() >= kProgressEvery.count()) {
        showProgress();
    } else if (!progressLater.isActive()) {
        progressLater.start(static_cast<int>(kProgressEvery.count() - progressShown.elapsed()));
    }
}

void FlashwickWindow::showProgress() {
    progressLater.stop();
    progressShown.start();
    if (auto* bar = qobject_cast<QProgressBar*>(control(progressId))) bar->setValue(progressPosition);
}

void FlashwickWindow::KeepAnswering() {
    if (answeringOnly || (lastAnswered.isValid() && lastAnswered.elapsed() < kAnswerEvery.count())) return;
    answeringOnly = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    answeringOnly = false;
    lastAnswered.start();
}

void FlashwickWindow::closeIfAsked() {
    if (std::exchange(closeAsked, false)) close();
}

void FlashwickWindow::AcceptDroppedFiles(bool accept) {
    setAcceptDrops(accept);
}

updater::Rect FlashwickWindow::ControlRect(int id) const {
    const QWidget* widget = control(id);
    if (!widget) return {};
    const QRect r = widget->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void FlashwickWindow::SetHandCursor() {
    setCursor(Qt::PointingHandCursor);
}

std::unique_ptr<updater::InstructionsView> FlashwickWindow::CreateInstructionsView() {
    auto window = std::make_unique<InstructionsWindow>(this);
    window->setWindowIcon(windowIcon());
    return window;
}

void FlashwickWindow::keyPressEvent(QKeyEvent* event) {
    // Esc is the dialog's command 2, decided by the logic; Enter presses nothing.
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (events) events->OnKeyDown(key == Qt::Key_Escape ? Key::Escape : Key::Enter);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FlashwickWindow::closeEvent(QCloseEvent* event) {
    if (answeringOnly) {
        closeAsked = true;
        event->ignore();
        return;
    }
    if (events && !ending) events->OnClose();
    event->accept();
}

void FlashwickWindow::mouseMoveEvent(QMouseEvent* event) {
    // The class cursor first, as the desktop does on every move; the logic may then
    // ask for the hand.
    unsetCursor();
    if (events) events->OnMouseMove({event->position().toPoint().x(), event->position().toPoint().y()});
    QDialog::mouseMoveEvent(event);
}

void FlashwickWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && events)
        events->OnLeftButtonDown({event->position().toPoint().x(), event->position().toPoint().y()});
    QDialog::mousePressEvent(event);
}

void FlashwickWindow::dragEnterEvent(QDragEnterEvent* event) {
    // No file is taken in the middle of a transfer.
    if (event->mimeData()->hasUrls() && !answeringOnly) event->acceptProposedAction();
}

void FlashwickWindow::dropEvent(QDropEvent* event) {
    if (answeringOnly) {
        event->ignore();
        return;
    }
    std::vector<std::string> names;
    for (const QUrl& url : event->mimeData()->urls()) {
        names.push_back(url.isLocalFile() ? QFile::encodeName(url.toLocalFile()).toStdString()
                                          : url.toString().toStdString());
    }
    event->acceptProposedAction();
    if (events) events->OnDropFiles(names);
}

}  // namespace orv::ui
