/*
 * Turns a project's remembered tree view into one line of JSON text and back. Writing joins the
 * object by hand around an id array that Qt encodes, which keeps the form of the number under
 * control; reading goes through Qt's parser and falls back to the defaults. Both directions use
 * the member names declared below, so a renamed member would leave stored text unread.
 */
#include "features/tasks/domain/task_view_preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

const QString kCollapsedMember = QStringLiteral("collapsedTaskIds");
const QString kOffsetMember = QStringLiteral("scrollOffset");

// QJsonDocument writes 0.0 as 0; the stored form keeps it a real number.
QString realNumberText(double value) {
    if (!std::isfinite(value) || value <= 0)
        return QStringLiteral("0.0");
    // The shortest digits that read back as the same double, without an exponent: 12.5 gives
    // "12.5", while 120 gives "120" and gains ".0" below.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString TaskViewPreferences::storageKey(const QString &projectId) { return kKeyPrefix.toString() + projectId; }

QString TaskViewPreferences::toJson() const {
    QStringList ids(collapsedTaskIds.cbegin(), collapsedTaskIds.cend());
    // A QSet has no stable order of iteration; sorting makes equal sets give equal text.
    std::ranges::sort(ids);
    const QByteArray idsJson = QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact);
    return QStringLiteral("{\"") + kCollapsedMember + QStringLiteral("\":") + QString::fromUtf8(idsJson) +
           QStringLiteral(",\"") + kOffsetMember + QStringLiteral("\":") + realNumberText(scrollOffset) + u'}';
}

TaskViewPreferences TaskViewPreferences::fromJson(const QString &text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();

    TaskViewPreferences preferences;
    const QJsonValue ids = object.value(kCollapsedMember);
    // A missing or null member keeps its default, so "{}" reads as nothing collapsed at offset 0.
    if (!ids.isUndefined() && !ids.isNull()) {
        if (!ids.isArray())
            return {};
        for (const QJsonValue &id : ids.toArray())
            if (id.isString())
                preferences.collapsedTaskIds.insert(id.toString());
    }
    const QJsonValue offset = object.value(kOffsetMember);
    if (!offset.isUndefined() && !offset.isNull()) {
        if (!offset.isDouble())
            return {};
        preferences.scrollOffset = std::max(offset.toDouble(), 0.0);
    }
    return preferences;
}

} // namespace tovrin
