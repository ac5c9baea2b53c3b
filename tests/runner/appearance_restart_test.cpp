// Starts the real program (the runner with the application library) twice on one profile: the
// appearance stored by the first run is the one the window shows after the restart.
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

namespace {

const QString kProgram = QStringLiteral(TOVRIN_PROGRAM);

class AppearanceRestart : public ::testing::Test {
protected:
    tovrin::test::TempAppData appData;

    // Runs the program until it reports the appearance of its first frame, then ends it.
    QString runOnce() {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The info lines, "Appearance=…" among them, are off unless asked for.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tovrin.dev.info=true"));
        // No server: the program runs signed out.
        env.insert(QStringLiteral("TOVRIN_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kProgram, {});
        QString appearance;
        QByteArray output;
        QDeadlineTimer deadline(30000);
        while (appearance.isEmpty() && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            if (!process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000))))
                continue;
            output += process.readAll();
            for (const QByteArray &line : output.split('\n')) {
                const qsizetype at = line.indexOf("Appearance=");
                if (at >= 0)
                    appearance = QString::fromUtf8(line.mid(at + 11)).trimmed();
            }
        }
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
        EXPECT_FALSE(appearance.isEmpty()) << output.toStdString();
        return appearance;
    }

    QString prefsBox() {
        QDirIterator files(appData.root(), {QStringLiteral("tovrin_prefs_v1.json")}, QDir::Files,
                           QDirIterator::Subdirectories);
        return files.hasNext() ? files.next() : QString();
    }

    // What the settings screen stores when "Dark" is chosen.
    void storeTheme(const QString &mode) {
        const QString path = prefsBox();
        ASSERT_FALSE(path.isEmpty()) << "the first run made no preferences box";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject box = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        box.insert(QStringLiteral("tovrin.theme.mode"), mode);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(box).toJson(QJsonDocument::Compact));
    }
};

} // namespace

TEST_F(AppearanceRestart, TheStoredChoiceIsShownAfterARestart) {
    runOnce();
    storeTheme(QStringLiteral("dark"));
    EXPECT_EQ(runOnce(), QStringLiteral("dark"));
    storeTheme(QStringLiteral("light"));
    EXPECT_EQ(runOnce(), QStringLiteral("light"));
}
