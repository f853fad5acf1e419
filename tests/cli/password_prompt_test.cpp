// The password prompt on a pseudo-terminal: a reader process types nothing while the
// test sends it the signals an operator's keys and a hang-up send, and the terminal's
// echo is checked after each: off exactly while the password is read.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "cmdline/password_prompt.h"

namespace orv::cmdline {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;  // generous: only a broken prompt waits this long

volatile sig_atomic_t handled = 0;
void OnHandled(int) { handled = 1; }

// Runs in the reader: the prompt, then what came of it on the terminal.
[[noreturn]] void ReadAndTell(bool ownInterruptHandler) {
    if (ownInterruptHandler) {
        struct sigaction action {};
        action.sa_handler = OnHandled;
        sigaction(SIGINT, &action, nullptr);
    }
    std::string line, problem;
    const SecretRead read = ReadSecretAtTerminal(STDIN_FILENO, STDOUT_FILENO, "Password: ", line, problem);
    const std::string told = read == SecretRead::Read          ? "got <" + line + ">\n"
                             : read == SecretRead::Interrupted ? std::string("interrupted\n")
                                                               : "failed: " + problem + "\n";
    (void)!::write(STDOUT_FILENO, told.data(), told.size());
    ::_exit(read == SecretRead::Read ? 0 : 1);
}

// A terminal whose session leader starts the reader in a process group of its own in
// the foreground (so that Ctrl-Z stops it, as under a shell) and exits with the
// reader's code, or 100 + the signal that ended it.
class PromptOnTerminal {
public:
    explicit PromptOnTerminal(bool ownInterruptHandler) {
        int pidPipe[2];
        if (::pipe(pidPipe) != 0) return;
        leader = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (leader == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            int go[2];
            if (::pipe(go) != 0) ::_exit(90);
            const pid_t child = ::fork();
            if (child == 0) {
                ::setpgid(0, 0);
                char byte;
                (void)!::read(go[0], &byte, 1);  // in the foreground
                ReadAndTell(ownInterruptHandler);
            }
            ::setpgid(child, child);
            ::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(STDIN_FILENO, child);
            (void)!::write(go[1], "g", 1);
            (void)!::write(pidPipe[1], &child, sizeof child);
            int status = 0;
            while (::waitpid(child, &status, 0) < 0) {}
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
        }
        ::close(pidPipe[1]);
        if (leader > 0 && ::read(pidPipe[0], &reader, sizeof reader) != sizeof reader) reader = -1;
        ::close(pidPipe[0]);
    }
    ~PromptOnTerminal() {
        if (reader > 0) ::kill(reader, SIGKILL);
        if (leader > 0) ::waitpid(leader, nullptr, 0);
        if (master >= 0) ::close(master);
    }

