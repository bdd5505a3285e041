#pragma once

// The ECO writers' benchmark input and the plain way of their job, shared by the benchmark and
// the program that measures what the writers keep after they return.
#include "speech/nuance/nlu/ecofileparser.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace EcoWriterSupport {

// 10,000 address-book entries, some names needing an escape.
QList<EcoFileParser::Contact> contacts();
// 100,000 media titles of 1,000 artists.
QList<EcoFileParser::Medium> media();

// The plain way of formatting a writer's file: a loop that appends each field of each row to one
// byte array, reserved once for the most the rows can take, with the writers' quoting and the
// rows they leave out. `header` is the writer's fixed header.
QByteArray plainContactsFile(const QByteArray& header, const QList<EcoFileParser::Contact>& list);
QByteArray plainMediaFile(const QByteArray& header, const QList<EcoFileParser::Medium>& list);

// Writes `bytes` to `target` the plain way of the same job as the writers: Qt's QSaveFile, which
// writes under a temporary name, syncs it to the disk and renames it over the target, so that the
// server never reads a half-written file, not even after the power was cut. False when a step
// failed.
bool writeAndRename(const QByteArray& target, const QByteArray& bytes);

// The bytes of a file, empty when it cannot be read.
QByteArray contentOf(const QString& path);

} // namespace EcoWriterSupport
