// SPDX-FileCopyrightText: 2026 The Aqualumora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The broker URL, the settings file, and the client against a real mosquitto broker: messages
// both ways, the last will, a broker restart, logins and TLS.
#include "mosquitto_broker.h"
#include "mqtt/mqtt_settings.h"
#include "presentation/localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>

#include <tuple>

namespace {

const QByteArray ChildBroker = "AQ_MQTT_CHILD_BROKER";

// The child run by lastWill: connects with a will, says "online", and ends when told to.
int willChild()
{
    const MqttSettings s{.host = "127.0.0.1", .port = qEnvironmentVariableIntValue(ChildBroker)};
    MqttClient client;
    client.setWill(QStringLiteral("aq/status"), "offline", true);
    client.subscribe(QStringLiteral("aq/quit"));
    QObject::connect(&client, &MqttClient::connected, [&] { client.publish("aq/status", "online", true); });
    QObject::connect(&client, &MqttClient::messageReceived, [] { QCoreApplication::quit(); });
    return client.start(s, QStringLiteral("will-child"), nullptr) ? QCoreApplication::exec() : 1;
}

} // namespace

class TstMqttClient : public QObject {
    Q_OBJECT

    MosquittoBroker m_loginBroker;   // shared by the rows of admission
    MosquittoBroker m_tlsBroker;

private slots:
    void parseUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("errorKey");   // empty: good; then the broker as a log shows it
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "mqtt://broker.local" << "" << "mqtt://broker.local:1883" << "";
        QTest::newRow("tls, case, slash") << " MQTTS://Broker.Local/ " << "" << "mqtts://broker.local:8883" << "";
        QTest::newRow("encoded") << "mqtt://aq%20user:p%40ss%3Aw%25@10.0.0.2:1884" << ""
                                 << "mqtt://aq%20user@10.0.0.2:1884" << "p@ss:w%";
        QTest::newRow("raw @") << "mqtt://aq:p@ss@host:" << "" << "mqtt://aq@host:1883" << "p@ss";
        QTest::newRow("ipv6") << "mqtts://aq:secret@[::1]:8884" << "" << "mqtts://aq@[::1]:8884" << "secret";
        QTest::newRow("user only") << "mqtt://aq@host" << "" << "mqtt://aq@host:1883" << "";
        QTest::newRow("http") << "http://aq:secret@host" << "MqttUrlScheme" << "" << "";
        QTest::newRow("no scheme") << "host:1883" << "MqttUrlScheme" << "" << "";
        QTest::newRow("empty") << "mqtt://" << "MqttUrlNoHost" << "" << "";
        QTest::newRow("user, no host") << "mqtt://aq:secret@" << "MqttUrlNoHost" << "" << "";
        QTest::newRow("blank") << "mqtt://bro ker" << "MqttUrlHost" << "" << "";
        QTest::newRow("bad ipv6") << "mqtt://[::g]:1883" << "MqttUrlHost" << "" << "";
        QTest::newRow("port 0") << "mqtt://host:0" << "MqttUrlPort" << "" << "";
        QTest::newRow("port 65536") << "mqtt://aq:secret@host:65536" << "MqttUrlPort" << "" << "";
        QTest::newRow("port text") << "mqtt://host:18a3" << "MqttUrlPort" << "" << "";
        QTest::newRow("path") << "mqtt://host/aqualumora" << "MqttUrlPath" << "" << "";
        QTest::newRow("query") << "mqtt://host?x=1" << "MqttUrlPath" << "" << "";
        QTest::newRow("password only") << "mqtt://:secret@host" << "MqttUrlNoUser" << "" << "";
    }

    void parseUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, errorKey);
        MqttSettings s;
        s.topicPrefix = QStringLiteral("tank");
        s.user = QStringLiteral("old");
        const MqttSettings before = s;
        QString error;
        QCOMPARE(ParseMqttUrl(url, s, &error), errorKey.isEmpty());
        if (!errorKey.isEmpty()) {
            QCOMPARE(error, Translate(errorKey));
            QCOMPARE(s, before);
            return;
        }
        QFETCH(QString, log);
        QFETCH(QString, password);
        QCOMPARE(MqttBrokerForLog(s), log);
        QCOMPARE(s.password, password);
        QCOMPARE(s.topicPrefix, QStringLiteral("tank"));
        // What the dialog shows parses back to the same broker.
        MqttSettings again = s;
        QVERIFY(ParseMqttUrl(MqttBrokerUrl(s), again, nullptr));
        QCOMPARE(std::tie(again.host, again.port, again.tls), std::tie(s.host, s.port, s.tls));
    }

    void mergeUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("same host keeps the login") << "mqtt://Broker:1884" << "aq" << "stored";
        QTest::newRow("same user keeps the password") << "mqtt://aq@broker" << "aq" << "stored";
        QTest::newRow("other user") << "mqtt://other@broker" << "other" << "";
        QTest::newRow("other host gets no password") << "mqtt://elsewhere" << "" << "";
        QTest::newRow("the URL's login") << "mqtt://u:p@elsewhere" << "u" << "p";
    }

    void mergeUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const MqttSettings file{.host = "broker", .user = "aq", .password = "stored", .caFile = "/a", .readOnly = true};
        MqttSettings fromUrl;
        QVERIFY(ParseMqttUrl(url, fromUrl, nullptr));
        const MqttSettings merged = MergeMqttUrl(file, fromUrl);
        QCOMPARE(std::tie(merged.user, merged.password), std::tie(user, password));
        QCOMPARE(std::tie(merged.host, merged.port), std::tie(fromUrl.host, fromUrl.port));
        QVERIFY(merged.enabled && merged.readOnly && merged.caFile == file.caFile);
    }

    void settingsFile()
    {
        const QString path = MqttSettingsPath();
        QVERIFY(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        QFile::remove(path);
        QCOMPARE(LoadMqttSettings(), MqttSettings());

        const MqttSettings s{true, "broker", 8884, true, "aq", " p,a;s=s \"w\\ü@Invalid() ", "/c, a", "tank/1", "ha", true};
        // Neither a fresh file nor one that others could read before keeps any right but the owner's,
        // whatever the umask.
        for (const bool existing : {false, true}) {
            if (existing)
                QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
            const mode_t mask = ::umask(0);
            QString error;
            const bool saved = SaveMqttSettings(s, &error);
            ::umask(mask);
            QVERIFY2(saved, qPrintable(error));
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
            QCOMPARE(info.st_mode & 07777, mode_t(0600));
            QCOMPARE(LoadMqttSettings(), s);
        }
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("mqtt.conf")});
    }

    void startRefusesUnusableSettings()
    {
        const MqttSettings tls{.host = "host", .tls = true, .caFile = "/nonexistent.pem"};
        const std::pair<MqttSettings, QString> cases[] = {
            {MqttSettings(), Translate(QStringLiteral("MqttNoBroker"))},
            {tls, TranslateFmt(QStringLiteral("MqttCaUnreadable"), {tls.caFile, "No such file or directory"})},
            {MqttSettings{.host = "host", .password = "secret"}, Translate(QStringLiteral("MqttUrlNoUser"))},
        };
        for (const auto &[settings, expected] : cases) {
            MqttClient client;
            QString error;
            QVERIFY(!client.start(settings, QString(), &error));
            QCOMPARE(error, expected);
        }
    }

    void roundTrip()
    {
        MosquittoBroker broker;
        QVERIFY2(broker.start({}), qPrintable(broker.error()));
        TestSubscriber sub(broker.settings());
        QVERIFY(sub.collect(QStringLiteral("aq/#")));

        MqttClient client;
        QVERIFY(!client.publish(QStringLiteral("aq/early"), "x", false));   // not connected yet
        QSignalSpy connected(&client, &MqttClient::connected);
        QSignalSpy received(&client, &MqttClient::messageReceived);
        client.subscribe(QStringLiteral("aq/cmd/+"));
        QVERIFY(client.start(broker.settings(), QString(), nullptr));
        QVERIFY(connected.wait(5000));
        QVERIFY(client.isConnected());

        QVERIFY(client.publish(QStringLiteral("aq/state"), "{\"on\":true}", true));
        QCOMPARE(sub.waitFor(QStringLiteral("aq/state")), QByteArray("{\"on\":true}"));
        QVERIFY(!client.publish(QStringLiteral("aq/#"), "x", false));
        // Too large a message is dropped; the one after it arrives.
        const QByteArray big(MqttClient::MaxIncomingPayload + 1, 'x');
        QVERIFY(sub.client.publish(QStringLiteral("aq/cmd/big"), big, false));
        QVERIFY(sub.client.publish(QStringLiteral("aq/cmd/level"), QByteArray("42\0x", 4), false));
        QVERIFY(received.wait(5000));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0], QVariantList({QStringLiteral("aq/cmd/level"), QByteArray("42\0x", 4), false}));

        // A new subscriber gets the retained state.
        TestSubscriber late(broker.settings());
        QVERIFY(late.collect(QStringLiteral("aq/state")));
        QCOMPARE(late.waitFor(QStringLiteral("aq/state")), QByteArray("{\"on\":true}"));
    }

    void lastWill_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::newRow("killed") << true;
        QTest::newRow("ends cleanly") << false;
    }

    void lastWill()
    {
        QFETCH(bool, crash);
        MosquittoBroker broker;
        QVERIFY2(broker.start({}), qPrintable(broker.error()));
        TestSubscriber sub(broker.settings());
        QVERIFY(sub.collect(QStringLiteral("aq/#")));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildBroker), QString::number(broker.port()));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QCOMPARE(sub.waitFor(QStringLiteral("aq/status")), QByteArray("online"));
        if (crash)
            ::kill(pid_t(child.processId()), SIGKILL);
        else
            QVERIFY(sub.client.publish(QStringLiteral("aq/quit"), "now", false));
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus() == QProcess::CrashExit, crash);
        // The broker publishes the will as it notices the lost socket; a clean goodbye drops it.
        // The marker goes out after the child has gone, so a will would have come before it.
        QVERIFY(sub.client.publish(QStringLiteral("aq/marker"), "m", false));
        QVERIFY(sub.waitFor(QStringLiteral("aq/marker")));
        const std::optional<QByteArray> will = sub.waitFor(QStringLiteral("aq/status"), crash ? 5000 : 0);
        QCOMPARE(will, crash ? std::optional<QByteArray>("offline") : std::nullopt);
    }

    void brokerRestart()
    {
        MosquittoBroker broker;
        QVERIFY2(broker.start({}), qPrintable(broker.error()));
        MqttClient client;
        QSignalSpy connected(&client, &MqttClient::connected);
        QSignalSpy disconnected(&client, &MqttClient::disconnected);
        QSignalSpy received(&client, &MqttClient::messageReceived);
        client.subscribe(QStringLiteral("aq/cmd"));
        QVERIFY(client.start(broker.settings(), QString(), nullptr));
        QVERIFY(connected.wait(5000));

        // While the broker is away (several failed attempts), one report and nothing goes out.
        broker.stop();
        QVERIFY(disconnected.wait(5000));
        QVERIFY(!client.isConnected());
        QVERIFY(!client.publish(QStringLiteral("aq/state"), "x", false));
        QTest::qWait(3500);
        QCOMPARE(disconnected.size(), 1);
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        QVERIFY(connected.wait(15000));
        QCOMPARE(connected.size(), 2);

        // The subscription was renewed before connected().
        TestSubscriber sub(broker.settings());
        QVERIFY(sub.collect(QStringLiteral("unused")));
        QVERIFY(sub.client.publish(QStringLiteral("aq/cmd"), "on", false));
        QVERIFY(received.wait(5000));
        QCOMPARE(received[0][1].toByteArray(), QByteArray("on"));
    }

    void admission_data()
    {
        QTest::addColumn<QString>("url");   // %1: the port
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("refusal");   // empty: admitted
        const QString login = Translate(QStringLiteral("MqttRefusedLogin"));
        QTest::newRow("right password") << "mqtt://aq:p%40ss%20w@127.0.0.1:%1" << false << "";
        QTest::newRow("wrong password") << "mqtt://aq:p@ss@127.0.0.1:%1" << false << login;
        QTest::newRow("anonymous") << "mqtt://127.0.0.1:%1" << false << login;
        QTest::newRow("TLS, broker's CA") << "mqtts://127.0.0.1:%1" << true << "";
        QTest::newRow("TLS, system CAs") << "mqtts://127.0.0.1:%1" << true << "certificate verify failed";
    }

    void admission()
    {
        QFETCH(QString, url);
        QFETCH(bool, tls);
        QFETCH(QString, refusal);
        MosquittoBroker &broker = tls ? m_tlsBroker : m_loginBroker;
        if (!broker.running())
            QVERIFY2(tls ? broker.start({QString(), QString(), true}) : broker.start({"aq", "p@ss w"}),
                     qPrintable(broker.error()));
        MqttSettings s;
        QVERIFY(ParseMqttUrl(url.arg(broker.port()), s, nullptr));
        if (tls && refusal.isEmpty())
            s.caFile = broker.caFile();
        MqttClient client;
        QSignalSpy connected(&client, &MqttClient::connected);
        QSignalSpy disconnected(&client, &MqttClient::disconnected);
        QVERIFY(client.start(s, QString(), nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(connected.size() + disconnected.size() > 0, 5000);
        QCOMPARE(connected.size(), int(refusal.isEmpty()));
        if (!refusal.isEmpty())
            QVERIFY2(disconnected[0][0].toString().contains(refusal), qPrintable(disconnected[0][0].toString()));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(ChildBroker))
        return willChild();
    TstMqttClient test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mqtt_client.moc"
