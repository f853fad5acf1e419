// What both programs' Qt windows share: control ids from object names, accessible names
// from captions, the pictures, the message box, the file chooser, the combo selection
// and the centring.
#pragma once

#include <QHash>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <chrono>
#include <optional>
#include <string>

#include "ui/dialog/dialog_view.h"

class QLineEdit;
class QWidget;

namespace orv::ui {

// How often a progress bar moves during a transfer that reports every package: as often
// as the eye can follow; its ends are shown at once.
inline constexpr std::chrono::milliseconds kProgressEvery{40};

// "idNNNN" gives NNNN; any other name gives 0.
int ControlId(const QString& objectName);

// Buttons, check boxes and groups are known to assistive tools by their caption.
QString CaptionName(const QString& caption);

// A PNG picture of the program's resources. Named as PNG rather than guessed, so Qt does
// not load every image-format plugin to ask whether it reads ".png" first.
QPixmap ResourcePicture(const QString& path);

// Texts of the dialog logic end lines with "\r\n"; Qt's widgets with "\n".
QString FromDialogText(const std::string& text);
std::string ToDialogText(QString text);

// A modal box with an OK button; the text is never read as markup (names of files and
// operators end up in some messages).
void ShowBox(QWidget* parent, QMessageBox::Icon icon, const std::string& text, const std::string& caption);

// Qt's own chooser, so the patterns match regardless of letter case.
std::optional<std::string> ChooseFileFor(QWidget* parent, const FileChooser& request);

// Selects an item without telling the logic: only the operator's choices are selection
// changes. An index with no item clears the selection.
void SelectQuietly(QWidget* combo, int index);

// The id of the named control holding the focus widget, or 0.
int FocusedControlId(const QWidget* dialog, const QHash<int, QWidget*>& controls);

void CentreOnScreen(QWidget& window);

// UTF-8 written straight into the returned string: no transient buffer of the text is
// given back unwiped (a password edit's text passes here).
std::string Utf8Text(const QString& text);

// Overwrites a password edit's text in the edit's own buffer (text() shares it), which
// setText would otherwise give back to the allocator as it is.
void WipeShownPassword(const QLineEdit& edit);

}  // namespace orv::ui
