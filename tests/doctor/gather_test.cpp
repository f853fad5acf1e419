// The doctor's gatherer on a umockdev /sys and /dev (under its preload), with fixture
// rule folders and a fixture /proc: the facts it reads and the findings they give.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "doctor/checks.h"
#include "doctor/gather.h"

namespace orv::doctor {
namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders before writing, so one call can lay down a fixture deep
// inside the bed's root; an existing file is truncated and replaced by `text`.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Each test gets a fresh umockdev testbed whose root folder also holds the fixture /proc, the two
// rule folders and any journal files, so nothing carries over between tests.
class DoctorGather : public ::testing::Test {
protected:
    void SetUp() override {
        // Paired with the unref in TearDown; the bed's /sys and /dev live under `root`, which the
        // fixtures below reuse.
        bed = umockdev_testbed_new();
        root = umockdev_testbed_get_root_dir(bed);  // fixtures beside the bed's own /sys and /dev
        // A touch controller, a mouse, an FTDI adapter with a 16 ms timer, a CDC port.
        AddHid("1-1", "2965", "5023", "hidraw0");
        // A second HID device whose vendor:product the tests expect not to be counted as family.
        AddHid("1-2", "046d", "c52b", "hidraw1");
        // The sysfs path of the USB parent is kept so the serial port can be added beneath it.
        const std::string ftdi = AddUsb("1-3", "0403", "6001");
        // The usb-serial child carries a latency_timer attribute of "16", which the gatherer is
        // expected to read back as 16 ms.
        gchar* port = umockdev_testbed_add_device(bed, "usb-serial", "ttyUSB0", ftdi.c_str(), "latency_timer", "16",
                                                  nullptr, nullptr);
        // The driver link's last path component, "ftdi_sio", is what the gatherer reports as the
        // driver.
        umockdev_testbed_set_attribute_link(bed, port, "driver", "../../../../../bus/usb-serial/drivers/ftdi_sio");
        // The tty child carries DEVNAME, which gives the node name the gatherer reports.
        g_free(umockdev_testbed_add_device(bed, "tty", "ttyUSB0", port, nullptr, "DEVNAME", "/dev/ttyUSB0", nullptr));
        g_free(port);
        // A second USB parent with a tty child but no usb-serial layer or latency_timer, so its
        // timer is expected to be empty.
        const std::string acm = AddUsb("1-4", "2341", "0043");
        g_free(umockdev_testbed_add_device(bed, "tty", "ttyACM0", acm.c_str(), nullptr, "DEVNAME", "/dev/ttyACM0",
                                           nullptr));

        // Without umockdev's preload the gatherer would read the host's real /sys and /dev, so the
        // test stops here instead of giving misleading results.
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";
        roots.proc = root / "proc";
        // Folder order matters: the first folder hides a file of the same name in a later one.
        roots.ruleFolders = {root / "etc-rules", root / "lib-rules"};
        Write(root / "proc" / "1" / "comm", "systemd\n");
        Write(root / "proc" / "812" / "comm", "ModemManager\n");
        // Only ModemManager is expected among the grabbers, so neither systemd nor this
        // non-numeric "self" entry may be reported.
        Write(root / "proc" / "self" / "comm", "brltty\n");  // not a process number
    }
    // Drops the testbed reference taken in SetUp.
    void TearDown() override { g_object_unref(bed); }

    // Returns the new device's sysfs path as a std::string and frees the gchar* umockdev handed
    // back.
    std::string AddUsb(const char* port, const char* vendor, const char* product) {
        gchar* usb = umockdev_testbed_add_device(bed, "usb", port, nullptr, "idVendor", vendor, "idProduct", product,
                                                 nullptr, nullptr);
        std::string path = usb;
        g_free(usb);
        return path;
    }
    // Builds the usb → hid → hidraw chain; the hid device is named "0003:<vendor>:<product>.0001".
    void AddHid(const char* port, const char* vendor, const char* product, const char* node) {
        const std::string usb = AddUsb(port, vendor, product);
        gchar* hid = umockdev_testbed_add_device(bed, "hid", (std::string("0003:") + vendor + ":" + product + ".0001").c_str(),
                                                 usb.c_str(), nullptr, nullptr);
        g_free(umockdev_testbed_add_device(bed, "hidraw", node, hid, nullptr, "DEVNAME",
                                           (std::string("/dev/") + node).c_str(), nullptr));
        g_free(hid);
    }

