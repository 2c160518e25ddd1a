// The progress bar as the host draws it on stderr, redrawn in place.
#pragma once

#include <string>

// The bar on stderr, drawn only when stderr is a console and the run is not
// quiet: one line, redrawn in place and cut to the console's width, so a
// terminal never wraps or scrolls it.
class ProgressLine {
public:
    explicit ProgressLine(bool quiet);
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void draw(double fraction, const std::string& label);
    // Blanks the bar's line and leaves the cursor at its start, so that the
    // line printed next takes its place; the next draw starts a new bar.
    void erase();

private:
    bool console_;
    size_t columns_ = 0;  // the console's width, less the last column
    std::string last_;    // what is on the line now; empty: nothing
};
