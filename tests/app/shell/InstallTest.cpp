// The installed tree as a desktop sees it: staged with DESTDIR under a chosen
// prefix, as a package build does.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <filesystem>

namespace quillmark {
namespace {

struct Finished {
  int exitCode = -1;
  QString output;
};

Finished run(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(240000)) return {-1, QStringLiteral("timed out")};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAll())};
}

// The value of a key of the entry's main group.
QString entryValue(const QString& entry, const QString& key) {
  for (const QString& line : entry.split(u'\n')) {
    if (line.startsWith(key + u'=')) return line.mid(key.size() + 1);
  }
  return {};
}

TEST(Install, StagedUnderAChosenPrefixTheEntryIconsAndLauncherNameThatPrefix) {
  const QString bundled = QStringLiteral("/" QUILLMARK_INSTALL_LIBDIR
                                         "/quillmark/Quillmark.app/Contents/MacOS/Quillmark");
  const struct {
    QString prefix;
    QString exec;  // how the entry names the program
  } cases[] = {
      {QStringLiteral("/opt/quillmark-test"), QStringLiteral("/opt/quillmark-test") + bundled},
      // A path with a space is quoted, as the entry's Exec rules ask.
      {QStringLiteral("/opt/Quill mark"),
       QStringLiteral("\"/opt/Quill mark") + bundled + QStringLiteral("\"")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.prefix.toStdString());
    const QString stage = QString::fromStdString(test::makeTemporaryFolder("install").string());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), stage);
    const Finished install = run(QStringLiteral(QUILLMARK_CMAKE_COMMAND),
                                 {QStringLiteral("--install"), QStringLiteral(QUILLMARK_BINARY_DIR),
                                  QStringLiteral("--prefix"), row.prefix},
                                 environment);
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    const QString root = stage + row.prefix;

    const QString entryPath =
        root + QStringLiteral("/share/applications/com.torvanel.quillmark.desktop");
    QFile entryFile(entryPath);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly)) << entryPath.toStdString();
    const QString entry = QString::fromUtf8(entryFile.readAll());
    EXPECT_EQ(entryValue(entry, QStringLiteral("Exec")), row.exec + QStringLiteral(" %F"));
    const QString program = root + bundled;
    EXPECT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();

    const Finished validate = run(QStringLiteral("desktop-file-validate"), {entryPath});
    EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    EXPECT_TRUE(validate.output.trimmed().isEmpty()) << validate.output.toStdString();

    // The icon the entry names, at every side desktops ask for.
    const QString icon = entryValue(entry, QStringLiteral("Icon"));
    ASSERT_FALSE(icon.isEmpty());
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
      const QString file =
          root + QStringLiteral("/share/icons/hicolor/%1x%1/apps/%2.png").arg(side).arg(icon);
      QImageReader reader(file);
      EXPECT_EQ(reader.format(), "png") << file.toStdString();
      EXPECT_EQ(reader.size(), QSize(side, side)) << file.toStdString();
    }

    // The launcher in bin starts the installed program, wherever the tree lies.
    const QFileInfo launcher(root + QStringLiteral("/bin/quillmark"));
    EXPECT_TRUE(launcher.isSymLink());
    EXPECT_EQ(launcher.canonicalFilePath(), QFileInfo(program).canonicalFilePath());
  }
}

}  // namespace
}  // namespace quillmark
