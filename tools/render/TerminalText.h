#pragma once

#include <string>

namespace orlo::render
{

// Text fit for a terminal: control characters (C0, DEL and, in UTF-8, C1), which a file
// name may hold and which a terminal would act on, are shown as escapes such as \x1b
// and \u009b. Everything else, other UTF-8 included, passes unchanged.
std::string terminalSafe (const std::string& text);

} // namespace orlo::render
