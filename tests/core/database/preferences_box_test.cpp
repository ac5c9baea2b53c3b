/*
 * Checks that preferences survive as one JSON object on disk, from theme names up through the
 * service, the key-value boxes and the providers. A typical case makes a temporary app data
 * folder, plants a file there or lets one be created, opens the database, and compares what the
 * service returns with what the file holds when read directly. The database is given no path, so
 * the temporary folder must be in place before it opens. Writes are awaited before the file is
 * inspected, and log hooks are process-wide, so they are installed only for the length of a case.
 */
#include "core/database/app_theme_option.h"
#include "core/database/database_providers.h"
#include "core/database/local_database.h"
#include "core/database/preferences_service.h"
#include "core/database/storage_error.h"
#include "core/utils/app_logger.h"
#include "support/coro.h"
#include "support/temp_app_data.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tovrin;

namespace {

// Several tests plant a file here before opening, so this name must match the one the database
// picks; otherwise the planted content would go unread.
QString boxFile(const test::TempAppData &data) { return data.appDataPath() + QStringLiteral("/tovrin_prefs_v1.json"); }

// Makes the parent folders first, since it may run before a database has created them. A failed
// ASSERT leaves only this helper, not the calling test. The bytes are flushed when f goes out of
// scope.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that must
// tell them apart has to check existence itself.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing, malformed and non-object content all come back as an empty object, so an empty result
// alone does not show what the file holds.
QJsonObject fileContent(const QString &path) { return QJsonDocument::fromJson(readFile(path)).object(); }

// Returns only after init has finished, so prefsBox() can be used at once. A failed init throws
// out of here, which is why the tests that expect failure build their own LocalDatabase.
std::shared_ptr<LocalDatabase> openDatabase() {
    auto db = std::make_shared<LocalDatabase>();
    test::await(db->init());
    return db;
}

// Collects warnings for as long as it lives. The listener holds this object's address, so it must
// stay where it was built, and the destructor has to unhook it before the list goes away. Create
// it before the step whose warnings are counted.
struct LogCapture {
    QStringList warnings;
    LogCapture() {
        AppLogger::setListener([this](AppLogger::Level level, const QString &m) {
            if (level == AppLogger::Level::Warning)
                warnings.append(m);
        });
        AppLogger::setConsolePrinter([](const QString &) {});
    }
    ~LogCapture() {
        AppLogger::setListener({});
        AppLogger::setConsolePrinter({});
    }
};

} // namespace

// Matching is exact in case and spacing: "Dark" and " dark" fall back to system just as a missing
// name does. The fallback means an unknown stored value still yields a usable theme.
TEST(AppThemeOption, FromNameMatchesExactlyElseSystem) {
    const struct {
        std::optional<QString> name;
        AppThemeOption expected;
    } cases[] = {
        {QStringLiteral("dark"), AppThemeOption::dark},
        {QStringLiteral("light"), AppThemeOption::light},
        {QStringLiteral("system"), AppThemeOption::system},
        {QStringLiteral("Dark"), AppThemeOption::system},
        {QString(), AppThemeOption::system},
        {std::nullopt, AppThemeOption::system},
        {QStringLiteral("sepia"), AppThemeOption::system},
        {QStringLiteral(" dark"), AppThemeOption::system},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppThemeOptionX::fromName(c.name), c.expected) << c.name.value_or(QStringLiteral("<none>")).toStdString();
    // Two text forms exist: the qualified one from enumText, and the bare one from name, which is
    // what the preferences file stores.
    EXPECT_EQ(enumText(AppThemeOption::dark), QStringLiteral("AppThemeOption.dark"));
    EXPECT_EQ(AppThemeOptionX::name(AppThemeOption::system), QStringLiteral("system"));
    EXPECT_EQ(AppThemeOptionX::name(AppThemeOption::light), QStringLiteral("light"));
    EXPECT_EQ(AppThemeOptionX::name(AppThemeOption::dark), QStringLiteral("dark"));
}

