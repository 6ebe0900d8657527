// Runs the program as a child process under controlled conditions (arguments,
// environment, what its standard streams lead to, how SIGPIPE is set) and
// checks the exact bytes on its standard output and standard error and how it
// ended.
//
// usage: case_table [GoogleTest options] --program PATH [--faulty PATH]
//                     [--windows] [--preload LIBRARY] [--strace PATH]
//                     [--eio-words TEXT] [--skip CASE=REASON]...
//                     [--emulator COMMAND [ARGUMENT]...]
//
//   --program    the executable under test
//   --faulty     a deliberately faulty build of the program, run through the
//                cases marked for it after the program's own cases, in every
//                shard of the table; it must fail each of them. The table
//                then ends with exit status 3 when it did and every case of
//                the program passed, so that whatever runs the table shows
//                that it passes a failure on
//   --windows    the program is a Windows executable: a pipe whose reader has
//                gone is a write error there (Windows has no SIGPIPE), a
//                command line holds at most 32767 characters, and what reaches
//                a terminal is checked as the screen shows it (see Screen)
//   --preload    a shared library that announces itself when loaded, for the
//                case that hands it to the dynamic loader (LoaderVariables)
//   --strace     strace, which runs the program for the case whose close of
//                standard output fails (StdoutCloseFails; it injects EIO
//                into close)
//   --eio-words  the program's C library's words for EIO (default: glibc's)
//   --skip       skip a case on this target, with the reason; the two cases
//                that need --preload or --strace must be given it or skipped
//   --emulator   the rest of the command line is a command that the program is
//                run through (qemu, wine, valgrind)

#include "checks.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Target {
    std::string program;
    std::string faulty;
    std::vector<std::string> emulator;
    bool windows = false;
    std::string preload;
    std::string strace;
    std::string eio_words = std::strerror(EIO);
    std::map<std::string, std::string> skips; // case name -> reason
};

// The table's exit status when the faulty build failed its cases and every
// case of the program passed; GoogleTest's own are 0 and 1.
constexpr int faulty_build_caught = 3;

Target target;

// What the program's standard input is.
enum class In {
    Empty,       // /dev/null
    Closed,      // no descriptor 0 at all
    EndlessData, // /dev/zero: a read never reaches the end
    SilentPipe,  // a pipe that stays open and never carries a byte
    Terminal,    // a pseudo-terminal
};

// What the program's standard output is.
enum class Out {
    Pipe,
    File,
    Terminal,
    DevNull,
    DevFull,
    Closed,
    ReaderGone, // a pipe whose read end was closed before the program started
};

enum class Sigpipe { Default, Ignored };

// Argument lists and environments that are computed rather than written out.
enum class Args { Listed, NearLimit };
enum class Env { Listed, Large, Loader };

// Whether the program's close of standard output is made to fail (with EIO,
// by strace), as a file system that reports a lost write only at close does.
enum class Close { Works, FailsWithEio };

struct Case {
    const char *name;
    In in = In::Empty;
    Out out = Out::Pipe;
    Sigpipe sigpipe = Sigpipe::Default;
    Args args_kind = Args::Listed;
    std::vector<std::string> args = {};
    Env env_kind = Env::Listed;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    Close close = Close::Works;
    // Run against the faulty build (--faulty) as well: marked are one case
    // where it writes the wrong bytes, one where it hides a failed write and
    // one where it hides a failed close.
    bool faulty_build_too = false;
};

// How a run must end.
struct Expected {
    std::string status; // as Describe() words it
    std::string out;    // where standard output can be read back
    std::string err;
    // The C runtime's words for the cause of a write error are not known in
    // advance: any one-line cause after the program's prefix will do.
    bool any_cause = false;
};

const Expected delivered{"exit status 0", "6", ""};

// Standard error is a text stream: on Windows it ends a line with CR LF.
std::string LineEnd()
{
    return target.windows ? "\r\n" : "\n";
}

