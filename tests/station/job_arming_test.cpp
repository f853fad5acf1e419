/*
 * Tests access::CheckJobForArming, which decides whether a parsed job may be started under a given
 * operator role. Each job is built from text through ParseJob. Its flash step is pinned to the
 * SHA-256 of "abc", and the firmware file is written into a temporary folder beside the job path.
 * The tests cover firmware that differs from its pin, firmware that cannot be read, which roles
 * may arm a job with and without a record step, and that the role is judged before the firmware
 * file is touched.
 */
#include "access/job_arming.h"

#include <gtest/gtest.h>

#include <fstream>

#include "protocol/load_rom.h"
#include "tests/support/not_a_file.h"
#include "tests/support/temp_folder.h"

namespace orv::engine::station {
namespace {

// SHA-256 of the three bytes "abc".
constexpr const char* kAbcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A refusal fails the test with its text but still returns an empty Job, so the calling test runs
// on and reports its own failures as well.
Job JobOf(const std::string& text, const std::filesystem::path& file) {
    const JobReading reading = ParseJob(text, file);
    if (const auto* refusal = std::get_if<JobRefusal>(&reading)) ADD_FAILURE() << refusal->Text();
    const auto* job = std::get_if<Job>(&reading);
    return job ? *job : Job{};
}

// A job that flashes firmware.bin beside it (pinned to "abc"), with a record step or not.
Job FlashJob(const std::filesystem::path& folder, bool record) {
    std::string text = "name = \"n\"\ncustomer = \"c\"\n[[step]]\ndo = \"default\"\n[[step]]\ndo = \"flash\"\n"
                       "file = \"firmware.bin\"\nsha256 = \"" +
                       std::string(kAbcHash) + "\"\n";
    if (record) text += "[[step]]\ndo = \"record\"\n";
    // The file key is relative, so the firmware is looked up beside this job path. The job file
    // itself is never written.
    return JobOf(text, folder / "line.orvjob");
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
    // The file is truncated so a shorter write fully replaces an earlier longer one.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

constexpr access::OperatorRole kOperator = 3;  // may write the record
constexpr access::OperatorRole kDeveloper = 2;  // may not

TEST(JobArming, TheFirmwareFileMustBeThePinnedOne) {
    test::TempFolder folder;
    const Job job = FlashJob(folder.path, false);
    const auto firmware = folder.path / "firmware.bin";

    Write(firmware, "abc");
    // "abc" hashes to the pinned value, so this role arms the job with no problem.
    EXPECT_TRUE(access::CheckJobForArming(job, kOperator).Armed());

    Write(firmware, "abd");  // one byte changed
    const JobArming changed = access::CheckJobForArming(job, kOperator);
    EXPECT_EQ(changed.problem, ArmingProblem::FirmwareDiffers);
    EXPECT_EQ(changed.refusal.line, 5);
    EXPECT_EQ(changed.refusal.file, folder.path / "line.orvjob");
    EXPECT_NE(changed.refusal.problem.find(firmware.string()), std::string::npos) << changed.refusal.Text();
    EXPECT_NE(changed.refusal.problem.find(std::string("not ") + kAbcHash + " as the job pins it"), std::string::npos)
        << changed.refusal.Text();
}

TEST(JobArming, AFirmwareFileThatCannotBeReadIsRefused) {
    test::TempFolder folder;
    const Job job = FlashJob(folder.path, false);
    const auto firmware = folder.path / "firmware.bin";
    const auto refusal = [&](const char* fragment) {
        const JobArming check = access::CheckJobForArming(job, kOperator);
        EXPECT_EQ(check.problem, ArmingProblem::FirmwareUnreadable) << fragment;
        EXPECT_EQ(check.refusal.line, 5) << fragment;
        EXPECT_NE(check.refusal.problem.find(fragment), std::string::npos) << check.refusal.Text();
    };

    // Nothing has been written yet, so the firmware file does not exist here.
    refusal("cannot read it: ");
    Write(firmware, "");
    refusal("it holds 0 bytes");
    // One byte above kRomFileMaxSize is refused with the allowed size range. The empty file above
    // is refused with its byte count.
    Write(firmware, std::string(kRomFileMaxSize + 1, 'x'));
    refusal("a firmware file holds 1 to ");
    std::filesystem::remove(firmware);
    // Each entry places a folder or a FIFO at the firmware path; make returns 0 on success. The
    // entry is removed afterwards so the next kind can take the same path.
    for (const testing::NotAFile& other : testing::kFolderAndFifo) {
        ASSERT_EQ(other.make(firmware.c_str()), 0);
        refusal("it is not an ordinary file");  // a FIFO without a writer must not block
        std::filesystem::remove(firmware);
    }
}

// The expected arming problem for one role, first for a job with a record step and then for the
// same job without one.
struct RoleRow {
    access::OperatorRole role;
    ArmingProblem withRecord;
    ArmingProblem withoutRecord;
};

class RoleRows : public ::testing::TestWithParam<RoleRow> {};

TEST_P(RoleRows, ArmOnlyWithALoginAndTheRecordRoleWhereARecordIsWritten) {
    test::TempFolder folder;
    Write(folder.path / "firmware.bin", "abc");
    const RoleRow& row = GetParam();
    const JobArming withRecord = access::CheckJobForArming(FlashJob(folder.path, true), row.role);
    EXPECT_EQ(withRecord.problem, row.withRecord) << withRecord.refusal.Text();
    EXPECT_EQ(access::CheckJobForArming(FlashJob(folder.path, false), row.role).problem, row.withoutRecord);
    if (row.withRecord == ArmingProblem::RoleLacks) {
        EXPECT_EQ(withRecord.refusal.line, 9);
        EXPECT_NE(withRecord.refusal.problem.find("the record step needs a role that may write the production record; " +
                                                  access::RoleName(row.role) + " may not"),
                  std::string::npos)
            << withRecord.refusal.Text();
    }
}

// No operator is always NotLoggedIn, and every logged-in role may arm a job without a record step.
// Roles 2, 4, 9 and kAdministrator lack the record right, while kSuperAdministrator, 3 and 188
// have it. Test names come from the numeric role, so each row needs a distinct role.
INSTANTIATE_TEST_SUITE_P(JobArming, RoleRows,
                         ::testing::Values(RoleRow{access::kNoOperator, ArmingProblem::NotLoggedIn,
                                                   ArmingProblem::NotLoggedIn},
                                           RoleRow{access::kSuperAdministrator, ArmingProblem::None, ArmingProblem::None},
                                           RoleRow{kDeveloper, ArmingProblem::RoleLacks, ArmingProblem::None},
                                           RoleRow{kOperator, ArmingProblem::None, ArmingProblem::None},
                                           RoleRow{4, ArmingProblem::RoleLacks, ArmingProblem::None},
                                           RoleRow{9, ArmingProblem::RoleLacks, ArmingProblem::None},
                                           RoleRow{188, ArmingProblem::None, ArmingProblem::None},
                                           RoleRow{access::kAdministrator, ArmingProblem::RoleLacks,
                                                   ArmingProblem::None}),
                         [](const auto& info) { return "role" + std::to_string(info.param.role); });

// No firmware exists here, yet the first two roles still get NotLoggedIn and RoleLacks. Only
// kOperator passes the role check and reaches the file, which gives FirmwareUnreadable.
TEST(JobArming, TheRolesAreCheckedBeforeAnyFileIsRead) {
    test::TempFolder folder;  // no firmware file at all
    EXPECT_EQ(access::CheckJobForArming(FlashJob(folder.path, true), access::kNoOperator).problem,
              ArmingProblem::NotLoggedIn);
    EXPECT_EQ(access::CheckJobForArming(FlashJob(folder.path, true), kDeveloper).problem, ArmingProblem::RoleLacks);
    EXPECT_EQ(access::CheckJobForArming(FlashJob(folder.path, true), kOperator).problem,
              ArmingProblem::FirmwareUnreadable);
}

}  // namespace
}  // namespace orv::engine::station
