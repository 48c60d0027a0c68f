// WordToTvx: what the Writer add-in runs to hand text over to the reader.
//
//   WordToTvx --text               the selection, UTF-16LE on standard input
//   WordToTvx --work-file SUFFIX   prints the work file for a document copy
//   WordToTvx --document FILE      hands the stored copy FILE over
//
// Exit 0 done, 1 refused (one translated line on standard error, for the
// add-in to show), 2 bad usage.

#include "common/translation.h"
#include "common/translation_library.h"
#include "tools/word_addin/word_hand_over.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

int usage() {
    std::fputs("usage: WordToTvx --text < UTF-16LE\n"
               "       WordToTvx --work-file SUFFIX\n"
               "       WordToTvx --document FILE\n",
               stderr);
    return 2;
}

int report(const tvx::word::HandOverResult& result) {
    if (result.ok)
        return 0;
    std::fprintf(stderr, "%s\n", result.error.toUtf8().constData());
    return 1;
}

std::u16string readUnits() {
    std::string bytes;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
        if (n > 0)
            bytes.append(block, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    std::u16string units(bytes.size() / 2, u'\0'); // a trailing odd byte is ignored
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return units;
}

int run(const QStringList& args) {
    if (args.size() == 2 && args[1] == QLatin1String("--text"))
        return report(tvx::word::handText(readUnits()));
    if (args.size() == 3 && args[1] == QLatin1String("--document"))
        return report(tvx::word::handDocument(args[2]));
    if (args.size() == 3 && args[1] == QLatin1String("--work-file") &&
        tvx::word::isWorkFileSuffix(args[2])) {
        const QString name = tvx::word::workFileName(args[2]);
        if (name.isEmpty()) {
            std::fprintf(stderr, "%s\n",
                         tvx::TranslateText(QStringLiteral("Нет папки данных программы Tavrinex."))
                             .toUtf8()
                             .constData());
            return 1;
        }
        std::printf("%s\n", QFile::encodeName(name).constData());
        return 0;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tvx::LoadTranslationLibrary(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    tvx::TranslateHook = tvx::LookupTranslation;
    const int status = run(QCoreApplication::arguments());
    tvx::FreeTranslationLibrary(false);
    return status;
}
