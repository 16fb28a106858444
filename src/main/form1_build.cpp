// The main window's controls: the three pages of grids, the bottom bar and
// the File menu, built in code at creation, and the page layout rule that
// sizes them whenever the window changes size. The Progress and Players
// pages are built in form1_progress.cpp and form1_players.cpp, the View menu
// in form1_view.cpp.

#include "main/form1.h"

#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <utility>

#include "main/grid_model.h"
#include "platform/colour_label.h"
#include "platform/decimal_separator.h"
#include "platform/grid_view.h"
#include "platform/page_control.h"
#include "platform/panel.h"
#include "platform/speed_button.h"
#include "platform/window_font.h"

namespace fragtally {

using platform::Bevel;
using platform::Panel;

namespace {

const QColor kMaroon(128, 0, 0);
const QColor kNavy(0, 0, 128);
constexpr int kStripHeight = 17;
constexpr int kSpacerHeight = 8;
// Also the height of the two browse buttons, which are placed with a fixed geometry and do not
// follow a change here.
constexpr int kBottomBarHeight = 25;
// A held browse button steps after this delay, then at this interval.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 60;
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

}  // namespace

QString TForm1::Caption() { return QStringLiteral("fragtally"); }

// Members are initialised in the order the class declares them, so grids_ exists before views_
// takes it. WindowViewSources only builds closures over this window; no store is opened until one
// of them is called. The controls are built before the first resize, since a resized client area
// leads to FormResize, which uses the page control and the panels.
TForm1::TForm1(QStringList arguments, QWidget* parent)
    : QMainWindow(parent),
      arguments_(std::move(arguments)),
      views_(grids_, WindowViewSources(), platform::UserDecimalSeparator()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Caption());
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
  // takeCentralWidget gives the widget up without deleting it, so this delete decides the moment:
  // the controls under it go while grids_ and views_ are still alive.
  delete takeCentralWidget();
}

// The order matters: the grid views are made first because the three page builders take them from
// gridViews_, and the sheets must exist before anything is stacked on them. The panels below the
// pages get no position here; ApplyPageLayout places them.
void TForm1::BuildWindow() {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("ClientArea"));
  setCentralWidget(client_);
  client_->installEventFilter(this);

  PageControl1_ = new platform::PageControl(QStringLiteral("PageControl1"), client_);
  TabSheet1_ =
      PageControl1_->AddSheet(QStringLiteral("TabSheet1"), QStringLiteral("Individual Stats"));
  TabSheet2_ = PageControl1_->AddSheet(QStringLiteral("TabSheet2"),
                                       QStringLiteral("Game Stats (Kills/Caps/Suicides)"));
  TabSheet3_ = PageControl1_->AddSheet(QStringLiteral("TabSheet3"),
                                       QStringLiteral("Game Stats (Killers/Victims)"));
  for (const GridId id : kAllGrids) {
    auto* view = MakeGridView(grids_.Grid(id), id);
    view->setObjectName(
        QString::fromLatin1(GridName(id).data(), static_cast<qsizetype>(GridName(id).size())));
    // The names of the game shown carry their players' teams.
    if (auto* model = qobject_cast<StringGridModel*>(view->gridModel())) {
      // The team is looked up through views_ at each call, not stored in the model. A new game can
      // therefore change a cell's team while its text stays the same, which is why ShowGameRecord
      // calls TeamsChanged. The id is captured by value, as the loop variable is gone by the time
      // the closure runs.
      model->SetCellTeam([this, id](int col, int row) { return views_.TeamOfCell(id, col, row); });
    }
    // The grid's enum value is its index here, and every later lookup makes the same cast.
    gridViews_[static_cast<std::size_t>(id)] = view;
  }
  BuildPage1();
  BuildPage2();
  BuildPage3();
  BuildProgressPage();
  BuildPlayersPage();
  PageControl1_->setCurrentWidget(TabSheet1_);

  Panel3_ = new Panel(QStringLiteral("Panel3"), Bevel::kNone, client_);
  BuildBottomBar();
  BuildMenu();
  BuildViewMenu();
}

