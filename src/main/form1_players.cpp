// The main window's Players page, and making a player chosen there the
// configured one.

#include "main/command_guard.h"
#include "main/form1.h"
#include "main/players_page.h"
#include "main/window_text.h"
#include "platform/message_box.h"
#include "platform/page_control.h"
#include "platform/text.h"

namespace fragtally {

// Adds the page that lists players and lets one of them become the configured player. A choice on
// the page arrives as a signal and goes to PlayerChosen, which asks, saves the settings and only
// then updates the window. RefreshPlayers passes on the colour setting and reloads the page
// through a reader opener.
void TForm1::BuildPlayersPage() {
  players_ = new PlayersPage;
  PageControl1_->addTab(players_, QStringLiteral("Players"));
  connect(players_, &PlayersPage::playerChosen, this,
          [this](const std::string& name, bool merged) { PlayerChosen(name, merged); });
}

void TForm1::RefreshPlayers() {
  players_->setNameColoursShown(nameColoursShown_);
  players_->Refresh(ReaderOpener());
}

void TForm1::PlayerChosen(const std::string& name, bool merged) {
  RunGuarded(this, [this, &name, merged] {
    // Choosing the current player changes nothing, and without the setup dialog there is no
    // settings file object to save through.
    if (name == PlayerNameOf(Settings_) || setupDialog_ == nullptr) return;
    const QString shown = platform::FromBytes(name);
    // The window's own figures are those of one exact name.
    const QString mergedNote =
        merged ? QStringLiteral("\nYour statistics count the games played as %1 only, not "
                                "those under the player's other names.")
                     .arg(shown)
               : QString();
    if (!platform::AskQuestion(this, Caption(),
                               QStringLiteral("Show the statistics of %1 as your own?\n"
                                              "%1 becomes the player name in the settings.")
                                       .arg(shown) +
                                   mergedNote)) {
      return;
    }
    // The change is made on a copy, so a failed save leaves Settings_ and the window with the old
    // name.
    Settings chosen = Settings_;
    SetPlayerName(chosen, name);
    if (const Status saved = setupDialog_->File().SaveSettings(chosen); !saved.ok()) {
      Warn(QStringLiteral("The settings could not be saved: ") + SystemText(saved.ToString()));
      return;
    }
    Settings_ = chosen;
    PlayerNameChanged();
  });
}

}  // namespace fragtally