TEST(LocalDatabase, FreshProfileStartsWithDefaultsAndWritesReachTheFile) {
    test::TempAppData data;
    auto db = openDatabase();
    EXPECT_TRUE(db->isInitialised());
    EXPECT_TRUE(QFile::exists(boxFile(data)));

    PreferencesService prefs(db->prefsBox());
    EXPECT_FALSE(prefs.onboardingComplete());
    EXPECT_EQ(prefs.themeOption(), AppThemeOption::system);
    // An absent key reads as nullopt, which a caller can tell from a stored empty string.
    EXPECT_EQ(prefs.readRaw(QStringLiteral("nimbra.tovrin.production.config")), std::nullopt);

    test::await(prefs.setOnboardingComplete());
    test::await(prefs.setThemeOption(AppThemeOption::dark));
    test::await(prefs.writeRaw(QStringLiteral("tovrin.tasks.view.p1"), QStringLiteral("board")));
    // Complete means on disk.
    const QJsonObject onDisk = fileContent(boxFile(data));
    // These keys and JSON types are the file format. Changing one would make existing profiles
    // read back as defaults.
    EXPECT_EQ(onDisk.value(QStringLiteral("tovrin.onboarding.complete")), QJsonValue(true));
    EXPECT_EQ(onDisk.value(QStringLiteral("tovrin.theme.mode")), QJsonValue(QStringLiteral("dark")));
    EXPECT_EQ(onDisk.value(QStringLiteral("tovrin.tasks.view.p1")), QJsonValue(QStringLiteral("board")));

    // A second init does nothing; a new database reads the same values back.
    test::await(db->init());
    // A second database reads the file, so these values cannot come from the first one's memory.
    // The temporary database is gone after this statement, while the service keeps using its box.
    PreferencesService reopened(openDatabase()->prefsBox());
    EXPECT_TRUE(reopened.onboardingComplete());
    EXPECT_EQ(reopened.themeOption(), AppThemeOption::dark);
    EXPECT_EQ(reopened.readRaw(QStringLiteral("tovrin.tasks.view.p1")), QStringLiteral("board"));
}

// Four kinds of readable content that are not a JSON object: cut off, empty, an array, and binary
// bytes. Each is kept byte for byte under a new name while the box starts empty.
TEST(LocalDatabase, UnparseableBoxIsRecreatedEmptyAndKeptAsBackup) {
    const QByteArray contents[] = {QByteArrayLiteral("{\"tovrin.onboarding.complete\": tr"), QByteArrayLiteral(""),
                                   QByteArrayLiteral("[true]"), QByteArrayLiteral("\x00\x01garbage")};
    for (const QByteArray &bad : contents) {
        // A new folder for each content keeps the count of exactly one backup meaningful.
        test::TempAppData data;
        writeFile(boxFile(data), bad);
        LogCapture log;

        auto db = openDatabase();
        PreferencesService prefs(db->prefsBox());
        EXPECT_FALSE(prefs.onboardingComplete());
        EXPECT_EQ(prefs.themeOption(), AppThemeOption::system);
        EXPECT_TRUE(db->prefsBox()->keys().isEmpty());

        const QStringList backups =
            QDir(data.appDataPath()).entryList({QStringLiteral("tovrin_prefs_v1.json.corrupt-*")}, QDir::Files);
        // Has to be an ASSERT, because first() below is invalid on an empty list.
        ASSERT_EQ(backups.size(), 1) << bad.toStdString();
        EXPECT_EQ(readFile(data.appDataPath() + QLatin1Char('/') + backups.first()), bad);
        EXPECT_EQ(fileContent(boxFile(data)), QJsonObject());
        ASSERT_EQ(log.warnings.size(), 1);
        EXPECT_TRUE(log.warnings.first().endsWith(backups.first()));
    }
}

