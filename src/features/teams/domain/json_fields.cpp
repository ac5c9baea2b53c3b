/*
 * Reads typed values out of reply objects and writes request bodies whose member order matters.
 * The typed readers work on parsed JSON and report a wrong type through wrongType(), except those
 * that fall back to a default. objectTexts() instead scans the raw bytes, so that list items can
 * later go back through orderedList() without being parsed and rewritten.
 */
#include "features/teams/domain/json_fields.h"

#include "core/network/api_failure.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace tovrin::JsonFields {
namespace {

[[noreturn]] void wrongType(const QString &key, const char *expected) {
    throw ApiFormatError(QStringLiteral("The reply's \"%1\" is not %2.").arg(key, QLatin1String(expected)));
}

bool absent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

// One value as JSON text, through Qt's own writer so strings are escaped alike.
QByteArray written(const QJsonValue &value) {
    // QJsonDocument holds only an array or an object, so the value is wrapped in a list and the
    // two brackets are cut off again.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

// A scanner over well-formed JSON text: positions only, nothing is converted.
class Scanner {
public:
    explicit Scanner(const QByteArray &text) : m_text(text) {}

    qsizetype at() const { return m_at; }
    void seek(qsizetype at) { m_at = at; }
    char peek() {
        skipBlanks();
        // The end of the text reads as '\0', which callers use to stop their loops.
        return m_at < m_text.size() ? m_text.at(m_at) : '\0';
    }
    // Steps over one byte without looking, so call it only after peek() has shown what stands
    // there.
    void take() { ++m_at; }
    // Past one value of any kind.
    void skipValue() {
        const char first = peek();
        if (first == '"') {
            skipString();
            return;
        }
        if (first == '{' || first == '[') {
            // Both kinds of bracket share one counter, which is enough because the text is
            // well-formed. Strings are skipped whole, so a bracket inside one is not counted:
            // {"a":"}"} ends at its last brace.
            int depth = 0;
            while (m_at < m_text.size()) {
                const char c = m_text.at(m_at);
                if (c == '"') {
                    skipString();
                    continue;
                }
                ++m_at;
                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return;
            }
            return;
        }
        // A number, true, false or null has no closing mark, so it runs up to the next comma,
        // closing bracket or blank.
        while (m_at < m_text.size() && !QByteArrayView(",]} \t\r\n").contains(m_text.at(m_at)))
            ++m_at;
    }
    // A string's text, decoded.
    QString string() {
        peek();
        const qsizetype start = m_at;
        skipString();
        // Decoding goes through Qt's parser, wrapped in a list as in written(), so a key spelt
        // with escapes still matches its plain form.
        const QJsonArray one = QJsonDocument::fromJson('[' + m_text.mid(start, m_at - start) + ']').array();
        return one.isEmpty() ? QString() : one.first().toString();
    }

private:
    void skipBlanks() {
        while (m_at < m_text.size() && QByteArrayView(" \t\r\n").contains(m_text.at(m_at)))
            ++m_at;
    }
    void skipString() {
        ++m_at;
        // A backslash takes the next byte with it, so \" does not end the string. On cut-off text
        // the position may pass the end, which is why reads compare it with the size first.
        while (m_at < m_text.size() && m_text.at(m_at) != '"')
            m_at += m_text.at(m_at) == '\\' ? 2 : 1;
        ++m_at;
    }

    const QByteArray &m_text;
    qsizetype m_at = 0;
};

} // namespace

// Works in two passes: the first walks the top-level members and notes where the key's value
// starts, the second cuts the objects out of that list. A missing key, or a value that is not a
// list, gives an empty result.
QList<QByteArray> objectTexts(const QByteArray &reply, const QString &key) {
    Scanner scan(reply);
    std::optional<qsizetype> list;
    if (scan.peek() != '{')
        return {};
    scan.take();
    while (scan.peek() == '"') {
        const QString name = scan.string();
        if (scan.peek() != ':')
            return {};
        scan.take();
        // Called only to pass the blanks, so that at() is the value's first byte.
        scan.peek();
        if (name == key)
            list = scan.at();
        scan.skipValue();
        if (scan.peek() == ',')
            scan.take();
    }
    QList<QByteArray> out;
    if (!list)
        return out;
    Scanner items(reply);
    items.seek(*list);
    if (items.peek() != '[')
        return out;
    items.take();
    while (items.peek() != ']' && items.peek() != '\0') {
        // The loop's peek() has already passed the blanks, so the slice starts exactly at the
        // item.
        const qsizetype start = items.at();
        const bool object = items.peek() == '{';
        items.skipValue();
        if (object)
            out.append(reply.mid(start, items.at() - start));
        if (items.peek() == ',')
            items.take();
    }
    return out;
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        wrongType(key, "text");
    return v.toString();
}

QString text(const QJsonObject &json, const QString &key, const QString &absentValue) {
    return optionalText(json, key).value_or(absentValue);
}

bool flag(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (absent(v))
        return false;
    if (!v.isBool())
        wrongType(key, "yes or no");
    return v.toBool();
}

std::optional<int> optionalInteger(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (absent(v))
        return std::nullopt;
    const double d = v.toDouble();
    if (!v.isDouble() || std::floor(d) != d || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        wrongType(key, "a whole number");
    return int(d);
}

int integer(const QJsonObject &json, const QString &key, int absentValue) {
    return optionalInteger(json, key).value_or(absentValue);
}

QDateTime time(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (v.isString()) {
        const QDateTime parsed = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (parsed.isValid())
            return parsed.toLocalTime();
    }
    return QDateTime::currentDateTime();
}

QList<QJsonObject> objects(const QJsonObject &json, const QString &key) {
    QList<QJsonObject> out;
    const QJsonValue v = json.value(key);
    if (!v.isArray())
        return out;
    for (const QJsonValue &entry : v.toArray())
        if (entry.isObject())
            out.append(entry.toObject());
    return out;
}

QJsonObject object(const QJsonObject &json, const QString &key) { return json.value(key).toObject(); }

QStringList texts(const QJsonObject &json, const QString &key) {
    QStringList out;
    const QJsonValue v = json.value(key);
    if (absent(v))
        return out;
    // Stricter than objects(), which reads anything but a list as empty.
    if (!v.isArray())
        wrongType(key, "a list");
    for (const QJsonValue &entry : v.toArray()) {
        if (!entry.isString())
            wrongType(key, "a list of texts");
        out.append(entry.toString());
    }
    return out;
}

QByteArray ordered(const OrderedMembers &members) {
    QByteArray out("{");
    for (const auto &[key, value] : members) {
        // More than the opening brace means a member is already written; no members at all gives
        // {}.
        if (out.size() > 1)
            out += ',';
        out += written(key) + ':' + written(value);
    }
    return out + '}';
}

QByteArray orderedList(const QString &key, const QList<QByteArray> &items) {
    QByteArray out = '{' + written(key) + ":[";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        // Items go in unchecked, so each must already be valid JSON text, as the slices from
        // objectTexts() are.
        out += items[i];
    }
    return out + "]}";
}

} // namespace tovrin::JsonFields
