// File → "Home automation...": the dialog shows the settings file, refuses what cannot work
// without saving, and saves the edited settings, keeping what it does not show.
#include "app/frm_lumora.h"
#include "app/home_automation_dialog.h"
#include "mqtt/mqtt_settings.h"
#include "presentation/localization.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryFile>
#include <QTest>
#include <QToolButton>

#include "window_fixture.h"

class TstHomeAutomation : public QObject {
    Q_OBJECT
private slots:
    void menuItem_data();
    void menuItem();
    void editAndSave();
};

void TstHomeAutomation::menuItem_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("caption");
    QTest::newRow("english") << "-english" << "Home automation...";
    QTest::newRow("german") << "-german" << "Hausautomation...";
}

void TstHomeAutomation::menuItem()
{
    QFETCH(QString, language);
    QFETCH(QString, caption);
    auto w = makeWindow({language});
    QMenu *file = w->action(QStringLiteral("mnuFile"))->menu();
    const QList<QAction *> items = file->actions();
    const qsizetype at = items.indexOf(w->action(QStringLiteral("mnuHomeAutomation")));
    QCOMPARE(items.value(at - 1), w->action(QStringLiteral("mnuHistoryAlerts")));
    QVERIFY(items.value(at + 1)->isSeparator());
    QCOMPARE(items.value(at + 2), w->action(QStringLiteral("mnuFirmwareUpdate")));
    QCOMPARE(items.value(at)->text(), caption);
}

void TstHomeAutomation::editAndSave()
{
    MqttSettings stored;
    stored.host = QStringLiteral("old.local");
    stored.user = QStringLiteral("aq");
    stored.password = QStringLiteral("secret");
    stored.discoveryPrefix = QStringLiteral("ha-test");
    QVERIFY(SaveMqttSettings(stored, nullptr));
    QTemporaryFile ca;
    QVERIFY(ca.open());

    auto w = makeWindow({QStringLiteral("-english")});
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
        d.edtBroker->setText(QStringLiteral("mqtts://ha:n%40w@broker.example:8884"));
        emit d.edtBroker->editingFinished();
        QCOMPARE(d.edtBroker->text(), QStringLiteral("mqtts://broker.example:8884"));
        QCOMPARE(d.edtUser->text() + u' ' + d.edtPassword->text(), QStringLiteral("ha n@w"));
        d.ChooseCaFile = [&](const QString &) { return ca.fileName(); };
        d.btnCaFile->click();
        d.chkReadOnly->setChecked(true);

        // What cannot work is said, and nothing is saved.
        d.edtTopicPrefix->setText(QStringLiteral("tank/#"));
        d.show();
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(d.lblError->text(), Translate(QStringLiteral("HomeAutomationTopicInvalid")));
        QCOMPARE(LoadMqttSettings(), stored);
        d.grab().save(QStringLiteral("/tmp/dlg_home_automation_error.png"));

        d.edtTopicPrefix->setText(QStringLiteral(" tank/one "));
        d.grab().save(QStringLiteral("/tmp/dlg_home_automation.png"));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    };
    w->action(QStringLiteral("mnuHomeAutomation"))->trigger();
    QVERIFY(ran);

    MqttSettings expected = stored;
    expected.enabled = true;
    expected.host = QStringLiteral("broker.example");
    expected.port = 8884;
    expected.tls = true;
    expected.user = QStringLiteral("ha");
    expected.password = QStringLiteral("n@w");
    expected.caFile = ca.fileName();
    expected.topicPrefix = QStringLiteral("tank/one");
    expected.readOnly = true;
    QCOMPARE(LoadMqttSettings(), expected);
    QVERIFY(w->mem->toPlainText().contains(TranslateFmt(QStringLiteral("HomeAutomationSaved"), {MqttSettingsPath()})));
}

QTEST_MAIN(TstHomeAutomation)
#include "tst_home_automation.moc"
