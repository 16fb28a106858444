// The setup dialog's controls on their own: listings, the drive roots and the
// shortened path.

#include <QApplication>
#include <QFontMetrics>
#include <QTreeWidgetItemIterator>
#include <QMessageBox>
#include <QtTest>
#include <filesystem>
#include <string>
#include <vector>

#include "files/start_directory.h"
#include "common/file_io.h"
#include "platform/dir_box.h"
#include "platform/message_box.h"
#include "platform/drive_box.h"
#include "platform/file_box.h"
#include "platform/path_label.h"
#include "support/temp_dir.h"

namespace fragtally::platform {
namespace {

using fragtally::testing::ScopedTempDir;
using fragtally::testing::WriteFileBytes;

// Drives the folder tree, file list, drive chooser, path label and message box against real
// temporary folders and a made-up mount table. Opening a folder in the DirBox moves the process
// there, refills the FileBox tied to it and updates the DriveBox tied to it; choosing a drive
// sends the DirBox back to that drive's last folder. Texts flattens the folder tree, each parent
// before its children, so that a whole listing can be compared at once.
std::vector<QString> Texts(QTreeWidget* tree) {
  std::vector<QString> texts;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) texts.push_back((*it)->text(0));
  return texts;
}

}  // namespace

class PlatformControlsTest : public QObject {
  Q_OBJECT

