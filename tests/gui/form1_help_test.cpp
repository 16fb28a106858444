// The program itself asked for its help or its version: it prints the text
// and exits with 0, with a display or without one, and creates no file
// (neither the data files nor the toolkit's settings).

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "support/temp_dir.h"

namespace fragtally {
namespace {

using testing::ScopedTempDir;

// Every file and folder under root, relative to it.
QStringList Tree(const QString& root) {
  QStringList found;
  // Hidden is needed to catch dot entries such as .config, which a plain listing would pass over.
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(root).relativeFilePath(it.next());
  // QDirIterator promises no order, and the result is compared with a fixed list.
  found.sort();
  return found;
}

class Form1HelpTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row runs printsAndExits once. The version rows expect just the name and a space, so they
  // survive a new version number. The last row names a directory that does not exist, which help
  // must not create.
  void printsAndExits_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");  // offscreen, or no platform at all
    QTest::addColumn<QString>("startsWith");
    QTest::newRow("help offscreen") << QStringList{"--help"} << true << "Usage: fragtally";
    QTest::newRow("help without a display") << QStringList{"--help"} << false << "Usage: fragtally";
    QTest::newRow("version without a display") << QStringList{"--version"} << false << "fragtally ";
    QTest::newRow("version after -parse")
        << QStringList{"-parse", "--version"} << true << "fragtally ";
    QTest::newRow("help beside a data directory")
        << QStringList{"--data-dir", "data", "-h"} << false << "Usage: fragtally";
  }
  void printsAndExits() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(QString, startsWith);
    ScopedTempDir dir;
    const QString root = QString::fromStdString(dir.path().string());
    QVERIFY(QDir(root).mkpath(QStringLiteral("home")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("work")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The XDG variables take precedence over HOME, so leaving them would let files land outside
    // the watched tree. The display variables go too, or a row without a display would inherit the
    // one of the test run.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME",
                             "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    if (display) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(root + QStringLiteral("/work"));
    program.start(QStringLiteral(FRAGTALLY_PROGRAM), arguments);
    // Also false when the program could not be started at all; the limit is one minute.
    QVERIFY(program.waitForFinished(60000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    // Checked first because an exit code means something only after a normal exit, not after a
    // crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(out.startsWith(startsWith), qPrintable(out));
    // Catches warnings of the toolkit, for instance about a display it cannot find.
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), QString());
    // Home and working directory both lie under root, so this exact list proves that both stayed
    // empty.
    QCOMPARE(Tree(root), (QStringList{"home", "work"}));
  }

  void helpNamesEveryOption() {
    QProcess program;
    program.start(QStringLiteral(FRAGTALLY_PROGRAM), {QStringLiteral("--help")});
    QVERIFY(program.waitForFinished(60000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    for (const char* option : {"--data-dir DIR", "-parse", "--help", "--version"}) {
      QVERIFY2(out.contains(QString::fromLatin1(option)), option);
    }
  }
};

}  // namespace
}  // namespace fragtally

// The tests only start the program as a child process, so they need no QApplication and can run
// without a display themselves.
QTEST_GUILESS_MAIN(fragtally::Form1HelpTest)
#include "form1_help_test.moc"
