// The main window's fourth page, Progress, and showing a game chosen on it
// as browsing would.

#include "main/command_guard.h"
#include "main/form1.h"
#include "main/progress_page.h"
#include "platform/page_control.h"

namespace fragtally {

void TForm1::BuildProgressPage() {
  progress_ = new ProgressPage;
  PageControl1_->addTab(progress_, QStringLiteral("Progress"));
  connect(progress_, &ProgressPage::gameChosen, this, [this](int n) { ShowGame(n); });
}

void TForm1::RefreshProgress() {
  progress_->Refresh(ReaderOpener(), std::string(PlayerNameOf(Settings_)));
  RefreshPlayers();
}

void TForm1::ShowGame(std::int32_t n) {
  RunGuarded(this, [this, n] {
    if (n < 1 || n > gameCount_) return;
    SetCounter(n, gameCount_);
    ShowGameRecord();
  });
}

}  // namespace fragtally
