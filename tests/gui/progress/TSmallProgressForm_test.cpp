// The progress window running a progress thread: status texts, closing
// itself at the job's end, cancel by button, close box and Escape, and the
// caption.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include "gui/GuiTestKit.h"
#include "gui/progress/StatusField.h"
#include "gui/progress/TSmallProgressForm.h"

using namespace tallyra::reader;
using tallyra::reader::ui::TSmallProgressForm;
using tallyra::reader::ui::TSmallProgressPresenter;
using tallyra::testing::WaitUntil;
using tallyra::testing::WhenModal;

namespace {

// A job whose body the test writes.
class TScriptedJob final : public TSmProgressThread {
 public:
  explicit TScriptedJob(std::function<void(TScriptedJob&)> body) : body_(std::move(body)) {}
  // The destructor runs CancelAndWait before body_ and sawCancel are destroyed, so a job left
  // running when a test ends does not outlive them.
  ~TScriptedJob() override { CancelAndWait(); }
  using TSmProgressThread::SetProgressText;

  /// Runs until cancelled; then raises, as a reader stopping may.
  void RunUntilCancelled() {
    while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Set before the throw, so a test can see that the cancel reached the job even when this error
    // never comes out of Run.
    sawCancel = true;
    throw std::runtime_error("Operation was interupted by user !");
  }
  // Atomic because the job thread writes it and the test thread reads it.
  std::atomic<bool> sawCancel{false};

 protected:
  // Runs the test's body on the job's thread; whatever the body throws is what Run reports.
  void DoWork() override { body_(*this); }

 private:
  std::function<void(TScriptedJob&)> body_;
};

// Runs `job` under a new progress window; the error text, or empty.
QString Run(TScriptedJob& job, const std::string& caption = {}) {
  TSmallProgressPresenter presenter;
  // Only std::runtime_error is caught, and its what() text becomes the result; any other exception
  // leaves Run unchanged.
  try {
    ExecuteWithProgress(job, caption, presenter);
  } catch (const std::runtime_error& error) {
    return QString::fromStdString(error.what());
  }
  // An empty string means the job raised nothing.
  return {};
}

}  // namespace

class TSmallProgressFormTest : public QObject {
  Q_OBJECT

 private slots:
  // A status wider than the field is elided in the middle: its start and
  // its end stay in view, and the tooltip holds it whole.
  void aLongStatusIsElidedInTheMiddle() {
    TSmallProgressForm form;
    // Keeps the form open with no job, unlike theWindowShownWithoutAJobClosesAtOnce, where exec
    // returns at once.
    form.StaysWithoutThread = true;
    form.show();
    // Waits for the window to be exposed, so the field has its real width before the text is
    // elided.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString start = QStringLiteral("Trying /dev/serial/by-id/");
    // The 80 'x' characters make the text wider than the field, so it has to be elided.
    const QString longText = start + QString(80, QLatin1Char('x')) + QStringLiteral(" at 38400 ...");
    form.eStat->setText(longText);
    const QString shown = tallyra::reader::ui::ShownStatusText(form.eStat);
    // Checks only the first 10 characters of the start, since the middle cut may reach into the
    // prefix.
    QVERIFY2(shown.startsWith(start.left(10)) && shown.endsWith(QStringLiteral("38400 ...")), qPrintable(shown));
    QVERIFY(shown.contains(QChar(0x2026)));
    // Only the shown text is elided; the field still keeps the full string.
    QCOMPARE(form.eStat->text(), longText);
    QCOMPARE(form.eStat->toolTip(), longText);
    form.eStat->setText(QStringLiteral("Read bytes 120"));
    // A text that fits is shown unchanged, so an earlier elision does not carry over.
    QCOMPARE(tallyra::reader::ui::ShownStatusText(form.eStat), QStringLiteral("Read bytes 120"));
  }

