#include "label_formats.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "widgets/creation/address_book_dialog.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString accountKey = u"4dr3ssB00kK3y0000000000000000000"_s;

FaxJobRecipient recipient(const QString& number)
{
    FaxJobRecipient entry;
    entry.faxNumber = number;
    return entry;
}

// An answer of the address book with these (name, first name, number) entries.
QByteArray book(const QList<QStringList>& entries)
{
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
    std::optional<std::optional<QList<Address>>> _result;

    QDialog* open(const QList<FaxJobRecipient>& recipients = {}, const std::optional<QByteArray>& answer = book(office))
    {
        if (answer)
        {
            VezOreSimulator::Fault fault;
            fault.body = *answer;
            _ui.simulator.injectFault("GET", u"addresses"_s, fault);
        }
        _result.reset();
        _ui.run([](AppContext app, QList<FaxJobRecipient> listed,
                   std::optional<std::optional<QList<Address>>>* result) -> QCoro::Task<void> {
            *result = co_await AddressBookDialog::showAsync(nullptr, app, accountKey, listed);
        }(_ui.context(), recipients, &_result));
        return TestSupport::topmost(u"addressBookDialog"_s);
    }

    QDialog* open(const QList<FaxJobRecipient>& recipients, const QList<QStringList>& entries)
    {
        return open(recipients, std::optional(book(entries)));
    }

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
        const QModelIndex index = card(number);
        QVERIFY(index.isValid());
        list()->scrollTo(index);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(index).center());
    }

    static bool ticked(const QString& number) { return card(number).data(Qt::CheckStateRole).toInt() == Qt::Checked; }

    static QString visibleText(const QString& name)
    {
        auto* label = dialog()->findChild<QLabel*>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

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

    void init() { _ui.reset(); }

    void cleanup()
    {
        TestSupport::closeDialogs();
        QVERIFY(_ui.waitUntilAllEnded());
        QCOMPARE(_ui.failures(), QStringList());
    }

    // One request without parameters; progress while it runs; then the cards, those of listed numbers
    // disabled and unticked; the filter field takes the focus.
    void loading()
    {
        VezOreSimulator::Fault slow;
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
        QVERIFY(!(card(u"030 7654321"_s).flags() & Qt::ItemIsEnabled));
        QVERIFY(card(u"0221 4770"_s).flags() & Qt::ItemIsEnabled);

        click(u"030 7654321"_s);
        QVERIFY(!ticked(u"030 7654321"_s));
        QVERIFY(!takeOver()->isEnabled());
        QTest::mouseClick(dialog()->findChild<QPushButton*>(u"closeButton"_s), Qt::LeftButton);
        QTRY_VERIFY(_result.has_value());
        QVERIFY(!*_result);
        QCOMPARE(addressRequests(), 1);
        QCOMPARE(TestSupport::labelsWithGuessedFormat(&_ui.window), QStringList());
    }

    // Listed numbers count however they are written in the book or in the list.
    void allNumbersListed()
    {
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
        QTEST(shown(), "numbers");
        filterField()->clear();
        QCOMPARE(shown().size(), office.size());
    }

    void notices()
    {
        QVERIFY(open({}, QList<QStringList>{}));
        QTRY_COMPARE(visibleText(u"addressNotice"_s), u"Keine Adressen im Adressbuch vorhanden"_s);
        QCOMPARE(dialog()->findChild<QLabel*>(u"addressNotice"_s)->font().pixelSize(), 18);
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
        QCOMPARE(addressRequests(), 1);
    }

    // 10,000 addresses in one answer, filtered key by key with the list laid out and painted after each
    // keystroke. (How long a keystroke takes is measured by bench/address_filter, not here.)
    void tenThousandAddresses()
    {
        QList<QStringList> many;
        for (int i = 0; i < 10000; ++i)
            many.append({u"Kontakt %1"_s.arg(i), u"Vorname"_s, u"+49 30 %1"_s.arg(1000000 + i * 7)});
        QVERIFY(open({}, many));
        QTRY_COMPARE_WITH_TIMEOUT(list()->model()->rowCount(), 10000, 10000);
        QCOMPARE(addressRequests(), 1);
        for (const QString& text : {u"kontakt 9"_s, u"+49 30 100"_s})
        {
            filterField()->clear();
            for (const QChar c : text)
            {
                QTest::keyClick(filterField(), c.toLatin1());
                list()->doItemsLayout();
                list()->viewport()->repaint();
            }
        }
        QCOMPARE(shown().size(), 1429);
    }
};

QTEST_MAIN(TestAddressBookDialog)
#include "tst_address_book_dialog.moc"