Expected WriteError(const std::string &cause)
{
    return {"exit status 1", "", write_error_prefix + cause + LineEnd()};
}

Expected ExpectedFor(const Case &c)
{
    if (c.close == Close::FailsWithEio) {
        // The byte was written before the close failed.
        Expected e = WriteError(target.eio_words);
        e.out = "6";
        return e;
    }
    switch (c.out) {
    case Out::DevFull:
        return WriteError("No space left on device");
    case Out::Closed:
        return WriteError("Bad file descriptor");
    case Out::ReaderGone:
        if (target.windows) {
            // Windows has no SIGPIPE, so the write fails whatever the case
            // sets. Which error code the C runtime makes of the system's
            // pipe error is its own choice (wine's msvcrt says EINVAL).
            return {"exit status 1", "", "", true};
        }
        if (c.sigpipe == Sigpipe::Default) {
            return {"killed by signal " + std::to_string(SIGPIPE), "", ""};
        }
        return WriteError("Broken pipe");
    default:
        return delivered;
    }
}

// Whether what the program wrote to standard output can be read back.
bool OutputIsVisible(Out out)
{
    return out == Out::Pipe || out == Out::File || out == Out::Terminal;
}

std::string Describe(int status)
{
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "stopped (status " + std::to_string(status) + ")";
}

// The argument list that fills the system's limit on the size of a new
// program's arguments and environment, less a margin for the emulator's words
// and the environment.
std::vector<std::string> NearLimitArgs()
{
    const std::string arg(1000, 'x');
    std::vector<std::string> args;
    if (target.windows) {
        // A Windows command line holds at most 32767 characters, the program's
        // own path and the spaces between arguments included.
        const std::size_t budget = 32767 - target.program.size() - 1000;
        for (std::size_t used = 0; used + arg.size() + 1 < budget; used += arg.size() + 1) {
            args.push_back(arg);
        }
    } else {
        // The kernel counts each string with its terminator and a pointer.
        const long limit = sysconf(_SC_ARG_MAX);
        if (limit < 128 * 1024) {
            ADD_FAILURE() << "sysconf(_SC_ARG_MAX) gave " << limit;
            return args;
        }
        const std::size_t budget = static_cast<std::size_t>(limit) - 64 * 1024;
        const std::size_t cost = arg.size() + 1 + sizeof(char *);
        for (std::size_t used = 0; used + cost < budget; used += cost) {
            args.push_back(arg);
        }
    }
    return args;
}

std::vector<std::string> LargeEnv()
{
    std::vector<std::string> env;
    for (int i = 0; i < 1000; ++i) {
        env.push_back("VARIABLE_" + std::to_string(i) + "=" + std::string(100, 'v'));
    }
    return env;
}

std::vector<std::string> LoaderEnv()
{
    const std::string &lib = target.preload;
    const std::string dir = lib.substr(0, lib.rfind('/'));
    return {
        "LD_PRELOAD=" + lib, "LD_AUDIT=" + lib, "LD_LIBRARY_PATH=" + dir,    "LD_DEBUG=all",
        "LD_SHOW_AUXV=1",    "LD_BIND_NOW=1",   "LD_TRACE_LOADED_OBJECTS=1",
    };
}

