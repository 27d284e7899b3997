/*
 * Tests Config, the list of accounts kept in the preference store, from its first start with an
 * import of legacy keys to several windows changing one store at once. Profile supplies a
 * temporary folder, a key protection and a fake registry; every Config made from the same Profile
 * shares them, so a second one stands for a restart or another window. The tests await load(),
 * addApiAccount(), removeApiAccount(), update() or reset(), then look at three places: the list in
 * memory, the file on disk and the number of changed signals. The small helpers turn these into
 * short texts for comparison.
 */
#include "fake_legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "providers/config.h"
#include "stdout_capture.h"
#include "task_helpers.h"
#include "utils/log.h"

#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using TestSupport::awaitTask;
using TestSupport::failureOf;
using Named = LegacyKeySource::NamedValue;
using Default = LegacyKeySource::DefaultValue;

namespace {
// Four distinct keys of 32 characters each. The helper entriesOf() names them A to D by their
// position, and the test of the traces relies on the length and on the last four characters of key
// B.
const QString keyA = QStringLiteral("A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6");
const QString keyB = QStringLiteral("Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2Rr1Qq0Pp");
const QString keyC = QStringLiteral("c0ffee00c0ffee00c0ffee00c0ffee00");
const QString keyD = QStringLiteral("d00dd00dd00dd00dd00dd00dd00dd00d");

// A user profile in a temporary folder: the preference store, the key file and the legacy registry.
struct Profile
{
    // Must stay the first member: members are initialised in the order of declaration, and the
    // paths below are built from this folder. It is also destroyed last, which removes the folder
    // with its files.
    QTemporaryDir dir;
    QString settingsPath = dir.filePath(QStringLiteral("data/brevimo.ini"));
    std::shared_ptr<FakeLegacyKeySource> legacy = std::make_shared<FakeLegacyKeySource>();
    std::shared_ptr<SecretProtection> protection =
        std::make_shared<SodiumSecretProtection>(dir.filePath(QStringLiteral("config/secret.key")));

    // A profile starts without a legacy registry, so load() imports nothing unless a test sets
    // mainKeyExists and the values itself.
    Profile() { legacy->mainKeyExists = false; }

    // Gives a Config that has not been loaded, for tests that attach a signal spy first or expect
    // load() to fail. An empty path stands for the usual settings file.
    std::unique_ptr<Config> config(const QString& path = {}) const
    {
        return std::make_unique<Config>(path.isEmpty() ? settingsPath : path, protection, legacy);
    }

    std::unique_ptr<Config> loaded() const
    {
        auto result = config();
        awaitTask(result->load());
        return result;
    }

    // A file that cannot be opened gives the same empty array as an empty file. A test that looks
    // for the absence of a key should therefore first make sure that there is content.
    QByteArray file() const
    {
        QFile f(settingsPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Reads the entry past Config. QSettings returns a list of one as a plain string, which
    // toStringList() turns into a list again; a missing entry and an empty list both give an empty
    // result.
    QStringList storedTexts() const
    {
        return QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("accounts")).toStringList();
    }

    // The QSettings object is local, and its destructor writes the pending change, so the file is
    // complete when this returns.
    void store(const QStringList& texts) const
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("accounts"), texts);
    }
};

QStringList namesOf(const Config& config)
{
    QStringList names;
    for (const ApiAccountPtr& account : config.apiAccounts())
        names.append(account->name());
    return names;
}

QStringList keysOf(const Config& config)
{
    QStringList keys;
    for (const ApiAccountPtr& account : config.apiAccounts())
        keys.append(account->apiKey());
    return keys;
}

// "name=X" per account, X the letter of its key (A to D), for short expectations.
QStringList entriesOf(const Config& config)
{
    const QStringList letters{keyA, keyB, keyC, keyD};
    QStringList entries;
    for (const ApiAccountPtr& account : config.apiAccounts())
    {
        // indexOf() gives 0 to 3 for a known key, added to "A": key C at index 2 becomes "C". With
        // -1, as for the empty key of an unreadable account, the text is "?".
        const qsizetype letter = letters.indexOf(account->apiKey());
        entries.append(account->name() % u'=' % (letter < 0 ? u"?"_s : QString(QChar(char16_t(u'A' + letter)))));
    }
    return entries;
}

