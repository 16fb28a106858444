// The window's facts of the game shown, offscreen: the bottom bar's line of a
// team game, of a game without teams and of games without facts; the team
// colours on the game grids' names, painted readable with name colours on
// and off; and the Players page joining the names of one player.

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main/form1.h"
#include "main/grid_model.h"
#include "main/players_page.h"
#include "platform/colour_label.h"
#include "platform/colour_text.h"
#include "platform/grid_view.h"
#include "platform/message_box.h"
#include "platform/page_control.h"
#include "settings/settings.h"
#include "gui/window_fixture.h"
#include "support/temp_dir.h"
#include "views/view_test_support.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using platform::MessageRecord;
using testing::Column;
using testing::ScopedTempDir;
using testing::WindowRun;
using testing::WriteSettings;

// Three games of a server. 1: capture the flag, Ann (key K1), Cyb (a bot)
// and ^1Rex on red, Bob on blue, a team kill of Ann's, a team score. 2: a
// free-for-all on a server whose name holds colours, Annie with Ann's key
// against Bobby. 3: Ann and Bob, no end given.
constexpr const char* kServerLog =
    "  0:00 InitGame: \\sv_hostname\\Code Miner Server\\g_gametype\\4\\mapname\\q3ctf1\n"
    "  0:01 ClientConnect: 0\n"
    "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\1\\model\\sarge\\id\\K1\n"
    "  0:01 ClientUserinfoChanged: 1 n\\Bob\\t\\2\\model\\visor\n"
    "  0:02 ClientUserinfoChanged: 2 n\\Cyb\\t\\1\\model\\grunt\\skill\\ 4.00\n"
    "  0:02 ClientUserinfoChanged: 3 n\\^1Rex\\t\\1\\model\\doom\n"
    "  0:10 Kill: 0 1 10: Ann killed Bob by MOD_RAILGUN\n"
    "  0:11 Kill: 0 2 10: Ann killed Cyb by MOD_RAILGUN\n"
    "  0:12 Kill: 1 3 3: Bob killed ^1Rex by MOD_MACHINEGUN\n"
    "  0:20 Exit: Capturelimit hit.\n"
    "  0:20 red:8  blue:5\n"
    "  0:21 ShutdownGame:\n"
    "  0:00 InitGame: \\sv_hostname\\^1Red^7 Arena\\g_gametype\\0\\mapname\\q3dm17\n"
    "  0:01 ClientUserinfoChanged: 0 n\\Annie\\t\\0\\id\\K1\n"
    "  0:01 ClientUserinfoChanged: 1 n\\Bobby\\t\\0\n"
    "  0:10 Kill: 0 1 10: Annie killed Bobby by MOD_RAILGUN\n"
    "  0:20 Exit: Fraglimit hit.\n"
    "  0:21 ShutdownGame:\n"
    "  0:00 InitGame: \\sv_hostname\\Code Miner Server\\g_gametype\\0\\mapname\\q3dm6\n"
    "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\0\\id\\K1\n"
    "  0:01 ClientUserinfoChanged: 1 n\\Bob\\t\\0\n"
    "  0:10 Kill: 1 0 10: Bob killed Ann by MOD_RAILGUN\n"
    "  0:21 ShutdownGame:\n";

QString Line(const char* utf8) { return QString::fromUtf8(utf8); }