// The controls stack from the top in the order they are added: the lifetime figures, then those of
// the game shown. The heights are fixed and add up to 17 + 17 + 88 + 95 + 17 + 88 + 94 = 416
// pixels; ApplyPageLayout resizes grids on the second and third pages only. TitleBar_ stays empty
// until ShowPlayerCaptions puts the player's name in it.
QWidget* TForm1::BuildPage1() {
  auto view = [this](GridId id) { return gridViews_[static_cast<std::size_t>(id)]; };
  TitleBar_ = Strip(QStringLiteral("TitleBar"), QString(), kNavy);
  TabSheet1_->AddTop(TitleBar_, kStripHeight);
  TabSheet1_->AddTop(Strip(QStringLiteral("Panel6"), QStringLiteral("Lifetime")), kStripHeight);
  TabSheet1_->AddTop(view(GridId::kKillGrid), 88);
  TabSheet1_->AddTop(view(GridId::kSuicideGrid), 95);
  // Kept as a member because ShowGameRecord adds ": not in this game" to its caption and takes it
  // off again.
  Panel4_ = Strip(QStringLiteral("Panel4"), QStringLiteral("Current Game"));
  TabSheet1_->AddTop(Panel4_, kStripHeight);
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
  // Placed by hand inside the strip instead of being stacked: from y 1, 15 pixels high, it leaves
  // one pixel free above and below in the 17-pixel strip, so the lowered bevel stays visible.
  killers->setGeometry(1, 1, 109, 15);
  TabSheet3_->AddTop(victims, kStripHeight);
  TabSheet3_->AddTop(gridViews_[static_cast<std::size_t>(GridId::kVictimGrid)], kStartGridHeight);
  // This caption lasts only until ShowPlayerCaptions replaces it with one that names the player.
  Panel9_ = Strip(QStringLiteral("Panel9"), QStringLiteral("Victims by Weapon"));
  TabSheet3_->AddTop(Panel9_, kStripHeight);
  TabSheet3_->AddTop(gridViews_[static_cast<std::size_t>(GridId::kWeaponGrid)], kStartGridHeight);
  return TabSheet3_;
}

// The parts are added from left to right with fixed widths, 100 + 85 + 49 + 25 + 49 = 308 pixels,
// and the game's facts take what remains: 418 pixels of a bar 726 wide. The counter must be built
// before BuildGameKeys, which puts the number editor into it.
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
    // Measured again, since the first step may be enough. A caption still wider than 100 pixels
    // gets the Condensed cut, which is the last step and is not measured.
    if (QFontMetrics(narrow).horizontalAdvance(Label1_->text()) > 100) {
      narrow.setStretch(QFont::Condensed);
    }
    Label1_->setFont(narrow);
  }

  Panel10_ = new Panel(QStringLiteral("Panel10"), Bevel::kNone);
  Panel2_->AddLeft(Panel10_, 85);
  Up_ = new platform::SpeedButton(
      QStringLiteral("Up"), platform::TriangleGlyph(platform::TriangleDirection::kLeft), Panel10_);
  Up_->setGeometry(8, 0, 33, 25);
  Up_->setToolTip(QStringLiteral("Older game"));
  Down_ = new platform::SpeedButton(QStringLiteral("Down"),
                                    platform::TriangleGlyph(platform::TriangleDirection::kRight),
                                    Panel10_);
  // Up_ covers x 8 to 40 and this button starts at 40, so the two share one pixel column and their
  // borders do not stand side by side.
  Down_->setGeometry(40, 0, 33, 25);
  Down_->setToolTip(QStringLiteral("Newer game"));
  // Held down, the arrows go on stepping.
  for (platform::SpeedButton* button : {Up_, Down_}) {
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(kRepeatDelayMs);
    button->setAutoRepeatInterval(kRepeatIntervalMs);
  }
  // A button that repeats emits clicked at every repeat, so holding it needs no code of its own.
  // Held for one second, it steps after 400 ms and then every 60 ms, about ten more times. UpClick
  // and DownClick wrap round, so a held arrow runs on past the first or the newest game.
  connect(Up_, &QToolButton::clicked, this, [this] { UpClick(); });
  connect(Down_, &QToolButton::clicked, this, [this] { DownClick(); });

  // The counter shows 0 / 0 until start-up calls SetCounter with the archive's count.
  CurrentRecord_ = CounterPanel(QStringLiteral("CurrentRecord"), QStringLiteral("0"));
  Panel2_->AddLeft(CurrentRecord_, 49);
  Panel5_ = CounterPanel(QStringLiteral("Panel5"), QStringLiteral("/"));
  Panel2_->AddLeft(Panel5_, 25);
  TotalRecords_ = CounterPanel(QStringLiteral("TotalRecords"), QStringLiteral("0"));
  Panel2_->AddLeft(TotalRecords_, 49);
  // The facts of the game the counter shows, beside it on every page.
  GameFacts_ = new platform::ColourLabel;
  GameFacts_->setObjectName(QStringLiteral("GameFacts"));
  GameFacts_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  GameFacts_->setContentsMargins(8, 0, 4, 0);
  GameFacts_->setPalette(black);
  Panel2_->AddRest(GameFacts_);
  BuildGameKeys();
}

