#pragma once
// Feeds as they come from the network, good and bad (kept out of the test's
// source file: the meta-object compiler does not read raw strings).

#include <QtTest>

inline void addAppcastFixtures() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("newest");  // empty: no item
        QTest::addColumn<bool>("valid");
        const QByteArray ns = R"(xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle")";
        QTest::newRow("enclosure versions") << QByteArray(R"(<rss version="2.0" )" + ns + R"(><channel>
            <item><title>1.2</title><enclosure url="https://x.test/1.2.tar.gz" sparkle:version="1.2.0"/></item>
            <item><title>1.10</title><link>https://x.test/notes</link>
                  <enclosure url="https://x.test/1.10.tar.gz" sparkle:version="1.10.0"/></item>
            </channel></rss>)") << "1.10.0" << true;
        QTest::newRow("version element") << QByteArray(R"(<rss version="2.0" )" + ns + R"(><channel>
            <item><sparkle:version>2.0.1</sparkle:version><enclosure url="https://x.test/a"/></item>
            </channel></rss>)") << "2.0.1" << true;
        QTest::newRow("empty channel") << QByteArray(R"(<rss version="2.0"><channel/></rss>)") << "" << true;
        QTest::newRow("not xml") << QByteArray("{\"version\": 3}") << "" << false;
        QTest::newRow("truncated") << QByteArray(R"(<rss version="2.0"><channel><item><enclosure url=")") << "" << false;
        QTest::newRow("not rss") << QByteArray(R"(<html><body>maintenance</body></html>)") << "" << false;
    }
