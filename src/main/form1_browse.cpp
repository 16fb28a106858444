// Moving through a large archive: Home and End for the first and the newest
// game, Page Up and Page Down by ten, and a game number typed into the
// counter (a click on it, or Ctrl+G).

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QStatusBar>
#include <algorithm>
#include <functional>

#include "main/command_guard.h"
#include "main/form1.h"
#include "platform/panel.h"

namespace fragtally {

// Runs as the last step of BuildBottomBar, because the editor is made a child of CurrentRecord_,
// which must exist by then. The key actions read gameCount_ when pressed, so End goes to the
// newest game even after a parse has added some.
void TForm1::BuildGameKeys() {
  const struct {
    QKeySequence keys;
    const char* name;
    std::function<void()> go;
  } keys[] = {
      {QKeySequence(Qt::Key_Home), "FirstGame", [this] { ShowGame(1); }},
      {QKeySequence(Qt::Key_End), "NewestGame", [this] { ShowGame(gameCount_); }},
      {QKeySequence(Qt::Key_PageUp), "TenOlder", [this] { StepGames(-kPageStep); }},
      {QKeySequence(Qt::Key_PageDown), "TenNewer", [this] { StepGames(kPageStep); }},
      {QKeySequence(Qt::CTRL | Qt::Key_G), "GoToGame", [this] { StartGoTo(); }},
  };
  for (const auto& key : keys) {
    auto* shortcut = new QShortcut(key.keys, this);
    shortcut->setObjectName(QString::fromLatin1(key.name));
    shortcut->setAutoRepeat(true);
    connect(shortcut, &QShortcut::activated, this, key.go);
  }

  goTo_ = new QLineEdit(CurrentRecord_);
  goTo_->setObjectName(QStringLiteral("GoToGame"));
  goTo_->setAlignment(Qt::AlignCenter);
  goTo_->setFrame(false);
  goTo_->hide();
  goTo_->installEventFilter(this);
  connect(goTo_, &QLineEdit::returnPressed, this, [this] { FinishGoTo(); });
  CurrentRecord_->installEventFilter(this);
  CurrentRecord_->setToolTip(QStringLiteral("Click to type a game number (Ctrl+G)"));
  CurrentRecord_->setCursor(Qt::IBeamCursor);
}

// Called from eventFilter before the base class. True swallows the event: Escape closes the editor
// and goes no further. The focus loss gives false, because the line edit must still handle it
// itself.
bool TForm1::BrowseEvent(QObject* watched, QEvent* event) {
  if (watched == CurrentRecord_ && event->type() == QEvent::MouseButtonPress) {
    StartGoTo();
    return true;
  }
  if (watched == goTo_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    goTo_->hide();
    return true;
  }
  if (watched == goTo_ && event->type() == QEvent::FocusOut) goTo_->hide();
  return false;
}

void TForm1::StepGames(std::int32_t step) {
  if (gameCount_ == 0) return;
  // Stops at the ends, where UpClick and DownClick wrap round. With 25 games, ten on from 20 gives
  // 25 and ten back from 3 gives 1. The return above keeps the clamp's upper bound from falling
  // below 1.
  ShowGame(std::clamp(currentGame_ + step, 1, gameCount_));
}

void TForm1::StartGoTo() {
  if (gameCount_ == 0) return;
  goTo_->setGeometry(CurrentRecord_->contentsRect());
  goTo_->setText(QString::number(currentGame_));
  goTo_->selectAll();
  goTo_->show();
  goTo_->setFocus();
}

bool TForm1::FinishGoTo() {
  bool number = false;
  // Read as 64 bits, so that a number such as 5000000000 is refused by the range check instead of
  // being cut down. Past that check n is at most gameCount_, and the cast to 32 bits below loses
  // nothing.
  const qlonglong n = goTo_->text().trimmed().toLongLong(&number);
  if (!number || n < 1 || n > gameCount_) {
    // Refused: the editor stays, and the bar says what it takes.
    ShowStatus(gameCount_ == 1 ? QStringLiteral("No game %1: the archive holds game 1 only.")
                                     .arg(goTo_->text().trimmed())
                               : QStringLiteral("No game %1: the archive holds games 1 to %2.")
                                     .arg(goTo_->text().trimmed())
                                     .arg(gameCount_));
    goTo_->selectAll();
    return false;
  }
  goTo_->hide();
  // Clears only the refusal shown above; any other status message stays.
  if (statusBar()->currentMessage().startsWith(QStringLiteral("No game")))
    statusBar()->clearMessage();
  ShowGame(static_cast<std::int32_t>(n));
  return true;
}

}  // namespace fragtally
