/*
 * Checks how a later start of the program hands its arguments to the one already running, in two
 * layers. The message layer is a tag, a four-byte length and a JSON list of strings; whole, split
 * and malformed frames are fed to a Reader. The socket layer is LocalSingleInstance: claim decides
 * the role, forward sends, and argumentsReceived reports on the receiving side. Both ends live in
 * one process here, so an instance has to claim the folder before a forward can reach it, and its
 * signal arrives while the test runs the event loop.
 */
#include "core/platform/single_instance_local.h"
#include "core/platform/single_instance_message.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>

using tovrin::LocalSingleInstance;
using tovrin::SingleInstance;
namespace message = tovrin::instance_message;
using Status = message::Reader::Status;

namespace {

// Takes the length apart from the payload, so a case can announce more than it sends. The length
// is big-endian: the payload [] with length 2 becomes TVN1, the bytes 0 0 0 2 and then the two
// brackets.
QByteArray frame(const QByteArray &payload, quint32 length) {
    char header[4];
    qToBigEndian(length, header);
    return QByteArray("TVN1") + QByteArray(header, 4) + payload;
}

QByteArray frame(const QByteArray &payload) {
    return frame(payload, quint32(payload.size()));
}

struct ReaderCase {
    const char *name;
    QByteArray bytes;
    Status expected;
};

void PrintTo(const ReaderCase &c, std::ostream *out) {
    *out << c.name;
}

class MessageReaderCases : public ::testing::TestWithParam<ReaderCase> {};

// Gives the permission bits without the file type, or 0 when the path cannot be read. lstat looks
// at a link itself and not at its target.
mode_t modeOf(const QString &path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

} // namespace

TEST(InstanceMessage, ArgumentsSurviveTheTripWholeAndByteByByte) {
    // Picks what a careless encoding would damage: characters of several bytes, a space, an empty
    // argument, quotes and a backslash.
    const QStringList arguments{QStringLiteral("tovrin://invite/Zoë-日本-😀"), QStringLiteral("two words"),
                                QString(), QStringLiteral("\"quoted\" \\ back")};
    const QByteArray bytes = message::encode(arguments);

    message::Reader whole;
    ASSERT_EQ(whole.feed(bytes), Status::Complete);
    EXPECT_EQ(whole.arguments(), arguments);

    message::Reader trickle;
    // A socket may deliver a message in pieces of any size, so the reader has to keep what it got
    // between calls. Single bytes also split characters in the middle, and no byte before the last
    // may complete the message.
    for (qsizetype i = 0; i < bytes.size() - 1; ++i)
        ASSERT_EQ(trickle.feed(bytes.mid(i, 1)), Status::NeedMore) << "byte " << i;
    ASSERT_EQ(trickle.feed(bytes.right(1)), Status::Complete);
    EXPECT_EQ(trickle.arguments(), arguments);

    // An empty list is a complete message of its own, so a start without arguments can be handed
    // over too.
    message::Reader empty;
    EXPECT_EQ(empty.feed(message::encode({})), Status::Complete);
    EXPECT_TRUE(empty.arguments().isEmpty());
}

TEST(InstanceMessage, ArgumentsAboveTheCapAreNotEncoded) {
    // The text alone fills the cap, and the brackets and quotes of the JSON add four more bytes.
    // Refusal is told by an empty result.
    EXPECT_TRUE(message::encode({QString(message::kMaxPayload, QLatin1Char('a'))}).isEmpty());
}

TEST_P(MessageReaderCases, Judges) {
    message::Reader reader;
    EXPECT_EQ(reader.feed(GetParam().bytes), GetParam().expected) << GetParam().name;
    // A reader that has judged a message invalid is finished: even a well-formed message fed
    // afterwards does not revive it.
    if (GetParam().expected == Status::Invalid) {
        EXPECT_EQ(reader.feed(message::encode({QStringLiteral("x")})), Status::Invalid) << "stays invalid";
    }
}

// The two cases with a length above the cap send no payload, yet are refused from the header
// alone, while a small length without payload just needs more. The later cases have a correct tag
// and length, so what fails there is the content: JSON that is not a flat list of strings, or a
// byte after the end.
INSTANTIATE_TEST_SUITE_P(
    Frames, MessageReaderCases,
    ::testing::Values(
        ReaderCase{"half a tag", "TV", Status::NeedMore},
        ReaderCase{"header without payload", frame({}, 5), Status::NeedMore},
        ReaderCase{"garbage from the first byte", "GET / HTTP/1.1\r\n\r\n", Status::Invalid},
        ReaderCase{"wrong tag", "TVN2\0\0\0\2[]", Status::Invalid},
        ReaderCase{"length above the cap", frame({}, quint32(message::kMaxPayload) + 1), Status::Invalid},
        ReaderCase{"huge length", frame({}, 0xffffffffu), Status::Invalid},
        ReaderCase{"trailing bytes", frame("[]") + "x", Status::Invalid},
        ReaderCase{"not JSON", frame("tovrin://x"), Status::Invalid},
        ReaderCase{"an object", frame("{\"a\":\"b\"}"), Status::Invalid},
        ReaderCase{"a number among the arguments", frame("[\"a\",1]"), Status::Invalid},
        ReaderCase{"a nested list", frame("[[\"a\"]]"), Status::Invalid}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

class LocalSingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir runtime;
    // The fixture does not create this folder; claim has to make it when it is missing.
    QString folder() const { return runtime.path() + QStringLiteral("/tovrin"); }
};

TEST_F(LocalSingleInstanceTest, LaterStartHandsItsArgumentsToTheFirst) {
    LocalSingleInstance first(folder());
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    // A second object in the same process is refused the first role as well, so no second process
    // is needed here.
    LocalSingleInstance later(folder());
    ASSERT_EQ(later.claim(), SingleInstance::Role::Secondary);
    const QStringList arguments{QStringLiteral("tovrin://invite/ä€𝄞"), QStringLiteral("--verbose")};
    ASSERT_TRUE(later.forward(arguments));

    // The first instance lives in this same thread and reads its socket while this wait runs the
    // event loop.
    ASSERT_TRUE(received.wait(tovrin::test::kHangLimitMs));
    EXPECT_EQ(received.first().first().toStringList(), arguments);

    // Only the owner reaches the folder and the socket.
    EXPECT_EQ(modeOf(folder()), mode_t(0700));
    // The mask keeps the bits for group and others, and none of them may be set.
    EXPECT_EQ(modeOf(first.socketPath()) & 077, mode_t(0));
}

TEST_F(LocalSingleInstanceTest, GarbageOnTheSocketIsDroppedAndTheNextStartStillArrives) {
    LocalSingleInstance first(folder());
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    QLocalSocket intruder;
    intruder.connectToServer(first.socketPath());
    ASSERT_TRUE(intruder.waitForConnected(5000));
    QSignalSpy hungUp(&intruder, &QLocalSocket::disconnected);
    // Announces 2147483647 bytes and sends none. The instance has to hang up on the header instead
    // of waiting for the rest.
    intruder.write(frame({}, 0x7fffffff));
    intruder.flush();
    ASSERT_TRUE(hungUp.wait(tovrin::test::kHangLimitMs)) << "the instance hangs up on a message it does not understand";

    LocalSingleInstance later(folder());
    // Forwarding works without a claim before it, as the folder is enough to find the socket.
    ASSERT_TRUE(later.forward({QStringLiteral("tovrin://release/42")}));
    ASSERT_TRUE(received.wait(tovrin::test::kHangLimitMs));
    // Exactly one signal, so the dropped garbage was not reported as arguments.
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.first().first().toStringList(), QStringList{QStringLiteral("tovrin://release/42")});
}

TEST_F(LocalSingleInstanceTest, ReleaseLetsTheNextStartBecomeTheInstance) {
    LocalSingleInstance first(folder());
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    // `first` stays alive to the end of the test, so it is this call and not the destructor that
    // frees the role.
    first.release();

    LocalSingleInstance next(folder());
    EXPECT_EQ(next.claim(), SingleInstance::Role::Primary);
}

TEST_F(LocalSingleInstanceTest, FolderIsMadeOwnerOnlyAndAPlantedLinkIsRefused) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Set explicitly, because the mode mkpath gives depends on the umask. The claim below has to
    // narrow an existing folder to 0700 and not just create new ones that way.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    {
        LocalSingleInstance instance(folder());
        ASSERT_EQ(instance.claim(), SingleInstance::Role::Primary);
        EXPECT_EQ(modeOf(folder()), mode_t(0700));
    }

    // The link leads to a real folder, so the refusal comes from the link itself and not from a
    // missing target. Unlocked is a third outcome beside Primary and Secondary.
    QTemporaryDir elsewhere;
    const QString planted = runtime.path() + QStringLiteral("/planted");
    ASSERT_TRUE(QFile::link(elsewhere.path(), planted));
    LocalSingleInstance instance(planted);
    EXPECT_EQ(instance.claim(), SingleInstance::Role::Unlocked);
}

TEST_F(LocalSingleInstanceTest, ForwardGivesUpWhenTheInstanceNeverListens) {
    // No instance has claimed the folder, so there is no socket to reach; forward has to report
    // that with false.
    LocalSingleInstance nobody(folder());
    EXPECT_FALSE(nobody.forward({QStringLiteral("tovrin://invite/x")}));
}
