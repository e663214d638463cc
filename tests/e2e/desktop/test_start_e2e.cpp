// The start from the cache: the real program against the sandbox under Xvfb
// and openbox, signed in before and started a second time.

#include "desktop_session.h"
#include "quick_responses/quick_response_stores.h"
#include "storage/box_store.h"
#include "support/first_frame.h"

class TestStartE2E : public QObject {
    Q_OBJECT
    e2e::Session session;

private slots:
    void initTestCase() { session.startDesktop(); }
    void cleanupTestCase() { session.stopAll(); }

    // The window's first frame already has the lists in it: no frame of the
    // empty main view is painted while the cache is read.
    void firstFrameFromTheCacheHasTheLists() {
        session.prepare(settings::Settings{});
        session.startProgram();  // the first start downloads the lists
        // Ended only once the lists are in the cache: a terminated program does not write what is pending.
        const auto cached = [&](const char* box) {
            return QFileInfo(session.data.path() + "/" + box + storage::BoxStore::kDataExtension).size() > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(cached(qr::QuickResponsesTreeStore::kBoxName) &&
                                     cached(qr::QuickResponseStore::kBoxName),
                                 20000);
        session.stopProgram();

        auto env = session.environment();
        env.insert("QT_LOGGING_RULES", "qt.widgets.painting=true");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("ASSISTANT_BIN_DIR") + "/zentaly_assistant", {});
        QVERIFY(p.waitForStarted());
        const auto stop = qScopeGuard([&p] {
            p.terminate();
            p.waitForFinished(10000);
        });
        testing_support::FrameCounter frames(p, QStringLiteral("host::MainWindow"), QStringLiteral("treeBody"));
        QTRY_VERIFY_WITH_TIMEOUT(frames.drawn(), 20000);
        QVERIFY2(frames.frame() == 1, qPrintable(QStringLiteral("the lists came in frame %1").arg(frames.frame())));
    }
};

QTEST_GUILESS_MAIN(TestStartE2E)
#include "test_start_e2e.moc"
