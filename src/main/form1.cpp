#include "main/form1.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <exception>
#include <utility>

#include "files/archive.h"
#include "files/start_directory.h"
#include "files/totals.h"
#include "views/figure_text.h"
#include "import/log_scan.h"
#include "platform/application.h"
#include "platform/decimal_separator.h"
#include "main/grid_model.h"
#include "platform/grid_view.h"
#include "platform/message_box.h"
#include "platform/page_control.h"
#include "platform/panel.h"
#include "platform/speed_button.h"
#include "platform/text.h"
#include "platform/window_font.h"

namespace fragtally {

using platform::Bevel;
using platform::FromBytes;
using platform::GridView;
using platform::Panel;
using platform::ToBytes;

namespace {

const QString kCaption = QStringLiteral("fragtally");
const QColor kMaroon(128, 0, 0);
const QColor kNavy(0, 0, 128);
constexpr int kStripHeight = 17;
constexpr int kSpacerHeight = 8;
constexpr int kBottomBarHeight = 25;
constexpr int kStartGridHeight = 150;  // until the page layout rule runs

// A caption strip: lowered bevel, centred caption, maroon unless told.
Panel* Strip(const QString& name, const QString& caption, const QColor& color = kMaroon) {
  auto* strip = new Panel(name, Bevel::kLowered);
  strip->setCaption(caption);
  strip->setCaptionColor(color);
  return strip;
}

// A borderless white panel of the record counter.
Panel* CounterPanel(const QString& name, const QString& caption) {
  auto* panel = new Panel(name, Bevel::kNone);
  panel->setBackground(Qt::white);
  panel->setCaption(caption);
  return panel;
}

// Shows the busy cursor while it lives.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

QString Details(const Status& status) {
  return status.message().empty() ? QString()
                                  : QStringLiteral("\n\n") +
                                        QString::fromLocal8Bit(status.message().c_str());
}

}  // namespace

QString ParseFailureText(const Status& status) {
  QString what;
  switch (status.code()) {
    case StatusCode::kLogNotReadable:
      what = QStringLiteral(
          "The log could not be read, so no game was stored and the log was left where it was.");
      break;
    case StatusCode::kArchiveNotWritable:
      what = QStringLiteral(
          "The games could not be stored, because the archive could not be written. No game was "
          "stored and the log was left where it was.");
      break;
    case StatusCode::kArchiveDamaged:
      what = QStringLiteral(
          "The games could not be stored, because the archive games.dat is damaged: it counts "
          "games it does not hold whole. No game was stored and the log was left where it was.");
      break;
    case StatusCode::kNoFreeRotatedName:
      what = QStringLiteral(
          "The log was not parsed: qconsole000.log to qconsole999.log all exist beside it, so it "
          "cannot be moved out of the way. No game was stored. Move the old logs elsewhere and "
          "parse again.");
      break;
    case StatusCode::kRenameRefused:
      what = QStringLiteral(
          "The log could not be renamed to its new name, so no game was stored and the log was "
          "left where it was.");
      break;
    default:
      what = QStringLiteral("The log was not parsed. No game was stored.");
      break;
  }
  return what + Details(status);
}

TForm1::TForm1(QStringList arguments, QWidget* parent)
    : QMainWindow(parent),
      arguments_(std::move(arguments)),
      views_(grids_, ArchiveViewSources(), platform::UserDecimalSeparator()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kCaption);
  setFont(platform::WindowFont());
  BuildWindow();
  FormCreate();
  resize(726, 543);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

TForm1::~TForm1() {
  // The grid views observe grids_, which dies before QWidget deletes children.
  client_->removeEventFilter(this);
  delete takeCentralWidget();
}

void TForm1::BuildWindow() {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("ClientArea"));
  setCentralWidget(client_);
  client_->installEventFilter(this);

  PageControl1_ = new platform::PageControl(QStringLiteral("PageControl1"), client_);
  TabSheet1_ = PageControl1_->AddSheet(QStringLiteral("TabSheet1"), QStringLiteral("Individual Stats"));
  TabSheet2_ = PageControl1_->AddSheet(QStringLiteral("TabSheet2"),
                                       QStringLiteral("Game Stats (Kills/Caps/Suicides)"));
  TabSheet3_ = PageControl1_->AddSheet(QStringLiteral("TabSheet3"),
                                       QStringLiteral("Game Stats (Killers/Victims)"));
  for (const GridId id : kAllGrids) {
    auto* view = MakeGridView(grids_.Grid(id), ShapeOf(id).selection);
    view->setObjectName(QString::fromLatin1(GridName(id).data(),
                                            static_cast<qsizetype>(GridName(id).size())));
    gridViews_[static_cast<std::size_t>(id)] = view;
  }
  BuildPage1();
  BuildPage2();
  BuildPage3();
  PageControl1_->setCurrentWidget(TabSheet1_);

