/*
 * Wraps one dlopen handle with a single owner: a move leaves the source empty, and load, move
 * assignment and the destructor all go through unload, which does nothing without a handle. A
 * failed load therefore also drops the library held before, and leaves its reason in m_error.
 */
#include "platform/library_loader.h"

#include <QFile>
#include <dlfcn.h>
#include <utility>

namespace tvx {

DynamicLibrary::~DynamicLibrary() {
    unload();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_error(std::move(other.m_error)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool DynamicLibrary::load(const QString& fileName, Keep keep) {
    unload();
    m_error.clear();
    if (fileName.isEmpty()) {
        m_error = QStringLiteral("no file name");
        return false;
    }
    const QByteArray name = QFile::encodeName(fileName);
    // RTLD_NOW resolves undefined symbols here, so a missing one fails the load instead of a later
    // call; with RTLD_NODELETE, dlclose leaves the code mapped.
    m_handle = dlopen(name.constData(),
                      RTLD_NOW | RTLD_LOCAL | (keep == Keep::UntilExit ? RTLD_NODELETE : 0));
    if (!m_handle) {
        const char* e = dlerror();
        m_error = e ? QString::fromLocal8Bit(e) : QStringLiteral("cannot load");
        return false;
    }
    return true;
}

void DynamicLibrary::unload() {
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* DynamicLibrary::symbol(const char* name) const {
    if (!m_handle || !name)
        return nullptr;
    return dlsym(m_handle, name);
}

QString loadedFileHolding(const void* address) {
    Dl_info info{};
    // dladdr reports failure with 0, not success.
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    return QFile::decodeName(info.dli_fname);
}

} // namespace tvx
