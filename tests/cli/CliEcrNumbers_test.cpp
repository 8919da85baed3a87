// tallyra-cli and the ECR's logical number: "read --ecr" asks the ECR it
// names (or the settings' "Ecr"), "simulate --ecr" serves the ECRs it
// names on one line, and several ECRs on one line are read one after
// another by one read.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "cli/ProgramCopy.h"
#include "common/EnvGuard.h"
#include "common/TempDir.h"

namespace tallyra {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;
using testing::Contains;
using testing::kExitOk;
using testing::kExitFailure;
using testing::EnvGuard;
using testing::TempDir;


// The simulator's sample report; each further ECR on its line names its
// own number in the first line, and so in the report's name.
const std::string kFirstEcrReport = "FM-REPORT-000123-Z0012-0040.txt";
const std::string kSecondEcrReport = "FM-REPORT-000124-Z0012-0040.txt";
const std::string kThirdEcrReport = "FM-REPORT-000125-Z0012-0040.txt";

using Result = testing::CliResult;

class CliEcrNumbers : public ::testing::Test {
 protected:
  ~CliEcrNumbers() override {
    if (simulator_) {
      simulator_->Interrupt();
      simulator_->Wait();
    }
  }

  std::string Program() const { return program.Program(); }

  // "tallyra-cli simulate --ecr ECRS" on the link "ecr" in the work folder.
  void Simulate(const std::string& ecrs) {
    simulator_ = std::make_unique<CliProcess>(
        Program(), std::vector<std::string>{"simulate", "--link", Link(), "--ecr", ecrs}, work.Path().string());
    ASSERT_TRUE(simulator_->WaitForErr("Ctrl-C stops it")) << simulator_->Err();
  }
  std::string Link() const { return work.File("ecr"); }
  std::string SimulatorErr() const { return simulator_->Err(); }

  // A read of Z reports 1 to 10 from the simulator, with `more` options.
  Result Read(const std::vector<std::string>& more) {
    std::vector<std::string> args{"read", "--port", Link(), "--z", "1", "10"};
    args.insert(args.end(), more.begin(), more.end());
    return testing::RunCli(Program(), args, work.Path().string());
  }

  bool Saved(const std::string& name) const { return fs::exists(work.File(name)); }

  // The settings file beside it is the test's.
  testing::ProgramCopy program;
  TempDir work;
  EnvGuard lcAll{"LC_ALL", "C.UTF-8"};

