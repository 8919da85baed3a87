// The fixed-pitch font of the report list and the status texts: chosen by
// what the user sees (equal widths), not by fontconfig's pitch flag, which
// some monospaced fonts lack (Noto Sans Mono). Run with FONTCONFIG_FILE
// pointing at a configuration with such a font to try that machine.
#include <QFontInfo>
#include <QTest>

#include "gui/GuiTestKit.h"
#include "gui/widgets/FixedPitchFont.h"

using namespace tallyra;

class FixedPitchFontTest : public QObject {
  Q_OBJECT

 private slots:
  void theChosenFontKeepsColumnsAtBothSizes() {
    const QFont list = support::ui::FixedPitchFont(13);
    QCOMPARE(list.pixelSize(), 13);
    QVERIFY2(testing::HasEqualColumns(list), qPrintable(QFontInfo(list).family()));
    const QFont printed = support::ui::FixedPitchFontPoints(10);
    QCOMPARE(printed.pointSize(), 10);
    QVERIFY2(testing::HasEqualColumns(printed), qPrintable(QFontInfo(printed).family()));
    QVERIFY(support::ui::HasEqualAdvances(list));
  }

  void aProportionalFontIsRefused() {
    QFont proportional(QStringLiteral("DejaVu Sans"));
    proportional.setStyleHint(QFont::SansSerif);
    proportional.setPixelSize(13);
    if (testing::HasEqualColumns(proportional)) QSKIP("no proportional font on this machine");
    QVERIFY(!support::ui::HasEqualAdvances(proportional));
  }
};

QTEST_MAIN(FixedPitchFontTest)
#include "FixedPitchFont_test.moc"
