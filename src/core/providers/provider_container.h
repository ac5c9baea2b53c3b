#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tovrin {

class ProviderContainer;

// Raised when an entry that has no default is read from a container that did not override it.
class ProviderNotOverridden : public std::logic_error {
public:
    explicit ProviderNotOverridden(const QString &name)
        : std::logic_error((name + QStringLiteral(" must be overridden in main()")).toStdString()) {}
};

// A named entry of the container. Without a factory the entry must be overridden.
template <class T>
class Provider {
public:
    using Factory = std::function<std::shared_ptr<T>(ProviderContainer &)>;

    explicit Provider(QString name, Factory create = {}) : m_name(std::move(name)), m_create(std::move(create)) {}
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    const QString &name() const { return m_name; }

private:
    friend class ProviderContainer;
    QString m_name;
    Factory m_create;
};

// One entry per key (a project id, usually).
template <class K, class T>
class ProviderFamily {
public:
    using Factory = std::function<std::shared_ptr<T>(ProviderContainer &, const K &)>;

    ProviderFamily(QString name, Factory create) : m_name(std::move(name)), m_create(std::move(create)) {}
    ProviderFamily(const ProviderFamily &) = delete;
    ProviderFamily &operator=(const ProviderFamily &) = delete;

    const QString &name() const { return m_name; }

private:
    friend class ProviderContainer;
    QString m_name;
    Factory m_create;
};

// An override given at construction: replaces the entry's value for the container's whole life.
struct ProviderOverride {
    const void *provider;
    std::shared_ptr<void> value;
    // Set instead of value: the entry is built by this factory on its first read, like a default.
    std::function<std::shared_ptr<void>(ProviderContainer &)> create;

    template <class T>
    static ProviderOverride of(const Provider<T> &p, std::shared_ptr<T> value) {
        return {&p, std::static_pointer_cast<void>(std::move(value)), {}};
    }

    // Wires an entry that a lower layer declares to an implementation that a higher layer builds
    // (core declares the entry, a feature provides it).
    // `create` may give a pointer to a subclass of T; taking it as it is lets T be deduced.
    template <class T, class F>
    static ProviderOverride with(const Provider<T> &p, F create) {
        return {&p, {}, [create = std::move(create)](ProviderContainer &c) {
                    return std::static_pointer_cast<void>(std::shared_ptr<T>(create(c)));
                }};
    }
};

// Builds each entry on its first read and keeps it; disposes entries in reverse order of creation.
class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    template <class T>
    std::shared_ptr<T> get(const Provider<T> &p) {
        if (auto it = m_overrides.find(&p); it != m_overrides.end())
            return std::static_pointer_cast<T>(it->second);
        const Key key{&p, {}};
        if (auto it = m_entries.find(key); it != m_entries.end())
            return std::static_pointer_cast<T>(it->second);
        std::shared_ptr<T> value;
        if (auto it = m_factories.find(&p); it != m_factories.end())
            value = std::static_pointer_cast<T>(it->second(*this));
        else if (p.m_create)
            value = p.m_create(*this);
        else
            throw ProviderNotOverridden(p.name());
        store(key, value);
        return value;
    }

    template <class T>
    T &read(const Provider<T> &p) { return *get(p); }

    template <class K, class T>
    std::shared_ptr<T> get(const ProviderFamily<K, T> &f, const K &k) {
        const Key key{&f, familyKey(k)};
        if (auto it = m_entries.find(key); it != m_entries.end())
            return std::static_pointer_cast<T>(it->second);
        auto value = f.m_create(*this, k);
        store(key, value);
        return value;
    }

    template <class K, class T>
    T &read(const ProviderFamily<K, T> &f, const K &k) { return *get(f, k); }

    // Drops an entry so that the next read builds it again (entries that die with their screen).
    template <class T>
    void invalidate(const Provider<T> &p) { drop(Key{&p, {}}); }
    template <class K, class T>
    void invalidate(const ProviderFamily<K, T> &f, const K &k) { drop(Key{&f, familyKey(k)}); }

    template <class T>
    bool contains(const Provider<T> &p) const {
        return m_overrides.count(&p) || m_factories.count(&p) || m_entries.count(Key{&p, {}});
    }

private:
    using Key = std::pair<const void *, QString>;

    static QString familyKey(const QString &k) { return k; }
    template <class K>
    static QString familyKey(const K &k) { return QString::number(k); }

    void store(const Key &key, std::shared_ptr<void> value);
    void drop(const Key &key);

    std::map<const void *, std::shared_ptr<void>> m_overrides;
    std::map<const void *, std::function<std::shared_ptr<void>(ProviderContainer &)>> m_factories;
    std::map<Key, std::shared_ptr<void>> m_entries;
    std::vector<Key> m_creationOrder;
};

} // namespace tovrin
