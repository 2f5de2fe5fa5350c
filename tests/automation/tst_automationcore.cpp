// The preview's and the upload window's work that needs no window.
#include "automation/PageAddress.h"
#include "automation/PictureSite.h"
#include "automation/PostForm.h"
#include "state/Endpoints.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tarnvik;

class TestAutomationCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        setEndpoints({QStringLiteral("forum.test"), QStringLiteral("bilder.test:8081"), QStringLiteral("holzwerkerforum")});
    }

    void sectionWordGoesToCharacter95_data()
    {
        QTest::addColumn<int>("forum");
        QTest::addColumn<QString>("line7");
        QTest::addColumn<QString>("expected");
        const QString head(94, QLatin1Char('x'));
        QTest::newRow("hand tools") << 0 << head + QStringLiteral("/rest") << head + QStringLiteral("forum/rest");
        QTest::newRow("machines") << 1 << head + QStringLiteral("/rest")
                                  << head + QStringLiteral("holzbearbeitungsmaschinen/rest");
        QTest::newRow("market") << 2 << head << head + QStringLiteral("marktplatz");
        QTest::newRow("no section") << 3 << head + QStringLiteral("/rest") << head + QStringLiteral("/rest");
        QTest::newRow("short line") << 0 << QStringLiteral("kurz") << QStringLiteral("kurzforum");
    }

    void sectionWordGoesToCharacter95()
    {
        QFETCH(int, forum);
        QFETCH(QString, line7);
        QFETCH(QString, expected);
        QStringList lines{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                          QStringLiteral("5"), QStringLiteral("6"), line7, QStringLiteral("8")};
        QString error;
        QVERIFY(postform::insertSectionWord(lines, ForumKind(forum), error));
        QCOMPARE(lines.at(6), expected);
        QCOMPARE(lines.size(), 8);
    }

    void templateFiles()
    {
        QTemporaryDir dir;
        QString error;
        QStringList lines{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                          QStringLiteral("e"), QStringLiteral("f")};
        QVERIFY(!postform::insertSectionWord(lines, Forums::HandTools, error));
        QCOMPARE(error, QStringLiteral("Listenindex überschreitet das Maximum (6)"));

        const QString missing = dir.filePath(QStringLiteral("Response.html"));
        QVERIFY(!postform::readTemplate(missing, lines, error));
        QVERIFY(error.startsWith(QStringLiteral("Datei %1 kann nicht geöffnet werden. ").arg(missing)));

        // Lines come back with CR LF whatever they ended in, umlauts intact.
        QFile file(missing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("eins\r\nzwei\nGr\xc3\xbc\xc3\x9f" "e\r");
        file.close();
        QVERIFY(postform::readTemplate(missing, lines, error));
        QCOMPARE(lines, (QStringList{QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("Grüße")}));
        const QString work = dir.filePath(QStringLiteral("Temp.html"));
        QVERIFY(postform::writeWorkPage(work, lines, error));
        QFile written(work);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("eins\r\nzwei\r\nGr\xc3\xbc\xc3\x9f" "e\r\n"));

        // A work page where no file can be: the file message with the name.
        const QString blocked = dir.filePath(QStringLiteral("Temp.html/Temp.html"));
        QVERIFY(!postform::writeWorkPage(blocked, lines, error));
        QVERIFY(error.startsWith(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. ").arg(blocked)));
    }

    void fillStepsInOrder()
    {
        postform::Post post{4711, QStringLiteral("Holzwurm"), QStringLiteral("holzwerkerforum"),
                            QStringLiteral("h@example.org"), QStringLiteral("Betreff"), QStringLiteral("Text"),
                            QStringLiteral("geheim")};
        const QList<FormStep> steps = postform::fillSteps(post);
        QStringList seen;
        for (const FormStep &s : steps)
            seen << QStringLiteral("%1:%2:%3").arg(int(s.kind)).arg(s.element).arg(s.value);
        QCOMPARE(seen, (QStringList{QStringLiteral("0:0:4711"), QStringLiteral("0:1:Holzwurm"),
                                    QStringLiteral("0:2:holzwerkerforum"), QStringLiteral("0:3:h@example.org"),
                                    QStringLiteral("0:4:Betreff"), QStringLiteral("0:5:Text"),
                                    QStringLiteral("0:9:geheim"), QStringLiteral("1:12:"), QStringLiteral("2:13:")}));
        post.threadNumber = 0;
        QCOMPARE(postform::fillSteps(post).first().value, QStringLiteral("0"));
    }

    void publishButton_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("expected");
        const QStringList twelve(12, QStringLiteral("x"));
        QTest::newRow("at 12") << twelve + QStringList{QStringLiteral("Post")} << 12;
        QTest::newRow("at 13") << twelve + QStringList{QStringLiteral("Back"), QStringLiteral("Post")} << 13;
        QTest::newRow("at 14") << twelve + QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Post")}
                               << 14;
        QTest::newRow("letter case counts")
            << twelve + QStringList{QStringLiteral("post"), QStringLiteral("POST"), QStringLiteral("Postx")} << -1;
        QTest::newRow("at 11 only") << QStringList(11, QStringLiteral("x")) + QStringList{QStringLiteral("Post"),
                                                                                           QStringLiteral("a"),
                                                                                           QStringLiteral("b"),
                                                                                           QStringLiteral("c")}
                                    << -1;
        QTest::newRow("form ends early") << twelve + QStringList{QStringLiteral("a")} << -2;
    }

    void publishButton()
    {
        QFETCH(QStringList, names);
        QFETCH(int, expected);
        QList<FormElementInfo> elements;
        for (const QString &name : names)
            elements.append({name, QStringLiteral("submit"), {}});
        QString error;
        QCOMPARE(postform::publishButton(elements, &error), expected);
        QCOMPARE(error.isEmpty(), expected != -2);
    }

    void isPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("same");
        const QString add = QStringLiteral("http://bilder.test:8081/ASP/Bld_Anlegen.asp");
        QTest::newRow("same") << add << add << true;
        QTest::newRow("query and fragment") << add + QStringLiteral("?x=1#oben") << add << true;
        QTest::newRow("host in capitals") << QStringLiteral("http://BILDER.test:8081/ASP/Bld_Anlegen.asp") << add << true;
        QTest::newRow("port 80 written out") << QStringLiteral("http://forum.test:80/a") << QStringLiteral("http://forum.test/a")
                                             << true;
        QTest::newRow("other scheme") << QStringLiteral("https://bilder.test:8081/ASP/Bld_Anlegen.asp") << add << false;
        QTest::newRow("other host") << QStringLiteral("http://bilder.example:8081/ASP/Bld_Anlegen.asp") << add << false;
        QTest::newRow("other port") << QStringLiteral("http://bilder.test/ASP/Bld_Anlegen.asp") << add << false;
        QTest::newRow("path in small letters") << QStringLiteral("http://bilder.test:8081/asp/bld_anlegen.asp") << add
                                               << false;
        QTest::newRow("the host as user name") << QStringLiteral("http://bilder.test:8081@evil.test/ASP/Bld_Anlegen.asp")
                                               << add << false;
        QTest::newRow("the address in another's query")
            << QStringLiteral("http://evil.test/?u=") + add << add << false;
        QTest::newRow("local file") << QStringLiteral("file:///tmp/a%20b/Temp.html")
                                    << QUrl::fromLocalFile(QStringLiteral("/tmp/a b/Temp.html")).toString() << true;
        QTest::newRow("no address") << QString() << add << false;
    }

    void isPage()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        QFETCH(bool, same);
        QCOMPARE(pageaddress::isPage(QUrl(page), QUrl(expected)), same);
    }

    void confirmsPublishing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("forum");
        QTest::addColumn<bool>("confirmed");
        const QString script = QStringLiteral("http://forum.test/cgi-bin/forum/webbbs_config.pl");
        QTest::newRow("the new message") << script + QStringLiteral("/read/1011") << 0 << true;
        QTest::newRow("the market's") << QStringLiteral("http://forum.test/cgi-bin/marktplatz/webbbs_config.pl/read/3017")
                                      << 2 << true;
        QTest::newRow("error page at the script") << script << 0 << false;
        QTest::newRow("another section") << script + QStringLiteral("/read/1011") << 1 << false;
        QTest::newRow("no section") << script + QStringLiteral("/read/1011") << 3 << false;
        QTest::newRow("no number") << script + QStringLiteral("/read/") << 0 << false;
        QTest::newRow("not a number") << script + QStringLiteral("/read/12a") << 0 << false;
        QTest::newRow("whole thread") << script + QStringLiteral("/read/1011/thread") << 0 << false;
        QTest::newRow("other host") << QStringLiteral("http://forum.example/cgi-bin/forum/webbbs_config.pl/read/1011")
                                    << 0 << false;
        QTest::newRow("https") << QStringLiteral("https://forum.test/cgi-bin/forum/webbbs_config.pl/read/1011") << 0
                               << false;
        QTest::newRow("engine's error page") << QStringLiteral("chrome-error://chromewebdata/") << 0 << false;
    }

    void confirmsPublishing()
    {
        QFETCH(QString, answer);
        QFETCH(int, forum);
        QFETCH(bool, confirmed);
        QCOMPARE(postform::confirmsPublishing(QUrl(answer), ForumKind(forum)), confirmed);
    }

    void pictureNumber_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("picturePage");
        QTest::addColumn<QString>("number");
        const QString page = QStringLiteral("http://bilder.test:8081/ASP/Bld_D.asp?id=");
        QTest::newRow("plain") << page + QStringLiteral("1234") << true << QStringLiteral("1234");
        QTest::newRow("with a nine") << page + QStringLiteral("1909") << true << QStringLiteral("1909");
        QTest::newRow("nine digits") << page + QStringLiteral("876543210") << true << QStringLiteral("876543210");
        QTest::newRow("ten digits") << page + QStringLiteral("1876543210") << true << QString();
        QTest::newRow("another parameter after it") << page + QStringLiteral("77&x=5") << true << QStringLiteral("77");
        QTest::newRow("fragment") << page + QStringLiteral("12#oben") << true << QStringLiteral("12");
        QTest::newRow("no number") << page << true << QString();
        QTest::newRow("letters") << page + QStringLiteral("abc") << true << QString();
        QTest::newRow("digits then letters") << page + QStringLiteral("12a") << true << QString();
        QTest::newRow("overlong") << page + QString(40, QLatin1Char('9')) << true << QString();
        QTest::newRow("https") << QStringLiteral("https://bilder.test:8081/ASP/Bld_D.asp?id=5") << false << QString();
        QTest::newRow("other host") << QStringLiteral("http://bilder.example/ASP/Bld_D.asp?id=5") << false << QString();
        QTest::newRow("other host, the page in its query")
            << QStringLiteral("http://bilder.example/weiter?ziel=") + page + QStringLiteral("5") << false << QString();
        QTest::newRow("other port") << QStringLiteral("http://bilder.test:8082/ASP/Bld_D.asp?id=5") << false << QString();
        QTest::newRow("letter case") << QStringLiteral("http://bilder.test:8081/asp/bld_d.asp?id=5") << false
                                     << QString();
        QTest::newRow("list page") << QStringLiteral("http://bilder.test:8081/ASP/Bld_Neuzugang.asp") << false
                                   << QString();
    }

    void pictureNumber()
    {
        QFETCH(QString, address);
        QFETCH(bool, picturePage);
        QFETCH(QString, number);
        QCOMPARE(picturesite::isPicturePage(address), picturePage);
        QCOMPARE(picturesite::pictureNumber(address).value_or(QString()), number);
    }
};

QTEST_GUILESS_MAIN(TestAutomationCore)
#include "tst_automationcore.moc"
