#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QPointer>

class QObject;
class QSocketNotifier;

/// The registrations and the event loop's side of PosixSignals. What the raw signal handler reads
/// (the quitting flag, the socket pair) is not here but in statics of posixsignals.cpp, which no
/// destructor frees: a handler may still run while the library unloads.
class PosixSignalsPrivate
{
public:
    /// The receiver is watched, not owned: a receiver deleted meanwhile is skipped.
    QHash<int, QPair<QPointer<QObject>, QByteArray>> handlers;
    bool initialized = false;
    QSocketNotifier* notifier = nullptr;
};
