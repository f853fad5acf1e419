#include "journal/entry_format.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <string_view>

#include "journal/columns.h"
#include "journal/text_escape.h"

namespace orv::journal {

namespace {

using Object = nlohmann::ordered_json;

}  // namespace

nlohmann::ordered_json EntryJson(const Entry& entry) {
    const ColumnValues values = ValuesOf(entry);
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < values.size(); ++i) {
        nlohmann::ordered_json& field = fields[std::string(kColumns[i].exported)];
        if (const auto* text = std::get_if<std::string>(&values[i])) {
            if (!text->empty() || !kColumns[i].Nullable()) field = *text;
        } else if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
            field = *number;
        }
    }
    return fields;
}

namespace {

// A field as a CSV cell's text: null is empty.
std::string CellText(const Object& value) {
    if (value.is_null()) return "";
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// A cell a spreadsheet would run as a formula (=, +, -, @, or a tab or CR before
// one) starts with a quote mark, inside quotes, and shows as text.
std::string CsvField(const std::string& text) {
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = formula ? "\"'" : "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Message boxes end lines with \r\n; one line per entry reads them as " / ".
std::string OneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += " / ";
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

void WriteText(std::ostream& out, std::span<const StoredEntry> entries) {
    for (const StoredEntry& stored : entries) {
        const Entry& e = stored.entry;
        std::ostringstream line;
        line << e.timeUtc << "  " << e.program << ' ' << e.version << "  " << e.operation << "  "
             << ResultText(e.result);
        if (!e.vendorProduct.empty()) line << "  " << e.deviceKind << ' ' << e.vendorProduct;
        if (!e.instanceId.empty()) line << ' ' << e.instanceId;
        if (!e.operatorId.empty()) line << "  by " << e.operatorId << " (" << e.role << ')';
        if (e.firmware) line << "  firmware " << e.firmware->fileName << ' ' << e.firmware->size << " bytes sha256 "
                             << e.firmware->sha256;
        line << "  " << e.durationMs << " ms " << e.bytesMoved << " bytes";
        if (!e.message.empty()) line << "  \"" << OneLine(e.message) << '"';
        // A terminal never sees a control character from a file name or a device.
        out << EscapeControls(line.str()) << '\n';
    }
}

void WriteJsonLines(std::ostream& out, std::span<const StoredEntry> entries) {
    // The store's texts are UTF-8 (text_escape.h); replace guards any that is not.
    for (const StoredEntry& stored : entries)
        out << EntryJson(stored.entry).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void WriteCsv(std::ostream& out, std::span<const StoredEntry> entries) {
    bool first = true;
    for (const Column& column : kColumns) {
        out << (first ? "" : ",") << column.exported;
        first = false;
    }
    out << "\r\n";
    for (const StoredEntry& stored : entries) {
        first = true;
        for (const auto& field : EntryJson(stored.entry)) {
            out << (first ? "" : ",") << CsvField(CellText(field));
            first = false;
        }
        out << "\r\n";
    }
}

}  // namespace orv::journal