std::vector<char *> Pointers(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    for (std::string &s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A file descriptor that is closed when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { Close(); }
    void Close()
    {
        if (fd >= 0) {
            // Nothing is left to undo when a close fails: the descriptor is
            // gone either way.
            (void)close(fd);
            fd = -1;
        }
    }
};

// A pipe whose two ends are closed on exec; posix_spawn's dup2 clears that
// flag on the copy that the child gets.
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

double Now()
{
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        std::perror("case_table: clock_gettime");
        std::abort();
    }
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Outcome {
    bool ended = false;
    int status = 0;
    std::string out;
    std::string err;
};

// A descriptor that the child's output arrives on, and where it goes.
struct Source {
    int fd;
    std::string *into;
    // Everything that the child wrote to a pipe is in the pipe by the time
    // the child has ended, even while a descendant (wine's server, say) keeps
    // the pipe open. A terminal passes output on a moment later, and reports
    // the end with EIO once no process holds its other side.
    bool terminal;
};

// The started program: killed and waited for when it goes out of scope before
// it has been waited for, so that no case leaves a process behind.
struct Child {
    pid_t pid = 0;
    bool waited = false;
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child()
    {
        if (pid > 0 && !waited) {
            // Already failing: the case reports why, and these can only fail
            // if the process is gone already.
            (void)kill(pid, SIGKILL);
            (void)waitpid(pid, nullptr, 0);
        }
    }
};

// Reads the child's output until the child has ended and each source has
// given all it will give. A program that never ends is killed after the time
// limit.
void Collect(Child &child, std::vector<Source> sources, Outcome &outcome)
{
    const double limit_seconds = 30;
    const double terminal_linger_seconds = 2;
    const double start = Now();
    double ended_at = 0;
    while (true) {
        // Checked before reading, so that a pipe that is empty afterwards
        // holds nothing more from the child.
        if (!outcome.ended) {
            const pid_t waited = waitpid(child.pid, &outcome.status, WNOHANG);
            ASSERT_NE(waited, -1) << "waitpid: " << std::strerror(errno);
            if (waited == child.pid) {
                child.waited = true;
                outcome.ended = true;
                ended_at = Now();
            }
        }
        std::vector<pollfd> fds;
        bool waiting = !outcome.ended;
        for (const Source &source : sources) {
            fds.push_back({source.fd, POLLIN, 0});
            waiting = waiting || source.terminal;
        }
        if (poll(fds.data(), fds.size(), waiting ? 50 : 0) < 0) {
            ASSERT_EQ(errno, EINTR) << "poll: " << std::strerror(errno);
            continue;
        }
        for (std::size_t i = fds.size(); i-- > 0;) {
            bool done = outcome.ended && !sources[i].terminal;
            if (fds[i].revents != 0) {
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sources[i].into->append(buffer, static_cast<std::size_t>(n));
                    done = false;
                } else if (n == 0 || errno == EIO) {
                    // The end, or EIO from a terminal whose other side is closed.
                    done = true;
                } else if (errno != EINTR && errno != EAGAIN) {
                    ADD_FAILURE() << "read: " << std::strerror(errno);
                    done = true;
                }
            }
            if (done) {
                sources.erase(sources.begin() + static_cast<long>(i));
            }
        }
        if (outcome.ended && (sources.empty() || Now() - ended_at > terminal_linger_seconds)) {
            return;
        }
        if (!outcome.ended && Now() - start > limit_seconds) {
            ASSERT_EQ(kill(child.pid, SIGKILL), 0) << "kill: " << std::strerror(errno);
            ASSERT_EQ(waitpid(child.pid, nullptr, 0), child.pid) << std::strerror(errno);
            child.waited = true;
            return;
        }
    }
}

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

