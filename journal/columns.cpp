/*
 * Converts a journal Entry to and from one value per column, in kColumns' order, and builds the
 * SQL column list, declarations and placeholders from that same table. ValuesOf writes NULL for
 * every firmware or station-job column when that group is absent, and EntryFromValues reads the
 * values back by fixed index. It treats column 11 or 19 being NULL as the sign that the whole
 * group is absent. The three text builders walk kColumns, so their order always matches
 * ValuesOf's.
 */
#include "journal/columns.h"

namespace orv::journal {

namespace {

// A NULL or a number reads as an empty text.
std::string TextOf(const ColumnValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

// A NULL or a text reads as 0.
std::int64_t NumberOf(const ColumnValue& value) {
    const auto* number = std::get_if<std::int64_t>(&value);
    return number ? *number : 0;
}

}  // namespace

ColumnValues ValuesOf(const Entry& e) {
    // One lambda serves each firmware text column through a pointer to member, giving NULL when
    // the entry has no firmware.
    const auto firmwareText = [&e](const std::string FirmwareFacts::*field) -> ColumnValue {
        if (!e.firmware) return std::monostate{};
        return (*e.firmware).*field;
    };
    const auto stationText = [&e](const std::string StationFacts::*field) -> ColumnValue {
        if (!e.stationJob) return std::monostate{};
        return (*e.stationJob).*field;
    };
    // This list's order must match kColumns index by index, since EntryFromValues reads the values
    // back by those same indexes.
    return {e.id,
            e.timeUtc,
            e.program,
            e.version,
            e.station,
            e.operatorId,
            e.role,
            e.deviceKind,
            e.vendorProduct,
            e.instanceId,
            e.operation,
            firmwareText(&FirmwareFacts::fileName),
            e.firmware ? ColumnValue(static_cast<std::int64_t>(e.firmware->size)) : ColumnValue(std::monostate{}),
            firmwareText(&FirmwareFacts::sha256),
            firmwareText(&FirmwareFacts::header),
            std::string(ResultText(e.result)),
            e.message,
            e.durationMs,
            static_cast<std::int64_t>(e.bytesMoved),
            stationText(&StationFacts::slot),
            stationText(&StationFacts::portPath),
            stationText(&StationFacts::jobName),
            stationText(&StationFacts::jobSha256),
            stationText(&StationFacts::unitInstance),
            e.stationJob && e.stationJob->step ? ColumnValue(static_cast<std::int64_t>(*e.stationJob->step))
                                               : ColumnValue(std::monostate{})};
}

Entry EntryFromValues(const ColumnValues& v) {
    Entry e;
    // Columns 0 to 10 are all texts, in kColumns' order.
    std::string* texts[] = {&e.id,         &e.timeUtc,    &e.program,       &e.version,
                            &e.station,    &e.operatorId, &e.role,          &e.deviceKind,
                            &e.vendorProduct, &e.instanceId, &e.operation};
    for (std::size_t i = 0; i < std::size(texts); ++i) *texts[i] = TextOf(v[i]);
    // Only firmware_name decides whether firmware is present; size, sha256 and header then come
    // from columns 12 to 14, with a NULL read as 0 or empty.
    if (!std::holds_alternative<std::monostate>(v[11]))
        e.firmware = FirmwareFacts{TextOf(v[11]), static_cast<std::uint64_t>(NumberOf(v[12])), TextOf(v[13]),
                                   TextOf(v[14])};
    e.result = ParseResult(TextOf(v[15])).value_or(Result::Failed);
    e.message = TextOf(v[16]);
    e.durationMs = NumberOf(v[17]);
    e.bytesMoved = static_cast<std::uint64_t>(NumberOf(v[18]));
    // Only the slot column decides whether a station job is present; its step starts empty through
    // the {}.
    if (!std::holds_alternative<std::monostate>(v[19])) {
        e.stationJob = StationFacts{TextOf(v[19]), TextOf(v[20]), TextOf(v[21]), TextOf(v[22]), TextOf(v[23]), {}};
        // A NULL, a text or a negative number leaves the step empty.
        if (const auto* step = std::get_if<std::int64_t>(&v[24]); step && *step >= 0)
            e.stationJob->step = static_cast<std::uint64_t>(*step);
    }
    return e;
}

std::string ColumnNames() {
    std::string names;
    // A separator goes before every name but the first, giving "id, time_utc, ...".
    for (const Column& column : kColumns) names += (names.empty() ? "" : ", ") + std::string(column.name);
    return names;
}

std::string ColumnDeclarations(Dialect dialect) {
    std::string declarations;
    for (const Column& column : kColumns)
        declarations += (declarations.empty() ? "" : ", ") + std::string(column.name) + " " +
                        std::string(dialect == Dialect::Sqlite ? column.sqlite : column.postgres);
    return declarations;
}

std::string Placeholders(Dialect dialect) {
    std::string list;
    // Numbering starts at 1, so three columns give "?,?,?" for SQLite and "$1,$2,$3" for
    // PostgreSQL; the 25 columns here end at "$25".
    for (std::size_t i = 1; i <= kColumns.size(); ++i)
        list += (i == 1 ? "" : ",") + (dialect == Dialect::Sqlite ? std::string("?") : "$" + std::to_string(i));
    return list;
}

}  // namespace orv::journal
