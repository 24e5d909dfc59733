#pragma once

// Runs a built program with an argument list (never through a shell) and collects
// its exit status and both output streams separately.

#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orlo::testing
{

struct ToolResult
{
    int exitCode = -1; // 128 + n when ended by signal n
    std::string out, err;
    bool started = false;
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
        posix_spawn_file_actions_adddup2 (&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, errPipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose (&actions, outPipe[0]);
        posix_spawn_file_actions_addclose (&actions, errPipe[0]);
        if (! workingDir.empty())
            posix_spawn_file_actions_addchdir_np (&actions, workingDir.c_str());

        std::vector<std::string> all { binary };
        all.insert (all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        const int rc = ::posix_spawn (&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        ::close (outPipe[1]);
        ::close (errPipe[1]);
        outFd = outPipe[0];
        errFd = errPipe[0];
        result.started = rc == 0;
    }

    ~ToolProcess()
    {
        if (result.started && ! waited)
            wait();
    }

    void signal (int sig) const { ::kill (pid, sig); }

    ToolResult wait()
    {
        if (! result.started)
        {
            ::close (outFd);
            ::close (errFd);
            return result;
        }

        pollfd fds[2] { { outFd, POLLIN, 0 }, { errFd, POLLIN, 0 } };
        int open = 2;
        char buffer[4096];
        while (open > 0)
        {
            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (int i = 0; i < 2; ++i)
            {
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

        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        waited = true;
        return result;
    }

private:
    pid_t pid = -1;
    int outFd = -1, errFd = -1;
    bool waited = false;
    ToolResult result;
};

inline ToolResult runTool (const std::string& binary, const std::vector<std::string>& args, const std::string& workingDir = {})
{
    ToolProcess p (binary, args, workingDir);
    return p.wait();
}

} // namespace orlo::testing
