/*
 * Drives the address book dialog through real mouse and key events and checks its cards, buttons,
 * notices and returned addresses. A test usually builds a JSON answer with book(), lets open()
 * queue it in the simulator and start the dialog in a coroutine, then works on the widgets, which
 * the static helpers look up by object name. What the dialog returns arrives in _result once the
 * coroutine ends, so tests wait for that field before reading it. Loading is asynchronous, so a
 * test first waits for the cards or the filter field. The fixture, with its simulator, window and
 * profile, is shared by the whole class and is reset before each run.
 */
#include "contacts/contact_file.h"
#include "contacts/contact_store.h"
#include "label_formats.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "widgets/creation/address_book_dialog.h"
#include "widgets/kit/labelled_field.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The simulator registers its account under this key and every dialog is opened with it, so both
// sides must use the same constant.
const QString accountKey = u"4dr3ssB00kK3y0000000000000000000"_s;

// Only the number is filled in, because the tests use listed recipients solely to see which cards
// become unpickable.
FaxJobRecipient recipient(const QString& number)
{
    FaxJobRecipient entry;
    entry.faxNumber = number;
    return entry;
}

// An answer of the address book with these (name, first name, number) entries.
QByteArray book(const QList<QStringList>& entries)
{
    // Ids count from 1 in the order of the entries. Each entry needs three items, since at(2) is
    // read unconditionally. An empty first name leaves the key out altogether, whereas an empty
    // number is still sent as an empty string, which is what addressWithoutNumber() relies on.
    QJsonArray data;
    int id = 0;
    for (const QStringList& entry : entries)
    {
        QJsonObject address{{u"id"_s, ++id}, {u"name"_s, entry.at(0)}, {u"faxNumber"_s, entry.at(2)}};
        if (!entry.at(1).isEmpty())
            address.insert(u"firstName"_s, entry.at(1));
        data.append(address);
    }
    return QJsonDocument(QJsonObject{{u"total"_s, data.size()}, {u"data"_s, data}}).toJson(QJsonDocument::Compact);
}

// The order matters: loading() expects the cards in exactly this sequence, and allNumbersListed()
// takes the first two entries by index. The numbers are matched to the filter rows as well: "30
// 12" occurs only in the first and "3012" only in the last.
const QList<QStringList> office{
    {u"Berger"_s, u"Anna"_s, u"+49 30 1234567"_s},
    {u"Bergmann GmbH"_s, QString(), u"030 7654321"_s},
    {u"Amtsgericht Köln"_s, QString(), u"0221 4770"_s},
    {u"Notariat Süd"_s, QString(), u"089 301200"_s},
};
} // namespace

// The address book dialog over a window, against the service simulator.
class TestAddressBookDialog : public QObject
{
    Q_OBJECT

private:
    TestSupport::UiFixture _ui;
    // The outer optional tells whether the dialog has ended, the inner one whether addresses were
    // taken over. Closing the dialog therefore gives a set outer and an empty inner value, which
    // the tests check as has_value() followed by !*_result.
    std::optional<std::optional<QList<Address>>> _result;

    // Passing std::nullopt as the answer means that the caller has already queued its own fault,
    // for instance a delayed or failing one. Otherwise the answer is queued before the dialog
    // starts, so that it is in place when the request arrives.
    QDialog* open(const QList<FaxJobRecipient>& recipients = {}, const std::optional<QByteArray>& answer = book(office))
    {
        if (answer)
        {
            VezOreSimulator::Fault fault;
            fault.body = *answer;
            _ui.simulator.injectFault("GET", u"addresses"_s, fault);
        }
        _result.reset();
        // The lambda captures nothing and takes all it needs as parameters: those are copied into
        // the coroutine frame and outlive this statement, while captures would vanish with the
        // temporary lambda. The result pointer stays valid because _result belongs to the test
        // object.
        _ui.run([](AppContext app, QList<FaxJobRecipient> listed,
                   std::optional<std::optional<QList<Address>>>* result) -> QCoro::Task<void> {
            *result = co_await AddressBookDialog::showAsync(nullptr, app, accountKey, listed);
        }(_ui.context(), recipients, &_result));
        return TestSupport::topmost(u"addressBookDialog"_s);
    }

