// A stop signal to the stand-in server while a large attachment is being written to its store:
// the server ends within ten seconds, the store passes Firebird's full validation, and the
// attachment is there exactly when its upload was answered as stored.
#include "remote/HttpChannel.h"
#include "remote/RemoteDataAdapter.h"
#include "remote/RemoteError.h"
#include "remote/WireCodec.h"
#include "store/LocalDatabase.h"
#include "support/ServerProcess.h"
#include "support/StoreValidation.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <thread>

using namespace Wire;

class TestServerStop : public QObject
{
    Q_OBJECT

private slots:
    void stopDuringALargeInsertRollsItBack()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const QString store = QDir(server.dataDir()).filePath(QStringLiteral("store/varnex-server.fdb"));
        const qint64 sizeBefore = QFileInfo(store).size();

        // Large enough that storing it takes seconds; bytes that no page compresses away.
        QByteArray content(150 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
        std::atomic<bool> ended{false};
        bool stored = false;
        QString failure;
        std::thread upload([&] {
            HttpChannel channel;
            channel.setTargetUrl(server.url());
            RemoteDataAdapter adapter(channel, QStringLiteral("FileUploadService"));
            QBuffer buffer(&content);
            buffer.open(QIODevice::ReadOnly);
            const QVariantMap row{{QStringLiteral("FILE_NAME"), QStringLiteral("large.bin")},
                                  {QStringLiteral("SAMPLE__CODE"), QStringLiteral("STOP-1")}};
            try {
                adapter.ApplyChange(QStringLiteral("ATTACHMENT"), {RowChange::Insert, {}, row},
                                    {QStringLiteral("FILE_CONTENT"), &buffer, content.size()}, {}, 300000);
                stored = true;
            } catch (const VarnexError &e) {
                failure = e.message();
            }
            ended = true;
        });
        // The store's file grows once the content is being written into it.
        QElapsedTimer waited;
        waited.start();
        while (!ended && QFileInfo(store).size() < sizeBefore + 8 * 1024 * 1024 && waited.elapsed() < 240000)
            QThread::msleep(50);
        const bool writing = !ended;

        QElapsedTimer stopping;
        stopping.start();
        const int status = server.stop(SIGTERM, 10000);
        const qint64 stopMs = stopping.elapsed();
        upload.join();
        QVERIFY2(writing, qPrintable(QStringLiteral("the upload ended before it was written: %1").arg(failure)));
        QCOMPARE(status, 0);
        QVERIFY2(stopMs < 10000, qPrintable(QString::number(stopMs)));

        // Closed in order: not even the warnings of a crash.
        const StoreValidation validation(store);
        QVERIFY2(validation.failure.isEmpty(), qPrintable(validation.failure));
        QVERIFY2(validation.output.isEmpty(), qPrintable(validation.output));
        {
            ScopedConnection db(store, QStringLiteral("stopped-store"), QStringLiteral("Cannot open the store: "));
            QSqlQuery q(db.database());
            QVERIFY(q.prepare(QStringLiteral("SELECT COUNT(*) FROM ATTACHMENT WHERE SAMPLE__CODE = ?")));
            q.addBindValue(QStringLiteral("STOP-1"));
            QVERIFY(q.exec());
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), stored ? 1 : 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestServerStop)
#include "tst_serverstop.moc"
