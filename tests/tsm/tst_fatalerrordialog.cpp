/*
 * Builds the error dialog from prepared exceptions and checks its layout, its texts, its single
 * button and the mail it composes. The log path comes from an internal configuration value and the
 * title from a static source, so both are set before a dialog is constructed. Clicking the mail
 * button opens a mailto URL, which a registered handler records so that its parts can be decoded
 * and compared with the text on screen. Configuration, title source and URL handler are shared by
 * the whole process, hence the setup and cleanup around the tests.
 */
#include "config/InternalConfigManager.h"
#include "ui/dialog/FatalErrorDialog.h"
#include "ui/widget/DragZoneWidget.h"
#include "util/Constants.h"
#include "util/VornUIError.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrlQuery>
#include <QtTest>

// Receives the report instead of a mail program.
class MailCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void openMail(const QUrl& url) { urls << url; }
};

class TestFatalErrorDialog : public QObject
{
    Q_OBJECT

private:
    MailCatcher m_mail;
    QTemporaryDir m_folder;
    QString m_log;

    // A fixed title makes the expected texts exact: "VornUI " + title + " Error:" heads both the
    // details and the mail subject.
    static const QString title() { return QStringLiteral("7.5-1 [farmhost 9.1]"); }

    static exception::VornUIError makeError(bool fatal, const QString& what, const QString& message)
    {
        exception::VornUIError error(what);
        error.setMessage(message);
        error.setFatal(fatal);
        return error;
    }

    // Finds a child by type and object name. A miss returns null after a warning that carries the
    // name, which a bare null check would not reveal.
    template<typename T> static T* child(QObject& dialog, const QString& name)
    {
        T* found = dialog.findChild<T*>(name);
        if (!found)
            qWarning("missing child %s", qPrintable(name));
        return found;
    }

    // Returns the row and column of a grid item. indexOf() gives -1 for a widget outside the grid;
    // the lookup is then skipped and the result {-1, -1} equals no real cell.
    static QPair<int, int> gridCell(QGridLayout* grid, int index)
    {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        if (index >= 0)
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        return {row, column};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_log = m_folder.filePath("vornUI.log");
        QFile log(m_log);
        QVERIFY(log.open(QIODevice::WriteOnly));
        config::InternalConfigManager::setInternalValue(LOG_PATH_INTERNAL_NAME, m_log);
        // The source is static and serves each dialog built from here on. cleanupTestCase() puts
        // an empty one back.
        ui::dialog::FatalErrorDialog::setTitleSource(&TestFatalErrorDialog::title);
        QDesktopServices::setUrlHandler("mailto", &m_mail, "openMail");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler("mailto");
        ui::dialog::FatalErrorDialog::setTitleSource({});
    }

    // Qt Test runs this before each test method and each data row. It empties the mail list, so a
    // count of 1 refers to the current row, and restores the log path that
    // missingLogFileLeavesTheZoneDisabled() changes.
    void init()
    {
        m_mail.urls.clear();
        config::InternalConfigManager::setInternalValue(LOG_PATH_INTERNAL_NAME, m_log);
    }

    void offersTheLogFile()
    {
        ui::dialog::FatalErrorDialog dialog(makeError(false, "boom", ""));
        auto* zone = child<ui::widget::DragZoneWidget>(dialog, "logsDragZone");
        QCOMPARE(zone->files(), QStringList({m_log}));
        QVERIFY(zone->isEnabled());
    }

    void missingLogFileLeavesTheZoneDisabled()
    {
        const QString missing = m_folder.filePath("never-written.log");
        config::InternalConfigManager::setInternalValue(LOG_PATH_INTERNAL_NAME, missing);
        ui::dialog::FatalErrorDialog dialog(makeError(false, "boom", ""));
        auto* zone = child<ui::widget::DragZoneWidget>(dialog, "logsDragZone");
        // The missing path is still handed to the zone; only the enabled state tells that there is
        // nothing to drag.
        QCOMPARE(zone->files(), QStringList({missing}));
        QVERIFY(!zone->isEnabled());
    }

