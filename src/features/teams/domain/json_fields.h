#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tovrin {

// The one reader of the sharing and approval replies: an absent or null value takes the caller's
// default, a value of the wrong JSON type fails the whole reply (ApiFormatError), since Qt's own
// conversions would silently turn a number into "" or false.
namespace JsonFields {

std::optional<QString> optionalText(const QJsonObject &json, const QString &key);
QString text(const QJsonObject &json, const QString &key, const QString &absent = QString());
bool flag(const QJsonObject &json, const QString &key);
// A whole number; a fraction or a text fails.
int integer(const QJsonObject &json, const QString &key, int absent);
std::optional<int> optionalInteger(const QJsonObject &json, const QString &key);
// ISO 8601 in local time; absent, not a text or unreadable: now.
QDateTime time(const QJsonObject &json, const QString &key);
// The objects of the list under the key, in order; other elements are skipped and anything
// but a list gives none.
QList<QJsonObject> objects(const QJsonObject &json, const QString &key);
// The object under the key; anything else reads as the empty object.
QJsonObject object(const QJsonObject &json, const QString &key);
// A list of texts; an element of another type fails the reply.
QStringList texts(const QJsonObject &json, const QString &key);
// The text of each object in the list under the key of a reply's top-level object, exactly as
// written (member order, numbers of any size); the key's last occurrence counts, as when read.
// The reply must be well-formed JSON.
QList<QByteArray> objectTexts(const QByteArray &reply, const QString &key);

// A request body written with its members in the order given (a QJsonObject would sort them).
using OrderedMembers = QList<std::pair<QString, QJsonValue>>;
QByteArray ordered(const OrderedMembers &members);
// The same for a member whose value is already written: {"key":[item,item]}.
QByteArray orderedList(const QString &key, const QList<QByteArray> &items);

} // namespace JsonFields

} // namespace tovrin
