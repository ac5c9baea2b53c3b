#pragma once

#include "core/providers/qml_container.h"
#include "support/qml_harness.h"
#include "team_fixture.h"

#include <QQuickItem>
#include <QUrl>

namespace tovrin::test {

// A team page or section loaded through the QML harness over the test's state container, and the
// steps a person takes on it.
class TeamScreenFixture : public TeamFixture {
protected:
    // The container goes before anything the test keeps on disk for it.
    void TearDown() override {
        ui.reset();
        container.reset();
    }

    bool loadScreen(const QUrl &url, const QVariantMap &properties, QSize size, bool dark) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        if (!ui->load(url, properties, size))
            return false;
        ui->setDarkTheme(dark);
        return true;
    }
    bool loadInlineScreen(const QByteArray &qml, const QVariantMap &properties, QSize size, bool dark) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        if (!ui->loadInline(qml, properties, size))
            return false;
        ui->setDarkTheme(dark);
        return true;
    }
    // The toast the QML singleton shows.
    QString toast() { return ui->singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Toasts"))->property("message").toString(); }
    // The item exists and it and every item above it are visible.
    bool shown(const QString &name) const {
        QQuickItem *found = ui->find(name);
        if (!found)
            return false;
        for (QQuickItem *p = found; p; p = p->parentItem())
            if (!p->isVisible())
                return false;
        return true;
    }
    void tap(const QString &name) {
        QQuickItem *target = ui->find(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        ui->settle(400);
        ui->click(target);
    }
    void typeInto(const QString &field, const QString &typed) {
        QQuickItem *input = ui->find(field + QStringLiteral("-input"));
        ASSERT_NE(input, nullptr) << field.toStdString();
        input->forceActiveFocus();
        QTest::keySequence(ui->window(), QKeySequence::SelectAll);
        ui->typeText(typed);
    }
    void snap(const QString &name, const QString &suffix, int settleMs = 400) {
        ui->settle(settleMs);
        ui->saveScreenshot(name + suffix);
    }

    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QmlHarness> ui;
};

} // namespace tovrin::test
