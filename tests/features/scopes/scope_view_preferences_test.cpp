/*
 * Pins down the text form in which a project's expanded scopes are stored: the storage key, the
 * JSON that is written, and what reading makes of good and damaged text. The value has two states
 * that must not be mixed up: an unset optional, where nothing is remembered, and an empty set,
 * where everything is collapsed. Writing and reading are checked against each other as well as
 * against literal text.
 */
#include "features/scopes/domain/scope_view_preferences.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace tovrin {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of the
// type and not in the unnamed one below. The ids are sorted because QSet iterates in no fixed
// order and failure messages would otherwise differ between runs.
void PrintTo(const ScopeViewPreferences &p, std::ostream *os) {
    if (!p.expandedScopeIds) {
        *os << "ScopeViewPreferences(none)";
        return;
    }
    QStringList ids(p.expandedScopeIds->cbegin(), p.expandedScopeIds->cend());
    std::sort(ids.begin(), ids.end());
    *os << "ScopeViewPreferences({" << ids.join(u',').toStdString() << "})";
}

namespace {

TEST(ScopeViewPreferencesForm, KeyIsThePrefixAndTheProjectId) {
    EXPECT_EQ(ScopeViewPreferences::storageKey(QStringLiteral("3f2a9c1e-7b4d-4e8a-9f00-123456789abc")),
              QStringLiteral("tovrin.scopes.view.3f2a9c1e-7b4d-4e8a-9f00-123456789abc"));
    EXPECT_TRUE(ScopeViewPreferences::storageKey(QStringLiteral("p")).startsWith(ScopeViewPreferences::storageKeyPrefix()));
}

TEST(ScopeViewPreferencesForm, WrittenSortedWithoutWhitespace) {
    struct Case {
        const char *what;
        ScopeViewPreferences value;
        const char *json;
    } cases[] = {
        {"nothing remembered", {}, R"({"expandedScopeIds":null})"},
        {"all collapsed", {.expandedScopeIds = QSet<QString>()}, R"({"expandedScopeIds":[]})"},
        {"b and a", {.expandedScopeIds = QSet<QString>({QStringLiteral("b"), QStringLiteral("a")})},
         R"({"expandedScopeIds":["a","b"]})"},
        // UTF-16 code-unit order: upper case before lower case, digits first.
        {"code-unit order",
         {.expandedScopeIds = QSet<QString>({QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("1"),
                                             QStringLiteral("ä")})},
         R"({"expandedScopeIds":["1","B","b","ä"]})"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.value.toJson(), QString::fromUtf8(c.json)) << c.what;
        // The round trip also shows that null and [] come back as different values.
        EXPECT_EQ(ScopeViewPreferences::fromJson(c.value.toJson()), c.value) << c.what;
    }
}

TEST(ScopeViewPreferencesForm, ReadingAnythingElseGivesTheDefault) {
    // Text without a usable array under the key, cut-off JSON included, reads as nothing
    // remembered. Once there is an array, elements that are not strings are dropped one by one:
    // ["b","a",7] gives {a, b}, and an array of only such elements gives an empty set, not the
    // default.
    const ScopeViewPreferences none{};
    const auto set = [](std::initializer_list<QString> ids) { return ScopeViewPreferences{.expandedScopeIds = QSet<QString>(ids)}; };
    struct Case {
        const char *stored;
        ScopeViewPreferences read;
    } cases[] = {
        {R"(["a","b"])", none},
        {"not json", none},
        {"", none},
        {R"({"expandedScopeIds":"a"})", none},
        {R"({"expandedScopeIds":null})", none},
        {R"({"expandedScopeIds":{"a":true}})", none},
        {R"({"other":["a"]})", none},
        {"42", none},
        {R"({"expandedScopeIds":["a"])", none},
        {R"({"expandedScopeIds":["b","a",7]})", set({QStringLiteral("a"), QStringLiteral("b")})},
        {R"({"expandedScopeIds":[null,true,{},[]]})", set({})},
        {R"({ "expandedScopeIds" : [ "x" ], "extra": 1 })", set({QStringLiteral("x")})},
        {R"({"expandedScopeIds":["a","a"]})", set({QStringLiteral("a")})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScopeViewPreferences::fromJson(QString::fromUtf8(c.stored)), c.read) << c.stored;
}

} // namespace
} // namespace tovrin
