// A text whose terminator is the last readable byte before an inaccessible
// page: any read past the terminator faults at once, in the module's own
// build, where no sanitizer watches.
#pragma once

#include <string>

class GuardedText {
public:
    explicit GuardedText(const std::string& bytes);
    ~GuardedText();
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    const char* c_str() const { return text_; }

private:
    void* region_ = nullptr;
    const char* text_ = nullptr;
};
