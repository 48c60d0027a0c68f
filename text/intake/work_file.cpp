#include "text/intake/work_file.h"

#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>

namespace tvx::intake {

WorkFile::WorkFile(const QString& name, Mode mode, const QString& spare)
    : m_name(name), m_mode(mode), m_spare(spare) {}

WorkFile::~WorkFile() {
    if (m_inPlace && !m_committed)
        m_inPlace->resize(0); // no half-written text is left for the reader
}

bool WorkFile::open() {
    const QFileInfo target(m_name);
    if (m_mode == Mode::Exchange) {
        // Never written through a link: it is swapped for the other file.
        const QFileInfo spare(m_spare);
        if (!spare.isSymLink() && (!spare.exists() || spare.isFile())) {
            m_inPlace = std::make_unique<QFile>(m_spare);
            // Readable by its user only, as a temporary file is: it becomes
            // the reader's file.
            if (m_inPlace->open(QIODevice::ReadWrite,
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                m_file = m_inPlace.get();
                return true;
            }
            m_inPlace.reset();
        }
        m_mode = Mode::Renew; // no spare to be had: a new file
    }
    if (m_mode == Mode::Overwrite && target.isFile()) {
        m_inPlace = std::make_unique<QFile>(m_name);
        if (m_inPlace->open(QIODevice::ReadWrite)) {
            m_file = m_inPlace.get();
            return true;
        }
        m_inPlace.reset();
    }
    m_temporary = std::make_unique<QTemporaryFile>(target.absolutePath() + QLatin1Char('/') +
                                                   target.fileName() + QStringLiteral(".XXXXXX"));
    if (!m_temporary->open()) {
        m_failed = true;
        return false;
    }
    m_file = m_temporary.get();
    return true;
}

bool WorkFile::write(const char* bytes, qint64 size) {
    if (m_failed || !m_file)
        return false;
    if (size > MaxBytes - m_written) {
        m_failed = true;
        return false;
    }
    if (size > 0 && m_file->write(bytes, size) != size)
        m_failed = true;
    m_written += size;
    return !m_failed;
}

bool WorkFile::commit() {
    if (m_failed || !m_file || !m_file->flush())
        return false;
    if (m_inPlace) {
        const bool cut = m_inPlace->resize(m_inPlace->pos());
        m_inPlace->close();
        if (cut && m_mode == Mode::Exchange)
            m_committed = exchangeFileNames(m_spare, QFileInfo(m_name).absoluteFilePath());
        else
            m_committed = cut;
        return m_committed;
    }
    m_temporary->close();
    std::error_code error;
    if (m_mode == Mode::Renew)
        std::filesystem::remove(
            QFile::encodeName(QFileInfo(m_name).absoluteFilePath()).toStdString(),
            error); // a failure shows in the rename
    std::filesystem::rename(QFile::encodeName(m_temporary->fileName()).toStdString(),
                            QFile::encodeName(QFileInfo(m_name).absoluteFilePath()).toStdString(),
                            error);
    if (error)
        return false;
    m_temporary->setAutoRemove(false); // it has become the work file
    m_committed = true;
    return true;
}

} // namespace tvx::intake
