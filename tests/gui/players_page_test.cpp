// The window's Players page offscreen: the leaderboard after a parse, sorting
// and filtering, a double click that changes the configured player only when
// the user says yes, and File > Export Web Report.

#include "main/players_page.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main/form1.h"
#include "platform/browser.h"
#include "platform/message_box.h"
#include "platform/page_control.h"
#include "platform/panel.h"
#include "settings/settings.h"
#include "gui/window_fixture.h"
#include "support/temp_dir.h"
#include "views/view_test_support.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using platform::MessageRecord;
using testing::kTwoGamesLog;
using testing::Column;
using testing::ScopedTempDir;
using testing::WindowRun;
using testing::WriteSettings;

// Runs the real main window offscreen and works its Players page as a user would. Before each test
// a fresh directory, settings for the player Cid and a two-game log are set up, the log is parsed
// and the page is brought to the front, which starts its background reading of the archive. Tests
// wait until the page is no longer busy before they look at the table. Questions, folder choice
// and browser are replaced by callbacks, so no test waits for a person.
class PlayersPageTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first init, so that no window ever sees the user's own standard paths.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
    // The recorder exists before the window starts, so a message raised during start-up is caught
    // as well.
    boxes_ = std::make_unique<testing::Boxes>();
    dir_ = std::make_unique<ScopedTempDir>();
    // Stored window state would otherwise carry over from one test to the next. The temporary
    // object writes the cleared state out as it is destroyed.
    QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally")).clear();
    // Written before Start, so the window comes up with Cid as the configured player.
    WriteSettings(dir_->path().string(), "Cid");
    run_ = std::make_unique<WindowRun>();
    run_->Start();
    testing::WriteFileBytes("qconsole.log", kTwoGamesLog);
    run_->Trigger("RunParse");
    // Hidden, the page waits to be looked at before it walks the archive.
    QVERIFY(run_->form().playersPage()->stale());
    // Parsing marked the page stale but started no work, and the table is still empty.
    QVERIFY(!run_->form().playersPage()->busy());
    QCOMPARE(run_->form().playersPage()->model()->rowCount(), 0);
    // Showing the page is what sets off the reading; it goes on in the background, hence the wait
    // of up to 20 seconds.
    Pages()->setCurrentWidget(run_->form().playersPage());
    QTRY_VERIFY_WITH_TIMEOUT(!run_->form().playersPage()->busy(), 20000);
    QVERIFY(!run_->form().playersPage()->stale());
  }
  void cleanup() {
    // The window goes before the directory, so its files are still there while it shuts down.
    boxes_.reset();
    run_.reset();
    dir_.reset();
  }

  void showsTheLeaderboardSortedAndFiltered() {
    QTableView* table = run_->Find<QTableView>("PlayersTable");
    QVERIFY(table != nullptr);
    // With no heading clicked yet the rows stand in rank order, which the next check confirms with
    // 1, 2, 3.
    QCOMPARE(Column(table, PlayersModel::kName), (QStringList{"Bob", "Ann", "Cid"}));
    QCOMPARE(Column(table, PlayersModel::kRank), (QStringList{"1", "2", "3"}));
    table->sortByColumn(PlayersModel::kDeaths, Qt::DescendingOrder);
    QCOMPARE(Column(table, PlayersModel::kDeaths), (QStringList{"3", "2", "2"}));
    // Only the first name is checked: Ann leads with 3 deaths, while Bob and Cid tie at 2.
    QCOMPARE(Column(table, PlayersModel::kName).front(), QStringLiteral("Ann"));
    // A lower-case b is enough to find Bob, so the filter ignores case.
    run_->Find<QLineEdit>("PlayersFilter")->setText(QStringLiteral("b"));
    QCOMPARE(Column(table, PlayersModel::kName), (QStringList{"Bob"}));
  }

  // Coloured names: the filter takes a name as it shows or as it is stored,
  // the name column sorts as the names show, the footer counts the rows
  // shown, and counts sort largest first on the first click.
  void colouredNamesFilterSortAndCount() {
    // The new game brings in Alf and Zed, with colour codes inside their names, and gives Zed 3
    // kills. The ^7 before " was railed" closes the name in the log and is not stored with it.
    testing::WriteFileBytes("qconsole.log", "logfile opened on Tue Mar 12 21:01:02 2024\n"
                                            "\n"
                                            "----- finished R_Init -----\n"
                                            "^4Al^7f^7 was railed by ^1Ze^7d^7\n"
                                            "^4Al^7f^7 was railed by ^1Ze^7d^7\n"
                                            "Ann^7 was railed by ^1Ze^7d^7\n");
    run_->Trigger("RunParse");
    QTRY_VERIFY_WITH_TIMEOUT(!run_->form().playersPage()->busy(), 20000);
    QTableView* table = run_->Find<QTableView>("PlayersTable");
    auto* filter = run_->Find<QLineEdit>("PlayersFilter");
    auto* footer = run_->Find<QLabel>("PlayersStatus");
    // Ann, Bob and Cid from the first parse plus the two new names: a second parse adds to the
    // archive and does not replace it.
    QCOMPARE(footer->text(), QStringLiteral("5 players"));

    ClickHeading(table, PlayersModel::kName);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // The shown names Alf, Ann, Bob, Cid, Zed give this order. Sorting the stored text would put
    // both coloured names last, because ^ comes after the capital letters.
    QCOMPARE(Column(table, PlayersModel::kName),
             (QStringList{"^4Al^7f", "Ann", "Bob", "Cid", "^1Ze^7d"}));

    // "alf" is not found in the stored ^4Al^7f, where a code splits the letters, and "^1z" is not
    // found in the shown Zed, so each needs its own form of the name. The footer says "of 5" only
    // while the filter hides rows.
    const struct {
      const char* typed;
      QStringList names;
      const char* footer;
    } filters[] = {
        {"alf", {"^4Al^7f"}, "1 of 5 players"},  // as it shows
        {"^1z", {"^1Ze^7d"}, "1 of 5 players"},  // as it is stored
        {"A", {"^4Al^7f", "Ann"}, "2 of 5 players"},
        {"x", {}, "0 of 5 players"},
        {"", {"^4Al^7f", "Ann", "Bob", "Cid", "^1Ze^7d"}, "5 players"},
    };
    // The name sort from the click above stays on under the filter, which fixes the order of the
    // expected names. The last entry clears the filter, so the heading clicks below work on all
    // five rows.
    for (const auto& f : filters) {
      filter->setText(QString::fromLatin1(f.typed));
      QCOMPARE(Column(table, PlayersModel::kName), f.names);
      QCOMPARE(footer->text(), QString::fromLatin1(f.footer));
    }

    // The first click on a count sorts it largest first; on the rank, from 1.
    ClickHeading(table, PlayersModel::kKills);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Bob has 4 kills, Zed 3 and Ann 2.
    QCOMPARE(Column(table, PlayersModel::kKills).mid(0, 3), (QStringList{"4", "3", "2"}));
    QCOMPARE(Column(table, PlayersModel::kName).mid(0, 2), (QStringList{"Bob", "^1Ze^7d"}));
    ClickHeading(table, PlayersModel::kKills);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // Each of these headings is clicked while another column is sorted, so it is the first-click
    // direction that shows.
    for (const int column :
         {PlayersModel::kGames, PlayersModel::kDeaths, PlayersModel::kKd, PlayersModel::kRating}) {
      ClickHeading(table, column);
      QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    }
    ClickHeading(table, PlayersModel::kRank);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(Column(table, PlayersModel::kRank).front(), QStringLiteral("1"));
  }

  void aDoubleClickChangesThePlayerOnlyOnYes() {
    QTableView* table = run_->Find<QTableView>("PlayersTable");
    std::vector<QString> questions;
    bool answer = false;
    // The responder holds answer by reference, so changing the variable later changes the reply
    // without installing it again.
    platform::SetQuestionResponder([&](const MessageRecord& m) {
      questions.push_back(m.text);
      return answer;
    });
    // Row 0 is Bob because the table is still in rank order.
    const QModelIndex bob = table->model()->index(0, PlayersModel::kName);
    emit table->doubleClicked(bob);
    QCOMPARE(questions.size(), std::size_t{1});
    QVERIFY(questions[0].contains(QStringLiteral("Bob")));
    // After a No the configured player is still Cid.
    QCOMPARE(std::string(PlayerNameOf(run_->form().settings())), std::string("Cid"));

    answer = true;
    emit table->doubleClicked(bob);
    QCOMPARE(std::string(PlayerNameOf(run_->form().settings())), std::string("Bob"));
    QCOMPARE(run_->Caption("TitleBar"), QStringLiteral("Quake3Arena Stats for Bob"));
    // Saved for the next run too.
    Settings saved;
    // Reads the file back into a fresh Settings, which shows the name reached the disk and not
    // just the window's memory.
    QVERIFY(run_->dialog().File().LoadSettings(saved, dir_->path().string()).ok());
    QCOMPARE(std::string(PlayerNameOf(saved)), std::string("Bob"));
    QVERIFY(boxes_->messages.empty());
  }

  // The export, then the offer to open the site: Yes opens its index page
  // in the browser, No opens nothing.
  void exportsTheWebReport() {
    const fs::path site = dir_->path() / "site";
    int asked = 0;
    // Takes the place of the folder dialog and counts how often it is asked for.
    run_->form().SetReportDirectoryChooser([&](QWidget*, const QString&) {
      ++asked;
      return QString::fromStdString(site.string());
    });
    std::vector<QString> questions;
    bool answer = true;
    platform::SetQuestionResponder([&](const MessageRecord& m) {
      questions.push_back(m.text);
      return answer;
    });
    std::vector<QUrl> opened;
    // Returning true tells the caller that a browser took the page, so no warning should follow.
    platform::SetBrowserOpener([&](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
    run_->Trigger("ExportWebReport");
    QCOMPARE(asked, 1);
    QVERIFY(fs::exists(site / "index.html"));
    // The log has three players and two games, so the highest-numbered page of each kind is looked
    // for.
    QVERIFY(fs::exists(site / "players" / "3.html"));
    QVERIFY(fs::exists(site / "games" / "2.html"));
    QCOMPARE(questions.size(), std::size_t{1});
    QVERIFY(questions[0].contains(QStringLiteral("2 games")));
    QVERIFY(questions[0].endsWith(QStringLiteral("Open it in the browser?")));
    QCOMPARE(opened, (std::vector<QUrl>{QUrl::fromLocalFile(
                         QString::fromStdString((site / "index.html").string()))}));
    QVERIFY(boxes_->messages.empty());

    answer = false;
    run_->Trigger("ExportWebReport");
    // The second export writes to the same folder and asks again, but after a No the count of
    // opened pages stays at 1.
    QCOMPARE(questions.size(), std::size_t{2});
    QCOMPARE(opened.size(), std::size_t{1});

    // No browser could take it: a warning names the page.
    answer = true;
    platform::SetBrowserOpener([](const QUrl&) { return false; });
    run_->Trigger("ExportWebReport");
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QVERIFY(boxes_->messages[0].text.contains(QStringLiteral("index.html")));
    // The opener is set for the whole process, not for this window, so the failing one must not
    // stay behind for later tests.
    platform::SetBrowserOpener({});

    // Cancelled in the chooser: nothing happens.
    run_->form().SetReportDirectoryChooser([](QWidget*, const QString&) { return QString(); });
    run_->Trigger("ExportWebReport");
    // Three exports asked three questions; the cancelled one adds neither a question nor a
    // message.
    QCOMPARE(questions.size(), std::size_t{3});
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
  }

 private:
  platform::PageControl* Pages() { return run_->Find<platform::PageControl>("PageControl1"); }
  static void ClickHeading(QTableView* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    // Brings the column into view first, since a click at a position outside the viewport would
    // miss the heading. It needs at least one row, as the index of row 0 is otherwise invalid.
    table->scrollTo(table->model()->index(0, column));
    // The middle of the heading in viewport coordinates: a section starting at 120 and 80 wide is
    // clicked at 160, clear of the edges that resize columns.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    // Confirms that the click reached the intended heading before the caller checks the order.
    QCOMPARE(header->sortIndicatorSection(), column);
  }

  std::unique_ptr<ScopedTempDir> dir_;
  std::unique_ptr<testing::Boxes> boxes_;
  std::unique_ptr<WindowRun> run_;
};

}  // namespace
}  // namespace fragtally

QTEST_MAIN(fragtally::PlayersPageTest)
#include "players_page_test.moc"