// Starts the program as the case says and collects what it did.
void Launch(const Case &c, const std::string &program, Outcome &run)
{
    SpawnActions spawn_actions;
    ASSERT_TRUE(spawn_actions.ready) << "posix_spawn_file_actions_init failed";
    SpawnAttributes spawn_attributes;
    ASSERT_TRUE(spawn_attributes.ready) << "posix_spawnattr_init failed";
    posix_spawn_file_actions_t &actions = spawn_actions.value;
    posix_spawnattr_t &attr = spawn_attributes.value;

    Fd in_read, in_write, out_read, out_write, err_read, err_write, file, master, slave;
    const bool terminal = c.in == In::Terminal || c.out == Out::Terminal;
    if (terminal) {
        ASSERT_NO_FATAL_FAILURE(MakeTerminal(master, slave));
    }

    switch (c.in) {
    case In::Empty:
        ASSERT_EQ(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0), 0);
        break;
    case In::Closed:
        ASSERT_EQ(posix_spawn_file_actions_addclose(&actions, 0), 0);
        break;
    case In::EndlessData:
        ASSERT_EQ(posix_spawn_file_actions_addopen(&actions, 0, "/dev/zero", O_RDONLY, 0), 0);
        break;
    case In::SilentPipe:
        ASSERT_NO_FATAL_FAILURE(MakePipe(in_read, in_write));
        ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, in_read.fd, 0), 0);
        break;
    case In::Terminal:
        ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, slave.fd, 0), 0);
        break;
    }

    switch (c.out) {
    case Out::Pipe:
        ASSERT_NO_FATAL_FAILURE(MakePipe(out_read, out_write));
        ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1), 0);
        break;
    case Out::File: {
        char path[] = "/tmp/case_table_out_XXXXXX";
        file.fd = mkostemp(path, O_CLOEXEC);
        ASSERT_GE(file.fd, 0) << std::strerror(errno);
        ASSERT_EQ(unlink(path), 0) << std::strerror(errno);
        ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, file.fd, 1), 0);
        break;
    }
    case Out::Terminal:
        ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, slave.fd, 1), 0);
        break;
    case Out::DevNull:
        ASSERT_EQ(posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0), 0);
        break;
    case Out::DevFull:
        ASSERT_EQ(posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0), 0);
        break;
    case Out::Closed:
        ASSERT_EQ(posix_spawn_file_actions_addclose(&actions, 1), 0);
        break;
    case Out::ReaderGone:
        ASSERT_NO_FATAL_FAILURE(MakePipe(out_read, out_write));
        out_read.Close();
        ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1), 0);
        break;
    }

    ASSERT_NO_FATAL_FAILURE(MakePipe(err_read, err_write));
    ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2), 0);

    // The case table itself ignores SIGPIPE, and an ignored signal stays ignored
    // across exec; a case that wants the default action asks for it.
    sigset_t defaults;
    ASSERT_EQ(sigemptyset(&defaults), 0);
    if (c.sigpipe == Sigpipe::Default) {
        ASSERT_EQ(sigaddset(&defaults, SIGPIPE), 0);
    }
    sigset_t mask;
    ASSERT_EQ(sigemptyset(&mask), 0);
    ASSERT_EQ(posix_spawnattr_setsigdefault(&attr, &defaults), 0);
    ASSERT_EQ(posix_spawnattr_setsigmask(&attr, &mask), 0);
    ASSERT_EQ(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK), 0);

    std::vector<std::string> argv;
    if (c.close == Close::FailsWithEio) {
        // strace fails the program's close of its standard output with EIO,
        // without making it. -P limits that to the calls on the output pipe,
        // by the name that the system gives it, so that the closes of the
        // dynamic loader and of an emulator are made as usual.
        ASSERT_EQ(c.out, Out::Pipe) << "the close is made to fail on a pipe only";
        const std::string link = "/proc/self/fd/" + std::to_string(out_write.fd);
        char name[64];
        const ssize_t n = readlink(link.c_str(), name, sizeof name);
        ASSERT_GT(n, 0) << "readlink " << link << ": " << std::strerror(errno);
        const std::string pipe_name(name, static_cast<std::size_t>(n));
        argv = {target.strace, "-qq", "-o", "/dev/null", "-P", pipe_name};
        argv.insert(argv.end(), {"-e", "trace=close", "-e", "inject=close:error=EIO", "--"});
    }
    argv.insert(argv.end(), target.emulator.begin(), target.emulator.end());
    argv.push_back(program);
    const std::vector<std::string> extra =
        c.args_kind == Args::NearLimit ? NearLimitArgs() : c.args;
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::vector<std::string> envp = c.env;
    if (c.env_kind == Env::Large) {
        envp = LargeEnv();
    } else if (c.env_kind == Env::Loader) {
        envp = LoaderEnv();
    }
    std::vector<char *> argv_pointers = Pointers(argv);
    std::vector<char *> envp_pointers = Pointers(envp);

    Child child;
    const int rc = posix_spawnp(&child.pid, argv[0].c_str(), &actions, &attr, argv_pointers.data(),
                                envp_pointers.data());
    ASSERT_EQ(rc, 0) << "cannot start " << argv[0] << ": " << std::strerror(rc);

    // Only the child may hold the writing ends, so that their end is seen.
    out_write.Close();
    err_write.Close();

    std::vector<Source> sources{{err_read.fd, &run.err, false}};
    if (c.out == Out::Pipe) {
        sources.push_back({out_read.fd, &run.out, false});
    }
    if (c.out == Out::Terminal) {
        // With its last slave closed, the master gives what was written and
        // then EIO.
        slave.Close();
        sources.push_back({master.fd, &run.out, true});
    }
    ASSERT_NO_FATAL_FAILURE(Collect(child, sources, run));

    if (c.out == Out::File) {
        char buffer[4096];
        const ssize_t n = pread(file.fd, buffer, sizeof buffer, 0);
        ASSERT_GE(n, 0) << std::strerror(errno);
        run.out.assign(buffer, static_cast<std::size_t>(n));
    }
}

