// The view interface a dialog's logic drives. Controls are addressed by the dialog
// resource's control ids; the Qt windows and the recording view implement it.
#pragma once

#include "ui/dialog/geometry.h"

#include <optional>
#include <string>

namespace orv::ui {

// What a file chooser is asked for. The filter is "Name|pattern;pattern||"; the
// patterns match names regardless of letter case.
struct FileChooser {
    enum class Form { Open, Save };
    Form form = Form::Open;
    std::string filter;
    std::string defaultExtension;  // empty: none added
    std::string initialName;       // empty: none offered
};

class DialogView {
public:
    virtual ~DialogView() = default;

    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string Title() const = 0;

    virtual void EnableControl(int id, bool enabled) = 0;
    virtual bool IsControlEnabled(int id) const = 0;
    virtual void ShowControl(int id, bool visible) = 0;
    virtual bool IsControlVisible(int id) const = 0;

    // Edit texts, static texts and button captions.
    virtual void SetControlText(int id, const std::string& text) = 0;
    virtual std::string ControlText(int id) const = 0;

    // Combo boxes: -1 means no selection.
    virtual void SetComboSelection(int id, int index) = 0;
    virtual int ComboSelection(int id) const = 0;

    virtual void SetChecked(int id, bool checked) = 0;
    virtual bool IsChecked(int id) const = 0;

    virtual void SetSpinRange(int id, int lowest, int highest) = 0;

    // The control's rectangle in client co-ordinates.
    virtual Rect ControlRect(int id) const = 0;

    virtual void FocusControl(int id) = 0;
    virtual int FocusedControl() const = 0;  // 0 when no control of the dialog has focus

    // A modal message box with an OK button; returns when the operator closed it.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    // The same box with a warning icon.
    virtual void ShowWarning(const std::string& text, const std::string& caption) = 0;

    // A modal file chooser owned by the dialog: the full path chosen, or nothing when the
    // operator cancelled. Save asks before an existing file is replaced; Open may name a
    // file that does not exist.
    virtual std::optional<std::string> ChooseFile(const FileChooser& request) = 0;

    // Start-up window steps: show normally, centre on the desktop, append the About
    // item (with a separator) when aboutItem is not empty, set the dialog's icons and
    // note the icon control's hot spot.
    virtual void PrepareWindow(const std::string& aboutItem) = 0;

    // Ends the dialog; the program ends with it.
    virtual void CloseDialog() = 0;
};

}  // namespace orv::ui
