// The cover page read back as a fax service's PDF reader reads it: one page, every field as text.
#include "sending/cover_page.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// An empty name is not assigned, so the entry keeps the default of a new FaxJobRecipient.
FaxJobRecipient recipient(const QString& number, const QString& name = QString())
{
    FaxJobRecipient made;
    made.faxNumber = number;
    if (!name.isEmpty())
        made.name = name;
    return made;
}

// A PDF that cannot be loaded leaves zero pages and empty text, so comparing the pages with 1 also
// shows that the file opens.
struct Read
{
    int pages = 0;
    QString text;
};

Read readBack(const QByteArray& pdf)
{
    // The buffer is declared before the document so that it is destroyed after it: the document
    // reads from the device and does not own it.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document(nullptr);
    document.load(&buffer);
    Read read{document.pageCount(), {}};
    // Only the first page, index 0, is read; without pages the text stays empty.
    if (read.pages > 0)
        read.text = document.getAllText(0).text();
    return read;
}

CoverPage::Content content()
{
    CoverPage::Content made;
    made.recipients = {recipient(u"0221 4770"_s, u"Amtsgericht Köln"_s)};
    made.senderName = u"Kanzlei Berger & Partner"_s;
    made.senderFaxNumber = u"+49 30 1234567"_s;
    // Without a time zone this is local time, so the expected "18.12.2026 14:30" does not depend
    // on the zone of the machine.
    made.date = QDateTime(QDate(2026, 12, 18), QTime(14, 30));
    made.pages = 4;
    made.subject = u"Klage 12 O 345/26"_s;
    made.message = u"Sehr geehrte Damen und Herren,\n\nanbei die Unterlagen.\nMit freundlichen Grüßen"_s;
    return made;
}
} // namespace

class TestCoverPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyField()
    {
        const Read read = readBack(CoverPage::bytes(content()));
        QCOMPARE(read.pages, 1);
        // Line breaks and runs of blanks become single blanks, so a label and its value can be
        // compared as one string such as "Seiten 4", however the page lays them out.
        const QString text = read.text.simplified();
        for (const QString& expected :
             {u"Telefax"_s, u"An Amtsgericht Köln 0221 4770"_s, u"Von Kanzlei Berger & Partner Fax +49 30 1234567"_s,
              u"Datum 18.12.2026 14:30"_s, u"Seiten 4"_s, u"Betreff Klage 12 O 345/26"_s,
              u"Nachricht Sehr geehrte Damen und Herren,"_s, u"anbei die Unterlagen."_s, u"Mit freundlichen Grüßen"_s})
            QVERIFY2(text.contains(expected), qPrintable(expected % u" not in: " % text));
    }

    // However much there is to say, the cover is one page: many recipients are counted, a long
    // message is set smaller and then cut.
    void onePageWhateverTheContent_data()
    {
        QTest::addColumn<int>("recipients");
        QTest::addColumn<int>("messageLength");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");
        // Ten recipients are named and the rest counted: 200 - 10 = 190. The tenth gets the number
        // 1000000 + 10, hence "030 1000010".
        QTest::newRow("200 recipients") << 200 << 40
                                        << QStringList{u"Empfänger 10 (030 1000010)"_s, u"und 190 weitere"_s}
                                        << QStringList{u"Empfänger 11"_s};
        QTest::newRow("5,000 characters, set smaller")
            << 1 << 5000 << QStringList{u"Ende der Nachricht"_s} << QStringList{u"…"_s};
        QTest::newRow("12,000 characters, cut")
            << 2 << 12000 << QStringList{u"…"_s} << QStringList{u"Ende der Nachricht"_s};
    }
    void onePageWhateverTheContent()
    {
        QFETCH(int, recipients);
        QFETCH(int, messageLength);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        CoverPage::Content many = content();
        many.recipients.clear();
        for (int i = 1; i <= recipients; ++i)
            many.recipients.append(recipient(u"030 %1"_s.arg(1000000 + i), u"Empfänger %1"_s.arg(i)));
        QString message;
        // The sentence has 40 characters. For 5000 the loop stops at 125 sentences, the cut to
        // 4980 and the 19 characters of the ending give 4999. The ending thus tells whether the
        // message was printed to its end.
        while (message.size() < messageLength - 20)
            message += u"Ein Satz der Nachricht, der weitergeht. "_s;
        many.message = message.left(messageLength - 20) % u" Ende der Nachricht"_s;
        const Read read = readBack(CoverPage::bytes(many));
        QCOMPARE(read.pages, 1);
        const QString text = read.text.simplified();
        for (const QString& each : expected)
            QVERIFY2(text.contains(each), qPrintable(each));
        for (const QString& each : absent)
            QVERIFY2(!text.contains(each), qPrintable(each));
    }

    // Outside text is plain text: control characters are blanks, markup stays as written.
    void outsideText()
    {
        CoverPage::Content odd = content();
        odd.recipients = {recipient(u"0221 4770"_s, u"<b>Amt</b>\u001b[2J"_s)};
        odd.subject = u"Zeile\teins\rzwei"_s;
        // The first two checks use the text as extracted. Only the last one simplifies it, since
        // the tab and the carriage return may come back as different kinds of blanks.
        const QString text = readBack(CoverPage::bytes(odd)).text;
        QVERIFY(text.contains(u"<b>Amt</b>"_s));
        QVERIFY(!text.contains(QChar(0x1b)));
        QVERIFY(text.simplified().contains(u"Zeile eins zwei"_s));
    }
};

QTEST_MAIN(TestCoverPage)
#include "tst_cover_page.moc"
