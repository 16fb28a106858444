// The main window's View menu: whether players' names draw their colour codes
// as colours, remembered between runs in the user's application settings.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include "main/form1.h"
#include "main/players_page.h"
#include "main/progress_page.h"
#include "platform/colour_label.h"
#include "platform/grid_view.h"
#include "platform/panel.h"
#include "platform/text.h"

namespace fragtally {
namespace {

const QString kShowNameColoursKey = QStringLiteral("View/ShowNameColours");

QSettings UserSettings() {
  return QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally"));
}

}  // namespace

void TForm1::BuildViewMenu() {
  nameColoursShown_ = UserSettings().value(kShowNameColoursKey, true).toBool();
  ViewMenu_ = menuBar()->addMenu(QStringLiteral("&View"));
  ViewMenu_->setObjectName(QStringLiteral("ViewMenu"));
  ShowNameColours_ = ViewMenu_->addAction(QStringLiteral("Show Name &Colours"));
  ShowNameColours_->setObjectName(QStringLiteral("ShowNameColours"));
  ShowNameColours_->setCheckable(true);
  ShowNameColours_->setChecked(nameColoursShown_);
  connect(ShowNameColours_, &QAction::toggled, this,
          [this](bool checked) { setNameColoursShown(checked); });
  ApplyNameColours();
}

void TForm1::setNameColoursShown(bool shown) {
  if (ShowNameColours_->isChecked() != shown)
    ShowNameColours_->setChecked(shown);  // toggles back here
  if (nameColoursShown_ == shown) return;
  nameColoursShown_ = shown;
  UserSettings().setValue(kShowNameColoursKey, shown);
  ApplyNameColours();
}

void TForm1::ApplyNameColours() {
  for (platform::GridView* view : gridViews_) {
    if (view != nullptr) view->setNameColoursShown(nameColoursShown_);
  }
  if (players_ != nullptr) players_->setNameColoursShown(nameColoursShown_);
  const qsizetype nameLength = platform::FromBytes(PlayerNameOf(Settings_)).size();
  const qsizetype shownLength = nameColoursShown_ ? nameLength : 0;
  // "Quake3Arena Stats for " + name, and name + "'s victims by weapon".
  if (TitleBar_ != nullptr) {
    TitleBar_->setColourCodedSpan(TitleBar_->caption().size() - nameLength, shownLength);
  }
  if (Panel9_ != nullptr) Panel9_->setColourCodedSpan(0, shownLength);
  if (progress_ != nullptr) progress_->setNameColoursShown(nameColoursShown_);
  // The server's name in the game's facts holds colour codes too.
  if (GameFacts_ != nullptr) GameFacts_->setNameColoursShown(nameColoursShown_);
}

}  // namespace fragtally
