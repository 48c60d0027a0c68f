#pragma once
// A work file written whole before it replaces the old one: the bytes go to
// a temporary file beside it, which is renamed over the name on commit. So
// the old file stays readable while the new one is written (it may even be
// the input), and a failed step leaves it as it was. No sync to disk: work
// files are rewritten at every use.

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
        // the input. A failed step may leave it half written.
        Overwrite,
    };
    explicit WorkFile(const QString& name, Mode mode = Mode::Replace);
    ~WorkFile(); // without commit(): the temporary file goes, the old file stays
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    bool open();
    // False once any write failed.
    bool write(const char* bytes, qint64 size);
    // Puts the new file in place of the old; false when anything failed.
    bool commit();

private:
    QString m_name;
    Mode m_mode;
    std::unique_ptr<QTemporaryFile> m_temporary;
    std::unique_ptr<QFile> m_inPlace;
    QFile* m_file = nullptr; // the one being written
    bool m_failed = false;
};

} // namespace tvx::intake
