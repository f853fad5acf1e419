// The station journal's SQLite store: what goes in comes back, the filters, the
// times accepted for --since, the output formats and an unwritable place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "journal/columns.h"
#include "journal/entry_format.h"
#include "journal/journal_location.h"
#include "journal/journal_store.h"
#include "journal/sqlite_db.h"
#include "journal/text_escape.h"
#include "tests/journal/temp_folder.h"

namespace orv::journal {
namespace {

// Fills every field so each round trip compares something in every column. An empty time asks the
// store to stamp one, and the message holds a quote, a comma and CR LF, so every output form has
// to quote or escape it.
Entry MakeEntry(const std::string& operation, const std::string& instance, const std::string& time) {
    Entry e;
    e.timeUtc = time;
    e.program = "Flashwick";
    e.version = "0.1.0";
    e.station = "line-3";
    e.operatorId = "ST01";
    e.role = "Operator";
    e.deviceKind = "download";
    e.vendorProduct = "df50:0001";
    e.instanceId = instance;
    e.operation = operation;
    e.result = Result::NotAnswered;
    e.message = "Error: \"no reply\",\r\nretry";
    e.durationMs = 1234;
    e.bytesMoved = 640;
    return e;
}

// Two appends, the first with firmware facts, read back in append order. The store fills in the
// id, the time and seq itself.
TEST(JournalStore, KeepsEveryFieldAndMakesIdsAndTimes) {
    TempFolder folder;
    JournalStore store(folder.path / "journal.sqlite");
    Entry firmware = MakeEntry(operation::Download, "USB\\VID_DF50&PID_0001\\A1", "");
    // Firmware facts go in the order file name, size, a 64-character digest and header, the same
    // order as the firmware_* columns of the older schema built further down.
    firmware.firmware = FirmwareFacts{"app.rom", 2048, std::string(64, 'a'), "usbVid=0xdf50; usbPid=0x0001"};
    ASSERT_TRUE(store.Append(firmware)) << store.Problem();
    ASSERT_TRUE(store.Append(MakeEntry(operation::Erase, "USB\\VID_DF50&PID_0001\\A1", "")));

    // An empty filter reads every entry, oldest first.
    const auto read = store.Read({});
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    const Entry& got = (*read)[0].entry;
    EXPECT_EQ(got.operation, operation::Download);
    ASSERT_TRUE(got.firmware);
    EXPECT_EQ(got.firmware->fileName, "app.rom");
    EXPECT_EQ(got.firmware->size, 2048u);
    EXPECT_EQ(got.firmware->header, "usbVid=0xdf50; usbPid=0x0001");
    EXPECT_EQ(got.result, Result::NotAnswered);
    EXPECT_EQ(got.message, "Error: \"no reply\",\r\nretry");
    EXPECT_EQ(got.durationMs, 1234);
    EXPECT_EQ(got.bytesMoved, 640u);
    // An entry appended without firmware facts reads back without them, not with empty ones.
    EXPECT_FALSE((*read)[1].entry.firmware);
    // The store made this id: 36 characters long and different for each append.
    EXPECT_EQ(got.id.size(), 36u);
    EXPECT_NE(got.id, (*read)[1].entry.id);
    // The first 19 characters of a stamped time are a date, a T and a time to the second (10 + 1 +
    // 8), a form that --since must accept.
    EXPECT_TRUE(NormaliseSince(got.timeUtc.substr(0, 19)));
    // seq grows in append order.
    EXPECT_LT((*read)[0].seq, (*read)[1].seq);
}

TEST(JournalStore, FiltersBySinceDeviceAndOperation) {
    TempFolder folder;
    JournalStore store(folder.path / "journal.sqlite");
    // One millisecond before the next day begins, so a since of the next date must leave this
    // entry out.
    ASSERT_TRUE(store.Append(MakeEntry(operation::Connect, "USB\\VID_2965&PID_5023\\ab12", "2026-12-14T23:59:59.999Z")));
    ASSERT_TRUE(store.Append(MakeEntry(operation::RecordRead, "USB\\VID_2965&PID_5023\\ab12", "2026-12-15T08:00:00.000Z")));
    ASSERT_TRUE(store.Append(MakeEntry(operation::LedSet, "USB\\VID_126C&PID_4352\\5&1", "2026-12-15T10:30:00.000Z")));

    struct Case {
        EntryFilter filter;
        std::vector<std::string> operations;
    };
    // The filter fields used here are since, device and operation, in that order, and the fourth
    // is left empty. Every non-empty field must match, and results keep append order. Since is
    // inclusive: 10:30 keeps the entry stamped 10:30:00.000. Device matches part of the instance
    // or the vendor product, in any case: ab12 and vid_126c match inside instance ids, and
    // DF50:0001 matches the vendor product every entry shares.
    const Case cases[] = {
        {{}, {operation::Connect, operation::RecordRead, operation::LedSet}},
        {{"2026-12-15", "", "", ""}, {operation::RecordRead, operation::LedSet}},
        {{"2026-12-15T10:30", "", "", ""}, {operation::LedSet}},
        {{"2026-12-16", "", "", ""}, {}},
        {{"", "ab12", "", ""}, {operation::Connect, operation::RecordRead}},
        {{"", "vid_126c", "", ""}, {operation::LedSet}},  // any case
        {{"", "DF50:0001", "", ""}, {operation::Connect, operation::RecordRead, operation::LedSet}},
        {{"", "", operation::RecordRead, ""}, {operation::RecordRead}},
        {{"2026-12-15", "ab12", operation::Connect, ""}, {}},
    };
    for (const Case& c : cases) {
        const auto read = store.Read(c.filter);
        ASSERT_TRUE(read);
        std::vector<std::string> operations;
        for (const auto& stored : *read) operations.push_back(stored.entry.operation);
        // On failure the filter is printed, so the failing case can be told apart.
        EXPECT_EQ(operations, c.operations) << c.filter.since << " | " << c.filter.device << " | " << c.filter.operation;
    }
}

// Since accepts a date, or a date with hours and minutes or with seconds, joined by T or a space.
// The space becomes T and a trailing Z is dropped. A one-digit day, words, an hour alone,
// fractions of a second and the empty string all give nullopt.
TEST(JournalStore, SinceAcceptsDatesAndTimesOnly) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"2026-12-15", "2026-12-15"},
        {"2026-12-15T10:30", "2026-12-15T10:30"},
        {"2026-12-15 10:30:05", "2026-12-15T10:30:05"},
        {"2026-12-15T10:30:05Z", "2026-12-15T10:30:05"},
        {"2026-12-1", std::nullopt},
        {"yesterday", std::nullopt},
        {"2026-12-15T10", std::nullopt},
        {"2026-12-15T10:30:05.123", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(NormaliseSince(text), expected) << text;
}

// The folder is missing, so the store can be built but its first append fails with a reason naming
// the path. The store does not make the folder itself; once the folder exists, the next append
// succeeds and clears the reason.
TEST(JournalStore, UnwritablePlaceFailsWithReasonAndRecovers) {
    TempFolder folder;
    const auto missing = folder.path / "absent" / "journal.sqlite";
    JournalStore store(missing);
    EXPECT_FALSE(store.Append(MakeEntry(operation::Connect, "", "")));
    EXPECT_NE(store.Problem().find(missing.string()), std::string::npos) << store.Problem();
    std::filesystem::create_directories(missing.parent_path());
    EXPECT_TRUE(store.Append(MakeEntry(operation::Connect, "", ""))) << store.Problem();
    EXPECT_EQ(store.Problem(), "");
}

TEST(JournalStore, FileIsInWalModeWithTheRequestedPermissions) {
    TempFolder folder;
    const auto file = folder.path / "journal.sqlite";
    // With umask 022, a plain create with mode 0660 would give 0640. The file must still end up
    // 0660, so the store sets its mode whatever the umask.
    const mode_t before = umask(022);
    JournalStore store(file, 0660);
    ASSERT_TRUE(store.Append(MakeEntry(operation::Connect, "", "")));
    // The umask stays 022 through the first append, the step that writes the file and its -wal
    // companion.
    umask(before);
    struct stat facts {};
    ASSERT_EQ(stat(file.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0660u) << "the group's write bit whatever the umask";
    // A -wal file exists only in WAL journal mode, and its mode must match the journal's.
    ASSERT_EQ(stat((file.string() + "-wal").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0660u) << "SQLite gives its own files the journal's permissions";
    EXPECT_TRUE(std::filesystem::exists(folder.path / "journal.sqlite-wal"));
}

TEST(JournalLocation, ChoosesOverrideThenSystemFolderThenUserState) {
    TempFolder folder;
    const auto system = folder.path / "var-lib-orvane";
    struct Case {
        std::map<std::string, std::string> env;
        bool systemExists;
        std::filesystem::path expected;
        bool systemWide;
    };
    // The override variable wins even when the system folder exists. Otherwise an existing system
    // folder gives a system-wide journal. Otherwise an absolute XDG_STATE_HOME is used; a relative
    // one is ignored in favour of HOME/.local/state.
    const Case cases[] = {
        {{{"ORVANE_JOURNAL", "/tmp/x.sqlite"}, {"HOME", "/home/op"}}, true, "/tmp/x.sqlite", false},
        {{{"HOME", "/home/op"}}, true, system / "journal.sqlite", true},
        {{{"HOME", "/home/op"}, {"XDG_STATE_HOME", "/st"}}, false, "/st/orvane/journal.sqlite", false},
        {{{"HOME", "/home/op"}, {"XDG_STATE_HOME", "relative"}}, false, "/home/op/.local/state/orvane/journal.sqlite", false},
        {{{"HOME", "/home/op"}}, false, "/home/op/.local/state/orvane/journal.sqlite", false},
    };
    for (const Case& c : cases) {
        // Cleared each round so one case's system folder does not carry into the next.
        std::filesystem::remove_all(system);
        if (c.systemExists) std::filesystem::create_directories(system);
        const auto location = LocateJournal(
            [&](const char* name) -> std::optional<std::string> {
                const auto it = c.env.find(name);
                return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            system);
        EXPECT_EQ(location.file, c.expected);
        EXPECT_EQ(location.systemWide, c.systemWide);
        // A system-wide journal is open to its group (0660); a per-user one is the user's alone
        // (0600).
        EXPECT_EQ(location.fileMode, c.systemWide ? 0660u : 0600u);
    }
}

TEST(EntryFormat, JsonAndCsvQuoteWhatNeedsIt) {
    // seq 1 and a fixed id keep every output predictable.
    StoredEntry stored{1, MakeEntry(operation::Download, "USB\\VID_DF50&PID_0001\\A1", "2026-12-15T10:00:00.000Z")};
    stored.entry.id = "id-1";
    std::ostringstream json, csv, text;
    WriteJsonLines(json, std::span(&stored, 1));
    WriteCsv(csv, std::span(&stored, 1));
    WriteText(text, std::span(&stored, 1));
    // JSON writes the instance's backslashes as \\, and the message's quotes and CR LF as \" \r
    // \n.
    EXPECT_NE(json.str().find(R"("instance":"USB\\VID_DF50&PID_0001\\A1")"), std::string::npos) << json.str();
    EXPECT_NE(json.str().find(R"("message":"Error: \"no reply\",\r\nretry")"), std::string::npos) << json.str();
    // Absent firmware facts appear as null fields rather than being left out, and numbers are
    // written without quotes.
    EXPECT_NE(json.str().find(R"("firmware_name":null,"firmware_size":null)"), std::string::npos) << json.str();
    EXPECT_NE(json.str().find(R"("duration_ms":1234,"bytes_moved":640,)"), std::string::npos) << json.str();
    // The station job fields are nulls too, and step_index closes the object.
    EXPECT_NE(json.str().find(R"("slot":null,"port_path":null,"job_name":null,"job_sha256":null,)"
                              R"("unit_instance":null,"step_index":null})"),
              std::string::npos)
        << json.str();
    const std::string lines = json.str();
    // Because the message's CR LF is escaped, each entry takes exactly one line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
    EXPECT_TRUE(csv.str().starts_with("id,time,program,"));
    // CSV doubles the inner quotes and keeps CR LF raw inside the quoted cell.
    EXPECT_NE(csv.str().find("\"Error: \"\"no reply\"\",\r\nretry\""), std::string::npos) << csv.str();
    // The text form turns CR LF into " / " so the entry stays on one line, and it shows the result
    // in words.
    EXPECT_NE(text.str().find("\"Error: \"no reply\", / retry\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("not answered"), std::string::npos);
}

TEST(JournalStore, TextsAreStoredAsUtf8AndOlderRawBytesReadTheSame) {
    TempFolder folder;
    const auto file = folder.path / "journal.sqlite";
    JournalStore store(file);
    Entry e = MakeEntry(operation::Download, "USB\\VID_DF50&PID_0001\\A1", "");
    // Bytes that are not valid UTF-8 go into the file name, the header and the message.
    e.firmware = FirmwareFacts{"fw\xFF\xFE.rom", 16, std::string(64, 'a'), "name=\x80"};
    e.message = "bad \xC3 reply";
    ASSERT_TRUE(store.Append(e)) << store.Problem();
    // An older version bound the bytes as they came.
    {
        SqliteDb raw;
        ASSERT_TRUE(raw.Open(file, false));
        // Reads the columns straight from the file, past the store's own reading, joined by |.
        auto stored = raw.Prepare("SELECT firmware_name || '|' || message FROM entries");
        ASSERT_EQ(stored.Next(), SqliteStatement::Step::Row);
        // Each invalid byte was stored as four characters, a backslash, x and two hex digits: the
        // byte 0xFF becomes \xFF.
        EXPECT_EQ(stored.Text(0), "fw\\xFF\\xFE.rom|bad \\xC3 reply") << "the file itself holds UTF-8";
        // Releases the read statement before the insert runs on the same connection.
        stored = {};
        // Writes a row as an older version did, with the file name cast from a raw blob to text
        // and not escaped. It must read back in the same escaped form as new rows.
        ASSERT_TRUE(raw.Execute(
            "INSERT INTO entries(id, time_utc, program, version, station, operator, role, device_kind, vendor_product,"
            " instance, operation, firmware_name, firmware_size, firmware_sha256, firmware_header, result, message,"
            " duration_ms, bytes_moved) VALUES('old-1', '2026-01-01T00:00:00.000Z', 'orvane', '0.0.9', 'line-1', '',"
            " '', 'download device', 'df50:0001', '', 'download', CAST(X'6677FF2E726F6D' AS TEXT), 16, '', '',"
            " 'success', '', 5, 16)"))
            << raw.Error();
    }
    const auto read = store.Read({});
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    // Reading gives back the escaped text.
    EXPECT_EQ((*read)[0].entry.firmware->fileName, "fw\\xFF\\xFE.rom");
    EXPECT_EQ((*read)[0].entry.firmware->header, "name=\\x80");
    EXPECT_EQ((*read)[0].entry.message, "bad \\xC3 reply");
    // Valid text, backslashes included, is stored unchanged.
    EXPECT_EQ((*read)[0].entry.instanceId, "USB\\VID_DF50&PID_0001\\A1") << "no escape needed, none made";
    EXPECT_EQ((*read)[1].entry.firmware->fileName, "fw\\xFF.rom");
}

// One column table: the file's columns are its names in its order, and an entry's
// values read back as the entry, with firmware and without.
TEST(JournalColumns, TheStoreAndTheValuesFollowTheTable) {
    TempFolder folder;
    const auto file = folder.path / "journal.sqlite";
    JournalStore store(file);
    Entry firmware = MakeEntry(operation::Download, "USB\\VID_DF50&PID_0001\\A1", "2026-12-15T10:00:00.000Z");
    firmware.id = "one";
    firmware.firmware = FirmwareFacts{"app.rom", 2048, std::string(64, 'a'), "usbVid=0xdf50"};
    // 2^40 needs more than 32 bits, so this value checks that bytes moved keeps its full width
    // through the columns.
    firmware.bytesMoved = 1ull << 40;
    Entry plain = MakeEntry(operation::Connect, "", "2026-12-15T10:00:01.000Z");
    plain.id = "two";
    plain.result = Result::Cancelled;
    Entry step = MakeEntry(operation::ParameterSave, "", "2026-12-15T10:00:02.000Z");
    step.id = "three";
    // A station step: the last field is the step index. The unit entry below has none.
    step.stationJob = StationFacts{"A1", "1-1", "Panel line B", std::string(64, 'b'), "USB\\A1", 1};
    Entry unit = MakeEntry(operation::StationUnit, "", "2026-12-15T10:00:03.000Z");
    unit.id = "four";
    unit.stationJob = StationFacts{"1-2", "1-2", "Panel line B", std::string(64, 'b'), "", std::nullopt};
    for (const Entry& e : {firmware, plain, step, unit}) {
        // ValuesOf turns an entry into its column values and EntryFromValues turns them back. The
        // round trip must give the same values and keep firmware and station facts present or
        // absent as they were.
        const Entry back = EntryFromValues(ValuesOf(e));
        EXPECT_EQ(ValuesOf(back), ValuesOf(e)) << e.id;
        EXPECT_EQ(back.firmware.has_value(), e.firmware.has_value()) << e.id;
        EXPECT_EQ(back.result, e.result);
        EXPECT_EQ(back.bytesMoved, e.bytesMoved);
        EXPECT_EQ(back.stationJob.has_value(), e.stationJob.has_value()) << e.id;
        ASSERT_TRUE(store.Append(e)) << store.Problem();
    }
    const auto read = store.Read({});
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 4u);
    EXPECT_EQ(ValuesOf((*read)[0].entry), ValuesOf(firmware));
    EXPECT_EQ(ValuesOf((*read)[1].entry), ValuesOf(plain));
    EXPECT_EQ(ValuesOf((*read)[2].entry), ValuesOf(step));
    EXPECT_EQ(ValuesOf((*read)[3].entry), ValuesOf(unit));
    // A station job without a step reads back without one, not as step 0.
    EXPECT_FALSE((*read)[3].entry.stationJob->step);

    SqliteDb raw;
    ASSERT_TRUE(raw.Open(file, false));
    auto info = raw.Prepare("SELECT name FROM pragma_table_info('entries') ORDER BY cid");
    std::vector<std::string> names;
    while (info.Next() == SqliteStatement::Step::Row) names.push_back(info.Text(0));
    std::vector<std::string> expected{"seq"};
    for (const Column& column : kColumns) expected.emplace_back(column.name);
    EXPECT_EQ(names, expected);
}

// The file an older version made, without the station job's columns: opening it adds
// them once, its rows read back as they were, and new entries carry them.
TEST(JournalStore, AnOlderFileGetsTheStationColumns) {
    TempFolder folder;
    const auto file = folder.path / "journal.sqlite";
    {
        SqliteDb raw;
        ASSERT_TRUE(raw.Open(file, true));
        // The schema without the station job's columns, one old row and a push mark for one
        // target.
        ASSERT_TRUE(raw.Execute(
            "CREATE TABLE entries(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,"
            " time_utc TEXT NOT NULL, program TEXT NOT NULL, version TEXT NOT NULL, station TEXT NOT NULL,"
            " operator TEXT NOT NULL, role TEXT NOT NULL, device_kind TEXT NOT NULL, vendor_product TEXT NOT NULL,"
            " instance TEXT NOT NULL, operation TEXT NOT NULL, firmware_name TEXT, firmware_size INTEGER,"
            " firmware_sha256 TEXT, firmware_header TEXT, result TEXT NOT NULL, message TEXT NOT NULL,"
            " duration_ms INTEGER NOT NULL, bytes_moved INTEGER NOT NULL);"
            "CREATE INDEX entries_time ON entries(time_utc);"
            "CREATE TABLE push_marks(target TEXT PRIMARY KEY, seq INTEGER NOT NULL);"
            "CREATE TABLE push_refused(target TEXT NOT NULL, seq INTEGER NOT NULL, problem TEXT NOT NULL,"
            " PRIMARY KEY(target, seq));"
            "INSERT INTO entries(id, time_utc, program, version, station, operator, role, device_kind,"
            " vendor_product, instance, operation, firmware_name, firmware_size, firmware_sha256, firmware_header,"
            " result, message, duration_ms, bytes_moved) VALUES('old-1', '2026-01-01T00:00:00.000Z', 'orvane',"
            " '0.1.0', 'line-1', 'boss', 'Admin', 'download', 'df50:0001', 'A1', 'flash', 'a.rom', 10, 'aa',"
            " 'usbVid=0xdf50', 'success', 'done', 5, 16);"
            "INSERT INTO push_marks(target, seq) VALUES('u@h:5432/db', 1);"))
            << raw.Error();
    }
    // The entry the old row should read as; its stored operation flash is what operation::Download
    // reads as.
    Entry old = MakeEntry(operation::Download, "A1", "2026-01-01T00:00:00.000Z");
    old.id = "old-1";
    old.program = "orvane";
    old.station = "line-1";
    old.operatorId = "boss";
    old.role = "Admin";
    old.firmware = FirmwareFacts{"a.rom", 10, "aa", "usbVid=0xdf50"};
    old.result = Result::Success;
    old.message = "done";
    old.durationMs = 5;
    old.bytesMoved = 16;
    Entry step = MakeEntry(operation::RecordWrite, "A1", "2026-01-02T00:00:00.000Z");
    step.stationJob = StationFacts{"A1", "1-1", "Line", std::string(64, 'c'), "A1", 2};
    // Opened twice. The first opening adds the columns and appends a station step. The second
    // finds the columns already there and must neither add them again nor change the rows.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        JournalStore store(file);
        if (opening == 0) {
            ASSERT_TRUE(store.Append(step)) << store.Problem();
        }
        const auto read = store.Read({});
        ASSERT_TRUE(read) << store.Problem();
        ASSERT_EQ(read->size(), 2u);
        EXPECT_EQ(ValuesOf((*read)[0].entry), ValuesOf(old));
        EXPECT_FALSE((*read)[0].entry.stationJob);
        // The store made the step's id, so it is copied over before comparing.
        step.id = (*read)[1].entry.id;
        EXPECT_EQ(ValuesOf((*read)[1].entry), ValuesOf(step));
        // The push mark stored in the old file survives the added columns.
        EXPECT_EQ(store.PushMark("u@h:5432/db"), 1);
    }
    SqliteDb raw;
    ASSERT_TRUE(raw.Open(file, false));
    auto info = raw.Prepare("SELECT name FROM pragma_table_info('entries') ORDER BY cid");
    std::vector<std::string> names;
    while (info.Next() == SqliteStatement::Step::Row) names.push_back(info.Text(0));
    // A file that gained the columns ends with the same columns, in the same order, as a new one.
    std::vector<std::string> expected{"seq"};
    for (const Column& column : kColumns) expected.emplace_back(column.name);
    EXPECT_EQ(names, expected);
}

// An older version's names for operations and device kinds read back, are filtered
// and are exported as today's.
TEST(JournalStore, FormerNamesReadAsTodays) {
    struct Case {
        const char* storedOperation;
        const char* storedKind;
        const char* operation;
        const char* kind;
    };
    const Case cases[] = {
        {"download", "download mode device", "flash", "download"},
        {"enter download", "Device", "enter-download", "device"},
        {"default", "Device (alternate id)", "default", "device"},
        {"erase", "Vesper Deck", "erase", "vesper-deck"},
        {"parameter save", "Touch Controller", "params set", "cap-touch"},
        {"parameter default", "Cap-TouchScreen", "params default", "cap-touch"},
        {"parameter switch", "LED Controller", "params switch", "led-strip"},
        {"led set", "LED strip controller", "led set", "led-strip"},
        {"connect", "", "connect", ""},
    };
    TempFolder folder;
    const auto file = folder.path / "journal.sqlite";
    JournalStore store(file);
    // One entry appended today comes first, so the old rows start at index 1.
    ASSERT_TRUE(store.Append(MakeEntry(operation::Download, "USB\\VID_DF50&PID_0001\\A1", "")));
    {
        SqliteDb raw;
        ASSERT_TRUE(raw.Open(file, false));
        int n = 0;
        for (const Case& c : cases) {
            // The placeholders bind the id, the device kind and the operation, in that order.
            auto insert = raw.Prepare(
                "INSERT INTO entries(id, time_utc, program, version, station, operator, role, device_kind,"
                " vendor_product, instance, operation, result, message, duration_ms, bytes_moved)"
                " VALUES(?, '2026-01-01T00:00:00.000Z', 'Flashwick', '0.0.9', 'line-1', '', '', ?, 'df50:0001', '',"
                " ?, 'success', '', 5, 16)");
            // Gives distinct ids old-1, old-2 and so on.
            insert.Bind(1, "old-" + std::to_string(++n));
            insert.Bind(2, std::string_view(c.storedKind));
            insert.Bind(3, std::string_view(c.storedOperation));
            ASSERT_EQ(insert.Next(), SqliteStatement::Step::Done) << raw.Error();
        }
    }
    const auto read = store.Read({});
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each former operation name and device kind reads as today's.
        EXPECT_EQ((*read)[i + 1].entry.operation, cases[i].operation) << cases[i].storedOperation;
        EXPECT_EQ((*read)[i + 1].entry.deviceKind, cases[i].kind) << cases[i].storedKind;
    }
    // Asking for today's name or the former one finds both the entry appended today and the old
    // row, and both read as flash.
    for (const char* asked : {"flash", "download"}) {
        const auto flashed = store.Read({"", "", asked, ""});
        ASSERT_TRUE(flashed);
        ASSERT_EQ(flashed->size(), 2u) << asked << ": today's entry and the old one";
        for (const StoredEntry& stored : *flashed) EXPECT_EQ(stored.entry.operation, "flash");
    }
    const auto saved = store.Read({"", "", "params set", ""});
    ASSERT_TRUE(saved);
    // Only the row stored as parameter save answers to params set.
    EXPECT_EQ(saved->size(), 1u);
    std::ostringstream json;
    // The JSON export carries no former name.
    WriteJsonLines(json, *read);
    EXPECT_EQ(json.str().find("\"download mode device\""), std::string::npos);
    EXPECT_EQ(json.str().find("\"parameter "), std::string::npos);
    EXPECT_NE(json.str().find("\"operation\":\"params switch\""), std::string::npos) << json.str();
}

TEST(JournalLocation, FoldersItCreatesAreTheUsersAloneWhateverTheUmask) {
    TempFolder folder;
    const auto file = folder.path / "home" / ".local" / "state" / "orvane" / "journal.sqlite";
    // With umask 0, a plain folder creation would give 0777. Every folder the journal creates must
    // still be 0700.
    const mode_t before = umask(0);
    // The location is the file, not system-wide, with mode 0600. OpenStationJournal creates the
    // missing folders, which JournalStore alone did not in the unwritable-place test.
    const auto store = OpenStationJournal({file, false, 0600});
    const bool appended = store->Append(MakeEntry(operation::Connect, "", ""));
    umask(before);
    ASSERT_TRUE(appended) << store->Problem();
    // Walks up from the file's folder to just below the temp folder: orvane, state, .local and
    // home, four folders.
    for (auto created = file.parent_path(); created != folder.path; created = created.parent_path()) {
        struct stat facts {};
        ASSERT_EQ(stat(created.c_str(), &facts), 0) << created;
        // The mask 07777 also takes in the setuid, setgid and sticky bits, which must be clear.
        EXPECT_EQ(facts.st_mode & 07777, 0700u) << created;
    }
    struct stat facts {};
    ASSERT_EQ(stat(file.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
}

// Field values a hostile file name or device could bring, through every output form.
TEST(EntryFormat, HostileFieldsStayInertInEveryForm) {
    const std::string hostile[] = {
        "=HYPERLINK(\"http://x\",\"y\")", "+1+2", "-2+3", "@SUM(A1)", "\t=1", "\r=1", "\x1b]0;owned\x07\x1b[2J",
        "fw\xFF.rom", "a,b\"c\"\r\nd", "\xC2\x9B" "31m", "back\\slash",
    };
    TempFolder folder;
    JournalStore store(folder.path / "journal.sqlite");
    for (const std::string& value : hostile) {
        // Each value goes into the instance, every firmware fact, the message and the operator.
        Entry e = MakeEntry(operation::Download, value, "2026-12-15T10:00:00.000Z");
        e.firmware = FirmwareFacts{value, 1, value, value};
        e.message = value;
        e.operatorId = value;
        ASSERT_TRUE(store.Append(e)) << store.Problem();
    }
    const auto entries = store.Read({});
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), std::size(hostile));
    for (std::size_t n = 0; n < entries->size(); ++n) {
        const StoredEntry& stored = (*entries)[n];
        // EscapeBytes gives the stored form, with invalid bytes as backslash-x escapes and valid
        // text left as it is.
        const std::string value = EscapeBytes(hostile[n]);
        std::ostringstream json, csv, text;
        WriteJsonLines(json, std::span(&stored, 1));
        WriteCsv(csv, std::span(&stored, 1));
        WriteText(text, std::span(&stored, 1));

        // JSON: one valid UTF-8 object per line, each field the stored form.
        const std::string line = json.str();
        ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << value;
        const auto object = nlohmann::json::parse(line);  // throws on invalid UTF-8
        EXPECT_EQ(object["firmware_name"], value);
        EXPECT_EQ(object["message"], value);
        EXPECT_EQ(object["instance"], value);

        // CSV: a cell that starts a formula starts with a quote mark inside quotes.
        const bool formula = std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos;
        std::string quoted;
        for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        // Formula cells get an apostrophe inside quotes. Cells with a comma, quote, CR or LF are
        // only quoted, and the rest stay bare. For example, +1+2 becomes "'+1+2" and a"b becomes
        // "a""b".
        const std::string cell = formula                                   ? "\"'" + quoted + "\""
                                 : value.find_first_of(",\"\r\n") != std::string::npos ? "\"" + quoted + "\""
                                                                                      : value;
        // The instance cell sits right before the operation, which is written as flash.
        EXPECT_NE(csv.str().find("," + cell + ",flash,"), std::string::npos) << cell << " in " << csv.str();
        EXPECT_TRUE(IsValidUtf8(csv.str()));

        // Text: one line, valid UTF-8, no control character but its end.
        const std::string shown = text.str();
        EXPECT_TRUE(IsValidUtf8(shown)) << shown;
        // Checks every byte but the last: no C0 control, no DEL, and no C1 control, which UTF-8
        // writes as 0xC2 followed by 0x80–0x9F. The bound i + 1 < size keeps shown[i + 1] in
        // range.
        for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
            const auto c = static_cast<unsigned char>(shown[i]);
            EXPECT_FALSE(c < 0x20 || c == 0x7F || (c == 0xC2 && static_cast<unsigned char>(shown[i + 1]) < 0xA0))
                << "byte " << i << " of " << shown;
        }
        // The last byte is the line's own newline.
        EXPECT_EQ(shown.back(), '\n');
    }
}

}  // namespace
}  // namespace orv::journal