// One step of a program window on its own list: "add NAME" (Zweites holds key B, Drittes key C),
// "remove NAME", or "rekey NAME" (key D replaced in place, then saved).
QString perform(Config& config, const QString& step)
{
    // The result is the text of the failure, empty when the step went through. "remove" and
    // "rekey" act on the object in this window's own list, even if the store has lost that account
    // in the meantime; "rekey" needs the name to be listed, because it uses the account found
    // without a test for null.
    const QString name = step.section(u' ', 1);
    ApiAccountPtr account;
    for (const ApiAccountPtr& candidate : config.apiAccounts())
    {
        if (candidate->name() == name)
            account = candidate;
    }
    if (step.startsWith(u"add "))
        return failureOf(config.addApiAccount(ApiAccount::create(name, name == u"Zweites" ? keyB : keyC)));
    if (step.startsWith(u"remove "))
        return failureOf(config.removeApiAccount(account));
    account->setApiKey(keyD);
    return failureOf(config.update());
}

// Builds a stored entry with the key in clear. Nothing is escaped, so name and key must not
// contain quotation marks or backslashes.
QString plainEntry(const QString& name, const QString& key)
{
    return u"{\"name\":\"" % name % u"\",\"apiKey\":\"" % key % u"\"}";
}
} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The two "Left" columns state what must remain in the registry after the import. In a named
    // value the key comes first and the account name second. An absent optional means that there
    // is no such value, while std::nullopt inside one means a value of another type, which is
    // neither imported nor removed.
    void legacyImport_data()
    {
        QTest::addColumn<bool>("mainKey");
        QTest::addColumn<std::optional<Default>>("defaultValue");
        QTest::addColumn<std::optional<QList<Named>>>("named");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("defaultLeft");
        QTest::addColumn<QStringList>("namedLeft");
        QTest::addColumn<bool>("configured");

        const QList<Named> two{{keyB, QStringLiteral("Vertrieb")}, {keyC, QStringLiteral("Buchhaltung")}};
        QTest::newRow("default and two named keys") << true << std::optional(Default{keyA}) << std::optional(two)
                                                    << QStringList{u"Standardkonto"_s, u"Vertrieb"_s, u"Buchhaltung"_s}
                                                    << QStringList{keyA, keyB, keyC} << false << QStringList{} << true;
        // An empty default value still becomes an account and is removed from the registry, but an
        // account without a key does not count as configured.
        QTest::newRow("empty default key")
            << true << std::optional(Default{QString()}) << std::optional<QList<Named>>()
            << QStringList{u"Standardkonto"_s} << QStringList{u""_s} << false << QStringList{} << false;
        QTest::newRow("default of another type stays, named keys come")
            << true << std::optional(Default{std::nullopt}) << std::optional(two)
            << QStringList{u"Vertrieb"_s, u"Buchhaltung"_s} << QStringList{keyB, keyC} << true << QStringList{} << true;
        // Of the two named values the one for key B has no text. It stays behind in the registry,
        // while key C is imported as usual.
        QTest::newRow("named value of another type stays")
            << true << std::optional<Default>() << std::optional(QList<Named>{{keyB, std::nullopt}, two.last()})
            << QStringList{u"Buchhaltung"_s} << QStringList{keyC} << false << QStringList{keyB} << true;
        QTest::newRow("no registry") << false << std::optional<Default>() << std::optional<QList<Named>>()
                                     << QStringList{} << QStringList{} << false << QStringList{} << false;
    }
    void legacyImport()
    {
        QFETCH(bool, mainKey);
        QFETCH(std::optional<Default>, defaultValue);
        QFETCH(std::optional<QList<Named>>, named);
        QFETCH(QStringList, names);
        QFETCH(QStringList, keys);
        QFETCH(bool, defaultLeft);
        QFETCH(QStringList, namedLeft);
        QFETCH(bool, configured);

        Profile profile;
        profile.legacy->mainKeyExists = mainKey;
        profile.legacy->defaultValue = defaultValue;
        profile.legacy->namedValues = named;
        auto config = profile.config();
        // The spy must exist before load(), or the signal would be missed. One signal is expected
        // in each row, also in the one without a registry.
        QSignalSpy changed(config.get(), &Config::changed);
        awaitTask(config->load());

        QCOMPARE(namesOf(*config), names);
        QCOMPARE(keysOf(*config), keys);
        QCOMPARE(config->importedKeyCount(), names.size());
        QCOMPARE(config->isDefaultAccountConfigured(), configured);
        QVERIFY(config->loaded());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(profile.legacy->defaultValue.has_value(), defaultLeft);
        QCOMPARE(profile.legacy->namedKeysLeft(), namedLeft);
        // "accounts" is written even when nothing was found, and a new start reads it back alike.
        QCOMPARE(profile.storedTexts().size(), names.size());
        // The size alone would not show the difference between an entry with an empty list and no
        // entry. Its presence matters, because it keeps later starts from importing again.
        QVERIFY(QSettings(profile.settingsPath, QSettings::IniFormat).contains(QStringLiteral("accounts")));
        QCOMPARE(keysOf(*profile.loaded()), keys);
    }

    // Two first starts at once: the second waits for the first one's import and takes its result.
    void firstStartWaitsForAnotherOne()
    {
        Profile profile;
        profile.legacy->mainKeyExists = true;
        profile.legacy->defaultValue = Default{keyA};
        // QLockFile cannot create its file in a folder that does not exist, and on a first start
        // nothing has made the "data" folder yet.
        QVERIFY(QDir().mkpath(QFileInfo(profile.settingsPath).absolutePath()));
        QLockFile other(Config::lockPath(profile.settingsPath));
        QVERIFY(other.tryLock(0));
        // The callback plays the other process and runs in this same thread, so it can fire only
        // while the waiting load() lets the event loop run. It releases the lock last: once the
        // waiting side gets the lock, the store is filled and the registry value is gone.
        QTimer::singleShot(200, [&] {
            profile.store({plainEntry(QStringLiteral("Standardkonto"), keyA)});
            profile.legacy->defaultValue.reset();
            other.unlock();
        });

        auto config = profile.loaded();
        QCOMPARE(entriesOf(*config), QStringList{u"Standardkonto=A"_s});
        // The account was read from the store and not imported by this Config, so the count stays
        // at 0 although a legacy key existed when the wait began.
        QCOMPARE(config->importedKeyCount(), 0);
    }

    void tracesNeverShowAKey()
    {
        Profile profile;
        profile.legacy->mainKeyExists = true;
        profile.legacy->defaultValue = Default{keyA};
        profile.legacy->namedValues = QList<Named>{{keyB, u"Vertrieb"_s}, {keyC, std::nullopt}};
        // The traces under test appear at debug level. The level is set for the whole process, so
        // it goes back to warning after the capture.
        Log::setLogLevel(LogLevel::debug);
        const QString traces = TestSupport::captureStdout([&] {
            auto config = profile.loaded();
            awaitTask(config->update());
            awaitTask(config->reset());
        });
        Log::setLogLevel(LogLevel::warning);
        // The masked form keeps the length: key B has 32 characters, shown as 28 bullets and its
        // last four, "q0Pp".
        QVERIFY2(traces.contains(u"import named key "_s % QString(28, QChar(0x2022)) % u"q0Pp => Vertrieb"_s),
                 qPrintable(traces));
        // Key C is included although its registry value has no account name, since a trace about a
        // skipped value could show the key too.
        for (const QString& key : {keyA, keyB, keyC})
            QVERIFY2(!traces.contains(key), qPrintable(traces));
    }

    void importRunsOncePerStore()
    {
        Profile profile;
        // This first start finds no registry and stores an empty list. The keys that appear
        // afterwards must be ignored, and the unchanged read counter shows that the registry is
        // not even consulted again.
        profile.loaded();
        profile.legacy->mainKeyExists = true;
        profile.legacy->defaultValue = Default{keyA};
        const int reads = profile.legacy->reads;
        auto again = profile.loaded();
        QVERIFY(again->apiAccounts().isEmpty());
        QCOMPARE(again->importedKeyCount(), 0);
        QCOMPARE(profile.legacy->reads, reads);
    }

    void failedImportWriteKeepsTheRegistry()
    {
        Profile profile;
        profile.legacy->mainKeyExists = true;
        profile.legacy->defaultValue = Default{keyA};
        profile.legacy->namedValues = QList<Named>{{keyB, QStringLiteral("Vertrieb")}};
        // The store's folder cannot be created: a file stands where it would go.
        QFile blocker(profile.dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto config = profile.config(profile.dir.filePath(QStringLiteral("blocked/brevimo.ini")));
        QSignalSpy changed(config.get(), &Config::changed);

        // The keys may leave the registry only after they have been stored. Here the write fails,
        // so both must still be there, or they would be lost; the Config also reports neither a
        // load nor a change.
        QVERIFY(failureOf(config->load()).contains(QLatin1String("kann nicht geschrieben werden")));
        QVERIFY(profile.legacy->defaultValue.has_value());
        QCOMPARE(profile.legacy->namedKeysLeft(), QStringList{keyB});
        QCOMPARE(config->importedKeyCount(), 0);
        QVERIFY(!config->loaded());
        QCOMPARE(changed.count(), 0);
    }

    void storedFormHasNoKeyInClear()
    {
        Profile profile;
        auto config = profile.loaded();
        // Quotation marks in the name test the escaping in the JSON text, the umlauts that names
        // outside ASCII survive storing and reading.
        const QString name = QStringLiteral("Büro \"Nord\"");
        awaitTask(config->addApiAccount(ApiAccount::create(name, keyA)));
        awaitTask(config->addApiAccount(ApiAccount::create(QStringLiteral("Süd"), keyB)));

        const QByteArray onDisk = profile.file();
        QVERIFY(!onDisk.isEmpty());
        for (const QString& key : {keyA, keyB})
            QVERIFY2(!onDisk.contains(key.toUtf8()), qPrintable(u"key in clear: " % key));

        // Each text: exactly "name" then "apiKey", no blanks, standard escaping, the key tagged as protected.
        const QStringList texts = profile.storedTexts();
        QCOMPARE(texts.size(), 2);
        // The pattern is anchored at both ends, so an additional member, a blank or another order
        // of the two members would fail. In the raw string, two backslashes and a quotation mark
        // match one backslash and the quotation mark.
        const QRegularExpression storedForm(
            uR"re(^\{"name":"Büro \\"Nord\\"","apiKey":"enc:sbox:[A-Za-z0-9+/]+=*"\}$)re"_s);
        QVERIFY2(storedForm.match(texts[0]).hasMatch(), qPrintable(texts[0]));

        const auto reloaded = profile.loaded();
        QCOMPARE(namesOf(*reloaded), (QStringList{name, u"Süd"_s}));
        QCOMPARE(keysOf(*reloaded), (QStringList{keyA, keyB}));
    }

    void clearKeyIsRewrittenProtectedAtNextSave()
    {
        Profile profile;
        profile.store({plainEntry(QStringLiteral("Alt"), keyA)});
        auto config = profile.loaded();
        QCOMPARE(keysOf(*config), QStringList{keyA});
        // Loading accepts a key in clear but leaves the file alone. The protected form is written
        // by the next update().
        QVERIFY(profile.file().contains(keyA.toUtf8()));
        awaitTask(config->update());
        QVERIFY(!profile.file().contains(keyA.toUtf8()));
        QCOMPARE(keysOf(*profile.loaded()), QStringList{keyA});
    }

    // Three reasons why a stored key cannot be opened: content that does not pass as a protected
    // key, text that is not Base64, and the tag of another system. All of them must be handled as
    // a fault of one account, with the load as a whole succeeding.
    void unreadableKeyIsAnErrorOfItsAccount_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("damaged box") << "enc:sbox:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
        QTest::newRow("not base64") << "enc:sbox:***";
        QTest::newRow("form of another system") << "enc:dpapi:AQAAANCMnd8BFdERjHoAwE/Cl+s=";
    }
    void unreadableKeyIsAnErrorOfItsAccount()
    {
        QFETCH(QString, stored);
        Profile profile;
        const QString badEntry = QStringLiteral(R"({"name":"Fremd","apiKey":")") % stored % u"\"}";
        profile.store({badEntry, plainEntry(QStringLiteral("Gut"), keyB)});

        auto config = profile.loaded();
        QVERIFY(config->loaded());
        const ApiAccountPtr foreign = config->apiAccounts().first();
        QVERIFY(foreign->keyError());
        QVERIFY(foreign->apiKey().isEmpty());
        // The second account has a good key, but the default is the first one. The unreadable
        // account has an empty key, and the check after this makes sure that a search for an empty
        // key does not find it.
        QVERIFY(!config->isDefaultAccountConfigured());
        QVERIFY(!config->hasApiAccount(QString()));
        try
        {
            (void)foreign->requireApiKey();
            // Reached only if requireApiKey() returned instead of throwing. Code that needs the
            // key must get an exception with the account's name, not an empty text.
            QFAIL("an unreadable key was handed out");
        }
        catch (const Exception& error)
        {
            QVERIFY(error.message().contains(QLatin1String("\"Fremd\" ist nicht lesbar")));
        }
        QCOMPARE(config->apiAccounts().last()->requireApiKey(), keyB);

        // Saving keeps the stored form as it was found; a new key mends the account.
        awaitTask(config->update());
        // The unreadable form is written back character for character, so a system that can open
        // it still finds it. Setting a new key ends that: the next save protects key C instead.
        QCOMPARE(profile.storedTexts().first(), badEntry);
        foreign->setApiKey(keyC);
        awaitTask(config->update());
        QCOMPARE(keysOf(*profile.loaded()), (QStringList{keyC, keyB}));
    }

    void badEntryFailsTheLoad_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no apiKey") << R"({"name":"B"})"
                                   << "FormatException: Missing key: apiKey";
        QTest::newRow("no name") << R"({"apiKey":"x"})"
                                 << "FormatException: Missing key: name";
        // Both members are missing here, so the message shows which one is tested first.
        QTest::newRow("name tested first") << R"({})"
                                           << "FormatException: Missing key: name";
        QTest::newRow("key not a text") << R"({"name":"B","apiKey":42})"
                                        << "TypeError: \"apiKey\" is not a string";
        QTest::newRow("not an object") << R"(["B","x"])"
                                       << "TypeError: An account entry is not a JSON object";
        // The test compares only the beginning of the message, which lets this row do without the
        // parser's further details.
        QTest::newRow("not JSON") << "{name:"
                                  << "FormatException: [json.exception.parse_error.101]";
    }
    void badEntryFailsTheLoad()
    {
        QFETCH(QString, entry);
        QFETCH(QString, failure);
        Profile profile;
        // The bad entry stands between two good ones. After the failure the list holds A, which
        // came before it, but not C, so a Config whose load failed can have a partial list and
        // loaded() has to be asked.
        profile.store({plainEntry(QStringLiteral("A"), keyA), entry, plainEntry(QStringLiteral("C"), keyC)});
        const QByteArray before = profile.file();

        auto config = profile.config();
        QSignalSpy changed(config.get(), &Config::changed);
        QVERIFY2(failureOf(config->load()).startsWith(failure), qPrintable(failureOf(config->load())));
        QVERIFY(!config->loaded());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(namesOf(*config), QStringList{u"A"_s});
        QCOMPARE(profile.file(), before);
    }

    void hasApiAccount_data()
    {
        QTest::addColumn<std::optional<QString>>("apiKey");
        QTest::addColumn<std::optional<QString>>("name");
        // The accounts in the test are Standardkonto with key A at index 0 and Vertrieb with key B
        // at index 1.
        QTest::addColumn<int>("ignore"); // index of the account to ignore, -1 for none
        QTest::addColumn<bool>("found");
        using Text = std::optional<QString>;
        // An empty key and an absent one are both no search term. Otherwise an account without a
        // key would make the next one look like a duplicate.
        QTest::newRow("empty key, no name") << Text(QString()) << Text() << -1 << false;
        QTest::newRow("absent key, no name") << Text() << Text() << -1 << false;
        QTest::newRow("known key") << Text(keyB) << Text() << -1 << true;
        QTest::newRow("known key of the ignored account") << Text(keyB) << Text() << 1 << false;
        QTest::newRow("known name") << Text() << Text(QStringLiteral("Vertrieb")) << -1 << true;
        QTest::newRow("name is case-sensitive") << Text() << Text(QStringLiteral("vertrieb")) << -1 << false;
        QTest::newRow("empty name") << Text() << Text(QString()) << -1 << false;
        // One match is enough, and the ignored account is left out for both terms: Vertrieb is
        // account 1 and does not count, but key A belongs to account 0, so the result is true.
        QTest::newRow("name of the ignored, key of another")
            << Text(keyA) << Text(QStringLiteral("Vertrieb")) << 1 << true;
        QTest::newRow("unknown key and name") << Text(keyC) << Text(QStringLiteral("Neu")) << -1 << false;
    }
    void hasApiAccount()
    {
        QFETCH(std::optional<QString>, apiKey);
        QFETCH(std::optional<QString>, name);
        QFETCH(int, ignore);
        QFETCH(bool, found);
        Profile profile;
        auto config = profile.loaded();
        awaitTask(config->addApiAccount(ApiAccount::create(QStringLiteral("Standardkonto"), keyA)));
        awaitTask(config->addApiAccount(ApiAccount::create(QStringLiteral("Vertrieb"), keyB)));
        const ApiAccountPtr ignored = ignore >= 0 ? config->apiAccounts().at(ignore) : nullptr;
        QCOMPARE(config->hasApiAccount(apiKey, {.ignore = ignored, .name = name}), found);
    }

    void isDefaultAccountConfigured_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("configured");
        QTest::newRow("no accounts") << QStringList{} << false;
        QTest::newRow("default with key") << QStringList{keyA} << true;
        // The first account alone decides. "Konto 0" has an empty key, and the key of "Konto 1"
        // does not make up for it.
        QTest::newRow("default without key, second with key") << QStringList{u""_s, keyB} << false;
    }
    void isDefaultAccountConfigured()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, configured);
        Profile profile;
        QStringList texts;
        for (qsizetype i = 0; i < keys.size(); ++i)
            texts.append(plainEntry(u"Konto " % QString::number(i), keys[i]));
        profile.store(texts);
        QCOMPARE(profile.loaded()->isDefaultAccountConfigured(), configured);
    }

    void addRefusesDuplicates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("apiKey");
        // Each row repeats one of the two values of the stored account, Vertrieb with key A, and
        // changes the other. Either repetition is enough for a refusal.
        QTest::newRow("same name") << "Vertrieb" << keyC;
        QTest::newRow("same key") << "Neu" << keyA;
    }
    void addRefusesDuplicates()
    {
        QFETCH(QString, name);
        QFETCH(QString, apiKey);
        Profile profile;
        auto config = profile.loaded();
        awaitTask(config->addApiAccount(ApiAccount::create(QStringLiteral("Vertrieb"), keyA)));
        const QByteArray before = profile.file();
        // Created after the first account was added, so that its signal is not counted. A refusal
        // must leave the list, the file and the count untouched.
        QSignalSpy changed(config.get(), &Config::changed);
        QCOMPARE(failureOf(config->addApiAccount(ApiAccount::create(name, apiKey))),
                 QStringLiteral("Exception: Account with name/apiKey already configured"));
        QCOMPARE(config->apiAccounts().size(), 1);
        QCOMPARE(profile.file(), before);
        QCOMPARE(changed.count(), 0);
    }

    void removingTheDefaultMakesTheNextOneDefault()
    {
        Profile profile;
        auto config = profile.loaded();
        const ApiAccountPtr first = ApiAccount::create(QStringLiteral("Erstes"), keyA);
        awaitTask(config->addApiAccount(first));
        awaitTask(config->addApiAccount(ApiAccount::create(QStringLiteral("Zweites"), keyB)));
        // An account with the same content is another account.
        QSignalSpy changed(config.get(), &Config::changed);
        // Accounts are removed by object and not by content. This equal copy matches nothing, and
        // the call still ends without a failure.
        awaitTask(config->removeApiAccount(ApiAccount::create(QStringLiteral("Erstes"), keyA)));
        QCOMPARE(config->apiAccounts().size(), 2);

        awaitTask(config->removeApiAccount(first));
        QCOMPARE(namesOf(*config), QStringList{u"Zweites"_s});
        // Two signals for the two calls, although the first call took nothing out of the list.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(namesOf(*profile.loaded()), QStringList{u"Zweites"_s});
    }

    void failedSaveKeepsTheOldStore()
    {
        Profile profile;
        auto config = profile.loaded();
        awaitTask(config->addApiAccount(ApiAccount::create(QStringLiteral("Erstes"), keyA)));
        const QByteArray before = profile.file();
        // The key file can no longer be read, so no key can be protected.
        QFile::remove(profile.dir.filePath(QStringLiteral("config/secret.key")));
        // A folder in place of the key file makes it unreadable and keeps a new one from being
        // created there.
        QVERIFY(QDir().mkpath(profile.dir.filePath(QStringLiteral("config/secret.key"))));
        // A new protection object is needed, since the old one has already worked with the former
        // key file. It also opens nothing, so Erstes is loaded as an unreadable account.
        profile.protection =
            std::make_shared<SodiumSecretProtection>(profile.dir.filePath(QStringLiteral("config/secret.key")));
        auto fresh = profile.loaded();
        QSignalSpy changed(fresh.get(), &Config::changed);
        QVERIFY(!failureOf(fresh->addApiAccount(ApiAccount::create(QStringLiteral("Zweites"), keyB))).isEmpty());
        // The account that could not be stored stays in the list in memory, but no change is
        // reported and the file keeps its former bytes. Two accounts here therefore do not mean
        // two stored ones.
        QCOMPARE(fresh->apiAccounts().size(), 2);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(profile.file(), before);

        // What was not stored takes neither its name nor its key: once the key file is mended, the same
        // account is added.
        QVERIFY(!fresh->hasApiAccount(keyB));
        QVERIFY(!fresh->hasApiAccount(std::nullopt, {.ignore = nullptr, .name = u"Zweites"_s}));
        QVERIFY(QDir().rmdir(profile.dir.filePath(QStringLiteral("config/secret.key"))));
        // The same name and key are added as a new object. A refusal as a duplicate would mean
        // that the entry left from the failed attempt was counted.
        QCOMPARE(failureOf(fresh->addApiAccount(ApiAccount::create(QStringLiteral("Zweites"), keyB))), QString());
        // (The first key was protected under the key file that is gone.)
        QCOMPARE(entriesOf(*profile.loaded()), (QStringList{u"Erstes=?"_s, u"Zweites=B"_s}));
    }

    // Two program windows on one store: the one that changes second has not seen the first one's change
    // (no event was handled in between), and still keeps it.
    void changesMeetTheStoreAsItIsOnDisk_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("ownObjectKept"); // the stale window's object for "Erstes" is still listed

        const QString refusedOwn = QStringLiteral("add Zweites");
        // The expected list follows the store and not the window's stale view: after the first
        // step it holds Erstes and Zweites, and Drittes is put behind them.
        QTest::newRow("both add") << "add Zweites"
                                  << "add Drittes" << QStringList{u"Erstes=A"_s, u"Zweites=B"_s, u"Drittes=C"_s}
                                  << false << true;
        QTest::newRow("other adds, own removes") << "add Zweites"
                                                 << "remove Erstes" << QStringList{u"Zweites=B"_s} << false << false;
        QTest::newRow("other removes, own adds") << "remove Erstes"
                                                 << "add Drittes" << QStringList{u"Drittes=C"_s} << false << false;
        QTest::newRow("other adds, own replaces a key")
            << "add Zweites"
            << "rekey Erstes" << QStringList{u"Erstes=D"_s, u"Zweites=B"_s} << false << true;
        // The stale window listed Erstes with key A, while the store now has key D. The entry no
        // longer matches, so a newly read object takes the place of the old one.
        QTest::newRow("other replaces a key, own adds")
            << "rekey Erstes"
            << "add Drittes" << QStringList{u"Erstes=D"_s, u"Drittes=C"_s} << false << false;
        QTest::newRow("both remove the same") << "remove Erstes"
                                              << "remove Erstes" << QStringList{} << false << false;
        // The new key has no entry left to go to. The account is not brought back, and the step
        // still ends without a failure.
        QTest::newRow("own replaces the key of a removed one") << "remove Erstes"
                                                               << "rekey Erstes" << QStringList{} << false << false;
        // The second window does not list Zweites yet, so the duplicate can be noticed only
        // against the store on disk.
        QTest::newRow("both add the same")
            << "add Zweites" << refusedOwn << QStringList{u"Erstes=A"_s, u"Zweites=B"_s} << true << true;
    }
    void changesMeetTheStoreAsItIsOnDisk()
    {
        QFETCH(QString, other);
        QFETCH(QString, own);
        QFETCH(QStringList, stored);
        QFETCH(bool, refused);
        QFETCH(bool, ownObjectKept);
        Profile profile;
        profile.store({plainEntry(QStringLiteral("Erstes"), keyA)});
        auto first = profile.loaded();
        // Both windows are loaded before either changes anything, so the second one holds the old
        // state when its step begins.
        auto second = profile.loaded();
        const ApiAccountPtr erstes = second->apiAccounts().first();

        QCOMPARE(perform(*first, other), QString());
        QSignalSpy changed(second.get(), &Config::changed);
        const QString failure = perform(*second, own);
        QCOMPARE(failure, refused ? u"Exception: Account with name/apiKey already configured"_s : QString());
        QCOMPARE(entriesOf(*profile.loaded()), stored);
        // The window that changed second shows the store as it is now.
        QCOMPARE(entriesOf(*second), stored);
        QCOMPARE(second->apiAccounts().contains(erstes), ownObjectKept);
        // One signal is expected even when the own change is refused, because the list has still
        // taken over what the other window stored. In addRefusesDuplicates(), where the store had
        // nothing new, the count is 0.
        QCOMPARE(changed.count(), 1);
    }

    void openWindowTakesOverChangesOfOthers()
    {
        Profile profile;
        profile.store({plainEntry(QStringLiteral("Erstes"), keyA), plainEntry(QStringLiteral("Zweites"), keyB)});
        auto open = profile.loaded();
        const ApiAccountPtr erstes = open->apiAccounts().at(0);
        const ApiAccountPtr zweites = open->apiAccounts().at(1);
        QSignalSpy changed(open.get(), &Config::changed);

        auto other = profile.loaded();
        QCOMPARE(perform(*other, u"remove Zweites"_s), QString());
        QCOMPARE(perform(*other, u"add Drittes"_s), QString());
        // The macro repeats the comparison and lets events run in between, which the open window
        // needs to hear of the changed file. A plain QCOMPARE would look too early.
        QTRY_COMPARE(entriesOf(*open), (QStringList{u"Erstes=A"_s, u"Drittes=C"_s}));
        // The entry that is still there keeps its object; the removed one's object is gone.
        QCOMPARE(open->apiAccounts().first(), erstes);
        QVERIFY(!open->apiAccounts().contains(zweites));

        // Its own change is not taken for another's: once the other configuration has seen the file change
        // (the same notice of the file reaches both), this one has told its change once.
        const int before = changed.count();
        QCOMPARE(perform(*open, u"rekey Erstes"_s), QString());
        QTRY_COMPARE(entriesOf(*other), (QStringList{u"Erstes=D"_s, u"Drittes=C"_s}));
        QCOMPARE(changed.count(), before + 1);
        QCOMPARE(open->apiAccounts().first(), erstes);
    }

    void lockFileOfAnotherProcess_data()
    {
        QTest::addColumn<bool>("holderRuns");
        QTest::newRow("held by a running process") << true;
        QTest::newRow("left by an ended process") << false;
    }
    void lockFileOfAnotherProcess()
    {
        QFETCH(bool, holderRuns);
        Profile profile;
        auto config = profile.loaded();
        const QByteArray before = profile.file();
        const QString lockPath = Config::lockPath(profile.settingsPath);
        // The running holder: this process, which the store's lock does not tell apart from another one.
        QLockFile held(lockPath);
        if (holderRuns)
            QVERIFY(held.tryLock(0));
        else
        {
            QFile left(lockPath);
            QVERIFY(left.open(QIODevice::WriteOnly));
            // QLockFile takes the first line as the process id of the holder. The row relies on no
            // process running under this id, so the lock counts as left over and may be taken.
            left.write("2147483647\nbrevimo\n\n");
        }
        // Short, so that the row with a running holder soon ends in the failure. The lock is held
        // during the whole call, and waiting longer would change nothing.
        config->setLockTimeout(std::chrono::milliseconds(300));
        QSignalSpy changed(config.get(), &Config::changed);

        const QString failure = failureOf(config->addApiAccount(ApiAccount::create(u"Erstes"_s, keyA)));
        if (holderRuns)
        {
            QCOMPARE(failure, u"Exception: Die Einstellungsdatei "_s % profile.settingsPath %
                                  u" ist durch einen anderen Vorgang gesperrt."_s);
            QCOMPARE(profile.file(), before);
            QCOMPARE(changed.count(), 0);
        }
        else
        {
            QCOMPARE(failure, QString());
            QCOMPARE(entriesOf(*profile.loaded()), QStringList{u"Erstes=A"_s});
            // The leftover file was taken over as the Config's own lock and removed when that was
            // released.
            QVERIFY(!QFile::exists(lockPath));
        }
    }

    void resetEmptiesTheWholeStore()
    {
        Profile profile;
        auto config = profile.loaded();
        awaitTask(config->addApiAccount(ApiAccount::create(QStringLiteral("Erstes"), keyA)));
        // An entry that does not belong to the accounts. The temporary QSettings writes it at the
        // end of the statement, so it is on disk before reset().
        QSettings(profile.settingsPath, QSettings::IniFormat).setValue(QStringLiteral("window/geometry"), 42);
        profile.legacy->mainKeyExists = true;
        profile.legacy->defaultValue = Default{keyB};

        QSignalSpy changed(config.get(), &Config::changed);
        awaitTask(config->reset());
        // The registry was filled after the first load, when the store already had its "accounts"
        // entry. The import can run again only because reset() has removed that entry, and it
        // brings in the default key as one account.
        QCOMPARE(namesOf(*config), QStringList{u"Standardkonto"_s});
        QCOMPARE(config->importedKeyCount(), 1);
        QCOMPARE(changed.count(), 1);
        const QSettings after(profile.settingsPath, QSettings::IniFormat);
        // The window entry is gone and "accounts" has been written anew. Emptying and importing
        // together count as a single change.
        QCOMPARE(after.allKeys(), QStringList{u"accounts"_s});
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
