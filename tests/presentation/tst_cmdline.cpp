// SPDX-FileCopyrightText: 2026 The Aqualumora developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "presentation/cmdline.h"
#include "presentation/log_text.h"

class TstCmdline : public QObject {
    Q_OBJECT
private slots:
    void switches_data();
    void switches();
    void everyArgumentIsLogged();
    void portNames_data();
    void portNames();
    void logLines_data();
    void logLines();
    void logPrefixHasNoTimeZone();
};

void TstCmdline::switches_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("expert");
    QTest::addColumn<bool>("rc433");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("port");

    QTest::newRow("none") << QStringList{} << -1 << false << false << false << QString();
    QTest::newRow("upper case dash") << QStringList{"-GERMAN"} << 1 << false << false << false << QString();
    QTest::newRow("slash") << QStringList{"/german"} << 1 << false << false << false << QString();
    QTest::newRow("last language wins") << QStringList{"-german", "-english"} << 0 << false << false << false << QString();
    QTest::newRow("english then german") << QStringList{"/English", "-GeRmAn"} << 1 << false << false << false << QString();
    QTest::newRow("unknown switch ignored") << QStringList{"-x", "/nonsense"} << -1 << false << false << false << QString();
    QTest::newRow("expert rc433 debug") << QStringList{"/expert", "-RC433", "-Debug"} << -1 << true << true << true << QString();
    QTest::newRow("lone dash is a port") << QStringList{"-"} << -1 << false << false << false << QString("-");
    QTest::newRow("one char is a port") << QStringList{"5"} << -1 << false << false << false << QString("5");
    QTest::newRow("com port upper-cased") << QStringList{"com7"} << -1 << false << false << false << QString("COM7");
    QTest::newRow("last port wins") << QStringList{"COM3", "ttyUSB0"} << -1 << false << false << false << QString("ttyUSB0");
    QTest::newRow("device path kept") << QStringList{"/dev/pts/3"} << -1 << false << false << false << QString("/dev/pts/3");
}

void TstCmdline::switches()
{
    QFETCH(QStringList, args);
    const CommandLine cmd = ParseCommandLine(args);
    QTEST(cmd.language, "language");
    QTEST(cmd.expert, "expert");
    QTEST(cmd.rc433, "rc433");
    QTEST(cmd.debug, "debug");
    QTEST(cmd.portName, "port");
}

void TstCmdline::everyArgumentIsLogged()
{
    const CommandLine cmd = ParseCommandLine({"-english", "com7", "-x", "-SIMULATOR"});
    QCOMPARE(cmd.logLines, (QStringList{"Parameter: -english", "Parameter: com7", "Parameter: -x",
                                        "Parameter: -SIMULATOR"}));
    QVERIFY(cmd.simulator);
    // A broker's password never reaches the log, also from a URL that does not parse.
    const CommandLine broker = ParseCommandLine({"--headless", "--mqtt=mqtt://aq:s3cret@host:1884", "--mqtt=x:s3cret"});
    QCOMPARE(broker.logLines.at(1), QString("Parameter: --mqtt=mqtt://aq@host:1884"));
    QCOMPARE(broker.logLines.at(2), QString("Parameter: --mqtt=?"));
}

void TstCmdline::portNames_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("com") << "com12" << "COM12";
    QTest::newRow("Com") << "Com5" << "COM5";
    QTest::newRow("linux name") << "ttyUSB0" << "ttyUSB0";
    QTest::newRow("rfcomm") << "rfcomm0" << "rfcomm0";
    QTest::newRow("com without digits") << "comx" << "comx";
    QTest::newRow("com with suffix") << "com7a" << "com7a";
    QTest::newRow("bluetooth address") << "00:11:22:aa:Bb:cc" << "00:11:22:AA:BB:CC";
    QTest::newRow("not quite an address") << "00:11:22:aa:bb" << "00:11:22:aa:bb";
}

void TstCmdline::portNames()
{
    QFETCH(QString, given);
    QTEST(NormalizePortName(given), "expected");
}

void TstCmdline::logLines_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("bodies");
    QTest::newRow("one line") << "hello" << QStringList{"hello"};
    QTest::newRow("empty") << "" << QStringList{""};
    QTest::newRow("three lines crlf") << "a\r\nb\r\nc" << QStringList{"a", "b", "c"};
    QTest::newRow("lf") << "a\nb" << QStringList{"a", "b"};
    QTest::newRow("trailing break") << "a\n" << QStringList{"a", ""};
}

void TstCmdline::logLines()
{
    QFETCH(QString, message);
    QFETCH(QStringList, bodies);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QDateTime when(QDate(2026, 3, 9), QTime(7, 5, 3));
    const QStringList lines = LogLines(message, when, german);
    QCOMPARE(lines.size(), bodies.size());
    const QString prefix = LogPrefix(when, german);
    QVERIFY(prefix.startsWith(u'['));
    QVERIFY(prefix.endsWith(QStringLiteral("] ")));
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i], prefix + bodies[i]);
}

void TstCmdline::logPrefixHasNoTimeZone()
{
    const QDateTime when(QDate(2026, 3, 9), QTime(17, 5, 3));
    QCOMPARE(LogPrefix(when, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("[09.03.26 17:05:03] "));
    const QString us = LogPrefix(when, QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(us.contains(QStringLiteral("5:05:03")), qPrintable(us));
    QVERIFY2(us.endsWith(QStringLiteral("PM] ")), qPrintable(us));
}

QTEST_GUILESS_MAIN(TstCmdline)
#include "tst_cmdline.moc"
