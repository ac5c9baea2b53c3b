#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovrin {

// What a successful start produces: the state container with the start-up's overrides.
// The application root reads everything it needs from here.
class AppScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the start-up")
public:
    explicit AppScope(std::vector<ProviderOverride> overrides, QObject *parent = nullptr)
        : QObject(parent), m_container(std::make_unique<ProviderContainer>(std::move(overrides))) {}

    ProviderContainer &container() { return *m_container; }

private:
    std::unique_ptr<ProviderContainer> m_container;
};

} // namespace tovrin
