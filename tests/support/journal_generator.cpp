/*
 * Generates a repeatable stream of synthetic journal entries from a seeded 64-bit Mersenne
 * Twister. The stream is fed either to a SQLite journal through JournalStore in batches or to a
 * PostgreSQL table through COPY. GenerateJournal walks rounds over the stations, and each station
 * yields one unit: its download steps, a unit summary per attempt, and sometimes a stand-alone
 * record read. The hostile option mixes in markup, quotes, control characters and invalid UTF-8 to
 * exercise escaping. Every random draw happens in a fixed order, so the same shape gives the same
 * entries and ids.
 */
#include "tests/support/journal_generator.h"

#include <libpq-fe.h>

#include <array>
#include <random>
#include <vector>

#include "journal/columns.h"
#include "journal/dashboard/dashboard_source.h"
#include "journal/journal_store.h"
#include "journal/pg_handles.h"
#include "journal/server_schema.h"
#include "journal/text_escape.h"

namespace orv::test {

namespace {

using journal::Entry;
namespace op = journal::operation;

// Used as operator ids and failure messages only when shape.hostile is set.
const std::array<const char*, 6> kHostile = {
    "<script>alert(\"dash\")</script>",
    "'; DROP TABLE orvane_journal; --",
    "quote \" apostrophe ' backtick ` backslash \\ end",
    "bell \x07 escape \x1b[31m red \x1b[0m newline\nand tab\t",
    "</td><img src=x onerror=alert(1)>",
    "{\"json\": [1, 2]} & ampersand",
};

struct Firmware {
    const char* name;
    const char* header;
};
// The last image is picked only when shape.hostile is set, because fw is otherwise drawn modulo
// the size minus one.
const std::array<Firmware, 4> kFirmware = {{
    {"panel-1.2.0.rom", "version=1.2.0; board=B"},
    {"panel-1.3.0.rom", "version=1.3.0; board=B"},
    {"panel-1.3.1.rom", "version=1.3.1; board=B; note=<b>hot</b>"},
    {"panel-\xff\xfe-bad.rom", "version=0.9; board=\"X\""},  // invalid UTF-8 in the name
}};

std::string Sha256Of(std::size_t firmware) {
    static const char* kDigits = "0123456789abcdef";
    std::string hex(64, '0');
    // Each of the 64 hex digits is kDigits[(7 * firmware + 3 * i) % 16]; for firmware 1 the string
    // starts "7ad0".
    for (std::size_t i = 0; i < hex.size(); ++i) hex[i] = kDigits[(firmware * 7 + i * 3) % 16];
    return hex;
}

std::string Stamp(std::chrono::sys_seconds time, int extraMs) {
    return journal::dashboard::FormatUtc(time + std::chrono::milliseconds(extraMs));
}

}  // namespace

void GenerateJournal(const JournalShape& shape, const std::function<void(const Entry&)>& each) {
    std::mt19937_64 random(shape.seed);
    // chance(p) is true about p percent of the time, and each call takes one draw, so reordering
    // calls changes every later entry.
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    std::vector<std::int64_t> units(static_cast<std::size_t>(shape.stations), 0);
    std::int64_t made = 0;
    const auto emit = [&](Entry entry) {
        // ids take the form "gen-<seed>-<n>", where n counts every entry emitted, so ids are
        // unique within one seed.
        entry.id = "gen-" + std::to_string(shape.seed) + "-" + std::to_string(made++);
        each(entry);
    };
    // Generation stops partway through a round once shape.entries is reached, checked again in the
    // station loop; each round starts unitEvery after the one before.
    for (std::int64_t round = 0; made < shape.entries; ++round) {
        const auto roundStart = shape.start + shape.unitEvery * round;
        for (int s = 0; s < shape.stations && made < shape.entries; ++s) {
            const std::string station = "station-" + std::to_string(s + 1);
            // units counts per station, so each unit gets a fresh instance id: station-2's third
            // unit ends in "station-2-unit-2".
            const std::string instance =
                "USB\\VID_1AAD&PID_0001\\" + station + "-unit-" + std::to_string(units[s]++);
            Entry base;
            base.program = "orvane";
            base.version = "0.1.0";
            base.station = station;
            base.operatorId = shape.hostile && chance(2) ? kHostile[random() % kHostile.size()] : "op-7";
            base.role = "operator";
            base.deviceKind = "Cap Touch";
            base.vendorProduct = "1aad:0001";
            base.instanceId = instance;
            // Stations are staggered by 97 ms within a round, and ms grows as each entry is
            // stamped, so a station's times always rise.
            int ms = static_cast<int>(s * 97);
            // A unit failing its first attempt is tried again at once.
            const int attempts = chance(12) ? 2 : 1;
            for (int attempt = 0; attempt < attempts; ++attempt) {
                // A retried unit always fails its first attempt; any other attempt fails about 3%
                // of the time.
                const bool fails = attempt == 0 && attempts == 2 ? true : chance(3);
                // A failingStep of 3 means no step fails; the step loop runs up to and including
                // the failing step, so a failure at step 1 emits EnterDownload and a failed
                // Download but no ParameterSave.
                const int failingStep = fails ? static_cast<int>(random() % 3) : 3;
                const std::size_t fw = random() % (shape.hostile ? kFirmware.size() : kFirmware.size() - 1);
                const auto stationFacts = [&](std::optional<std::uint64_t> step) {
                    return journal::StationFacts{"A" + std::to_string(s % 4 + 1), "1-" + std::to_string(s % 4 + 1),
                                                 "Panel line", std::string(64, 'd'), instance, step};
                };
                const char* steps[] = {op::EnterDownload, op::Download, op::ParameterSave};
                for (int step = 0; step < 3 && step <= failingStep; ++step) {
                    Entry e = base;
                    e.operation = steps[step];
                    e.timeUtc = Stamp(roundStart, ms += 1500);
                    e.durationMs = 1500;
                    e.stationJob = stationFacts(static_cast<std::uint64_t>(step));
                    e.result = step == failingStep ? journal::Result::NotAnswered : journal::Result::Success;
                    if (step == failingStep)
                        e.message = shape.hostile && chance(20) ? kHostile[random() % kHostile.size()]
                                                                : std::string("no reply at step ") + steps[step];
                    if (e.operation == op::Download) {
                        e.firmware = journal::FirmwareFacts{kFirmware[fw].name, 65536 + fw, Sha256Of(fw),
                                                            kFirmware[fw].header};
                        // Both the firmware size and bytes moved are 65536 plus the image index,
                        // e.g. 65538 for the third image.
                        e.bytesMoved = 65536 + fw;
                    }
                    emit(e);
                }
                Entry unit = base;
                unit.operation = op::StationUnit;
                unit.timeUtc = Stamp(roundStart, ms += 10);
                unit.result = fails ? journal::Result::NotAnswered : journal::Result::Success;
                unit.message = fails ? "step failed" : "all 3 steps succeeded";
                // The summary names the failing step, or no step when all three succeeded.
                unit.stationJob = stationFacts(fails ? std::optional<std::uint64_t>(failingStep) : std::nullopt);
                emit(unit);
            }
            // Now and then an operation outside any job on the unit.
            if (chance(10)) {
                Entry e = base;
                e.operation = op::RecordRead;
                e.timeUtc = Stamp(roundStart, ms += 800);
                e.result = chance(30) ? journal::Result::Refused : journal::Result::Success;
                if (e.result != journal::Result::Success) e.message = "record refused";
                emit(e);
            }
        }
    }
}

// Entries are appended in batches of 20,000; after the first failure, flush keeps clearing batches
// without appending, and problem keeps the store's first message.
bool FillSqliteJournal(const std::filesystem::path& file, const JournalShape& shape, std::string& problem) {
    journal::JournalStore store(file);
    std::vector<Entry> batch;
    bool ok = true;
    const auto flush = [&] {
        if (ok && !batch.empty() && !store.AppendAll(batch)) {
            ok = false;
            problem = store.Problem();
        }
        batch.clear();
    };
    GenerateJournal(shape, [&](const Entry& e) {
        batch.push_back(e);
        if (batch.size() == 20000) flush();
    });
    flush();
    return ok;
}

namespace {

// COPY's text format: backslash, tab, newline and carriage return escaped; \N is NULL.
void AppendCopyField(std::string& line, const journal::ColumnValue& value) {
    if (std::holds_alternative<std::monostate>(value)) {
        line += "\\N";
        return;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        line += std::to_string(*number);
        return;
    }
    // EscapeBytes runs first, and COPY's own escapes are then applied to its output.
    for (char c : journal::EscapeBytes(std::get<std::string>(value))) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
        }
    }
}

}  // namespace

