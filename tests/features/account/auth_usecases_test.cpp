/*
 * Checks the text rules behind the account forms, one table of inputs and answers per rule. A rule
 * takes what the user typed and gives back nothing when it passes, or the sentence to show when it
 * does not. The rows hold plain UTF-8 strings that are turned into QString just before each call.
 * The tests share no state and can run in any order.
 */
#include "features/account/domain/auth_usecases.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// A null expected and an empty one differ: null asks for a pass, "" would ask for an empty
// message.
struct RuleCase {
    const char *input;
    const char *expected; // nullptr: passes
};

// Gives the same type as the rules return, so a row that should pass compares nullopt with
// nullopt.
std::optional<QString> expected(const RuleCase &c) {
    return c.expected ? std::optional<QString>(QString::fromUtf8(c.expected)) : std::nullopt;
}

TEST(AuthRules, EmailIsTrimmedThenNeedsOneAtSignAndADotAfterIt) {
    const RuleCase cases[] = {
        {"", "Enter your email"},
        {"   ", "Enter your email"},
        {"a@b.c", nullptr},
        {"  someone@example.com  ", nullptr},
        {"a@.b.c", nullptr}, // the sign-in rule is loose: text on both sides of some dot is enough
        {"a@b", "That does not look like an email address"},
        {"a b@c.d", "That does not look like an email address"},
        {"a@b@c.d", "That does not look like an email address"},
        {"@b.c", "That does not look like an email address"},
        {"a@b.", "That does not look like an email address"},
    };
    // The input is printed on failure, as every row reports from the same line.
    for (const RuleCase &c : cases)
        EXPECT_EQ(AuthUsecases::validateEmail(QString::fromUtf8(c.input)), expected(c)) << c.input;
    // A field that was never filled in gets the same answer as an empty one.
    EXPECT_EQ(AuthUsecases::validateEmail(std::nullopt), QStringLiteral("Enter your email"));
}

TEST(AuthRules, CodeIsSixDigitsAfterTrimming) {
    // Wrong length and wrong characters share one message. "+12345" and "-12345" are six
    // characters that a number parser would take, so the rule has to look at each character.
    const RuleCase cases[] = {
        {"", "Enter the code from your email"},
        {"123456", nullptr},
        {" 123456 ", nullptr},
        {"12345", "The code is 6 digits"},
        {"1234567", "The code is 6 digits"},
        {"12a456", "The code is 6 digits"},
        {"+12345", "The code is 6 digits"},
        {"-12345", "The code is 6 digits"},
        {"12 456", "The code is 6 digits"},
        {"١٢٣٤٥٦", "The code is 6 digits"}, // digits of another script do not match an e-mailed code
    };
    for (const RuleCase &c : cases)
        EXPECT_EQ(AuthUsecases::validateCode(QString::fromUtf8(c.input)), expected(c)) << c.input;
}

TEST(AuthRules, PasswordsAreNeverTrimmed) {
    // " 123456 " passes because its two spaces count: 8 characters as typed, but 6 if it were
    // trimmed.
    const RuleCase newPassword[] = {
        {"", "Enter a password"},
        {"1234567", "Use at least 8 characters"},
        {"12345678", nullptr},
        {"        ", nullptr},
        {" 123456 ", nullptr},
    };
    for (const RuleCase &c : newPassword)
        EXPECT_EQ(AuthUsecases::validatePassword(QString::fromUtf8(c.input)), expected(c)) << c.input;

    // An existing password only has to be non-empty. The length rule for new ones does not apply,
    // so a single space or "x" passes.
    EXPECT_EQ(AuthUsecases::validateExistingPassword(QString()), QStringLiteral("Enter your password"));
    EXPECT_EQ(AuthUsecases::validateExistingPassword(QStringLiteral(" ")), std::nullopt);
    EXPECT_EQ(AuthUsecases::validateExistingPassword(QStringLiteral("x")), std::nullopt);
}

TEST(AuthRules, ConfirmationChecksThePasswordFirstThenEquality) {
    // The first row breaks both rules, empty and different, and must get the password's message.
    // In the second the two match, yet the length still fails.
    struct Case {
        const char *password;
        const char *confirmation;
        const char *expected;
    } cases[] = {
        {"", "anything-long", "Enter a password"},
        {"short", "short", "Use at least 8 characters"},
        {"long-enough", "long-enough", nullptr},
        {"long-enough", "long-enougH", "Those passwords do not match"},
        {"long-enough", "long-enough ", "Those passwords do not match"},
        {"long-enough", "", "Those passwords do not match"},
    };
    for (const Case &c : cases) {
        const auto want = c.expected ? std::optional<QString>(QString::fromUtf8(c.expected)) : std::nullopt;
        EXPECT_EQ(AuthUsecases::validateNewPassword(QString::fromUtf8(c.password), QString::fromUtf8(c.confirmation)), want)
            << c.password << " / " << c.confirmation;
    }
}

TEST(AuthRules, BlurbAndProgressPerStep) {
    // Sign-up and reset each count 1 to 3. SignIn is a single step outside both, with no blurb and
    // progress 0.
    struct Case {
        AuthStep step;
        const char *blurb;
        int progress;
    } cases[] = {
        {AuthStep::SignUpEmail,
         "Your projects and tasks stay on this device until you do. An account syncs them and gets them back if you lose it.", 1},
        {AuthStep::SignUpVerify, "We sent a 6-digit code. It expires in 10 minutes.", 2},
        {AuthStep::SignUpPassword, "Code confirmed. At least 8 characters.", 3},
        {AuthStep::SignIn, nullptr, 0},
        {AuthStep::ForgotPassword, "We will email a code you can use to set a new password.", 1},
        {AuthStep::ResetVerify, "We sent a 6-digit code. It expires in 10 minutes.", 2},
        {AuthStep::ResetPassword, "Code confirmed. Choose a new password of at least 8 characters.", 3},
    };
    for (const Case &c : cases) {
        const auto want = c.blurb ? std::optional<QString>(QString::fromUtf8(c.blurb)) : std::nullopt;
        // The step is printed as its number to tell which row failed.
        EXPECT_EQ(AuthUsecases::blurbFor(c.step), want) << int(c.step);
        EXPECT_EQ(AuthUsecases::progressOf(c.step), c.progress) << int(c.step);
    }
}

} // namespace
} // namespace tovrin