 private slots:
  // "No log file" in a box no wider than its text cut the caption to "fr…y".
  void messageBoxesAreWideEnoughForTheirCaption() {
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("fragtally"));
    box.setText(QStringLiteral("No log file"));
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Ok);
    // Called once text, icon and buttons are in place, so it works on the finished box.
    platform::GiveMinimumWidth(box);
    box.show();
    // A message box settles its size when it is shown, so the width is read only after the window
    // is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY2(box.width() >= platform::kMessageBoxMinimumWidth,
             qPrintable(QString::number(box.width())));
    box.hide();
  }

  void dirBoxShowsAncestorsThenSubFoldersAndMovesTheProcess() {
    ScopedTempDir dir;
    // Links are resolved first because the current directory is normally reported without them; a
    // temporary folder behind a link would otherwise fail the comparisons below.
    const std::string top = std::filesystem::canonical(dir.path()).string();
    // The names mix upper case, lower case and a leading dot to pin the order down. "deeper" lies
    // one level too low to be listed while "game" is open.
    for (const char* name : {"game/Beta", "game/alpha", "game/.q3a", "game/alpha/deeper"}) {
      std::filesystem::create_directories(top + "/" + name);
    }
    // A plain file must turn up in the file box and never in the folder tree.
    WriteFileBytes(top + "/game/not-a-folder", "x");

    DirBox box;
    FileBox files;
    box.SetFileList(&files);
    // Watches from before the first SetDirectory, so the count covers every change in this test.
    QSignalSpy changed(&box, &DirBox::directoryChanged);
    QVERIFY(box.SetDirectory(top + "/game").ok());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QString::fromStdString(CurrentDirectory()), QString::fromStdString(top + "/game"));
    QCOMPARE(QString::fromStdString(box.directory()), QString::fromStdString(top + "/game"));

    // For a top of /tmp/abc the expected list is /, tmp, abc, game, .q3a, alpha, Beta. The
    // ancestors follow the path; the sub-folders are sorted without regard to case, as byte order
    // would put Beta before alpha.
    std::vector<QString> expected{QStringLiteral("/")};
    for (const QString& part : QString::fromStdString(top).split('/', Qt::SkipEmptyParts)) {
      expected.push_back(part);
    }
    for (const char* name : {"game", ".q3a", "alpha", "Beta"}) expected.push_back(name);
    QCOMPARE(Texts(&box), expected);
    QCOMPARE(files.files(), std::vector<std::string>{"not-a-folder"});

    // A folder that cannot be opened changes nothing.
    const Status status = box.SetDirectory(top + "/missing");
    // The failure has to come before any side effect: the box, the process's directory and the
    // signal count all stay as they were.
    QVERIFY(!status.ok());
    QCOMPARE(QString::fromStdString(box.directory()), QString::fromStdString(top + "/game"));
    QCOMPARE(QString::fromStdString(CurrentDirectory()), QString::fromStdString(top + "/game"));
    QCOMPARE(changed.count(), 1);

    // A relative path opens as the absolute directory it names.
    QVERIFY(box.SetDirectory("alpha/../alpha/deeper").ok());
    // The relative path was resolved against top/game, where the process still stood after the
    // failed attempt, and the ".." is gone from the stored directory.
    QCOMPARE(QString::fromStdString(box.directory()),
             QString::fromStdString(top + "/game/alpha/deeper"));
    QCOMPARE(files.directory(), box.directory());
  }

  void fileBoxListsPlainFilesSorted() {
    ScopedTempDir dir;
    for (const char* name : {"qconsole.log", "Zeta", "alpha.txt", ".hidden", "noext"}) {
      WriteFileBytes(dir.path() / name, "x");
    }
    std::filesystem::create_directory(dir.path() / "folder");
    FileBox box;
    box.SetDirectory(dir.path().string());
    // Case is ignored here too, so Zeta comes last. Folders and names with a leading dot are left
    // out, although DirBox does list folders such as .q3a.
    QCOMPARE(box.files(), (std::vector<std::string>{"alpha.txt", "noext", "qconsole.log", "Zeta"}));
    QCOMPARE(box.count(), 4);
    QCOMPARE(box.item(2)->text(), QStringLiteral("qconsole.log"));
    // A folder that cannot be read empties the list instead of leaving the previous folder's files
    // in it.
    box.SetDirectory(dir.path().string() + "/missing");
    QCOMPARE(box.count(), 0);
  }

  void driveRootsComeFromTheMountTable() {
    // The doubled backslash puts the four characters \040 into the table, the mount table's octal
    // escape for a space. The stick is listed twice but must give one root; proc, the tmpfs, the
    // bare /mnt and the broken line must give none, while /mnt/games and the card below /run stay.
    const std::string table = "/dev/sda1 / ext4 rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "/dev/sda2 /home ext4 rw 0 0\n"
                              "/dev/sdb1 /media/me/USB\\040STICK vfat rw 0 0\n"
                              "tmpfs /run tmpfs rw 0 0\n"
                              "/dev/sdc1 /mnt/games ext4 rw 0 0\n"
                              "/dev/sdb1 /media/me/USB\\040STICK vfat rw 0 0\n"
                              "/dev/sdd1 /run/media/me/CARD vfat rw 0 0\n"
                              "/dev/sde1 /mnt ext4 rw 0 0\n"
                              "broken-line\n";
    const std::vector<std::string> roots = DriveRootsFrom(ParseMountPoints(table));
    QCOMPARE(roots, (std::vector<std::string>{"/", "/home", "/media/me/USB STICK", "/mnt/games",
                                              "/run/media/me/CARD"}));
    // Both / and /home contain this path, and the longer root wins.
    QCOMPARE(DriveOf("/home/me/.q3a/baseq3", roots), std::string("/home"));
    // "/homework" starts with the letters of /home but is not below it, so a match has to end at a
    // path separator.
    QCOMPARE(DriveOf("/homework", roots), std::string("/"));
    QCOMPARE(DriveOf("/media/me/USB STICK", roots), std::string("/media/me/USB STICK"));
  }

  void choosingADriveOpensItsLastFolder() {
    ScopedTempDir dir;
    const std::string top = std::filesystem::canonical(dir.path()).string();
    std::filesystem::create_directories(top + "/stick/q3");
    DirBox dirs;
    DriveBox drives;
    drives.SetRoots({"/", top + "/stick"});
    drives.SetDirList(&dirs);
    // Opening this folder selects the stick and also makes stick/q3 its remembered folder.
    QVERIFY(dirs.SetDirectory(top + "/stick/q3").ok());
    QCOMPARE(QString::fromStdString(drives.drive()), QString::fromStdString(top + "/stick"));
    // top lies outside the stick, so the drive falls back to /.
    QVERIFY(dirs.SetDirectory(top).ok());
    QCOMPARE(drives.drive(), std::string("/"));
    // Index 1 is the second root given to SetRoots. Called directly, this stands for the user's
    // choice, and it leads to stick/q3, not to the stick's root.
    drives.activated(1);
    QCOMPARE(QString::fromStdString(dirs.directory()), QString::fromStdString(top + "/stick/q3"));
  }

  void pathLabelShortensFromTheFront() {
    // This font may not be installed, and the hint lets Qt substitute another. The checks
    // therefore measure with the font actually obtained instead of expecting a fixed shortened
    // text.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QString shortPath = QStringLiteral("/home/me/.q3a/baseq3");
    QCOMPARE(ShortenPath(shortPath, metrics, 383), shortPath);

    const QString longPath = QStringLiteral("/home/me/") + QString(80, QLatin1Char('x')) +
                             QStringLiteral("/games/quake3/baseq3");
    const QString shortened = ShortenPath(longPath, metrics, 383);
    QVERIFY(metrics.horizontalAdvance(shortened) <= 383);
    QVERIFY(shortened.startsWith(QStringLiteral("/...")));
    // The tail of the path survives whole; the long run of x in the middle is what gives way to
    // the dots.
    QVERIFY(shortened.endsWith(QStringLiteral("/games/quake3/baseq3")));

    // A single name wider than the label leaves no folder to drop, yet the result must still fit.
    const QString oneHugeName = QStringLiteral("/") + QString(300, QLatin1Char('y'));
    QVERIFY(metrics.horizontalAdvance(ShortenPath(oneHugeName, metrics, 383)) <= 383);

    PathLabel label;
    // Font and width match the metrics used above and are set before the path, so the label must
    // arrive at the same shortened text.
    label.setFont(font);
    label.resize(383, 13);
    label.SetPath(longPath);
    // The label keeps the full path beside the shortened text it shows.
    QCOMPARE(label.path(), longPath);
    QCOMPARE(label.text(), shortened);
    label.SetPath(QStringLiteral("/a&b"));
    QCOMPARE(label.text(), QStringLiteral("/a&b"));
  }
};

}  // namespace fragtally::platform

QTEST_MAIN(fragtally::platform::PlatformControlsTest)
#include "platform_controls_test.moc"
