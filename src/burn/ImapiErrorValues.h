// The recorder error values of the burning service, used to name a result
// code in a message ("Error Returned By IMAPI DeviceNotAccessible").
#pragma once

#include <cstdint>
#include <string>

namespace tallyra::burn {

enum class ImapiErrorValues : std::uint32_t {
  Ok = 0,
  False = 1,
  PropertiesIgnored = 0x80040200,
  BufferTooSmall = 0x80040201,
  NotOpened = 0x8004020B,
  NotInitialized,
  UserAbort,
  Generic,
  MediumNotPresent,
  MediumInvalidType,
  DeviceNoProperties,
  DeviceNotAccessible,
  DeviceNotPresent,
  DeviceInvalidType,
  InitializeWrite,
  InitializeEndWrite,
  FileSystem,
  FileAccess,
  DiskInfo,
  TrackNotOpen,
  TrackOpen,
  DiskFull,
  BadJolietName,
  InvalidImage,
  NoActiveFormat,
  NoActiveRecorder,
  WrongFormat,
  AlreadyOpen,
  WrongDisk,
  FileExists,
  StashInUse,
  DeviceStillInUse,
  LossOfStreaming,
  CompressedStash,
  EncryptedStash,
  NotEnoughDiskForStash,
  RemovableStash,
  CannotWriteToMedia,
  TrackNotBigEnough,
  BootImageAndNonBlankDisk,
};

/// The result code that carries `value` (the bits of the 32-bit code).
constexpr std::int32_t ImapiResult(ImapiErrorValues value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

/// The name of `value` ("DeviceNotPresent"), or the value in unsigned
/// decimal when no name has it.
std::string ImapiErrorName(std::uint32_t value);

}  // namespace tallyra::burn
