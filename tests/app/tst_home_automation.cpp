// SPDX-FileCopyrightText: 2026 The Aqualumora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// File → "Home automation...": the dialog shows the settings file, tries the edited settings on
// a real broker, refuses what cannot work without saving, and saves the edited settings,
// keeping what it does not show.
#include "app/frm_lumora.h"
#include "app/home_automation_dialog.h"
#include "mqtt/mosquitto_broker.h"
#include "mqtt/mqtt_settings.h"
#include "presentation/localization.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "window_fixture.h"

class TstHomeAutomation : public QObject {
    Q_OBJECT
private slots:
    void editAndSave_data();
    void editAndSave();
};

void TstHomeAutomation::editAndSave_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("caption");
    QTest::newRow("english") << "-english" << "Home automation...";
    QTest::newRow("german") << "-german" << "Hausautomation...";
}

void TstHomeAutomation::editAndSave()
{
    QFETCH(QString, language);
    QFETCH(QString, caption);
    auto w = makeWindow({language});
    // In the File menu after the sensor history, in the window's language.
    const QList<QAction *> items = w->action(QStringLiteral("mnuFile"))->menu()->actions();
    const qsizetype at = items.indexOf(w->action(QStringLiteral("mnuHomeAutomation")));
    QCOMPARE(items.value(at - 1), w->action(QStringLiteral("mnuHistoryAlerts")));
    QVERIFY(items.value(at + 1)->isSeparator());
    QCOMPARE(items.value(at)->text(), caption);

    const MqttSettings stored{.host = "old.local", .user = "aq", .password = "secret", .discoveryPrefix = "ha-test"};
    QVERIFY(SaveMqttSettings(stored, nullptr));
    MosquittoBroker broker;   // TLS and a login, as the dialog is to set them
    QVERIFY2(broker.start({"ha", "n@w", true}), qPrintable(broker.error()));
    const QString shown = QStringLiteral("mqtts://ha@127.0.0.1:%1").arg(broker.port());

    auto *command = w->findChild<HomeAutomationCommand *>();
    QVERIFY(command);
    bool ran = false;
    command->RunDialog = [&](HomeAutomationDialog &d) {
        ran = true;
        QCOMPARE(d.objectName(), QStringLiteral("dlgHomeAutomation"));
        // The file's values; the fields wait for the enabling box.
        QCOMPARE(d.edtBroker->text(), QStringLiteral("mqtt://old.local:1883"));
        QCOMPARE(d.edtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(d.edtPassword->text(), QStringLiteral("secret"));
        QVERIFY(!d.edtBroker->isEnabled());
        d.chkEnabled->setChecked(true);
        QVERIFY(d.edtBroker->isEnabled());

        // A login typed into the address goes to its fields.
        d.edtBroker->setText(QStringLiteral("mqtts://ha:n%40w@127.0.0.1:%1").arg(broker.port()));
        emit d.edtBroker->editingFinished();
        QCOMPARE(d.edtBroker->text(), QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.port()));
        QCOMPARE(d.edtUser->text() + u' ' + d.edtPassword->text(), QStringLiteral("ha n@w"));
        d.ChooseCaFile = [&](const QString &) { return broker.caFile(); };
        d.btnCaFile->click();
        d.chkReadOnly->setChecked(true);

        // The test says what the broker makes of the settings.
        const QString refused = TranslateFmt("HomeAutomationTestFailed", {shown, Translate("MqttRefusedLogin")});
        for (const QString password : {"wrong", "n@w"}) {
            d.edtPassword->setText(password);
            d.btnTest->click();
            QTRY_VERIFY_WITH_TIMEOUT(d.btnTest->isEnabled(), 10000);
            QCOMPARE(d.lblMessage->text(), password == "wrong" ? refused : TranslateFmt("HomeAutomationTestOk", {shown}));
        }

        // What cannot work is said, and nothing is saved.
        d.edtTopicPrefix->setText(QStringLiteral("tank/#"));
        d.show();
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(d.lblMessage->text(), Translate(QStringLiteral("HomeAutomationTopicInvalid")));
        QCOMPARE(LoadMqttSettings(), stored);

        d.edtTopicPrefix->setText(QStringLiteral(" tank/one "));
        savePicture(&d, d.size(), QStringLiteral("dlg_home_automation") + language);
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    };
    w->action(QStringLiteral("mnuHomeAutomation"))->trigger();
    QVERIFY(ran);

    QCOMPARE(LoadMqttSettings(), (MqttSettings{true, "127.0.0.1", broker.port(), true, "ha", "n@w", broker.caFile(),
                                               "tank/one", "ha-test", true}));
    QVERIFY(w->mem->toPlainText().contains(TranslateFmt(QStringLiteral("HomeAutomationSaved"), {MqttSettingsPath()})));
}

QTEST_MAIN(TstHomeAutomation)
#include "tst_home_automation.moc"