    // Takes entries in the form of office instead of finished JSON. An empty list gives a valid
    // answer with a total of 0, as notices() uses it.
    QDialog* open(const QList<FaxJobRecipient>& recipients, const QList<QStringList>& entries)
    {
        return open(recipients, std::optional(book(entries)));
    }

    // Looked up afresh on each call, so no pointer to a closed dialog is kept when a test opens a
    // second one. The helpers below dereference the result and need an open dialog.
    static AddressBookDialog* dialog() { return TestSupport::topmost<AddressBookDialog>(u"addressBookDialog"_s); }
    static QListView* list() { return dialog()->addressList(); }
    static QLineEdit* filterField() { return dialog()->findChild<QLineEdit*>(u"addressFilter"_s); }
    static QPushButton* takeOver() { return dialog()->findChild<QPushButton*>(u"takeOverButton"_s); }

    // The numbers of the shown cards, in order.
    static QStringList shown()
    {
        QStringList numbers;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            numbers << list()->model()->index(row, 0).data(AddressBookDialog::numberRole).toString();
        return numbers;
    }

    // Finds a card by its key, "address_" followed by the number, and returns the first match.
    // With an empty number the key is just "address_". A card that is filtered out or does not
    // exist gives an invalid index.
    static QModelIndex card(const QString& number)
    {
        QAbstractItemModel* model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
        {
            const QModelIndex index = model->index(row, 0);
            if (index.data(AddressBookDialog::keyRole).toString() == u"address_" + number)
                return index;
        }
        return {};
    }

