/*
 * Fills an address book and a job store with invented but repeatable content. Random picks come
 * from generators with fixed seeds, the rest from positions in the tables and from the time passed
 * in, so the order of rows and draws is part of the result. Jobs take recipients from the book, so
 * it is seeded first; with an empty book made-up numbers serve instead. A plan's status decides
 * the times and fax numbers of its job before the store gets it, and only halted, canceled and
 * locked jobs are changed afterwards.
 */
#include "demo_data.h"

#include "address_book.h"
#include "job_store.h"
#include "minimal_pdf.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace VezOreSim {

namespace {

// The area code has no leading zero because the code puts either "+49 " or "0" before it. The
// postal code is text so that "04109" keeps its zero.
struct City
{
    const char16_t* name;
    const char16_t* areaCode;
    const char16_t* zip;
};

// Picked at random for addresses and by position modulo the size for job recipients, so adding or
// moving a city changes both.
const std::array cities{
    City{u"Berlin", u"30", u"10117"},
    City{u"Hamburg", u"40", u"20095"},
    City{u"München", u"89", u"80331"},
    City{u"Köln", u"221", u"50667"},
    City{u"Frankfurt am Main", u"69", u"60311"},
    City{u"Stuttgart", u"711", u"70173"},
    City{u"Düsseldorf", u"211", u"40213"},
    City{u"Leipzig", u"341", u"04109"},
    City{u"Dortmund", u"231", u"44135"},
    City{u"Essen", u"201", u"45127"},
    City{u"Bremen", u"421", u"28195"},
    City{u"Dresden", u"351", u"01067"},
    City{u"Hannover", u"511", u"30159"},
    City{u"Nürnberg", u"911", u"90402"},
    City{u"Münster", u"251", u"48143"},
    City{u"Freiburg im Breisgau", u"761", u"79098"},
};

// Picks from this list and the ones below depend on the list's length as well as the seed: one
// more name changes the result although the seed stays the same.
const std::array surnames{
    u"Müller",   u"Schmidt",  u"Schneider", u"Fischer",    u"Weber",  u"Meyer",   u"Wagner",  u"Becker",
    u"Schulz",   u"Hoffmann", u"Schäfer",   u"Koch",       u"Bauer",  u"Richter", u"Klein",   u"Wolf",
    u"Schröder", u"Neumann",  u"Schwarz",   u"Zimmermann", u"Braun",  u"Krüger",  u"Hofmann", u"Hartmann",
    u"Lange",    u"Schmitt",  u"Werner",    u"Schmitz",    u"Krause", u"Meier",   u"Lehmann", u"Schmid",
    u"Schulze",  u"Maier",    u"Köhler",    u"Herrmann",   u"König",  u"Walter",  u"Mayer",   u"Huber",
    u"Kaiser",   u"Fuchs",    u"Peters",    u"Lang",       u"Scholz", u"Möller",  u"Weiß",    u"Jung",
};

const std::array firstNames{
    u"Anna",    u"Thomas", u"Sabine", u"Michael",   u"Julia",   u"Andreas", u"Katrin", u"Stefan",
    u"Monika",  u"Jürgen", u"Petra",  u"Markus",    u"Claudia", u"Frank",   u"Birgit", u"Matthias",
    u"Susanne", u"Tobias", u"Heike",  u"Christian", u"Jörg",    u"Lena",    u"Günter", u"Sophie",
    u"Klaus",   u"Miriam", u"Uwe",    u"Johanna",   u"Björn",   u"Dörte",
};

// %1 takes the surname of the same entry, so that name, company and mail address agree.
const std::array companyForms{
    u"%1 & Partner Rechtsanwälte",
    u"Steuerberatung %1",
    u"%1 Immobilien GmbH",
    u"Autohaus %1",
    u"%1 Bau GmbH & Co. KG",
    u"Praxis Dr. %1",
    u"%1 Versicherungsmakler",
    u"Notariat %1",
    u"%1 Logistik AG",
    u"Ingenieurbüro %1",
};

const std::array streets{
    u"Hauptstraße", u"Bahnhofstraße", u"Schillerstraße",  u"Goethestraße", u"Lindenallee", u"Marktplatz",
    u"Kirchweg",    u"Am Stadtpark",  u"Friedrichstraße", u"Gartenstraße", u"Königsallee", u"Mühlenweg",
};

// Institutions every law office writes to; firstName stays null for them.
const std::array institutions{
    u"Amtsgericht",    u"Landgericht",   u"Finanzamt",    u"Staatsanwaltschaft",
    u"Arbeitsgericht", u"Sozialgericht", u"Grundbuchamt", u"Ordnungsamt",
};

// Makes a part of a mail address. Umlauts must be spelled out first, since the loop drops
// everything but ASCII letters and digits: "Müller" gives "mueller", without the replacements it
// would give "mller". Spaces and signs vanish too, so "Krause Bau GmbH & Co. KG" becomes
// "krausebaugmbhcokg".
QString ascii(QString text)
{
    text.replace(u"ä"_s, u"ae"_s).replace(u"ö"_s, u"oe"_s).replace(u"ü"_s, u"ue"_s).replace(u"ß"_s, u"ss"_s);
    text.replace(u"Ä"_s, u"Ae"_s).replace(u"Ö"_s, u"Oe"_s).replace(u"Ü"_s, u"Ue"_s);
    QString out;
    for (const QChar c : std::as_const(text))
    {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out.append(c.toLower());
    }
    return out;
}

// The first digit is 1 to 9 and the others 0 to 9, so the subscriber number never starts with a
// zero. It may end in 0, and seedJobs leaves such entries out of its picks.
QString number(QRandomGenerator& random, const City& city, int digits)
{
    QString subscriber;
    for (int i = 0; i < digits; ++i)
        subscriber.append(QChar(u'0' + (i == 0 ? 1 + random.bounded(9) : random.bounded(10))));
    return u"+49 "_s + QString::fromUtf16(city.areaCode) + u' ' + subscriber;
}

// A fax number whose delivery fails with the given code (see JobStore::deliveryResultFor).
QString failingNumber(const City& city, int index, int failureDigit)
{
    // For Frankfurt, index 4 and digit 4 this gives "+49 69 5510440": 55, then 104, the failure
    // digit and the closing 0. Within one job the index differs for each recipient, so the numbers
    // differ too.
    return u"+49 "_s + QString::fromUtf16(city.areaCode) + u" 55" + QString::number(100 + index) +
           QString::number(failureDigit) + u'0';
}

// One row of the job table. A processing row needs at least one recipient, because its start time
// is computed from recipients - 1. For a halted row daysAgo also tells the two cases apart: above
// 0 it was held while sending, at 0 before its time came.
struct JobPlan
{
    const char16_t* title;
    JobStatus status;
    // For final jobs: how many days ago the job was submitted.
    int daysAgo;
    int recipients;
};

// Rows run from the oldest job to the newest. seedJobs numbers them from 1 and uses remainders of
// that number for options, times, pages and recipients, so an inserted row changes the jobs after
// it. Row 20 also gets the document that cannot be converted and therefore has to stay an error
// row.
const std::array plans{
    JobPlan{u"Rechnung 2024-0147", JobStatus::finished, 44, 1},
    JobPlan{u"Mahnung Kundennr. 10483", JobStatus::finished, 43, 2},
    JobPlan{u"Angebot Büromöbel Schreinerei Lang", JobStatus::finished, 41, 1},
    JobPlan{u"Vollmacht Erbschaftsangelegenheit Hofmann", JobStatus::error, 40, 1},
    JobPlan{u"Kündigung Mietvertrag Lindenstraße 12", JobStatus::finished, 38, 1},
    JobPlan{u"Schriftsatz Az. 12 O 345/24", JobStatus::finished, 37, 3},
    JobPlan{u"Klageerwiderung Müller ./. Schneider", JobStatus::canceled, 36, 2},
    JobPlan{u"Auftragsbestätigung 88214", JobStatus::finished, 35, 1},
    JobPlan{u"Rundschreiben Änderung der Bürozeiten", JobStatus::finished, 34, 45},
    JobPlan{u"Einspruch Steuerbescheid 2023", JobStatus::finished, 32, 1},
    JobPlan{u"Kostenfestsetzungsantrag Az. 3 C 118/24", JobStatus::finished, 30, 2},
    JobPlan{u"Terminverlegung Verhandlung 14.11.", JobStatus::error, 29, 2},
    JobPlan{u"Beglaubigte Abschrift Grundbuchauszug", JobStatus::finished, 28, 1},
    JobPlan{u"Mandatsvereinbarung Weber GmbH", JobStatus::finished, 27, 1},
    JobPlan{u"Widerspruch Bußgeldbescheid", JobStatus::locked, 26, 1},
    JobPlan{u"Fristverlängerungsantrag Az. 7 U 55/24", JobStatus::finished, 25, 1},
    JobPlan{u"Vergleichsvorschlag Schäfer ./. Koch", JobStatus::finished, 24, 2},
    JobPlan{u"Akteneinsicht Staatsanwaltschaft", JobStatus::canceled, 22, 1},
    JobPlan{u"Handelsregisteranmeldung Krüger Logistik AG", JobStatus::finished, 21, 1},
    JobPlan{u"Notarvertrag Entwurf", JobStatus::error, 20, 1},
    JobPlan{u"Gehaltsabrechnung Oktober", JobStatus::finished, 19, 3},
    JobPlan{u"Einladung Gesellschafterversammlung", JobStatus::finished, 18, 25},
    JobPlan{u"Abmahnung Urheberrecht Fotografie", JobStatus::finished, 17, 1},
    JobPlan{u"Zahlungserinnerung Rechnung 2024-0152", JobStatus::finished, 16, 1},
    JobPlan{u"Reisekostenabrechnung Seminar Köln", JobStatus::canceled, 15, 1},
    JobPlan{u"Bestellung Kanzleibedarf", JobStatus::finished, 14, 1},
    JobPlan{u"Protokoll Mandantengespräch Neumann", JobStatus::finished, 13, 1},
    JobPlan{u"Stellungnahme zum Gutachten Dr. Richter", JobStatus::error, 12, 3},
    JobPlan{u"Schadenmeldung Nr. 556-221", JobStatus::finished, 11, 1},
    JobPlan{u"Antrag auf Prozesskostenhilfe", JobStatus::finished, 10, 1},
    JobPlan{u"Berufungsbegründung Az. 2 S 41/24", JobStatus::locked, 9, 2},
    JobPlan{u"Anzeige Mietminderung", JobStatus::finished, 8, 1},
    JobPlan{u"Kaufvertrag Fahrzeug Wagner", JobStatus::finished, 7, 1},
    JobPlan{u"Testamentsentwurf Familie Braun", JobStatus::error, 6, 1},
    JobPlan{u"Nachtrag Bauvertrag Hartmann Bau", JobStatus::finished, 5, 2},
    JobPlan{u"Rechnung 2024-0158", JobStatus::finished, 4, 1},
    JobPlan{u"Antrag Mahnbescheid", JobStatus::canceled, 3, 1},
    JobPlan{u"Zustellungsnachweis Az. 5 O 210/24", JobStatus::finished, 2, 1},
    JobPlan{u"Kündigungsschutzklage Fuchs", JobStatus::finished, 1, 2},
    JobPlan{u"Vollstreckungsauftrag Gerichtsvollzieher", JobStatus::halted, 1, 3},
    JobPlan{u"Grundsteuererklärung Objekt Gartenstraße 4", JobStatus::processing, 0, 4},
    JobPlan{u"Honorarnote November", JobStatus::processing, 0, 6},
    JobPlan{u"Rückrufbitte Dr. Krüger", JobStatus::processing, 0, 1},
    JobPlan{u"Arbeitszeugnis Entwurf Lehmann", JobStatus::halted, 0, 2},
    JobPlan{u"Auftragsverarbeitungsvertrag Datenschutz", JobStatus::halted, 0, 1},
    JobPlan{u"Übergabeprotokoll Wohnung Schillerstraße", JobStatus::scheduled, 0, 1},
    JobPlan{u"Rechnung 2024-0163", JobStatus::scheduled, 0, 2},
    JobPlan{u"Jahresabschluss Unterlagen Steuerberatung", JobStatus::scheduled, 0, 1},
    JobPlan{u"Einladung Sommerfest der Kanzlei", JobStatus::scheduled, 0, 30},
    JobPlan{u"Schriftsatz Az. 9 O 77/24 Replik", JobStatus::scheduled, 0, 1},
    JobPlan{u"Eilantrag einstweilige Verfügung", JobStatus::scheduling, 0, 1},
    JobPlan{u"Mandantenschreiben Sachstand", JobStatus::scheduling, 0, 2},
};

// Builds one list of lines per page. The pages differ only in their last line, for example "Seite
// 2 von 3".
QByteArray documentFor(const QString& title, const QDateTime& created, int pages)
{
    QList<QStringList> content;
    for (int page = 1; page <= pages; ++page)
    {
        content.append(
            {title, u"Kanzlei Demo · Rechtsanwälte und Notare"_s, u"Lindenallee 12, 50667 Köln"_s, QString(),
             u"Köln, den %1"_s.arg(created.toString(u"dd.MM.yyyy"_s)), QString(), u"Sehr geehrte Damen und Herren,"_s,
             u"anbei übersenden wir Ihnen die Unterlagen zur weiteren Veranlassung."_s,
             u"Für Rückfragen stehen wir Ihnen gern zur Verfügung."_s, QString(), u"Mit freundlichen Grüßen"_s,
             u"Kanzlei Demo"_s, QString(), u"Seite %1 von %2"_s.arg(page).arg(pages)});
    }
    return MinimalPdf::build(content);
}

} // namespace