// The letters after the ampersands (P, S, W, R, O, X) are all different, so each opens its command
// at once from the open menu; a new entry needs a letter not yet taken. The lambdas drop the
// checked flag that triggered passes.
void TForm1::BuildMenu() {
  FileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
  FileMenu_->setObjectName(QStringLiteral("FileMenu"));
  RunParse_ = FileMenu_->addAction(QStringLiteral("&Parse Log"));
  RunParse_->setObjectName(QStringLiteral("RunParse"));
  RunParseServer_ = FileMenu_->addAction(QStringLiteral("Parse &Server Log…"));
  RunParseServer_->setObjectName(QStringLiteral("RunParseServer"));
  connect(RunParseServer_, &QAction::triggered, this, [this] { RunParseServerClick(); });
  ExportWebReport_ = FileMenu_->addAction(QStringLiteral("Export &Web Report…"));
  ExportWebReport_->setObjectName(QStringLiteral("ExportWebReport"));
  connect(ExportWebReport_, &QAction::triggered, this, [this] { ExportWebReportClick(); });
  RepairArchive_ = FileMenu_->addAction(QStringLiteral("&Repair Archive…"));
  RepairArchive_->setObjectName(QStringLiteral("RepairArchive"));
  connect(RepairArchive_, &QAction::triggered, this, [this] { RepairArchiveClick(); });
  DoOptions_ = FileMenu_->addAction(QStringLiteral("&Options"));
  DoOptions_->setObjectName(QStringLiteral("DoOptions"));
  CloseProg_ = FileMenu_->addAction(QStringLiteral("E&xit"));
  CloseProg_->setObjectName(QStringLiteral("CloseProg"));
  connect(RunParse_, &QAction::triggered, this, [this] { RunParseClick(); });
  connect(DoOptions_, &QAction::triggered, this, [this] { DoOptionsClick(); });
  connect(CloseProg_, &QAction::triggered, this, [this] { CloseProgClick(); });
}

// Needs no controls: the headings go into grids_, the data the grid views show.
void TForm1::FormCreate() { WriteHeadings(grids_); }

// Reached through eventFilter when client_ is resized, not from the window's own resize event, so
// the menu bar and status bar are already left out of the size.
void TForm1::FormResize() { ApplyPageLayout(PageControl1_->currentWidget()); }

// The sheet serves only to measure the height; the grids of both the second and the third page are
// sized from it, whichever page shows. FormActivate passes the first sheet, FormResize the current
// one.
void TForm1::ApplyPageLayout(const QWidget* sheet) {
  const int width = client_->width();
  const int clientHeight = client_->height();
  const int pageHeight = PageControlHeight(clientHeight);
  PageControl1_->setGeometry(0, 0, width, pageHeight);
  Panel3_->setGeometry(0, pageHeight, width, kSpacerHeight);
  // Measured up from the bottom edge, while the pages and the spacer are placed from the top: in a
  // client area 500 pixels high the bar starts at 475.
  Panel2_->setGeometry(0, clientHeight - kBottomBarHeight, width, kBottomBarHeight);

  // Read after the page control has its new height.
  const int gridHeight = LowerGridHeight(sheet->height());
  // Both grids of a page get the same height, so they share the space evenly. This replaces the
  // kStartGridHeight they were added with.
  TabSheet2_->SetControlHeight(gridViews_[static_cast<std::size_t>(GridId::kGameGrid)], gridHeight);
  TabSheet3_->SetControlHeight(gridViews_[static_cast<std::size_t>(GridId::kVictimGrid)],
                               gridHeight);
  TabSheet2_->SetControlHeight(gridViews_[static_cast<std::size_t>(GridId::kGameGridS)],
                               gridHeight);
  TabSheet3_->SetControlHeight(gridViews_[static_cast<std::size_t>(GridId::kWeaponGrid)],
                               gridHeight);
}

}  // namespace fragtally