    static void click(const QString& number)
    {
        // The card must be shown under the current filter. Scrolling comes first because the click
        // goes to viewport coordinates, and a card outside the visible part could not be hit.
        // Disabled cards get the same click, so a test can show that it has no effect.
        const QModelIndex index = card(number);
        QVERIFY(index.isValid());
        list()->scrollTo(index);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(index).center());
    }

    // An invalid index yields an empty variant, which converts to 0, that is Qt::Unchecked. A card
    // hidden by the filter therefore reads as unticked even if its address is still picked.
    static bool ticked(const QString& number) { return card(number).data(Qt::CheckStateRole).toInt() == Qt::Checked; }

    // A missing label and a hidden one both give an empty string, so one comparison with QString()
    // covers "no notice".
    static QString visibleText(const QString& name)
    {
        auto* label = dialog()->findChild<QLabel*>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

    // Lets tests prove that the book is fetched exactly once, with no second request after clicks
    // or after an error.
    int addressRequests() const
    {
        int count = 0;
        for (const auto& request : _ui.simulator.requests())
            count += request.path.endsWith("/addresses") ? 1 : 0;
        return count;
    }

    static QStringList numbersOf(const QList<Address>& addresses)
    {
        QStringList numbers;
        for (const Address& address : addresses)
            numbers << address.faxNumber;
        return numbers;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_ui.start());
        _ui.simulator.addAccount(accountKey, u"Kanzlei Berger"_s);
        TestSupport::UiFixture::showWindow(_ui.window);
    }

    // Qt Test calls this before every test function and before every row of a data-driven one, and
    // cleanup() after each.
    void init() { _ui.reset(); }

    void cleanup()
    {
        // Dialogs are closed first because tests such as filtering() end with the dialog still
        // open, and its coroutine is then still waiting in showAsync(). Only after closing can the
        // wait for all running work succeed.
        TestSupport::closeDialogs();
        QVERIFY(_ui.waitUntilAllEnded());
        QCOMPARE(_ui.failures(), QStringList());
    }

    // One request without parameters; progress while it runs; then the cards, those of listed numbers
    // disabled and unticked; the filter field takes the focus.
    void loading()
    {
        VezOreSimulator::Fault slow;
        // The delay keeps the answer back long enough for the progress state to be checked right
        // after open(). Without it the cards could already be there.
        slow.delayMs = 300;
        slow.body = book(office);
        _ui.simulator.injectFault("GET", u"addresses"_s, slow);
        QVERIFY(open({recipient(u"030 7654321"_s)}, std::nullopt));
        QVERIFY(dialog()->findChild<QWidget*>(u"addressProgress"_s)->isVisible());
        QVERIFY(!filterField()->isVisible());
        QCOMPARE(takeOver()->text(), u"Übernehmen"_s);
        QVERIFY(!takeOver()->isEnabled());
        QTRY_VERIFY(filterField()->isVisible());
        QTRY_VERIFY(filterField()->hasFocus());
        QCOMPARE(addressRequests(), 1);
        QCOMPARE(_ui.simulator.lastRequest().query, QByteArray());
        QCOMPARE(filterField()->accessibleName(), u"Nach Name oder Nummer filtern"_s);
        QCOMPARE(shown(), (QStringList{u"+49 30 1234567"_s, u"030 7654321"_s, u"0221 4770"_s, u"089 301200"_s}));
        QCOMPARE(card(u"+49 30 1234567"_s).data().toString(), u"Berger, Anna"_s);
        // This number is the one passed as already listed, so its card is present but lacks
        // Qt::ItemIsEnabled, while the others stay pickable.
        QVERIFY(!(card(u"030 7654321"_s).flags() & Qt::ItemIsEnabled));
        QVERIFY(card(u"0221 4770"_s).flags() & Qt::ItemIsEnabled);

        click(u"030 7654321"_s);
        QVERIFY(!ticked(u"030 7654321"_s));
        QVERIFY(!takeOver()->isEnabled());
        QTest::mouseClick(dialog()->findChild<QPushButton*>(u"closeButton"_s), Qt::LeftButton);
        QTRY_VERIFY(_result.has_value());
        // The outer optional is set and the inner one empty: the dialog was closed without taking
        // anything over.
        QVERIFY(!*_result);
        QCOMPARE(addressRequests(), 1);
        QCOMPARE(TestSupport::labelsWithGuessedFormat(&_ui.window), QStringList());
    }

    // Listed numbers count however they are written in the book or in the list.
    void allNumbersListed()
    {
        // Separators and the international prefix must not matter: "030/765 43 21" stands for the
        // book's "030 7654321", and "0049 30 1234567" for "+49 30 1234567". Both cards are then
        // disabled and the button keeps its text without a count.
        QVERIFY(open({recipient(u"030/765 43 21"_s), recipient(u"0049 30 1234567"_s)},
                     QList<QStringList>{office.at(0), office.at(1)}));
        QTRY_COMPARE(list()->model()->rowCount(), 2);
        click(u"030 7654321"_s);
        click(u"+49 30 1234567"_s);
        QVERIFY(!ticked(u"030 7654321"_s) && !ticked(u"+49 30 1234567"_s));
        QVERIFY(!takeOver()->isEnabled());
        QCOMPARE(takeOver()->text(), u"Übernehmen"_s);
    }

    // An address without a number is shown disabled with "keine Faxnummer" and cannot be picked.
    void addressWithoutNumber()
    {
        QVERIFY(open({}, QList<QStringList>{{u"Berger"_s, u"Anna"_s, QString()}, office.at(1)}));
        QTRY_COMPARE(list()->model()->rowCount(), 2);
        // The empty number looks up the key "address_", which here belongs to the only entry
        // without a number.
        const QModelIndex anna = card(QString());
        QCOMPARE(anna.data(AddressBookDialog::numberTextRole).toString(), u"keine Faxnummer"_s);
        QCOMPARE(anna.data(Qt::AccessibleTextRole).toString(), u"Berger, Anna, keine Faxnummer"_s);
        QVERIFY(!(anna.flags() & Qt::ItemIsEnabled));
        QCOMPARE(card(u"030 7654321"_s).data(AddressBookDialog::numberTextRole).toString(), u"030 7654321"_s);
        click(QString());
        QVERIFY(!ticked(QString()));
        QVERIFY(!takeOver()->isEnabled());
        click(u"030 7654321"_s);
        QTest::mouseClick(takeOver(), Qt::LeftButton);
        QTRY_VERIFY(_result.has_value());
        QCOMPARE(numbersOf(**_result), QStringList{u"030 7654321"_s});
    }

    // Each row runs filtering() once. The rows fix the matching rule: case is ignored, umlauts
    // included, and blanks count. ", an" matches only because the filter sees the composed name
    // "Berger, Anna". "30 12" finds "+49 30 1234567" but not "089 301200", and "3012" the reverse.
    void filtering_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("name in capitals") << u"BERG"_s << QStringList{u"+49 30 1234567"_s, u"030 7654321"_s};
        QTest::newRow("name in small letters") << u"berg"_s << QStringList{u"+49 30 1234567"_s, u"030 7654321"_s};
        QTest::newRow("first name") << u", an"_s << QStringList{u"+49 30 1234567"_s};
        QTest::newRow("umlaut in capitals") << u"SÜD"_s << QStringList{u"089 301200"_s};
        QTest::newRow("number with its blank") << u"30 12"_s << QStringList{u"+49 30 1234567"_s};
        QTest::newRow("number without the blank") << u"3012"_s << QStringList{u"089 301200"_s};
        QTest::newRow("plus sign") << u"+49"_s << QStringList{u"+49 30 1234567"_s};
    }
    void filtering()
    {
        QFETCH(QString, filter);
        QVERIFY(open());
        QTRY_VERIFY(filterField()->isVisible());
        QTest::keyClicks(filterField(), filter);
        // Compared at once and not retried, so the list must already be filtered when the
        // keystrokes have been handled.
        QTEST(shown(), "numbers");
        filterField()->clear();
        QCOMPARE(shown().size(), office.size());
    }

    void notices()
    {
        QVERIFY(open({}, QList<QStringList>{}));
        QTRY_COMPARE(visibleText(u"addressNotice"_s), u"Keine Adressen im Adressbuch vorhanden"_s);
        QCOMPARE(dialog()->findChild<QLabel*>(u"addressNotice"_s)->font().pixelSize(), 18);
        // The first dialog has to go before the second opens, since dialog() and the helpers built
        // on it work on the topmost one.
        TestSupport::closeDialogs();

        QVERIFY(open());
        QTRY_VERIFY(filterField()->isVisible());
        QTest::keyClicks(filterField(), u"Xaver"_s);
        QCOMPARE(visibleText(u"addressNotice"_s), u"Keine Adresse(n) zu Ihrem Suchbegriff gefunden"_s);
        QVERIFY(!list()->isVisible());
        filterField()->clear();
        QVERIFY(list()->isVisible());
        QCOMPARE(visibleText(u"addressNotice"_s), QString());
    }

    // Picks keep their order across filtering; hidden picks are returned too; ticking twice unpicks.
    void picking()
    {
        QVERIFY(open());
        QTRY_VERIFY(filterField()->isVisible());
        click(u"089 301200"_s);
        QCOMPARE(takeOver()->text(), u"1 Übernehmen"_s);
        QVERIFY(takeOver()->isEnabled());
        click(u"0221 4770"_s);
        click(u"030 7654321"_s);
        QCOMPARE(takeOver()->text(), u"3 Übernehmen"_s);
        // The second click on this card removes it from the middle of the picks: 089, 0221, 030
        // becomes 089, 030. The later pick of +49 is appended, giving 089, 030, +49. That is the
        // order of ticking, not of the book, and 089 is returned although "berg" hides its card.
        click(u"0221 4770"_s);
        QVERIFY(!ticked(u"0221 4770"_s));
        QCOMPARE(takeOver()->text(), u"2 Übernehmen"_s);
        QTest::keyClicks(filterField(), u"berg"_s);
        QCOMPARE(shown(), (QStringList{u"+49 30 1234567"_s, u"030 7654321"_s}));
        QVERIFY(ticked(u"030 7654321"_s));
        click(u"+49 30 1234567"_s);
        QCOMPARE(takeOver()->text(), u"3 Übernehmen"_s);
        QTest::mouseClick(takeOver(), Qt::LeftButton);
        QTRY_VERIFY(_result.has_value());
        QVERIFY(*_result);
        QCOMPARE(numbersOf(**_result), (QStringList{u"089 301200"_s, u"030 7654321"_s, u"+49 30 1234567"_s}));
    }

    // Return and Enter on the focused "Übernehmen" take the picks over, as a click does.
    void takeOverByKeyboard_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Return") << Qt::Key_Return;
        QTest::newRow("Enter") << Qt::Key_Enter;
    }
    void takeOverByKeyboard()
    {
        QFETCH(Qt::Key, key);
        QVERIFY(open());
        QTRY_VERIFY(filterField()->isVisible());
        click(u"089 301200"_s);
        click(u"0221 4770"_s);
        QCOMPARE(takeOver()->text(), u"2 Übernehmen"_s);
        // Keyboard focus is only given inside an active window, so activation is awaited before
        // setFocus(). The key then goes to whatever widget has the focus, which shows that the
        // button really receives it.
        QVERIFY(QTest::qWaitForWindowActive(dialog()));
        takeOver()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), takeOver());
        QTest::keyClick(QApplication::focusWidget(), key);
        QTRY_VERIFY(_result.has_value());
        QVERIFY(*_result);
        QCOMPARE(numbersOf(**_result), (QStringList{u"089 301200"_s, u"0221 4770"_s}));
    }

    // Two addresses with the same number can both be picked.
    void sameNumberTwice()
    {
        QVERIFY(open({}, QList<QStringList>{{u"Berger"_s, QString(), u"0301234567"_s},
                                            {u"Berger Zentrale"_s, QString(), u"0301234567"_s}}));
        QTRY_COMPARE(list()->model()->rowCount(), 2);
        // Clicks by row, because card() would find the first of the two equal numbers both times.
        // A count of 2 shows that picks are kept per address and not per number.
        for (int row = 0; row < 2; ++row)
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                              list()->visualRect(list()->model()->index(row, 0)).center());
        QCOMPARE(takeOver()->text(), u"2 Übernehmen"_s);
        // Space on the current card unticks it.
        list()->setFocus();
        list()->setCurrentIndex(list()->model()->index(1, 0));
        QTest::keyClick(list(), Qt::Key_Space);
        QCOMPARE(takeOver()->text(), u"1 Übernehmen"_s);
    }

    // "Eigene Kontakte": added, edited, imported and deleted in the dialog, picked beside the service's
    // addresses, in the order they were ticked; the same filter narrows them.
    void ownContacts()
    {
        QVERIFY(open({recipient(u"0221 4770"_s)}));
        QTRY_COMPARE(shown().size(), office.size());
        auto* sources = dialog()->findChild<QTabBar*>(u"addressSources"_s);
        QCOMPARE(sources->tabText(0), u"Faxdienst"_s);
        QCOMPARE(sources->tabText(1), u"Eigene Kontakte"_s);
        QVERIFY(!dialog()->findChild<QWidget*>(u"ownContactActions"_s)->isVisible());
        // This pick is made among the service's addresses and must survive the change of tab; it
        // comes back as the first result at the end.
        click(u"030 7654321"_s);
        QTest::mouseClick(sources, Qt::LeftButton, {}, sources->tabRect(1).center());
        QCOMPARE(dialog()->source(), AddressBookDialog::Source::own);
        QTRY_COMPARE(visibleText(u"addressNotice"_s), u"Noch keine eigenen Kontakte gespeichert"_s);
        QVERIFY(dialog()->findChild<QWidget*>(u"ownContactActions"_s)->isVisible());
        QVERIFY(!dialog()->findChild<QPushButton*>(u"editContactButton"_s)->isEnabled());

        // A new contact: the number refused with its reason, then taken as the rule takes it.
        QTest::mouseClick(dialog()->findChild<QPushButton*>(u"newContactButton"_s), Qt::LeftButton);
        QDialog* editor = nullptr;
        QTRY_VERIFY((editor = TestSupport::topmost(u"contactEditDialog"_s)));
        QTest::keyClicks(editor->findChild<QLineEdit*>(u"contactName"_s), u"Zander, Ute"_s);
        QTest::keyClicks(editor->findChild<QLineEdit*>(u"contactNumber"_s), u"030 / 12ab"_s);
        // Return in the number field tries to save. The letters in "030 / 12ab" make the editor
        // stay open and show the reason at that field's row.
        QTest::keyClick(editor->findChild<QLineEdit*>(u"contactNumber"_s), Qt::Key_Return);
        QVERIFY(editor->isVisible());
        QString numberError;
        for (const LabelledField* row : editor->findChildren<LabelledField*>())
            if (row->field()->objectName() == u"contactNumber")
                numberError = row->error();
        QCOMPARE(numberError, u"Die Faxnummer enthält Buchstaben"_s);
        // The stored form has single blanks in place of the other separators: "030 / 123 45-67"
        // becomes "030 123 45 67".
        editor->findChild<QLineEdit*>(u"contactNumber"_s)->setText(u"030 / 123 45-67"_s);
        QTest::mouseClick(editor->findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
        QTRY_COMPARE(shown(), QStringList{u"030 123 45 67"_s});

        // Imported from a file: a preview of what comes in and what is skipped, then stored.
        const QString file = _ui.profile.filePath(u"Kontakte.csv"_s);
        {
            QFile csv(file);
            QVERIFY(csv.open(QIODevice::WriteOnly));
            csv.write("Name;Firma;Fax\nAmt;Amtsgericht;0221 / 4770\nOhne;;\nDoppelt;;0301234567\n"
                      "Werner, Eva;;040 987654\n");
        }
        _ui.openAnswer = file;
        QTest::mouseClick(dialog()->findChild<QPushButton*>(u"importContactsButton"_s), Qt::LeftButton);
        QDialog* preview = nullptr;
        QTRY_VERIFY((preview = TestSupport::topmost(u"contactImportDialog"_s)));
        QCOMPARE(preview->findChild<QLabel*>(u"importSummary"_s)->text(), u"2 Kontakte werden importiert."_s);
        auto* skipped = preview->findChild<QListWidget*>(u"importSkipped"_s);
        QStringList reasons;
        for (int row = 0; row < skipped->count(); ++row)
            reasons << skipped->item(row)->text();
        QCOMPARE(reasons, (QStringList{u"Zeile 3: keine Faxnummer"_s, u"Zeile 4: schon vorhanden"_s}));
        QTest::mouseClick(preview->findChild<QPushButton*>(u"importButton"_s), Qt::LeftButton);
        // The contacts come sorted by name, Amt, Werner, Zander, and not in the order in which
        // they were added.
        QTRY_COMPARE(shown(), (QStringList{u"0221 4770"_s, u"040 987654"_s, u"030 123 45 67"_s}));
        // A number the job lists is not pickable here either.
        QVERIFY(!(list()->model()->flags(card(u"0221 4770"_s)) & Qt::ItemIsEnabled));

        // The filter narrows the own contacts as it does the service's.
        QTest::keyClicks(filterField(), u"wern"_s);
        QCOMPARE(shown(), QStringList{u"040 987654"_s});
        click(u"040 987654"_s);
        filterField()->clear();

        // Deleting asks first.
        list()->setCurrentIndex(card(u"030 123 45 67"_s));
        // Deleting acts on the current card, not on the ticked ones: 040 987654 is ticked here,
        // yet the contact removed is the current one, 030 123 45 67.
        QVERIFY(dialog()->findChild<QPushButton*>(u"removeContactButton"_s)->isEnabled());
        QTest::mouseClick(dialog()->findChild<QPushButton*>(u"removeContactButton"_s), Qt::LeftButton);
        QDialog* question = nullptr;
        QTRY_VERIFY((question = TestSupport::topmost(u"confirmationDialog"_s)));
        QCOMPARE(question->findChild<QLabel*>(u"messageText"_s)->text(),
                 u"Den Kontakt „Zander, Ute“ (030 123 45 67) löschen?"_s);
        QTest::mouseClick(question->findChild<QPushButton*>(u"acceptButton"_s), Qt::LeftButton);
        QTRY_COMPARE(shown(), (QStringList{u"0221 4770"_s, u"040 987654"_s}));
        // A new ContactStore on the same path checks what was stored, independently of the model
        // behind the list.
        QCOMPARE(ContactStore(ContactStore::pathBeside(_ui.settingsPath())).all().size(), 2);

        QCOMPARE(takeOver()->text(), u"2 Übernehmen"_s);
        QTest::mouseClick(takeOver(), Qt::LeftButton);
        QTRY_VERIFY(_result.has_value());
        QVERIFY(_result->has_value());
        // One pick from each source, in the order of ticking across the two tabs. The own contact
        // is returned as an Address that carries its name.
        QCOMPARE(numbersOf(**_result), (QStringList{u"030 7654321"_s, u"040 987654"_s}));
        QCOMPARE((**_result).at(1).name, u"Werner, Eva"_s);
    }

    // The own contacts without a mouse: Ctrl+Tab to the source, Ctrl+N for a new contact, F2 to edit the
    // current one, Del to delete it (which asks, and Escape keeps it); Del in the filter field stays there.
    void ownContactsByKeyboard()
    {
        Contact zander;
        zander.name = u"Zander, Ute"_s;
        zander.faxNumber = u"030 123 45 67"_s;
        QCOMPARE(ContactStore(ContactStore::pathBeside(_ui.settingsPath())).addAll({zander}), 1);
        QVERIFY(open());
        QVERIFY(QTest::qWaitForWindowActive(dialog()));
        QTRY_COMPARE(shown().size(), office.size());
        // Keys go where the focus is; the focus is checked before each.
        const auto keys = [](const QString& focused, const QString& text, int key, Qt::KeyboardModifiers with = {}) {
            QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focused);
            QTest::keyClicks(QApplication::focusWidget(), text);
            if (key)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), with);
        };
        filterField()->setFocus();
        keys(u"addressFilter"_s, {}, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(dialog()->source(), AddressBookDialog::Source::own);
        QTRY_COMPARE(shown(), QStringList{u"030 123 45 67"_s});

        keys(u"addressFilter"_s, {}, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(TestSupport::topmost(u"contactEditDialog"_s));
        keys(u"contactName"_s, u"Amt"_s, Qt::Key_Tab);
        keys(u"contactCompany"_s, u"Amtsgericht"_s, Qt::Key_Tab);
        // Brackets are dropped and the hyphen becomes a blank, so "(0221) 47-70" is shown as "0221
        // 47 70". Return in this field saves the contact.
        keys(u"contactNumber"_s, u"(0221) 47-70"_s, Qt::Key_Return);
        QTRY_COMPARE(shown(), (QStringList{u"0221 47 70"_s, u"030 123 45 67"_s}));

        // (The offscreen platform gives the activation back to the book only when asked.)
        dialog()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog()));
        list()->setFocus();
        list()->setCurrentIndex(card(u"030 123 45 67"_s));
        keys(list()->objectName(), {}, Qt::Key_F2);
        QDialog* editor = nullptr;
        QTRY_VERIFY((editor = TestSupport::topmost(u"contactEditDialog"_s)));
        QCOMPARE(editor->findChild<QLineEdit*>(u"contactName"_s)->text(), u"Zander, Ute"_s);
        // Escape leaves the editor without saving; the deletion question below still names the
        // contact as it was.
        keys(u"contactName"_s, {}, Qt::Key_Escape);
        QTRY_VERIFY(!TestSupport::topmost(u"contactEditDialog"_s));
        dialog()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog()));

        keys(list()->objectName(), {}, Qt::Key_Delete);
        QDialog* question = nullptr;
        QTRY_VERIFY((question = TestSupport::topmost(u"confirmationDialog"_s)));
        QCOMPARE(question->findChild<QLabel*>(u"messageText"_s)->text(),
                 u"Den Kontakt „Zander, Ute“ (030 123 45 67) löschen?"_s);
        QTest::keyClick(question, Qt::Key_Escape);
        QTRY_VERIFY(!TestSupport::topmost(u"confirmationDialog"_s));
        QCOMPARE(shown().size(), 2);

        dialog()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog()));
        filterField()->setFocus();
        // Home puts the cursor before "amt", so Del has a character to remove and leaves "mt". Had
        // Del been taken as the command to delete a contact, the text would be unchanged and a
        // question would appear.
        keys(u"addressFilter"_s, u"amt"_s, Qt::Key_Home);
        keys(u"addressFilter"_s, {}, Qt::Key_Delete);
        QCOMPARE(filterField()->text(), u"mt"_s);
        QVERIFY(!TestSupport::topmost(u"confirmationDialog"_s));
        QCOMPARE(ContactStore(ContactStore::pathBeside(_ui.settingsPath())).all().size(), 2);
    }

    // "Kontakte exportieren…" writes the own contacts to the chosen file, in the form its name says.
    void exportOwnContacts()
    {
        Contact zander;
        zander.name = u"Zander, Ute"_s;
        zander.faxNumber = u"030 123 45 67"_s;
        // Has a company but no name, so the expected "Amtsgericht Köln" shows that shownName()
        // falls back to the company.
        Contact court;
        court.company = u"Amtsgericht Köln"_s;
        court.faxNumber = u"0221 4770"_s;
        QCOMPARE(ContactStore(ContactStore::pathBeside(_ui.settingsPath())).addAll({zander, court}), 2);
        QVERIFY(open());
        dialog()->showSource(AddressBookDialog::Source::own);
        QTRY_COMPARE(shown().size(), 2);
        const QString target = _ui.profile.filePath(u"Kontakte.csv"_s);
        // ownContacts() writes a file of the same name in the profile. Removing it first makes the
        // existence check below proof of this export.
        QFile::remove(target);
        _ui.saveAnswer = target;
        QTest::mouseClick(dialog()->findChild<QPushButton*>(u"exportContactsButton"_s), Qt::LeftButton);
        QTRY_VERIFY(QFileInfo::exists(target));
        QCOMPARE(_ui.proposedSavePaths.size(), 1);
        // The dialog proposes a .vcf name while the answer is a .csv path, so the export must
        // follow the chosen name and not its own proposal.
        QVERIFY(_ui.proposedSavePaths.first().endsWith(u"/Kontakte.vcf"_s));
        QStringList read;
        for (const ContactFile::Entry& entry : ContactFile::readFile(target).entries)
            read << entry.contact.shownName() % u": " % entry.contact.faxNumber;
        QCOMPARE(read, (QStringList{u"Amtsgericht Köln: 0221 4770"_s, u"Zander, Ute: 030 123 45 67"_s}));
    }

    // Each row gives a status, a body and the exact detail text. Without a code in the body, 0 is
    // reported. The last row carries bold tags in its detail, which must come through as plain
    // characters and not as formatting.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("details");
        QTest::newRow("401 with 813") << 401 << QByteArray(R"({"code":813,"title":"Customer locked"})")
                                      << u"(VezOreAuthException: Failed to authenticate (code 813))"_s;
        QTest::newRow("401 without code") << 401 << QByteArray(R"({"title":"Unauthorized"})")
                                          << u"(VezOreAuthException: Failed to authenticate (code 0))"_s;
        QTest::newRow("500") << 500 << QByteArray(R"({"code":900,"title":"Error","detail":"<b>Datenbank</b>"})")
                             << u"(VezOreException: VezORE Error 900: <b>Datenbank</b> (code 900))"_s;
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        VezOreSimulator::Fault fault;
        fault.status = status;
        fault.body = body;
        _ui.simulator.injectFault("GET", u"addresses"_s, fault);
        // The failing answer is already queued above, so open() must not add the usual one.
        QVERIFY(open({}, std::nullopt));
        QTRY_COMPARE(visibleText(u"addressFailure"_s), u"Fehler bei Abfrage des Adressbuchs"_s);
        QTEST(visibleText(u"addressFailureDetails"_s), "details");
        QVERIFY(dialog()->findChild<QLabel*>(u"addressFailure"_s)->font().bold());
        QVERIFY(!filterField()->isVisible());
        QVERIFY(!takeOver()->isEnabled());
        QCOMPARE(TestSupport::labelsWithGuessedFormat(dialog()), QStringList());
        QTest::mouseClick(dialog()->findChild<QPushButton*>(u"closeButton"_s), Qt::LeftButton);
        QTRY_VERIFY(_result.has_value());
        QVERIFY(!*_result);
        // One request in total: the dialog does not ask again by itself after an error, not even
        // after a 401.
        QCOMPARE(addressRequests(), 1);
    }

    // 10,000 addresses in one answer, filtered key by key with the list laid out and painted after each
    // keystroke. (How long a keystroke takes is measured by bench/address_filter, not here.)
    void tenThousandAddresses()
    {
        QList<QStringList> many;
        // The numbers run from 1000000 in steps of 7 up to 1069993, so all have seven digits and
        // differ from each other.
        for (int i = 0; i < 10000; ++i)
            many.append({u"Kontakt %1"_s.arg(i), u"Vorname"_s, u"+49 30 %1"_s.arg(1000000 + i * 7)});
        QVERIFY(open({}, many));
        // The first 10000 is the expected number of rows, the second the time limit in
        // milliseconds.
        QTRY_COMPARE_WITH_TIMEOUT(list()->model()->rowCount(), 10000, 10000);
        QCOMPARE(addressRequests(), 1);
        for (const QString& text : {u"kontakt 9"_s, u"+49 30 100"_s})
        {
            filterField()->clear();
            for (const QChar c : text)
            {
                QTest::keyClick(filterField(), c.toLatin1());
                // Layout and painting are normally put off to the event loop. Both calls force
                // them now, so that every keystroke is followed by a full pass over the list.
                list()->doItemsLayout();
                list()->viewport()->repaint();
            }
        }
        // The last filter, "+49 30 100", fits the numbers 1000000 to 1009999. With steps of 7
        // these are i = 0 to 1428, since 1428 * 7 = 9996, which makes 1429 cards.
        QCOMPARE(shown().size(), 1429);
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAddressBookDialog)
#include "tst_address_book_dialog.moc"
