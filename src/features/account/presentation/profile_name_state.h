#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tovrin {

class AccountProfileService;
class ToastSink;

// The profile name sheet's check and save. Lives and dies with the sheet.
class ProfileNameState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
public:
    explicit ProfileNameState(QObject *parent = nullptr);
    // Tests hand the services in; QML takes them from the state container.
    ProfileNameState(std::shared_ptr<AccountProfileService> service, std::shared_ptr<ToastSink> toasts, QObject *parent = nullptr);
    ~ProfileNameState() override;

    void classBegin() override {}
    void componentComplete() override;

    bool saving() const { return m_saving; }
    Q_INVOKABLE QString validate(const QString &text) const;
    // Ignored while saving; `saved` follows success, an error toast a failure.
    Q_INVOKABLE void save(const QString &text);
    QCoro::Task<bool> saveName(QString text);

signals:
    void savingChanged();
    void saved();

private:
    void setSaving(bool saving);

    std::shared_ptr<AccountProfileService> m_service;
    std::shared_ptr<ToastSink> m_toasts;
    bool m_saving = false;
};

} // namespace tovrin
