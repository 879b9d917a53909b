// The small dialogs and the program's look at start, against the test cluster's PostgreSQL for
// stored layouts: the remove-layout list holds only the account's layouts and hands back a
// choice of several; the wait message is up and painted for its scope; the fonts are
// registered from a folder or the system font stays with a warning; the window icon.
#include "../preference/PreferenceStoreFixture.h"
#include "../tsm/RecordingLogger.h"

#include "ui/ApplicationLook.h"
#include "ui/LayoutManager.h"
#include "ui/dialog/SmallDialogs.h"

#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "preference/PreferenceManager.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

using preference::PreferenceManager;

namespace {

// Marks the layouts this test creates. Clean-up deletes by this prefix alone, so a test layout
// named without it would stay in the store after the run.
const QString PREFIX = QStringLiteral("tstsd_");
const QString OTHER_USER = QStringLiteral("someone_else");

// The name under which the test stores layouts that the dialog is expected to list; the dialog
// itself is given no user.
QString me()
{
    return util::currentUserName();
}

// Reads the rows in display order, so a comparison with the result checks the sorting as well as
// the content.
QStringList listed(const ui::dialog::RemoveLayoutDialog& dialog)
{
    QStringList names;
    for (int row = 0; row < dialog.layoutList()->count(); ++row)
        names << dialog.layoutList()->item(row)->text();
    return names;
}

} // namespace

class TestSmallDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();

    // Runs before and after the tests. The first run clears what an aborted run left, since the
    // empty-list check would otherwise find old rows. Layouts without the prefix are left in
    // place.
    static void removeTestLayouts()
    {
        for (const QString& user : {me(), OTHER_USER}) {
            for (const auto& layout : PreferenceManager::layouts(user)) {
                if (layout.name.startsWith(PREFIX))
                    PreferenceManager::removeLayout(user, layout.name);
            }
        }
    }