class Form1FactsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
    boxes_ = std::make_unique<testing::Boxes>();
    dir_ = std::make_unique<ScopedTempDir>();
    QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally")).clear();
    WriteSettings(dir_->path().string(), "Ann");
    // Bobby is Bob, as the admin says.
    testing::WriteFileBytes("aliases.txt", "# one player a line\nBob\tBobby\n");
    run_ = std::make_unique<WindowRun>();
    run_->Start(QSize(1100, 600));
    QCOMPARE(FactsText(), QString());  // no game shown
    testing::WriteFileBytes("games.log", kServerLog);
    run_->form().ParseServerLogFile(QStringLiteral("games.log"));
    QCOMPARE(run_->form().gameCount(), 3);
    QCOMPARE(run_->form().currentGame(), 3);
  }
  void cleanup() {
    boxes_.reset();
    run_.reset();
    dir_.reset();
  }

  // Each game's line, as the counter moves through the archive; the server's
  // name draws its colours as the View menu says.
  void theBottomBarSaysTheGamesFacts() {
    const struct {
      std::int32_t game;
      const char* line;
      bool colouredServer;
    } games[] = {
        {3, "q3dm6 \u00b7 Free For All \u00b7 Code Miner Server", false},
        {1,
         "q3ctf1 \u00b7 Capture the Flag \u00b7 red 8 : blue 5 \u00b7 Code Miner Server "
         "\u00b7 Capturelimit hit.",
         false},
        {2, "q3dm17 \u00b7 Free For All \u00b7 ^1Red^7 Arena \u00b7 Fraglimit hit.", true},
    };
    for (const auto& g : games) {
      run_->form().ShowGame(g.game);
      QCOMPARE(run_->form().currentGame(), g.game);
      QCOMPARE(FactsText(), Line(g.line));
      QCOMPARE(Facts()->DrawsColours(), g.colouredServer);
    }
    run_->Find<QAction>("ShowNameColours")->setChecked(false);
    QVERIFY(!Facts()->DrawsColours());
    QCOMPARE(FactsText(), Line(games[2].line));  // the codes show as typed
  }

  // An archive written before facts were kept, and a client's log that says
  // no map: the line says what is unknown; no name carries a team.
  void aGameWithoutFactsSaysSo() {
    fs::remove("facts.idx");
    fs::remove("facts.dat");
    run_->form().ShowGame(1);
    QCOMPARE(FactsText(), QStringLiteral("Map and game type unknown"));
    QVERIFY(!NameCell(GridId::kGameGrid, 1, Qt::BackgroundRole).isValid());
    QVERIFY(!NameCell(GridId::kGameGrid, 1, Qt::ToolTipRole).isValid());

    testing::WriteFileBytes("qconsole.log", "logfile opened on Tue Mar 12 20:01:02 2024\n"
                                            "\n"
                                            "----- finished R_Init -----\n"
                                            "Ann^7 was railed by Bob^7\n");
    run_->Trigger("RunParse");
    QCOMPARE(run_->form().gameCount(), 4);
    QCOMPARE(run_->form().currentGame(), 4);
    QCOMPARE(FactsText(), Line("map unknown \u00b7 game type unknown"));
  }

  // Game 1's teams on every grid that names its players, the configured
  // player Ann's own row left out of WeaponGrid; a game of free players
  // colours none.
  void theNamesCarryTheirTeams() {
    run_->form().ShowGame(1);
    const QColor red = TeamTint(Team::kRed);
    const QColor blue = TeamTint(Team::kBlue);
    const struct {
      GridId grid;
      int section;  // the name's place along its header
      Qt::Orientation orientation;
      const char* name;
      QColor tint;
      const char* tip;
    } cells[] = {
        {GridId::kGameGrid, 0, Qt::Vertical, "Ann", red, "Red team"},
        {GridId::kGameGrid, 1, Qt::Vertical, "Bob", blue, "Blue team"},
        {GridId::kGameGrid, 3, Qt::Vertical, "^1Rex", red, "Red team"},
        {GridId::kGameGridS, 1, Qt::Vertical, "Bob", blue, "Blue team"},
        {GridId::kVictimGrid, 1, Qt::Vertical, "Bob", blue, "Blue team"},
        {GridId::kVictimGrid, 1, Qt::Horizontal, "Bob", blue, "Blue team"},
        {GridId::kVictimGrid, 2, Qt::Horizontal, "Cyb", red, "Red team"},
        {GridId::kWeaponGrid, 0, Qt::Vertical, "Bob", blue, "Blue team"},
        {GridId::kWeaponGrid, 1, Qt::Vertical, "Cyb", red, "Red team"},
    };
    for (const auto& c : cells) {
      const platform::TextGridModel* model = View(c.grid)->gridModel();
      QCOMPARE(model->headerData(c.section, c.orientation).toString(), QString::fromUtf8(c.name));
      QCOMPARE(model->headerData(c.section, c.orientation, Qt::BackgroundRole).value<QColor>(),
               c.tint);
      QVERIFY(model->headerData(c.section, c.orientation, platform::kMarkerRole)
                  .value<QColor>()
                  .isValid());
      QCOMPARE(model->headerData(c.section, c.orientation, Qt::ToolTipRole).toString(),
               QString::fromLatin1(c.tip));
    }
    // The figures' cells keep their own look.
    QVERIFY(!View(GridId::kGameGrid)->gridModel()->index(0, 0).data(Qt::BackgroundRole).isValid());

    run_->form().ShowGame(2);
    QCOMPARE(NameCell(GridId::kGameGrid, 2, Qt::DisplayRole).toString(), QStringLiteral("Bobby"));
    QVERIFY(!NameCell(GridId::kGameGrid, 2, Qt::BackgroundRole).isValid());
    QCOMPARE(NameCell(GridId::kGameGrid, 2, Qt::ToolTipRole).toString(), QStringLiteral("Free"));
    run_->form().ShowGame(1);
    QCOMPARE(NameCell(GridId::kGameGrid, 2, Qt::BackgroundRole).value<QColor>(), blue);
  }

  // On screen: ^1Rex's cell is filled with the red tint, marked at its left,
  // and its text, red drawn on red, stays at least 3:1 against the tint,
  // name colours shown or not.
  void teamColoursArePaintedReadable() {
    run_->form().ShowGame(1);
    platform::PageControl* pages = run_->Find<platform::PageControl>("PageControl1");
    pages->setCurrentIndex(1);
    QHeaderView* names = View(GridId::kGameGrid)->verticalHeader();
    const int rex = 3;
    for (const bool coloured : {true, false}) {
      run_->form().setNameColoursShown(coloured);
      QApplication::processEvents();
      const QImage image = names->viewport()->grab().toImage();
      const int top = names->sectionViewportPosition(rex);
      const QRect section(0, top, names->width(), names->sectionSize(rex));
      const QColor tint = TeamTint(Team::kRed);
      QCOMPARE(image.pixelColor(section.right() - 3, section.top() + 2), tint);
      QCOMPARE(image.pixelColor(section.left() + 1, section.center().y()), TeamMarker(Team::kRed));
      double best = 1;
      QColor strongest;
      for (int y = section.top(); y < section.bottom(); ++y) {
        for (int x = platform::kMarkerWidth + 1; x < section.right() - 1; ++x) {
          const QColor pixel = image.pixelColor(x, y);
          const double ratio = platform::ContrastRatio(pixel, tint);
          if (ratio > best) {
            best = ratio;
            strongest = pixel;
          }
        }
      }
      QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("%1: %2").arg(strongest.name()).arg(best)));
      // Drawn in its own red while colours show, else in the normal text colour.
      QCOMPARE(strongest.red() > strongest.green() + 60, coloured);
    }
  }

  // The Players page: Annie is Ann by her key, Bobby is Bob by aliases.txt;
  // the bot and the team kill show; a double click on a joined row asks
  // about the name shown and makes that exact name the configured player.
  void thePlayersPageFollowsTheMergedPlayers() {
    platform::PageControl* pages = run_->Find<platform::PageControl>("PageControl1");
    pages->setCurrentWidget(run_->form().playersPage());
    QTRY_VERIFY_WITH_TIMEOUT(!run_->form().playersPage()->busy(), 20000);
    QTableView* table = run_->Find<QTableView>("PlayersTable");
    table->sortByColumn(PlayersModel::kName, Qt::AscendingOrder);
    QCOMPARE(Column(table, PlayersModel::kName), (QStringList{"Ann", "Bob", "Cyb", "^1Rex"}));
    QCOMPARE(Column(table, PlayersModel::kGames), (QStringList{"3", "3", "1", "1"}));
    QCOMPARE(Column(table, PlayersModel::kBot), (QStringList{"no", "no", "yes", "no"}));
    QCOMPARE(Column(table, PlayersModel::kTeamKills), (QStringList{"1", "0", "0", "0"}));
    QCOMPARE(table->model()->headerData(PlayersModel::kTeamKills, Qt::Horizontal).toString(),
             QStringLiteral("Team kills"));
    QVERIFY(table->model()
                ->index(0, PlayersModel::kName)
                .data(Qt::ToolTipRole)
                .toString()
                .contains(QStringLiteral("Annie")));

    std::vector<QString> questions;
    platform::SetQuestionResponder([&](const MessageRecord& m) {
      questions.push_back(m.text);
      return true;
    });
    emit table->doubleClicked(table->model()->index(1, PlayersModel::kName));
    QCOMPARE(questions.size(), std::size_t{1});
    QVERIFY(questions[0].startsWith(QStringLiteral("Show the statistics of Bob as your own?")));
    QVERIFY(questions[0].contains(QStringLiteral("games played as Bob only")));
    QCOMPARE(std::string(PlayerNameOf(run_->form().settings())), std::string("Bob"));

    // A row of one name asks as before.
    QTRY_VERIFY_WITH_TIMEOUT(!run_->form().playersPage()->busy(), 20000);
    emit table->doubleClicked(table->model()->index(2, PlayersModel::kName));
    QCOMPARE(questions.size(), std::size_t{2});
    QVERIFY(!questions[1].contains(QStringLiteral("only")));
    QCOMPARE(std::string(PlayerNameOf(run_->form().settings())), std::string("Cyb"));
  }

 private:
  platform::ColourLabel* Facts() { return run_->Find<platform::ColourLabel>("GameFacts"); }
  QString FactsText() { return Facts()->text(); }
  platform::GridView* View(GridId id) {
    const std::string_view name = GridName(id);
    return run_->form().findChild<platform::GridView*>(
        QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  }
  // The name in row (from 1) of a grid's name column.
  QVariant NameCell(GridId id, int row, int role) {
    return View(id)->gridModel()->headerData(row - 1, Qt::Vertical, role);
  }

  std::unique_ptr<ScopedTempDir> dir_;
  std::unique_ptr<testing::Boxes> boxes_;
  std::unique_ptr<WindowRun> run_;
};

}  // namespace
}  // namespace fragtally

QTEST_MAIN(fragtally::Form1FactsTest)
#include "form1_facts_test.moc"
