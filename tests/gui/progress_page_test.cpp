// The window's Progress page offscreen: what it shows after a parse, choosing
// a game on its chart, following a new player name, the opponents table, the
// chart pictures, and the File menu's Parse Server Log.

#include "main/progress_page.h"

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QAbstractBarSeries>
#include <QHeaderView>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main/form1.h"
#include "main/games_chart.h"
#include "main/setup_form_dialog.h"
#include "platform/decimal_separator.h"
#include "platform/colour_label.h"
#include "platform/colour_text.h"
#include "platform/grid_view.h"
#include "platform/message_box.h"
#include "platform/page_control.h"
#include "platform/panel.h"
#include "settings/settings.h"
#include "setup/setup_form.h"
#include "gui/window_fixture.h"
#include "support/temp_dir.h"
#include "views/view_test_support.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using platform::MessageRecord;
using platform::Panel;
using testing::DialogDriver;
using testing::kTwoGamesLog;
using testing::ScopedTempDir;
using testing::TypeNameAndOk;
using testing::WriteSettings;

// A server's games.log of one game: Ann falls, Bob rails Ann.
constexpr const char* kServerLog = "  0:00 InitGame: \\sv_hostname\\test\\mapname\\q3dm17\n"
                                   "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\0\\model\\sarge\n"
                                   "  0:02 ClientUserinfoChanged: 1 n\\Bob\\t\\0\\model\\sarge\n"
                                   "  0:30 Kill: 1022 0 19: <world> killed Ann by MOD_FALLING\n"
                                   "  0:40 Kill: 1 0 10: Bob killed Ann by MOD_RAILGUN\n"
                                   "  1:00 ShutdownGame:\n"
                                   "  1:00 ------------------------------------\n";

// ^1Xa^7ero rails ^3Sun twice; ^3Sun rails ^1Xa^7ero once.
constexpr const char* kColourLog = "----- finished R_Init -----\n"
                                   "^3Sun^7 was railed by ^1Xa^7ero^7\n"
                                   "^3Sun^7 was railed by ^1Xa^7ero^7\n"
                                   "^1Xa^7ero^7 was railed by ^3Sun^7\n";

// 1,000 games of Bob and Ann: in game n Bob kills Ann 1 + n % 4 times and
// Ann kills Bob n % 3 times.
std::string ThousandGames() {
  std::string log;
  for (int n = 1; n <= 1000; ++n) {
    log += "----- finished R_Init -----\n";
    for (int k = 0; k < 1 + n % 4; ++k) log += "Ann^7 was railed by Bob^7\n";
    for (int d = 0; d < n % 3; ++d) log += "Bob^7 was railed by Ann^7\n";
  }
  return log;
}

// How many pixels of image are exactly colour.
int PixelsOf(const QImage& image, const QColor& colour) {
  int found = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == colour) ++found;
    }
  }
  return found;
}

// One run of the program in the test's start directory, with what the
// Progress page shows.
class Run : public testing::WindowRun {
 public:
  // Shows the window and waits until start-up and the page's first filling ran.
  void Start() {
    WindowRun::Start();
    WaitForPage();
  }
  void WaitForPage() { QTRY_VERIFY_WITH_TIMEOUT(!Page()->busy(), 20000); }
  // Starts with player configured, then parses the two-game log and waits
  // for the page.
  void StartOnTwoGames(const char* player) {
    WriteSettings(std::filesystem::current_path().string(), player);
    testing::WriteFileBytes("qconsole.log", kTwoGamesLog);
    Start();
    Trigger("RunParse");
    WaitForPage();
  }

  ProgressPage* Page() { return Find<ProgressPage>("ProgressPage"); }
  QString Text(const char* label) { return Find<QLabel>(label)->text(); }
  QChart* GamesChart() { return Find<QChartView>("GamesChartView")->chart(); }
  QLineSeries* Series(int i) { return qobject_cast<QLineSeries*>(GamesChart()->series().at(i)); }
  QTableView* Opponents() { return Find<QTableView>("OpponentsTable"); }
  QStringList OpponentColumn(int column) {
    QStringList cells;
    QAbstractItemModel* model = Opponents()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      cells << model->index(row, column).data().toString();
    }
    return cells;
  }
};

