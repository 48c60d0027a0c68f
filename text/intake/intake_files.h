#pragma once
// The work files of intake. Each lives in the data folder under a fixed name,
// is rewritten by its writer and never deleted.

#include <QString>

namespace tvx::intake {

struct IntakeFiles {
    QString dataFolder; // without a final "/"

    // The files of the current user's data folder (GetDataFolder).
    static IntakeFiles forCurrentUser();

    // UTF-16 text written by the word processor.
    QString UnicodeBufferFile() const { return dataFolder + QStringLiteral("/ubufer.txt"); }
    // Marked 8-bit text before the word order is reversed (right-to-left only).
    QString MarkedBufferFile() const { return dataFolder + QStringLiteral("/iabufer.txt"); }
    // 8-bit text before normalisation.
    QString ConvertedBufferFile() const { return dataFolder + QStringLiteral("/rtbufer.txt"); }
    // The reader's text: suffix "p" for the open dialog, empty for hand-over.
    QString TextBufferFile(const QString& suffix) const {
        return dataFolder + QStringLiteral("/rbufer") + suffix + QStringLiteral(".txt");
    }
    // The name shown for handed-over text (no such file is made); `label` is
    // TranslateText("Текст из буфера обмена").
    QString HandedTextName(const QString& label) const {
        return dataFolder + QLatin1Char('/') + label + QStringLiteral(".txt");
    }
};

} // namespace tvx::intake
