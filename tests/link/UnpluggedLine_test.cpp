// A serial adapter pulled in the middle of an exchange and plugged in
// again: the device behind the port's name goes away (reads fail with
// EIO; a pseudo-terminal whose master is closed stands in for it) and a
// new one appears under the same name (a new simulated ECR whose symlink
// takes the old one's place). The exchange ends, the port closes, every
// further use of it fails with the port's message, and the same object
// opens the port again and works once the device is back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/LogCapture.h"
#include "common/PollTake.h"
#include "common/TempDir.h"
#include "link/ECommError.h"
#include "link/TSimpleComObject.h"
#include "sim/TSimEcr.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;
using sim::TSimEcr;
using sim::TSimEventKind;

enum class Cut { InTakeAnswer, AfterCommand, WhileWaitingForABlock };

const char* CutName(Cut cut) {
  switch (cut) {
    case Cut::InTakeAnswer: return "in a take answer";
    case Cut::AfterCommand: return "after a command";
    case Cut::WhileWaitingForABlock: return "while waiting for a block";
  }
  return "?";
}

std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ECommError& e) {
    return e.what();
  }
  return "<no exception>";
}

TEST(UnpluggedLine, ExchangeEndsAndTheSameObjectWorksOnTheDeviceThatComesBack) {
  for (Cut cut : {Cut::InTakeAnswer, Cut::AfterCommand, Cut::WhileWaitingForABlock}) {
    SCOPED_TRACE(CutName(cut));
    testing::LogCapture log;
    testing::TempDir folder;
    sim::TSimOptions options;
    options.linkPath = folder.File("ttyUSB-ecr");
    options.reportStart = sim::TSimReportStart::AfterDelay;
    options.reportDelayMs = 60000;
    auto ecr = std::make_unique<TSimEcr>(options);

    TSimpleComObject com;
    com.PortName = options.linkPath;
    com.SetSpeed(9600);
    int readErrors = 0;
    // As the ECR server does: a line that is gone is closed at once.
    com.OnReadError = [&] {
      ++readErrors;
      com.Close(true);
    };
    com.Open();
    com.StartNoise();
    std::string text;
    int result = -1;
    switch (cut) {
      case Cut::InTakeAnswer:
        // Where the answer began after its window (the ECR's thread ran
        // late), the take timed out; the next take, as in the next poll
        // cycle, meets the gone line.
        ecr->HangUpAt(sim::TSimHangUp::InTakeAnswer);
        for (int take = 0; take < 10 && readErrors == 0; ++take) result = com.TakeEcr(1, text, 255);
        break;
      case Cut::AfterCommand:
        ASSERT_NE(testing::TakeRepeated(com, 1, text), 0) << "never taken";
        text.clear();
        ecr->HangUpAt(sim::TSimHangUp::AfterCommand);
        result = com.SendBlock("X;");
        // Where the cut came only after the acknowledgement's window, the
        // wait for the answer meets it.
        if (readErrors == 0) { EXPECT_NE(com.GetBlock(text, 255, 2000), 0); }
        break;
      case Cut::WhileWaitingForABlock: {
        ASSERT_NE(testing::TakeRepeated(com, 1, text), 0) << "never taken";
        std::jthread pull([&] {
          std::this_thread::sleep_for(50ms);
          ecr->HangUpNow();
        });
        result = com.GetBlock(text, 255, 2000);
        break;
      }
    }
    EXPECT_NE(result, 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(readErrors, 1);
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(log.Count("Read error 5! GetBlock"), 1);
    // The rest of the session meets a closed port: the port's message.
    EXPECT_EQ(MessageOf([&] { com.TakeEcr(1, text, 255); }), "Port not open " + options.linkPath + "!");

    // Unplugged: the device is gone, and with it its name.
    ecr.reset();
    EXPECT_EQ(MessageOf([&] { com.Open(); }), "Unable to open port " + options.linkPath + "!\nNo such file or directory");

    // Plugged in again: a new device under the same name.
    ecr = std::make_unique<TSimEcr>(options);
    com.Open();
    com.StartNoise();
    ASSERT_NE(testing::TakeRepeated(com, 1, text), 0) << "never taken";
    EXPECT_EQ(text, "000123;");
    EXPECT_NE(testing::CommandInCycles(com, 1, "X;", text), 0) << "never answered";
    EXPECT_EQ(text, "E");
    com.Close(false);
    EXPECT_TRUE(ecr->WaitFor(TSimEventKind::Free));
    EXPECT_EQ(readErrors, 1);
  }
}

}  // namespace
}  // namespace tallyra::link
