#pragma once
// Loading a shared library at run time and looking its entries up by name
// (dlopen/dlsym). The library stays loaded while its DynamicLibrary lives.

#include <QString>

namespace tvx {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // How long the library's code stays mapped: while this object holds it,
    // or until the process ends (objects made by its code may then outlive
    // the handle).
    enum class Keep { WhileHeld, UntilExit };

    // Loads the file (a name with a "/" is taken as a path; a bare name is
    // searched on the system's library path). Unloads what was loaded
    // before. False when the file cannot be loaded; errorText() says why.
    bool load(const QString& fileName, Keep keep = Keep::WhileHeld);
    void unload();
    bool isLoaded() const { return m_handle != nullptr; }
    QString errorText() const { return m_error; }

    // The address of an entry with C linkage, or null when absent.
    void* symbol(const char* name) const;
    template <typename Function> Function entry(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    void* m_handle = nullptr;
    QString m_error;
};

// The full name of the loaded library or program whose code or data holds
// `address` (a library finds its own folder so); empty when none does.
QString loadedFileHolding(const void* address);

} // namespace tvx
