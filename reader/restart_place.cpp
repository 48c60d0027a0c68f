/*
 * Carries the open text and its sentence across a restart through three string values in the
 * product key. recordRestartPlace writes them, takeRestartPlace reads and clears them, and
 * openRestartPlace loads the text into a reader and moves to the sentence. File names are bytes in
 * the reader and QStrings in the key, so they are converted on the way in and out.
 */
#include "reader/restart_place.h"

#include "common/product_key.h"
#include "reader/resume.h"
#include "text/read_text_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace tvx {
namespace {

const QString RestartText = QStringLiteral("RestartText");
const QString RestartDocument = QStringLiteral("RestartDocument");
const QString RestartSentence = QStringLiteral("RestartSentence");

QString fromBytes(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

} // namespace

void recordRestartPlace(const TReadTextFile& reader) {
    const bool open = reader.FileOpened();
    writeProductValue(RestartText, open ? fromBytes(reader.FileName()) : QString());
    writeProductValue(RestartDocument, open ? fromBytes(reader.FileNameDoc()) : QString());
    writeProductValue(RestartSentence,
                      open ? QString::number(resume::currentSentence(reader)) : QString());
}

std::optional<RestartPlace> takeRestartPlace() {
    RestartPlace place;
    place.text = readProductValue(RestartText);
    place.document = readProductValue(RestartDocument);
    // A missing number also converts to 0, a valid sentence, so the flag tells the two apart.
    bool number = false;
    place.sentence = readProductValue(RestartSentence).toInt(&number);
    // Clearing comes before the checks below, so a place whose file is gone is not tried again at
    // the next restart.
    if (!place.text.isEmpty() || !place.document.isEmpty()) {
        writeProductValue(RestartText, QString());
        writeProductValue(RestartDocument, QString());
        writeProductValue(RestartSentence, QString());
    }
    if (place.text.isEmpty() || !QFileInfo(place.text).isFile() || !number || place.sentence < 0)
        return std::nullopt;
    return place;
}

bool openRestartPlace(TReadTextFile& reader, const RestartPlace& place) {
    reader.CloseText();
    reader.setFileName(QFile::encodeName(place.text).toStdString());
    reader.setFileNameDoc(QFile::encodeName(place.document).toStdString());
    try {
        reader.OpenText();
    } catch (const std::exception&) {
        return false; // quiet: the reader starts empty, as without a place
    }
    if (!reader.FileOpened())
        return false;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow;
    // sentence 50 with a last index of 30 becomes 30.
    reader.GoToIndex(std::clamp(place.sentence, 0, std::max(0, reader.LastIndex())));
    return true;
}

} // namespace tvx
