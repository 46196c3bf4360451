#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// Qt's globals go after main returns; threads of the band pool that drew text
// must have released what Qt keeps for them by then.
TEST(RenderExitTest, AProgramThatRendersTextAndReturnsFromMainExitsCleanly) {
  for (const char* threads : {"2", "8"}) {
    SCOPED_TRACE(threads);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMARK_RENDER_THREADS"), QString::fromLatin1(threads));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(QUILLMARK_RENDER_EXIT_CHILD), {});
    ASSERT_TRUE(child.waitForStarted());
    if (!child.waitForFinished(240'000)) {
      child.kill();
      child.waitForFinished();
      FAIL() << "the child that renders text did not finish within 4 minutes";
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
  }
}

}  // namespace
}  // namespace quillmark
