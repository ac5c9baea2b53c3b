/*
 * Loads one commit through a replaceable loader and flattens it into the rows the commit page
 * draws. Completion of the QML object installs a loader backed by the repository service and
 * starts the first load; a retry runs the same loader again. Each load clears the old detail,
 * waits, and stores its result only if no newer load has begun. Both the clearing and the result
 * go through one function that rebuilds the rows and announces the change. The helpers at the top
 * classify and lay out single patch lines.
 */
#include "commit_detail_state.h"

#include "core/network/api_failure.h"
#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "features/repos/domain/repo_service.h"
#include "features/repos/repos_providers.h"

#include <QLocale>
#include <QPointer>
#include <QQmlEngine>

namespace tovrin {

namespace {

// The typographic minus sign, shared by the commit total and the per-file counts so that both look
// alike.
const QString kMinus = QStringLiteral("\u2212");

QString toneName(PatchLineTone tone) {
    switch (tone) {
    case PatchLineTone::addition:
        return QStringLiteral("addition");
    case PatchLineTone::deletion:
        return QStringLiteral("deletion");
    case PatchLineTone::hunk:
        return QStringLiteral("hunk");
    case PatchLineTone::context:
        break;
    }
    return QStringLiteral("context");
}

} // namespace

PatchLineTone CommitPatchUsecases::toneOf(QStringView line) {
    // Headers are excluded here and fall through to context: "+++ b/main.cpp" is context, while
    // "+int x;" is an addition.
    if (line.startsWith(u'+') && !line.startsWith(u"+++"))
        return PatchLineTone::addition;
    if (line.startsWith(u'-') && !line.startsWith(u"---"))
        return PatchLineTone::deletion;
    if (line.startsWith(u"@@"))
        return PatchLineTone::hunk;
    return PatchLineTone::context;
}

QString CommitPatchUsecases::displayText(QStringView line) {
    if (line.isEmpty())
        return QStringLiteral(" ");
    QString text;
    // One column more than the limit leaves room for the ellipsis.
    text.reserve(qMin<qsizetype>(line.size(), kMaxColumns + 1));
    for (QChar c : line) {
        // Checked before a character is added, so a line of exactly 1000 plain characters stays
        // whole and one of 1001 becomes 1000 and "…".
        if (text.size() >= kMaxColumns) {
            text.append(QChar(0x2026));
            break;
        }
        // The width depends on the columns already filled: after 5 a tab adds 3 to reach 8, after
        // 4 it adds a full 4. Carriage returns are dropped, so patches with CRLF line ends show no
        // stray character.
        if (c == u'\t')
            text.append(QString(4 - text.size() % 4, u' '));
        else if (c != u'\r')
            text.append(c);
    }
    if (text.size() > kMaxColumns + 1)
        text.truncate(kMaxColumns);
    // A line that held only a carriage return is empty by now and needs the same blank as an empty
    // one.
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

QString CommitPatchUsecases::dateText(const QDateTime &at) {
    // A fixed locale keeps month names and AM/PM in English whatever the system language is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(at, QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ') +
           english.toString(at, QStringLiteral("h:mm AP"));
}

// The role names stand in the same order as the values built by the row helper in setDetail; a
// role added, removed or moved here must change there too.
CommitDetailState::CommitDetailState(QObject *parent)
    : QObject(parent),
      m_rows({QByteArrayLiteral("kind"), QByteArrayLiteral("text"), QByteArrayLiteral("tone"),
              QByteArrayLiteral("fileName"), QByteArrayLiteral("previousName"), QByteArrayLiteral("status"),
              QByteArrayLiteral("additionsText"), QByteArrayLiteral("deletionsText"), QByteArrayLiteral("columns")}) {}

CommitDetailState::~CommitDetailState() = default;

void CommitDetailState::setConnectionId(const QString &id) {
    if (id == m_connectionId)
        return;
    m_connectionId = id;
    emit keyChanged();
}

void CommitDetailState::setSha(const QString &sha) {
    if (sha == m_sha)
        return;
    m_sha = sha;
    emit keyChanged();
}

// Missing author names and invalid dates are left out together with their separator, so a loaded
// commit shows at least its short id.
QString CommitDetailState::metaLine() const {
    if (!m_detail)
        return {};
    QStringList parts;
    if (m_detail->authorName && !m_detail->authorName->isEmpty())
        parts << *m_detail->authorName;
    if (m_detail->date.isValid())
        parts << CommitPatchUsecases::dateText(m_detail->date);
    parts << m_detail->shortSha();
    return parts.join(QStringLiteral(" · "));
}

QString CommitDetailState::filesText() const {
    const qsizetype n = m_detail ? m_detail->files.size() : 0;
    return QString::number(n) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString CommitDetailState::additionsText() const {
    return QStringLiteral("+") + QString::number(m_detail ? m_detail->additions : 0);
}

QString CommitDetailState::deletionsText() const { return kMinus + QString::number(m_detail ? m_detail->deletions : 0); }

// QML calls this after the initial property values are assigned, so the connection id and sha are
// in place for the first load.
void CommitDetailState::componentComplete() {
    ProviderContainer *container = installedContainer(qmlEngine(this));
    if (!container) {
        AppLogger::warn(QStringLiteral("Commit page: no state container"));
        return;
    }
    try {
        std::shared_ptr<RepoService> service = container->get(repoServiceProvider);
        // The closure shares ownership of the service, which therefore lives at least as long as
        // the stored loader.
        start([service](QString connectionId, QString sha) { return service->commitDetail(connectionId, sha); });
    } catch (...) {
        AppLogger::warn(QStringLiteral("Commit page could not start: ") + ApiFailure::forLog(std::current_exception()));
    }
}

void CommitDetailState::start(Loader loader) {
    m_loader = std::move(loader);
    retry();
}

void CommitDetailState::retry() {
    // Nobody awaits this task, so failures are caught and logged here. The guarded pointer is a
    // parameter so that it lives in the coroutine frame.
    [](QPointer<CommitDetailState> self) -> QCoro::Task<> {
        try {
            auto loading = self->load();
            co_await loading;
        } catch (...) {
            AppLogger::warn(QStringLiteral("repos: the commit page failed: ") + ApiFailure::forLog(std::current_exception()));
        }
    }(this);
}

QCoro::Task<> CommitDetailState::load() {
    if (!m_loader)
        co_return;
    QPointer<CommitDetailState> self(this);
    // Numbers this load. If a retry starts while load 1 waits, the member becomes 2, and load 1
    // then finds 1 != 2 and drops its reply.
    const int generation = ++m_generation;
    m_loading = true;
    m_failed = false;
    // Comes after the two flags because it emits the change signal; the page then sees loading, no
    // failure and no rows together.
    setDetail(std::nullopt);
    std::optional<CommitDetail> detail;
    try {
        auto fetching = m_loader(m_connectionId, m_sha);
        detail = co_await fetching;
    } catch (...) {
        // Any kind of failure, the connection being gone or a malformed reply alike.
        AppLogger::info(QStringLiteral("repos: a commit could not be loaded: ") +
                        ApiFailure::forLog(std::current_exception()));
    }
    // The pointer is tested first, since the member cannot be read once the object is gone.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    // An empty detail at this point means the loader threw, so no separate error flag is carried
    // across the wait.
    m_failed = !detail;
    setDetail(std::move(detail));
}

// Emits the change signal for the flags as well as the detail, so callers set the flags first.
// Without a detail the row list stays empty, which clears the model.
void CommitDetailState::setDetail(std::optional<CommitDetail> detail) {
    m_detail = std::move(detail);
    QList<KeyedListModel::Row> rows;
    if (m_detail) {
        // Fills the roles by position. Rows without a file get empty strings for the file roles
        // and 0 columns.
        const auto row = [](QString key, const QString &kind, QString text = {}, const QString &tone = {},
                            const CommitFileChange *file = nullptr, int columns = 0) {
            return KeyedListModel::Row{
                std::move(key),
                {kind, std::move(text), tone, file ? file->fileName : QString(),
                 file && file->previousFileName ? *file->previousFileName : QString(), file ? file->status : QString(),
                 file ? QStringLiteral("+") + QString::number(file->additions) : QString(),
                 file ? kMinus + QString::number(file->deletions) : QString(), columns}};
        };
        rows.append(row(QStringLiteral("header"), QStringLiteral("header")));
        rows.append(row(QStringLiteral("files"), QStringLiteral("filesTitle"),
                        QStringLiteral("Files changed (%1)").arg(m_detail->files.size())));
        if (m_detail->files.isEmpty())
            rows.append(row(QStringLiteral("none"), QStringLiteral("noFiles")));
        for (qsizetype f = 0; f < m_detail->files.size(); ++f) {
            const CommitFileChange &file = m_detail->files[f];
            // Keys use the file's position: the first file has "f0" for its head, "f0:0", "f0:1"
            // and so on for its lines, and "f0:end" for its end.
            const QString prefix = QStringLiteral("f%1").arg(f);
            QList<QString> lines;
            int columns = 0;
            if (file.patch && !file.patch->isEmpty()) {
                // All lines are laid out before any row is added, because the head row comes first
                // and already carries the file's widest line.
                for (QStringView line : QStringView(*file.patch).split(u'\n')) {
                    lines.append(CommitPatchUsecases::displayText(line));
                    columns = qMax(columns, int(lines.last().size()));
                }
            }
            rows.append(row(prefix, QStringLiteral("fileHead"), {}, {}, &file, columns));
            // Splitting a non-empty patch gives at least one line, so this is true just when the
            // patch is absent or empty. The other branch can therefore dereference it.
            if (lines.isEmpty()) {
                rows.append(row(prefix + QStringLiteral(":none"), QStringLiteral("noPatch"),
                                file.status == QLatin1String("removed")
                                    ? QStringLiteral("File removed. GitHub did not provide a text patch.")
                                    : QStringLiteral("Binary or large change — no text patch available."),
                                {}, &file, columns));
            } else {
                // Split the same way as above, so index i names the same line in both lists; the
                // tone is read from the raw text, the row shows the laid-out one.
                const QList<QStringView> raw = QStringView(*file.patch).split(u'\n');
                for (qsizetype i = 0; i < lines.size(); ++i)
                    rows.append(row(prefix + QLatin1Char(':') + QString::number(i), QStringLiteral("line"), lines[i],
                                    toneName(CommitPatchUsecases::toneOf(raw[i])), &file, columns));
            }
            rows.append(row(prefix + QStringLiteral(":end"), QStringLiteral("fileEnd"), {}, {}, &file, columns));
        }
    }
    m_rows.setRows(std::move(rows));
    emit changed();
}

} // namespace tovrin
