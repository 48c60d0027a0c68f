#pragma once
// A work file written whole before it replaces the old one: the bytes go to
// a temporary file beside it, which is renamed over the name on commit. So
// the old file stays readable while the new one is written (it may even be
// the input), and a failed step leaves it as it was. No sync to disk: work
// files are rewritten at every use.
//
// A work file holds at most MaxBytes: every work file is a text on its way
// to the reader, which takes no longer one, so a longer text fails its step
// once it passes the bound instead of filling the disk first.

#include <QString>
#include <memory>

class QFile;
class QTemporaryFile;

namespace tvx::intake {

class WorkFile {
public:
    enum class Mode {
        Replace, // a temporary file renamed over the old one on commit
        // The old file overwritten where it stands and cut to size on commit
        // (much cheaper for large files); only for a file that is not also
        // the input. A failed step leaves it empty.
        Overwrite,
        // As Replace, but the old file is removed just before the new one
        // takes its name: renaming over a file makes the file system write
        // the new one out at once, which costs a large file milliseconds.
        Renew,
        // The text is written over a spare file where it stands (made when
        // there is none) and cut to size, and on commit the two files swap
        // names in one step: the old text becomes the spare. Neither a new
        // file's pages nor the removal of the old one are paid. A failed
        // step leaves the old file as it was (and the spare empty). A spare
        // that is a link or no regular file is left alone: as Renew then.
        Exchange,
    };
    static constexpr qint64 MaxBytes = 0x7FFFFFFF; // the reader's longest text

    // `spare`: the spare file of Mode::Exchange (no other mode uses it).
    explicit WorkFile(const QString& name, Mode mode = Mode::Replace, const QString& spare = {});
    // Without commit(): the temporary file goes and the old file stays, or
    // the file overwritten in place is emptied.
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    bool open();
    // False once any write failed or the file would pass MaxBytes.
    bool write(const char* bytes, qint64 size);
    // Puts the new file in place of the old; false when anything failed.
    bool commit();

private:
    QString m_name;
    Mode m_mode;
    QString m_spare;
    std::unique_ptr<QTemporaryFile> m_temporary;
    std::unique_ptr<QFile> m_inPlace;
    QFile* m_file = nullptr; // the one being written
    qint64 m_written = 0;
    bool m_failed = false;
    bool m_committed = false;
};

} // namespace tvx::intake
