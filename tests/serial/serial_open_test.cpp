// Opening a serial port: a pseudo-terminal opens; a missing node, a file that is no
// terminal and a node the user may not open fail with the system's reason and the
// node's group; and the text the window shows for each reason.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/termios_port.h"
#include "link/serial_ports.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class SerialOpenTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orv-serial-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Others (the unprivileged child below) must reach the files inside.
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string File(const char* name, mode_t mode) {
        const std::string path = (folder / name).string();
        std::ofstream(path) << "x";
        chmod(path.c_str(), mode);
        return path;
    }

    fs::path folder;
    platform::TermiosPorts ports;
};

TEST_F(SerialOpenTest, PseudoTerminalOpensAndIsHeldExclusively) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string path = ptsname(master);

    platform::SerialOpenError why{EIO, "stale"};
    auto port = ports.Open(path, why);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(why.error, 0);
    EXPECT_TRUE(why.group.empty());
    EXPECT_TRUE(port->Configure(115200));
    // Held exclusively: a second open is refused (root bypasses the exclusive mode).
    if (geteuid() != 0) {
        EXPECT_EQ(ports.Open(path, why), nullptr);
        EXPECT_EQ(why.error, EBUSY);
    }
    port.reset();
    close(master);
}

TEST_F(SerialOpenTest, FailuresCarryTheReasonAndTheNodesGroup) {
    const std::string plain = File("plain", 0644);
    struct stat st {};
    ASSERT_EQ(stat(plain.c_str(), &st), 0);
    const std::string ownGroup = getgrgid(st.st_gid)->gr_name;

    struct Case {
        std::string path;
        int error;
        std::string group;
    };
    const Case cases[] = {
        {(folder / "missing").string(), ENOENT, ""},
        {plain, ENOTTY, ownGroup},
        {"/dev/null", ENOTTY, getgrgid(0)->gr_name},
    };
    for (const auto& c : cases) {
        platform::SerialOpenError why;
        EXPECT_EQ(ports.Open(c.path, why), nullptr) << c.path;
        EXPECT_EQ(why.error, c.error) << c.path;
        EXPECT_EQ(why.group, c.group) << c.path;
    }
}

// A node the user may not open, as a port of group dialout is to a user outside it.
// Root opens any node, so as root the open runs in a child that became nobody.
TEST_F(SerialOpenTest, NodeTheUserMayNotOpenIsRefusedWithItsGroup) {
    const std::string node = File("ttyUSB0", 0660);
    const group* dialout = getgrnam("dialout");
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && (!dialout || !nobody)) GTEST_SKIP() << "needs group dialout and user nobody";
    if (geteuid() != 0) chmod(node.c_str(), 0);
    else ASSERT_EQ(chown(node.c_str(), 0, dialout->gr_gid), 0);
    struct stat st {};
    ASSERT_EQ(stat(node.c_str(), &st), 0);
    const std::string expectedGroup = getgrgid(st.st_gid)->gr_name;

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                               setuid(nobody->pw_uid) != 0))
            _exit(2);
        platform::SerialOpenError why;
        const bool opened = ports.Open(node, why) != nullptr;
        const std::string report = std::to_string(why.error) + " " + why.group;
        if (opened || write(pipeFds[1], report.data(), report.size()) < 0) _exit(3);
        _exit(0);
    }
    close(pipeFds[1]);
    char buffer[256] = {};
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer), std::to_string(EACCES) + " " + expectedGroup);
}

TEST(ComCreateFailedText, NamesThePathTheReasonAndWhatToDo) {
    struct Case {
        int error;
        const char* group;
        const char* expected;
    };
    const Case cases[] = {
        {EACCES, "dialout",
         "COM Create Failed!!!\n/dev/ttyUSB0: Permission denied\n"
         "Only members of group \"dialout\" may open this port. Add the user with\n"
         "sudo usermod -aG dialout $USER\nthen log in again."},
        // The node's own group is named, whatever it is.
        {EPERM, "uucp",
         "COM Create Failed!!!\n/dev/ttyUSB0: Operation not permitted\n"
         "Only members of group \"uucp\" may open this port. Add the user with\n"
         "sudo usermod -aG uucp $USER\nthen log in again."},
        // An unknown group, or root's, is no group to join: Debian's serial group is.
        {EACCES, "",
         "COM Create Failed!!!\n/dev/ttyUSB0: Permission denied\n"
         "Only members of group \"dialout\" may open this port. Add the user with\n"
         "sudo usermod -aG dialout $USER\nthen log in again."},
        {EACCES, "root",
         "COM Create Failed!!!\n/dev/ttyUSB0: Permission denied\n"
         "Only members of group \"dialout\" may open this port. Add the user with\n"
         "sudo usermod -aG dialout $USER\nthen log in again."},
        {ENOENT, "",
         "COM Create Failed!!!\n/dev/ttyUSB0: No such file or directory\n"
         "Name the adapter's device for this port in section [COM_PORTS] of rovaruzo.ini "
         "(e.g. COM1=/dev/serial/by-id/...)."},
        {EBUSY, "dialout", "COM Create Failed!!!\n/dev/ttyUSB0: Device or resource busy"},
        {ENOTTY, "dialout", "COM Create Failed!!!\n/dev/ttyUSB0: Inappropriate ioctl for device"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComCreateFailedText("/dev/ttyUSB0", {c.error, c.group}), c.expected) << c.error << c.group;
    }
}

}  // namespace
}  // namespace orv::test
