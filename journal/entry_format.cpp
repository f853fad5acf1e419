#include "journal/entry_format.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace orv::journal {

namespace {

// The fields in column order, as text; the firmware's are empty without firmware.
std::vector<std::pair<const char*, std::string>> Fields(const StoredEntry& stored) {
    const Entry& e = stored.entry;
    const FirmwareFacts none;
    const FirmwareFacts& f = e.firmware ? *e.firmware : none;
    return {
        {"id", e.id},
        {"time", e.timeUtc},
        {"program", e.program},
        {"version", e.version},
        {"station", e.station},
        {"operator", e.operatorId},
        {"role", e.role},
        {"device_kind", e.deviceKind},
        {"vendor_product", e.vendorProduct},
        {"instance", e.instanceId},
        {"operation", e.operation},
        {"firmware_name", f.fileName},
        {"firmware_size", e.firmware ? std::to_string(f.size) : ""},
        {"firmware_sha256", f.sha256},
        {"firmware_header", f.header},
        {"result", std::string(ResultText(e.result))},
        {"message", e.message},
        {"duration_ms", std::to_string(e.durationMs)},
        {"bytes_moved", std::to_string(e.bytesMoved)},
    };
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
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
        out << e.timeUtc << "  " << e.program << ' ' << e.version << "  " << e.operation << "  "
            << ResultText(e.result);
        if (!e.vendorProduct.empty()) out << "  " << e.deviceKind << ' ' << e.vendorProduct;
        if (!e.instanceId.empty()) out << ' ' << e.instanceId;
        if (!e.operatorId.empty()) out << "  by " << e.operatorId << " (" << e.role << ')';
        if (e.firmware) out << "  firmware " << e.firmware->fileName << ' ' << e.firmware->size << " bytes sha256 "
                            << e.firmware->sha256;
        out << "  " << e.durationMs << " ms " << e.bytesMoved << " bytes";
        if (!e.message.empty()) out << "  \"" << OneLine(e.message) << '"';
        out << '\n';
    }
}

void WriteJsonLines(std::ostream& out, std::span<const StoredEntry> entries) {
    for (const StoredEntry& stored : entries) {
        out << '{';
        bool first = true;
        for (const auto& [name, value] : Fields(stored)) {
            if (!first) out << ',';
            first = false;
            out << '"' << name << "\":";
            const bool number = std::string_view(name) == "duration_ms" || std::string_view(name) == "bytes_moved" ||
                                (std::string_view(name) == "firmware_size" && !value.empty());
            out << (number ? value : (value.empty() && std::string_view(name).starts_with("firmware_") ? "null"
                                                                                                     : JsonString(value)));
        }
        out << "}\n";
    }
}

void WriteCsv(std::ostream& out, std::span<const StoredEntry> entries) {
    const StoredEntry blank;
    bool first = true;
    for (const auto& field : Fields(blank)) {
        out << (first ? "" : ",") << field.first;
        first = false;
    }
    out << "\r\n";
    for (const StoredEntry& stored : entries) {
        first = true;
        for (const auto& field : Fields(stored)) {
            out << (first ? "" : ",") << CsvField(field.second);
            first = false;
        }
        out << "\r\n";
    }
}

}  // namespace orv::journal
