// Starting a program as a child process and reading what it writes: the
// plumbing under the case table, which knows nothing of the cases.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// A file descriptor that is closed when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { Close(); }
    void Close();
};

// A pipe whose two ends are closed on exec; posix_spawn's dup2 clears that
// flag on the copy that the child gets.
void MakePipe(Fd &read_end, Fd &write_end);

// A pseudo-terminal of terminal_rows by terminal_columns (checks.hpp), both
// sides closed on exec.
void MakeTerminal(Fd &master, Fd &slave);

// One of posix_spawn's objects (its file actions, its attributes):
// initialized here and destroyed on every way out.
template <typename T, int (*init)(T *), int (*destroy)(T *)> struct SpawnObject {
    T value{};
    bool ready = init(&value) == 0;
    SpawnObject() = default;
    SpawnObject(const SpawnObject &) = delete;
    SpawnObject &operator=(const SpawnObject &) = delete;
    ~SpawnObject()
    {
        if (ready) {
            (void)destroy(&value); // fails only for an object never initialized
        }
    }
};
using SpawnActions = SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                 posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// How a process ended: with an exit status, or killed by a signal.
struct Ending {
    enum class Kind { Exited, Killed };
    Kind kind;
    int number; // the exit status or the signal
    bool operator==(const Ending &) const = default;
};

constexpr Ending Exited(int status)
{
    return {Ending::Kind::Exited, status};
}

constexpr Ending KilledBy(int signal)
{
    return {Ending::Kind::Killed, signal};
}

// "exit status N" or "killed by signal N".
std::string Describe(const Ending &ending);

// The started child, which leads a process group of its own: the group is
// killed and the child waited for when it goes out of scope before it has
// been waited for, so that no case leaves a process behind.
struct Child {
    pid_t pid = 0;
    bool waited = false;
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();
};

// What a run gave: how the child ended (nothing when it was killed for
// running past the deadline) and what it wrote; and how long it could have
// run (its bound, seconds).
struct Outcome {
    std::optional<Ending> ending;
    std::string out;
    std::string err;
    double bound = 0;
};

// A descriptor that the child's output arrives on, and where it goes.
struct Source {
    int fd;
    std::string *into;
    bool terminal; // the master side of a pseudo-terminal; else a pipe
};

// Reads what the child writes to the sources, and waits for it to end:
// - a pipe is read until it is empty once the child has ended. By then the
//   pipe holds all that the child wrote, even while a descendant (Wine's
//   server, say) keeps it open, so its end of file is not waited for;
// - a terminal passes output on a moment later: it is read until it reports
//   EIO, once no process holds its other side;
// - reading stops a moment (terminal_linger_seconds) after the child ended,
//   whatever is still open;
// - a child still running at the deadline (MonotonicSeconds' time) is
//   killed, and outcome.ending stays empty.
void Collect(Child &child, std::vector<Source> sources, Outcome &outcome, double deadline);

// The time of CLOCK_MONOTONIC, in seconds.
double MonotonicSeconds();