  Panel3_ = new Panel(QStringLiteral("Panel3"), Bevel::kNone, client_);
  BuildBottomBar();
  BuildMenu();
}

QWidget* TForm1::BuildPage1() {
  auto view = [this](GridId id) { return gridViews_[static_cast<std::size_t>(id)]; };
  TitleBar_ = Strip(QStringLiteral("TitleBar"), QString(), kNavy);
  TabSheet1_->AddTop(TitleBar_, kStripHeight);
  TabSheet1_->AddTop(Strip(QStringLiteral("Panel6"), QStringLiteral("Lifetime")), kStripHeight);
  TabSheet1_->AddTop(view(GridId::kKillGrid), 88);
  TabSheet1_->AddTop(view(GridId::kSuicideGrid), 95);
  TabSheet1_->AddTop(Strip(QStringLiteral("Panel4"), QStringLiteral("Current Game")), kStripHeight);
  TabSheet1_->AddTop(view(GridId::kGameKillGrid), 88);
  TabSheet1_->AddTop(view(GridId::kGameSuicideGrid), 94);
  return TabSheet1_;
}

QWidget* TForm1::BuildPage2() {
  // The platform's panels draw an ampersand as it is.
  TabSheet2_->AddTop(Strip(QStringLiteral("Panel7"), QStringLiteral("Kills & Captures")),
                     kStripHeight);
  TabSheet2_->AddTop(gridViews_[static_cast<std::size_t>(GridId::kGameGrid)], kStartGridHeight);
  TabSheet2_->AddTop(Strip(QStringLiteral("Panel1"), QStringLiteral("Suicides")), kStripHeight);
  TabSheet2_->AddTop(gridViews_[static_cast<std::size_t>(GridId::kGameGridS)], kStartGridHeight);
  return TabSheet2_;
}

QWidget* TForm1::BuildPage3() {
  Panel* victims = Strip(QStringLiteral("Panel8"), QStringLiteral("Victims"));
  // "Killers" stands above VictimGrid's name column, "Victims" mid-strip.
  auto* killers = new Panel(QStringLiteral("Panel11"), Bevel::kNone, victims);
  killers->setCaption(QStringLiteral("Killers"));
  killers->setCaptionColor(kMaroon);
  killers->setGeometry(1, 1, 109, 15);
  TabSheet3_->AddTop(victims, kStripHeight);
  TabSheet3_->AddTop(gridViews_[static_cast<std::size_t>(GridId::kVictimGrid)], kStartGridHeight);
  Panel9_ = Strip(QStringLiteral("Panel9"), QStringLiteral("Victims by Weapon"));
  TabSheet3_->AddTop(Panel9_, kStripHeight);
  TabSheet3_->AddTop(gridViews_[static_cast<std::size_t>(GridId::kWeaponGrid)], kStartGridHeight);
  return TabSheet3_;
}

void TForm1::BuildBottomBar() {
  Panel2_ = new Panel(QStringLiteral("Panel2"), Bevel::kNone, client_);

  Label1_ = new QLabel;
  Label1_->setObjectName(QStringLiteral("Label1"));
  Label1_->setTextFormat(Qt::PlainText);
  Label1_->setText(QStringLiteral("Browse Database"));
  Label1_->setWordWrap(true);
  Label1_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette black = Label1_->palette();
  black.setColor(QPalette::WindowText, Qt::black);
  Label1_->setPalette(black);
  Panel2_->AddLeft(Label1_, 100);
  // A wider face than the window font was made for would wrap the caption
  // into two lines that the 25-pixel bar cuts off; a narrower cut of the same
  // face keeps it on one line.
  if (QFontMetrics(Label1_->font()).horizontalAdvance(Label1_->text()) > 100) {
    QFont narrow = Label1_->font();
    narrow.setStretch(QFont::SemiCondensed);
    if (QFontMetrics(narrow).horizontalAdvance(Label1_->text()) > 100) {
      narrow.setStretch(QFont::Condensed);
    }
    Label1_->setFont(narrow);
  }

  Panel10_ = new Panel(QStringLiteral("Panel10"), Bevel::kNone);
  Panel2_->AddLeft(Panel10_, 85);
  Up_ = new platform::SpeedButton(QStringLiteral("Up"),
                                  platform::TriangleGlyph(platform::TriangleDirection::kLeft),
                                  Panel10_);
  Up_->setGeometry(8, 0, 33, 25);
  Up_->setToolTip(QStringLiteral("Older game"));
  Down_ = new platform::SpeedButton(QStringLiteral("Down"),
                                    platform::TriangleGlyph(platform::TriangleDirection::kRight),
                                    Panel10_);
  Down_->setGeometry(40, 0, 33, 25);
  Down_->setToolTip(QStringLiteral("Newer game"));
  connect(Up_, &QToolButton::clicked, this, [this] { UpClick(); });
  connect(Down_, &QToolButton::clicked, this, [this] { DownClick(); });

  CurrentRecord_ = CounterPanel(QStringLiteral("CurrentRecord"), QStringLiteral("0"));
  Panel2_->AddLeft(CurrentRecord_, 49);
  Panel5_ = CounterPanel(QStringLiteral("Panel5"), QStringLiteral("/"));
  Panel2_->AddLeft(Panel5_, 25);
  TotalRecords_ = CounterPanel(QStringLiteral("TotalRecords"), QStringLiteral("0"));
  Panel2_->AddLeft(TotalRecords_, 49);
}

