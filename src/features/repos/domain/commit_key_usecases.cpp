#include "features/repos/domain/commit_key_usecases.h"

#include <QHash>
#include <QRegularExpression>

#include <array>

namespace tovrin {

namespace {

const QRegularExpression &keyPattern() {
    // QRegularExpression without Unicode properties: \b and \d are ASCII, as the rule means.
    static const QRegularExpression pattern(
        QStringLiteral("\\b([A-Za-z][A-Za-z0-9]{1,5})-(\\d+)(?:-([A-Za-z0-9]{3})(?![A-Za-z0-9]))?\\b"));
    return pattern;
}

// The separators of the rule: whitespace as ECMAScript's \s has it (which, unlike QChar::isSpace,
// includes U+FEFF and leaves out U+0085), and : ; , - – —.
bool isSeparator(QChar c) {
    switch (c.unicode()) {
    case u'\t': case u'\n': case 0x0B: case 0x0C: case u'\r': case u' ': case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
    case u':': case u';': case u',': case u'-': case 0x2013: case 0x2014:
        return true;
    default:
        return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
    }
}

bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

constexpr std::array<const char *, 9> kCloseWords{"close", "closes", "closed", "fix", "fixes", "fixed",
                                                  "resolve", "resolves", "resolved"};
constexpr std::array<const char *, 4> kLinkWords{"refs", "ref", "part of", "re"};

} // namespace

CommitAction CommitKeyUsecases::actionFor(QStringView textBefore) {
    qsizetype end = textBefore.size();
    while (end > 0 && isSeparator(textBefore.at(end - 1)))
        --end;
    if (end == 0)
        return CommitAction::close;
    // The words are matched against the lower-cased remainder, case-sensitively: "refſ" is not
    // "refs", and a Kelvin sign lower-cases to a letter that glues onto the word after it. Only
    // the last few characters can decide (a character never lower-cases to nothing), so a long
    // message is never copied or lower-cased whole.
    constexpr qsizetype kTail = 16;
    const qsizetype start = std::max<qsizetype>(0, end - kTail);
    const QString remainder = textBefore.mid(start, end - start).toString().toLower();
    const bool cut = start > 0;
    auto matches = [&](auto &words) {
        for (const char *word : words) {
            const QLatin1String w(word);
            if (!remainder.endsWith(w))
                continue;
            const qsizetype at = remainder.size() - w.size();
            // A cut tail is longer than any word, so a word there never starts it.
            if ((at == 0 && !cut) || (at > 0 && !isAsciiAlnum(remainder.at(at - 1))))
                return true;
        }
        return false;
    };
    if (matches(kCloseWords))
        return CommitAction::close;
    if (matches(kLinkWords))
        return CommitAction::link;
    return CommitAction::close;
}

QList<CommitReference> CommitKeyUsecases::parseAll(const std::optional<QString> &message) {
    if (!message || message->isEmpty())
        return {};
    QList<CommitReference> references;
    QHash<QString, qsizetype> positions;
    QRegularExpressionMatchIterator it = keyPattern().globalMatch(*message);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString key = match.captured(1).toUpper() + QLatin1Char('-') + match.captured(2);
        if (match.hasCaptured(3))
            key += QLatin1Char('-') + match.captured(3).toLower();
        const CommitAction action = actionFor(QStringView(*message).left(match.capturedStart(0)));
        const auto found = positions.constFind(key);
        if (found == positions.constEnd()) {
            positions.insert(key, references.size());
            references.append(CommitReference{std::move(key), action, CommitReferenceSource::message});
        } else if (references[*found].action != CommitAction::close) {
            references[*found].action = action;
        }
    }
    return references;
}

QList<CommitReference> CommitKeyUsecases::referencesForProject(const QString &message, const QString &projectKey) {
    const QString wanted = projectKey.toUpper();
    QList<CommitReference> kept;
    for (CommitReference &reference : parseAll(message)) {
        if (reference.projectKey() == wanted)
            kept.append(std::move(reference));
    }
    return kept;
}

} // namespace tovrin
