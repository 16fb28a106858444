// The window's Progress page offscreen: what it shows after a parse, choosing
// a game on its chart, following a new player name, the opponents table, the
// chart pictures, and the File menu's Parse Server Log.

#include "main/progress_page.h"

#include <QAction>
#include <QApplication>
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
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main/form1.h"
#include "main/setup_form_dialog.h"
#include "platform/decimal_separator.h"
#include "platform/grid_view.h"
#include "platform/message_box.h"
#include "platform/panel.h"
#include "settings/settings.h"
#include "setup/setup_form.h"
#include "support/temp_dir.h"
#include "views/view_test_support.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using platform::MessageRecord;
using platform::Panel;
using testing::ScopedTempDir;

// Two games: Ann, Bob and Cid, then Ann and Bob. For Bob: 2 + 2 kills
// (3 with the railgun), 1 + 1 deaths, both by Ann; Ann 3 kills / 2 deaths
// of Bob's, Cid 1 / 0.
constexpr const char* kLog =
    "logfile opened on Tue Mar 12 20:01:02 2024\n"
    "\n"
    "----- finished R_Init -----\n"
    "Ann^7 was railed by Bob^7\n"
    "Cid^7 ate Bob^7's rocket\n"
    "Bob^7 was machinegunned by Ann^7\n"
    "Cid^7 cratered.\n"
    "----- finished R_Init -----\n"
    "Bob^7 was railed by Ann^7\n"
    "Ann^7 was railed by Bob^7\n"
    "Ann^7 was railed by Bob^7\n";

// A server's games.log of one game: Ann falls, Bob rails Ann.
constexpr const char* kServerLog =
    "  0:00 InitGame: \\sv_hostname\\test\\mapname\\q3dm17\n"
    "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\0\\model\\sarge\n"
    "  0:02 ClientUserinfoChanged: 1 n\\Bob\\t\\0\\model\\sarge\n"
    "  0:30 Kill: 1022 0 19: <world> killed Ann by MOD_FALLING\n"
    "  0:40 Kill: 1 0 10: Bob killed Ann by MOD_RAILGUN\n"
    "  1:00 ShutdownGame:\n"
    "  1:00 ------------------------------------\n";

void WriteSettings(const std::string& directory, std::string_view name) {
  Settings settings;
  QVERIFY(SetLogDirectory(settings, directory).ok());
  SetPlayerName(settings, name);
  testing::WriteFileBytes(kSettingsFileName, EncodeSettingsFile(settings));
}

// Answers the setup dialog with a new name once it shows, from a 10 ms timer.
class NameDialogDriver {
 public:
  explicit NameDialogDriver(QString name) : name_(std::move(name)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<TSetupForm*>(widget);
        if (form == nullptr || !form->isVisible()) continue;
        timer_.stop();
        form->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(name_);
        form->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        return;
      }
    });
    timer_.start();
  }

 private:
  QString name_;
  QTimer timer_;
};

// One run of the program in the test's start directory.
class Run {
 public:
  Run()
      : form_(std::make_unique<TForm1>(QStringList{})),
        setupForm_(std::make_unique<TSetupForm>(form_.get())),
        dialog_(*setupForm_) {
    form_->SetSetupDialog(&dialog_);
  }
  ~Run() {
    setupForm_.reset();
    form_.reset();
  }

  // Shows the window and waits until start-up and the page's first filling ran.
  void Start() {
    form_->resize(726, 543);
    form_->show();
    QTRY_VERIFY(form_->startedUp());
    WaitForPage();
  }
  void WaitForPage() { QTRY_VERIFY_WITH_TIMEOUT(!Page()->busy(), 20000); }

