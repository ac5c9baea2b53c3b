#include "core/providers/provider_container.h"

#include <algorithm>

namespace tovrin {

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides) {
    // A later override of an entry replaces an earlier one, whichever form either takes.
    for (auto &o : overrides) {
        if (o.create) {
            m_overrides.erase(o.provider);
            m_factories[o.provider] = std::move(o.create);
        } else {
            m_factories.erase(o.provider);
            m_overrides[o.provider] = std::move(o.value);
        }
    }
}

ProviderContainer::~ProviderContainer() {
    // Later entries may hold on to earlier ones, so they go first.
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it)
        m_entries.erase(*it);
    m_entries.clear();
    m_overrides.clear();
    m_factories.clear();
}

void ProviderContainer::store(const Key &key, std::shared_ptr<void> value) {
    m_entries[key] = std::move(value);
    m_creationOrder.push_back(key);
}

void ProviderContainer::drop(const Key &key) {
    m_entries.erase(key);
    m_creationOrder.erase(std::remove(m_creationOrder.begin(), m_creationOrder.end(), key), m_creationOrder.end());
}

} // namespace tovrin
