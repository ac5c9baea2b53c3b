/*
 * Pins down how a container resolves providers: a default is built on first read and kept, an
 * override stands in for it, and an entry with neither throws. When the container ends, its
 * objects go in reverse order of creation. Builders receive the container and may read other
 * entries, which is what fixes that order. Counters show how often a builder ran, and objects that
 * log their own destruction show the order.
 */
#include "core/providers/provider_container.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace tovrin;

namespace {

// log is borrowed and must outlive each Recorder, so the tests declare it outside the scope that
// holds the container.
struct Recorder {
    QStringList *log;
    QString name;
    ~Recorder() { log->append(name); }
};

// Has no builder, so it can be read only from a container that overrides it.
const Provider<int> mustOverride{QStringLiteral("appBootstrapProvider")};

} // namespace

TEST(ProviderContainer, EntryWithoutDefaultFailsWithItsName) {
    ProviderContainer container;
    try {
        container.read(mustOverride);
        FAIL() << "expected a failure";
    } catch (const ProviderNotOverridden &e) {
        EXPECT_STREQ(e.what(), "appBootstrapProvider must be overridden in main()");
    }
}

TEST(ProviderContainer, OverrideReplacesTheEntryAndDefaultsAreBuiltOnce) {
    int builds = 0;
    const Provider<int> counted{QStringLiteral("counted"), [&](ProviderContainer &) {
                                    ++builds;
                                    return std::make_shared<int>(7);
                                }};
    ProviderContainer container({ProviderOverride::of(mustOverride, std::make_shared<int>(42))});
    EXPECT_EQ(container.read(mustOverride), 42);
    EXPECT_EQ(container.read(counted), 7);
    EXPECT_EQ(container.read(counted), 7);
    EXPECT_EQ(builds, 1);
    // Two reads have run the builder once; dropping the kept value makes the next read run it
    // again, so builds goes from 1 to 2.
    container.invalidate(counted);
    EXPECT_EQ(container.read(counted), 7);
    EXPECT_EQ(builds, 2);
}

TEST(ProviderContainer, DisposesInReverseOrderOfCreation) {
    QStringList log;
    {
        const Provider<Recorder> first{QStringLiteral("first"), [&](ProviderContainer &) {
                                           return std::make_shared<Recorder>(Recorder{&log, "first"});
                                       }};
        const Provider<Recorder> second{QStringLiteral("second"), [&](ProviderContainer &c) {
                                            // Reading first in here completes it before second
                                            // exists. Creation runs first, second, p1, p2, and
                                            // disposal runs that list backwards.
                                            c.read(first);
                                            return std::make_shared<Recorder>(Recorder{&log, "second"});
                                        }};
        const ProviderFamily<QString, Recorder> perProject{
            QStringLiteral("perProject"), [&](ProviderContainer &, const QString &id) {
                return std::make_shared<Recorder>(Recorder{&log, "project " + id});
            }};
        ProviderContainer container;
        container.read(second);
        container.read(perProject, QStringLiteral("p1"));
        container.read(perProject, QStringLiteral("p2"));
        // A family keeps one object for each argument, so reading p1 again creates nothing and
        // adds no line to the disposal order.
        EXPECT_EQ(&container.read(perProject, QStringLiteral("p1")), &container.read(perProject, QStringLiteral("p1")));
        log.clear();
    }
    // Temporaries of make_shared's argument also log; keep only the disposal sequence.
    EXPECT_EQ(log, (QStringList{"project p2", "project p1", "second", "first"}));
}

TEST(ProviderContainer, FactoryOverrideIsBuiltOnceOnFirstReadAndDisposedInOrder) {
    QStringList log;
    int builds = 0;
    const Provider<Recorder> base{QStringLiteral("base"), [&](ProviderContainer &) {
                                      return std::make_shared<Recorder>(Recorder{&log, QStringLiteral("base")});
                                  }};
    const Provider<Recorder> wired{QStringLiteral("wired")};
    {
        ProviderContainer container({ProviderOverride::with(wired, [&](ProviderContainer &c) {
            ++builds;
            c.read(base);
            return std::make_shared<Recorder>(Recorder{&log, QStringLiteral("wired")});
        })});
        // An override with a factory counts as present before it is built: builds is still 0 on
        // the next line.
        EXPECT_TRUE(container.contains(wired));
        EXPECT_EQ(builds, 0);
        // This handle is declared after the container, so it is released before the container
        // disposes and cannot delay the destructor of wired.
        auto first = container.get(wired);
        EXPECT_EQ(first, container.get(wired));
        EXPECT_EQ(builds, 1);
        log.clear();
    }
    // The wired entry holds on to what it read, so it goes first.
    EXPECT_EQ(log, (QStringList{QStringLiteral("wired"), QStringLiteral("base")}));
}

TEST(ProviderContainer, ALaterOverrideReplacesAnEarlierOneOfEitherForm) {
    const auto factory = [](int value) {
        // value is captured by copy because the parameter is gone once the outer lambda has
        // returned.
        return [value](ProviderContainer &) { return std::make_shared<int>(value); };
    };
    // The last override in the list wins whatever its form: value 1 then factory 2 reads 2, and
    // below, factory 3 then value 4 reads 4.
    ProviderContainer valueThenFactory(
        {ProviderOverride::of(mustOverride, std::make_shared<int>(1)), ProviderOverride::with(mustOverride, factory(2))});
    EXPECT_EQ(valueThenFactory.read(mustOverride), 2);
    ProviderContainer factoryThenValue(
        {ProviderOverride::with(mustOverride, factory(3)), ProviderOverride::of(mustOverride, std::make_shared<int>(4))});
    EXPECT_EQ(factoryThenValue.read(mustOverride), 4);
}
