#include "features/focus/domain/focus_service.h"

#include "core/db/sql_value.h"

#include <QUuid>

namespace tovrin {

FocusService::FocusService(std::shared_ptr<WorkSessionRepository> repository, Clock clock, IdGenerator newId)
    : m_repository(std::move(repository)), m_clock(clock ? std::move(clock) : Clock(&db::currentStoredTime)),
      m_newId(newId ? std::move(newId) : IdGenerator(&FocusService::newId)) {}

QString FocusService::newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QCoro::Task<WorkSession> FocusService::start(QString projectId, QString projectKey, QString projectName,
                                             std::optional<QString> taskId) {
    const QDateTime now = m_clock();
    // Sync can bring running sessions of other devices; each older one ends where the next newer
    // one began, so at most one runs at any moment and none keeps growing unseen.
    const QList<WorkSession> running = co_await m_repository->findAllRunning();
    for (qsizetype i = 0; i < running.size(); ++i) {
        // A named end: GCC 12 mishandles temporaries of a conditional inside co_await.
        const QDateTime end = i == 0 ? now : running[i - 1].startedAt();
        co_await endOrDrop(running[i], end);
    }

    const WorkSession session({.id = m_newId(),
                               .projectId = std::move(projectId),
                               .projectKey = std::move(projectKey),
                               .projectName = std::move(projectName),
                               .taskId = std::move(taskId),
                               .startedAt = now});
    co_await m_repository->create(session);
    co_return session;
}

QCoro::Task<std::optional<WorkSession>> FocusService::stop(std::optional<QDateTime> now) {
    const std::optional<WorkSession> running = co_await m_repository->findRunning();
    if (!running)
        co_return std::nullopt;
    const QDateTime end = now ? *now : m_clock();
    co_return co_await endOrDrop(*running, end);
}

QCoro::Task<std::optional<WorkSession>> FocusService::endOrDrop(WorkSession session, QDateTime end) {
    if (session.startedAt().msecsTo(end) >= kMinimumKeptMs) {
        const WorkSession ended = session.copyWith(end);
        co_await m_repository->update(ended);
        co_return ended;
    }
    co_await m_repository->remove(session.id());
    co_return std::nullopt;
}

} // namespace tovrin
