/*
 * Tests ParseJob and ReadJobFile, which turn job text into a Job (name, customer, slot map and
 * ordered steps) or into a JobRefusal that names the file, the line and the reason. A full job
 * checks each step kind's fields and the resolution of relative firmware paths against the job
 * file's folder. It also checks hash decoding and the binding of params settings to one kind of
 * parameter block. A table of bad jobs pins the refusal line and a message fragment for each
 * fault. Further tests cover the refusal text format, reading only ordinary files up to
 * kJobFileLimit, and ApplySettings matching block kinds.
 */
#include "engine/station/job.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/not_a_file.h"
#include "tests/support/temp_folder.h"

namespace orv::engine::station {
namespace {

using utility::TouchParameterBlock;
using utility::ZoneBrightnessBlock;

// The first half is in lower case and the second in upper case, so decoding of both cases is
// exercised. kFullJob pins the same hash: byte 10 comes from "aa" and byte 31 from "FF".
constexpr const char* kHash = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

const char* const kFullJob = R"(# Panels for line B
name = "Panel 55 line B"
customer = "Northwind"

[slots]
B2 = "1-2.4"
A1 = "1-2.3"

[[step]]
do = "enter-download"

[[step]]
do = "flash"
file = "firmware/panel-55.bin"
sha256 = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF"

[[step]]
do = "default"

[[step]]
do = "params"
usbPoints = 10
rotation = 2
inBaudRate = 115200

[[step]]
do = "enter-download"
timeout = 90

[[step]]
do = "record"
)";

// On a refusal the test fails with its text, and an empty Job is returned so the test can
// continue.
Job JobOf(const JobReading& reading) {
    if (const auto* refusal = std::get_if<JobRefusal>(&reading)) ADD_FAILURE() << refusal->Text();
    const auto* job = std::get_if<Job>(&reading);
    return job ? *job : Job{};
}

TEST(JobFile, ReadsEveryPartInTheFilesOrder) {
    const Job job = JobOf(ParseJob(kFullJob, "/jobs/line-b.orvjob"));
    EXPECT_EQ(job.name, "Panel 55 line B");
    EXPECT_EQ(job.customer, "Northwind");
    // The slots come back in file order, B2 first, as SlotMap::Slots keeps the order of insertion.
    EXPECT_EQ(job.slots.Slots(), (std::vector<Slot>{{"B2", "1-2.4"}, {"A1", "1-2.3"}}));

    ASSERT_EQ(job.steps.size(), 6u);
    std::vector<std::string_view> names;
    for (const JobStep& step : job.steps) names.push_back(StepName(step));
    EXPECT_EQ(names, (std::vector<std::string_view>{"enter-download", "flash", "default", "params", "enter-download",
                                                    "record"}));
    // A step's line is the line of its [[step]] header, not of its do key.
    EXPECT_EQ(job.steps[1].line, 12);
    // An enter-download step without a timeout key gets kEnterDownloadTimeout.
    EXPECT_EQ(std::get<EnterDownloadStep>(job.steps[0].what).timeout, kEnterDownloadTimeout);
    EXPECT_EQ(std::get<EnterDownloadStep>(job.steps[4].what).timeout, std::chrono::seconds(90));

    const auto& flash = std::get<FlashStep>(job.steps[1].what);
    // The relative file is joined to the folder of the job path "/jobs/line-b.orvjob".
    EXPECT_EQ(flash.file, "/jobs/firmware/panel-55.bin");
    EXPECT_EQ(flash.sha256[0], 0x00);
    EXPECT_EQ(flash.sha256[10], 0xAA);
    EXPECT_EQ(flash.sha256[31], 0xFF);

    // The touch keys select the TouchParameterBlock kind. Settings keep file order, so usbPoints
    // is first and inBaudRate is third.
    const auto& settings = std::get<BlockSettings<TouchParameterBlock>>(std::get<ParamsStep>(job.steps[3].what).settings);
    ASSERT_EQ(settings.size(), 3u);
    EXPECT_STREQ(settings[0].field->name, "usbPoints");
    EXPECT_EQ(settings[0].value, 10u);
    EXPECT_STREQ(settings[2].field->name, "inBaudRate");
    EXPECT_EQ(settings[2].value, 115200u);
}

// An absolute firmware path is kept as written even though the job path is relative. The customer
// and the [slots] section may both be left out.
TEST(JobFile, AnAbsoluteFirmwarePathStaysAndSlotsAreOptional) {
    const Job job = JobOf(ParseJob("name = \"n\"\n[[step]]\ndo = \"flash\"\nfile = \"/srv/fw.bin\"\nsha256 = \"" +
                                        std::string(kHash) + "\"\n",
                                    "jobs/a.orvjob"));
    EXPECT_TRUE(job.slots.Slots().empty());
    ASSERT_EQ(job.steps.size(), 1u);
    EXPECT_EQ(std::get<FlashStep>(job.steps[0].what).file, "/srv/fw.bin");
    EXPECT_TRUE(job.customer.empty());
}

TEST(JobFile, ZoneBrightnessAndTheLargestFileAreTaken) {
    std::string text = "name = \"LED\"\n[[step]]\ndo = \"params\"\nleftTop = 255\nmiddleBottom = 0\n";
    // The comment line pads the text to exactly kJobFileLimit bytes, with the 2 covering "#" and
    // the newline. This shows that a file at the limit is still accepted.
    text += "#" + std::string(kJobFileLimit - text.size() - 2, 'x') + "\n";
    ASSERT_EQ(text.size(), kJobFileLimit);
    const Job job = JobOf(ParseJob(text, "led.orvjob"));
    ASSERT_EQ(job.steps.size(), 1u);
    // The zone keys select ZoneBrightnessBlock. 255 is the top of the byte range, since 256 is
    // refused in the bad-job table.
    const auto& settings = std::get<BlockSettings<ZoneBrightnessBlock>>(std::get<ParamsStep>(job.steps[0].what).settings);
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0].value, 255u);
}

