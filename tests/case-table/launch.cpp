// How a case's conditions are made for the child: its standard streams, its
// signal settings, its command line and its environment.
#include "case.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

std::vector<std::string> NearLimitArgs(const Target &target)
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

std::vector<std::string> LargeEnv(const Target & /*target*/)
{
    std::vector<std::string> env;
    for (int i = 0; i < 1000; ++i) {
        env.push_back("VARIABLE_" + std::to_string(i) + "=" + std::string(100, 'v'));
    }
    return env;
}

namespace {

// The loader splits LD_PRELOAD at spaces and colons and LD_AUDIT at colons,
// and the library's own path may hold either. So the child opens the library
// as this descriptor (Launch), and the variables name it by a path that has
// neither: the loader opens the library through it.
constexpr int preload_fd = 3;
const std::string preload_path = "/proc/self/fd/" + std::to_string(preload_fd);

bool HandsPreload(const Case &c)
{
    return c.env.ComputedBy(LoaderEnv) || c.env.ComputedBy(PreloadEnv);
}

} // namespace

std::vector<std::string> LoaderEnv(const Target &target)
{
    const std::string &lib = target.preload;
    const std::string dir = lib.substr(0, lib.rfind('/'));
    return {
        "LD_PRELOAD=" + preload_path,
        "LD_AUDIT=" + preload_path,
        "LD_LIBRARY_PATH=" + dir,
        "LD_DEBUG=all",
        "LD_SHOW_AUXV=1",
        "LD_BIND_NOW=1",
        "LD_TRACE_LOADED_OBJECTS=1",
    };
}

std::vector<std::string> PreloadEnv(const Target & /*target*/)
{
    return {"LD_PRELOAD=" + preload_path};
}

namespace {

// The descriptors that the child's standard streams are made from, kept open
// here until the child has started, and those that are read afterwards.
struct Streams {
    Fd in_read, in_write;   // a silent pipe
    Fd out_read, out_write; // the output pipe
    Fd err_read, err_write;
    Fd file;          // standard output as a file
    Fd master, slave; // a terminal
};

void MakeStdin(In in, posix_spawn_file_actions_t &actions, Streams &streams)
{
    switch (in) {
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
        ASSERT_NO_FATAL_FAILURE(MakePipe(streams.in_read, streams.in_write));
        ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, streams.in_read.fd, 0), 0);
        break;
    case In::Terminal:
        ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, streams.slave.fd, 0), 0);
        break;
    }
}

void MakeStdout(const Out &out, posix_spawn_file_actions_t &actions, Streams &streams)
{
    switch (out.made) {
    case Out::Made::Pipe:
    case Out::Made::PipeReaderGone:
        ASSERT_NO_FATAL_FAILURE(MakePipe(streams.out_read, streams.out_write));
        if (out.made == Out::Made::PipeReaderGone) {
            streams.out_read.Close();
        }
        ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, streams.out_write.fd, 1), 0);
        break;
    case Out::Made::File: {
        const char *tmpdir = std::getenv("TMPDIR");
        std::string path = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
        path += "/case_table_out_XXXXXX";
        streams.file.fd = mkostemp(path.data(), O_CLOEXEC);
        ASSERT_GE(streams.file.fd, 0) << path << ": " << std::strerror(errno);
        ASSERT_EQ(unlink(path.c_str()), 0) << path << ": " << std::strerror(errno);
        ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, streams.file.fd, 1), 0);
        break;
    }
    case Out::Made::Terminal:
        ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, streams.slave.fd, 1), 0);
        break;
    case Out::Made::Opened:
        ASSERT_EQ(posix_spawn_file_actions_addopen(&actions, 1, out.path, O_WRONLY, 0), 0);
        break;
    case Out::Made::Closed:
        ASSERT_EQ(posix_spawn_file_actions_addclose(&actions, 1), 0);
        break;
    }
}

// The case table itself ignores SIGPIPE, and an ignored signal stays ignored
// across exec; a case that wants the default action asks for it. The child
// leads a process group of its own, so that a child that runs too long is
// killed with everything it started.
void SetSignalsAndGroup(Sigpipe sigpipe, posix_spawnattr_t &attr)
{
    sigset_t defaults;
    ASSERT_EQ(sigemptyset(&defaults), 0);
    if (sigpipe == Sigpipe::Default) {
        ASSERT_EQ(sigaddset(&defaults, SIGPIPE), 0);
    }
    sigset_t mask;
    ASSERT_EQ(sigemptyset(&mask), 0);
    ASSERT_EQ(posix_spawnattr_setsigdefault(&attr, &defaults), 0);
    ASSERT_EQ(posix_spawnattr_setsigmask(&attr, &mask), 0);
    ASSERT_EQ(posix_spawnattr_setpgroup(&attr, 0), 0);
    ASSERT_EQ(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETPGROUP),
              0);
}