// Adds 124 generated entries and then three fixed ones. An additional draw anywhere in the loop
// changes the values of everything generated after it.
void DemoData::seedAddresses(AddressBook& book)
{
    QRandomGenerator random(20240517);
    for (int i = 0; i < 124; ++i)
    {
        // One city supplies the place, the postal code and the area code of both numbers, so that
        // they fit together.
        const City& city = cities[random.bounded(int(cities.size()))];
        SimAddress entry;
        entry.street = QString::fromUtf16(streets[random.bounded(int(streets.size()))]) + u' ' +
                       QString::number(1 + random.bounded(120));
        entry.city = QString::fromUtf16(city.name);
        entry.zip = QString::fromUtf16(city.zip);
        entry.countryCode = 49;
        // bounded(3) gives 0 to 2, so the fax number has 6 to 8 digits after the area code.
        entry.faxNumber = number(random, city, 6 + random.bounded(3));
        entry.telephone = number(random, city, 7);

        // In each group of eight, kinds 0 to 3 work for a company, 4 to 6 are private people and 7
        // is an authority. The institution moves on by one per group and starts again after eight:
        // i = 7 and i = 71 both get the first one.
        const int kind = i % 8;
        if (kind == 7)
        {
            // An authority: the name is the institution and its city.
            entry.name = QString::fromUtf16(institutions[(i / 8) % institutions.size()]) + u' ' + entry.city;
            entry.company = entry.name;
            // Only the first word of the city is used: "Amtsgericht Frankfurt am Main" gets
            // poststelle@amtsgericht-frankfurt.example.de. The dash is added outside ascii(),
            // which would remove it.
            entry.email = u"poststelle@"_s + ascii(entry.name.section(u' ', 0, 0)) + u'-' +
                          ascii(entry.city.section(u' ', 0, 0)) + u".example.de"_s;
            book.add(std::move(entry));
            continue;
        }
        const QString surname = QString::fromUtf16(surnames[random.bounded(int(surnames.size()))]);
        entry.name = surname;
        entry.firstName = QString::fromUtf16(firstNames[random.bounded(int(firstNames.size()))]);
        if (kind < 4)
        {
            entry.company = QString::fromUtf16(companyForms[random.bounded(int(companyForms.size()))]).arg(surname);
            entry.email = ascii(entry.firstName.left(1)) + u'.' + ascii(surname) + u'@' +
                          ascii(entry.company).left(18) + u".example.de"_s;
        }
        else
        {
            entry.email = ascii(entry.firstName) + u'.' + ascii(surname) + u"@mail.example.de"_s;
        }
        // The exceptions come after all draws of the entry, so they do not shift the random
        // sequence. This one hits i = 5, 36, 67 and 98, which seedJobs then cannot pick as
        // recipients.
        if (i % 31 == 5)
            entry.faxNumber = QString(); // only reachable by phone
        // Hits i = 9, 46, 83 and 120, so that entries without a country code occur as well.
        if (i % 37 == 9)
            entry.countryCode.reset();
        // Hits i = 13 and 54. The remainder also fits i = 95, but that is an authority and has
        // already left the round. The mail address was built before this and keeps the drawn first
        // name.
        if (i % 41 == 13)
            entry.firstName = u""_s;
        book.add(std::move(entry));
    }

    // A few entries that searches and encodings like to meet.
    book.add(SimAddress{0, u"Büro & Co KG"_s, u"+49 30 2345678"_s, QString(), u"Büro & Co KG"_s,
                        u"info@buero-und-co.example.de"_s, u"+49 30 2345600"_s, u"Torstraße 5"_s, u"Berlin"_s,
                        u"10119"_s, 49});
    // The fax number is in national form with a dash, so a search for "43022009" finds it only
    // through the comparison of digits.
    book.add(SimAddress{0, u"Ärztekammer Nordrhein"_s, u"0211 4302-2009"_s, QString(), u"Ärztekammer Nordrhein"_s,
                        QString(), u"0211 4302-0"_s, u"Tersteegenstraße 9"_s, u"Düsseldorf"_s, u"40474"_s, 49});
    // Has letters outside ASCII in name, first name, company and city, and no telephone number.
    book.add(SimAddress{0, u"Groß"_s, u"+49 89 5544332"_s, u"Özlem"_s, u"Groß Übersetzungen"_s,
                        u"o.gross@uebersetzungen.example.de"_s, QString(), u"Leopoldstraße 40"_s, u"München"_s,
                        u"80802"_s, 49});
}