  void theWindowLooksAsItShould() {
    TSmallProgressForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Progress"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Status:"));
    QVERIFY(form.Label1->font().bold());
    QVERIFY(form.eStat->isReadOnly());
    QVERIFY(form.eStat->font().bold());
    QVERIFY(tallyra::testing::HasEqualColumns(form.eStat->font()));
    QCOMPARE(form.btnCancel->text(), QStringLiteral("Cancel"));
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
  }

  void aJobThatFailsAtOnceClosesTheWindowAndRaisesItsError() {
    TScriptedJob job([](TScriptedJob&) { throw std::runtime_error("Unable to open port /dev/ttyS7!"); });
    QCOMPARE(Run(job), QStringLiteral("Unable to open port /dev/ttyS7!"));
  }

  void statusTextsAppearInTheWindowAndItClosesAtTheEnd() {
    std::atomic<bool> seen{false};
    // Starts as "unset", so the compare fails if the modal handler never ran.
    QString caption = QStringLiteral("unset");
    // The job blocks until the test has seen its text, so the window cannot close before the
    // check.
    TScriptedJob job([&seen](TScriptedJob& self) {
      self.SetProgressText("Read bytes 120");
      while (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    WhenModal<TSmallProgressForm>([&](TSmallProgressForm* form) {
      caption = form->windowTitle();
      // Polls, because the text arrives from the job thread.
      QVERIFY(WaitUntil([form] { return form->eStat->text() == QStringLiteral("Read bytes 120"); }));
      seen = true;
    });
    QCOMPARE(Run(job, "Reading"), QString());
    QVERIFY(seen);
    QCOMPARE(caption, QStringLiteral("Reading"));
    // A job that ends on its own never goes through the cancel path.
    QVERIFY(!job.sawCancel);
  }

  void anEmptyCaptionGivesAnEmptyTitle() {
    std::atomic<bool> looked{false};
    QString caption = QStringLiteral("unset");
    TScriptedJob job([&looked](TScriptedJob&) {
      while (!looked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    WhenModal<TSmallProgressForm>([&](TSmallProgressForm* form) {
      caption = form->windowTitle();
      looked = true;
    });
    Run(job);
    // An empty title, not "unset", shows that the handler ran and the window had no caption.
    QCOMPARE(caption, QString());
  }

  // Way 0 clicks the Cancel button, 1 closes the window by its close box, and 2 presses Escape.
  void cancellingStopsTheJobAndRaisesNothing_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Cancel button") << 0;
    QTest::newRow("close box") << 1;
    QTest::newRow("Escape") << 2;
  }
  void cancellingStopsTheJobAndRaisesNothing() {
    QFETCH(int, way);
    TScriptedJob job([](TScriptedJob& self) {
      self.SetProgressText("Wait for start of communication with ECR");
      // Blocks until cancelled and then throws; Run still returning an empty string shows that the
      // error after a cancel is not raised.
      self.RunUntilCancelled();
    });
    WhenModal<TSmallProgressForm>([way](TSmallProgressForm* form) {
      if (way == 0) form->btnCancel->click();
      if (way == 1) form->close();
      if (way == 2) QTest::keyClick(form, Qt::Key_Escape);
    });
    QCOMPARE(Run(job), QString());
    QVERIFY(job.sawCancel);
    QVERIFY(job.Finished());
  }

  void cancelAfterTheJobHasFinishedKeepsItsResult() {
    TScriptedJob job([](TScriptedJob&) { throw std::runtime_error("Invalid check sum !"); });
    WhenModal<TSmallProgressForm>([&job](TSmallProgressForm* form) {
      while (!job.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      form->btnCancel->click();
    });
    // The job's own error is still reported despite the later cancel.
    QCOMPARE(Run(job), QStringLiteral("Invalid check sum !"));
  }

  void theWindowShownWithoutAJobClosesAtOnce() {
    TSmallProgressForm form;
    // With no thread and StaysWithoutThread unset, exec returns Accepted straight away.
    QCOMPARE(form.exec(), int(QDialog::Accepted));
  }
};

QTEST_MAIN(TSmallProgressFormTest)
#include "TSmallProgressForm_test.moc"