    // Holds the widget tree to fixed object names, positions and size limits. Renaming a child or
    // moving it to another cell fails here, even if the dialog still looks right.
    void form()
    {
        ui::dialog::FatalErrorDialog dialog(makeError(true, "boom", ""));
        QCOMPARE(dialog.objectName(), QString("FatalErrorDialog"));
        QCOMPARE(dialog.windowTitle(), QString("VornUI: An error has occurred"));
        // Read before the dialog is shown, so this is the size set by the constructor and not one
        // adjusted by a window manager.
        QCOMPARE(dialog.size(), QSize(888, 595));
        QCOMPARE(dialog.minimumSize(), QSize(500, 350));

        auto* grid = child<QGridLayout>(dialog, "gridLayout");
        auto* groupBox = child<QGroupBox>(dialog, "groupBox");
        auto* buttonBox = child<QDialogButtonBox>(dialog, "buttonBox");
        // The pointers are checked together before the first use, so a missing child ends the test
        // instead of crashing it.
        QVERIFY(grid && groupBox && buttonBox);
        QCOMPARE(dialog.layout(), grid);
        QCOMPARE(gridCell(grid, grid->indexOf(groupBox)).first, 1);
        QCOMPARE(gridCell(grid, grid->indexOf(buttonBox)).first, 4);
        QVERIFY(groupBox->isFlat());
        QVERIFY(groupBox->title().isEmpty());
        QCOMPARE(groupBox->minimumHeight(), 200);
        QCOMPARE(buttonBox->orientation(), Qt::Horizontal);
        QVERIFY(!buttonBox->centerButtons());

        auto* vertical = child<QVBoxLayout>(dialog, "verticalLayout");
        auto* messageLabel = child<QLabel>(dialog, "messageLabel");
        auto* errorText = child<QTextBrowser>(dialog, "errorText");
        auto* dragGrid = child<QGridLayout>(dialog, "gridLayout_2");
        QVERIFY(vertical && messageLabel && errorText && dragGrid);
        QCOMPARE(groupBox->layout(), vertical);
        QCOMPARE(vertical->indexOf(messageLabel), 0);
        QCOMPARE(vertical->indexOf(errorText), 1);
        // The third entry is a nested layout and not a widget, so it is reached through its layout
        // item.
        QCOMPARE(vertical->itemAt(2)->layout(), dragGrid);
        QVERIFY(messageLabel->wordWrap());
        QVERIFY(errorText->isReadOnly());
        QCOMPARE(errorText->frameShape(), QFrame::NoFrame);
        QCOMPARE(errorText->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(errorText->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(errorText->sizeAdjustPolicy(), QAbstractScrollArea::AdjustToContents);
        QCOMPARE(errorText->lineWrapMode(), QTextEdit::WidgetWidth);

        auto* dragLabel = child<QLabel>(dialog, "logsDragLabel");
        auto* dragZone = child<ui::widget::DragZoneWidget>(dialog, "logsDragZone");
        auto* buttonColumn = child<QVBoxLayout>(dialog, "verticalLayout_3");
        auto* emailButton = child<QPushButton>(dialog, "emailButton");
        QVERIFY(dragLabel && dragZone && buttonColumn && emailButton);
        int row, column, rowSpan, columnSpan;
        // The full position is needed here because the spans matter: the label starts at row 0,
        // column 0 and stretches over the three columns used by the row of the drag zone below.
        dragGrid->getItemPosition(dragGrid->indexOf(dragLabel), &row, &column, &rowSpan,
                                  &columnSpan);
        QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({0, 0, 1, 3}));
        QCOMPARE(gridCell(dragGrid, dragGrid->indexOf(dragZone)), qMakePair(2, 0));
        QCOMPARE(dragZone->minimumSize(), QSize(50, 50));
        QCOMPARE(dragZone->maximumSize(), QSize(200, 200));
        QCOMPARE(dragGrid->itemAtPosition(2, 1)->layout(), buttonColumn);
        // spacerItem() is null for widgets and layouts, so this proves that the third column holds
        // only stretchable space.
        QVERIFY(dragGrid->itemAtPosition(2, 2)->spacerItem());
        QVERIFY(buttonColumn->itemAt(0)->spacerItem());
        QCOMPARE(buttonColumn->indexOf(emailButton), 1);
        QCOMPARE(emailButton->text(), QString("Send Report as Email"));
        QCOMPARE(emailButton->toolTip(), QString("Drag these log files to the email."));

        // The address is taken from the dialog and not repeated here, so changing it needs no
        // change in this test. Only the "@" and its place in the label are fixed.
        const QString address = ui::dialog::FatalErrorDialog::errorReportAddress();
        QVERIFY(address.contains('@'));
        QCOMPARE(dragLabel->text(),
                 QString("Please drag the log file from the arrow below into an email to %1.")
                     .arg(address));
    }

    void messageAndButtons_data()
    {
        QTest::addColumn<bool>("fatal");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("buttons");

        QTest::newRow("non-fatal")
            << false << "An error has occurred in VornUI." << int(QDialogButtonBox::Close);
        // The fatal text ends with a line break, which belongs to the comparison.
        QTest::newRow("fatal") << true
                               << "An error has occurred in VornUI.\n\nVorn will close "
                                  "immediately instead of running in an inconsistent state.\n"
                               << int(QDialogButtonBox::Abort);
    }

    void messageAndButtons()
    {
        QFETCH(bool, fatal);
        QFETCH(QString, message);
        QFETCH(int, buttons);

        ui::dialog::FatalErrorDialog dialog(makeError(fatal, "boom", ""));
        QCOMPARE(child<QLabel>(dialog, "messageLabel")->text(), message);
        auto* buttonBox = child<QDialogButtonBox>(dialog, "buttonBox");
        // Compares the whole set of standard buttons, so an extra one fails as well. Close and
        // Abort both carry the reject role, which is why one check of the outcome serves both
        // rows.
        QCOMPARE(int(buttonBox->standardButtons()), buttons);
        QCOMPARE(buttonBox->buttons().size(), 1);

        // The single button ends the dialog as rejected, and only the dialog.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        buttonBox->buttons().first()->click();
        QCOMPARE(rejected.size(), 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void details_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");

        QTest::newRow("no message") << "Assert failure at a.cpp:72"
                                    << ""
                                    << "VornUI 7.5-1 [farmhost 9.1] Error:\n"
                                       "    Assert failure at a.cpp:72";
        // The message adds a section of its own after a blank line. The row above shows that an
        // empty message leaves out the heading too.
        QTest::newRow("with message") << "Assert failure at a.cpp:72"
                                      << "Invalid job item"
                                      << "VornUI 7.5-1 [farmhost 9.1] Error:\n"
                                         "    Assert failure at a.cpp:72\n\n"
                                         "Further information:\nInvalid job item";
        // Two traps in one row. Tags read as HTML would vanish from the plain text, and a "%1"
        // inside the error text would be replaced if the parts were inserted by successive arg()
        // calls.
        QTest::newRow("markup stays text") << "<b>bold</b> %1"
                                           << "<i>x</i> & %2"
                                           << "VornUI 7.5-1 [farmhost 9.1] Error:\n"
                                              "    <b>bold</b> %1\n\n"
                                              "Further information:\n<i>x</i> & %2";
        QTest::newRow("non-ASCII") << "Fehler: Größe"
                                   << ""
                                   << "VornUI 7.5-1 [farmhost 9.1] "
                                      "Error:\n    Fehler: Größe";
    }

    // Follows the same error text along both ways out of the dialog, the text on screen and the
    // mail, and expects them to agree.
    void details()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        QFETCH(QString, details);

        ui::dialog::FatalErrorDialog dialog(makeError(false, what, message));
        QCOMPARE(child<QTextBrowser>(dialog, "errorText")->toPlainText(), details);

        QTest::mouseClick(child<QPushButton>(dialog, "emailButton"), Qt::LeftButton);
        QCOMPARE(m_mail.urls.size(), 1);
        const QUrl url = m_mail.urls.first();
        QCOMPARE(url.scheme(), QString("mailto"));
        QCOMPARE(url.path(), ui::dialog::FatalErrorDialog::errorReportAddress());
        const QUrlQuery query(url);
        // Exactly a subject and a body; the recipient is the path of the URL and not a query item.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded),
                 QString("VornUI 7.5-1 [farmhost 9.1] Error:"));
        // The body repeats the details and then asks for the log file by its path, since a mailto
        // URL built from these two items carries no attachment.
        QCOMPARE(query.queryItemValue("body", QUrl::FullyDecoded),
                 details + "\n\n--- Please attach the log file " + m_log + "\n\n");
    }