// Times are counted from now, so waiting jobs lie ahead of the moment of seeding and finished ones
// behind it, whenever this runs.
void DemoData::seedJobs(JobStore& jobs, const AddressBook& book, const QString& ownerKey, const QDateTime& now)
{
    // A generator of its own keeps these picks independent of the number of draws that the
    // addresses needed.
    QRandomGenerator random(4711);
    QList<SimAddress> reachable;
    // The empty query returns every entry, and without sorting they come in id order, so the picks
    // below do not depend on the rules of a collator.
    for (const SimAddress& entry : book.search(QString(), false))
    {
        // Numbers ending in 0 fail; keep them out of the address picks so that outcomes follow the plan.
        if (!entry.faxNumber.isEmpty() && JobStore::deliveryResultFor(entry.faxNumber) == 0)
            reachable.append(entry);
    }

    int index = 0;
    for (const JobPlan& plan : plans)
    {
        ++index;
        const QString title = QString::fromUtf16(plan.title);
        SimJob job;
        job.ownerKey = ownerKey;
        job.options.insert(u"title"_s, title);
        // Job 3 gets KST-103 and job 21 gets KST-100; the values stay between 100 and 106.
        if (index % 3 == 0)
            job.options.insert(u"costCenter"_s, u"KST-%1"_s.arg(100 + index % 7));
        if (index % 4 == 0)
        {
            job.options.insert(u"faxHeader"_s, true);
            job.options.insert(u"faxHeaderFrom"_s, u"Kanzlei Demo"_s);
        }
        job.timeToSendInUtc = index % 2 == 0;

        switch (plan.status)
        {
        case JobStatus::processing:
            // Sending started a little while ago; some recipients may have their result already.
            job.createTime = now.addSecs(-1800 - 60 * index);
            // Sets the start back by some whole delivery times plus 15 seconds, at most one
            // delivery time fewer than there are recipients. Job 41 with 4 recipients started two
            // delivery times ago, job 43 with a single one just 15 seconds ago.
            job.timeToSend = now.addSecs(-JobStore::deliverySeconds * std::min(index % 3, plan.recipients - 1) - 15);
            break;
        case JobStatus::halted:
            if (plan.daysAgo > 0)
            {
                // Held while sending: the first recipient has its result, the others wait.
                job.createTime = now.addDays(-plan.daysAgo);
                job.timeToSend = now.addSecs(-JobStore::deliverySeconds - 15);
                break;
            }
            // A halted job with daysAgo 0 takes the times of a scheduled one and is then held
            // while its start still lies ahead.
            [[fallthrough]];
        case JobStatus::scheduled:
            // Created 1 to 5 hours ago and due in 2, 7, 12 or 17 hours. Job 46 was created 2 hours
            // ago and is due in 12.
            job.createTime = now.addSecs(-3600 * (1 + index % 5));
            job.timeToSend = now.addSecs(3600 * (2 + 5 * (index % 4)));
            break;
        case JobStatus::scheduling:
            // Created only 2 to 4 seconds ago, so the job is still fresh when it reaches the
            // store.
            job.createTime = now.addSecs(-(index % 3) - 2);
            job.timeToSend = now.addSecs(600);
            break;
        default:
            // Finished, error, canceled and locked jobs come here. The hours and minutes vary the
            // time of day: job 1 is created 44 days, 2 hours and 1 minute before now.
            job.createTime = now.addDays(-plan.daysAgo).addSecs(-3600 * (1 + index % 7) - 60 * index);
            // Every fifth job waits three hours for its start, the others two minutes. With the
            // ages in the table both times lie in the past.
            job.timeToSend = job.createTime.addSecs(index % 5 == 0 ? 3 * 3600 : 120);
            break;
        }
        // Cuts the start down to a whole second; createTime keeps its milliseconds.
        job.timeToSend = job.timeToSend.addMSecs(-job.timeToSend.time().msec());

        const bool failAll = plan.status == JobStatus::error;
        for (int r = 0; r < plan.recipients; ++r)
        {
            SimRecipient recipient;
            // Neighboring recipients get different cities, and a job with more than 16 recipients
            // goes round the list again.
            const City& city = cities[(index + r) % cities.size()];
            // The order of these branches matters: an error job takes failing numbers for all its
            // recipients before any other rule applies. In other jobs with several recipients
            // every fifth one fails, for example 9 of the 45 in job 9. A job with one recipient is
            // left out of that, since its only failure would contradict the plan.
            if (failAll)
            {
                recipient.faxNumber = failingNumber(city, index + r, (index + r) % 10);
                recipient.name = u""_s;
            }
            else if ((index + r) % 5 == 4 && plan.recipients > 1)
            {
                // Now and then a delivery of a larger job fails; the job still ends as finished.
                recipient.faxNumber = failingNumber(city, index + r, (index * 3 + r) % 10);
                recipient.name = u""_s;
            }
            else if (!reachable.isEmpty() && (index + r) % 4 != 3)
            {
                // Each pick is independent, so the same address can occur twice in one job.
                const SimAddress& entry = reachable.at(random.bounded(int(reachable.size())));
                recipient.faxNumber = entry.faxNumber;
                recipient.name = entry.firstName.isEmpty() ? entry.name : entry.firstName + u' ' + entry.name;
            }
            else
            {
                // Gives seven digits from 2000001 to 9999998 after the area code in national form,
                // such as "030 2000001", so jobs contain both ways of writing a number.
                recipient.faxNumber = u"0"_s + QString::fromUtf16(city.areaCode) + u' ' +
                                      QString::number(2000001 + random.bounded(7999998));
                // The number was drawn freely and may be one that fails, which the plan does not
                // want here. Its last digit then becomes 7: "030 2345670" turns into "030
                // 2345677".
                if (JobStore::deliveryResultFor(recipient.faxNumber) != 0)
                {
                    recipient.faxNumber.chop(1);
                    recipient.faxNumber.append(u'7');
                }
                recipient.name = u""_s;
            }
            // All recipients of such a job share the reference; for job 7 it is "Az. 107/24".
            if (index % 6 == 1)
                recipient.recipientReference = u"Az. %1/%2"_s.arg(100 + index).arg(24);
            job.recipients.append(recipient);
        }

        // The service keeps documents for a month; older jobs have none.
        const int pages = 1 + index % 3;
        // The limit includes day 30: job 11 still has its document, while job 10, 32 days old, has
        // none and its page count is not set.
        if (plan.daysAgo <= 30)
        {
            job.document = documentFor(title, job.createTime, pages);
            job.pages = pages;
        }
        // One document the service could not convert: it fails with result code 300 when sending starts.
        if (index == 20)
            job.document = QByteArray("PK\x03\x04 Entwurf.docx");

        // The planned status is not passed on: the store gets only times, numbers and document.
        // job has been moved from, so the code below works on the stored job through the
        // reference.
        SimJob& added = jobs.add(std::move(job), now);
        switch (plan.status)
        {
        case JobStatus::halted:
            jobs.hold(added);
            break;
        case JobStatus::canceled: // canceled while it was still waiting for its time
        case JobStatus::locked:   // locked by the service before sending, for example for a missing credit
            // Either way no recipient has a result.
            added.status = plan.status;
            // These jobs went into the store with a start in the past and ordinary numbers, so any
            // outcome set there has to be removed. Otherwise a canceled job could show an error
            // code.
            added.errorCode.reset();
            for (SimRecipient& recipient : added.recipients)
            {
                // Code, text and sender time describe one delivery and are cleared together, so
                // that no half of a result remains.
                recipient.resultCode.reset();
                recipient.resultText = QString();
                recipient.senderTime = QDateTime();
            }
            break;
        // The other jobs stay as the store left them, since their times and numbers were chosen to
        // lead to the planned status.
        default:
            break;
        }
    }
}

} // namespace VezOreSim
