/*
 * Shows, hides, enables or disables the record and log controls for an operator role.
 * ApplyRoleRecordControls picks kConnected or kNoDevice by the connected flag, finds the role's
 * row, and applies each of its seven settings, with Keep leaving that control untouched. A role
 * found in neither table changes nothing.
 */
#include "utility/shell/role_controls.h"

#include <initializer_list>

#include "utility/shell/control_ids.h"

namespace orv::utility {

namespace {

// For Show, On and Off mean visible and hidden; for Enable, enabled and disabled.
enum Set : std::uint8_t { Keep, On, Off };

// Record 1108 and Format 1109 visibility, Clear 1141 and Diagnose 1140 enabling, the
// record lines' visibility, bitmaps 1113 and 1114 visibility.
struct RoleRow {
    std::initializer_list<OperatorRole> roles;
    Set record, format, clear, diagnose, lines, bitmap1, bitmap2;
};

// Roles 9, 10 and 198 match no row: everything stays as it is.
const RoleRow kNoDevice[] = {
    {{0}, Off, Off, On, Off, Off, Off, Keep},
    {{1}, On, On, On, On, On, On, Off},
    {{2, 6}, Off, Off, On, Off, On, Off, Off},
    {{3}, On, Off, On, Off, On, On, Keep},
    {{4}, Off, Off, On, Off, On, On, Keep},
    {{5}, Off, Off, On, Off, On, Off, On},
    {{7}, Off, Off, On, Off, On, On, Off},
    {{8}, Off, Off, Off, Off, On, Off, Off},
    {{188}, On, On, On, On, On, Off, Off},
};

// Here roles 2 and 6 have separate rows, and role 3 keeps Clear and Diagnose as they are. Example:
// role 6 hides Record and Format, disables Clear and Diagnose, shows the lines and hides both
// bitmaps. Roles 9, 10 and 198 again match no row.
const RoleRow kConnected[] = {
    {{0}, Off, Off, On, Off, Off, Off, Off},
    {{1}, On, On, On, On, On, On, Off},
    {{2}, Off, Off, On, Off, On, Off, Off},
    {{3}, On, Off, Keep, Keep, On, On, Off},
    {{4}, Off, Off, On, Off, On, On, Off},
    {{5}, Off, Off, On, Off, On, Off, On},
    {{6}, Off, Off, Off, Off, On, Off, Off},
    {{7}, Off, Off, Off, Off, On, On, Off},
    {{8}, Off, Off, Off, Off, On, Off, On},
    {{188}, On, On, On, On, On, Off, Off},
};

void Show(ui::DialogView& view, int id, Set set) {
    if (set != Keep) view.ShowControl(id, set == On);
}

void Enable(ui::DialogView& view, int id, Set set) {
    if (set != Keep) view.EnableControl(id, set == On);
}

// The array reference keeps the length, so both tables share one search; the first row listing the
// role wins.
template <std::size_t N>
const RoleRow* FindRow(const RoleRow (&table)[N], OperatorRole role) {
    for (const RoleRow& row : table)
        for (OperatorRole r : row.roles)
            if (r == role) return &row;
    return nullptr;
}

}  // namespace

void ApplyRoleRecordControls(ui::DialogView& view, OperatorRole role, std::uint8_t connected) {
    // Any non-zero connected value selects the connected table.
    const RoleRow* row = connected ? FindRow(kConnected, role) : FindRow(kNoDevice, role);
    if (!row) return;
    Show(view, id::RecordWrite, row->record);
    Show(view, id::RecordFormat, row->format);
    Enable(view, id::LogClear, row->clear);
    Enable(view, id::LogDiagnose, row->diagnose);
    // One setting covers all six lines, through the consecutive ids RecordLine1 to RecordLine6.
    for (int line = id::RecordLine1; line <= id::RecordLine6; ++line) Show(view, line, row->lines);
    Show(view, id::RecordBitmap1, row->bitmap1);
    Show(view, id::RecordBitmap2, row->bitmap2);
}

}  // namespace orv::utility
