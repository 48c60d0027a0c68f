#pragma once
// The tests' side of the test translation library: a second handle on the
// loaded library (the same instance) to read and reset its record and add
// table entries. Texts are given in UTF-8 and cross in code page 1251.

#include "platform/codepage.h"
#include "platform/library_loader.h"

#include <QString>
#include <string>

namespace tvx::test {

class TestLibrary {
public:
    explicit TestLibrary(const char* folder) {
        m_library.load(QString::fromUtf8(folder) + QStringLiteral("/TvxTLT.so"));
        reset();
    }
    bool loaded() const { return m_library.isLoaded(); }
    // The calls so far, one per line, texts in UTF-8.
    std::string record() const {
        auto f = m_library.entry<const char* (*)()>("TvxTest_Record");
        return f ? codepage::toUtf8(f(), 1251) : std::string();
    }
    void reset() {
        if (auto f = m_library.entry<void (*)()>("TvxTest_Reset"))
            f();
    }
    void add(const std::string& sourceUtf8, const std::string& translationUtf8) {
        if (auto f = m_library.entry<void (*)(const char*, const char*)>("TvxTest_Add"))
            f(codepage::fromUtf8(sourceUtf8, 1251).c_str(),
              codepage::fromUtf8(translationUtf8, 1251).c_str());
    }

private:
    DynamicLibrary m_library;
};

} // namespace tvx::test