private slots:
    void initTestCase()
    {
        // A failure in here makes QtTest skip the test functions, with the missing parts of the
        // cluster as the message.
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        // The store is pointed at the cluster before instance() is asked for, so the connection
        // checked below is the test's own.
        testcluster::pointStoreAt(m_folder, testcluster::host(), testcluster::prefsPassword());
        QVERIFY(PreferenceManager::instance());
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        removeTestLayouts();
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);
    }

    void cleanupTestCase() { removeTestLayouts(); }

    void removeLayoutListsTheAccountsLayoutsOnly()
    {
        {
            // Built before any test layout exists. The account may own other layouts, so only rows
            // with the prefix must be absent.
            ui::dialog::RemoveLayoutDialog empty;
            QCOMPARE(empty.windowTitle(), QStringLiteral("Remove Layouts"));
            QVERIFY(listed(empty).filter(PREFIX).isEmpty());
            QVERIFY(empty.selectedLayouts().isEmpty());
        }
        for (const QString& name : {PREFIX + "one", PREFIX + "two", PREFIX + "three"})
            QVERIFY(PreferenceManager::addLayout(me(), {name, "Z2VvbWV0cnk=", "c3RhdGU="}));
        // Stored under another user with the same prefix: if the dialog ignored the owner, this
        // name would pass the filter and break the comparison below.
        QVERIFY(PreferenceManager::addLayout(OTHER_USER, {PREFIX + "foreign", "Zw==", "cw=="}));

        ui::dialog::RemoveLayoutDialog dialog;
        // The rows come sorted by name, not in the order added: "three" was stored last but
        // precedes "two", because 'h' sorts before 'w'.
        QCOMPARE(listed(dialog).filter(PREFIX),
                 (QStringList{PREFIX + "one", PREFIX + "three", PREFIX + "two"}));
        QCOMPARE(dialog.layoutList()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(dialog.layoutList()->editTriggers(), QAbstractItemView::NoEditTriggers);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A click, then a click with Ctrl: two chosen.
        const auto clickRow = [&dialog](const QString& name, Qt::KeyboardModifiers modifiers) {
            // first() needs a match, so the name passed in must be in the list.
            QListWidgetItem* item = dialog.layoutList()->findItems(name, Qt::MatchExactly).first();
            // visualItemRect() answers in viewport coordinates, so the click goes to the viewport
            // and not to the list widget around it.
            QTest::mouseClick(dialog.layoutList()->viewport(), Qt::LeftButton, modifiers,
                              dialog.layoutList()->visualItemRect(item).center());
        };
        clickRow(PREFIX + "one", Qt::NoModifier);
        clickRow(PREFIX + "two", Qt::ControlModifier);
        QStringList chosen = dialog.selectedLayouts();
        // Sorted because the check is about which names are chosen, not the order in which the
        // selection returns them.
        chosen.sort();
        QCOMPARE(chosen, (QStringList{PREFIX + "one", PREFIX + "two"}));
    }

    // Built, it is up with its text painted before the work starts; destroyed, it is gone.
    void waitMessageLastsForItsScope()
    {
        // A QPointer turns null when its object is destroyed, so the check after the scope never
        // touches a dangling pointer.
        QPointer<ui::dialog::ScopedMessageDialog> seen;
        {
            ui::dialog::ScopedMessageDialog wait(QStringLiteral("Please wait while settings are "
                                                                "applied..."));
            seen = &wait;
            QCOMPARE(wait.windowTitle(), QStringLiteral("Please wait..."));
            QVERIFY(wait.isVisible());
            QVERIFY(!wait.isModal());
            QCOMPARE(wait.messageText()->alignment(), Qt::AlignCenter);
            QCOMPARE(wait.messageText()->text(),
                     QStringLiteral("Please wait while settings are applied..."));
            // The text is painted: the label's pixels are not all of its background's colour.
            const QImage painted = wait.messageText()->grab().toImage();
            // The text is centred, so the corner pixel is taken as background. The scan stops at
            // the first pixel that differs from it.
            const QRgb background = painted.pixel(0, 0);
            bool text = false;
            for (int y = 0; y < painted.height() && !text; ++y) {
                for (int x = 0; x < painted.width() && !text; ++x)
                    text = painted.pixel(x, y) != background;
            }
            QVERIFY(text);
        }
        QVERIFY(seen.isNull());
        // Also catches a second message window that some other code might have left visible.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<ui::dialog::ScopedMessageDialog*>(top) || !top->isVisible());
    }

    void fontsComeFromTheFolderOrTheSystemFontStays()
    {
        const QString system = QGuiApplication::font().family();
        // The recorder is shared by the whole run, so only growth counts: with 3 entries before,
        // mid(3) holds just the new ones.
        const int before = m_warnings->entries().size();
        QCOMPARE(ui::registerApplicationFonts(m_folder.filePath(QStringLiteral("none"))), system);
        const QStringList warned = m_warnings->messages().mid(before);
        QCOMPARE(warned.size(), 1);
        QVERIFY(warned.first().contains(QStringLiteral("fonts-roboto")));
        QCOMPARE(ui::applicationFontFamily(), system);

        // A folder with a regular face: its family is the program's.
        QTemporaryDir faces;
        const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        // The copy has a Roboto file name but must register as DejaVu Sans: the family comes from
        // the font's own data. The copy fails where that font is not installed.
        QVERIFY(QFile::copy(dejaVu, faces.filePath(QStringLiteral("Roboto-Regular.ttf"))));
        QCOMPARE(ui::registerApplicationFonts(faces.path()), QStringLiteral("DejaVu Sans"));
        QCOMPARE(ui::applicationFontFamily(), QStringLiteral("DejaVu Sans"));
        // Still only the one warning from the missing folder, so the successful registration added
        // none.
        QCOMPARE(m_warnings->entries().size(), before + 1);
    }

    void windowIconHasEverySize()
    {
        const QIcon icon = ui::applicationIcon();
        QCOMPARE(icon.availableSizes().size(), 7);
        // QIcon does not scale a pixmap up, so getting the full 256 pixels shows that a picture at
        // least that large is present.
        for (int size : {16, 32, 256}) {
            const QPixmap pixmap = icon.pixmap(size, size);
            QCOMPARE(pixmap.size(), QSize(size, size));
            // Transparent corners, an opaque middle.
            const QImage image = pixmap.toImage();
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        }
    }
};

QTEST_MAIN(TestSmallDialogs)
#include "tst_smalldialogs.moc"
