// The parameter panel's entry points: open it for a parameter text, read the
// current choice back as text at any time, close it.
#include <cstdarg>

#include "panel/panel_creation.h"
#include "host_interface/fx_memory.h"
#include "host_interface/fxdialog_class.h"
#include "host_interface/module_resources.h"
#include "host_interface/panel_state.h"
#include "parameters/gamma_parms_block.h"
#include "plugin/exports.h"
#include "resources/resource_ids.h"
#include "toolkit/patch_control.h"

namespace {

const int kFormatChars = 256;
const int kFormattedChars = 1025;  // wvsprintfA writes at most 1024 characters and the terminator
// Five 11-character numbers and four spaces fit with room to spare.
const uint32_t kParmsTextBytes = 128;

int FormatText(char* buffer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int n = wvsprintfA(buffer, format, arguments);
    va_end(arguments);
    return n;
}

// While a panel is open it stays with its record: the panel edits that
// record's block, and a second FXBeginParms does not take it elsewhere.
bool PanelOpen() { return parmsDialog != nullptr; }

// A new block from FxAlloc holding the parameter text, or null when the
// format string or the memory is missing.
char* FormatGammaParms(const GammaParms* parms)
{
    char format[kFormatChars];
    if (!parms || LoadResString(IDS_PARMS_FORMAT, format, kFormatChars) == 0)
        return nullptr;
    char* text = static_cast<char*>(FxAlloc(kParmsTextBytes));
    if (!text)
        return nullptr;
    char formatted[kFormattedChars];
    FormatText(formatted, format, parms->lock, parms->level[0], parms->level[1], parms->level[2], parms->level[3]);
    lstrcpynA(text, formatted, kParmsTextBytes);
    return text;
}

} // namespace

extern "C" int32_t __cdecl FXBeginParms(FxParmsRecord* record, const char* text)
{
    if (!record)
        return 0;
    // The record's block is the module's only while the panel is open on
    // it: before the first FXBeginParms the field may hold anything. The
    // panel reaches the block through the record on every message, so the
    // earlier block goes only once the record holds the new one.
    GammaParms* earlier = PanelOpen() && record == currentParmsRecord ? record->parms : nullptr;
    GammaParms* parms = ParseGammaParms(text, nullptr);
    if (!parms && earlier)
        return 0;  // no memory for a new block: the open panel keeps its own
    if (!PanelOpen())
        currentParmsRecord = record;
    record->parms = parms;
    FxFree(earlier);
    if (!parms)
        return 0;
    // While a panel is open "patch" is registered, so a second call ends
    // here; the block stays in the record for FXEndParms to release.
    if (!RegisterPatchClass(moduleInstance, 0))
        return 0;
    return CreateParmsDialog(record) ? 1 : 0;
}

extern "C" char* __cdecl FXGetParms(FxParmsRecord* record)
{
    if (!record || !record->parms)
        return nullptr;
    return FormatGammaParms(record->parms);
}

extern "C" int32_t __cdecl FXEndParms(FxParmsRecord* record)
{
    // The panel goes first: while it is being destroyed it may still reach
    // the block.
    if (parmsDialog)
        DestroyWindow(parmsDialog);
    parmsDialog = nullptr;
    if (fxdialogFlag)
        UnregisterFxDialogClass(moduleInstance);
    if (record && record->parms) {
        FxFree(record->parms);
        record->parms = nullptr;
    }
    UnregisterPatchClass(moduleInstance);
    return 1;
}