// The strace command that fails the program's close of its standard output
// with EIO, without making the close. -P limits that to the calls on the
// output pipe, by the name that the system gives it, so that the closes of
// the dynamic loader and of an emulator are made as usual.
void FailingClose(const Case &c, const Target &target, const Streams &streams,
                  std::vector<std::string> &argv)
{
    ASSERT_EQ(c.out.made, Out::Made::Pipe) << "the close is made to fail on a pipe only";
    const std::string link = "/proc/self/fd/" + std::to_string(streams.out_write.fd);
    char name[64];
    const ssize_t n = readlink(link.c_str(), name, sizeof name);
    ASSERT_GT(n, 0) << "readlink " << link << ": " << std::strerror(errno);
    const std::string pipe_name(name, static_cast<std::size_t>(n));
    argv = {target.strace, "-qq", "-o", "/dev/null", "-P", pipe_name};
    argv.insert(argv.end(), {"-e", "trace=close", "-e", "inject=close:error=EIO", "--"});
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

// The longest run that ended so far, in seconds; below 0 before any.
double longest_ended = -1;

} // namespace

double CaseBound()
{
    if (longest_ended < 0) {
        return bound_before_any;
    }
    return std::max(bound_least, bound_factor * longest_ended);
}

void Launch(const Case &c, const Target &target, const std::string &program, Outcome &run)
{
    ASSERT_LT(MonotonicSeconds(), target.deadline)
        << "not started: the table's time limit of " << target.time_limit
        << " s (--time-limit) ran out at an earlier case";
    SpawnActions spawn_actions;
    ASSERT_TRUE(spawn_actions.ready) << "posix_spawn_file_actions_init failed";
    SpawnAttributes spawn_attributes;
    ASSERT_TRUE(spawn_attributes.ready) << "posix_spawnattr_init failed";
    posix_spawn_file_actions_t &actions = spawn_actions.value;

    Streams streams;
    if (c.in == In::Terminal || c.out.made == Out::Made::Terminal) {
        ASSERT_NO_FATAL_FAILURE(MakeTerminal(streams.master, streams.slave));
    }
    ASSERT_NO_FATAL_FAILURE(MakeStdin(c.in, actions, streams));
    ASSERT_NO_FATAL_FAILURE(MakeStdout(c.out, actions, streams));
    ASSERT_NO_FATAL_FAILURE(MakePipe(streams.err_read, streams.err_write));
    ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, streams.err_write.fd, 2), 0);
    // Opened last, after the standard streams, which may be made from a
    // descriptor of this process with the same number.
    if (HandsPreload(c)) {
        ASSERT_EQ(posix_spawn_file_actions_addopen(&actions, preload_fd, target.preload.c_str(),
                                                   O_RDONLY, 0),
                  0);
    }
    ASSERT_NO_FATAL_FAILURE(SetSignalsAndGroup(c.sigpipe, spawn_attributes.value));

    std::vector<std::string> argv;
    if (c.close == Close::FailsWithEio) {
        ASSERT_NO_FATAL_FAILURE(FailingClose(c, target, streams, argv));
    }
    argv.insert(argv.end(), target.emulator.begin(), target.emulator.end());
    argv.push_back(program);
    const std::vector<std::string> args = c.args.For(target);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = c.env.For(target);
    std::vector<char *> argv_pointers = Pointers(argv);
    std::vector<char *> envp_pointers = Pointers(envp);

    Child child;
    const double started = MonotonicSeconds();
    run.bound = CaseBound();
    const int rc = posix_spawnp(&child.pid, argv[0].c_str(), &actions, &spawn_attributes.value,
                                argv_pointers.data(), envp_pointers.data());
    ASSERT_EQ(rc, 0) << "cannot start " << argv[0] << ": " << std::strerror(rc);

    // Only the child may hold the writing ends, so that their end is seen.
    streams.out_write.Close();
    streams.err_write.Close();

    std::vector<Source> sources{{streams.err_read.fd, &run.err, false}};
    if (c.out.made == Out::Made::Pipe) {
        sources.push_back({streams.out_read.fd, &run.out, false});
    }
    if (c.out.made == Out::Made::Terminal) {
        // With its last slave closed, the master gives what was written and
        // then EIO.
        streams.slave.Close();
        sources.push_back({streams.master.fd, &run.out, true});
    }
    ASSERT_NO_FATAL_FAILURE(
        Collect(child, sources, run, std::min(target.deadline, started + run.bound)));
    if (run.ending) {
        longest_ended = std::max(longest_ended, MonotonicSeconds() - started);
    }

    if (c.out.made == Out::Made::File) {
        char buffer[4096];
        const ssize_t n = pread(streams.file.fd, buffer, sizeof buffer, 0);
        ASSERT_GE(n, 0) << std::strerror(errno);
        run.out.assign(buffer, static_cast<std::size_t>(n));
    }
}