    bool Started() const { return leader > 0 && reader > 0; }
    // Reads what the reader wrote until it holds text (counted from the start).
    bool WaitForOutput(const std::string& text, int times = 1) {
        return Until([&] {
            Drain();
            std::size_t found = 0;
            for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++found;
            return found >= static_cast<std::size_t>(times);
        });
    }
    bool WaitForEcho(bool on) {
        return Until([&] {
            termios now{};
            return ::tcgetattr(master, &now) == 0 && ((now.c_lflag & ECHO) != 0) == on;
        });
    }
    bool WaitForState(char state) {
        return Until([&] {
            std::ifstream stat("/proc/" + std::to_string(reader) + "/stat");
            std::string pid, name;
            char now = 0;
            stat >> pid >> name >> now;
            return now == state;
        });
    }
    void Type(const std::string& text) { (void)!::write(master, text.data(), text.size()); }
    void Send(int signal) { ::kill(reader, signal); }
    // The leader's exit code, once the reader has ended.
    int ExitCode() {
        int status = 0;
        ::waitpid(leader, &status, 0);
        leader = -1;
        reader = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Output() const { return output; }

private:
    bool Until(const std::function<bool()>& done) {
        for (auto end = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < end;) {
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
    void Drain() {
        pollfd ready{master, POLLIN, 0};
        char buffer[256];
        while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) return;
            output.append(buffer, static_cast<std::size_t>(got));
        }
    }

    int master = -1;
    pid_t leader = -1;
    pid_t reader = -1;
    std::string output;
};

TEST(PasswordPromptTest, EchoIsOffWhileTypingAndBackAfterTheLine) {
    PromptOnTerminal terminal(false);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitForOutput("Password: "));
    EXPECT_TRUE(terminal.WaitForEcho(false));
    terminal.Type("Sesame-4711\n");
    ASSERT_TRUE(terminal.WaitForOutput("got <Sesame-4711>")) << terminal.Output();
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_TRUE(terminal.WaitForEcho(true));
    EXPECT_EQ(terminal.Output().find("Sesame-4711"), terminal.Output().find("got <") + 5) << "echoed as typed";
}

// Ctrl-Z gives the terminal back with its echo before the reader stops; fg turns it
// off again with a new prompt, and the password typed then is read.
TEST(PasswordPromptTest, StopRestoresEchoAndContinueAsksAgain) {
    PromptOnTerminal terminal(false);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitForOutput("Password: "));
    ASSERT_TRUE(terminal.WaitForEcho(false));
    terminal.Send(SIGTSTP);
    EXPECT_TRUE(terminal.WaitForState('T'));
    EXPECT_TRUE(terminal.WaitForEcho(true));
    terminal.Send(SIGCONT);
    EXPECT_TRUE(terminal.WaitForOutput("Password: ", 2)) << terminal.Output();
    EXPECT_TRUE(terminal.WaitForEcho(false));
    terminal.Type("after-fg\n");
    ASSERT_TRUE(terminal.WaitForOutput("got <after-fg>")) << terminal.Output();
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_EQ(terminal.Output().find("after-fg"), terminal.Output().find("got <") + 5) << "echoed as typed";
}

// A signal that ends the program restores the echo, then ends it as it would have.
TEST(PasswordPromptTest, EndingSignalsRestoreEchoThenEndTheProgram) {
    for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        PromptOnTerminal terminal(false);
        ASSERT_TRUE(terminal.Started());
        ASSERT_TRUE(terminal.WaitForOutput("Password: "));
        ASSERT_TRUE(terminal.WaitForEcho(false));
        terminal.Send(signal);
        EXPECT_EQ(terminal.ExitCode(), 100 + signal);
        EXPECT_TRUE(terminal.WaitForEcho(true));
    }
}

// Where the program handles Ctrl-C itself (orvane's cancel), its handler runs and the
// reading ends as interrupted, with the echo back.
TEST(PasswordPromptTest, HandledInterruptEndsTheReading) {
    PromptOnTerminal terminal(true);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitForOutput("Password: "));
    ASSERT_TRUE(terminal.WaitForEcho(false));
    terminal.Send(SIGINT);
    ASSERT_TRUE(terminal.WaitForOutput("interrupted")) << terminal.Output();
    EXPECT_EQ(terminal.ExitCode(), 1);
    EXPECT_TRUE(terminal.WaitForEcho(true));
}

TEST(PasswordPromptTest, LineFromADescriptor) {
    const struct {
        std::string input;
        SecretRead read;
        std::string line;
    } cases[] = {
        {"pw\n", SecretRead::Read, "pw"},
        {"pw\r\nrest", SecretRead::Read, "pw"},
        {"no end", SecretRead::Read, "no end"},
        {"\n", SecretRead::Read, ""},
        {"", SecretRead::NoLine, ""},
        {std::string(kMaxPasswordBytes, 'x') + "\n", SecretRead::Read, std::string(kMaxPasswordBytes, 'x')},
        {std::string(kMaxPasswordBytes + 1, 'x') + "\n", SecretRead::Failed, ""},
    };
    for (const auto& c : cases) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        ASSERT_EQ(::write(pipe[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        ::close(pipe[1]);
        std::string line, problem;
        EXPECT_EQ(ReadSecretLine(pipe[0], line, problem), c.read) << c.input;
        if (c.read != SecretRead::Failed) {
            EXPECT_EQ(line, c.line) << c.input;
        }
        ::close(pipe[0]);
    }
}

}  // namespace
}  // namespace orv::cmdline