  TForm1& form() { return *form_; }
  ProgressPage* Page() { return Find<ProgressPage>("ProgressPage"); }
  template <typename T>
  T* Find(const char* name) {
    T* found = form_->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) qFatal("no control %s", name);
    return found;
  }
  QString Text(const char* label) { return Find<QLabel>(label)->text(); }
  QString Counter() {
    return Find<Panel>("CurrentRecord")->caption() + "/" + Find<Panel>("TotalRecords")->caption();
  }
  QChart* GamesChart() { return Find<QChartView>("GamesChartView")->chart(); }
  QLineSeries* Series(int i) {
    return qobject_cast<QLineSeries*>(GamesChart()->series().at(i));
  }
  QTableView* Opponents() { return Find<QTableView>("OpponentsTable"); }
  QStringList OpponentColumn(int column) {
    QStringList cells;
    QAbstractItemModel* model = Opponents()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      cells << model->index(row, column).data().toString();
    }
    return cells;
  }

 private:
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TSetupForm> setupForm_;
  SetupFormDialog dialog_;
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
    dir_ = std::make_unique<ScopedTempDir>();
    messages_.clear();
    platform::SetMessageResponder([this](const MessageRecord& m) { messages_.push_back(m); });
    QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally")).clear();
  }
  void cleanup() {
    platform::SetMessageResponder({});
    dir_.reset();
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
    QVERIFY(messages_.empty());
  }

  void afterAParseShowsThePlayersFigures() {
    WriteSettings(dir_->path().string(), "Bob");
    Run run;
    run.Start();
    testing::WriteFileBytes("qconsole.log", kLog);
    run.Find<QAction>("RunParse")->trigger();
    run.WaitForPage();
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));

    QCOMPARE(run.Text("ProfileGames"), QStringLiteral("Games: 2"));
    QCOMPARE(run.Text("ProfileKills"), QStringLiteral("Kills: 4"));
    QCOMPARE(run.Text("ProfileDeaths"), QStringLiteral("Deaths: 2"));
    QCOMPARE(run.Text("ProfileSuicides"), QStringLiteral("Suicides: 0"));
    QCOMPARE(run.Text("ProfileCaptures"), QStringLiteral("Captures: 0"));
    QCOMPARE(run.Text("ProfileKd"), QStringLiteral("K/D: ") + Decimal("2.00"));
    QCOMPARE(run.Text("ProfileWeapon"), QStringLiteral("Favourite weapon: Railgun (3)"));
    QCOMPARE(run.Text("ProfileBestGame"), QStringLiteral("Best game: #1 (2 kills)"));
    QCOMPARE(run.Text("ProfileNemesis"), QStringLiteral("Nemesis: Ann (2)"));
    QCOMPARE(run.Text("ProfileVictim"), QStringLiteral("Favourite victim: Ann (3)"));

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
    WriteSettings(dir_->path().string(), "Bob");
    testing::WriteFileBytes("qconsole.log", kLog);
    Run run;
    run.Start();
    run.Find<QAction>("RunParse")->trigger();
    run.WaitForPage();
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));
    auto* gameGrid = run.Find<platform::GridView>("GameGrid");
    QCOMPARE(gameGrid->CellText(0, 3), QString());  // game 2: Ann and Bob
    emit run.Series(1)->clicked(QPointF(1.3, 1));  // on the deaths line, nearest game 1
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
    WriteSettings(dir_->path().string(), "Bob");
    testing::WriteFileBytes("qconsole.log", kLog);
    Run run;
    run.Start();
    run.Find<QAction>("RunParse")->trigger();
    run.WaitForPage();
    QCOMPARE(run.Text("ProfileKills"), QStringLiteral("Kills: 4"));
    {
      NameDialogDriver driver(QStringLiteral("Ann"));
      run.Find<QAction>("DoOptions")->trigger();
    }
    run.WaitForPage();
    QCOMPARE(run.Text("ProfileKills"), QStringLiteral("Kills: 2"));
    QCOMPARE(run.Text("ProfileDeaths"), QStringLiteral("Deaths: 3"));
    QCOMPARE(run.Text("ProfileKd"), QStringLiteral("K/D: ") + Decimal("0.67"));
    QCOMPARE(run.Text("ProfileNemesis"), QStringLiteral("Nemesis: Bob (3)"));
    QCOMPARE(run.OpponentColumn(0), (QStringList{"Bob", "Cid"}));
  }

  void opponentsSortFilterAndChartTheirGames() {
    WriteSettings(dir_->path().string(), "Bob");
    testing::WriteFileBytes("qconsole.log", kLog);
    Run run;
    run.Start();
    run.Find<QAction>("RunParse")->trigger();
    run.WaitForPage();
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
    WriteSettings(dir_->path().string(), "Bob");
    testing::WriteFileBytes("qconsole.log", kLog);
    Run run;
    run.Start();
    run.Find<QAction>("RunParse")->trigger();
    run.WaitForPage();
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
    QCOMPARE(messages_.size(), std::size_t{1});
    QVERIFY(messages_[0].text.contains(QStringLiteral("/nonexistent/x.png")));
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
    QVERIFY2(messages_.empty(), messages_.empty() ? "" : qPrintable(messages_[0].text));
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));
    run.WaitForPage();
    QCOMPARE(run.Text("ProfileGames"), QStringLiteral("Games: 1"));
    QCOMPARE(run.Text("ProfileSuicides"), QStringLiteral("Suicides: 1"));
    QCOMPARE(run.Text("ProfileDeaths"), QStringLiteral("Deaths: 2"));
    QCOMPARE(run.Text("ProfileNemesis"), QStringLiteral("Nemesis: Bob (1)"));
    QVERIFY(fs::exists(log));  // a server log stays where it is

    // The chooser is offered the last file; the log's games are stored once.
    run.Find<QAction>("RunParseServer")->trigger();
    QCOMPARE(offered, (QStringList{QString(), QString::fromStdString(log)}));
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));

    // Cancelled: nothing happens. A missing log: the user is told.
    answer.clear();
    run.Find<QAction>("RunParseServer")->trigger();
    QVERIFY(messages_.empty());
    answer = QString::fromStdString((dir_->path() / "none.log").string());
    run.Find<QAction>("RunParseServer")->trigger();
    QCOMPARE(messages_.size(), std::size_t{1});
    QCOMPARE(messages_[0].text, QStringLiteral("No log file"));
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));
  }

  void anOutdatedResultIsIgnored() {
    WriteSettings(dir_->path().string(), "Bob");
    testing::WriteFileBytes("qconsole.log", kLog);
    Run run;
    run.Start();
    run.Find<QAction>("RunParse")->trigger();
    run.WaitForPage();
    ProgressPage* page = run.Page();
    QSignalSpy refreshed(page, &ProgressPage::refreshed);
    page->Refresh(dir_->path().string(), "Bob");
    page->Refresh(dir_->path().string(), "Cid");
    QTRY_VERIFY(!page->busy());
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(run.Text("ProfileGames"), QStringLiteral("Games: 1"));
    QCOMPARE(run.Text("ProfileNemesis"), QStringLiteral("Nemesis: Bob (1)"));
  }

 private:
  std::unique_ptr<ScopedTempDir> dir_;
  std::vector<MessageRecord> messages_;
};

}  // namespace
}  // namespace fragtally

QTEST_MAIN(fragtally::ProgressPageTest)
#include "progress_page_test.moc"
