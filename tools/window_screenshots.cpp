// fragtally-screenshots: starts the main window in the current directory (its
// start directory, with games.dat, totals.dat and fragtally.ini) and saves a
// picture of each of its pages: window-page1.png to window-page3.png, and
// progress.png of the Progress page; then setup-first-run.png, the setup
// dialog on a first run that found the game in a home of its own.
//
//   fragtally-screenshots OUTDIR [WIDTH HEIGHT]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "detect/game_folders.h"
#include "main/form1.h"
#include "main/progress_page.h"
#include "main/setup_form_dialog.h"
#include "platform/window_font.h"
#include "setup/setup_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 2 && args.size() != 4) {
    std::fprintf(stderr, "usage: fragtally-screenshots OUTDIR [WIDTH HEIGHT]\n");
    return 2;
  }
  const QDir out(QDir(args[1]).absolutePath());
  const int width = args.size() == 4 ? args[2].toInt() : 726;
  const int height = args.size() == 4 ? args[3].toInt() : 543;
  QApplication::setFont(fragtally::platform::WindowFont());

  fragtally::TForm1 form({});
  fragtally::TSetupForm setupForm(&form);
  fragtally::SetupFormDialog dialog(setupForm);
  form.SetSetupDialog(&dialog);
  form.resize(width, height);
  form.show();
  QElapsedTimer waited;
  waited.start();
  while (!form.startedUp() && waited.elapsed() < 5000) QApplication::processEvents();
  // The Progress page fills itself on a worker thread.
  auto* progress = form.findChild<fragtally::ProgressPage*>(QStringLiteral("ProgressPage"));
  while (progress != nullptr && progress->busy() && waited.elapsed() < 30000) {
    QApplication::processEvents();
  }

  auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    QApplication::processEvents();
    const QString file =
        out.filePath(pages->widget(page) == progress ? QStringLiteral("progress.png")
                                                     : QStringLiteral("window-page%1.png").arg(page + 1));
    if (!form.grab().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }

  // A home where the game has written its log and config, and a start
  // directory without fragtally.ini: the dialog as a new player first sees it.
  QTemporaryDir home;
  QTemporaryDir start;
  QDir(home.path()).mkpath(QStringLiteral(".q3a/baseq3"));
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  };
  if (!write(home.filePath(QStringLiteral(".q3a/baseq3/qconsole.log")), "logfile opened\n\n") ||
      !write(home.filePath(QStringLiteral(".q3a/baseq3/q3config.cfg")),
             "seta name \"^1Sarge^7\"\n") ||
      !QDir::setCurrent(start.path())) {
    std::fprintf(stderr, "cannot make the home of the setup dialog's picture\n");
    return 1;
  }
  const std::string homePath = home.path().toStdString();
  fragtally::TSetupForm firstRun(
      [homePath] { return fragtally::FindGameFolders(fragtally::HomesUnder(homePath)); });
  firstRun.show();
  QApplication::processEvents();
  const QString setupFile = out.filePath(QStringLiteral("setup-first-run.png"));
  if (!firstRun.grab().save(setupFile)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(setupFile));
    return 1;
  }
  return 0;
}
