// Names with the game's colour codes on screen: the runs the painter draws.

#include "platform/colour_text.h"

#include <string_view>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <algorithm>
#include <vector>

#include "platform/text.h"

// Lets a QVariant hold the runs, which the table column and QFETCH below rely on. It specialises a
// Qt template, so it has to stand outside the namespaces and before the first use.
Q_DECLARE_METATYPE(std::vector<fragtally::platform::ColourTextRun>)

namespace fragtally::platform {
namespace {

// Differs from all the colours the codes 0 to 6 give, so a run in the normal colour can't be taken
// for a coded one.
const QColor kNormal(10, 20, 30);

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table
// for the slot of the same name without it. A new test must therefore stay in this section.
class ColourTextTest : public QObject {
  Q_OBJECT

 private slots:
  void runsOfNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::vector<ColourTextRun>>("runs");
    // The closing code has no text after it and so makes no run of its own.
    QTest::newRow("red name, white end")
        << QStringLiteral("^1Sarge^7") << std::vector<ColourTextRun>{{QColor(255, 0, 0), "Sarge"}};
    // A caret followed by another caret is no code. The first stays as text in the normal colour
    // and the second starts the code.
    QTest::newRow("caret then code")
        << QStringLiteral("^^1x")
        << std::vector<ColourTextRun>{{kNormal, "^"}, {QColor(255, 0, 0), "x"}};
    QTest::newRow("trailing caret")
        << QStringLiteral("^2Ab^") << std::vector<ColourTextRun>{{QColor(0, 255, 0), "Ab^"}};
    // Code 7 stands for the normal colour, which the text before it already has, so both pieces
    // join into one run.
    QTest::newRow("text before a code, white like it")
        << QStringLiteral("Doom^7Guy^4!")
        << std::vector<ColourTextRun>{{kNormal, "DoomGuy"}, {QColor(0, 0, 255), "!"}};
    // The colour repeats every eight characters: '8', '9' and 'a' are 56, 57 and 97, which leave
    // 0, 1 and 1 when divided by 8. So "b" and "c" are both red and share a run.
    QTest::newRow("letters and 8, 9 wrap")
        << QStringLiteral("^8a^9b^ac")
        << std::vector<ColourTextRun>{{QColor(0, 0, 0), "a"}, {QColor(255, 0, 0), "bc"}};
    QTest::newRow("every colour") << QStringLiteral("^0a^1b^2c^3d^4e^5f^6g^7h")
                                  << std::vector<ColourTextRun>{
                                         {QColor(0, 0, 0), "a"},     {QColor(255, 0, 0), "b"},
                                         {QColor(0, 255, 0), "c"},   {QColor(255, 255, 0), "d"},
                                         {QColor(0, 0, 255), "e"},   {QColor(0, 255, 255), "f"},
                                         {QColor(255, 0, 255), "g"}, {kNormal, "h"}};
    QTest::newRow("markup stays text")
        << QStringLiteral("<b>^1&amp;</b>")
        << std::vector<ColourTextRun>{{kNormal, "<b>"}, {QColor(255, 0, 0), "&amp;</b>"}};
    QTest::newRow("only codes") << QStringLiteral("^1^2") << std::vector<ColourTextRun>{};
  }
  void runsOfNames() {
    QFETCH(QString, name);
    QFETCH(std::vector<ColourTextRun>, runs);
    const std::vector<ColourTextRun> shown = ColourTextRuns(name, kNormal);
    // A failed QCOMPARE leaves the test here, so the loop never reads past the end of a shorter
    // result.
    QCOMPARE(shown.size(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      QCOMPARE(shown[i].text, runs[i].text);
      QCOMPARE(shown[i].colour, runs[i].colour);
    }
  }

  void drawsTheRunsInTheirColours() {
    QImage image(120, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The block ends the painter before the image's pixels are read.
      QPainter painter(&image);
      QFont font = painter.font();
      font.setPixelSize(14);
      font.setBold(true);
      painter.setFont(font);
      DrawColourRuns(painter, QRect(2, 2, 116, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     ColourTextRuns(QStringLiteral("^1III^4III"), kNormal), Qt::white);
    }
    int red = 0;
    int blue = 0;
    int redRightOfBlue = 0;
    // Starts one past the last column, so the first blue pixel found replaces it.
    int firstBlue = image.width();
    for (int x = 0; x < image.width(); ++x) {
      for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == QColor(0, 0, 255)) {
          ++blue;
          firstBlue = std::min(firstBlue, x);
        }
      }
    }
    // A second pass, because the leftmost blue column must be known before a red pixel can be
    // judged. Only exact colours count, so blended pixels at the edges of letters are passed over.
    for (int x = 0; x < image.width(); ++x) {
      for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == QColor(255, 0, 0)) {
          ++red;
          if (x > firstBlue) ++redRightOfBlue;
        }
      }
    }
    QVERIFY(red > 0);
    QVERIFY(blue > 0);
    QCOMPARE(redRightOfBlue, 0);  // in order, left to right
  }

  void luminanceAndContrastAreWcags() {
    QCOMPARE(RelativeLuminance(Qt::white), 1.0);
    QCOMPARE(RelativeLuminance(Qt::black), 0.0);
    QVERIFY(qAbs(RelativeLuminance(QColor(255, 0, 0)) - 0.2126) < 1e-9);
    QVERIFY(qAbs(RelativeLuminance(QColor(128, 128, 128)) - 0.2158605) < 1e-6);
    // The ratio is the lighter luminance plus 0.05 over the darker plus 0.05: 1.05 / 0.05 = 21 for
    // white and black. Yellow has about 0.9278, which gives 1.05 / 0.9778, or about 1.074. The
    // order of the two colours must not matter.
    QVERIFY(qAbs(ContrastRatio(Qt::white, Qt::black) - 21.0) < 1e-9);
    QVERIFY(qAbs(ContrastRatio(QColor(255, 255, 0), Qt::white) - 1.0746) < 1e-3);
    QCOMPARE(ContrastRatio(Qt::white, QColor(0, 0, 255)),
             ContrastRatio(QColor(0, 0, 255), Qt::white));
  }

  // Every colour of the game keeps 3:1 against every background a name is
  // drawn on: the grid's cells, headings, selection, a tooltip, the charts'
  // white, and a dark theme's.
  void everyColourIsReadableOnEveryBackground() {
    // The palette's colours depend on the style and platform the test runs under; the fixed ones
    // are checked everywhere.
    const QPalette palette = QApplication::palette();
    const std::vector<QColor> backgrounds{
        Qt::white,
        QColor(255, 255, 225),  // a tooltip's yellow
        palette.color(QPalette::Base),
        palette.color(QPalette::AlternateBase),
        palette.color(QPalette::Button),
        palette.color(QPalette::Window),
        palette.color(QPalette::Highlight),
        palette.color(QPalette::ToolTipBase),
        QColor(192, 192, 192),
        QColor(128, 128, 128),
        QColor(53, 53, 53),  // a dark theme
        Qt::black,
    };
    for (const QColor& background : backgrounds) {
      for (int code = 0; code <= 7; ++code) {  // 7: the normal colour
        const QColor colour = CodeColour(code, kNormal);
        const QColor shown = ReadableOn(colour, background);
        const QString what = QStringLiteral("code %1 on %2").arg(code).arg(background.name());
        QVERIFY2(ContrastRatio(shown, background) >= 3.0, qPrintable(what));
        // Blue on black, for example, has only about 0.1222 / 0.05 = 2.4 and must change, while
        // white on black stays. The hue is compared only where there is one: hsvHue is -1 for
        // black, white and greys. The 3 degrees leave room for rounding in the channels.
        if (ContrastRatio(colour, background) >= 3.0) {
          QVERIFY2(shown == colour, qPrintable(what));  // readable colours stay as they are
        } else if (colour.hsvHue() >= 0 && shown != Qt::black && shown != Qt::white) {
          // A shade of the same colour, not another one.
          QVERIFY2(qAbs(shown.hsvHue() - colour.hsvHue()) <= 3, qPrintable(what));
        }
      }
    }
    // The light ones on white are darker shades of themselves.
    for (const QColor& light : {QColor(255, 255, 0), QColor(0, 255, 0), QColor(0, 255, 255)}) {
      // value() is the largest channel, 255 for each of these three, so the shade must land
      // between 101 and 254.
      const QColor shown = ReadableOn(light, Qt::white);
      QVERIFY(shown.value() < light.value());
      QVERIFY(shown.value() > 100);  // still a colour, not black
    }
  }

  void drawsLightColoursInAReadableShade() {
    QImage image(120, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      QFont font = painter.font();
      font.setPixelSize(14);
      font.setBold(true);
      painter.setFont(font);
      DrawColourRuns(painter, QRect(2, 2, 116, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     ColourTextRuns(QStringLiteral("^3IIIIII"), kNormal), Qt::white);
    }
    // Asks ReadableOn for the shade instead of writing it out, so the test holds the painter to
    // that function and not to one fixed colour.
    const QColor shade = ReadableOn(QColor(255, 255, 0), Qt::white);
    int yellow = 0;
    int shaded = 0;
    for (int x = 0; x < image.width(); ++x) {
      for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == QColor(255, 255, 0)) ++yellow;
        if (image.pixelColor(x, y) == shade) ++shaded;
      }
    }
    QCOMPARE(yellow, 0);
    QVERIFY(shaded > 0);
  }

  void htmlEscapesAndColoursTheName() {
    // Text in the normal colour gets no span, so code 7 only closes the one before it. With false,
    // in the second call, the code stays as text, but the markup characters are still escaped.
    const QString html =
        ColourTextHtml(QStringLiteral("Games with ^3<b>&^7x"), true, Qt::black, Qt::white);
    QCOMPARE(html, QStringLiteral("Games with <span style=\"color:%1\">&lt;b&gt;&amp;</span>x")
                       .arg(ReadableOn(QColor(255, 255, 0), Qt::white).name()));
    QCOMPARE(ColourTextHtml(QStringLiteral("^1<a>"), false, Qt::black, Qt::white),
             QStringLiteral("^1&lt;a&gt;"));
  }

  void highBytesSurvive() {
    // A Latin-1 byte of a name stays that byte on screen.
    const QString name = QString::fromLatin1("^3\xe9t\xe9");
    const std::vector<ColourTextRun> runs = ColourTextRuns(name, kNormal);
    QCOMPARE(runs.size(), std::size_t{1});
    QCOMPARE(runs[0].text, QString::fromLatin1("\xe9t\xe9"));
    // And a UTF-8 name keeps its characters through the runs.
    const std::vector<ColourTextRun> utf8 =
        ColourTextRuns(FromBytes("^3\xc3\xa9t\xe2\x98\x85"), kNormal);
    QCOMPARE(utf8.size(), std::size_t{1});
    QCOMPARE(utf8[0].text, QStringLiteral("\u00e9t\u2605"));
  }

  // A name's bytes on screen: valid UTF-8 as its characters, every other
  // byte as one Latin-1 character; and back to bytes as UTF-8.
  void namesFromBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // In these literals the character after a hex escape must not itself be a hex digit, or the
    // compiler reads it as part of the escape.
    QTest::newRow("ASCII") << QByteArray("^1Sarge^7") << QStringLiteral("^1Sarge^7");
    QTest::newRow("UTF-8, two bytes") << QByteArray("Ren\xc3\xa9") << QStringLiteral("Ren\u00e9");
    QTest::newRow("UTF-8, three bytes") << QByteArray("\xe2\x98\x85x") << QStringLiteral("\u2605x");
    QTest::newRow("UTF-8, four bytes")
        << QByteArray("\xf0\x9f\x98\x80") << QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("Latin-1 byte") << QByteArray("Jos\xe9") << QStringLiteral("Jos\u00e9");
    QTest::newRow("high control byte") << QByteArray("a\x85") << QStringLiteral("a\u0085");
    QTest::newRow("lead byte cut short") << QByteArray("\xc3") << QStringLiteral("\u00c3");
    // Only the lead byte becomes a Latin-1 character; the bracket after it is read afresh and not
    // swallowed.
    QTest::newRow("lead byte before ASCII") << QByteArray("\xc3(") << QStringLiteral("\u00c3(");
    // Decoding goes on after the bad byte, so the valid pair behind it still gives one character.
    QTest::newRow("stray continuation")
        << QByteArray("\xa9\xc3\xa9") << QStringLiteral("\u00a9\u00e9");
    // A lenient decoder would read these two bytes as "/". The longer form is not valid UTF-8, so
    // each byte stands for itself.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\u00c0\u00af");
    QTest::newRow("overlong three bytes")
        << QByteArray("\xe0\x80\xaf") << QStringLiteral("\u00e0\u0080\u00af");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80")
                               << QStringLiteral("\u00ed\u00a0\u0080");
    // Decoded, these four bytes would be 0x110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\u00f4\u0090\u0080\u0080");
    // The length is given because QByteArray would otherwise stop at the NUL.
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3)
                                << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
  }
  // The way back is checked on the text and not on the bytes, which may differ: the single byte E9
  // shows as U+00E9 and returns as C3 A9, which shows as U+00E9 again.
  void namesFromBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString text =
        FromBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QCOMPARE(text, shown);
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    // Shown text turned back into bytes shows as the same text.
    QCOMPARE(FromBytes(ToBytes(text)), text);
  }
};

}  // namespace
}  // namespace fragtally::platform

// Supplies main and the application object that the fonts and the palette need. The moc output
// below comes last because it needs the whole class, which is declared in this source and not in a
// header.
QTEST_MAIN(fragtally::platform::ColourTextTest)
#include "colour_text_test.moc"
