// fragtally-screenshots: runs the window as a new player meets it and saves
// pictures of it. The current directory is the data folder, without
// fragtally.ini; $HOME holds the game with its log and config. The run is a
// real first run: the setup dialog opens on the game it found
// (setup-first-run.png), OK takes it, Parse Log reads the game's log, and
// each page is saved: window-page1.png to window-page3.png, and progress.png.
// With "large", the data folder already holds a large archive: after the
// first run's OK only the Progress page is saved, as progress-large.png.
// With "server LOG", the first run's OK is followed by Parse Server Log on
// LOG, and pages 1 to 3 of its last game are saved as window-server-page1.png
// to window-server-page3.png (its facts in the bottom bar, its teams on the
// names), and the Players page as window-server-players.png.
//
//   fragtally-screenshots OUTDIR [WIDTH HEIGHT [large | server LOG]]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "main/form1.h"
#include "main/players_page.h"
#include "main/progress_page.h"
#include "main/setup_form_dialog.h"
#include "platform/window_font.h"
#include "setup/setup_form.h"

namespace {

bool Save(QWidget& widget, const QString& file) {
  if (widget.grab().save(file)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
  return false;
}

void WaitForProgress(fragtally::TForm1& form) {
  // The Progress page fills itself in the background.
  auto* progress = form.findChild<fragtally::ProgressPage*>();
  QElapsedTimer waited;
  waited.start();
  while (progress != nullptr && progress->busy() && waited.elapsed() < 120000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const bool server = args.size() == 6 && args[4] == QStringLiteral("server");
  if (args.size() != 2 && args.size() != 4 && args.size() != 5 && !server) {
    std::fprintf(stderr,
                 "usage: fragtally-screenshots OUTDIR [WIDTH HEIGHT [large | server LOG]]\n");
    return 2;
  }
  const QDir out(QDir(args[1]).absolutePath());
  const int width = args.size() >= 4 ? args[2].toInt() : 726;
  const int height = args.size() >= 4 ? args[3].toInt() : 543;
  const bool large = args.size() == 5 && args[4] == QStringLiteral("large");
  QApplication::setFont(fragtally::platform::WindowFont());

  fragtally::TForm1 form({});
  fragtally::TSetupForm setupForm(&form);
  fragtally::SetupFormDialog dialog(setupForm);
  form.SetSetupDialog(&dialog);
  form.resize(width, height);

  // The first run's dialog: pictured as it opens, then confirmed.
  bool dialogSaved = large;
  bool failed = false;
  QTimer answer;
  answer.setInterval(100);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (!setupForm.isVisible()) return;
    answer.stop();
    if (!dialogSaved) {
      failed = !Save(setupForm, out.filePath(QStringLiteral("setup-first-run.png")));
      dialogSaved = true;
    }
    setupForm.findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  answer.start();
  form.show();
  QElapsedTimer waited;
  waited.start();
  while (!form.startedUp() && waited.elapsed() < 10000) QApplication::processEvents();
  while (setupForm.isVisible() && waited.elapsed() < 20000) QApplication::processEvents();
  if (failed || !dialogSaved) {
    std::fprintf(stderr, "the setup dialog did not open on a first run\n");
    return 1;
  }

  auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
  auto* progress = form.findChild<fragtally::ProgressPage*>();
  if (large) {
    WaitForProgress(form);
    pages->setCurrentWidget(progress);
    QApplication::processEvents();
    return Save(form, out.filePath(QStringLiteral("progress-large.png"))) ? 0 : 1;
  }

  if (server) {
    form.ParseServerLogFile(QDir(args[5]).absolutePath());
    WaitForProgress(form);
    for (int page = 0; page < 3; ++page) {
      pages->setCurrentIndex(page);
      QApplication::processEvents();
      if (!Save(form, out.filePath(QStringLiteral("window-server-page%1.png").arg(page + 1)))) {
        return 1;
      }
    }
    pages->setCurrentWidget(form.playersPage());
    QElapsedTimer computed;
    computed.start();
    while (form.playersPage()->busy() && computed.elapsed() < 60000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QApplication::processEvents();
    return Save(form, out.filePath(QStringLiteral("window-server-players.png"))) ? 0 : 1;
  }

  form.RunParseClick();
  WaitForProgress(form);
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    QApplication::processEvents();
    const QString file = out.filePath(pages->widget(page) == progress
                                          ? QStringLiteral("progress.png")
                                          : QStringLiteral("window-page%1.png").arg(page + 1));
    if (!Save(form, file)) return 1;
  }
  return 0;
}
