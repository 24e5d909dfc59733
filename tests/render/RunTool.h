/*
 * Starts a program with posix_spawn from an argument vector, in a process group of its own, with
 * its standard output and error each sent down its own pipe. It then reads both pipes together
 * with poll until each reaches end of file, and waits for the child to fill a ToolResult. The
 * constructor spawns and wait collects. If the caller never calls wait, the destructor does, so a
 * started child is always waited for. With a time limit, wait kills the whole group once the
 * deadline passes but keeps what was already written.
 */
#pragma once

// Runs a built program with an argument list (never through a shell) and collects
// its exit status and both output streams separately.

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The parent's environment, handed unchanged to the child.
extern char** environ;

namespace orlo::testing
{

// Filled in by ToolProcess::wait; started stays false when the program was never spawned, and
// exitCode then stays -1.
struct ToolResult
{
    int exitCode = -1; // 128 + n when ended by signal n
    std::string out, err;
    bool started = false;
    bool timedOut = false; // stopped for taking longer than it was given
};

class ToolProcess
{
public:
    ToolProcess (const std::string& binary, const std::vector<std::string>& args, const std::string& workingDir = {})
    {
        int outPipe[2], errPipe[2];
        if (::pipe (outPipe) != 0 || ::pipe (errPipe) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // A group of its own, so that a tool that has to be stopped goes with whatever it started.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        // Group id 0 makes the child's group id equal its own pid, which is what kill(-pid, ...)
        // later addresses.
        posix_spawnattr_setpgroup (&attributes, 0);
        // In the child the write ends become stdout and stderr, and the read ends are closed so
        // the child holds no copy of them.
        posix_spawn_file_actions_adddup2 (&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, errPipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose (&actions, outPipe[0]);
        posix_spawn_file_actions_addclose (&actions, errPipe[0]);
        if (! workingDir.empty())
            posix_spawn_file_actions_addchdir_np (&actions, workingDir.c_str());

        // argv[0] is the binary path, then the arguments; `all` owns the strings argv points into,
        // so it must outlive the spawn call.
        std::vector<std::string> all { binary };
        all.insert (all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        const int rc = ::posix_spawn (&pid, binary.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
        ::close (outPipe[1]);
        ::close (errPipe[1]);
        // The parent's write ends are closed just above, so each pipe reports end of file once the
        // child's copies are gone; otherwise the reads in wait would never end.
        outFd = outPipe[0];
        errFd = errPipe[0];
        result.started = rc == 0;
    }

    ~ToolProcess()
    {
        // Runs wait without a limit when the caller did not, so a started child is always waited
        // for.
        if (result.started && ! waited)
            wait();
    }

    // Signals only the tool's own pid, not its group.
    void signal (int sig) const { ::kill (pid, sig); }

    // Waits for the tool to end; one that is still running after `limit` is stopped, with its
    // whole group.
    ToolResult wait (std::chrono::seconds limit = std::chrono::seconds::max())
    {
        if (! result.started)
        {
            ::close (outFd);
            ::close (errFd);
            return result;
        }

        using Clock = std::chrono::steady_clock;
        // seconds::max() is a sentinel compared exactly, because adding it to now() cannot be
        // represented in the clock's units.
        const auto deadline = limit == std::chrono::seconds::max() ? Clock::time_point::max() : Clock::now() + limit;
        pollfd fds[2] { { outFd, POLLIN, 0 }, { errFd, POLLIN, 0 } };
        int open = 2;
        char buffer[4096];
        while (open > 0)
        {
            int waitMs = -1;
            if (deadline != Clock::time_point::max())
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
                if (left <= 0 && ! result.timedOut)
                {
                    result.timedOut = true;
                    ::kill (-pid, SIGKILL);
                }
                // poll waits at most 1 s at a time, so the deadline is checked every second; for
                // example, with 300 ms left poll waits 300 ms.
                waitMs = result.timedOut ? 1000 : static_cast<int> (std::min<long long> (left, 1000));
            }
            const int ready = ::poll (fds, 2, waitMs);
            if (ready < 0)
            {
                // A signal interrupting poll is not an error, so poll is retried.
                if (errno == EINTR)
                    continue;
                break;
            }
            if (ready == 0)
            {
                // Stopped, yet something of its group still holds the pipes: stop waiting for them.
                if (result.timedOut && Clock::now() > deadline + std::chrono::seconds (5))
                    break;
                continue;
            }
            for (int i = 0; i < 2; ++i)
            {
                // Skips closed streams and quiet ones; a hang-up also sets revents, and the read
                // that follows returns 0.
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                const ssize_t n = ::read (fds[i].fd, buffer, sizeof buffer);
                if (n > 0)
                    (i == 0 ? result.out : result.err).append (buffer, static_cast<std::size_t> (n));
                else
                {
                    ::close (fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }

        // After a break, any pipe still open is closed without reading the rest.
        for (auto& f : fds)
            if (f.fd >= 0)
                ::close (f.fd);
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
        // For example, a tool killed by SIGKILL (9) reports 137, and one that exits with 3 reports
        // 3.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        waited = true;
        return result;
    }

private:
    pid_t pid = -1;
    int outFd = -1, errFd = -1;
    // Set once the child has been waited for, so the destructor does not wait again.
    bool waited = false;
    ToolResult result;
};

// Spawns and waits in one call; the object's destructor then has nothing left to do.
inline ToolResult runTool (const std::string& binary, const std::vector<std::string>& args, const std::string& workingDir = {},
                           std::chrono::seconds limit = std::chrono::seconds::max())
{
    ToolProcess p (binary, args, workingDir);
    return p.wait (limit);
}

} // namespace orlo::testing