TEST(JobFile, TextsAndCommentsMayHoldAnyCharacter) {
    // The text starts with a UTF-8 byte-order mark, which must be skipped. A '#' inside quotes is
    // text and not a comment, escaped quotes stay in the name, and the trailing comment holds
    // non-ASCII bytes.
    const Job job = JobOf(ParseJob("\xEF\xBB\xBFname = \"Caf\xC3\xA9 \\\"\xC3\xBC\\\" # \xE2\x82\xAC\"  # f\xC3\xBCr \xEF\xB3\xBF\n"
                                   "customer = 'M\xC3\xBCller #1'\n[[step]]\ndo = \"record\"\n",
                                   "u.orvjob"));
    EXPECT_EQ(job.name, "Caf\xC3\xA9 \"\xC3\xBC\" # \xE2\x82\xAC");
    EXPECT_EQ(job.customer, "M\xC3\xBCller #1");
}

// One refused job. Here line is the refusal's expected line, 0 when the fault belongs to the file
// as a whole, and fragment must occur within the problem text.
struct BadJob {
    const char* what;
    std::string text;
    int line;
    const char* fragment;
};

std::string WithName(const std::string& rest) { return "name = \"n\"\n" + rest; }
std::string Step(const std::string& body) { return WithName("[[step]]\n" + body); }
std::string Flash(const std::string& keys) { return Step("do = \"flash\"\n" + keys); }
std::string Params(const std::string& keys) { return Step("do = \"params\"\n" + keys); }
std::string ValidHash() { return "sha256 = \"" + std::string(kHash) + "\"\n"; }
const std::string kDefaultStep = "[[step]]\ndo = \"default\"\n";