    // Feeds the dialog a message full of URL syntax. Left unescaped, the "&" would end the body
    // after "x" and turn two items into four, with cc and attach added, while the "#" would cut
    // off the rest as a fragment.
    void reportIsOneEncodedAddress()
    {
        ui::dialog::FatalErrorDialog dialog(
            makeError(true, "boom", "x&cc=other@example.org&attach=/etc/passwd#frag?y=1 +z"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* button = child<QPushButton>(dialog, "emailButton");
        QTest::mouseClick(button, Qt::LeftButton);
        // The second click must compose a second mail, so the button may not disable itself or
        // close the dialog.
        QTest::mouseClick(button, Qt::LeftButton);

        // Usable again and again; the dialog stays open.
        QCOMPARE(m_mail.urls.size(), 2);
        QVERIFY(dialog.isVisible());

        const QUrl url = m_mail.urls.first();
        const QByteArray encoded = url.toEncoded();
        // Checked on the encoded bytes, because a decoded view would hide a missing escape. The
        // plus sign is included since form-style decoders read it as a blank.
        for (const char c : {' ', '\n', '#', '+'})
            QVERIFY2(!encoded.contains(c), encoded.constData());
        QVERIFY(url.fragment().isNull());
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems().size(), 2);
        QVERIFY(!query.hasQueryItem("cc"));
        QVERIFY(!query.hasQueryItem("attach"));
        // Decoding has to give back the message character for character, including the plus sign
        // and the blank before it.
        QVERIFY(query.queryItemValue("body", QUrl::FullyDecoded)
                    .contains("\n\nFurther information:\n"
                              "x&cc=other@example.org&attach=/etc/passwd#frag?y=1 +z\n\n---"));
    }
};

QTEST_MAIN(TestFatalErrorDialog)
#include "tst_fatalerrordialog.moc"