bool FillPostgresJournal(const std::string& connection, const JournalShape& shape, std::string& problem) {
    journal::PgConnection server(PQconnectdb(connection.c_str()));
    // A null handle means libpq could not allocate one; otherwise the connection's error message
    // becomes the problem.
    if (!server || PQstatus(server.get()) != CONNECTION_OK) {
        problem = server ? PQerrorMessage(server.get()) : "out of memory";
        return false;
    }
    PQsetNoticeProcessor(server.get(), [](void*, const char*) {}, nullptr);  // "already exists, skipping"
    const journal::SchemaOutcome schema = journal::MigrateServerSchema(server.get());
    // Copying goes ahead only when the schema was already current or was migrated; any other
    // outcome returns its problem text.
    if (schema.status != journal::SchemaOutcome::Status::Current &&
        schema.status != journal::SchemaOutcome::Status::Migrated) {
        problem = schema.problem;
        return false;
    }
    const std::string copy = "COPY orvane_journal(" + journal::ColumnNames() + ") FROM STDIN";
    bool ok = true;
    std::string chunk;
    std::int64_t rows = 0;
    bool copying = false;
    const auto fail = [&] {
        ok = false;
        problem = PQerrorMessage(server.get());
    };
    const auto begin = [&] {
        journal::PgResult started(PQexec(server.get(), copy.c_str()));
        // copying is set only when the server answers with PGRES_COPY_IN; otherwise fail records
        // the error and no rows are sent.
        copying = PQresultStatus(started.get()) == PGRES_COPY_IN;
        if (!copying) fail();
    };
    const auto end = [&] {
        if (!chunk.empty() && PQputCopyData(server.get(), chunk.data(), static_cast<int>(chunk.size())) != 1) fail();
        chunk.clear();
        // After a failure, the copy is ended with an error message, so the server aborts that COPY
        // instead of committing its rows.
        if (PQputCopyEnd(server.get(), ok ? nullptr : "stopped") != 1) fail();
        journal::PgResult done(PQgetResult(server.get()));
        if (ok && PQresultStatus(done.get()) != PGRES_COMMAND_OK) fail();
        // Remaining results are drained until null, so the connection is idle before the next COPY
        // or the VACUUM.
        while (journal::PgResult(PQgetResult(server.get()))) {
        }
        copying = false;
    };
    GenerateJournal(shape, [&](const Entry& e) {
        if (!ok) return;
        if (!copying) begin();
        // begin may just have failed, and checking ok again keeps rows from being built with no
        // COPY open.
        if (!ok) return;
        const journal::ColumnValues values = journal::ValuesOf(e);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) chunk += '\t';
            AppendCopyField(chunk, values[i]);
        }
        chunk += '\n';
        // Rows build up in chunk and are sent once it passes 1 MiB, which keeps PQputCopyData
        // calls few; end sends the rest.
        if (chunk.size() > (1 << 20)) {
            if (PQputCopyData(server.get(), chunk.data(), static_cast<int>(chunk.size())) != 1) fail();
            chunk.clear();
        }
        // end also closes the COPY, so the next row opens a new one through begin.
        if (++rows % 5000 == 0) end();  // a transaction per 5,000 rows, about ten push batches
    });
    if (copying) end();
    // As autovacuum leaves the tables in service: the summaries' dead rows gone, the
    // planner's statistics made.
    journal::PgResult analysed(PQexec(server.get(), "VACUUM ANALYZE"));
    return ok;
}

}  // namespace orv::test
