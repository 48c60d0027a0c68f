// What the main window's tests share: texts written in code page 1251, the
// window made on a hand-driven tick source and shown, a text opened through
// the open dialog's seam, and what the panel shows at rest.
#pragma once

#include "common/ui/modal_seams.h"
#include "platform/codepage.h"
#include "platform/tick_source.h"
#include "presentation/engine.h"
#include "reader/ui/main_window.h"
#include "settings/settings_file.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

namespace tvx::test {

inline std::string cp1251(const QString& text) {
    return codepage::fromUnicode(text, 1251);
}

inline void writeBytes(const QString& path, const std::string& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// TEXT in code page 1251 as NAME in DIR; returns the file's path.
inline QString writeCp1251Text(const QTemporaryDir& dir, const QString& name, const QString& text) {
    QString path = dir.filePath(name);
    writeBytes(path, cp1251(text));
    return path;
}

// What the panel shows at rest: the words of the line table.
inline QString shownText() {
    QStringList words;
    for (int i = 1; i < engine::Lines.Count; ++i) // the last entry only closes the row
        words << codepage::toUnicode(engine::StripMarkers(engine::Lines.Items[i].Text), 1251);
    return words.join(QLatin1Char(' ')).simplified();
}

// No questions left over from the last test and no settings file.
inline void startWithoutSettings() {
    modal::clearAll();
    QFile::remove(SettingsFileName());
}

inline std::unique_ptr<TWITavrinex> makeShownWindow(ManualTickSource& ticks) {
    auto w = std::make_unique<TWITavrinex>(&ticks);
    w->show();
    return w;
}

// The open command with PATH chosen in its dialog.
inline void openThroughDialog(TWITavrinex& w, const QString& path) {
    modal::setNextFileName(path);
    w.RButton_1Click();
}

} // namespace tvx::test
