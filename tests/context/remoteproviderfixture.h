#pragma once

// Shared set-up of the remote provider tests: a local HTTP server, the network permissions
// tracker and the offboard services registered for the strategies to find.

#include "httptestserver.h"
#include "tempplatformroot.h"

#include "services/http/networkpermissionstracker.h"
#include "services/http/offboardservices.h"
#include "services/servicefactory.h"

#include "speech/recognizerresult.h"

#include <QCoreApplication>
#include <QtConcurrent>
#include <QtTest>
#include <QFile>
#include <QRegularExpression>

#include <memory>

struct RemoteProviderFixture
{
    // How long a strategy waits for a reply that the server does send: no machine is that slow,
    // however loaded. Tests of the time-out itself set a short one and a server that never answers.
    static constexpr int ReplyTimeoutMs = 60000;

    RemoteProviderFixture()
    {
        tracker.reset(new NetworkPermissionsTracker);
        services.reset(new OffboardServices);
        ServiceFactory::registerService(tracker.get());
        ServiceFactory::registerService(services.get());
        services->setExtraHeader("HU-Version", "H1.2 B&7");
    }
    ~RemoteProviderFixture()
    {
        ServiceFactory::unregisterService(services.get());
        ServiceFactory::unregisterService(tracker.get());
    }

    // Lets the queued subscriptions of a new strategy arrive.
    static void settle() { QCoreApplication::processEvents(); }

    // A raw recording of `samples` 16-bit samples at a platform path.
    QString writeRecording(const QString& fixedPath, int samples = 3200) const
    {
        QByteArray pcm;
        for (int i = 0; i < samples; ++i) {
            const qint16 sample = qint16((i * 97) % 4000 - 2000);
            pcm.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
        }
        return root.writeFile(fixedPath, pcm);
    }

    // Runs the strategy on `intent` in a pool thread, aborts it once the server holds the first
    // request (left unanswered), and checks that the run then ends at once with false.
    template <class Strategy>
    void verifyAbortEndsTheRun(Strategy& strategy, RecognizerIntent& intent)
    {
        QFuture<bool> running = QtConcurrent::run([&] { return strategy.run(intent); });
        QVERIFY(server.waitForRequests(1, 10000));
        strategy.abort();
        // Bounded far below the reply time-out: the wait ended because of the abort.
        QTRY_VERIFY_WITH_TIMEOUT(running.isFinished(), 20000);
        QVERIFY(!running.result());
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempPlatformRoot root;
    HttpTestServer server;
    std::unique_ptr<NetworkPermissionsTracker> tracker;
    std::unique_ptr<OffboardServices> services;
};

// A request's query as key/value pairs in order, values decoded.
inline QList<QPair<QByteArray, QByteArray>> queryItems(const QByteArray& target)
{
    QList<QPair<QByteArray, QByteArray>> items;
    const int question = target.indexOf('?');
    if (question < 0)
        return items;
    for (const QByteArray& pair : target.mid(question + 1).split('&')) {
        const int equals = pair.indexOf('=');
        items.append({QByteArray::fromPercentEncoding(pair.left(equals)),
                      QByteArray::fromPercentEncoding(pair.mid(equals + 1))});
    }
    return items;
}
