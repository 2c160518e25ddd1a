#include "panel/panel_creation.h"

#include <cstring>

#include "panel/gamma_panel.h"
#include "panel/template_font.h"
#include "host_interface/fxdialog_class.h"
#include "host_interface/module_resources.h"
#include "host_interface/panel_state.h"
#include "resources/resource_ids.h"

namespace {

// On a double-byte system the panel always uses the system's Gothic font,
// named in code page 932, at 9 points: the host's face may not hold the
// system's characters.
const char kDoubleByteFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
const uint16_t kDoubleBytePointSize = 9;

const int kFaceBytes = 256;
// A face takes at most this many bytes, as many as the host record holds
// before its terminator; so it never needs more than kTemplateFaceUnits
// UTF-16 units.
const int kFaceChars = static_cast<int>(kTemplateFaceUnits) - 1;

// Every panel gets a system menu, the title bar's help button and its font
// block, whatever its template says.
const DWORD kPanelStyleBits = WS_SYSMENU | DS_CONTEXTHELP | DS_SETFONT;

const UINT kShowOnTop = SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW;

// The face in UTF-16 of the ANSI code page, its terminator included; the
// number of units. A face the system cannot convert becomes the empty face.
size_t FaceToUtf16(const char* face, char16_t (&units)[kTemplateFaceUnits])
{
    const int n = MultiByteToWideChar(CP_ACP, 0, face, -1, reinterpret_cast<wchar_t*>(units),
                                      static_cast<int>(kTemplateFaceUnits));
    if (n > 0)
        return static_cast<size_t>(n);
    units[0] = 0;
    return 1;
}

// Copies the template into a block with room for any font block and
// rewrites its font; the block's handle, or null.
HGLOBAL CopyWithFont(const void* resource, DWORD size, const char* face, uint16_t pointSize)
{
    HGLOBAL copy = GlobalAlloc(GPTR, size + kTemplateFontSpare);
    if (!copy)
        return nullptr;
    bool rewritten = false;
    if (uint8_t* bytes = static_cast<uint8_t*>(GlobalLock(copy))) {
        std::memcpy(bytes, resource, size);
        char16_t units[kTemplateFaceUnits];
        const size_t faceUnits = FaceToUtf16(face, units);
        rewritten = SetTemplateFont(bytes, size, size + kTemplateFontSpare, units, faceUnits, pointSize);
        if (rewritten)
            reinterpret_cast<DLGTEMPLATE*>(bytes)->style |= kPanelStyleBits;
        GlobalUnlock(copy);
    }
    if (!rewritten) {
        GlobalFree(copy);
        return nullptr;
    }
    return copy;
}

} // namespace

HGLOBAL LoadDialogTemplate(uint16_t id, const char* face, uint16_t pointSize)
{
    HRSRC found = FindResourceA(moduleInstance, MAKEINTRESOURCEA(id), RT_DIALOG);
    const DWORD size = found ? SizeofResource(moduleInstance, found) : 0;
    HGLOBAL loaded = size ? LoadResource(moduleInstance, found) : nullptr;
    const void* resource = loaded ? LockResource(loaded) : nullptr;
    if (!resource)
        return nullptr;

    char chosen[kFaceBytes] = "";
    if (GetSystemMetrics(SM_DBCSENABLED)) {
        std::memcpy(chosen, kDoubleByteFace, sizeof kDoubleByteFace);
        pointSize = kDoubleBytePointSize;
    } else if (face) {
        lstrcpynA(chosen, face, kFaceChars + 1);
    }
    return CopyWithFont(resource, size, chosen, pointSize);
}

int32_t CreateParmsDialog(FxParmsRecord* record)
{
    if (parmsDialog) {
        SendMessageA(parmsDialog, WM_USER, 0, 0);
        return 0;
    }
    if (!record)
        return 0;
    if (!fxdialogFlag) {
        RegisterFxDialogClass(moduleInstance);  // fails while the class exists; the flag is set all the same
        fxdialogFlag = true;
    }
    HGLOBAL copy = LoadDialogTemplate(IDD_GAMMA, record->fontFace, record->fontPointSize);
    if (!copy)
        return 0;
    const DLGTEMPLATE* dialogTemplate = static_cast<const DLGTEMPLATE*>(GlobalLock(copy));
    // WM_INITDIALOG arrives inside this call.
    parmsDialog = dialogTemplate
                      ? CreateDialogIndirectParamA(moduleInstance, dialogTemplate, record->parentWindow, DlgProc, 0)
                      : nullptr;
    if (parmsDialog)
        SetWindowPos(parmsDialog, HWND_TOP, 0, 0, 0, 0, kShowOnTop);
    if (dialogTemplate)
        GlobalUnlock(copy);
    GlobalFree(copy);
    return parmsDialog ? 1 : 0;
}
