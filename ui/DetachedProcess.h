#pragma once

#include <string>
#include <vector>

namespace orlo::ui
{

// Starts args[0] (looked up on PATH when it holds no "/") with the other arguments as
// they are, never through a shell, and does not wait for it: it runs in a session of its
// own and is never left behind as a zombie of the host. False when the program cannot be
// found or no process could be made.
bool launchDetached (const std::vector<std::string>& args);

} // namespace orlo::ui
