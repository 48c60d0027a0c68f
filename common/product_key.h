#pragma once
// The product key: the key "SOFTWARE\Velmarok\Tavrinex" of the user's key
// store, through which setup and the reader find each other's files.
//
// Every operation opens the key afresh, creating it when absent (so a read on
// a fresh system leaves an empty key behind). All values are strings; a value
// that is absent or not a string reads as empty. Failures are quiet: reads
// give the empty string, writes false.
//
// Values: FilePath (the program folder, with a final "/"), FileTvxExe,
// FileTvxWExe (the edition that opens texts sent from the word processor),
// FileTvxIEExe (the same for the web browser), FileTvxBufer (the hand-over
// buffer file), TempPath (the temporary folder, with a final "/").

#include <QString>
#include <cstddef>
#include <optional>
#include <string>

namespace tvx {

inline constexpr char ProductKeyPath[] = "SOFTWARE\\Velmarok\\Tavrinex";

// One string value of the product key by name, and its writer.
QString readProductValue(const QString& name);
bool writeProductValue(const QString& name, const QString& value);

QString ReadWordReaderFile();
bool WriteWordReaderFile(const QString& fileName);
QString ReadBrowserReaderFile();
bool WriteBrowserReaderFile(const QString& fileName);
QString ReadBufferFileName();
bool WriteBufferFileName(const QString& fileName);
// FilePath with a final "/" added when missing, or empty.
QString ReadInstallFolder();
bool WriteInstallFolder(const QString& folder);
bool WriteReaderFile(const QString& fileName); // FileTvxExe
bool WriteTempFolder(const QString& folder);   // TempPath
// Deletes the key with its values and subkeys; true when it is gone afterwards
// (also when there was none), false only when the store cannot be written.
bool DeleteProductKey();

// Edition kinds: 0 "tavrinex", 1 "tavrinexs", 2 "tavrinexp"; -1 none.
// The file name of kind 0..2, or empty.
QString editionFileName(int kind);
// The kind of a full file name: its part after the last "/", letters a-z in
// upper case, compared with "TAVRINEXP", "TAVRINEXS", "TAVRINEX"; else -1.
int editionKindOf(const QString& fileName);

int GetWordReaderKind();
// For kind 0..2 writes ReadInstallFolder() + the kind's file name; any other
// kind writes nothing.
void SetWordReaderKind(int kind);
int GetBrowserReaderKind();
void SetBrowserReaderKind(int kind);

// The whole content of the file named by FileTvxBufer, read in blocks of
// 1000 bytes; of each block only the bytes before its first zero byte are
// kept. With `maxBytes`, only that many bytes from the file's start are read.
// Empty on any failure, and when the file is no regular file (a FIFO or a
// device is never opened in a way that waits).
std::string ReadBufferFile(std::optional<std::size_t> maxBytes = std::nullopt);

} // namespace tvx
