// Files::replaceFile and PosixFiles::writeProgram on the real file system: a regular
// file is replaced or made; anything else at the path is refused, named, and left as
// it was, with nothing left beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/program_files.h"

namespace orv::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Three bytes that read back as the text "new".
const Bytes kNew{'n', 'e', 'w'};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FileTargetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer of pattern; dir
        // copies the result.
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-targets-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }
    // Removes the folder with everything the tests made in it, FIFOs, sockets, links and their
    // targets included.
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Only direct entries are listed; comparing two listings shows whether a write left a
    // temporary file beside its target.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string dir;
    PosixFiles files;
};

// What is put at a path before the write (false: it cannot be made here), and how the
// refusal names it. A FIFO gets a reader, so that a writer would not wait for one.
struct Target {
    const char* name;
    std::function<bool(const std::string& path, int& reader)> make;
    const char* kind;
};

const Target kTargets[] = {
    {"Fifo",
     [](const std::string& path, int& reader) {
         // A non-blocking read-only open of a FIFO succeeds with no writer, and the descriptor
         // returned through reader is later used to see whether anything was written.
         if (::mkfifo(path.c_str(), 0644) != 0) return false;
         reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
         return reader >= 0;
     },
     "a FIFO"},
    {"Socket",
     [](const std::string& path, int&) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The path is cut to the size of sun_path less one, leaving the final byte zero from the
         // value initialisation.
         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         // Binding creates the socket file, which stays after the descriptor is closed.
         const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound;
     },
     "a socket"},
    {"Folder", [](const std::string& path, int&) { return ::mkdir(path.c_str(), 0755) == 0; }, "a folder"},
    {"LinkToAFile",
     [](const std::string& path, int&) {
         // The link points at a file holding "keep", so a write that followed the link would show
         // as changed content.
         std::ofstream(path + ".target") << "keep";
         return ::symlink((path + ".target").c_str(), path.c_str()) == 0;
     },
     "a symbolic link"},
    // A null device of its own, where this user may make device nodes (root).
    {"CharacterDevice",
     [](const std::string& path, int&) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
     "a character device"},
};

using Write = FileWrite (*)(PosixFiles&, const std::string&, const Bytes&);
// Both writers are run against every target, each through a captureless lambda converted to a
// plain function pointer.
const std::pair<const char*, Write> kWriters[] = {
    {"replaceFile", [](PosixFiles& f, const std::string& p, const Bytes& b) { return f.replaceFile(p, b); }},
    {"writeProgram", [](PosixFiles& f, const std::string& p, const Bytes& b) { return f.writeProgram(p, b); }},
};

TEST_F(FileTargetsTest, AnythingButARegularFileIsRefusedNamedAndLeftUntouched) {
    for (const Target& target : kTargets) {
        for (const auto& [writer, write] : kWriters) {
            SCOPED_TRACE(std::string(target.name) + " " + writer);
            // Each pairing gets a path of its own, e.g. dir/Fifo-replaceFile, so one pairing never
            // meets what another left.
            const std::string path = dir + "/" + target.name + "-" + writer;
            int reader = -1;
            // Only the character device may fail to be made (without root); any other failure is
            // reported here and that pairing is skipped.
            if (!target.make(path, reader)) {
                EXPECT_STREQ(target.kind, "a character device") << "needs no privilege";
                continue;
            }
            // lstat records the entry itself, not what a link points to, so a replaced link shows
            // as a new inode or mode.
            struct stat before {};
            ASSERT_EQ(::lstat(path.c_str(), &before), 0);
            // Taken after the target is made, so it already includes a link's .target file.
            const std::set<std::string> names = Names();

            const FileWrite written = write(files, path, kNew);
            EXPECT_EQ(written.outcome, FileWrite::Outcome::Refused);
            // E.g. dir/Folder-writeProgram must give "dir/Folder-writeProgram is a folder, not a
            // regular file".
            EXPECT_EQ(written.error, path + " is " + target.kind + ", not a regular file");

            struct stat after {};
            ASSERT_EQ(::lstat(path.c_str(), &after), 0);
            // The same inode and mode show the entry was neither renamed over nor changed.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(Names(), names);  // nothing left beside it
            if (std::filesystem::exists(path + ".target")) {
                EXPECT_EQ(ReadText(path + ".target"), "keep");
            }
            if (reader >= 0) {
                char byte = 0;
                // With no writer left a non-blocking read gives 0 and on no data -1, so a positive
                // count means bytes reached the FIFO.
                EXPECT_LE(::read(reader, &byte, 1), 0) << "written into the FIFO";
                ::close(reader);
            }
        }
    }
}

TEST_F(FileTargetsTest, ARegularFileIsReplacedKeepingItsModeAndANewOneIsMade) {
    const std::string path = dir + "/out.RecLog";
    // The old content is longer than "new", so reading back exactly "new" shows the file was cut
    // to the new length, not overwritten in front.
    std::ofstream(path) << "older and longer";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(files.replaceFile(path, kNew).outcome, FileWrite::Outcome::Written);
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));

    const std::string fresh = dir + "/fresh.RecLog";
    ASSERT_EQ(files.replaceFile(fresh, kNew).outcome, FileWrite::Outcome::Written);
    EXPECT_EQ(ReadText(fresh), "new");
    // Exactly two names: neither write left a temporary file behind.
    EXPECT_EQ(Names(), (std::set<std::string>{"out.RecLog", "fresh.RecLog"}));
}

}  // namespace
}  // namespace orv::platform
