/*
 * Reports a batch's progress from the calling thread by polling each file's JobProgress at every
 * update. reportFinished turns phase changes into one-off lines; started, ended and quartersShown
 * record what has been printed so each line appears once. update prints those lines. In terminal
 * mode it also erases and redraws the board of bars beneath them, using drawnLines to know how far
 * to move up. finish does a last update and then erases the board.
 */
#include "tools/render/Progress.h"

#include "tools/render/TerminalText.h"

#include <algorithm>
#include <cmath>

namespace orlo::render
{

namespace
{
constexpr std::size_t kMaxFileBars = 8;
}

// The 40-column minimum keeps the bar and name widths positive.
ProgressView::ProgressView (Mode m, std::FILE* o, int cols, std::vector<std::string> n,
                            const JobProgress* p, const std::vector<std::string>* e)
    : mode (m), out (o), columns (std::max (40, cols)), names (std::move (n)), progress (p), errors (e),
      started (names.size(), false), ended (names.size(), false), quartersShown (names.size(), 0)
{
}

// A fraction of 0.5 at width 10 gives "[#####-----]". The fraction is clamped to 0..1 first.
std::string ProgressView::bar (double fraction, int width) const
{
    const int filled = static_cast<int> (std::floor (std::clamp (fraction, 0.0, 1.0) * width));
    return "[" + std::string (static_cast<std::size_t> (filled), '#') + std::string (static_cast<std::size_t> (width - filled), '-') + "]";
}

std::string ProgressView::fit (const std::string& s, std::size_t width) const
{
    if (s.size() <= width)
        return s;
    // Long text keeps its tail behind "...". Width 10 shows "..." plus the last 7 characters. At a
    // width of 3 or less, only the first characters are kept.
    return width > 3 ? "..." + s.substr (s.size() - (width - 3)) : s.substr (0, width);
}

void ProgressView::reportFinished (std::vector<std::string>& lines)
{
    const std::size_t total = names.size();
    for (std::size_t i = 0; i < total; ++i)
    {
        const Phase phase = progress[i].get();

        // A file that reached done or failed between two updates is marked started but gets no
        // "rendering" line.
        if (mode == Mode::lines && phase != Phase::waiting && ! started[i])
        {
            started[i] = true;
            if (phase == Phase::running)
                lines.push_back (names[i] + ": rendering");
        }

        if (mode == Mode::lines && phase == Phase::running)
        {
            // quartersShown starts at 0, and the 4th quarter is skipped, so only 25%, 50% and 75%
            // are ever printed. The done line stands for 100%.
            const int quarter = static_cast<int> (std::floor (progress[i].fraction() * 4.0));
            if (quarter > quartersShown[i] && quarter < 4)
            {
                quartersShown[i] = quarter;
                lines.push_back (names[i] + ": " + std::to_string (25 * quarter) + "%");
            }
        }

        if ((phase == Phase::done || phase == Phase::failed) && ! ended[i])
        {
            ended[i] = true;
            ++finishedCount;
            const std::string count = "[" + std::to_string (finishedCount) + "/" + std::to_string (total) + "] ";
            // Failures are printed in every mode, none included, without the count, and the error
            // text goes through terminalSafe.
            if (phase == Phase::failed)
                lines.push_back ("korvane-render: " + names[i] + ": " + terminalSafe ((*errors)[i]));
            else if (mode != Mode::none)
                lines.push_back (count + names[i] + ": done");
        }
    }
}

void ProgressView::update()
{
    std::vector<std::string> lines;
    reportFinished (lines);

    if (mode != Mode::terminal)
    {
        for (const auto& l : lines)
            std::fprintf (out, "%s\n", l.c_str());
        std::fflush (out);
        return;
    }

    // Back to the top of the board, clear it, print what finished, draw it again.
    std::string text = "\r";
    // One ANSI cursor-up for each board line drawn last time, then clear to the end of the screen.
    // The finished lines take the board's place.
    for (int i = 0; i < drawnLines; ++i)
        text += "\x1b[1A";
    text += "\x1b[J";
    for (const auto& l : lines)
        text += fit (l, static_cast<std::size_t> (columns - 1)) + "\n";

    const int barWidth = std::min (30, columns / 3);
    // At 80 columns the bar is 26 wide and the name field 44.
    const std::size_t nameWidth = static_cast<std::size_t> (std::max (8, columns - barWidth - 10));
    int board = 0;
    std::size_t runningShown = 0, runningHidden = 0;
    double overall = 0.0;

    for (std::size_t i = 0; i < names.size(); ++i)
    {
        // Every file's fraction goes into the overall total, waiting and finished files included,
        // before running files are picked out.
        overall += progress[i].fraction();
        if (progress[i].get() != Phase::running)
            continue;
        // At most kMaxFileBars running files get a bar; the rest are only counted.
        if (runningShown == kMaxFileBars)
        {
            ++runningHidden;
            continue;
        }
        ++runningShown;
        const int percent = static_cast<int> (std::floor (progress[i].fraction() * 100.0));
        char pc[8];
        std::snprintf (pc, sizeof pc, "%3d%%", percent);
        text += "  " + bar (progress[i].fraction(), barWidth) + " " + pc + "  " + fit (names[i], nameWidth) + "\n";
        ++board;
    }
    if (runningHidden > 0)
    {
        text += "  ... and " + std::to_string (runningHidden) + " more\n";
        ++board;
    }

    // The overall bar shows only while some file is unfinished.
    if (! names.empty() && finishedCount < names.size())
    {
        const double fraction = overall / static_cast<double> (names.size());
        char pc[8];
        std::snprintf (pc, sizeof pc, "%3d%%", static_cast<int> (std::floor (fraction * 100.0)));
        text += "  " + bar (fraction, barWidth) + " " + pc + "  all: " + std::to_string (finishedCount) + " of "
                + std::to_string (names.size()) + " files\n";
        ++board;
    }

    // The board's height is kept so the next update knows how many lines to move up and erase.
    drawnLines = board;
    std::fputs (text.c_str(), out);
    std::fflush (out);
}

void ProgressView::finish()
{
    update();
    // Erasing the board leaves the cursor where the board began, under the last printed line.
    if (mode == Mode::terminal && drawnLines > 0)
    {
        std::string text = "\r";
        for (int i = 0; i < drawnLines; ++i)
            text += "\x1b[1A";
        text += "\x1b[J";
        std::fputs (text.c_str(), out);
        std::fflush (out);
        drawnLines = 0;
    }
}

} // namespace orlo::render
