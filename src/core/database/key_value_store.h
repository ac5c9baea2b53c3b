#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThreadPool;

namespace tovrin {

// One named box of the key-value store: a JSON file "<name>.json" holding an object of key to
// value, where a value is a boolean, a text or a map of text to text. Reads are served from
// memory; every change rewrites the whole file atomically on the store's writer thread, in
// call order, and the returned task completes once the file is on disk. Reads see a change only
// once its file is on disk: a failed write leaves them on the old value.
class KeyValueBox : public std::enable_shared_from_this<KeyValueBox> {
public:
    KeyValueBox(QString name, QString filePath, QJsonObject content, std::shared_ptr<QThreadPool> writer);

    const QString &name() const { return m_name; }
    const QString &filePath() const { return m_filePath; }
    bool isOpen() const { return m_open; }

    // The stored value, or nothing. A file edited by hand may hold values of other JSON types.
    std::optional<QJsonValue> get(const QString &key) const;
    QJsonValue get(const QString &key, const QJsonValue &defaultValue) const;
    bool containsKey(const QString &key) const { return m_content.contains(key); }
    QStringList keys() const { return m_content.keys(); }

    // `value` must be a boolean, a text or an object whose values are texts (std::invalid_argument otherwise).
    QCoro::Task<void> put(QString key, QJsonValue value);
    QCoro::Task<void> remove(QString key);
    // Removes all given keys with one write; writes nothing when none of them is stored.
    QCoro::Task<void> removeAll(QStringList keys);

private:
    friend class KeyValueStore;
    void close() { m_open = false; }
    void ensureOpen() const;
    // Writes m_pending as it is now; on success reads switch to what was written.
    QCoro::Task<void> persist();

    QString m_name;
    QString m_filePath;
    // What the file holds: what reads see.
    QJsonObject m_content;
    // What the file will hold once the queued writes are done; each write starts from it.
    QJsonObject m_pending;
    int m_writesInFlight = 0;
    std::shared_ptr<QThreadPool> m_writer;
    bool m_open = true;
};

// The key-value store: named boxes as files in one directory. All file access runs on one
// worker thread, so opens, writes and deletes reach the disk in the order they were asked for.
class KeyValueStore {
public:
    KeyValueStore();
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore &) = delete;
    KeyValueStore &operator=(const KeyValueStore &) = delete;

    void init(const QString &directory);
    const QString &directory() const { return m_directory; }
    // Names are taken in lower case and limited to letters, digits and '_'.
    QString boxPath(const QString &name) const;

    // Opens a box, creating its file when missing. An open of a box that is already being opened
    // waits for that open and gives the same box. Fails with BoxFormatError when the file's content
    // is not a box (the file is left as it is), and with StorageError on any I/O error.
    QCoro::Task<std::shared_ptr<KeyValueBox>> openBox(QString name);
    // Closes the box when it is open and removes its file.
    QCoro::Task<void> deleteBoxFromDisk(QString name);
    // Closes the box and moves its file aside as "<file>.corrupt-<time>"; gives the backup's path.
    QCoro::Task<QString> setAsideBox(QString name);

private:
    struct LoadResult {
        enum class Kind { Loaded, FormatError, IoError } kind = Kind::Loaded;
        QJsonObject content;
        QString error;
    };
    static LoadResult load(const QString &path);
    QString normalisedName(const QString &name) const;
    void closeBox(const QString &name);

    QString m_directory;
    std::shared_ptr<QThreadPool> m_worker;
    QHash<QString, std::shared_ptr<KeyValueBox>> m_open;
    QHash<QString, QFuture<LoadResult>> m_pendingOpens;
};

} // namespace tovrin
