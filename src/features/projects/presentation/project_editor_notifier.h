#pragma once

#include "core/models/keyed_list_model.h"
#include "projects_notifier.h"

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

// The transient choices of one project editor sheet: the name as typed, the colour and the tag
// selection. It lives and dies with its sheet; while it lives, the selection follows the projects
// list (an edited project's stored tags until the user touches them, catalog renames and
// deletions always).
class ProjectEditorNotifier : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The project being edited; empty for a new project. Set once, before the sheet shows.
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY changed)
    Q_PROPERTY(tovrin::ProjectsNotifier *projects READ projects WRITE setProjects NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString initialName READ initialName NOTIFY changed)
    Q_PROPERTY(QString initialDescription READ initialDescription NOTIFY changed)
    Q_PROPERTY(QString keyPreview READ keyPreview NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QStringList tags READ tags NOTIFY changed)
    Q_PROPERTY(tovrin::KeyedListModel *tagChips READ tagChips CONSTANT)
    Q_PROPERTY(QVariantList colorChoices READ colorChoices CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)

public:
    static constexpr QRgb kDefaultColor = 0xFF2563EB;
    static const QList<QRgb> &colorChoiceValues();

    explicit ProjectEditorNotifier(QObject *parent = nullptr);
    // For C++ callers: builds at once.
    ProjectEditorNotifier(ProjectsNotifier *projects, const QString &projectId, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &id);
    ProjectsNotifier *projects() const { return m_projects; }
    void setProjects(ProjectsNotifier *projects);
    bool editing() const { return !m_projectId.isEmpty(); }
    QString title() const;
    QString subtitle() const;
    QString initialName() const { return m_opened ? m_opened->name() : QString(); }
    QString initialDescription() const { return m_opened ? m_opened->description().value_or(QString()) : QString(); }
    QString keyPreview() const;
    QString name() const { return m_name; }
    QColor color() const { return m_color; }
    QStringList tags() const { return m_tags; }
    KeyedListModel *tagChips() { return &m_chipModel; }
    QVariantList colorChoices() const;
    bool saving() const { return m_saving; }

    Q_INVOKABLE void setName(const QString &name);
    Q_INVOKABLE void selectColor(const QColor &color);
    Q_INVOKABLE void toggleTag(const QString &name);
    // The refusal sentence, or nothing when the tag was added (and selected).
    QCoro::Task<std::optional<QString>> addTag(QString text);
    // `done(refusal)`: the sentence, or "" when the tag was added.
    Q_INVOKABLE void addTag(const QString &text, const QJSValue &done);
    // The name field's validator: the sentence, or "".
    Q_INVOKABLE QString validateName(const QString &text) const;
    // Creates or saves. Nothing (a sentence) on success, else why it failed; nothing is written
    // for an invalid name.
    QCoro::Task<std::optional<QString>> submit(QString name, QString description);
    // `done(failure)`: "" when saved.
    Q_INVOKABLE void submit(const QString &name, const QString &description, const QJSValue &done);

signals:
    void changed();

private:
    void build();
    void follow();
    void refreshChips();

    QPointer<ProjectsNotifier> m_projects;
    QString m_projectId;
    bool m_built = false;
    bool m_complete = false;
    std::optional<Project> m_opened;
    QString m_name;
    QColor m_color = QColor::fromRgba(kDefaultColor);
    QStringList m_tags;
    // The tags the chips showed before the user touched them: a save writes only the difference.
    QStringList m_openedTags;
    bool m_tagsTouched = false;
    bool m_saving = false;
    std::optional<ProjectsState> m_lastSeen;
    KeyedListModel m_chipModel;
};

} // namespace tovrin
