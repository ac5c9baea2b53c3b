/*
 * Picks one project's row out of the account emails state and passes it to QML. Rows are worked
 * out on each read, so a new notifier, a new project or a changed state only has to emit
 * changed().
 */
#include "features/account/presentation/project_email_choice.h"

namespace tovrin {

void ProjectEmailChoice::setEmails(AccountEmailsNotifier *emails) {
    if (emails == m_emails)
        return;
    // Without this the replaced notifier would go on emitting changed() here.
    if (m_emails)
        disconnect(m_emails, nullptr, this, nullptr);
    m_emails = emails;
    if (m_emails)
        connect(m_emails, &AccountEmailsNotifier::stateChanged, this, &ProjectEmailChoice::changed);
    emit changed();
}

void ProjectEmailChoice::setProjectId(const QString &projectId) {
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    emit changed();
}

AccountEmailsState::ProjectRow ProjectEmailChoice::row() const {
    // The QPointer is null once the notifier is destroyed; an empty state then supplies the texts.
    return m_emails ? m_emails->state().projectRow(m_projectId) : AccountEmailsState{}.projectRow(m_projectId);
}

QString ProjectEmailChoice::title() const { return row().title; }
QString ProjectEmailChoice::subtitle() const { return row().subtitle; }

bool ProjectEmailChoice::canChoose() const {
    return m_emails && m_emails->state().profile && !m_emails->state().profile->emails.isEmpty();
}

} // namespace tovrin
