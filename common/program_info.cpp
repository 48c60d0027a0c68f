/*
 * Builds the version and help texts, recognises the options that ask for them, finds the program's
 * own folder and prints. Help entries hold Russian source texts until helpText translates them
 * while joining the lines, so callers must not translate them first. The translation hook has to
 * be set before versionText or helpText runs, or the Russian text comes out.
 */
#include "common/program_info.h"

#include "common/translation.h"

#include <QFileInfo>
#include <cstdio>
#include <cstring>

#ifndef TVX_VERSION
#error "TVX_VERSION comes from the build"
#endif

namespace tvx {

QString programVersion() {
    // QStringLiteral needs TVX_VERSION to be a string literal, quotes included.
    return QStringLiteral(TVX_VERSION);
}

QString versionText(const QString& program) {
    return program + QStringLiteral(" (Tavrinex) ") + programVersion() + QLatin1Char('\n') +
           QStringLiteral("Copyright (C) 2026 Velmarok\n") +
           TranslateText(
               QStringLiteral("Программа распространяется бесплатно, без каких-либо гарантий.")) +
           QLatin1Char('\n') +
           TranslateText(QStringLiteral("Условия использования: файл readme.txt дистрибутива.")) +
           QLatin1Char('\n');
}

QString helpText(const QString& usage, const QString& summary,
                 const std::vector<HelpEntry>& entries) {
    QString out = TranslateText(QStringLiteral("Использование:")) + QLatin1Char(' ') +
                  TranslateText(usage) + QLatin1Char('\n') + TranslateText(summary) +
                  QLatin1Char('\n');
    for (const HelpEntry& e : entries) {
        if (e.syntax.isEmpty()) {
            out += QLatin1Char('\n') + TranslateText(e.description) + QLatin1Char('\n');
            continue;
        }
        out += QStringLiteral("  ") + TranslateText(e.syntax) + QLatin1Char('\n');
        if (!e.description.isEmpty())
            out += QStringLiteral("      ") + TranslateText(e.description) + QLatin1Char('\n');
    }
    out += QLatin1Char('\n') +
           TranslateText(QStringLiteral("Подробнее: справка программы и страница руководства")) +
           QStringLiteral(" (man).\n");
    return out;
}

std::vector<HelpEntry> standardOptionEntries() {
    return {{QStringLiteral("--help"), QStringLiteral("показать эту справку и выйти")},
            {QStringLiteral("--version"), QStringLiteral("показать версию программы и выйти")}};
}

StandardOption standardOptionOf(int argc, char** argv) {
    if (argc < 2 || !argv[1])
        return StandardOption::None;
    // Exact match in first place only: "file --help" and "--help=x" both give None.
    if (std::strcmp(argv[1], "--help") == 0)
        return StandardOption::Help;
    if (std::strcmp(argv[1], "--version") == 0)
        return StandardOption::Version;
    return StandardOption::None;
}

QString programFileFolder(const char* argv0) {
    // Resolves links, so a program started through a link gets the folder of the real file; empty
    // when /proc is not mounted.
    QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // A bare name in argv[0] is taken as relative to the current folder; PATH is not searched.
    if (path.isEmpty())
        path = QFileInfo(QString::fromLocal8Bit(argv0 ? argv0 : "")).absoluteFilePath();
    QString folder = QFileInfo(path).absolutePath();
    // The root folder already ends in "/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool printToStdout(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // fwrite may only fill the stdio buffer, so an error such as a full disk can first show in
    // fflush; both results count.
    const std::size_t written = std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    return std::fflush(stdout) == 0 && written == static_cast<std::size_t>(bytes.size());
}

} // namespace tvx