const BadJob kBadJobs[] = {
    {"unknown top key", WithName("colour = 3\n" + kDefaultStep), 2, "unknown key \"colour\""},
    {"control character in a key", WithName("\"a\\u0001\" = 3\n" + kDefaultStep), 2, "unknown key \"a\\x01\""},
    {"no name", kDefaultStep, 0, "no name"},
    {"empty name", "name = \"\"\n" + kDefaultStep, 1, "name must not be empty"},
    {"name not a text", "name = 5\n" + kDefaultStep, 1, "name must be a text in quotes"},
    {"no steps", WithName(""), 0, "no [[step]] sections"},
    {"step as a table", WithName("[step]\ndo = \"default\"\n"), 2, "steps must be [[step]] sections"},
    {"duplicate key", "name = \"a\"\nname = \"b\"\n" + kDefaultStep, 2, "redefine"},
    {"syntax", "name = \n" + kDefaultStep, 1, "expected value"},
    {"step not a section", WithName("step = [1]\n"), 2, "a step must be a [[step]] section"},
    {"step without do", Step("timeout = 3\n"), 2, "the step has no do"},
    {"unknown step", Step("do = \"flsh\"\n"), 3, "unknown step \"flsh\""},
    {"do not a text", Step("do = 1\n"), 3, "do must be a text in quotes"},
    {"default with a key", Step("do = \"default\"\nfile = \"x\"\n"), 4, "unknown key \"file\" in a default step"},
    {"record with a key", "customer = \"c\"\n" + Step("do = \"record\"\nstaff = \"x\"\n"), 5,
     "unknown key \"staff\" in a record step"},
    {"record without customer", Step("do = \"record\"\n"), 2, "record step needs customer"},
    {"customer too long", "customer = \"" + std::string(129, 'c') + "\"\n" + Step("do = \"record\"\n"), 1,
     "customer must be 1 to 128 bytes"},
    {"flash without file", Flash(ValidHash()), 2, "needs file"},
    {"flash without hash", Flash("file = \"fw.bin\"\n"), 2, "needs sha256"},
    {"flash with an empty file", Flash("file = \"\"\n" + ValidHash()), 4, "file must name a firmware file"},
    {"hash too short", Flash("file = \"fw.bin\"\nsha256 = \"" + std::string(63, 'a') + "\"\n"), 5,
     "64 hexadecimal digits"},
    {"hash not hex", Flash("file = \"fw.bin\"\nsha256 = \"" + std::string(63, 'a') + "g\"\n"), 5,
     "64 hexadecimal digits"},
    {"unknown flash key", Flash("file = \"fw.bin\"\n" + ValidHash() + "size = 3\n"), 6,
     "unknown key \"size\" in a flash step; it takes file and sha256"},
    {"timeout zero", Step("do = \"enter-download\"\ntimeout = 0\n"), 4, "timeout = 0 is out of range"},
    {"timeout too long", Step("do = \"enter-download\"\ntimeout = 601\n"), 4, "timeout = 601 is out of range"},
    {"timeout as text", Step("do = \"enter-download\"\ntimeout = \"5\"\n"), 4, "timeout must be a whole number"},
    {"parameter out of range", Params("rotation = 9\n"), 4, "rotation = 9 is out of range: it takes an item"},
    {"parameter negative", Params("usbPoints = -1\n"), 4, "usbPoints = -1 is out of range"},
    {"flag above 1", Params("xSwap = 2\n"), 4, "takes 0 or 1"},
    {"baud not of the list", Params("comBaudRate = 1234\n"), 4, "takes one of"},
    {"byte too large", Params("leftTop = 256\n"), 4, "leftTop = 256 is out of range"},
    {"parameter as text", Params("rotation = \"1\"\n"), 4, "rotation must be a whole number"},
    {"unknown parameter", Params("brightness = 1\n"), 4, "unknown parameter \"brightness\""},
    {"touch and zone mixed", Params("rotation = 1\nleftTop = 3\n"), 5, "not both"},
    {"params setting nothing", Params(""), 2, "sets nothing"},
    {"slots not a section", WithName("slots = 3\n" + kDefaultStep), 2, "slots must be a [slots] section"},
    {"slot name with a space", WithName("[slots]\n\"A 1\" = \"1-2\"\n" + kDefaultStep), 3, "slot name \"A 1\""},
    {"slot name too long", WithName("[slots]\n" + std::string(17, 'A') + " = \"1-2\"\n" + kDefaultStep), 3,
     "1 to 16 letters"},
    {"port path with two dots", WithName("[slots]\nA1 = \"1-2..3\"\n" + kDefaultStep), 3, "no USB port path"},
    {"port path without a bus", WithName("[slots]\nA1 = \"usb1\"\n" + kDefaultStep), 3, "no USB port path"},
    {"port path as a number", WithName("[slots]\nA1 = 12\n" + kDefaultStep), 3, "A1 must be a text in quotes"},
    {"one port in two slots", WithName("[slots]\nA1 = \"1-2.3\"\nA2 = \"1-2.3\"\n" + kDefaultStep), 4,
     "port 1-2.3 is given two slots (A1 and A2)"},
    {"NUL byte", WithName(std::string("# a\0b\n", 6) + kDefaultStep), 2, "NUL byte"},
    {"invalid UTF-8", WithName("\n# caf\xE9\n" + kDefaultStep), 3, "not valid UTF-8"},
    {"bare key beyond ASCII", WithName("caf\xC3\xA9 = 1\n" + kDefaultStep), 2, "beyond ASCII outside quotes"},
    {"number followed by beyond ASCII", Step("do = \"enter-download\"\ntimeout = 5\xC2\xA1\n"), 4,
     "beyond ASCII outside quotes"},
    {"text after an escaped quote ends", WithName("customer = \"a\\\"b\" \xC3\xA9\n" + kDefaultStep), 2,
     "beyond ASCII outside quotes"},
    {"multi-line text", WithName("customer = \"\"\"\nNorthwind\"\"\"\n" + kDefaultStep), 2, "on one line"},
    {"too large", WithName(kDefaultStep + "#" + std::string(kJobFileLimit, 'x')), 0, "larger than 64 KiB"},
};

