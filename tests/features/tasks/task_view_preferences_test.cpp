/*
 * Pins down the JSON text a project's task view state is stored as, and what comes back when such
 * text is read. One test fixes the per-project key, one compares toJson() with exact strings, one
 * feeds fromJson() both good and damaged texts, and the last sends values through both directions.
 * In the damaged cases reading reports no error: the result equals a default-constructed value.
 */
#include "features/tasks/domain/task_view_preferences.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// TaskViewPreferences and not in the unnamed one below. With it a failed comparison prints the
// JSON instead of raw bytes.
void PrintTo(const TaskViewPreferences &p, std::ostream *os) { *os << p.toJson().toStdString(); }

namespace {

TEST(TaskViewPreferencesValue, KeyPerProject) {
    EXPECT_EQ(TaskViewPreferences::storageKey(QStringLiteral("3f2a9c1e-7b4d")),
              QStringLiteral("tovrin.tasks.view.3f2a9c1e-7b4d"));
    EXPECT_NE(TaskViewPreferences::storageKey(QStringLiteral("p1")), TaskViewPreferences::storageKey(QStringLiteral("p2")));
    EXPECT_TRUE(TaskViewPreferences::storageKey(QStringLiteral("p1")).startsWith(TaskViewPreferences::kKeyPrefix));
}

TEST(TaskViewPreferencesValue, WrittenForm) {
    // Whole numbers keep a decimal and get no exponent: 120 is written as 120.0 and 1000000 as
    // 1000000.0. Ids given as c, a come out as a, c, so the order in which they were added does
    // not change the text.
    struct Case {
        TaskViewPreferences value;
        QString text;
    } cases[] = {
        {{}, QStringLiteral(R"({"collapsedTaskIds":[],"scrollOffset":0.0})")},
        {{{QStringLiteral("c"), QStringLiteral("a")}, 0.0}, QStringLiteral(R"({"collapsedTaskIds":["a","c"],"scrollOffset":0.0})")},
        {{{}, 412.5}, QStringLiteral(R"({"collapsedTaskIds":[],"scrollOffset":412.5})")},
        {{{}, 120}, QStringLiteral(R"({"collapsedTaskIds":[],"scrollOffset":120.0})")},
        {{{}, 1000000}, QStringLiteral(R"({"collapsedTaskIds":[],"scrollOffset":1000000.0})")},
        {{{}, 0.1}, QStringLiteral(R"({"collapsedTaskIds":[],"scrollOffset":0.1})")},
        // Code-unit order: upper case first.
        {{{QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a-1")}, 3.25},
         QStringLiteral(R"({"collapsedTaskIds":["B","a-1","b"],"scrollOffset":3.25})")},
        // Ids are JSON texts, escaped.
        {{{QStringLiteral("q\"x")}, 1}, QStringLiteral(R"({"collapsedTaskIds":["q\"x"],"scrollOffset":1.0})")},
        // JSON has no form for these; the offset they stand for is the top.
        {{{}, -5}, QStringLiteral(R"({"collapsedTaskIds":[],"scrollOffset":0.0})")},
        {{{}, std::numeric_limits<double>::infinity()}, QStringLiteral(R"({"collapsedTaskIds":[],"scrollOffset":0.0})")},
        {{{}, std::numeric_limits<double>::quiet_NaN()}, QStringLiteral(R"({"collapsedTaskIds":[],"scrollOffset":0.0})")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value.toJson(), c.text);
}

TEST(TaskViewPreferencesValue, ReadingStoredTexts) {
    const TaskViewPreferences none;
    // A null member counts as absent and gives its default. A member of another type discards the
    // whole text: when the ids are the string "a", the valid offset 5 is lost too. Wrong entries
    // inside the id array drop only themselves, and a negative offset becomes 0.
    struct Case {
        const char *name;
        QString text;
        TaskViewPreferences value;
    } cases[] = {
        {"written form", QStringLiteral(R"({"collapsedTaskIds":["a","c"],"scrollOffset":412.5})"),
         {{QStringLiteral("a"), QStringLiteral("c")}, 412.5}},
        {"other kinds skipped, negative offset", QStringLiteral(R"({"collapsedTaskIds":["b","a",3],"scrollOffset":-5})"),
         {{QStringLiteral("a"), QStringLiteral("b")}, 0.0}},
        {"integer offset only", QStringLiteral(R"({"scrollOffset":120})"), {{}, 120.0}},
        {"ids only", QStringLiteral(R"({"collapsedTaskIds":["x",null,{"a":1},["y"]]})"), {{QStringLiteral("x")}, 0.0}},
        {"nulls", QStringLiteral(R"({"collapsedTaskIds":null,"scrollOffset":null})"), none},
        {"empty object", QStringLiteral("{}"), none},
        {"unknown members", QStringLiteral(R"({"other":1,"scrollOffset":2.5})"), {{}, 2.5}},
        {"not JSON", QStringLiteral("collapsed: a"), none},
        {"empty text", QString(), none},
        {"cut short", QStringLiteral(R"({"collapsedTaskIds":["a")"), none},
        {"an array", QStringLiteral(R"(["a","b"])"), none},
        {"a number", QStringLiteral("42"), none},
        {"ids not an array", QStringLiteral(R"({"collapsedTaskIds":"a","scrollOffset":5})"), none},
        {"offset not a number", QStringLiteral(R"({"collapsedTaskIds":["a"],"scrollOffset":"5"})"), none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TaskViewPreferences::fromJson(c.text), c.value) << c.name;
}

TEST(TaskViewPreferencesValue, RoundTrip) {
    // 0.30000000000000004 is the next double above 0.3, so it comes back equal only if the writer
    // keeps all 17 significant digits.
    const TaskViewPreferences values[] = {
        {},
        {{QStringLiteral("3f2a9c1e-7b4d-4e8a-9f00-123456789abc"), QStringLiteral("b")}, 0.0},
        {{QStringLiteral("\u00e9t\u00e9"), QStringLiteral("tab\there")}, 1234.0625},
        {{}, 0.30000000000000004},
        {{}, 1e-7},
    };
    for (const TaskViewPreferences &value : values) {
        const QString text = value.toJson();
        EXPECT_EQ(TaskViewPreferences::fromJson(text), value) << text.toStdString();
        EXPECT_EQ(TaskViewPreferences::fromJson(text).toJson(), text);
    }
}

} // namespace
} // namespace tovrin
