#pragma once

#include "tools/render/Batch.h"

#include <cstdio>
#include <string>
#include <vector>

namespace orlo::render
{

// Shows how a batch is going on the calling thread only; workers just move their
// JobProgress. Errors are always shown, one line each, as soon as a file fails.
class ProgressView
{
public:
    enum class Mode
    {
        none,     // errors only
        terminal, // bars redrawn in place: one per file being rendered, one overall
        lines     // plain lines: start, every quarter, end
    };

    // names[i], progress[i] and errors[i] describe file i; errors[i] is read once the
    // file's phase is failed.
    ProgressView (Mode mode, std::FILE* out, int columns, std::vector<std::string> names,
                  const JobProgress* progress, const std::vector<std::string>* errors);

    void update();
    void finish();

private:
    std::string bar (double fraction, int width) const;
    std::string fit (const std::string& s, std::size_t width) const;
    void reportFinished (std::vector<std::string>& lines);

    Mode mode;
    std::FILE* out;
    int columns;
    std::vector<std::string> names;
    const JobProgress* progress;
    const std::vector<std::string>* errors;

    std::vector<bool> started, ended;
    std::vector<int> quartersShown;
    std::size_t finishedCount = 0;
    int drawnLines = 0;
};

} // namespace orlo::render
