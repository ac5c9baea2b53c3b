/*
 * Checks, against the system keyring, which items a reset of the device's data removes and which
 * are left for the sign-out. Two repository tokens and a session are written through one storage
 * under a test service name, then LocalDataService::clear() runs and after it
 * LocalSessionStore::clear(), with the items counted after each. The order matters, as the count
 * between the two shows that the session outlives the reset.
 */
#include "local_data_fixture.h"

#include "core/platform/credential_store_keychain.h"
#include "features/account/data/local_session_store.h"
#include "features/repos/data/sql_repo_connection_repository.h"
#include "support/real_keyring.h"

namespace tovrin::test {
namespace {

class LocalDataKeyring : public RealKeyringFixture {};

// The reset and the sign-out after it leave nothing of ours in the system keyring.
TEST_F(LocalDataKeyring, ResetThenSignOutLeavesNoItemOfOurs) {
    const QString service = QStringLiteral("com.brelo.tovrin.test");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto storage = std::make_shared<DeviceStorageService>(std::make_shared<KeychainCredentialStore>(service), nullptr);
    auto database = std::make_shared<db::AppDatabase>(databaseAt(dir.filePath("tovrin.sqlite")));
    // The row ids match the token keys written below. The reset finds tokens through these links,
    // so without the rows both tokens would stay.
    await(database->write([](db::Connection &c) {
        c.execute("INSERT INTO repo_connections (id, owner, name, created_at, updated_at) VALUES "
                  "('r1', 'octo', 'web', 0, 0), ('r2', 'octo', 'desk', 1, 1)");
    }));
    await(storage->write("repo.token.r1", "gho_one"));
    await(storage->write("repo.token.r2", "gho_two"));
    LocalSessionStore session(storage);
    await(session.write(AuthSession{"u1", "ada@example.com", "Ada", "access-1", "refresh-1",
                                    QDateTime::currentDateTime().addSecs(3600)}));
    ASSERT_FALSE(storage->isMemoryOnly());
    // Two tokens and one session make 3, which the reset takes to 1 and the sign-out to 0.
    ASSERT_EQ(itemCount(), 3);

    auto box = std::make_shared<KeyValueBox>("preferences", dir.filePath("prefs.json"), QJsonObject(),
                                             std::make_shared<QThreadPool>());
    LocalDataService reset(database, std::make_shared<SqlRepoConnectionRepository>(database),
                           std::make_shared<LocalRepoTokenStore>(storage), std::make_shared<AttachmentFileStore>([&]() -> QCoro::Task<QString> {
                               co_return dir.filePath("data");
                           }),
                           std::make_shared<PreferencesService>(box), std::make_shared<ReminderService>());
    await(reset.clear());
    EXPECT_EQ(itemCount(), 1) << "the session is the sign-out's";
    await(session.clear());
    EXPECT_EQ(itemCount(), 0);
}

} // namespace
} // namespace tovrin::test
