// The main window's controls offscreen: the grid view following its
// display-free grid through the views' changes, panels, glyphs and the
// locale's decimal separator.

#include "main/grid_model.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QtTest>
#include <memory>

#include "views/main_grids.h"
#include "views/statistics_views.h"
#include "views/view_test_support.h"
#include "platform/decimal_separator.h"
#include "platform/panel.h"
#include "platform/speed_button.h"

namespace fragtally::platform {
using fragtally::MakeGridView;
namespace {

using fragtally::testing::FakeStore;

// Puts grid views over display-free grids, changes the grids through StatisticsViews or directly,
// and checks that the Qt models and headers report the same thing. Heading row 0 and column 0 of a
// grid become the view's headers, so model row 0 is grid row 1, while CellText takes grid
// coordinates as column, then row. The remaining tests cover a panel's caption, the triangle
// glyphs pixel by pixel and the decimal separator under two locales.
class GridViewTest : public QObject {
  Q_OBJECT

 private slots:
  // The model's signals stay consistent while the views reshape the grids
  // (the tester fails the test on any inconsistency), and what the view shows
  // is what the grid holds.
  void followsTheViewsThroughEveryShape() {
    FakeStore store;
    store.games[1] = {"A", "B", "C", "D", "E"};
    store.games[2] = {"X", "Y"};
    MainGrids grids;
    WriteHeadings(grids);
    StatisticsViews views(grids, store.Sources());
    std::vector<std::unique_ptr<GridView>> shown;
    // Declared after shown, so the testers are destroyed before the models they watch.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (const GridId id : kAllGrids) {
      shown.push_back(
          std::unique_ptr<GridView>(MakeGridView(grids.Grid(id), ShapeOf(id).selection)));
      testers.push_back(std::make_unique<QAbstractItemModelTester>(
          shown.back()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
    // Indexing by the enumerator's value finds the right view only while kAllGrids lists the ids
    // in enumerator order, starting from 0.
    GridView& victims = *shown[static_cast<std::size_t>(GridId::kVictimGrid)];
    GridView& game = *shown[static_cast<std::size_t>(GridId::kGameGrid)];

    views.ShowGameRecord(1, "C");
    QCOMPARE(victims.model()->rowCount(), 5);
    QCOMPARE(victims.model()->columnCount(), 5);
    QCOMPARE(victims.CellText(5, 0), QStringLiteral("E"));
    QCOMPARE(victims.CellText(0, 5), QStringLiteral("E"));
    for (int col = 1; col <= 5; ++col) QCOMPARE(victims.ColumnWidth(col), 110);
    // Section 2 counts from 0 without the heading row: A, B, C. In grid coordinates the same name
    // is in row 3.
    QCOMPARE(game.model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("C"));

    // Going from five players to two makes the models drop rows and columns, which the testers
    // check as it happens.
    views.ShowGameRecord(2, "X");
    QCOMPARE(victims.model()->rowCount(), 2);
    QCOMPARE(victims.model()->columnCount(), 2);
    QCOMPARE(victims.CellText(2, 0), QStringLiteral("Y"));
    QCOMPARE(game.CellText(0, 2), QStringLiteral("Y"));
    // Column 1 of row 2, the row headed Y, holds figure (1, 0): KillFigure counts from 0, the grid
    // counts its headings as well.
    QCOMPARE(game.CellText(1, 2), QString::number(testing::KillFigure(1, 0)));

    // The store holds no game 0. The grids then keep one blank body row and column instead of
    // none, and the weapon heading in row 0 stays.
    views.ShowGameRecord(0, "X");
    QCOMPARE(victims.model()->rowCount(), 1);
    QCOMPARE(victims.model()->columnCount(), 1);
    QCOMPARE(victims.CellText(1, 0), QString());
    QCOMPARE(game.CellText(0, 1), QString());
    QCOMPARE(game.CellText(1, 0), QStringLiteral("Grapple"));
  }

  void showsCellsAsPlainReadOnlyText() {
    StringGrid grid(3, 2, 1, 1, 64, 18);
    grid.SetCell(1, 0, "&Head");
    std::unique_ptr<GridView> owned(MakeGridView(grid, GridSelection::kRow));
    GridView& view = *owned;
    // Written after the view was made, unlike "&Head", so both the first reading and later changes
    // are covered.
    grid.SetCell(0, 1, "<b>x</b>");
    // A lone byte E9 is not valid UTF-8. It has to come out as the one character U+00E9, so cell
    // bytes are not read as UTF-8.
    grid.SetCell(2, 1, "\xE9");
    QCOMPARE(view.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("&Head"));
    QCOMPARE(view.model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("<b>x</b>"));
    QCOMPARE(view.CellText(2, 1), QString(QChar(0xE9)));
    QVERIFY(!(view.model()->flags(view.model()->index(0, 0)) & Qt::ItemIsEditable));
    grid.SetColWidth(2, 77);
    QCOMPARE(view.ColumnWidth(2), 77);
    QCOMPARE(view.verticalHeader()->defaultSectionSize(), 18);
    QCOMPARE(view.horizontalHeader()->height(), 18);
  }

  void panelDrawsItsCaptionAsItIs() {
    Panel panel(QStringLiteral("Panel7"), Bevel::kLowered);
    panel.setCaption(QStringLiteral("Kills & Captures"));
    QCOMPARE(panel.caption(), QStringLiteral("Kills & Captures"));
    QCOMPARE(panel.frameShadow(), QFrame::Sunken);
  }

  void glyphsAreBlackTrianglesOnTransparency() {
    const QImage left = TriangleGlyph(TriangleDirection::kLeft).toImage();
    const QImage right = TriangleGlyph(TriangleDirection::kRight).toImage();
    QCOMPARE(left.size(), QSize(22, 22));
    // Only the alpha is compared, since the colour of a fully transparent pixel has no meaning.
    QCOMPARE(left.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(left.pixelColor(11, 11), QColor(Qt::black));
    QCOMPARE(right.pixelColor(11, 11), QColor(Qt::black));
    // Near the top only the base is filled: at the right for the left-pointing
    // triangle, at the left for the right-pointing one.
    QCOMPARE(left.pixelColor(13, 7), QColor(Qt::black));
    QCOMPARE(left.pixelColor(9, 7).alpha(), 0);
    QCOMPARE(right.pixelColor(9, 7), QColor(Qt::black));
    QCOMPARE(right.pixelColor(13, 7).alpha(), 0);
  }

  void decimalSeparatorFollowsTheLocale() {
    // Copies the default locale in force now. The default is shared by the whole process, so the
    // last step puts it back for whatever runs next.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(UserDecimalSeparator(), ',');
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(UserDecimalSeparator(), '.');
    QLocale::setDefault(before);
  }
};

}  // namespace
}  // namespace fragtally::platform

QTEST_MAIN(fragtally::platform::GridViewTest)
#include "grid_view_test.moc"
