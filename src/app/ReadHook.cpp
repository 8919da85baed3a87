/*
 * Performs one read of report bytes into a memory stream. It configures a TReadBytesPL from the
 * serial settings and the hook's fields, runs it under the progress presenter or a silent one, and
 * keeps the reader's raw copy warning whether or not the read fails.
 */
#include "app/ReadHook.h"

#include <stdexcept>

#include "reader/LoopProgressPresenter.h"

namespace tallyra::app {

void TReadHook::ReadReportBytes(const TSerialSettings& settings, reader::TMemoryStream& stream) {
  reader::TReadBytesPL readBytes(ReadLimits);
  stream.Clear();
  // The range check comes after Clear, so the stream is empty even when it throws.
  if (settings.Speed < 0 || settings.CheckSumSize < 0) throw std::out_of_range("Range check error");
  readBytes.SetStream(&stream);
  readBytes.SetPort(settings.ComPort);
  readBytes.SetSpeed(static_cast<std::uint32_t>(settings.Speed));
  readBytes.SetCheckSumSize(settings.CheckSumSize);
  // The flag is reset before every read; the reader's cancel callback sets it again.
  Interrupted = false;
  readBytes.OnInterrupted = [this](void*) { SetInterrupted(); };
  readBytes.OnStep = ReadStepHook;
  readBytes.LeaveCancelledReport = LeaveCancelledReport;

  RawCopyWarning.clear();
  // A local presenter is used when none is set.
  reader::LoopProgressPresenter silent;
  try {
    reader::ExecuteWithProgress(readBytes, ReadCaption, ProgressPresenter ? *ProgressPresenter : silent);
  } catch (...) {
    // The warning is kept even when the read fails, and then the reader's error is raised again
    // unchanged.
    RawCopyWarning = readBytes.RawCopyWarning();
    throw;
  }
  RawCopyWarning = readBytes.RawCopyWarning();
  stream.SetPosition(0);
}

}  // namespace tallyra::app
