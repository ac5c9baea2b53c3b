/*
 * Orders, batches and compares sync records without keeping any state. One list of kinds drives
 * the ordering: rank gives a kind's place in it and both sorts compare ranks. batch keeps the
 * order it is given, so sorting has to come first. remoteWins and tiesPending settle a pulled
 * record against what the device knows of it, and the remaining helpers name the columns linking
 * records and word refusals.
 */
#include "core/sync/sync_usecases.h"

#include "core/network/api_failure.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace tovrin {

const QStringList &SyncUsecases::kindsInOrder() {
    static const QStringList kinds{
        QStringLiteral("project"),       QStringLiteral("projectTagCatalog"), QStringLiteral("projectTag"),
        QStringLiteral("label"),         QStringLiteral("projectScope"),      QStringLiteral("version"),
        QStringLiteral("scopePhase"),    QStringLiteral("task"),              QStringLiteral("taskLabel"),
        QStringLiteral("checklistItem"), QStringLiteral("timeBlock"),         QStringLiteral("workSession"),
        QStringLiteral("repoConnection"), QStringLiteral("commitLink"),       QStringLiteral("releaseNote")};
    return kinds;
}

// A kind outside the list ranks past all known ones, so it sorts last among live records but first
// among deletions.
int SyncUsecases::rank(QStringView kind) {
    const QStringList &kinds = kindsInOrder();
    for (int i = 0; i < kinds.size(); ++i)
        if (kinds[i] == kind)
            return i;
    return int(kinds.size());
}

QList<SyncRecord> SyncUsecases::inDependencyOrder(QList<SyncRecord> records) {
    // Stable, so records of one kind keep the order they came in.
    std::stable_sort(records.begin(), records.end(),
                     [](const SyncRecord &a, const SyncRecord &b) { return rank(a.kind) < rank(b.kind); });
    return records;
}

QList<SyncRecord> SyncUsecases::deletesLast(const QList<SyncRecord> &records) {
    QList<SyncRecord> live;
    QList<SyncRecord> deletions;
    for (const SyncRecord &r : records)
        (r.isDeletion() ? deletions : live).append(r);
    live = inDependencyOrder(std::move(live));
    // Descending rank removes what depends on a row before the row itself: checklistItem (9), then
    // task (7), then project (0).
    std::stable_sort(deletions.begin(), deletions.end(),
                     [](const SyncRecord &a, const SyncRecord &b) { return rank(a.kind) > rank(b.kind); });
    live.append(deletions);
    return live;
}

// The fallback weight fills a whole batch, so a record that cannot be encoded shares its batch
// with no encodable one.
qint64 SyncUsecases::weigh(const SyncRecord &record) {
    const std::optional<QByteArray> json = record.toJsonBytes();
    return json ? json->size() : kBatchBytes;
}

QList<QList<SyncRecord>> SyncUsecases::batch(const QList<SyncRecord> &records) {
    QList<QList<SyncRecord>> batches;
    QList<SyncRecord> current;
    qint64 weight = 0;
    for (const SyncRecord &r : records) {
        const qint64 w = weigh(r);
        // Records of 600000 and 500000 bytes sum to 1100000, over 1048576, so the second opens a
        // new batch. The isEmpty test lets a single record above the limit travel alone and keeps
        // empty batches out.
        if (current.size() >= kBatchRecords || (!current.isEmpty() && weight + w > kBatchBytes)) {
            batches.append(std::move(current));
            current = {};
            weight = 0;
        }
        current.append(r);
        weight += w;
    }
    if (!current.isEmpty())
        batches.append(std::move(current));
    return batches;
}

bool SyncUsecases::remoteWins(const SyncRecord &pulled, const std::optional<LocalVersion> &local) {
    if (!local || local->rev < pulled.rev)
        return true;
    // Must precede the revision comparison, since the bookkeeping change may have raised the local
    // revision. With local 6 and synced 5, a pulled 5 wins here, while a pulled 4 that is no
    // deletion falls through and loses.
    if (local->pending && local->bookkeeping && (pulled.isDeletion() || pulled.rev >= local->syncedRev))
        return true;
    if (local->rev > pulled.rev)
        return false;
    // Revisions are equal from here on; a local row without a time yields to the pulled one.
    if (!local->updatedAt || pulled.updatedAt > *local->updatedAt)
        return true;
    return pulled.updatedAt == *local->updatedAt && !local->pending;
}

// Picks out the tie that remoteWins decides for the local side because a real change is pending.
bool SyncUsecases::tiesPending(const SyncRecord &pulled, const std::optional<LocalVersion> &local) {
    return local && local->pending && !local->bookkeeping && local->rev == pulled.rev && local->updatedAt &&
           pulled.updatedAt == *local->updatedAt;
}

// For example 0.125 gives 12.5 and so 13.
int SyncUsecases::percentOf(double fraction) { return int(std::lround(fraction * 100.0)); }

QString SyncUsecases::logText(const QString &text) {
    // Cut before escaping, so no escape sequence is split; the escaped result can exceed 80
    // characters.
    const QString cut = text.size() > 80 ? text.left(80) + QStringLiteral("…") : text;
    // QJsonDocument takes only an array or object at its root, so the text is wrapped in an array
    // and the two brackets are stripped afterwards.
    const QByteArray quoted = QJsonDocument(QJsonArray{cut}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
}

const QStringList &SyncUsecases::parentColumns() {
    static const QStringList columns{QStringLiteral("project_id"), QStringLiteral("task_id"),        QStringLiteral("parent_id"),
                                     QStringLiteral("label_id"),   QStringLiteral("scope_id"),       QStringLiteral("scope_phase_id"),
                                     QStringLiteral("version_id"), QStringLiteral("default_version_id"),
                                     QStringLiteral("repo_connection_id")};
    return columns;
}

// Unlike parentColumns, this leaves out project_id and default_version_id, so neither makes a
// record wait.
const QList<QPair<QString, QString>> &SyncUsecases::standingColumns() {
    static const QList<QPair<QString, QString>> columns{
        {QStringLiteral("parent_id"), QStringLiteral("task")},          {QStringLiteral("task_id"), QStringLiteral("task")},
        {QStringLiteral("label_id"), QStringLiteral("label")},          {QStringLiteral("scope_id"), QStringLiteral("projectScope")},
        {QStringLiteral("scope_phase_id"), QStringLiteral("scopePhase")}, {QStringLiteral("version_id"), QStringLiteral("version")},
        {QStringLiteral("repo_connection_id"), QStringLiteral("repoConnection")}};
    return columns;
}

// A missing or null column is no string and adds nothing; the set absorbs an id named twice.
void SyncUsecases::addRelated(QSet<QString> &ids, const SyncRecord &record) {
    ids.insert(record.clientId);
    if (record.projectId)
        ids.insert(*record.projectId);
    for (const QString &column : parentColumns())
        if (const QJsonValue v = record.data.value(column); v.isString())
            ids.insert(v.toString());
}

// Status 409 with "Too old" ends in (409): "Too old". while a blank message leaves just the status
// and the full stop.
QString SyncUsecases::refusalReason(const ApiFailure &failure) {
    const QString status = failure.status() ? QString::number(*failure.status()) : QStringLiteral("no status");
    const QString message = failure.message().value_or(QString()).trimmed();
    return QStringLiteral("The account refused this change (%1)").arg(status) +
           (message.isEmpty() ? QString() : QStringLiteral(": ") + logText(message)) + u'.';
}

} // namespace tovrin
