#pragma once
// The copies of an install: the program files of one folder and whole folder
// trees, each file announced before it is copied.
//
// A copy over an existing file replaces it atomically (a temporary file in
// the target's folder renamed over it), so a program that is running from
// the target keeps its old file and the next start gets the new one; where
// no file is, the copy is written in place. A copy gets mode
// 0644, or 0755 when its source had a run bit: a read-only source arrives
// writable. Only regular files are copied (a link to a regular file is
// followed); links to folders, pipes and devices are left out. Failures are
// quiet: the copy is skipped and the next one goes on.

#include <QString>
#include <functional>

namespace tvx::setup {

// Receives "Копирую:" (translated) + source file + " -> " + target file
// before each copy.
using CopyStatus = std::function<void(const QString& text)>;

// The status text for one copy.
QString copyStatusText(const QString& sourceFile, const QString& targetFile);

enum class Overwrite { Replace, KeepExisting };

// Copies one file; true when the target holds the source's bytes afterwards
// (KeepExisting: also when the target was there and was left alone).
bool copyFile(const QString& sourceFile, const QString& targetFile, Overwrite overwrite);

// Whether CopyProgramFiles takes a file of this name and mode: programs (a
// run bit and no "." in the name), libraries (".so") and the pictures, pages
// and hand-over items of the integration (".htm", ".ico", ".url", ".bmp",
// ".png", ".svg", ".desktop", ".json", ".js", ".oxt", ".xpi", ".zip"; the
// extension from the last "." compared in capitals).
bool isProgramFile(const QString& name, bool hasRunBit);

// Copies the program files directly in `source` (not its subfolders) into
// `target`, replacing those there. Both folders end in "/".
void CopyProgramFiles(const QString& source, const QString& target, const CopyStatus& status);

// Copies everything below `source` into `target`, making the folders the
// way needs, replacing files. Both folders end in "/".
void CopyFolderTree(const QString& source, const QString& target, const CopyStatus& status);

} // namespace tvx::setup