 private:
  std::unique_ptr<CliProcess> simulator_;
};

// ECR 7 alone on the line: "--ecr 7" reads it; ECR 1 is not there, and
// says nothing in the 5 s the ECR has to answer (the one real wait of
// this file); the read goes on to the next ECR of the list.
TEST_F(CliEcrNumbers, ReadsTheEcrItNamesAndPassesOverOneThatDoesNotAnswer) {
  Simulate("7");
  EXPECT_TRUE(Contains(SimulatorErr(), "Simulated ECR 7 on " + Link())) << SimulatorErr();

  const Result seven = Read({"--ecr", "7", "--quiet"});
  EXPECT_EQ(seven.Status, kExitOk) << seven.Err;
  EXPECT_EQ(seven.Err, "");
  EXPECT_TRUE(Saved(kFirstEcrReport));

  const Result oneThenSeven = Read({"--ecr", "1,7", "--quiet", "--force"});
  EXPECT_EQ(oneThenSeven.Status, kExitFailure);
  EXPECT_EQ(oneThenSeven.Err,
            "No response from the ECR!\n"
            "Saved the reports of ECR 7.\n"
            "No report saved from ECR 1.\n");
}

// Three ECRs on one line: one read takes them in the order given, each
// report under its own name, the ECR from the settings file when no
// --ecr is given.
TEST_F(CliEcrNumbers, SeveralEcrsOnOneLineAreReadOneAfterAnother) {
  Simulate("1,3,7");
  EXPECT_TRUE(Contains(SimulatorErr(), "Simulated ECRs 1, 3, 7 on " + Link())) << SimulatorErr();

  const Result all = Read({"--ecr", "7,1", "--ecr", "3"});
  EXPECT_EQ(all.Status, kExitOk) << all.Err;
  EXPECT_TRUE(Contains(all.Err, "ECR 7 (1 of 3):\n")) << all.Err;
  EXPECT_TRUE(Contains(all.Err, "ECR 1 (2 of 3):\n")) << all.Err;
  EXPECT_TRUE(Contains(all.Err, "ECR 3 (3 of 3):\n")) << all.Err;
  EXPECT_TRUE(Contains(all.Err, "Saved: " + kThirdEcrReport + "\nECR 1 (2 of 3):\n")) << all.Err;
  EXPECT_TRUE(Contains(all.Err, "Saved: " + kFirstEcrReport + "\nECR 3 (3 of 3):\n")) << all.Err;
  EXPECT_TRUE(Contains(all.Err, "Saved: " + kSecondEcrReport + "\nSaved the reports of ECR 7, 1, 3.\n")) << all.Err;
  for (const std::string& name : {kFirstEcrReport, kSecondEcrReport, kThirdEcrReport}) {
    EXPECT_TRUE(Saved(name)) << name;
  }
  // The lines of each report, first line dropped, are the same.
  EXPECT_EQ(TempDir::Read(work.File(kFirstEcrReport)), TempDir::Read(work.File(kThirdEcrReport)));

  // The settings' ECR: 3 sends the report named after ECR 000124.
  fs::remove(work.File(kSecondEcrReport));
  fs::remove(work.File("FM-REPORT-000124-Z0012-0040.bin"));  // its raw copy beside it
  program.Folder().Write("tallyra.ini", "[Settings]\nEcr=3\n");
  const Result fromSettings = Read({"--quiet"});
  EXPECT_EQ(fromSettings.Status, kExitOk) << fromSettings.Err;
  EXPECT_TRUE(Saved(kSecondEcrReport));
}

// A read that fails once its ECR has begun to send (here: the report's
// name exists) ends the series, so that "Fiscal.bin" keeps its bytes; the
// ECRs not read yet are named.
TEST_F(CliEcrNumbers, AFailedTransferEndsTheSeries) {
  Simulate("1,3,7");
  work.Write(kSecondEcrReport, "earlier\r\n");
  const Result r = Read({"--ecr", "1,3,7"});
  EXPECT_EQ(r.Status, kExitFailure);
  EXPECT_TRUE(Contains(r.Err, kSecondEcrReport + " already exists")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "decode ")) << r.Err;
  EXPECT_TRUE(Contains(r.Err,
                       "Saved the reports of ECR 1.\n"
                       "No report saved from ECR 3.\n"
                       "Not read: ECR 7.\n"))
      << r.Err;
  EXPECT_FALSE(Saved(kThirdEcrReport));
  EXPECT_TRUE(Contains(TempDir::Read(work.File("Fiscal.bin")), "FM-REPORT-000124-"));
}

// Ctrl-C while the series waits for an ECR that does not answer ends the
// whole read: the reports saved so far stay, the rest is named as not
// read.
TEST_F(CliEcrNumbers, CtrlCEndsTheSeries) {
  Simulate("1");
  CliProcess read(Program(), {"read", "--port", Link(), "--z", "1", "10", "--ecr", "1,3,7"}, work.Path().string());
  ASSERT_TRUE(read.WaitForErr("ECR 3 (2 of 3):\n")) << read.Err();
  read.Interrupt();
  EXPECT_EQ(read.Wait(), 130);
  EXPECT_TRUE(Contains(read.Err(), "Saved the reports of ECR 1.\nNot read: ECR 3, 7.\n")) << read.Err();
  EXPECT_FALSE(Contains(read.Err(), "No report saved")) << read.Err();
  EXPECT_TRUE(Saved(kFirstEcrReport));
}

}  // namespace
}  // namespace tallyra
