// Text in and out of the host: UTF-8 inside, UTF-16 at the system calls,
// messages on stdout and stderr, and the system's words for its errors.
#pragma once

#include <windows.h>

#include <string>

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// stdout carries results (parameter texts, registry values, answers);
// stderr carries messages and the progress bar.
void PrintOut(const std::string& text);
void PrintError(const std::string& text);

// The name messages and the help give the program: "fxhost", or the name of
// a script that runs it (./fx), given in FXHOST_PROGRAM_NAME.
const std::string& ProgramName();

// A path the system gave (never one the user typed), as the user knows it:
// run from Unix (./fx sets FXHOST_UNIX_PATHS) under Wine, the file's Unix
// name rather than a drive letter the user never typed; else as it is.
std::string ShownPath(const std::string& path);

// ProgramName() + ": " + text + newline on stderr.
void ReportError(const std::string& text);

// The system's words for an error code or HRESULT, to continue a sentence
// ("access denied (error 5)"): the code only as a detail at the end.
std::string SystemErrorText(DWORD error);
std::string HResultText(HRESULT hr);
// The C runtime's words for an errno value, to continue a sentence too.
std::string RuntimeErrorText(int code);

// Whether `path` names an existing folder: what an open that failed leaves
// unsaid when the path is one.
bool IsFolder(const std::wstring& path);