void TForm1::BuildMenu() {
  FileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
  FileMenu_->setObjectName(QStringLiteral("FileMenu"));
  RunParse_ = FileMenu_->addAction(QStringLiteral("&Parse Log"));
  RunParse_->setObjectName(QStringLiteral("RunParse"));
  DoOptions_ = FileMenu_->addAction(QStringLiteral("&Options"));
  DoOptions_->setObjectName(QStringLiteral("DoOptions"));
  CloseProg_ = FileMenu_->addAction(QStringLiteral("E&xit"));
  CloseProg_->setObjectName(QStringLiteral("CloseProg"));
  connect(RunParse_, &QAction::triggered, this, [this] { RunParseClick(); });
  connect(DoOptions_, &QAction::triggered, this, [this] { DoOptionsClick(); });
  connect(CloseProg_, &QAction::triggered, this, [this] { CloseProgClick(); });
}

void TForm1::FormCreate() { WriteHeadings(grids_); }

template <typename Command>
void TForm1::Guarded(Command&& command) {
  try {
    command();
  } catch (const std::exception& e) {
    platform::ShowException(this, e.what());
  } catch (...) {
    platform::ShowException(this, "Unknown error");
  }
}

void TForm1::Warn(const QString& text) {
  platform::ShowMessage(this, platform::MessageKind::kWarning, kCaption, text);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Start-up follows the first showing, once the window has its size.
  if (!activated_) {
    QTimer::singleShot(0, this, [this] { FormActivate(); });
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) {
    Guarded([this] { FormResize(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormResize() { ApplyPageLayout(PageControl1_->currentWidget()); }

void TForm1::ApplyPageLayout(const QWidget* sheet) {
  const int width = client_->width();
  const int clientHeight = client_->height();
  const int pageHeight = PageControlHeight(clientHeight);
  PageControl1_->setGeometry(0, 0, width, pageHeight);
  Panel3_->setGeometry(0, pageHeight, width, kSpacerHeight);
  Panel2_->setGeometry(0, clientHeight - kBottomBarHeight, width, kBottomBarHeight);

  // Read after the page control has its new height.
  const int gridHeight = LowerGridHeight(sheet->height());
  TabSheet2_->SetControlHeight(gridViews_[static_cast<std::size_t>(GridId::kGameGrid)], gridHeight);
  TabSheet3_->SetControlHeight(gridViews_[static_cast<std::size_t>(GridId::kVictimGrid)],
                               gridHeight);
  TabSheet2_->SetControlHeight(gridViews_[static_cast<std::size_t>(GridId::kGameGridS)],
                               gridHeight);
  TabSheet3_->SetControlHeight(gridViews_[static_cast<std::size_t>(GridId::kWeaponGrid)],
                               gridHeight);
}

void TForm1::FormActivate() {
  if (activated_) return;
  activated_ = true;
  Guarded([this] {
    ApplyPageLayout(TabSheet1_);
    SaveStartDirectory();
    const std::int32_t games = GameCount();
    SetCounter(games, games);

    if (setupDialog_ == nullptr) throw std::logic_error("the setup dialog is missing");
    const Result<bool> exists = setupDialog_->File().SettingsExist(Settings_, StartDirectory());
    if (!exists.ok()) {
      // The run goes on with the defaults; the user learns why they show.
      Warn(QStringLiteral("The settings file could not be read or written; the defaults are used.") +
           Details(exists.status()));
      Settings_ = Settings{};
      (void)SetLogDirectory(Settings_, StartDirectory());
      SetPlayerName(Settings_, kDefaultPlayerName);
    } else if (!*exists) {
      DoOptionsClick();
      return;
    } else if (const Status loaded = setupDialog_->File().LoadSettings(Settings_, StartDirectory());
               !loaded.ok()) {
      Warn(QStringLiteral("The settings file could not be read.") + Details(loaded));
    }
    ShowPlayerCaptions();
    ShowGameRecord();

    if (arguments_.size() == 1 &&
        arguments_.front().compare(QStringLiteral("-parse"), Qt::CaseInsensitive) == 0) {
      RunParseClick();
    }
  });
}

void TForm1::ShowPlayerCaptions() {
  const QString name = FromBytes(PlayerNameOf(Settings_));
  TitleBar_->setCaption(QStringLiteral("Quake3Arena Stats for ") + name);
  Panel9_->setCaption(name + QStringLiteral("'s victims by weapon"));
}

void TForm1::SetCounter(int current, int total) {
  CurrentRecord_->setCaption(QString::number(current));
  TotalRecords_->setCaption(QString::number(total));
}

void TForm1::ShowGameRecord() {
  views_.ShowGameRecord(ToBytes(CurrentRecord_->caption()), PlayerNameOf(Settings_));
}

void TForm1::ShowPlayerSummary() { views_.ShowPlayerSummary(PlayerNameOf(Settings_)); }

void TForm1::RunParseClick() {
  Guarded([this] {
    Status parsed;
    {
      BusyCursor busy;
      parsed = ParseLogDirectory(LogDirectoryOf(Settings_));
    }
    if (parsed.code() == StatusCode::kNoLogFile) {
      Warn(QStringLiteral("No log file"));
      return;
    }
    if (!parsed.ok()) {
      Warn(ParseFailureText(parsed));
      return;
    }
    Status rebuilt;
    {
      BusyCursor busy;
      rebuilt = RebuildTotals(PlayerNameOf(Settings_));
      const std::int32_t games = GameCount();
      SetCounter(games, games);
      ShowGameRecord();
    }
    if (!rebuilt.ok()) {
      Warn(QStringLiteral("The games were stored, but the lifetime totals could not be rebuilt.") +
           Details(rebuilt));
    }
  });
}

void TForm1::DoOptionsClick() {
  Guarded([this] {
    if (setupDialog_ == nullptr) throw std::logic_error("the setup dialog is missing");
    if (!setupDialog_->Execute()) return;
    const std::string oldName(PlayerNameOf(Settings_));
    if (const Status loaded = setupDialog_->File().LoadSettings(Settings_, StartDirectory());
        !loaded.ok()) {
      Warn(QStringLiteral("The settings file could not be read.") + Details(loaded));
      return;
    }
    if (PlayerNameOf(Settings_) == oldName) return;

    // Panel9 and WeaponGrid follow the new name too, so that every page
    // shows the same player.
    ShowPlayerCaptions();
    if (const Status restored = RestoreStartDirectory(); !restored.ok()) {
      Warn(QStringLiteral("The start directory could not be made current again, so the lifetime "
                          "totals were not rebuilt.") +
           Details(restored));
      return;
    }
    Status rebuilt;
    {
      BusyCursor busy;
      rebuilt = RebuildTotals(PlayerNameOf(Settings_));
      ShowGameRecord();  // refreshes the player summary as well
    }
    if (!rebuilt.ok()) {
      Warn(QStringLiteral("The lifetime totals could not be rebuilt for the new name.") +
           Details(rebuilt));
    }
  });
}

void TForm1::CloseProgClick() { close(); }

void TForm1::UpClick() {
  Guarded([this] {
    if (TotalRecords_->caption() == QStringLiteral("0")) return;
    const std::int32_t total = TextToInt(ToBytes(TotalRecords_->caption()));
    std::int32_t n = TextToInt(ToBytes(CurrentRecord_->caption())) - 1;
    if (n < 1) n = total;
    CurrentRecord_->setCaption(QString::number(n));
    ShowGameRecord();
  });
}

void TForm1::DownClick() {
  Guarded([this] {
    if (TotalRecords_->caption() == QStringLiteral("0")) return;
    const std::int32_t total = TextToInt(ToBytes(TotalRecords_->caption()));
    std::int32_t n = TextToInt(ToBytes(CurrentRecord_->caption())) + 1;
    if (n > total) n = 1;
    CurrentRecord_->setCaption(QString::number(n));
    ShowGameRecord();
  });
}

}  // namespace fragtally