// An I/O error is not treated as corruption: the content may be intact, so init throws instead of
// making a backup and starting empty.
TEST(LocalDatabase, UnreadableBoxFailsInitAndDeletesNothing) {
    test::TempAppData data;
    // A folder where the file should be: the open fails with an I/O error, not a format error.
    QDir().mkpath(boxFile(data));
    writeFile(boxFile(data) + QStringLiteral("/keep"), "x");

    LocalDatabase db;
    EXPECT_THROW(test::await(db.init()), StorageError);
    EXPECT_FALSE(db.isInitialised());
    EXPECT_TRUE(QFileInfo(boxFile(data)).isDir());
    EXPECT_TRUE(QFile::exists(boxFile(data) + QStringLiteral("/keep")));
    EXPECT_TRUE(QDir(data.appDataPath()).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
}

// The owner may still write here but not read, so replacing the file would be possible; the stored
// theme must survive all the same.
TEST(LocalDatabase, PermissionDeniedBoxFailsInitAndKeepsTheFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    test::TempAppData data;
    writeFile(boxFile(data), R"({"tovrin.theme.mode":"dark"})");
    QFile::setPermissions(boxFile(data), QFileDevice::WriteOwner);

    LocalDatabase db;
    EXPECT_THROW(test::await(db.init()), StorageError);
    // Reading is allowed again first, or fileContent would return an empty object and the check
    // would fail for the wrong reason.
    QFile::setPermissions(boxFile(data), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(fileContent(boxFile(data)).value(QStringLiteral("tovrin.theme.mode")), QJsonValue(QStringLiteral("dark")));
}

// Typed getters fall back to their defaults on a wrong type ("yes" gives false, 7 gives system),
// while readRaw throws, so its caller can tell a wrong type from a missing key.
TEST(PreferencesService, WrongTypedValuesFromAHandEditedFile) {
    test::TempAppData data;
    writeFile(boxFile(data), R"({"tovrin.onboarding.complete":"yes","tovrin.theme.mode":7,"raw.number":1,"raw.map":{"a":"b"},"raw.flag":true})");
    LogCapture log;
    PreferencesService prefs(openDatabase()->prefsBox());

    EXPECT_FALSE(prefs.onboardingComplete());
    // Counted before themeOption() is called, so nothing that call may log is included.
    EXPECT_EQ(log.warnings.size(), 1);
    EXPECT_EQ(prefs.themeOption(), AppThemeOption::system);
    EXPECT_THROW(prefs.readRaw(QStringLiteral("raw.number")), PreferenceTypeError);
    EXPECT_THROW(prefs.readRaw(QStringLiteral("raw.map")), PreferenceTypeError);
    EXPECT_THROW(prefs.readRaw(QStringLiteral("raw.flag")), PreferenceTypeError);
}

TEST(PreferencesService, DeleteByPrefixRemovesOnlyMatchingKeysInOneWrite) {
    test::TempAppData data;
    auto db = openDatabase();
    auto box = db->prefsBox();
    PreferencesService prefs(box);
    test::await(prefs.writeRaw(QStringLiteral("tovrin.tasks.view.p1"), QStringLiteral("list")));
    test::await(prefs.writeRaw(QStringLiteral("tovrin.tasks.view.p2"), QStringLiteral("board")));
    test::await(prefs.writeRaw(QStringLiteral("tovrin.scopes.view.x"), QStringLiteral("list")));
    // A near miss: it shares "tovrin.tasks.view" with the prefix but not the final dot, so it must
    // stay.
    test::await(prefs.writeRaw(QStringLiteral("tovrin.tasks.viewer"), QStringLiteral("kept")));
    test::await(box->put(QStringLiteral("team.memberships"), QJsonObject{{QStringLiteral("p1"), QStringLiteral("owner")}}));

    test::await(prefs.deleteRawKeysStartingWith(QStringLiteral("tovrin.tasks.view.")));
    QStringList keys = box->keys();
    // QJsonObject::keys() is sorted, so sorting the box's keys lets the same list be compared with
    // the file below.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"team.memberships", "tovrin.scopes.view.x", "tovrin.tasks.viewer"}));
    EXPECT_EQ(fileContent(boxFile(data)).keys(), keys);
    EXPECT_EQ(box->get(QStringLiteral("team.memberships")),
              QJsonValue(QJsonObject{{QStringLiteral("p1"), QStringLiteral("owner")}}));

    // Nothing matches: nothing is written.
    QFile::remove(boxFile(data));
    // With the file gone, a write of the box would create it again, so its absence shows that none
    // took place.
    test::await(prefs.deleteRawKeysStartingWith(QStringLiteral("tovrin.tasks.view.")));
    EXPECT_FALSE(QFile::exists(boxFile(data)));
}

// QCoro tasks start when created, so all fifty puts are under way in loop order before the first
// is awaited. If they could overtake each other, an older number than 49 could end up on disk.
TEST(KeyValueStore, WritesReachTheDiskInCallOrder) {
    test::TempAppData data;
    auto db = openDatabase();
    auto box = db->prefsBox();
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < 50; ++i)
        writes.push_back(box->put(QStringLiteral("counter"), QString::number(i)));
    for (auto &w : writes)
        test::await(std::move(w));
    EXPECT_EQ(fileContent(boxFile(data)).value(QStringLiteral("counter")), QJsonValue(QStringLiteral("49")));
}

TEST(KeyValueStore, BoxContract) {
    test::TempAppData data;
    KeyValueStore store;
    store.init(data.appDataPath());
    QDir().mkpath(data.appDataPath());

    // Names are lower-cased; two opens at once give the same box.
    auto first = store.openBox(QStringLiteral("Scratch_Box"));
    auto second = store.openBox(QStringLiteral("scratch_box"));
    auto a = test::await(std::move(first));
    auto b = test::await(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->name(), QStringLiteral("scratch_box"));
    // A name with path parts could place the file outside the data folder, so it is refused before
    // a box exists.
    EXPECT_THROW(test::await(store.openBox(QStringLiteral("../escape"))), std::invalid_argument);

    EXPECT_EQ(a->get(QStringLiteral("missing"), QJsonValue(QStringLiteral("fallback"))), QJsonValue(QStringLiteral("fallback")));
    test::await(a->put(QStringLiteral("flag"), true));
    test::await(a->put(QStringLiteral("text"), QStringLiteral("t")));
    // Numbers are refused, also inside a map. The keys() check below shows that neither refused
    // put left a key behind.
    EXPECT_THROW(test::await(a->put(QStringLiteral("number"), 3)), std::invalid_argument);
    EXPECT_THROW(test::await(a->put(QStringLiteral("bad map"), QJsonObject{{QStringLiteral("k"), 1}})),
                 std::invalid_argument);
    test::await(a->remove(QStringLiteral("flag")));
    EXPECT_EQ(a->keys(), QStringList{QStringLiteral("text")});

    // Deleting from disk closes the box; a new open starts empty.
    test::await(store.deleteBoxFromDisk(QStringLiteral("SCRATCH_BOX")));
    // The handle held here outlives its box: it reports itself closed and refuses writes, so a
    // late put cannot bring the deleted file back.
    EXPECT_FALSE(a->isOpen());
    EXPECT_THROW(test::await(a->put(QStringLiteral("x"), true)), StorageError);
    EXPECT_FALSE(QFile::exists(store.boxPath(QStringLiteral("scratch_box"))));
    auto fresh = test::await(store.openBox(QStringLiteral("scratch_box")));
    // The closed box is still referenced by a, so its address cannot be reused and the comparison
    // really tells two objects apart.
    EXPECT_NE(fresh, a);
    EXPECT_TRUE(fresh->keys().isEmpty());
}

// Reads follow the file: a change whose write failed is not seen, and the next change starts
// from what the file holds.
TEST(KeyValueStore, AFailedWriteLeavesReadsOnTheOldValue) {
    test::TempAppData data;
    KeyValueStore store;
    store.init(data.appDataPath());
    QDir().mkpath(data.appDataPath());
    auto box = test::await(store.openBox(QStringLiteral("scratch")));
    test::await(box->put(QStringLiteral("kept"), QStringLiteral("old")));
    test::await(box->put(QStringLiteral("gone"), true));

    // A folder where the file should be: every write fails.
    const QString path = store.boxPath(QStringLiteral("scratch"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    // Overwriting, adding and removing are tried in turn, as each could leave its own trace in
    // memory after a failed write.
    EXPECT_THROW(test::await(box->put(QStringLiteral("kept"), QStringLiteral("new"))), StorageError);
    EXPECT_THROW(test::await(box->put(QStringLiteral("added"), true)), StorageError);
    EXPECT_THROW(test::await(box->remove(QStringLiteral("gone"))), StorageError);
    EXPECT_EQ(box->get(QStringLiteral("kept")), QJsonValue(QStringLiteral("old")));
    EXPECT_FALSE(box->containsKey(QStringLiteral("added")));
    EXPECT_EQ(box->get(QStringLiteral("gone")), QJsonValue(true));

    ASSERT_TRUE(QDir(path).removeRecursively());
    test::await(box->put(QStringLiteral("other"), QStringLiteral("x")));
    // The whole box is written again: the two old entries plus "other". Neither "new" nor "added"
    // comes back from the failed attempts.
    EXPECT_EQ(fileContent(path), (QJsonObject{{QStringLiteral("kept"), QStringLiteral("old")},
                                              {QStringLiteral("gone"), true},
                                              {QStringLiteral("other"), QStringLiteral("x")}}));
    EXPECT_EQ(box->get(QStringLiteral("other")), QJsonValue(QStringLiteral("x")));
}

// The local database has no default and names itself in the error, whereas device storage works
// without an override, in memory only.
TEST(DatabaseProviders, LocalDatabaseMustBeOverridden) {
    ProviderContainer container;
    try {
        container.read(localDatabaseProvider);
        FAIL() << "expected a failure";
    } catch (const ProviderNotOverridden &e) {
        EXPECT_STREQ(e.what(), "localDatabaseProvider must be overridden in main()");
    }
    EXPECT_TRUE(container.read(deviceStorageProvider).isMemoryOnly());
}

// Compares pointers, not contents: a second box over the same file would keep its own copy of the
// values and drift apart from the first.
TEST(DatabaseProviders, PreferencesComeFromTheInstalledDatabase) {
    test::TempAppData data;
    auto db = openDatabase();
    ProviderContainer container({ProviderOverride::of(localDatabaseProvider, db)});
    EXPECT_EQ(container.get(prefsBoxProvider), db->prefsBox());
    EXPECT_EQ(container.read(preferencesServiceProvider).box(), db->prefsBox());
}