    UMockdevTestbed* bed = nullptr;
    fs::path root;
    Roots roots;
};

// The expected serial order puts ttyACM0 first even though ttyUSB0 was added first.
TEST_F(DoctorGather, ReadsNodesPortsTimersAndGrabbers) {
    const auto hidraw = GatherHidraw(roots);
    ASSERT_EQ(hidraw.size(), 2u);
    EXPECT_EQ(hidraw[0].node, (roots.dev / "hidraw0").string());
    EXPECT_EQ(hidraw[0].vendorProduct, "2965:5023");
    // Only the 2965:5023 controller is expected to be marked as family; the mouse is not.
    EXPECT_TRUE(hidraw[0].family);
    EXPECT_EQ(hidraw[1].vendorProduct, "046d:c52b");
    EXPECT_FALSE(hidraw[1].family);

    const auto serial = GatherSerial(roots);
    ASSERT_EQ(serial.size(), 2u);
    EXPECT_EQ(serial[0].node, (roots.dev / "ttyACM0").string());
    EXPECT_FALSE(serial[0].latencyTimerMs);
    EXPECT_EQ(serial[1].node, (roots.dev / "ttyUSB0").string());
    EXPECT_EQ(serial[1].latencyTimerMs, 16);
    EXPECT_EQ(serial[1].driver, "ftdi_sio");

    EXPECT_EQ(GatherGrabbers(roots), std::vector<std::string>{"ModemManager"});
}

TEST_F(DoctorGather, PortOfAGroupTheUserIsNotInCannotBeOpened) {
    // Changing to another user with setuid needs root, so the test is skipped otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    const group* dialout = getgrnam("dialout");
    const passwd* nobody = getpwnam("nobody");
    if (!dialout || !nobody) GTEST_SKIP() << "no dialout group or nobody account";
    // nobody reads the bed's /sys too.
    fs::permissions(root, fs::perms(0755));
    // Nodes of their own beside the bed's /sys: a port of group dialout, mode 0660.
    roots.dev = root / "fixture-dev";
    // Plain files stand in for the nodes, so their owner and mode can be set freely; /sys still
    // comes from the bed.
    Write(roots.dev / "ttyACM0", "");
    Write(roots.dev / "ttyUSB0", "");
    // With owner root, group dialout and mode 0660, nobody, whose groups are cleared, gets no
    // access to ttyACM0.
    ASSERT_EQ(::chown((roots.dev / "ttyACM0").c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod((roots.dev / "ttyACM0").c_str(), 0660), 0);
    // Mode 0666 lets anyone open ttyUSB0; the file was created by root, hence the expected "group
    // root".
    ASSERT_EQ(::chmod((roots.dev / "ttyUSB0").c_str(), 0666), 0);
    // The facts as nobody sees them, from a child that became nobody.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // Only the child gives up root, so the parent keeps the rights it needs to clean up the bed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setgroups comes first and setgid before setuid, because once setuid drops root the other
        // two calls are no longer allowed; exit status 2 marks this failure.
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
        Facts facts;
        facts.user = "nobody";
        facts.serial = GatherSerial(roots);
        std::string text;
        // One line per finding, "level|what|advice", so the parent can search the text for whole
        // findings.
        for (const Finding& f : CheckSerialPorts(facts)) text += std::string(LevelText(f.level)) + "|" + f.what + "|" + f.fix + "\n";
        // _exit skips the child's copies of atexit handlers and test teardown, which belong to the
        // parent.
        if (::write(pipe[1], text.data(), text.size()) < 0) _exit(3);
        _exit(0);
    }
    ::close(pipe[1]);
    std::string seen;
    char buffer[512];
    // Reads until end of file or an error, appending exactly the bytes each read returned.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    // Reaps the child; only exit status 0 means the facts were gathered and sent.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string acm = (roots.dev / "ttyACM0").string(), usb = (roots.dev / "ttyUSB0").string();
    EXPECT_NE(seen.find("failure|" + acm + " belongs to group dialout, and nobody is not in it|sudo usermod -aG dialout nobody"),
              std::string::npos)
        << seen;
    EXPECT_NE(seen.find("ok|" + usb + " (group root) can be opened"), std::string::npos) << seen;
}

TEST_F(DoctorGather, EarlierRuleFolderHidesTheSameNameAndFindingsFollow) {
    // ORV_PACKAGED_RULE is a build-time path to the rule file that ships with the program.
    std::ifstream packaged(ORV_PACKAGED_RULE);
    std::ostringstream rule;
    rule << packaged.rdbuf();
    Write(root / "lib-rules" / "70-orvane.rules", rule.str());
    // A file without the .rules suffix is not expected to count, so only one rule is gathered.
    Write(root / "lib-rules" / "README", "not a rule file");
    Facts facts;
    facts.rules = GatherRules(roots);
    facts.hidraw = GatherHidraw(roots);
    ASSERT_EQ(facts.rules.size(), 1u);
    EXPECT_EQ(CheckUdevRule(facts).level, Level::Ok);

    // An administrator's empty file of the same name in /etc switches the rule off.
    Write(root / "etc-rules" / "70-orvane.rules", "# disabled\n");
    // The /etc-like folder comes first in ruleFolders, so its file replaces the packaged one of
    // the same name instead of adding a second rule.
    facts.rules = GatherRules(roots);
    ASSERT_EQ(facts.rules.size(), 1u);
    EXPECT_EQ(facts.rules[0].path, root / "etc-rules" / "70-orvane.rules");
    // The replacing file has only a comment line, so the check is expected to fail.
    EXPECT_EQ(CheckUdevRule(facts).level, Level::Failure);
}

TEST_F(DoctorGather, JournalCheckOnlyLooksAndSaysWhy) {
    // Absent file and folders: creatable, and still absent after the look.
    const auto absent = GatherJournal({root / "state" / "orvane" / "journal.sqlite", false, 0600});
    EXPECT_TRUE(absent.writable) << absent.problem;
    EXPECT_FALSE(absent.exists);
    EXPECT_FALSE(fs::exists(root / "state"));

    // An empty file is expected to count as a usable journal; the unchanged size and the missing
    // -wal file show the gatherer never opened it as a database.
    Write(root / "journal" / "journal.sqlite", "");
    const auto present = GatherJournal({root / "journal" / "journal.sqlite", true, 0660});
    EXPECT_TRUE(present.writable) << present.problem;
    EXPECT_TRUE(present.exists);
    EXPECT_EQ(fs::file_size(root / "journal" / "journal.sqlite"), 0u);
    EXPECT_FALSE(fs::exists(root / "journal" / "journal.sqlite-wal"));

    // Each case gives a path that cannot become the journal and a piece of text the problem must
    // contain.
    struct Case {
        fs::path file;
        bool systemWide;
        const char* problem;
    };
    // "plain" is a regular file, so plain/orvane cannot be made into a folder beneath it.
    Write(root / "plain", "x");
    Write(root / "text" / "journal.sqlite", "not a database at all");
    const Case cases[] = {
        {root / "missing" / "journal.sqlite", true, "missing is not a folder"},  // never made for the system
        {root / "plain" / "orvane" / "journal.sqlite", false, "plain is not a folder"},
        {root / "text" / "journal.sqlite", false, "not an SQLite file"},
        {root / "journal", false, "not a regular file"},
    };
    for (const Case& c : cases) {
        const auto facts = GatherJournal({c.file, c.systemWide, 0600});
        EXPECT_FALSE(facts.writable) << c.file;
        EXPECT_NE(facts.problem.find(c.problem), std::string::npos) << facts.problem;
    }
    // Even a system-wide journal whose folder is missing must leave that folder uncreated.
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(DoctorGather, JournalCheckOfAFolderThisUserMayNotWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no nobody account";
    // Lets nobody traverse the bed's root to reach "locked".
    fs::permissions(root, fs::perms(0755));
    Write(root / "locked" / "journal.sqlite", "");
    // "locked" is owned by root with mode 0755, so nobody can read it but cannot create or write
    // files in it.
    fs::permissions(root / "locked", fs::perms(0755));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
        const auto file = GatherJournal({root / "locked" / "journal.sqlite", true, 0660});
        // The orvane subfolder would have to be created inside "locked", which nobody may not do.
        const auto absent = GatherJournal({root / "locked" / "orvane" / "journal.sqlite", false, 0600});
        // The child reports through its exit status because gtest assertions in a forked child
        // never reach the parent.
        _exit(!file.writable && file.problem == "this user may not write it" && !absent.writable &&
                      absent.problem.find("may not write") != std::string::npos
                  ? 0
                  : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace orv::doctor
