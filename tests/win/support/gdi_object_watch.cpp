/*
 * Counts the creation and deletion of GDI objects by redirecting gdi32's exports while a module
 * loads. Each watched function has its own template instance, which holds the real address and a
 * hook that forwards to it and reports to the current watch. load patches the exports, lets the
 * loader bind the module's imports to the hooks and then restores the exports, while the module's
 * bound entries go on leading to the hooks.
 */
#include "tests/win/support/gdi_object_watch.h"

#include <memory>

#include "tests/win/support/iat_patch.h"

namespace {

GdiObjectWatch* watch = nullptr;

// One hook per creator: calls the real function through the pointer taken
// before the export was patched, and notes what it made.
template <int Id, typename R, typename... A> struct Creator {
    // Id gives each function its own pointer even where two signatures are the same.
    static R(WINAPI* real)(A...);
    static R WINAPI hook(A... args)
    {
        R object = real(args...);
        // A failed creation gives null and is not counted. Without a watch the hook only forwards,
        // because the module's imports still lead here after the watch is gone.
        if (object && watch)
            watch->noteCreated(object);
        return object;
    }
};
template <int Id, typename R, typename... A> R(WINAPI* Creator<Id, R, A...>::real)(A...) = nullptr;

template <int Id, typename O> struct Deleter {
    static BOOL(WINAPI* real)(O);
    static BOOL WINAPI hook(O object)
    {
        BOOL done = real(object);
        if (watch)
            watch->noteDeleted(object, done);
        return done;
    }
};
template <int Id, typename O> BOOL(WINAPI* Deleter<Id, O>::real)(O) = nullptr;

struct Hook {
    const char* name;
    const void* hook;
};

template <int Id, typename R, typename... A> Hook Creates(const char* name, R(WINAPI* real)(A...))
{
    Creator<Id, R, A...>::real = real;
    return {name, reinterpret_cast<const void*>(&Creator<Id, R, A...>::hook)};
}

template <int Id, typename O> Hook Deletes(const char* name, BOOL(WINAPI* real)(O))
{
    Deleter<Id, O>::real = real;
    return {name, reinterpret_cast<const void*>(&Deleter<Id, O>::hook)};
}

const std::vector<Hook>& Hooks()
{
    // Built once, on the first call, which load makes before it patches any export. A new entry
    // needs an Id not yet used by its kind.
    static const std::vector<Hook> hooks = {
        Creates<0>("CreatePen", &CreatePen),
        Creates<1>("CreatePenIndirect", &CreatePenIndirect),
        Creates<2>("CreateSolidBrush", &CreateSolidBrush),
        Creates<3>("CreateBrushIndirect", &CreateBrushIndirect),
        Creates<4>("CreateHatchBrush", &CreateHatchBrush),
        Creates<5>("CreatePatternBrush", &CreatePatternBrush),
        Creates<6>("CreateFontIndirectA", &CreateFontIndirectA),
        Creates<7>("CreatePalette", &CreatePalette),
        Creates<8>("CreateCompatibleDC", &CreateCompatibleDC),
        Creates<9>("CreateCompatibleBitmap", &CreateCompatibleBitmap),
        Creates<10>("CreateBitmap", &CreateBitmap),
        Creates<11>("CreateDIBSection", &CreateDIBSection),
        Creates<12>("CreateRectRgn", &CreateRectRgn),
        Deletes<0>("DeleteObject", &DeleteObject),
        Deletes<1>("DeleteDC", &DeleteDC),
    };
    return hooks;
}

} // namespace

GdiObjectWatch::GdiObjectWatch() { watch = this; }

GdiObjectWatch::~GdiObjectWatch() { watch = nullptr; }

HMODULE GdiObjectWatch::load(const std::string& path)
{
    HMODULE gdi = GetModuleHandleA("gdi32.dll");
    std::vector<std::unique_ptr<ExportPatch>> patches;
    for (const Hook& h : Hooks()) {
        patches.emplace_back(new ExportPatch(gdi, h.name, h.hook));
        // Patches already made undo themselves when the vector goes out of scope, and the module
        // is not loaded.
        if (!patches.back()->ok())
            return nullptr;
    }
    // The patches must still be alive here, since the loader reads the exports while it binds the
    // imports. They are undone on return, so modules loaded later get the real functions.
    return LoadLibraryA(path.c_str());
}

const std::set<std::string>& GdiObjectWatch::watchedFunctions()
{
    static std::set<std::string> names;
    if (names.empty()) {
        for (const Hook& h : Hooks())
            names.insert(h.name);
    }
    return names;
}

void GdiObjectWatch::noteCreated(HGDIOBJ object)
{
    ++created_;
    live_.insert(object);
}

void GdiObjectWatch::noteDeleted(HGDIOBJ object, BOOL done)
{
    // The handle leaves the live set even if its deletion failed. Deleting one handle twice makes
    // the second call a stray.
    if (live_.erase(object) == 0 || !done)
        ++strayDeletes_;
}
