#pragma once
// Handing a browser's selection or page over to the reader, as the reader
// expects a sender to: the hand-over buffer file named by the product key's
// FileTvxBufer is written first, then the reader named by FileTvxIEExe is
// started with one command-line word (detached, standard channels on
// /dev/null, never through a shell).
//
// A selection goes into the buffer file as the reader's 8-bit text with
// charset markers, and the word is "SelectTextInClipboard". A page's HTML
// goes, with a <base href> for its address, into the data folder's work file
// "iebufer.htm"; the buffer file gets that file's name and the word is
// "FileNameInClipboard".

#include "tools/ietotvx/host_request.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <string>

namespace tvx::host {

// The work file of a handed-over page, in the data folder.
inline constexpr char PageWorkFile[] = "iebufer.htm";

struct HandOverResult {
    bool ok = false;
    QString error;      // when !ok: a sentence for the user (translated)
    QJsonObject fields; // further fields of the answer
};

// Carries out a request. Checks the reader and the buffer file before it
// writes anything, so a failed request starts nothing.
HandOverResult handOver(const HostRequest& request);

// The work file's content for a page: a UTF-8 byte-order mark, then the HTML,
// with <base href="url"> placed after the opening <head> (or at the start)
// when the url is not empty and the page has no <base> of its own.
QByteArray pageFileContent(const QString& html, const QString& url);

// The texts and pictures of the toolbar-button key: "buttonText",
// "menuText", and "icon" and "hotIcon" (PNG files of at most 256 KiB, in
// base64); each only when the key has it.
QJsonObject toolbarLabels();

} // namespace tvx::host
