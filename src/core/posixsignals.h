#pragma once

/// \file
/// \brief POSIX signals delivered in the Qt event loop.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <atomic>
#include <memory>

class QSocketNotifier;
class PosixSignalsPrivate;

/// Turns POSIX signals into slot calls in the Qt event loop: the raw handler writes the signal
/// number into a socket pair whose other end wakes the event loop, which then invokes the method
/// registered for that number. One process-wide instance exists from library load to unload.
/// The instance lives in the thread of the Qt event loop and belongs to the core library.
/// \ingroup kov_core
class KOVCORE_EXPORT PosixSignals : public QObject
{
    Q_OBJECT

public:
    /// Runs when the library unloads. The socket pair stays open: a handler still installed may
    /// write to it until the process ends.
    ~PosixSignals() override;

    /// Sends later deliveries of `signalNumber` to `method` of `receiver` (a method name as
    /// QMetaObject::invokeMethod takes it, without arguments), replacing an earlier registration.
    /// The handler is installed once the event loop runs. Call from the instance's thread.
    void setup(int signalNumber, QObject* receiver, const char* method);

    /// The handler installed for every registered signal; async-signal-safe.
    static void rawSignalHandle(int signalNumber);

    /// The process-wide instance.
    static PosixSignals instance;

public slots:
    /// Asks the application to quit; a second call, or a registered signal arriving afterwards,
    /// ends the process at once without running exit handlers.
    void applicationQuit();
    /// Creates the socket pair on the first call (failure: logged critical, the application quits)
    /// and installs the handler of every registered signal. Runs from the event loop.
    void initialize();
    /// Reads one signal number from the socket pair and invokes the method registered for it; an
    /// unreadable number or a receiver deleted meanwhile is logged and skipped.
    void signalHandle();

private:
    PosixSignals();
    Q_DISABLE_COPY(PosixSignals)
    friend class PosixSignalsPrivate;
    std::unique_ptr<PosixSignalsPrivate> const d;
};
