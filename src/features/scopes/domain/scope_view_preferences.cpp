/*
 * Turns a project's remembered expansion into compact JSON text and back, and builds the key it is
 * stored under. Sorting the ids before writing gives equal sets equal text, whatever order the
 * hash set iterates in. Reading never reports an error: unusable text yields the default value.
 */
#include "features/scopes/domain/scope_view_preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace tovrin {

namespace {

constexpr QLatin1StringView kExpandedScopeIds("expandedScopeIds");

} // namespace

QString ScopeViewPreferences::storageKeyPrefix() { return QStringLiteral("tovrin.scopes.view."); }

QString ScopeViewPreferences::storageKey(const QString &projectId) { return storageKeyPrefix() + projectId; }

QString ScopeViewPreferences::toJson() const {
    QJsonObject object;
    if (expandedScopeIds) {
        QStringList ids(expandedScopeIds->cbegin(), expandedScopeIds->cend());
        // QString's < compares UTF-16 code units, which is the stored order.
        std::sort(ids.begin(), ids.end());
        object.insert(kExpandedScopeIds, QJsonArray::fromStringList(ids));
    } else {
        // Null and [] are different answers: [] reads back as an empty set, while null fails the
        // isArray() test in fromJson and reads back as nothing remembered.
        object.insert(kExpandedScopeIds, QJsonValue(QJsonValue::Null));
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

ScopeViewPreferences ScopeViewPreferences::fromJson(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonValue value = document.object().value(kExpandedScopeIds);
    if (!value.isArray())
        return {};
    QSet<QString> ids;
    for (const QJsonValue &element : value.toArray())
        if (element.isString())
            ids.insert(element.toString());
    return {.expandedScopeIds = std::move(ids)};
}

} // namespace tovrin
