#include "cmdline/password_prompt.h"

#include <poll.h>
#include <string.h>  // explicit_bzero
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace orv::cmdline {

namespace {

// The signals that end the reading, and the one that pauses it.
constexpr std::array kEndSignals{SIGINT, SIGQUIT, SIGHUP, SIGTERM};
constexpr int kStopSignal = SIGTSTP;

// What the handlers need; one prompt at a time. Written only while the signals are
// blocked, read by the handlers.
struct Prompt {
    int tty = -1;
    int promptFd = -1;
    std::string_view text;
    termios before{};
    termios quiet{};
    struct sigaction previous[NSIG]{};
    bool caught[NSIG]{};
};
Prompt prompt;
std::atomic<bool> echoOff{false};
std::atomic<int> endedBy{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used in signal handlers");

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t done = ::write(fd, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(done));
    }
}

void RestoreEcho() {
    if (echoOff.exchange(false)) ::tcsetattr(prompt.tty, TCSAFLUSH, &prompt.before);
}

void QuietEcho() {
    if (::tcsetattr(prompt.tty, TCSAFLUSH, &prompt.quiet) == 0) echoOff = true;
}

void Unblock(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Every call here is async-signal-safe.
void OnSignal(int signal) {
    const int saved = errno;
    RestoreEcho();
    struct sigaction ours;
    ::sigaction(signal, &prompt.previous[signal], &ours);
    if (signal == kStopSignal) {
        // Stops here until SIGCONT, then asks again on a quiet terminal.
        ::raise(signal);
        Unblock(signal);
        ::sigaction(signal, &ours, nullptr);
        QuietEcho();
        WriteAll(prompt.promptFd, prompt.text);
    } else {
        // Taken by the program's own action once this handler returns.
        endedBy = signal;
        prompt.caught[signal] = false;
        ::raise(signal);
    }
    errno = saved;
}

sigset_t Handled() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kEndSignals) sigaddset(&set, signal);
    sigaddset(&set, kStopSignal);
    return set;
}

// Catches the handled signals the program does not ignore.
void Catch() {
    struct sigaction ours {};
    ours.sa_handler = OnSignal;
    // Not SIGTTOU: turning the echo off again from the background must stop the program
    // until it is in the foreground, not change the terminal under the shell.
    ours.sa_mask = Handled();
    ours.sa_flags = 0;  // no restart: an ending signal ends the read
    const auto take = [&ours](int signal) {
        struct sigaction previous;
        ::sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) return;
        prompt.previous[signal] = previous;
        prompt.caught[signal] = true;
        ::sigaction(signal, &ours, nullptr);
    };
    for (int signal : kEndSignals) take(signal);
    take(kStopSignal);
}

void Release() {
    for (int signal = 1; signal < NSIG; ++signal)
        if (std::exchange(prompt.caught[signal], false)) ::sigaction(signal, &prompt.previous[signal], nullptr);
}

// Waits until fd has input with the handled signals let through only while waiting, so
// that none is taken between a check and a read that would then wait for ever. Read
// when there is input, NoLine to begin the line anew (Ctrl-Z and fg), Interrupted when
// a signal ended the reading.
SecretRead WaitForInput(int fd, const sigset_t& waitMask, std::string& problem) {
    pollfd input{fd, POLLIN, 0};
    for (;;) {
        if (endedBy != 0) {
            problem = "interrupted";
            return SecretRead::Interrupted;
        }
        if (::ppoll(&input, 1, nullptr, &waitMask) >= 0) return SecretRead::Read;
        if (errno != EINTR) {
            problem = std::strerror(errno);
            return SecretRead::Failed;
        }
        if (endedBy == 0) return SecretRead::NoLine;
    }
}

// One line from fd. waitMask: fd is the terminal of ReadSecretAtTerminal, whose signals
// are blocked but while waiting; otherwise any signal the program handles ends the read.
SecretRead ReadLine(int fd, const sigset_t* waitMask, std::string& into, std::string& problem) {
    // Reserved once, so that no copy of the secret is left behind by the buffer's growth.
    into.reserve(kMaxPasswordBytes + 1);
    char byte = 0;
    bool any = false;
    for (;;) {
        if (waitMask) {
            const SecretRead waited = WaitForInput(fd, *waitMask, problem);
            if (waited == SecretRead::NoLine) {
                // The prompt was shown anew: what was typed before counts no more.
                explicit_bzero(into.data(), into.size());
                into.clear();
                any = false;
                continue;
            }
            if (waited != SecretRead::Read) return waited;
        }
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) {
            problem = "interrupted";
            return SecretRead::Interrupted;
        }
        if (got < 0) {
            problem = std::strerror(errno);
            return SecretRead::Failed;
        }
        if (got == 0) break;
        any = true;
        if (byte == '\n') break;
        if (into.size() == kMaxPasswordBytes) {
            byte = 0;
            problem = "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
            return SecretRead::Failed;
        }
        into.push_back(byte);
    }
    byte = 0;
    if (!any) return SecretRead::NoLine;
    if (!into.empty() && into.back() == '\r') into.pop_back();
    return SecretRead::Read;
}

}  // namespace

SecretRead ReadSecretLine(int fd, std::string& into, std::string& problem) {
    return ReadLine(fd, nullptr, into, problem);
}

SecretRead ReadSecretAtTerminal(int tty, int promptFd, std::string_view text, std::string& into,
                                std::string& problem) {
    const sigset_t handled = Handled();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &handled, &before);
    prompt.tty = tty;
    prompt.promptFd = promptFd;
    prompt.text = text;
    endedBy = 0;
    if (::tcgetattr(tty, &prompt.before) != 0) {
        problem = std::string("the terminal: ") + std::strerror(errno);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return SecretRead::Failed;
    }
    prompt.quiet = prompt.before;
    prompt.quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    prompt.quiet.c_lflag |= ECHONL;  // the typed line's end is still shown
    Catch();
    QuietEcho();
    WriteAll(promptFd, text);
    // The handled signals stay blocked but while the reading waits for input.
    const SecretRead read = ReadLine(tty, &before, into, problem);
    RestoreEcho();
    Release();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return read;
}

}  // namespace orv::cmdline