// Each case changes one condition from the plain start: no arguments, a
// minimal environment, standard input empty, standard output a pipe, SIGPIPE
// at its default action. (An interactive terminal is standard input and
// output at once.)
const Case cases[] = {
    // Arguments: accepted, never read.
    {.name = "NoArguments", .faulty_build_too = true},
    {.name = "SeveralArguments", .args = {"one", "two", "three", "4", "five six"}},
    {.name = "WildcardPatterns", .args = {"*", "*.*", "?", "[a-z]*", "~/*", "%s", "%n"}},
    {.name = "OptionLikeWords", .args = {"--help", "-", "--", "-h", "--version", "/?"}},
    {.name = "EmptyStrings", .args = {"", "", " "}},
    {.name = "NotUtf8", .args = {"\xff\xfe", "\xc3\x28", "\x80", "\xed\xa0\x80"}},
    {.name = "NearArgumentLimit", .args_kind = Args::NearLimit},

    // Environment: never read.
    {.name = "EmptyEnvironment", .env = {}},
    {.name = "LargeEnvironment", .env_kind = Env::Large},
    {.name = "LocaleVariables",
     .env = {"PATH=/usr/bin:/bin", "LANG=tr_TR.UTF-8", "LC_ALL=de_DE.UTF-8",
             "LC_NUMERIC=fr_FR.UTF-8", "LC_CTYPE=ja_JP.eucJP", "LANGUAGE=fr"}},
    {.name = "LoaderVariables", .env_kind = Env::Loader},

    // Standard input: never read, so the program ends at once whatever it is.
    {.name = "StdinClosed", .in = In::Closed},
    {.name = "StdinEndlessData", .in = In::EndlessData},
    {.name = "StdinSilentPipe", .in = In::SilentPipe},
    {.name = "StdinTerminal", .in = In::Terminal},

    // Standard output: the one byte wherever it leads, or a write error.
    {.name = "StdoutFile", .out = Out::File},
    {.name = "StdoutTerminal", .in = In::Terminal, .out = Out::Terminal},
    {.name = "StdoutDevNull", .out = Out::DevNull},
    {.name = "StdoutDevFull", .out = Out::DevFull, .faulty_build_too = true},
    {.name = "StdoutClosed", .out = Out::Closed},
    {.name = "StdoutReaderGoneSigpipeDefault", .out = Out::ReaderGone},
    {.name = "StdoutReaderGoneSigpipeIgnored", .out = Out::ReaderGone, .sigpipe = Sigpipe::Ignored},
    // A write that the system reports lost only when the file is closed.
    {.name = "StdoutCloseFails", .close = Close::FailsWithEio, .faulty_build_too = true},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// How a run differs from how the case says it must end: one line for each
// difference, none when it ended as expected.
std::vector<std::string> Differences(const Case &c, const Outcome &run)
{
    std::vector<std::string> differences;
    const auto differ = [&](const char *what, const std::string &got, const std::string &wanted,
                            const std::string &detail = "") {
        if (got != wanted) {
            differences.push_back(std::string(what) + ": " + got + detail + ", expected " + wanted);
        }
    };
    const Expected expected = ExpectedFor(c);
    differ("how it ended", Describe(run.status), expected.status);
    if (expected.any_cause) {
        if (!IsWriteErrorLine(run.err, LineEnd())) {
            differences.push_back("standard error: " + Visible(run.err) + ", expected " +
                                  Visible(write_error_prefix) + ", a cause of one line and " +
                                  Visible(LineEnd()));
        }
    } else {
        differ("standard error", Visible(run.err), Visible(expected.err));
    }
    if (c.out == Out::Terminal && target.windows) {
        // A Windows console program on a terminal under Wine writes through
        // Wine's console, which adds control sequences of its own (it hides
        // the cursor while it writes): the screen is what must match.
        differ("the terminal's screen", Screen(run.out), Screen(expected.out),
               " (bytes " + Visible(run.out) + ")");
    } else if (OutputIsVisible(c.out)) {
        differ("standard output", Visible(run.out), Visible(expected.out));
    }
    return differences;
}

class Program : public testing::TestWithParam<Case> {};

TEST_P(Program, BehavesAsDocumented)
{
    const Case &c = GetParam();
    const auto skip = target.skips.find(c.name);
    if (skip != target.skips.end()) {
        GTEST_SKIP() << skip->second;
    }
    Outcome run;
    ASSERT_NO_FATAL_FAILURE(Launch(c, target.program, run));
    ASSERT_TRUE(run.ended) << "the program did not end";
    // An emulator that fails to start the program fails in its own words, on
    // the same standard error: a failed case shows all of it, whole.
    SCOPED_TRACE("the run ended with " + Describe(run.status) +
                 "; all of standard error: " + Visible(run.err));
    for (const std::string &difference : Differences(c, run)) {
        ADD_FAILURE() << difference;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Program, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// The cases that this table process runs against the faulty build: those
// marked for it that the target does not skip, dealt to the shards as
// GoogleTest deals tests (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), each to one
// shard; a shard dealt none takes one anyway, so that every shard has a
// failure of its own to return.
std::vector<Case> FaultyBuildCases()
{
    std::vector<Case> marked;
    for (const Case &c : cases) {
        if (c.faulty_build_too && target.skips.count(c.name) == 0) {
            marked.push_back(c);
        }
    }
    const char *total_text = std::getenv("GTEST_TOTAL_SHARDS");
    const char *index_text = std::getenv("GTEST_SHARD_INDEX");
    const std::size_t total = total_text != nullptr ? std::strtoul(total_text, nullptr, 10) : 1;
    const std::size_t index = index_text != nullptr ? std::strtoul(index_text, nullptr, 10) : 0;
    if (marked.empty() || total <= 1) {
        return marked;
    }
    std::vector<Case> dealt;
    for (std::size_t i = index; i < marked.size(); i += total) {
        dealt.push_back(marked[i]);
    }
    if (dealt.empty()) {
        dealt.push_back(marked[index % marked.size()]);
    }
    return dealt;
}

// Runs the faulty build (--faulty) through this process's cases for it, and
// returns whether the table told every run apart from the program: the run
// ended as the faulty build does (status 0, nothing on standard error), so
// that it was the faulty build that ran and not an emulator failing to start
// it, and it differed from what the case expects.
bool FaultyBuildCaught()
{
    const std::vector<Case> dealt = FaultyBuildCases();
    bool caught = true;
    for (const Case &c : dealt) {
        Outcome run;
        Launch(c, target.faulty, run);
        if (testing::Test::HasFailure() || !run.ended) {
            std::printf("case_table: faulty build, %s: the run failed (above)\n", c.name);
            return false;
        }
        if (Describe(run.status) != "exit status 0" || !run.err.empty()) {
            std::printf("case_table: faulty build, %s: ended with %s and standard error %s, "
                        "not as the faulty build ends (exit status 0, nothing): it was not "
                        "what ran\n",
                        c.name, Describe(run.status).c_str(), Visible(run.err).c_str());
            caught = false;
            continue;
        }
        const std::vector<std::string> differences = Differences(c, run);
        if (differences.empty()) {
            std::printf("case_table: faulty build, %s: passed: the table cannot tell it from "
                        "the program\n",
                        c.name);
            caught = false;
            continue;
        }
        std::string listed;
        for (const std::string &difference : differences) {
            listed += (listed.empty() ? "" : "; ") + difference;
        }
        std::printf("case_table: faulty build, %s: failed, as it must (%s)\n", c.name,
                    listed.c_str());
    }
    if (dealt.empty()) {
        std::printf("case_table: every case marked for the faulty build is skipped\n");
        return false;
    }
    return caught;
}

// After the program's cases: 1 when none of them ran (a filter that matches
// none, say) or one failed. Otherwise GoogleTest's status without --faulty,
// and with it faulty_build_caught when the faulty build failed the cases
// marked for it, else 1.
int ExitStatus(int gtest_status)
{
    if (GTEST_FLAG_GET(list_tests)) {
        return gtest_status;
    }
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    if (unit.successful_test_count() + unit.failed_test_count() == 0) {
        std::printf("case_table: none of the program's cases ran\n");
        return 1;
    }
    if (target.faulty.empty()) {
        return gtest_status;
    }
    const bool caught = FaultyBuildCaught();
    if (gtest_status != 0 || !caught) {
        return 1;
    }
    std::printf("case_table: the faulty build failed its cases, as it must, and every case of "
                "the program passed: exit status %d\n",
                faulty_build_caught);
    return faulty_build_caught;
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--program" && i + 1 < argc) {
            target.program = argv[++i];
        } else if (arg == "--faulty" && i + 1 < argc) {
            target.faulty = argv[++i];
        } else if (arg == "--strace" && i + 1 < argc) {
            target.strace = argv[++i];
        } else if (arg == "--eio-words" && i + 1 < argc) {
            target.eio_words = argv[++i];
        } else if (arg == "--windows") {
            target.windows = true;
        } else if (arg == "--preload" && i + 1 < argc) {
            target.preload = argv[++i];
        } else if (arg == "--skip" && i + 1 < argc) {
            const std::string skip = argv[++i];
            const std::size_t eq = skip.find('=');
            target.skips[skip.substr(0, eq)] = eq == std::string::npos ? "" : skip.substr(eq + 1);
        } else if (arg == "--emulator" && i + 1 < argc) {
            target.emulator.assign(argv + i + 1, argv + argc);
            break;
        } else {
            std::fprintf(stderr, "case_table: unknown or incomplete option %s\n", arg.c_str());
            return 2;
        }
    }
    if (target.program.empty()) {
        std::fprintf(stderr, "case_table: --program PATH is required\n");
        return 2;
    }
    // A case that needs a tool runs unless it is skipped by name: a build
    // that forgot to pass the tool must not lose the case unseen.
    const struct {
        const char *name;
        const char *option;
        const std::string &value;
    } needs[] = {
        {"LoaderVariables", "--preload LIBRARY", target.preload},
        {"StdoutCloseFails", "--strace PATH", target.strace},
    };
    for (const auto &need : needs) {
        if (need.value.empty() && target.skips.count(need.name) == 0) {
            std::fprintf(stderr, "case_table: the case %s needs %s, or --skip %s=REASON\n",
                         need.name, need.option, need.name);
            return 2;
        }
    }
    // A write to a pipe whose reader has gone must fail here, not end the
    // case table; the children get the default action back where a case
    // wants it.
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        std::perror("case_table: signal");
        return 2;
    }
    return ExitStatus(RUN_ALL_TESTS());
}
