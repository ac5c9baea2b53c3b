/*
 * Checks the project and tag values and their conversion to and from database rows. Most tests
 * start from one sample project and change a single field, so a failure points at that field. The
 * value tests cover equality, hashing, colour and copying; the record tests cover reading a row,
 * rejecting an unknown status and writing all columns. The tests on disk then run the same
 * conversions through real SQL. Equality leaves out the creation time, so tests that care about it
 * compare it separately.
 */
#include "features/projects/domain/project.h"
#include "features/projects/domain/project_tag.h"
#include "features/projects/domain/project_tag_usecases.h"

#include "core/db/db_fixture.h"

#include "support/moments.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {

// GoogleTest finds this by the argument's namespace, which is why it stands in tovrin and not in
// the unnamed namespace below. Without it a failed comparison would print raw bytes.
void PrintTo(const Project &p, std::ostream *os) {
    *os << "Project(" << p.id().toStdString() << ", " << p.key().toStdString() << ", " << p.name().toStdString() << ")";
}

namespace {

using test::at;

// Every field has a value of its own and the optional ones are filled, so a field lost in a copy
// or conversion shows up as a difference.
Project sample() {
    return Project({.id = QStringLiteral("3f2a9c1e-7b4d-4e8a-9f00-123456789abc"),
                    .key = QStringLiteral("TVK"),
                    .name = QStringLiteral("Tovrin"),
                    .description = QStringLiteral("The planner"),
                    .color = QColor::fromRgba(0xFF2563EB),
                    .status = ProjectStatus::active,
                    .targetDate = at(5000),
                    .nextTaskNumber = 13,
                    .sortOrder = 2,
                    .createdAt = at(1000),
                    .updatedAt = at(2000)});
}

// Reads the sample back through its getters, lets the caller edit the fields and builds a new
// project from them. A field added to Project has to be added here too, or each variant would
// silently carry its default.
Project with(const std::function<void(Project::Fields &)> &change) {
    const Project s = sample();
    Project::Fields f{.id = s.id(),
                      .key = s.key(),
                      .name = s.name(),
                      .description = s.description(),
                      .color = s.color(),
                      .status = s.status(),
                      .targetDate = s.targetDate(),
                      .nextTaskNumber = s.nextTaskNumber(),
                      .sortOrder = s.sortOrder(),
                      .createdAt = s.createdAt(),
                      .updatedAt = s.updatedAt()};
    change(f);
    return Project(std::move(f));
}

TEST(ProjectValue, EqualityComparesTenFieldsButNotTheCreationTime) {
    // Guards the cases below: if the helper itself altered a field, every inequality would hold
    // for the wrong reason.
    ASSERT_EQ(with([](Project::Fields &) {}), sample());

    // Eleven cases for ten fields, because the description is once removed and once replaced by an
    // empty text. The edits are small on purpose: the key differs only in case, the name by a
    // trailing space and the colour by one step of alpha.
    struct Case {
        const char *field;
        std::function<void(Project::Fields &)> change;
    } cases[] = {
        {"id", [](auto &f) { f.id = QStringLiteral("other"); }},
        {"key", [](auto &f) { f.key = QStringLiteral("tvk"); }},
        {"name", [](auto &f) { f.name = QStringLiteral("Tovrin "); }},
        {"description", [](auto &f) { f.description = std::nullopt; }},
        {"description text", [](auto &f) { f.description = QString(); }},
        {"color", [](auto &f) { f.color = QColor::fromRgba(0xFE2563EB); }},
        {"status", [](auto &f) { f.status = ProjectStatus::parked; }},
        {"targetDate", [](auto &f) { f.targetDate = std::nullopt; }},
        {"nextTaskNumber", [](auto &f) { f.nextTaskNumber = 14; }},
        {"sortOrder", [](auto &f) { f.sortOrder = 0; }},
        {"updatedAt", [](auto &f) { f.updatedAt = at(2001); }},
    };
    for (const Case &c : cases)
        EXPECT_NE(with(c.change), sample()) << c.field;

    const Project laterCreated = with([](auto &f) { f.createdAt = at(999999); });
    EXPECT_EQ(laterCreated, sample());
    // Equal projects must hash alike with and without a seed, or a hash container could hold both.
    EXPECT_EQ(qHash(laterCreated), qHash(sample()));
    EXPECT_EQ(qHash(laterCreated, 7), qHash(sample(), 7));
    // Unequal values may share a hash by rule, so this shows that the task number takes part in
    // it.
    EXPECT_NE(qHash(with([](auto &f) { f.nextTaskNumber = 14; })), qHash(sample()));
    // The two differ only in creation time, so the set keeps one of them.
    EXPECT_EQ(QSet<Project>({sample(), laterCreated}).size(), 1);
}

TEST(ProjectValue, ColourIsItsFourEightBitChannels) {
    // Four different channel values, so a swap would be noticed: 0x80123456 splits into alpha 80,
    // red 12, green 34 and blue 56.
    const Project p = with([](auto &f) { f.color = QColor::fromRgba(0x80123456); });
    EXPECT_EQ(p.colorValue(), 0x80123456u);
    EXPECT_EQ(p.color().alpha(), 0x80);
    EXPECT_EQ(p.color().red(), 0x12);
    EXPECT_EQ(p.color().green(), 0x34);
    EXPECT_EQ(p.color().blue(), 0x56);
    // The same channels given in another colour form make an equal project.
    EXPECT_EQ(with([](auto &f) { f.color = QColor(0x25, 0x63, 0xEB); }), sample());
    // QColor's own comparison treats an HSV and an RGB colour as different, so this holds only
    // because the project compares channel values.
    EXPECT_EQ(with([](auto &f) { f.color = QColor::fromRgba(0xFF2563EB).toHsv(); }), sample());
}

TEST(ProjectValue, CopyReplacesOnlyWhatIsGiven) {
    const Project original = sample();

    const Project same = original.copyWith({});
    EXPECT_EQ(same, original);
    // Checked on its own, since the equality above would not notice a changed creation time.
    EXPECT_EQ(same.createdAt(), original.createdAt());

    // The four fields given all differ from the sample, so each one must really be taken over.
    const Project changed = original.copyWith({.name = QStringLiteral("Renamed"),
                                               .color = QColor::fromRgba(0xFF10B981),
                                               .status = ProjectStatus::archived,
                                               .updatedAt = at(3000)});
    EXPECT_EQ(changed.name(), QStringLiteral("Renamed"));
    EXPECT_EQ(changed.colorValue(), 0xFF10B981u);
    EXPECT_EQ(changed.status(), ProjectStatus::archived);
    EXPECT_EQ(changed.updatedAt(), at(3000));
    // Not given: kept.
    EXPECT_EQ(changed.description(), original.description());
    // Never changed by a copy.
    EXPECT_EQ(changed.id(), original.id());
    EXPECT_EQ(changed.key(), original.key());
    EXPECT_EQ(changed.targetDate(), original.targetDate());
    EXPECT_EQ(changed.nextTaskNumber(), original.nextTaskNumber());
    EXPECT_EQ(changed.sortOrder(), original.sortOrder());
    EXPECT_EQ(changed.createdAt(), original.createdAt());
    // The original is untouched.
    EXPECT_EQ(original.name(), QStringLiteral("Tovrin"));
}

// The description in a change set is an optional inside an optional. An empty outer one means
// keep, and an outer one holding an empty inner one means clear. A plain std::nullopt empties the
// outer level, so it keeps "The planner", while std::optional<QString>() fills the outer level
// with nothing and clears it.
TEST(ProjectValue, CopyTellsAnAbsentDescriptionFromAClearedOne) {
    const Project original = sample();
    EXPECT_EQ(original.copyWith({.status = ProjectStatus::parked}).description(), QStringLiteral("The planner"));
    EXPECT_EQ(original.copyWith({.description = std::nullopt}).description(), QStringLiteral("The planner"));
    EXPECT_EQ(original.copyWith({.description = std::optional<QString>()}).description(), std::nullopt);
    EXPECT_EQ(original.copyWith({.description = QStringLiteral("New")}).description(), QStringLiteral("New"));
    const Project cleared = original.copyWith({.description = std::optional<QString>()});
    // Setting a text after clearing shows that a cleared description is an ordinary value and not
    // a lasting mark.
    EXPECT_EQ(cleared.copyWith({.description = QStringLiteral("Back")}).description(), QStringLiteral("Back"));
}

// Only the id counts for a tag: a new name, colour and position leave it equal, while the same
// name and colour under another id do not.
TEST(ProjectTagValue, EqualWhenTheIdsAre) {
    const ProjectTag a({.id = QStringLiteral("solo"), .name = QStringLiteral("solo"), .colorValue = 0xFF10B981, .sortOrder = 2});
    const ProjectTag renamed({.id = QStringLiteral("solo"), .name = QStringLiteral("alone"), .colorValue = 1, .sortOrder = 9});
    const ProjectTag other({.id = QStringLiteral("x"), .name = QStringLiteral("solo"), .colorValue = 0xFF10B981, .sortOrder = 2});
    EXPECT_EQ(a, renamed);
    EXPECT_EQ(qHash(a), qHash(renamed));
    EXPECT_NE(a, other);
}

TEST(ProjectRecords, ReadingARowMapsEveryColumn) {
    db::ProjectRecord record{.id = QStringLiteral("p1"),
                             .key = QStringLiteral("wbs"),
                             .name = QStringLiteral("Website"),
                             .description = std::nullopt,
                             .colorValue = -14326805, // 0xFF2563EB written as a signed 32-bit value
                             .status = QStringLiteral("parked"),
                             .targetDate = std::nullopt,
                             .nextTaskNumber = 4,
                             .sortOrder = 1,
                             .createdAt = at(100),
                             .updatedAt = at(200)};
    const Project p = Project::fromRecord(record);
    EXPECT_EQ(p.id(), QStringLiteral("p1"));
    EXPECT_EQ(p.key(), QStringLiteral("wbs")); // read as stored; upper-cased on the way back
    EXPECT_EQ(p.name(), QStringLiteral("Website"));
    EXPECT_EQ(p.description(), std::nullopt);
    // The negative number keeps its lower 32 bits: 4294967296 - 14326805 = 4280640491, which is
    // 0xFF2563EB.
    EXPECT_EQ(p.colorValue(), 0xFF2563EBu);
    EXPECT_EQ(p.status(), ProjectStatus::parked);
    EXPECT_EQ(p.targetDate(), std::nullopt);
    EXPECT_EQ(p.nextTaskNumber(), 4);
    EXPECT_EQ(p.sortOrder(), 1);
    EXPECT_EQ(p.createdAt(), at(100));
    EXPECT_EQ(p.updatedAt(), at(200));

    // Goes from text to enum and back, so a status whose two names disagree would fail.
    for (const char *name : {"active", "parked", "archived"}) {
        record.status = QString::fromLatin1(name);
        EXPECT_EQ(enumName(Project::fromRecord(record).status()), record.status);
    }
}

// The status must match exactly: an empty text, a capital letter or a trailing space throws and
// does not fall back to active.
TEST(ProjectRecords, AnUnknownStatusFailsTheRead) {
    // The fields left out keep the record's defaults; the key, name and times are ordinary, which
    // leaves the status as the reason for the throw.
    db::ProjectRecord record{.id = QStringLiteral("p1"), .key = QStringLiteral("WBS"), .name = QStringLiteral("Website"),
                             .colorValue = 0xFF2563EB, .createdAt = at(100), .updatedAt = at(200)};
    for (const char *name : {"", "Active", "deleted", "active "}) {
        record.status = QString::fromLatin1(name);
        EXPECT_THROW(Project::fromRecord(record), db::DbError) << name;
    }
}

TEST(ProjectRecords, TheRowWrittenHasEveryColumnAndAnUpperCaseKey) {
    const Project p = with([](auto &f) {
        f.key = QStringLiteral("tvk2");
        f.description = std::nullopt;
        f.targetDate = std::nullopt;
    });
    const db::ProjectsCompanion row = p.toCompanion();
    // One entry for each of the eleven project fields. A field left out of the companion would
    // keep its old value on update.
    EXPECT_EQ(row.columnMap().size(), 11);
    EXPECT_EQ(row.key.value(), QStringLiteral("TVK2"));
    // Absent values are written as NULL, so an update clears them.
    EXPECT_TRUE(row.description.present());
    EXPECT_EQ(row.description.value(), std::nullopt);
    EXPECT_TRUE(row.targetDate.present());
    EXPECT_EQ(row.targetDate.value(), std::nullopt);
    // Compared as a 64-bit number, because 0xFF2563EB is 4280640491 and does not fit a signed
    // 32-bit one.
    EXPECT_EQ(row.colorValue.value(), qint64(0xFF2563EB)); // unsigned, never negative
    EXPECT_EQ(row.status.value(), QStringLiteral("active"));
    EXPECT_EQ(row.nextTaskNumber.value(), 13);
    EXPECT_EQ(row.sortOrder.value(), 2);
    EXPECT_EQ(row.createdAt.value(), at(1000));
    EXPECT_EQ(row.updatedAt.value(), at(2000));
    // The row id is not set, so SQLite picks it on insert and an update leaves it alone.
    EXPECT_FALSE(row.rowid.present());
}

class ProjectRecordsOnDisk : public db::test::DbFixture {
protected:
    // Sorted by id, so the result does not depend on the order in which rows were stored.
    QList<db::ProjectRecord> projectRows() {
        return db::selectRecords<db::Projects>(db, QStringLiteral("SELECT * FROM projects ORDER BY id"));
    }
};

TEST_F(ProjectRecordsOnDisk, AProjectSurvivesAWriteAndARead) {
    const Project original = sample();
    db::insert(db, original.toCompanion());
    const QList<db::ProjectRecord> rows = projectRows();
    ASSERT_EQ(rows.size(), 1);
    const Project read = Project::fromRecord(rows.first());
    EXPECT_EQ(read, original);
    // Equality skips the creation time, so a lost or rounded one would go unnoticed without this
    // line.
    EXPECT_EQ(read.createdAt(), original.createdAt());
    EXPECT_EQ(read.description(), original.description());
    EXPECT_EQ(read.colorValue(), original.colorValue());
}

TEST_F(ProjectRecordsOnDisk, ACopyWithoutDescriptionClearsTheStoredOne) {
    const Project original = sample();
    db::insert(db, original.toCompanion());
    // The copy goes through the same full companion as an insert. If that skipped an empty
    // description, the update would leave "The planner" in the row.
    const Project cleared = original.copyWith({.description = std::optional<QString>(), .updatedAt = at(3000)});
    // Exactly one row must match; zero would mean the id was not found and the read below would
    // show the old project.
    ASSERT_EQ(db::update(db, cleared.toCompanion(), QStringLiteral("id = ?"), {cleared.id()}), 1);
    const Project read = Project::fromRecord(projectRows().first());
    EXPECT_EQ(read.description(), std::nullopt);
    EXPECT_EQ(read, cleared);
}

TEST_F(ProjectRecordsOnDisk, ALowerCaseKeyIsStoredUpperCased) {
    db::insert(db, with([](auto &f) { f.key = QStringLiteral("tvk"); }).toCompanion());
    EXPECT_EQ(Project::fromRecord(projectRows().first()).key(), QStringLiteral("TVK"));
}

// Three catalog rows cover the colour choices: solo has an opaque colour and keeps it, while alpha
// with 0 and beta with 0x00ABCDEF both have zero alpha and get an opaque one instead.
TEST_F(ProjectRecordsOnDisk, CatalogRowsReadWithTheirEffectiveColour) {
    db::insert(db, db::ProjectTagCatalogCompanion::insert(QStringLiteral("solo"), QStringLiteral("solo"), 0xFF10B981,
                                                          at(100), 2));
    db::insert(db, db::ProjectTagCatalogCompanion::insert(QStringLiteral("t2"), QStringLiteral("alpha"), 0, at(100), 3));
    // No position is given, so the default of 0 applies and beta sorts ahead of solo at 2 and
    // alpha at 3.
    db::insert(db, db::ProjectTagCatalogCompanion::insert(QStringLiteral("t3"), QStringLiteral("beta"), 0x00ABCDEF,
                                                          at(100)));
    const auto rows = db::selectRecords<db::ProjectTagCatalog>(
        db, QStringLiteral("SELECT * FROM project_tag_catalog ORDER BY sort_order, name"));
    ASSERT_EQ(rows.size(), 3);
    QList<ProjectTag> tags;
    for (const auto &row : rows)
        tags.append(ProjectTag::fromRecord(row));

    EXPECT_EQ(tags[0].id(), QStringLiteral("t3"));
    EXPECT_EQ(tags[0].name(), QStringLiteral("beta"));
    // The stored channels ABCDEF are ignored along with the zero alpha, and the colour is worked
    // out from the name.
    EXPECT_EQ(tags[0].colorValue(), ProjectTagUsecases::colorValue(QStringLiteral("beta")));
    EXPECT_EQ(tags[0].sortOrder(), 0);

    EXPECT_EQ(tags[1].id(), QStringLiteral("solo"));
    EXPECT_EQ(tags[1].colorValue(), 0xFF10B981u);
    EXPECT_EQ(tags[1].sortOrder(), 2);

    EXPECT_EQ(tags[2].name(), QStringLiteral("alpha"));
    // Pinned to a fixed number and not computed by the same function, so a change in how names map
    // to colours is noticed.
    EXPECT_EQ(tags[2].colorValue(), 0xFFEC4899u);
    EXPECT_EQ(tags[2].sortOrder(), 3);
}

} // namespace
} // namespace tovrin
