// The progress bar as the host draws it on stderr, redrawn in place.
#pragma once

#include <string>

// The bar on stderr, drawn only when stderr is a console.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine() { close(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void draw(double fraction, const std::string& label);
    // Ends the bar's line, so that messages start on a line of their own.
    void close();

private:
    bool console_;
    bool open_ = false;
    std::string last_;
};
