#include "process.hpp"

#include "checks.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void Fd::Close()
{
    if (fd >= 0) {
        // Nothing is left to undo when a close fails: the descriptor is gone
        // either way.
        (void)close(fd);
        fd = -1;
    }
}

void MakePipe(Fd &read_end, Fd &write_end)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0) << std::strerror(errno);
    read_end.fd = fds[0];
    write_end.fd = fds[1];
}

void MakeTerminal(Fd &master, Fd &slave)
{
    winsize size{};
    size.ws_row = terminal_rows;
    size.ws_col = terminal_columns;
    ASSERT_EQ(openpty(&master.fd, &slave.fd, nullptr, nullptr, &size), 0) << std::strerror(errno);
    ASSERT_EQ(fcntl(master.fd, F_SETFD, FD_CLOEXEC), 0);
    ASSERT_EQ(fcntl(slave.fd, F_SETFD, FD_CLOEXEC), 0);
}

std::string Describe(const Ending &ending)
{
    return (ending.kind == Ending::Kind::Exited ? "exit status " : "killed by signal ") +
           std::to_string(ending.number);
}

Child::~Child()
{
    if (pid > 0 && !waited) {
        // Already failing: the case reports why, and these can only fail if
        // the processes are gone already.
        (void)kill(-pid, SIGKILL);
        (void)waitpid(pid, nullptr, 0);
    }
}

double MonotonicSeconds()
{
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        std::perror("case_table: clock_gettime");
        std::abort();
    }
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

namespace {

// waitpid is called without WUNTRACED, so a child that it returns has
// either exited or been killed.
Ending EndingOf(int status)
{
    return WIFEXITED(status) ? Exited(WEXITSTATUS(status)) : KilledBy(WTERMSIG(status));
}

enum class Read { Nothing, Data, End };

// One read from a source that poll found ready.
Read ReadOnce(const Source &source)
{
    char buffer[4096];
    const ssize_t n = read(source.fd, buffer, sizeof buffer);
    if (n > 0) {
        source.into->append(buffer, static_cast<std::size_t>(n));
        return Read::Data;
    }
    if (n == 0 || errno == EIO) {
        // The end, or EIO from a terminal whose other side is closed.
        return Read::End;
    }
    if (errno == EINTR) {
        return Read::Nothing;
    }
    ADD_FAILURE() << "read: " << std::strerror(errno);
    return Read::End;
}

} // namespace

void Collect(Child &child, std::vector<Source> sources, Outcome &outcome, double deadline)
{
    const double terminal_linger_seconds = 2;
    double ended_at = 0;
    int idle_ms = 1;
    while (true) {
        if (!outcome.ending) {
            // Checked before reading, so that a pipe found empty afterwards
            // holds nothing more from the child.
            int status = 0;
            const pid_t waited = waitpid(child.pid, &status, WNOHANG);
            ASSERT_NE(waited, -1) << "waitpid: " << std::strerror(errno);
            if (waited == child.pid) {
                child.waited = true;
                outcome.ending = EndingOf(status);
                ended_at = MonotonicSeconds();
            } else if (MonotonicSeconds() > deadline) {
                // The whole group: what the child started (strace's tracee,
                // Wine's processes) goes with it.
                ASSERT_EQ(kill(-child.pid, SIGKILL), 0) << "kill: " << std::strerror(errno);
                ASSERT_EQ(waitpid(child.pid, nullptr, 0), child.pid) << std::strerror(errno);
                child.waited = true;
                return;
            }
        } else if (sources.empty() || MonotonicSeconds() - ended_at > terminal_linger_seconds) {
            return;
        }

        // Once the child has ended, pipes are only emptied: poll waits only
        // while the child runs or a terminal is left. A child that has closed
        // every source is most likely ending: it is looked for again after
        // 1 ms, then after twice as long each time, up to 50 ms.
        std::vector<pollfd> fds;
        bool wait = !outcome.ending;
        for (const Source &source : sources) {
            fds.push_back({source.fd, POLLIN, 0});
            wait = wait || source.terminal;
        }
        int wait_ms = 0;
        if (wait && fds.empty()) {
            wait_ms = idle_ms;
            idle_ms = std::min(2 * idle_ms, 50);
        } else if (wait) {
            wait_ms = 50;
        }
        if (poll(fds.data(), fds.size(), wait_ms) < 0) {
            ASSERT_EQ(errno, EINTR) << "poll: " << std::strerror(errno);
            continue;
        }
        for (std::size_t i = fds.size(); i-- > 0;) {
            const Read got = fds[i].revents != 0 ? ReadOnce(sources[i]) : Read::Nothing;
            const bool emptied = got == Read::Nothing && outcome.ending && !sources[i].terminal;
            if (got == Read::End || emptied) {
                sources.erase(sources.begin() + static_cast<long>(i));
            }
        }
    }
}
