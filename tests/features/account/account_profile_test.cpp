/*
 * Checks the account rules that need no server: how a JSON reply becomes a profile, and how typed
 * e-mails, codes, labels and names are judged. Reading is lenient about lists and absent entry
 * fields but strict about a text or flag of the wrong type. The validators return a message for
 * bad input and nullopt for good input, and they are run over tables of inputs with the expected
 * message.
 */
#include "core/network/api_failure.h"
#include "features/account/domain/account_email_usecases.h"
#include "features/account/domain/account_profile.h"
#include "features/account/domain/profile_name_usecases.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Text that does not parse becomes an empty object, without an error. A typo in a reply that is
// meant to fail would therefore still fail, for the wrong reason, so keep those literals valid
// JSON.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Five entries go in and three come out: the string and the 42 are dropped, while the empty object
// stays as an entry with an empty address. An absent label reads as "Email", an absent isPrimary
// as false.
TEST(AccountProfileReading, MissingTextsReadAsTheirDefaults) {
    const AccountProfile profile = AccountProfile::fromJson(json(R"({
        "userId": "u1", "email": "ada@example.com",
        "emails": [
            {"email": "ada@example.com", "label": "Home", "isPrimary": true, "projectIds": ["p1", 7, null, "p2"]},
            "not an object", 42,
            {"email": "ada@work.example"},
            {}
        ]})"));
    EXPECT_EQ(profile.email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(profile.displayName, std::nullopt);
    ASSERT_EQ(profile.emails.size(), 3) << "entries that are not objects are skipped";
    EXPECT_EQ(profile.emails[0], (AccountEmailAddress{QStringLiteral("ada@example.com"), QStringLiteral("Home"), true,
                                                      {QStringLiteral("p1"), QStringLiteral("p2")}}));
    EXPECT_EQ(profile.emails[1], (AccountEmailAddress{QStringLiteral("ada@work.example"), QStringLiteral("Email"), false, {}}));
    EXPECT_EQ(profile.emails[2].email, QString());
    EXPECT_TRUE(profile.emails[0].isForProject(QStringLiteral("p2")));
    // The number 7 in projectIds is dropped, not turned into the text "7".
    EXPECT_FALSE(profile.emails[0].isForProject(QStringLiteral("7")));
}

// A list that is absent or is really a string counts as empty, both for the addresses and for one
// address's projects, and the rest of the reply is still read.
TEST(AccountProfileReading, ListsOfTheWrongShapeReadAsEmpty) {
    EXPECT_TRUE(AccountProfile::fromJson(json(R"({"userId": "u1", "email": "a@b.c", "emails": "none"})")).emails.isEmpty());
    EXPECT_TRUE(AccountProfile::fromJson(json(R"({"userId": "u1", "email": "a@b.c"})")).emails.isEmpty());
    const auto profile = AccountProfile::fromJson(json(R"({"userId": "u1", "email": "a@b.c", "displayName": "Ada",
                                                           "emails": [{"email": "a@b.c", "projectIds": "p1"}]})"));
    EXPECT_EQ(profile.displayName, QStringLiteral("Ada"));
    EXPECT_TRUE(profile.emails[0].projectIds.isEmpty());
}

// The first two replies lack a required top-level member; the others hold a member of the wrong
// type. The label and isPrimary rows leave out the entry's email, which is allowed, so the wrong
// type alone makes them fail.
TEST(AccountProfileReading, WrongTypesFailTheReply) {
    const char *const replies[] = {
        R"({"email": "a@b.c"})",
        R"({"userId": "u1"})",
        R"({"userId": 5, "email": "a@b.c"})",
        R"({"userId": "u1", "email": ["a@b.c"]})",
        R"({"userId": "u1", "email": "a@b.c", "displayName": 3})",
        R"({"userId": "u1", "email": "a@b.c", "emails": [{"email": 1}]})",
        R"({"userId": "u1", "email": "a@b.c", "emails": [{"label": false}]})",
        R"({"userId": "u1", "email": "a@b.c", "emails": [{"isPrimary": "yes"}]})",
    };
    for (const char *reply : replies)
        EXPECT_THROW(AccountProfile::fromJson(json(reply)), ApiFormatError) << reply;
}

// One row of a validator table, where an empty message means the input is accepted.
struct ProfileRuleCase {
    QString input;
    std::optional<QString> message;
};

TEST(AccountEmailRules, EmailIsStricterThanSignIn) {
    const QString invalid = QStringLiteral("That does not look like an email");
    // Outer spaces are trimmed before judging, so "   " counts as empty and gets the prompt, not
    // the complaint. Inner spaces are refused. The domain needs a dot that neither starts nor ends
    // it: "ada@example", "a@.b.c" and "ada@example." all fail.
    const ProfileRuleCase cases[] = {
        {QString(), QStringLiteral("Enter an email address")},
        {QStringLiteral("   "), QStringLiteral("Enter an email address")},
        {QStringLiteral("ada@example.com"), std::nullopt},
        {QStringLiteral("  ada@example.com  "), std::nullopt},
        {QStringLiteral("ada@mail.example.co.uk"), std::nullopt},
        {QStringLiteral("a@.b.c"), invalid},
        {QStringLiteral("ada@example"), invalid},
        {QStringLiteral("ada@example."), invalid},
        {QStringLiteral("ada.example.com"), invalid},
        {QStringLiteral("ada@@example.com"), invalid},
        {QStringLiteral("a da@example.com"), invalid},
        {QStringLiteral("ada@exa mple.com"), invalid},
    };
    for (const ProfileRuleCase &c : cases)
        EXPECT_EQ(AccountEmailUsecases::validateEmail(c.input), c.message) << c.input.toStdString();
}

TEST(AccountEmailRules, CodeIsSixDigits) {
    const QString invalid = QStringLiteral("Enter the 6-digit code");
    // Length alone is not enough: "12a456" has six characters and "123 456" has six digits, yet
    // both fail. A Unicode-wide digit test such as QChar::isDigit would let the Arabic-Indic row
    // through, so the check has to be for 0 to 9. Empty input gets the same message as a wrong
    // code.
    const ProfileRuleCase cases[] = {
        {QStringLiteral("123456"), std::nullopt},
        {QStringLiteral("  123456 "), std::nullopt},
        {QStringLiteral("12345"), invalid},
        {QStringLiteral("1234567"), invalid},
        {QStringLiteral("12a456"), invalid},
        {QStringLiteral("123 456"), invalid},
        // Arabic-Indic digits are digits, but not the code's.
        {QStringLiteral("١٢٣٤٥٦"), invalid},
        {QString(), invalid},
    };
    for (const ProfileRuleCase &c : cases)
        EXPECT_EQ(AccountEmailUsecases::validateCode(c.input), c.message) << c.input.toStdString();
}

TEST(AccountEmailRules, LabelIsOneToThirtyTwoCharacters) {
    // The limit applies after trimming: 32 letters with two spaces on each side make 36 characters
    // and pass, while 33 letters fail. Unlike a display name, a label may not be blank.
    const ProfileRuleCase cases[] = {
        {QStringLiteral("Work"), std::nullopt},
        {QString(32, QLatin1Char('x')), std::nullopt},
        {QStringLiteral("  ") + QString(32, QLatin1Char('x')) + QStringLiteral("  "), std::nullopt},
        {QString(33, QLatin1Char('x')), QStringLiteral("Use 32 characters or fewer")},
        {QStringLiteral("   "), QStringLiteral("Add a label such as Work or Business")},
        {QString(), QStringLiteral("Add a label such as Work or Business")},
    };
    for (const ProfileRuleCase &c : cases)
        EXPECT_EQ(AccountEmailUsecases::validateLabel(c.input), c.message) << c.input.toStdString();
}

TEST(ProfileNameRules, NameIsAtMostEightyCharactersAndBlankMeansNone) {
    EXPECT_EQ(ProfileNameUsecases::validate(QString(80, QLatin1Char('n'))), std::nullopt);
    // 82 characters as typed, but 80 once trimmed, so it is within the limit.
    EXPECT_EQ(ProfileNameUsecases::validate(QStringLiteral(" ") + QString(80, QLatin1Char('n')) + QStringLiteral(" ")),
              std::nullopt);
    EXPECT_EQ(ProfileNameUsecases::validate(QString(81, QLatin1Char('n'))), QStringLiteral("Use 80 characters or fewer"));
    // From validate, nullopt means there is nothing to complain about; from normalize below, it
    // means there is no name. A blank name is therefore valid input that clears the name, and the
    // service sends it as null.
    EXPECT_EQ(ProfileNameUsecases::validate(QString()), std::nullopt);

    EXPECT_EQ(ProfileNameUsecases::normalize(QStringLiteral("  Ada Lovelace ")), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(ProfileNameUsecases::normalize(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(ProfileNameUsecases::normalize(QString()), std::nullopt);
}

} // namespace
} // namespace tovrin
