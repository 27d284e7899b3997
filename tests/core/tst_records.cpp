/*
 * Reads and writes the records that travel as JSON, along with their dates, and compares the
 * outcome with fixed texts. Most tests are tables: Qt Test runs the slot ending in _data first,
 * then calls the slot of the same name once per row, which fetches its columns by name. Expected
 * failures are compared through errorText, so the kind of exception counts as well as its wording.
 * Written records are compared as dumped JSON text, so the order and presence of keys matter too.
 * Job rows each alter one key of a single complete job, jobText.
 */
#include "utils/exception.h"
#include "utils/iso_date.h"
#include "vezOre/models/address.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"
#include "vezOre/models/fax_job_template.h"
#include "vezOre/models/types.h"
#include "vezOre/models/version_data.h"
#include "vezOre/models/vezore_list_result.h"

#include <QTest>

#include <nlohmann/json.hpp>

#include <ctime>

using namespace Qt::StringLiterals;
using Json = VezOreJson::Json;

namespace {
// The text form of what reading `text` with `reader` fails with, or "" when it succeeds.
template <typename Reader>
QString readingFailure(const QByteArray& text, Reader reader)
{
    // Parsing happens inside the try as well, so malformed JSON comes back as a text just like a
    // record that is refused.
    try
    {
        reader(Json::parse(text.toStdString()));
    }
    catch (const std::exception& error)
    {
        return errorText(error);
    }
    return QString();
}

// pages is 2.9 on purpose: jobReading expects 2 from it, which shows that the fraction is cut and
// not rounded to 3.
const char* jobText = R"({"options":{"title":"Rechnung","timeToSend":"2024-05-07T12:30:00Z"},"id":"J1",)"
                      R"("status":"finished","statistics":{"pages":2.9},"info":{"templateIsAvailable":true,)"
                      R"("previewIsAvailable":true},"errorCode":null})";

// Puts the process in another time zone for as long as it lives; the local clock follows at once.
class LocalZone
{
public:
    // Both members are filled before the body overwrites TZ. The flag is needed because qgetenv
    // gives an empty array for an unset variable as well as for an empty one.
    explicit LocalZone(const QByteArray& zone) : _saved(qgetenv("TZ")), _wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library take up the new TZ; without it, conversions could go on using the
        // zone it had already read.
        tzset();
    }
    ~LocalZone()
    {
        // An unset variable has to be unset again: an empty TZ is a setting of its own, while no
        // TZ leaves the choice to the system.
        if (_wasSet)
            qputenv("TZ", _saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    // A copy would put the old zone back at the end of its own life, while the first object is
    // still meant to hold the new one.
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    QByteArray _saved;
    bool _wasSet;
};

// A discarded value asks for the key to be removed. Null cannot serve for that, because it is a
// real JSON value that some rows put in place of the old one. The job is parsed afresh on each
// call, so one row's change never reaches the next.
Json jobWith(const char* key, const Json& value)
{
    Json job = Json::parse(jobText);
    if (value.is_discarded())
        job.erase(key);
    else
        job[key] = value;
    return job;
}
} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dateReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written"); // "" when the text is refused
        QTest::newRow("UTC") << u"2024-05-07T12:30:00Z"_s << u"2024-05-07T12:30:00.000Z"_s;
        // Two liberties in one text: a blank in place of the T, and another blank before a
        // lower-case z.
        QTest::newRow("lower-case z, blank") << u"2024-05-07 12:30:00 z"_s << u"2024-05-07T12:30:00.000Z"_s;
        // Without a zone the text is local time, and it is written back without a Z. No conversion
        // takes place, so the row holds in whatever zone the machine is.
        QTest::newRow("local") << u"2024-05-07T14:30:00"_s << u"2024-05-07T14:30:00.000"_s;
        QTest::newRow("basic form") << u"20240507T143000"_s << u"2024-05-07T14:30:00.000"_s;
        QTest::newRow("date only") << u"2024-05-07"_s << u"2024-05-07T00:00:00.000"_s;
        QTest::newRow("hours only") << u"2024-05-07T14"_s << u"2024-05-07T14:00:00.000"_s;
        // An offset is worked into the time and not kept: 14:30 at two hours ahead of UTC is 12:30
        // UTC, written with Z.
        QTest::newRow("offset to UTC") << u"2024-05-07T14:30:00+02:00"_s << u"2024-05-07T12:30:00.000Z"_s;
        // A negative offset is added to reach UTC: 23:30 plus 1:30 is 01:00, which also moves the
        // date to 8 May.
        QTest::newRow("negative offset, no colon") << u"2024-05-07T23:30:00-0130"_s << u"2024-05-08T01:00:00.000Z"_s;
        QTest::newRow("offset hours only") << u"2024-05-07T14:30+02"_s << u"2024-05-07T12:30:00.000Z"_s;
        // The fraction is written with six digits when there are microseconds to show, and with
        // three otherwise, as the .500 of the short fraction below.
        QTest::newRow("microseconds") << u"2024-05-07T14:30:00.123456Z"_s << u"2024-05-07T14:30:00.123456Z"_s;
        // The seventh digit is dropped, not rounded: .1234567 gives .123456, where rounding would
        // give .123457. A comma is accepted as the decimal sign.
        QTest::newRow("digits after micro cut") << u"2024-05-07T14:30:00,1234567"_s << u"2024-05-07T14:30:00.123456"_s;
        QTest::newRow("short fraction") << u"2024-05-07T14:30:00.5"_s << u"2024-05-07T14:30:00.500"_s;
        QTest::newRow("six-digit year") << u"+012024-05-07"_s << u"+012024-05-07T00:00:00.000"_s;
        QTest::newRow("month 13") << u"2024-13-01"_s << u""_s;
        // Fields out of range are refused and not carried over; 30 February must not turn into 1
        // March.
        QTest::newRow("30 February") << u"2024-02-30"_s << u""_s;
        QTest::newRow("25 o'clock") << u"2024-05-07T25:00:00"_s << u""_s;
        QTest::newRow("zone without time") << u"2024-05-07Z"_s << u""_s;
        QTest::newRow("no date") << u"gestern"_s << u""_s;
        QTest::newRow("three-digit year") << u"202-05-07"_s << u""_s;
        // The whole text has to fit the form; a valid date with something behind it is refused.
        QTest::newRow("trailing text") << u"2024-05-07T14:30:00Zx"_s << u""_s;
    }
    void dateReading()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        // Both outcomes are judged. A refused text passes only if the row expects "", and a text
        // accepted against expectation fails at the first comparison, since no written date is
        // empty.
        try
        {
            const IsoDateTime value = IsoDateTime::parse(text);
            QCOMPARE(value.toIsoString(), written);
            // The expected flag is read off the Z in the written form, so a text with an offset
            // has to count as UTC too.
            QCOMPARE(value.isUtc(), written.endsWith(u'Z'));
        }
        catch (const FormatException& error)
        {
            QVERIFY2(written.isEmpty(), qPrintable(error.toString()));
            // The message must quote the refused text unchanged.
            QCOMPARE(error.message(), u"Invalid date format "_s % text);
        }
    }

    void localTimeIsWrittenWithoutZone()
    {
        // Built from date and time fields instead of a parsed text, so writing is checked apart
        // from reading.
        const IsoDateTime local(QDateTime(QDate(2024, 5, 7), QTime(14, 30), Qt::LocalTime));
        QCOMPARE(local.toIsoString(), u"2024-05-07T14:30:00.000"_s);
        QCOMPARE(IsoDateTime::parse(u"2024-05-07T12:30:00Z"_s).dateTime(),
                 QDateTime(QDate(2024, 5, 7), QTime(12, 30), Qt::UTC));
    }

    // Local times next to a change of the clocks read the same on every platform: a skipped reading as
    // the clock shows it after moving forward, a repeated one as its first occurrence. What is read is
    // written back so that it reads as the same instant again.
    void localTimeAtClockChanges_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("written");
        // The year is fixed, because the rows depend on the days on which the clocks change in
        // 2025.
        const auto utc = [](int month, int day, int hour, int minute) {
            return QDateTime(QDate(2025, month, day), QTime(hour, minute), Qt::UTC);
        };
        // Berlin moves from UTC+1 to UTC+2 at 01:00 UTC. The skipped 02:30 is taken with the
        // offset from before the change, giving 01:30 UTC, which the clock then shows as 03:30.
        QTest::newRow("skipped hour") << QByteArray("Europe/Berlin") << u"2025-03-30T02:30:00"_s << utc(3, 30, 1, 30)
                                      << u"2025-03-30T03:30:00.000"_s;
        // The last second before the change still has UTC+1, so it is 00:59:59 UTC. The helper
        // takes no seconds, hence addSecs.
        QTest::newRow("just before the skipped hour") << QByteArray("Europe/Berlin") << u"2025-03-30T01:59:59"_s
                                                      << utc(3, 30, 0, 59).addSecs(59) << u"2025-03-30T01:59:59.000"_s;
        // 02:30 comes twice that night. The first one is still summer time at UTC+2, hence 00:30
        // UTC; the second would be 01:30 UTC.
        QTest::newRow("repeated hour: first occurrence") << QByteArray("Europe/Berlin") << u"2025-10-26T02:30:00"_s
                                                         << utc(10, 26, 0, 30) << u"2025-10-26T02:30:00.000"_s;
        // 03:00 occurs once, in winter time at UTC+1, so it is 02:00 UTC.
        QTest::newRow("after the repeated hour") << QByteArray("Europe/Berlin") << u"2025-10-26T03:00:00"_s
                                                 << utc(10, 26, 2, 0) << u"2025-10-26T03:00:00.000"_s;
        // In Santiago the clocks jump from 00:00 to 01:00 that day. Midnight with the earlier
        // offset of four hours behind UTC is 04:00 UTC, shown as 01:00.
        QTest::newRow("date only, midnight skipped")
            << QByteArray("America/Santiago") << u"2025-09-07"_s << utc(9, 7, 4, 0) << u"2025-09-07T01:00:00.000"_s;
        // In Havana the clocks go back from 01:00 to 00:00, so midnight comes twice; the first is
        // 04:00 UTC, the second 05:00.
        QTest::newRow("date only, midnight repeated")
            << QByteArray("America/Havana") << u"2025-11-02"_s << utc(11, 2, 4, 0) << u"2025-11-02T00:00:00.000"_s;
    }
    void localTimeAtClockChanges()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        QFETCH(QDateTime, instant);
        QFETCH(QString, written);
        // Has to exist before anything is parsed. Its destructor puts the old zone back even when
        // a failing comparison leaves the function early.
        const LocalZone local(zone);
        const IsoDateTime value = IsoDateTime::parse(text);
        QVERIFY(!value.isUtc());
        QCOMPARE(value.dateTime().toUTC(), instant);
        QCOMPARE(value.toIsoString(), written);
        // Closes the circle: for the skipped hour, 03:30 is read back and must give 01:30 UTC
        // again, although the original text said 02:30.
        QCOMPARE(IsoDateTime::parse(written).dateTime().toUTC(), instant);
    }

    void jobReading_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value"); // "-" removes the key
        QTest::addColumn<QString>("failure");
        QTest::newRow("as sent") << QByteArray("id") << QByteArray(R"("J1")") << u""_s;
        // A missing status is accepted and leaves the field empty, whereas a null or unknown one
        // is refused in the rows below.
        QTest::newRow("no status") << QByteArray("status") << QByteArray("-") << u""_s;
        QTest::newRow("unknown status") << QByteArray("status") << QByteArray(R"("paused")")
                                        << u"FormatException: Unknown status: paused"_s;
        QTest::newRow("null status") << QByteArray("status") << QByteArray("null")
                                     << u"FormatException: Unknown status: null"_s;
        // Statistics that are not an object are passed over without failure; once they are an
        // object, the values inside must have the right type.
        QTest::newRow("statistics null ignored") << QByteArray("statistics") << QByteArray("null") << u""_s;
        QTest::newRow("statistics number ignored") << QByteArray("statistics") << QByteArray("7") << u""_s;
        QTest::newRow("statistics not numbers") << QByteArray("statistics") << QByteArray(R"({"pages":"2"})")
                                                << u"TypeError: \"pages\" must be a number or null, found string"_s;
        // A missing info is reported as a wrong type with "no value", while a key missing within
        // info or options is reported as "Missing" in a FormatException.
        QTest::newRow("no info") << QByteArray("info") << QByteArray("-")
                                 << u"TypeError: \"info\" must be an object, found no value"_s;
        QTest::newRow("info incomplete") << QByteArray("info") << QByteArray(R"({"templateIsAvailable":true})")
                                         << u"FormatException: Missing previewIsAvailable"_s;
        QTest::newRow("id null") << QByteArray("id") << QByteArray("null")
                                 << u"TypeError: \"id\" must be a text, found null"_s;
        QTest::newRow("no timeToSend") << QByteArray("options") << QByteArray(R"({"title":"x"})")
                                       << u"FormatException: Missing timeToSend"_s;
        QTest::newRow("bad timeToSend") << QByteArray("options") << QByteArray(R"({"timeToSend":"bald"})")
                                        << u"FormatException: Invalid date format bald"_s;
        QTest::newRow("errorCode a text") << QByteArray("errorCode") << QByteArray(R"("1")")
                                          << u"TypeError: \"errorCode\" must be an integer or null, found string"_s;
    }
    void jobReading()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, failure);
        // "-" has to be caught before parsing, as it is not JSON. It becomes the discarded value
        // that jobWith takes as removal.
        const Json json =
            jobWith(key.constData(), value == "-" ? Json(Json::value_t::discarded) : Json::parse(value.toStdString()));
        try
        {
            const FaxJob job = FaxJob::fromJson(json);
            // Reached only when reading did not throw, so a row that names a failure must fail
            // here.
            QVERIFY2(failure.isEmpty(), "reading succeeded");
            QCOMPARE(job.id, u"J1"_s);
            QCOMPARE(job.status.has_value(), json.contains("status"));
            // No row removes statistics, which this line relies on: looking up an absent key with
            // [] in a constant document is not defined in nlohmann::json. Use contains first if
            // such a row is added.
            QCOMPARE(job.statistics.has_value(), json["statistics"].is_object());
            if (job.statistics)
                QCOMPARE(job.statistics->pages, std::optional<qint64>(2));
        }
        catch (const std::exception& error)
        {
            // On rows meant to succeed, failure is empty, so the comparison reports the unexpected
            // error's text.
            QCOMPARE(errorText(error), failure);
        }
    }

    void optionsWriting_data()
    {
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QByteArray>("written");
        // Keys that were absent on reading are still written: faxHeader and saveDocuments as
        // false, the others as null.
        QTest::newRow("created by the program")
            << QByteArray(R"({"title":"Rechnung","timeToSend":"2024-05-07T14:30:00"})")
            << QByteArray(R"({"title":"Rechnung","timeToSend":"2024-05-07T14:30:00.000","faxHeader":false,)"
                          R"("faxHeaderFrom":null,"stationID":null,"clip":null,"defaultInternationalDialingCode":null,)"
                          R"("costCenter":null,"saveDocuments":false})");
        // An empty title is left out entirely, and a null faxHeader comes out as false, the same
        // as an absent one.
        QTest::newRow("empty title not written, null header reads false")
            << QByteArray(R"({"title":"","timeToSend":"2024-05-07T14:30:00","faxHeader":null,"clip":"0301"})")
            << QByteArray(R"({"timeToSend":"2024-05-07T14:30:00.000","faxHeader":false,"faxHeaderFrom":null,)"
                          R"("stationID":null,"clip":"0301","defaultInternationalDialingCode":null,"costCenter":null,)"
                          R"("saveDocuments":false})");
    }
    void optionsWriting()
    {
        QFETCH(QByteArray, read);
        QFETCH(QByteArray, written);
        QCOMPARE(QByteArray::fromStdString(FaxJobOptions::fromJson(Json::parse(read.toStdString())).toJson().dump()),
                 written);
    }

    // Options made in code differ from options that were read: faxHeader and saveDocuments are
    // left out here as long as nobody sets them, whereas reading fills them with false.
    void newJobOptions()
    {
        FaxJobOptions options;
        options.title = u"Angebot"_s;
        options.timeToSend = IsoDateTime(QDateTime(QDate(2024, 5, 7), QTime(14, 30), Qt::LocalTime));
        QCOMPARE(
            QByteArray::fromStdString(options.toJson().dump()),
            QByteArray(R"({"title":"Angebot","timeToSend":"2024-05-07T14:30:00.000","faxHeaderFrom":null,)"
                       R"("stationID":null,"clip":null,"defaultInternationalDialingCode":null,"costCenter":null})"));
    }

    void recipients_data()
    {
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("senderTime");
        // A null name is read as an empty text and written as "". The absent senderTime is not
        // written at all, while the absent reference and result text are written as null.
        QTest::newRow("name null") << QByteArray(R"({"faxNumber":"+49301234","name":null,"resultCode":17})") << u""_s
                                   << QByteArray(R"({"faxNumber":"+49301234","name":"","recipientReference":null,)"
                                                 R"("resultText":null,"resultCode":17})")
                                   << false;
        // A sender time that cannot be read is dropped without failing the recipient, unlike a bad
        // timeToSend in a job's options.
        QTest::newRow("senderTime no date")
            << QByteArray(R"({"faxNumber":"1","name":"A","senderTime":"gestern"})") << u""_s << QByteArray() << false;
        QTest::newRow("senderTime a number")
            << QByteArray(R"({"faxNumber":"1","name":"A","senderTime":5})") << u""_s << QByteArray() << false;
        QTest::newRow("senderTime") << QByteArray(R"({"faxNumber":"1","name":"A","senderTime":"2024-05-07T12:00Z"})")
                                    << u""_s << QByteArray() << true;
        QTest::newRow("no name key") << QByteArray(R"({"faxNumber":"1"})") << u"FormatException: Missing name"_s
                                     << QByteArray() << false;
        // Two things are wrong here, a name of the wrong type and no faxNumber. The missing key
        // must be the one reported, so presence is checked before types.
        QTest::newRow("keys before values")
            << QByteArray(R"({"name":5})") << u"FormatException: Missing faxNumber"_s << QByteArray() << false;
        QTest::newRow("number null") << QByteArray(R"({"faxNumber":null,"name":"A"})")
                                     << u"TypeError: \"faxNumber\" must be a text, found null"_s << QByteArray()
                                     << false;
    }
    void recipients()
    {
        QFETCH(QByteArray, read);
        QFETCH(QString, failure);
        QFETCH(QByteArray, written);
        QFETCH(bool, senderTime);
        // Reads once only for the failure text; rows that succeed are read again below to look at
        // the record itself.
        QCOMPARE(readingFailure(read, [](const Json& json) { FaxJobRecipient::fromJson(json); }), failure);
        if (!failure.isEmpty())
            return;
        const FaxJobRecipient recipient = FaxJobRecipient::fromJson(Json::parse(read.toStdString()));
        QCOMPARE(recipient.senderTime.has_value(), senderTime);
        // An empty array in this column means that the row does not check writing.
        if (!written.isEmpty())
            QCOMPARE(QByteArray::fromStdString(recipient.toJson().dump()), written);
    }

    void addresses_data()
    {
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("faxNumber");
        // The comma belongs to a first name that is present: without the key only the name is
        // shown, while an empty first name below still gives "Müller, ".
        QTest::newRow("no first name") << QByteArray(R"({"id":1,"name":"Müller","faxNumber":"030 1"})") << u"Müller"_s
                                       << u"030 1"_s;
        QTest::newRow("fax number null") << QByteArray(R"({"id":1,"name":"Müller","faxNumber":null,"firstName":"Eva"})")
                                         << u"Müller, Eva"_s << u""_s;
        QTest::newRow("empty first name")
            << QByteArray(R"({"id":1,"name":"Müller","firstName":""})") << u"Müller, "_s << u""_s;
    }
    void addresses()
    {
        QFETCH(QByteArray, read);
        QFETCH(QString, display);
        QFETCH(QString, faxNumber);
        const Address address = Address::fromJson(Json::parse(read.toStdString()));
        QCOMPARE(address.getDisplayName(), display);
        QCOMPARE(address.faxNumber, faxNumber);
    }

    void versionData_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("recommended");
        QTest::addColumn<bool>("update");
        QTest::newRow("same") << u"3.0.0"_s << u"3.0.0"_s << false;
        QTest::newRow("newer recommended") << u"3.0.0"_s << u"3.1.0"_s << true;
        // Versions are compared for being different, not for being higher: 3.2.0 installed against
        // 3.1.0 recommended still counts as an update, and so does 3.0 against 3.0.0.
        QTest::newRow("newer installed counts") << u"3.2.0"_s << u"3.1.0"_s << true;
        QTest::newRow("texts, not numbers") << u"3.0"_s << u"3.0.0"_s << true;
    }
    void versionData()
    {
        QFETCH(QString, installed);
        QFETCH(QString, recommended);
        QFETCH(bool, update);
        // nlohmann::json turns a list of pairs that each start with a text into an object. The
        // info link is left out on purpose, as the last check expects it to be empty.
        Json json = {{"installedVersion", installed.toStdString()},
                     {"installedVersionStatus", "active"},
                     {"recommendedVersion", recommended.toStdString()},
                     {"recommendedVersionDownloadLink", "https://x/setup.exe"}};
        const VersionData data = VersionData::fromMap(json);
        QCOMPARE(data.updateAvailable(), update);
        QVERIFY(!data.recommendedVersionInfoLink);
    }

    void listAndTemplate()
    {
        // Two entries with a total of 57: the total comes from the document and is not counted
        // from data. The ids run 2, 1 to show that the order is kept.
        const auto list = VezOreListResult<Address>::fromJson(
            Json::parse(R"({"data":[{"id":2,"name":"B"},{"id":1,"name":"A"}],"total":57})"));
        QCOMPARE(list.data.size(), 2);
        QCOMPARE(list.data.first().id, 2);
        QCOMPARE(list.total, 57);
        // The wrong entry is a number inside data; the error names the list's key and the type
        // found.
        QCOMPARE(readingFailure("{\"data\":[1],\"total\":1}",
                                [](const Json& json) { VezOreListResult<Address>::fromJson(json); }),
                 u"TypeError: \"data\" must be an array of objects, found number"_s);
        // The byte 0xff is not valid UTF-8, so this shows that raw bytes are encoded. Six bytes
        // give eight Base64 characters without padding, and the "/" shows that the standard
        // alphabet is used.
        QCOMPARE(QByteArray::fromStdString(FaxJobTemplate::fromPDF(QByteArray("%PDF-\xff")).toJson().dump()),
                 QByteArray(R"({"contentType":"application/pdf","content":"JVBERi3/"})"));
    }

    void filterAndSorting()
    {
        GetJobsFilter filter;
        // An unset title is left out of the query, while the account flag is sent as the text
        // "true" even at its default.
        QCOMPARE(filter.toJson(), (QueryParameters{{u"filterSameAccount"_s, u"true"_s}}));
        filter.filterTitle = u"Rechnung 2024"_s;
        QCOMPARE(filter.toJson(),
                 (QueryParameters{{u"filterTitle"_s, u"Rechnung 2024"_s}, {u"filterSameAccount"_s, u"true"_s}}));
        QVERIFY(filter != GetJobsFilter{});
        QCOMPARE(filter, (GetJobsFilter{u"Rechnung 2024"_s, true}));
        // Equal filters must have equal hashes, or a lookup in a QHash keyed by them would miss.
        QCOMPARE(qHash(filter), qHash(GetJobsFilter{u"Rechnung 2024"_s, true}));
        using JobSorting = Sorting<GetJobsSortField>;
        QVERIFY((JobSorting{GetJobsSortField::createTime, SortOrder::desc}) !=
                (JobSorting{GetJobsSortField::createTime, SortOrder::asc}));
        QCOMPARE(wireText(FaxJobStatus::canceled), u"canceled"_s);
        QCOMPARE(wireText(JobState::resume), u"resume"_s);
    }
};

// Starts with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class stands in a source file.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