// This lets gtest print a failing row by its what text instead of by its bytes.
void PrintTo(const BadJob& bad, std::ostream* out) { *out << bad.what; }

class BadJobs : public ::testing::TestWithParam<BadJob> {};

TEST_P(BadJobs, AreRefusedWithTheLineAndWhy) {
    const BadJob& bad = GetParam();
    const JobReading reading = ParseJob(bad.text, "jobs/bad.orvjob");
    const auto* refusal = std::get_if<JobRefusal>(&reading);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->line, bad.line) << refusal->Text();
    EXPECT_NE(refusal->problem.find(bad.fragment), std::string::npos) << refusal->Text();
    EXPECT_FALSE(refusal->problem.empty());
    // The refusal text begins with the file name exactly as it was passed in.
    EXPECT_EQ(refusal->Text().find("jobs/bad.orvjob"), 0u);
}

// gtest names may hold only letters, digits and underscores, so every other character of what
// becomes '_'. The results must stay unique across rows.
INSTANTIATE_TEST_SUITE_P(JobFile, BadJobs, ::testing::ValuesIn(kBadJobs),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(JobFile, RefusalTextNamesFileAndLine) {
    EXPECT_EQ((JobRefusal{"a.orvjob", 7, "unknown step \"x\""}.Text()), "a.orvjob, line 7: unknown step \"x\"");
    EXPECT_EQ((JobRefusal{"a.orvjob", 0, "the job has no name"}.Text()), "a.orvjob: the job has no name");
}

TEST(JobFile, ReadsARegularFileOnly) {
    test::TempFolder folder;
    const auto path = folder.path / "line.orvjob";
    std::ofstream(path) << kFullJob;
    // ReadJobFile stores the path in job.file and resolves the firmware against that path's
    // folder.
    const Job job = JobOf(ReadJobFile(path));
    EXPECT_EQ(job.file, path);
    EXPECT_EQ(std::get<FlashStep>(job.steps[1].what).file, folder.path / "firmware/panel-55.bin");

    const auto missing = ReadJobFile(folder.path / "missing.orvjob");
    ASSERT_TRUE(std::holds_alternative<JobRefusal>(missing));
    EXPECT_NE(std::get<JobRefusal>(missing).problem.find("cannot read it"), std::string::npos);

    for (const testing::NotAFile& other : testing::kFolderAndFifo) {
        const auto at = folder.path / "other";
        ASSERT_EQ(other.make(at.c_str()), 0);
        const auto reading = ReadJobFile(at);  // a FIFO without a writer must not block
        ASSERT_TRUE(std::holds_alternative<JobRefusal>(reading)) << other.kind;
        // This is the exact text, with no path prefix, as the file is refused before any parsing.
        EXPECT_EQ(std::get<JobRefusal>(reading).problem, "it is not an ordinary file") << other.kind;
        std::filesystem::remove(at);
    }

    const auto large = folder.path / "large.orvjob";
    // kFullJob followed by a comment longer than kJobFileLimit puts the file over the limit, which
    // gives this exact message.
    std::ofstream(large) << kFullJob << '#' << std::string(kJobFileLimit, 'x') << '\n';
    const auto tooLarge = ReadJobFile(large);
    ASSERT_TRUE(std::holds_alternative<JobRefusal>(tooLarge));
    EXPECT_EQ(std::get<JobRefusal>(tooLarge).problem, "the file is larger than 64 KiB");
}

// This params step holds touch settings only. ApplySettings writes them into a touch block and
// returns true. Given a zone block, it returns false and leaves that block unchanged, so leftTop
// stays 7.
TEST(JobFile, ParamsApplyToTheirOwnKindOfBlockOnly) {
    const Job job = JobOf(ParseJob(Params("rotation = 2\nlogOn = 1\n"), "p.orvjob"));
    const auto& step = std::get<ParamsStep>(job.steps.at(0).what);

    ParameterBlock touch = TouchParameterBlock{};
    ASSERT_TRUE(ApplySettings(step, touch));
    EXPECT_EQ(std::get<TouchParameterBlock>(touch).rotation, 2);
    EXPECT_EQ(std::get<TouchParameterBlock>(touch).logOn, 1);

    ParameterBlock zone = ZoneBrightnessBlock{};
    std::get<ZoneBrightnessBlock>(zone).leftTop = 7;
    EXPECT_FALSE(ApplySettings(step, zone));
    EXPECT_EQ(std::get<ZoneBrightnessBlock>(zone).leftTop, 7);
}

}  // namespace
}  // namespace orv::engine::station
