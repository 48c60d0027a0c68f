/*
 * Saves the reading place of a document and finds it again. recordPosition stores name, byte
 * offset, size and modification time in the product key and then mirrors the offset in a bookmark;
 * resumeReading gets the offset through resumePosition, which rejects it unless name and stamp
 * still match, and hands it to moveToPosition. Places are kept as byte offsets and turned into
 * sentence numbers through the reader's index.
 */
#include "reader/resume.h"

#include "common/product_key.h"
#include "controls/bookmark_file.h"
#include "platform/codepage.h"
#include "platform/key_store.h"
#include "text/read_text_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace tvx::resume {
namespace {

const QString LastDocument = QStringLiteral("LastDocument");
const QString LastPosition = QStringLiteral("LastPosition");
const QString LastDocumentSize = QStringLiteral("LastDocumentSize");
const QString LastDocumentTime = QStringLiteral("LastDocumentTime");
const QString ResumeReading = QStringLiteral("ResumeReading");

// A missing value and one that is not a string both read as empty, which for ResumeReading means
// on.
QString productValue(const KeyStore& store, const QString& name) {
    const auto v = store.value(QLatin1String(ProductKeyPath), name);
    return v && v->type == KeyValue::Type::String ? v->text : QString();
}

std::optional<std::int64_t> number(const QString& text) {
    bool ok = false;
    const std::int64_t n = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

QString nameOf(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

} // namespace

// Handed-over text and web addresses are no files and get no stamp, which is how recordPosition
// and resumePosition leave them out.
std::optional<DocumentStamp> stampOf(const std::string& documentName) {
    if (documentName.empty())
        return std::nullopt;
    const QFileInfo info(nameOf(documentName));
    if (!info.isFile())
        return std::nullopt;
    return DocumentStamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

bool resumeEnabled() {
    return productValue(KeyStore(), ResumeReading).trimmed() != QLatin1String("0");
}

int currentSentence(const TReadTextFile& reader) {
    if (!reader.FileOpened())
        return -1;
    return std::clamp(reader.CurrentIndex(), 0, std::max(0, reader.LastIndex()));
}

std::int32_t currentPosition(const TReadTextFile& reader) {
    const int k = currentSentence(reader);
    // currentSentence gives at least 0 for an open text even when the index is empty, so the size
    // is checked before the lookup.
    if (k < 0 || static_cast<std::size_t>(k) >= reader.textIndex().size())
        return 0;
    return reader.textIndex()[static_cast<std::size_t>(k)];
}

void recordPosition(TReadTextFile& reader) {
    recordPosition(reader, currentPosition(reader));
}

void recordPosition(TReadTextFile& reader, std::int32_t position) {
    if (!reader.FileOpened() || !resumeEnabled())
        return;
    const std::optional<DocumentStamp> stamp = stampOf(reader.FileNameDoc());
    if (!stamp)
        return;
    KeyStore().setValues(
        QLatin1String(ProductKeyPath),
        {
            {LastDocument, KeyValue::string(nameOf(reader.FileNameDoc()))},
            {LastPosition, KeyValue::string(QString::number(position))},
            {LastDocumentSize, KeyValue::string(QString::number(stamp->size))},
            {LastDocumentTime, KeyValue::string(QString::number(stamp->modifiedMs))},
        });
    const QString file = bookmarkFileFor(reader.FileNameDoc());
    if (file.isEmpty())
        return;
    const std::string caption = codepage::fromUtf8(LastPositionCaption, 1251);
    // The bookmark's excerpt comes from the sentence holding the offset; an index below 0 falls
    // back to the first sentence.
    const int sentence = reader.IndexOfPosition(position + 1);
    BookmarkLine line{caption,
                      reader.IndexText(std::max(0, sentence)),
                      {},
                      toDateTimeDays(QDateTime::currentDateTime()),
                      position};
    replaceBookmark(file, caption, line);
}

std::optional<std::int32_t> resumePosition(const TReadTextFile& reader) {
    if (!reader.FileOpened() || reader.FileNameDoc().empty())
        return std::nullopt;
    const KeyStore store;
    if (productValue(store, ResumeReading).trimmed() == QLatin1String("0"))
        return std::nullopt;
    if (productValue(store, LastDocument) != nameOf(reader.FileNameDoc()))
        return std::nullopt;
    const std::optional<DocumentStamp> stamp = stampOf(reader.FileNameDoc());
    const std::optional<std::int64_t> size = number(productValue(store, LastDocumentSize));
    const std::optional<std::int64_t> time = number(productValue(store, LastDocumentTime));
    // A size or time that does not parse is treated like a changed document, since the offset may
    // no longer meet the same text.
    if (!stamp || !size || !time || *stamp != DocumentStamp{*size, *time})
        return std::nullopt;
    const std::optional<std::int64_t> position = number(productValue(store, LastPosition));
    // 0 stands for the beginning, where there is nothing to resume; an offset at or past the end
    // would lie outside the text.
    if (!position || *position <= 0 || *position >= reader.LengthText())
        return std::nullopt;
    return static_cast<std::int32_t>(*position);
}

bool moveToPosition(TReadTextFile& reader, std::int32_t position) {
    // INT32_MAX is refused because position + 1 below would overflow.
    if (!reader.FileOpened() || position <= 0 || position == INT32_MAX)
        return false;
    // The sentence holding byte `position`; reading goes on at its start,
    // the end of the sentence before it.
    const int sentence = reader.IndexOfPosition(position + 1);
    if (sentence <= 0)
        return false;
    // If the offset lies in sentence 5, the reader goes to 4 and reading continues with 5;
    // sentence 0 has none before it and was refused above.
    reader.GoToIndex(sentence - 1);
    return true;
}

bool resumeReading(TReadTextFile& reader) {
    const std::optional<std::int32_t> position = resumePosition(reader);
    return position && moveToPosition(reader, *position);
}

} // namespace tvx::resume
