/*
 * Keeps named boxes of JSON values in memory and mirrors each to a file through one worker thread.
 * Opening goes through load() on that thread, and the resulting box shares the thread, so its
 * writes queue together with deletes and renames. A change first lands in m_pending, persist()
 * writes a snapshot of it, and m_content, which reads use, follows once the write has succeeded.
 * Worker functions return error texts or result structs, which the awaiting coroutine turns into
 * exceptions. The store needs init() before a box is opened.
 */
#include "core/database/key_value_store.h"

#include "core/database/storage_error.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace tovrin {
namespace {

// Runs on the worker thread; an empty answer means the bytes are on disk.
QString writeAtomically(const QString &path, const QByteArray &bytes) {
    // QSaveFile writes to a temporary file and commit() renames it over the target, so a failure
    // partway leaves the old content in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Could not write %1: %2").arg(path, error);
    }
    if (!file.commit())
        return QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    return {};
}

// Accepts a map only when all its values are texts: {"a":"x"} and an empty map pass, {"a":1} does
// not.
bool isStorableValue(const QJsonValue &value) {
    if (value.isBool() || value.isString())
        return true;
    if (!value.isObject())
        return false;
    const QJsonObject map = value.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().isString())
            return false;
    }
    return true;
}

std::shared_ptr<QThreadPool> makeWorker() {
    auto pool = std::make_shared<QThreadPool>();
    // One thread: tasks run strictly in the order they were queued.
    pool->setMaxThreadCount(1);
    // A negative timeout keeps the thread alive between tasks instead of letting it expire.
    pool->setExpiryTimeout(-1);
    return pool;
}

} // namespace

// m_pending copies m_content, which is declared before it; the content parameter has already been
// moved from by then.
KeyValueBox::KeyValueBox(QString name, QString filePath, QJsonObject content, std::shared_ptr<QThreadPool> writer)
    : m_name(std::move(name)), m_filePath(std::move(filePath)), m_content(std::move(content)), m_pending(m_content),
      m_writer(std::move(writer)) {}

std::optional<QJsonValue> KeyValueBox::get(const QString &key) const {
    const auto it = m_content.constFind(key);
    if (it == m_content.constEnd())
        return std::nullopt;
    return it.value();
}

QJsonValue KeyValueBox::get(const QString &key, const QJsonValue &defaultValue) const {
    return get(key).value_or(defaultValue);
}

void KeyValueBox::ensureOpen() const {
    if (!m_open)
        throw StorageError(QStringLiteral("The box ") + m_name + QStringLiteral(" is closed."));
}

QCoro::Task<void> KeyValueBox::put(QString key, QJsonValue value) {
    ensureOpen();
    if (!isStorableValue(value))
        throw std::invalid_argument("a box value must be a boolean, a text or a map of texts");
    // Changed before the first suspension, so a following put or remove builds on it even while
    // this write is still queued.
    m_pending.insert(key, value);
    auto persisted = persist();
    co_await persisted;
}

QCoro::Task<void> KeyValueBox::remove(QString key) {
    QStringList keys;
    keys.append(key);
    auto removed = removeAll(keys);
    co_await removed;
}

QCoro::Task<void> KeyValueBox::removeAll(QStringList keys) {
    ensureOpen();
    bool changed = false;
    for (const QString &key : keys) {
        // Looks in m_pending rather than m_content: a key whose put is still being written is not
        // yet readable but must be removable.
        if (m_pending.contains(key)) {
            m_pending.remove(key);
            changed = true;
        }
    }
    if (changed) {
        auto persisted = persist();
        co_await persisted;
    }
}

QCoro::Task<void> KeyValueBox::persist() {
    // The snapshot is taken now, so the file always ends with the state of the last call.
    auto self = shared_from_this();
    const QJsonObject snapshot = m_pending;
    const QByteArray bytes = QJsonDocument(snapshot).toJson(QJsonDocument::Compact);
    const QString path = m_filePath;
    // Counts writes whose result has not been handled yet. Example: put a, then put b, gives the
    // snapshots {a} and {a, b} and a count of 2. If the first write fails, the count drops to 1
    // and m_pending stays, so b's write still stores a although a's put has thrown. If the second
    // fails too, the count reaches 0 and both changes are dropped from m_pending.
    ++m_writesInFlight;
    // Futures and lambdas are named outside co_await expressions: GCC 12 destroys such temporaries twice.
    QFuture<QString> written = QtConcurrent::run(m_writer.get(), [path, bytes] { return writeAtomically(path, bytes); });
    const QString error = co_await written;
    --m_writesInFlight;
    if (!error.isEmpty()) {
        // The file still holds its last written content. Writes queued behind this one carry
        // their own snapshots; once none is left, later changes start again from the file.
        if (m_writesInFlight == 0)
            m_pending = m_content;
        throw StorageError(error);
    }
    // Writes finish in call order, so the file now holds exactly this snapshot.
    m_content = snapshot;
}

KeyValueStore::KeyValueStore() : m_worker(makeWorker()) {}

// Open boxes share the writer thread, so they keep working after the store is gone.
KeyValueStore::~KeyValueStore() = default;

