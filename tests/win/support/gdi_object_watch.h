// Watches the GDI objects the module creates and deletes, from the first
// call of its static initialisers to the last of its exit-time routines:
// load() binds the module's GDI32 imports to counting hooks. Wine keeps no
// count of a process's GDI objects (GetGuiResources answers 0), so this is
// how the tests see one leak. One watch at a time per process.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

class GdiObjectWatch {
public:
    GdiObjectWatch();
    ~GdiObjectWatch();
    GdiObjectWatch(const GdiObjectWatch&) = delete;
    GdiObjectWatch& operator=(const GdiObjectWatch&) = delete;

    // LoadLibrary of `path` with the hooks bound into its imports.
    HMODULE load(const std::string& path);

    // Objects the module created and has not deleted.
    size_t liveObjects() const { return live_.size(); }
    int created() const { return created_; }
    // Deletions of objects the module did not create: a stock object, a
    // system colour brush, or one made by a creator no hook watches.
    int strayDeletes() const { return strayDeletes_; }

    // The GDI32 functions the hooks stand in for.
    static const std::set<std::string>& watchedFunctions();

    // Kept public for the hooks.
    void noteCreated(HGDIOBJ object);
    void noteDeleted(HGDIOBJ object, BOOL done);

private:
    std::set<HGDIOBJ> live_;
    int created_ = 0, strayDeletes_ = 0;
};
