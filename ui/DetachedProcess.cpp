#include "ui/DetachedProcess.h"

#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orlo::ui
{

namespace
{

std::string programPath (const std::string& name)
{
    if (name.find ('/') != std::string::npos)
        return ::access (name.c_str(), X_OK) == 0 ? name : std::string();

    const char* path = std::getenv ("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();)
    {
        auto end = dirs.find (':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end > start ? dirs.substr (start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        if (::access (candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace

bool launchDetached (const std::vector<std::string>& args)
{
    if (args.empty() || args[0].empty())
        return false;
    const std::string program = programPath (args[0]);
    if (program.empty())
        return false;

    // Everything is prepared before the fork: the host has other threads, so the child
    // may only make async-signal-safe calls.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // The grandchild runs the program; the child ends at once so the host reaps it
        // here and the program is adopted by init.
        if (::fork() == 0)
        {
            ::setsid();
            ::execve (program.c_str(), argv.data(), environ);
            ::_exit (127);
        }
        ::_exit (0);
    }

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return true;
}

} // namespace orlo::ui
