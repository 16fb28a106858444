// The File menu's Parse Server Log: a dedicated server's log, chosen in a
// file dialog that remembers the last one, brought into the window's store.

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "files/archive.h"
#include "files/data_lock.h"
#include "files/start_directory.h"
#include "import/server_import.h"
#include "main/command_guard.h"
#include "main/form1.h"
#include "platform/text.h"
#include "views/failure_text.h"

namespace fragtally {

using platform::FromBytes;

namespace {

constexpr const char* kLastServerLogKey = "serverLog/lastFile";

// Failure texts are bytes; the reason in them comes from the system.
QString FailureString(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

QString ChooseInDialog(QWidget* parent, const QString& lastFile) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Parse Server Log"), lastFile,
                                      QStringLiteral("Logs (*.log);;All files (*)"));
}

}  // namespace

void TForm1::RunParseServerClick() {
  RunGuarded(this, [this] {
    QSettings remembered(QStringLiteral("fragtally"), QStringLiteral("fragtally"));
    const QString last = remembered.value(QString::fromLatin1(kLastServerLogKey)).toString();
    const QString chosen = chooseServerLog_ ? chooseServerLog_(this, last) : ChooseInDialog(this, last);
    if (chosen.isEmpty()) return;
    remembered.setValue(QString::fromLatin1(kLastServerLogKey), QFileInfo(chosen).absoluteFilePath());

    const QByteArray path = QFile::encodeName(chosen);
    const std::string player(PlayerNameOf(Settings_));
    ServerParseReport report;
    Status parsed;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
      Store* store = DataStore();
      if (store == nullptr) {
        parsed = ParseServerLog(path.toStdString(), player, &report);
      } else if (Result<DataLock> lock = TryLockDataFolder(StartDirectoryOrCurrent(), nullptr);
                 !lock.ok()) {
        parsed = lock.status();
      } else {
        parsed = ParseServerLog(*store, *lock, RealFileSystem(), path.toStdString(), player,
                                &report);
      }
    } catch (...) {
      QApplication::restoreOverrideCursor();
      throw;
    }
    QApplication::restoreOverrideCursor();

    if (parsed.code() == StatusCode::kNoLogFile) {
      Warn(FromBytes(kNoLogFileText));
      return;
    }
    if (!parsed.ok() && report.gamesAdded == 0) {
      Warn(FailureString(ParseFailureText(parsed)));
      return;
    }
    // Games were stored (a failure now is one of the totals after them).
    const std::int32_t games = DataStore() != nullptr ? DataStore()->GameCount() : GameCount();
    SetCounter(games, games);
    ShowGameRecord();
    RefreshProgress();
    if (!parsed.ok()) {
      Warn(FailureString(CommandFailureText(CommandFailure::kTotalsAfterParse, parsed)));
    }
  });
}

}  // namespace fragtally
