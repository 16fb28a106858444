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
#include "main/setup_form_dialog.h"
#include "platform/browser.h"
#include "platform/message_box.h"
#include "platform/page_control.h"
#include "platform/panel.h"
#include "settings/settings.h"
#include "setup/setup_form.h"
#include "support/temp_dir.h"
#include "views/view_test_support.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using platform::MessageRecord;
using testing::ScopedTempDir;

// Two games: Ann, Bob and Cid, then Ann and Bob. Bob wins both.
constexpr const char* kLog = "logfile opened on Tue Mar 12 20:01:02 2024\n"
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

void WriteSettings(const std::string& directory, std::string_view name) {
  Settings settings;
  QVERIFY(SetLogDirectory(settings, directory).ok());
  SetPlayerName(settings, name);
  testing::WriteFileBytes(kSettingsFileName, EncodeSettingsFile(settings));
}

class PlayersPageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
    dir_ = std::make_unique<ScopedTempDir>();
    messages_.clear();
    platform::SetMessageResponder([this](const MessageRecord& m) { messages_.push_back(m); });
    QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally")).clear();
    WriteSettings(dir_->path().string(), "Cid");
    form_ = std::make_unique<TForm1>(QStringList{});
    setupForm_ = std::make_unique<TSetupForm>(form_.get());
    dialog_ = std::make_unique<SetupFormDialog>(*setupForm_);
    form_->SetSetupDialog(dialog_.get());
    form_->resize(726, 543);
    form_->show();
    QTRY_VERIFY(form_->startedUp());
    testing::WriteFileBytes("qconsole.log", kLog);
    form_->findChild<QAction*>(QStringLiteral("RunParse"))->trigger();
    // Hidden, the page waits to be looked at before it walks the archive.
    QVERIFY(form_->playersPage()->stale());
    QVERIFY(!form_->playersPage()->busy());
    QCOMPARE(form_->playersPage()->model()->rowCount(), 0);
    Pages()->setCurrentWidget(form_->playersPage());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->playersPage()->busy(), 20000);
    QVERIFY(!form_->playersPage()->stale());
  }
  void cleanup() {
    platform::SetMessageResponder({});
    platform::SetQuestionResponder({});
    dialog_.reset();
    setupForm_.reset();
    form_.reset();
    dir_.reset();
  }

  void showsTheLeaderboardSortedAndFiltered() {
    QTableView* table = form_->findChild<QTableView*>(QStringLiteral("PlayersTable"));
    QVERIFY(table != nullptr);
    QCOMPARE(Column(table, PlayersModel::kName), (QStringList{"Bob", "Ann", "Cid"}));
    QCOMPARE(Column(table, PlayersModel::kRank), (QStringList{"1", "2", "3"}));
    table->sortByColumn(PlayersModel::kDeaths, Qt::DescendingOrder);
    QCOMPARE(Column(table, PlayersModel::kDeaths), (QStringList{"3", "2", "2"}));
    QCOMPARE(Column(table, PlayersModel::kName).front(), QStringLiteral("Ann"));
    form_->findChild<QLineEdit*>(QStringLiteral("PlayersFilter"))->setText(QStringLiteral("b"));
    QCOMPARE(Column(table, PlayersModel::kName), (QStringList{"Bob"}));
  }

  // Coloured names: the filter takes a name as it shows or as it is stored,
  // the name column sorts as the names show, the footer counts the rows
  // shown, and counts sort largest first on the first click.
  void colouredNamesFilterSortAndCount() {
    testing::WriteFileBytes("qconsole.log", "logfile opened on Tue Mar 12 21:01:02 2024\n"
                                            "\n"
                                            "----- finished R_Init -----\n"
                                            "^4Al^7f^7 was railed by ^1Ze^7d^7\n"
                                            "^4Al^7f^7 was railed by ^1Ze^7d^7\n"
                                            "Ann^7 was railed by ^1Ze^7d^7\n");
    form_->findChild<QAction*>(QStringLiteral("RunParse"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->playersPage()->busy(), 20000);
    QTableView* table = form_->findChild<QTableView*>(QStringLiteral("PlayersTable"));
    auto* filter = form_->findChild<QLineEdit*>(QStringLiteral("PlayersFilter"));
    auto* footer = form_->findChild<QLabel*>(QStringLiteral("PlayersStatus"));
    QCOMPARE(footer->text(), QStringLiteral("5 players"));

    ClickHeading(table, PlayersModel::kName);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(Column(table, PlayersModel::kName),
             (QStringList{"^4Al^7f", "Ann", "Bob", "Cid", "^1Ze^7d"}));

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
    for (const auto& f : filters) {
      filter->setText(QString::fromLatin1(f.typed));
      QCOMPARE(Column(table, PlayersModel::kName), f.names);
      QCOMPARE(footer->text(), QString::fromLatin1(f.footer));
    }

    // The first click on a count sorts it largest first; on the rank, from 1.
    ClickHeading(table, PlayersModel::kKills);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(Column(table, PlayersModel::kKills).mid(0, 3), (QStringList{"4", "3", "2"}));
    QCOMPARE(Column(table, PlayersModel::kName).mid(0, 2), (QStringList{"Bob", "^1Ze^7d"}));
    ClickHeading(table, PlayersModel::kKills);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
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
    QTableView* table = form_->findChild<QTableView*>(QStringLiteral("PlayersTable"));
    std::vector<QString> questions;
    bool answer = false;
    platform::SetQuestionResponder([&](const MessageRecord& m) {
      questions.push_back(m.text);
      return answer;
    });
    const QModelIndex bob = table->model()->index(0, PlayersModel::kName);
    emit table->doubleClicked(bob);
    QCOMPARE(questions.size(), std::size_t{1});
    QVERIFY(questions[0].contains(QStringLiteral("Bob")));
    QCOMPARE(std::string(PlayerNameOf(form_->settings())), std::string("Cid"));

    answer = true;
    emit table->doubleClicked(bob);
    QCOMPARE(std::string(PlayerNameOf(form_->settings())), std::string("Bob"));
    QCOMPARE(form_->findChild<platform::Panel*>(QStringLiteral("TitleBar"))->caption(),
             QStringLiteral("Quake3Arena Stats for Bob"));
    // Saved for the next run too.
    Settings saved;
    QVERIFY(dialog_->File().LoadSettings(saved, dir_->path().string()).ok());
    QCOMPARE(std::string(PlayerNameOf(saved)), std::string("Bob"));
    QVERIFY(messages_.empty());
  }

  // The export, then the offer to open the site: Yes opens its index page
  // in the browser, No opens nothing.
  void exportsTheWebReport() {
    const fs::path site = dir_->path() / "site";
    int asked = 0;
    form_->SetReportDirectoryChooser([&](QWidget*, const QString&) {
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
    platform::SetBrowserOpener([&](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
    form_->findChild<QAction*>(QStringLiteral("ExportWebReport"))->trigger();
    QCOMPARE(asked, 1);
    QVERIFY(fs::exists(site / "index.html"));
    QVERIFY(fs::exists(site / "players" / "3.html"));
    QVERIFY(fs::exists(site / "games" / "2.html"));
    QCOMPARE(questions.size(), std::size_t{1});
    QVERIFY(questions[0].contains(QStringLiteral("2 games")));
    QVERIFY(questions[0].endsWith(QStringLiteral("Open it in the browser?")));
    QCOMPARE(opened, (std::vector<QUrl>{QUrl::fromLocalFile(
                         QString::fromStdString((site / "index.html").string()))}));
    QVERIFY(messages_.empty());

    answer = false;
    form_->findChild<QAction*>(QStringLiteral("ExportWebReport"))->trigger();
    QCOMPARE(questions.size(), std::size_t{2});
    QCOMPARE(opened.size(), std::size_t{1});

    // No browser could take it: a warning names the page.
    answer = true;
    platform::SetBrowserOpener([](const QUrl&) { return false; });
    form_->findChild<QAction*>(QStringLiteral("ExportWebReport"))->trigger();
    QCOMPARE(messages_.size(), std::size_t{1});
    QVERIFY(messages_[0].text.contains(QStringLiteral("index.html")));
    platform::SetBrowserOpener({});

    // Cancelled in the chooser: nothing happens.
    form_->SetReportDirectoryChooser([](QWidget*, const QString&) { return QString(); });
    form_->findChild<QAction*>(QStringLiteral("ExportWebReport"))->trigger();
    QCOMPARE(questions.size(), std::size_t{3});
    QCOMPARE(messages_.size(), std::size_t{1});
  }

 private:
  platform::PageControl* Pages() {
    return form_->findChild<platform::PageControl*>(QStringLiteral("PageControl1"));
  }
  static void ClickHeading(QTableView* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    table->scrollTo(table->model()->index(0, column));
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), column);
  }
  static QStringList Column(QTableView* table, int column) {
    QStringList cells;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
      cells << table->model()->index(row, column).data().toString();
    }
    return cells;
  }

  std::unique_ptr<ScopedTempDir> dir_;
  std::vector<MessageRecord> messages_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TSetupForm> setupForm_;
  std::unique_ptr<SetupFormDialog> dialog_;
};

}  // namespace
}  // namespace fragtally

QTEST_MAIN(fragtally::PlayersPageTest)
#include "players_page_test.moc"
