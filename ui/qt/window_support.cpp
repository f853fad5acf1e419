/*
 * Free helpers the Qt windows call instead of handling widgets themselves. They map object names
 * to control ids and convert texts and file filters between the dialog logic's form and Qt's. They
 * also show message boxes and file choosers, and keep password characters out of released memory.
 * None keeps state between calls; each works only on the widget or text it is given.
 */
#include "ui/qt/window_support.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringEncoder>
#include <QStringList>
#include <QWidget>
#include <string.h>

namespace orv::ui {

namespace {

// A filter "Name|p1;p2||" (entries of name and patterns) as Qt's "Name (p1 p2)" entries.
QStringList NameFilters(const std::string& filter) {
    // "Text|*.txt;*.log||" splits into Text, *.txt;*.log and two empty parts, which gives the
    // single entry "Text (*.txt *.log)". The loop stops at the first empty name or when no pattern
    // part follows.
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
        entries << parts[i] + QLatin1String(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return entries;
}

}  // namespace

int ControlId(const QString& objectName) {
    // "id1113" gives 1113, while "id" alone or "idle" fails the number parse and gives 0.
    if (!objectName.startsWith(QLatin1String("id"))) return 0;
    bool ok = false;
    const int id = objectName.mid(2).toInt(&ok);
    return ok ? id : 0;
}

QString CaptionName(const QString& caption) {
    return QString(caption).remove(QLatin1Char('&'));
}

QPixmap ResourcePicture(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    // If the read fails, the result is a null pixmap.
    return QPixmap::fromImage(reader.read());
}

QString FromDialogText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Taken by value because replace changes the string in place.
std::string ToDialogText(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString();
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const std::string& text, const std::string& caption) {
    QMessageBox box(icon, QString::fromStdString(caption), FromDialogText(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<std::string> ChooseFileFor(QWidget* parent, const FileChooser& request) {
    QFileDialog chooser(parent);
    chooser.setAcceptMode(request.form == FileChooser::Form::Save ? QFileDialog::AcceptSave
                                                                  : QFileDialog::AcceptOpen);
    // Allows a name that does not exist yet, whether saving or opening.
    chooser.setFileMode(QFileDialog::AnyFile);
    // The desktop's choosers would match the patterns exactly; Qt's own one ignores
    // letter case once the case-sensitive flag is off.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFilter(chooser.filter() & ~QDir::CaseSensitive);
    chooser.setNameFilters(NameFilters(request.filter));
    chooser.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (!request.initialName.empty()) chooser.selectFile(QString::fromStdString(request.initialName));
    // Cancelling, or accepting with nothing selected, gives nullopt. The chosen path is returned
    // in the local file name encoding.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
    return QFile::encodeName(chooser.selectedFiles().first()).toStdString();
}

void SelectQuietly(QWidget* widget, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const QSignalBlocker quiet(combo);
        // Signals are blocked only until quiet goes out of scope at the end of this block.
        combo->setCurrentIndex(index < combo->count() ? index : -1);
    }
}

int FocusedControlId(const QWidget* dialog, const QHash<int, QWidget*>& controls) {
    // Focus may sit inside a compound control; the control is the nearest named ancestor.
    for (const QWidget* widget = dialog->focusWidget(); widget && widget != dialog; widget = widget->parentWidget()) {
        // A named widget whose id is not in the table is passed over, and the walk stops at the
        // dialog itself.
        if (const int id = ControlId(widget->objectName()); id && controls.contains(id)) return id;
    }
    return 0;
}

void CentreOnScreen(QWidget& window) {
    const QRect desktop = window.screen()->geometry();
    const QSize size = window.frameGeometry().size();
    // With integer halves, a 400-pixel-wide window on a 1920-wide screen starting at x 0 moves to
    // x 760.
    window.move(desktop.x() + desktop.width() / 2 - size.width() / 2,
                desktop.y() + desktop.height() / 2 - size.height() / 2);
}

std::string Utf8Text(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf8);
    std::string utf8(static_cast<std::size_t>(encoder.requiredSpace(text.size())), '\0');
    // requiredSpace is an upper bound; the resize trims the string to the bytes actually written.
    utf8.resize(static_cast<std::size_t>(encoder.appendToBuffer(utf8.data(), text) - utf8.data()));
    return utf8;
}

void WipeShownPassword(const QLineEdit& edit) {
    const QString text = edit.text();
    // The wipe runs only for an edit that does not echo plain text and a buffer reporting itself
    // mutable. It zeroes size() QChar units in place.
    if (edit.echoMode() != QLineEdit::Normal && text.data_ptr().isMutable())
        explicit_bzero(const_cast<QChar*>(text.constData()), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}

}  // namespace orv::ui