void KeyValueStore::init(const QString &directory) { m_directory = directory; }

QString KeyValueStore::normalisedName(const QString &name) const {
    // Checked after lower-casing: "Prefs" becomes "prefs" and passes, while "a/b" and an empty
    // name throw.
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_]+$"));
    const QString lower = name.toLower();
    if (!allowed.match(lower).hasMatch())
        throw std::invalid_argument("a box name may hold only letters, digits and '_'");
    if (m_directory.isEmpty())
        throw StorageError(QStringLiteral("The key-value store has no directory yet."));
    return lower;
}

QString KeyValueStore::boxPath(const QString &name) const {
    return QDir(m_directory).filePath(normalisedName(name) + QStringLiteral(".json"));
}

// Runs on the worker thread and reports through LoadResult, so that openBox() can choose the
// exception type.
KeyValueStore::LoadResult KeyValueStore::load(const QString &path) {
    LoadResult result;
    QFile file(path);
    if (!file.exists()) {
        // A missing file becomes an empty box; the default result is already Loaded with no
        // content.
        result.error = writeAtomically(path, QByteArrayLiteral("{}"));
        if (!result.error.isEmpty())
            result.kind = LoadResult::Kind::IoError;
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.kind = LoadResult::Kind::IoError;
        result.error = QStringLiteral("Could not read %1: %2").arg(path, file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.kind = LoadResult::Kind::IoError;
        result.error = QStringLiteral("Could not read %1: %2").arg(path, file.errorString());
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // An empty file fails to parse, and "[1]" parses but is no object; both count as FormatError,
    // and the file stays untouched.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        result.kind = LoadResult::Kind::FormatError;
        result.error = QStringLiteral("%1 is not a readable box: %2")
                           .arg(path, parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                                   : QStringLiteral("not an object"));
        return result;
    }
    result.content = document.object();
    return result;
}

QCoro::Task<std::shared_ptr<KeyValueBox>> KeyValueStore::openBox(QString name) {
    const QString key = normalisedName(name);
    if (auto it = m_open.constFind(key); it != m_open.constEnd())
        co_return it.value();

    // Callers that arrive during a load share its future. With no load pending, value() gives a
    // default future, which is replaced at once below.
    QFuture<LoadResult> pending = m_pendingOpens.value(key);
    if (!m_pendingOpens.contains(key)) {
        const QString path = boxPath(key);
        pending = QtConcurrent::run(m_worker.get(), [path] { return load(path); });
        m_pendingOpens.insert(key, pending);
    }
    const LoadResult result = co_await pending;
    // Cleared after a failed load too, so a later open reads the file again.
    m_pendingOpens.remove(key);

    // A concurrent open of the same box may have finished first.
    if (auto it = m_open.constFind(key); it != m_open.constEnd())
        co_return it.value();
    switch (result.kind) {
    case LoadResult::Kind::IoError:
        throw StorageError(result.error);
    case LoadResult::Kind::FormatError:
        throw BoxFormatError(result.error);
    case LoadResult::Kind::Loaded:
        break;
    }
    auto box = std::make_shared<KeyValueBox>(key, boxPath(key), result.content, m_worker);
    m_open.insert(key, box);
    co_return box;
}

// Expects a normalised name, the form m_open is keyed by. Closing refuses new changes but does not
// cancel writes already queued.
void KeyValueStore::closeBox(const QString &name) {
    if (auto box = m_open.take(name))
        box->close();
}

QCoro::Task<void> KeyValueStore::deleteBoxFromDisk(QString name) {
    const QString key = normalisedName(name);
    closeBox(key);
    const QString path = boxPath(key);
    // Queued behind the box's earlier writes, so none of them can recreate the file after the
    // deletion. A file that is already missing counts as deleted.
    QFuture<QString> removed = QtConcurrent::run(m_worker.get(), [path]() -> QString {
        QFile file(path);
        if (file.exists() && !file.remove())
            return QStringLiteral("Could not delete %1: %2").arg(path, file.errorString());
        return {};
    });
    const QString error = co_await removed;
    if (!error.isEmpty())
        throw StorageError(error);
}

QCoro::Task<QString> KeyValueStore::setAsideBox(QString name) {
    const QString key = normalisedName(name);
    closeBox(key);
    const QString path = boxPath(key);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    struct Outcome {
        QString backup;
        QString error;
    };
    QFuture<Outcome> moved = QtConcurrent::run(m_worker.get(), [path, stamp]() -> Outcome {
        QString backup = path + QStringLiteral(".corrupt-") + stamp;
        // Backups made within one second share a stamp: the second gets the suffix -2, the next
        // -3, so each keeps its own file.
        for (int n = 2; QFileInfo::exists(backup); ++n)
            backup = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
        QFile file(path);
        if (!file.rename(backup))
            return {{}, QStringLiteral("Could not move %1 aside: %2").arg(path, file.errorString())};
        return {backup, {}};
    });
    const Outcome outcome = co_await moved;
    if (!outcome.error.isEmpty())
        throw StorageError(outcome.error);
    co_return outcome.backup;
}

} // namespace tovrin