QString Decimal(const char* text) {
  QString s = QString::fromLatin1(text);
  s.replace(QLatin1Char('.'), QLatin1Char(platform::UserDecimalSeparator()));
  return s;
}

class ProgressPageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
    boxes_ = std::make_unique<testing::Boxes>();
    dir_ = std::make_unique<ScopedTempDir>();
    QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally")).clear();
  }
  void cleanup() {
    // A test answers the questions it expects itself; one that reaches the
    // recorder fails it.
    const bool asked = !boxes_->questions.empty();
    boxes_.reset();
    dir_.reset();
    QVERIFY2(!asked, "the window asked a question");
  }

  void emptyArchiveShowsNoFigures() {
    WriteSettings(dir_->path().string(), "Bob");
    Run run;
    run.Start();
    QCOMPARE(run.Text("ProfileGames"), QStringLiteral("Games: 0"));
    QCOMPARE(run.Text("ProfileKd"), QStringLiteral("K/D: –"));
    QCOMPARE(run.Text("ProfileNemesis"), QStringLiteral("Nemesis: –"));
    QCOMPARE(run.Series(0)->count(), 0);
    QCOMPARE(run.Opponents()->model()->rowCount(), 0);
    QVERIFY(boxes_->messages.empty());
  }

  void afterAParseShowsThePlayersFigures() {
    WriteSettings(dir_->path().string(), "Bob");
    Run run;
    run.Start();
    testing::WriteFileBytes("qconsole.log", kTwoGamesLog);
    run.Find<QAction>("RunParse")->trigger();
    run.WaitForPage();
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));

    QCOMPARE(run.Text("ProfileGames"), QStringLiteral("Games: 2"));
    QCOMPARE(run.Text("ProfileKills"), QStringLiteral("Kills: 4"));
    QCOMPARE(run.Text("ProfileDeaths"), QStringLiteral("Deaths: 2"));
    QCOMPARE(run.Text("ProfileSuicides"), QStringLiteral("Suicides: 0"));
    QCOMPARE(run.Text("ProfileCaptures"), QStringLiteral("Captures: 0"));
    QCOMPARE(run.Text("ProfileKd"), QStringLiteral("K/D: ") + Decimal("2.00"));
    QCOMPARE(run.Text("ProfileWeapon"), QStringLiteral("Favourite weapon: Railgun (3 kills)"));
    QCOMPARE(run.Text("ProfileBestGame"), QStringLiteral("Best game: game 1 (2 kills)"));
    QCOMPARE(run.Text("ProfileNemesis"), QStringLiteral("Nemesis: Ann (2 deaths)"));
    QCOMPARE(run.Text("ProfileVictim"), QStringLiteral("Favourite victim: Ann (3 kills)"));

    // Kills, deaths, and the moving K/D (defined from the first game on).
    QCOMPARE(run.GamesChart()->series().size(), 3);
    QCOMPARE(run.Series(0)->name(), QStringLiteral("Kills"));
    QCOMPARE(run.Series(0)->points(), (QList<QPointF>{{1, 2}, {2, 2}}));
    QCOMPARE(run.Series(1)->points(), (QList<QPointF>{{1, 1}, {2, 1}}));
    QCOMPARE(run.Series(2)->points(), (QList<QPointF>{{1, 2}, {2, 2}}));
    QVERIFY(run.Series(2)->name().contains(QStringLiteral("last 10 games")));

    QCOMPARE(run.OpponentColumn(0), (QStringList{"Ann", "Cid"}));
    QCOMPARE(run.OpponentColumn(1), (QStringList{"2", "1"}));
    QCOMPARE(run.OpponentColumn(2), (QStringList{"3", "1"}));
    QCOMPARE(run.OpponentColumn(3), (QStringList{"2", "0"}));

    QCOMPARE(run.Page()->GameTipAt(1.2),
             QStringLiteral("Game 1\nKills: 2\nDeaths: 1\nSuicides: 0\nCaptures: 0\nK/D: ") +
                 Decimal("2.00"));
  }

  void clickingAPointShowsThatGame() {
    Run run;
    run.StartOnTwoGames("Bob");
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));
    auto* gameGrid = run.Find<platform::GridView>("GameGrid");
    QCOMPARE(gameGrid->CellText(0, 3), QString());  // game 2: Ann and Bob
    emit run.Series(1)->clicked(QPointF(1.3, 1));   // on the deaths line, nearest game 1
    QCOMPARE(run.Counter(), QStringLiteral("1/2"));
    QCOMPARE(run.form().currentGame(), 1);
    // The other pages show game 1, and browsing goes on from there.
    QCOMPARE(gameGrid->CellText(0, 3), QStringLiteral("Cid"));
    run.form().DownClick();
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));
    emit run.Series(0)->clicked(QPointF(0.2, 2));  // left of every game: the first
    QCOMPARE(run.Counter(), QStringLiteral("1/2"));
  }

  void aNewNameRenewsThePage() {
    Run run;
    run.StartOnTwoGames("Bob");
    QCOMPARE(run.Text("ProfileKills"), QStringLiteral("Kills: 4"));
    {
      DialogDriver driver(TypeNameAndOk(QStringLiteral("Ann")));
      run.Find<QAction>("DoOptions")->trigger();
      QCOMPARE(driver.shown(), 1);
    }
    run.WaitForPage();
    QCOMPARE(run.Text("ProfileKills"), QStringLiteral("Kills: 2"));
    QCOMPARE(run.Text("ProfileDeaths"), QStringLiteral("Deaths: 3"));
    QCOMPARE(run.Text("ProfileKd"), QStringLiteral("K/D: ") + Decimal("0.67"));
    QCOMPARE(run.Text("ProfileNemesis"), QStringLiteral("Nemesis: Bob (3 deaths)"));
    QCOMPARE(run.OpponentColumn(0), (QStringList{"Bob", "Cid"}));
  }

  void opponentsSortFilterAndChartTheirGames() {
    Run run;
    run.StartOnTwoGames("Bob");
    QTableView* table = run.Opponents();

    table->sortByColumn(2, Qt::AscendingOrder);  // Kills
    QCOMPARE(run.OpponentColumn(0), (QStringList{"Cid", "Ann"}));
    table->sortByColumn(0, Qt::DescendingOrder);  // Name
    QCOMPARE(run.OpponentColumn(0), (QStringList{"Cid", "Ann"}));
    table->sortByColumn(3, Qt::DescendingOrder);  // Deaths
    QCOMPARE(run.OpponentColumn(0), (QStringList{"Ann", "Cid"}));

    auto* filter = run.Find<QLineEdit>("OpponentFilter");
    filter->setText(QStringLiteral("ci"));
    QCOMPARE(run.OpponentColumn(0), (QStringList{"Cid"}));

    emit table->doubleClicked(table->model()->index(0, 0));
    QCOMPARE(run.Series(0)->points(), (QList<QPointF>{{1, 2}}));
    QVERIFY(run.GamesChart()->title().contains(QStringLiteral("Cid")));

    run.Find<QPushButton>("ShowAll")->click();
    QCOMPARE(run.Series(0)->count(), 2);
    QCOMPARE(run.OpponentColumn(0), (QStringList{"Ann", "Cid"}));

    // Clearing the filter brings every game back too.
    emit table->doubleClicked(table->model()->index(1, 0));
    QCOMPARE(run.Series(0)->count(), 1);
    filter->setText(QStringLiteral("x"));
    filter->clear();
    QCOMPARE(run.Series(0)->count(), 2);
  }

  void saveChartAsPng() {
    Run run;
    run.StartOnTwoGames("Bob");
    const QString path = QString::fromStdString((dir_->path() / "chart.png").string());
    run.Page()->SetSavePathChooser([path](QWidget*) { return path; });
    QList<QAction*> actions = run.Find<QChartView>("GamesChartView")->actions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions[0]->text(), QStringLiteral("Save Chart as PNG…"));
    actions[0]->trigger();
    QImage saved(path);
    QVERIFY(!saved.isNull());
    QCOMPARE(saved.size(), run.Find<QChartView>("GamesChartView")->grab().size());

    // Cancelled: nothing written. Unwritable: the user is told.
    run.Page()->SetSavePathChooser([](QWidget*) { return QString(); });
    QVERIFY(!run.Page()->SaveChart(run.Find<QChartView>("WeaponsChartView")));
    run.Page()->SetSavePathChooser([](QWidget*) { return QStringLiteral("/nonexistent/x.png"); });
    QVERIFY(!run.Page()->SaveChart(run.Find<QChartView>("WeaponsChartView")));
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QVERIFY(boxes_->messages[0].text.contains(QStringLiteral("/nonexistent/x.png")));
  }

  // The first click on a count of the opponents sorts it largest first.
  void opponentsCountsSortLargestFirst() {
    Run run;
    run.StartOnTwoGames("Bob");
    run.Find<platform::PageControl>("PageControl1")->setCurrentWidget(run.Page());
    QTableView* table = run.Opponents();
    QHeaderView* header = table->horizontalHeader();
    const auto click = [&](int column) {
      const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
      QCOMPARE(header->sortIndicatorSection(), column);
    };
    for (const int column : {1, 2, 3}) {  // Games, Kills, Deaths
      click(column);
      QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    }
    click(2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(run.OpponentColumn(0), (QStringList{"Ann", "Cid"}));
    click(2);  // the second click on the same heading turns the order
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(run.OpponentColumn(0), (QStringList{"Cid", "Ann"}));
    click(0);  // names from A
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
  }

  // Lifetime kills by weapon: a bar per weapon named on its axis and
  // labelled with its count, on whole-number ticks; 0 to 5 with no kill.
  void weaponsChartNamesItsBarsAndCountsWholeKills() {
    WriteSettings(dir_->path().string(), "Bob");
    Run run;
    run.Start();
    const auto check = [&](double top, const QString& railgunKills) {
      QChart* chart = run.Find<QChartView>("WeaponsChartView")->chart();
      auto* kills = chart->findChild<QValueAxis*>(QStringLiteral("KillsAxis"));
      auto* weapons = chart->findChild<QBarCategoryAxis*>(QStringLiteral("WeaponsAxis"));
      QVERIFY(kills != nullptr && weapons != nullptr);
      QCOMPARE(kills->min(), 0.0);
      QCOMPARE(kills->max(), top);
      QCOMPARE(kills->tickType(), QValueAxis::TicksDynamic);
      QCOMPARE(kills->tickInterval(), 1.0);
      QCOMPARE(kills->labelFormat(), QStringLiteral("%d"));
      QCOMPARE(weapons->categories().last(), QStringLiteral("Grapple"));  // at the top
      const int railgun =
          static_cast<int>(weapons->categories().indexOf(QStringLiteral("Railgun")));
      QVERIFY(railgun >= 0);
      auto* series = qobject_cast<QAbstractBarSeries*>(chart->series().at(0));
      QVERIFY(series->isLabelsVisible());
      QCOMPARE(series->barSets().size(), 1);
      QCOMPARE(QString::number(series->barSets().at(0)->at(railgun)), railgunKills);
    };
    check(5, QStringLiteral("0"));
    testing::WriteFileBytes("qconsole.log", kTwoGamesLog);
    run.Find<QAction>("RunParse")->trigger();
    run.WaitForPage();
    check(4, QStringLiteral("3"));  // a step beyond the longest bar, for its count
  }

  void parseServerLogFromTheMenu() {
    WriteSettings(dir_->path().string(), "Ann");
    Run run;
    run.Start();
    const std::string log = (dir_->path() / "games.log").string();
    testing::WriteFileBytes(log, kServerLog);
    QStringList offered;
    QString answer = QString::fromStdString(log);
    run.form().SetServerLogChooser([&](QWidget*, const QString& last) {
      offered << last;
      return answer;
    });
    run.Find<QAction>("RunParseServer")->trigger();
    QVERIFY2(boxes_->messages.empty(),
             boxes_->messages.empty() ? "" : qPrintable(boxes_->messages[0].text));
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));
    run.WaitForPage();
    QCOMPARE(run.Text("ProfileGames"), QStringLiteral("Games: 1"));
    QCOMPARE(run.Text("ProfileSuicides"), QStringLiteral("Suicides: 1"));
    QCOMPARE(run.Text("ProfileDeaths"), QStringLiteral("Deaths: 2"));
    QCOMPARE(run.Text("ProfileNemesis"), QStringLiteral("Nemesis: Bob (1 death)"));
    QVERIFY(fs::exists(log));  // a server log stays where it is

    // The chooser starts in the game's folder, then at the last file; the
    // log's games are stored once.
    run.Find<QAction>("RunParseServer")->trigger();
    QCOMPARE(offered, (QStringList{QString::fromStdString(dir_->path().string()),
                                   QString::fromStdString(log)}));
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));

    // Cancelled: nothing happens. A missing log: the user is told.
    answer.clear();
    run.Find<QAction>("RunParseServer")->trigger();
    QVERIFY(boxes_->messages.empty());
    answer = QString::fromStdString((dir_->path() / "none.log").string());
    run.Find<QAction>("RunParseServer")->trigger();
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QCOMPARE(boxes_->messages[0].text, QStringLiteral("No log file"));
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));
  }

  // Names show their colours everywhere on the page, light ones in a readable
  // shade, and View > Show Name Colours turns them into text there too.
  void namesInColourUnderTheViewSetting() {
    WriteSettings(dir_->path().string(), "^1Xa^7ero");
    testing::WriteFileBytes("qconsole.log", kColourLog);
    Run run;
    run.Start();
    run.Find<QAction>("RunParse")->trigger();
    run.WaitForPage();
    ProgressPage* page = run.Page();
    run.Find<platform::PageControl>("PageControl1")->setCurrentWidget(page);
    QVERIFY(page->nameColoursShown());
    auto* nemesis = run.Find<platform::ColourLabel>("ProfileNemesis");
    QTableView* table = run.Opponents();
    GamesChart* chart = page->gamesChart();
    const QColor red(255, 0, 0);
    const QColor yellow(255, 255, 0);
    const auto span = [](const QColor& colour, const QColor& background, const char* text) {
      return QStringLiteral("<span style=\"color:%1\">%2</span>")
          .arg(platform::ReadableOn(colour, background).name(), QLatin1String(text));
    };
    const QColor chartBackground = Qt::white;  // the chart's theme
    const QColor tipBackground = QToolTip::palette().color(QPalette::ToolTipBase);
    const QColor labelBackground = nemesis->palette().color(nemesis->backgroundRole());
    const QColor cellBackground = table->palette().color(QPalette::Base);

    // Shown: the caption, the tooltip, the strip and the table.
    QCOMPARE(run.GamesChart()->title(),
             QStringLiteral("Every game of ") + span(red, chartBackground, "Xa") + "ero");
    QVERIFY(chart->TipHtmlAt(1).contains(span(red, tipBackground, "Xa") + "ero<br>Game 1<br>"));
    QCOMPARE(run.Text("ProfileNemesis"), QStringLiteral("Nemesis: ^3Sun (1 death)"));
    QCOMPARE(run.Text("ProfileVictim"), QStringLiteral("Favourite victim: ^3Sun (2 kills)"));
    QVERIFY(nemesis->DrawsColours());
    QTRY_VERIFY(nemesis->isVisible() && table->viewport()->isVisible());
    const QColor labelYellow = platform::ReadableOn(yellow, labelBackground);
    const QColor cellYellow = platform::ReadableOn(yellow, cellBackground);
    QVERIFY(labelYellow != yellow && cellYellow != yellow);
    QVERIFY(PixelsOf(nemesis->grab().toImage(), labelYellow) > 0);
    QCOMPARE(PixelsOf(nemesis->grab().toImage(), yellow), 0);
    QVERIFY(PixelsOf(table->viewport()->grab().toImage(), cellYellow) > 0);
    QCOMPARE(run.OpponentColumn(0), (QStringList{"^3Sun"}));

    // The filter looks at the name without its codes.
    run.Find<QLineEdit>("OpponentFilter")->setText(QStringLiteral("sun"));
    QCOMPARE(run.OpponentColumn(0), (QStringList{"^3Sun"}));
    emit table->doubleClicked(table->model()->index(0, 0));
    QCOMPARE(run.GamesChart()->title(),
             QStringLiteral("Games with ") + span(yellow, chartBackground, "Sun"));
    run.Find<QPushButton>("ShowAll")->click();

    // Not shown: the codes are text, on every part of the page.
    run.Find<QAction>("ShowNameColours")->trigger();
    QVERIFY(!page->nameColoursShown());
    QCOMPARE(run.GamesChart()->title(), QStringLiteral("Every game of ^1Xa^7ero"));
    QVERIFY(chart->TipHtmlAt(1).contains(QStringLiteral("^1Xa^7ero<br>Game 1")));
    QVERIFY(!nemesis->DrawsColours());
    QCOMPARE(PixelsOf(nemesis->grab().toImage(), labelYellow), 0);
    QCOMPARE(PixelsOf(table->viewport()->grab().toImage(), cellYellow), 0);

    // And back.
    run.Find<QAction>("ShowNameColours")->trigger();
    QVERIFY(nemesis->DrawsColours());
    QVERIFY(run.GamesChart()->title().contains(span(red, chartBackground, "Xa")));
    QVERIFY(PixelsOf(table->viewport()->grab().toImage(), cellYellow) > 0);
  }

  // 1,000 games are 200 points of 5 games each; a click on one shows its
  // nearest game; the wheel and a drag zoom in down to single games, the
  // button shows every game again.
  void aLargeArchiveIsChartedInBuckets() {
    WriteSettings(dir_->path().string(), "Bob");
    testing::WriteFileBytes("qconsole.log", ThousandGames());
    Run run;
    run.Start();
    run.Find<QAction>("RunParse")->trigger();
    run.WaitForPage();
    QCOMPARE(run.Counter(), QStringLiteral("1000/1000"));
    ProgressPage* page = run.Page();
    run.Find<platform::PageControl>("PageControl1")->setCurrentWidget(page);
    GamesChart* chart = page->gamesChart();

    QCOMPARE(chart->buckets().size, std::size_t{5});
    QCOMPARE(run.Series(0)->count(), 200);
    QCOMPARE(run.Series(0)->name(), QStringLiteral("Kills (mean of each 5 games)"));
    QCOMPARE(run.Series(1)->name(), QStringLiteral("Deaths (mean of each 5 games)"));
    QCOMPARE(run.Series(2)->name(), QStringLiteral("K/D of each 5 games"));
    // Games 1 to 5: kills 2, 3, 4, 1, 2; deaths 1, 2, 0, 1, 2.
    QCOMPARE(run.Series(0)->at(0), QPointF(3, 2.4));
    QCOMPARE(run.Series(1)->at(0), QPointF(3, 1.2));
    QCOMPARE(run.Series(2)->at(0), QPointF(3, 2.0));
    QCOMPARE(run.Series(0)->at(199), QPointF(998, 2.2));  // 1, 2, 3, 4, 1
    // Three lines told apart by more than colour.
    QCOMPARE(run.Series(0)->pen().style(), Qt::SolidLine);
    QCOMPARE(run.Series(1)->pen().style(), Qt::DashLine);
    QCOMPARE(run.Series(2)->pen().style(), Qt::DotLine);
    QVERIFY(
        page->GameTipAt(13).startsWith(QStringLiteral("Games 11 to 15 (5 games)\nMean kills: ")));

    chart->ChooseAt(13.4);
    QCOMPARE(run.Counter(), QStringLiteral("13/1000"));
    emit run.Series(1)->clicked(QPointF(14.6, 1));
    QCOMPARE(run.Counter(), QStringLiteral("15/1000"));

    // With the mouse: a click on the point of games 21 to 25.
    QTRY_VERIFY(chart->isVisible() && run.GamesChart()->plotArea().width() > 100);
    const auto at = [&](double x) {
      const QPointF inChart = run.GamesChart()->mapToPosition(QPointF(x, 1), run.Series(0));
      return chart->mapFromScene(run.GamesChart()->mapToScene(inChart));
    };
    QTest::mouseClick(chart->viewport(), Qt::LeftButton, {}, at(23));
    const int clicked = run.form().currentGame();  // a pixel spans a game or two
    QVERIFY2(clicked >= 22 && clicked <= 24, qPrintable(run.Counter()));

    // The wheel zooms in around the pointer.
    auto* reset = run.Find<QPushButton>("ResetZoom");
    QVERIFY(!reset->isEnabled());
    const QPoint middle = at(500);
    QWheelEvent wheel(middle, chart->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart->viewport(), &wheel);
    QVERIFY(chart->zoomed());
    QVERIFY(reset->isEnabled());
    QVERIFY(qAbs((chart->shownTo() - chart->shownFrom()) - 0.8 * 1000) < 1);
    QVERIFY(chart->shownFrom() < 500 && chart->shownTo() > 500);

    // A drag over games 100 to 200: every game of them a point.
    reset->click();
    QVERIFY(!chart->zoomed());
    QCOMPARE(run.Series(0)->count(), 200);
    const QPoint from = at(100);
    const QPoint to = at(200);
    QTest::mousePress(chart->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(chart->viewport(), (from + to) / 2);
    QTest::mouseMove(chart->viewport(), to);
    QTest::mouseRelease(chart->viewport(), Qt::LeftButton, {}, to);
    QVERIFY(qAbs(chart->shownFrom() - 100) < 3);
    QVERIFY(qAbs(chart->shownTo() - 200) < 3);
    QCOMPARE(chart->buckets().size, std::size_t{1});
    QVERIFY(run.Series(0)->count() >= 98 && run.Series(0)->count() <= 103);
    QCOMPARE(run.Series(0)->name(), QStringLiteral("Kills"));
    QCOMPARE(run.form().currentGame(), clicked);  // a drag chooses no game
    // Ticks on round game numbers.
    auto* axisX = qobject_cast<QValueAxis*>(run.GamesChart()->axes(Qt::Horizontal).front());
    const double interval = axisX->tickInterval();
    QVERIFY2(interval == 10 || interval == 20, qPrintable(QString::number(interval)));
    QCOMPARE(std::fmod(axisX->tickAnchor(), interval), 0.0);

    // Shift+wheel pans by a tenth of the range, the middle button drags the
    // range along; neither leaves the games.
    chart->ZoomTo(100, 200);
    QWheelEvent shifted(middle, chart->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120),
                        Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart->viewport(), &shifted);
    QCOMPARE(chart->shownFrom(), 90.0);
    QCOMPARE(chart->shownTo(), 190.0);
    const QPoint grab = at(150);
    const QPoint left = at(140);
    QTest::mousePress(chart->viewport(), Qt::MiddleButton, {}, grab);
    QTest::mouseMove(chart->viewport(), left);
    QTest::mouseRelease(chart->viewport(), Qt::MiddleButton, {}, left);
    QVERIFY2(qAbs(chart->shownFrom() - 100) < 2, qPrintable(QString::number(chart->shownFrom())));
    QCOMPARE(chart->shownTo() - chart->shownFrom(), 100.0);
    chart->ZoomTo(-500, -400);
    QCOMPARE(chart->shownFrom(), 0.5);  // game 1 less half a game
    chart->ZoomTo(5000, 5001);
    QCOMPARE(chart->shownTo(), 1000.5);
    QCOMPARE(chart->shownTo() - chart->shownFrom(), 10.0);  // the narrowest

    reset->click();
    QVERIFY(!reset->isEnabled());
    QCOMPARE(run.Series(0)->count(), 200);
    QCOMPARE(axisX->tickInterval(), 100.0);
  }

  void anOutdatedResultIsIgnored() {
    Run run;
    run.StartOnTwoGames("Bob");
    ProgressPage* page = run.Page();
    QSignalSpy refreshed(page, &ProgressPage::refreshed);
    page->Refresh(testing::ReaderOf(dir_->path().string()), "Bob");
    page->Refresh(testing::ReaderOf(dir_->path().string()), "Cid");
    QTRY_VERIFY(!page->busy());
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(run.Text("ProfileGames"), QStringLiteral("Games: 1"));
    QCOMPARE(run.Text("ProfileNemesis"), QStringLiteral("Nemesis: Bob (1 death)"));
  }

 private:
  std::unique_ptr<ScopedTempDir> dir_;
  std::unique_ptr<testing::Boxes> boxes_;
};

}  // namespace
}  // namespace fragtally

QTEST_MAIN(fragtally::ProgressPageTest)
#include "progress_page_test.moc"
