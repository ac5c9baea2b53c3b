/*
 * Derives a short key suffix from a task id alone, so devices reach the same suffix without asking
 * each other. Ids with no hex digit take the legacy path.
 */
#include "features/tasks/domain/task_key_usecases.h"

namespace tovrin {

namespace {

constexpr qsizetype kSuffixLength = 3;
constexpr qsizetype kHexDigitsRead = 12;
constexpr quint64 kSuffixSpace = 36 * 36 * 36;

// Knows lower case only; suffixFromId lowers the id first.
int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

} // namespace

QString TaskKeyUsecases::suffixFromId(const QString &id) {
    quint64 value = 0;
    qsizetype digits = 0;
    for (const QChar c : id.toLower()) {
        const int v = hexValue(c);
        if (v < 0)
            continue;
        // Twelve hex digits are 48 bits, so the value cannot overflow.
        value = value * 16 + quint64(v);
        if (++digits == kHexDigitsRead)
            break;
    }
    if (digits == 0)
        return legacySuffixForId(id);

    static constexpr char16_t kDigits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
    // Filled from the right: id ff gives 255, which leaves 3 and then 7, so the suffix is 073.
    quint64 rest = value % kSuffixSpace;
    QString suffix(kSuffixLength, u'0');
    for (qsizetype i = kSuffixLength - 1; i >= 0 && rest > 0; --i) {
        suffix[i] = QChar(kDigits[rest % 36]);
        rest /= 36;
    }
    return suffix;
}

QString TaskKeyUsecases::legacySuffixForId(const QString &id) {
    QString text = id.toLower().remove(u'-');
    if (text.size() < kSuffixLength)
        text = text.leftJustified(kSuffixLength, u'0');
    return text.left(kSuffixLength);
}

} // namespace tovrin
