/*
 * Turns a recorder result code into the name of its ImapiErrorValues enumerator, for messages. It
 * searches a fixed table of value and name pairs.
 */
#include "burn/ImapiErrorValues.h"

#include <array>
#include <utility>

namespace tallyra::burn {
namespace {

using E = ImapiErrorValues;

// One pair per enumerator, 40 in all. The size must change when an enumerator is added or removed.
// Enumerators from NotOpened on count up by one, so NotInitialized is 0x8004020C.
constexpr std::array<std::pair<E, const char*>, 40> kNames{{
    {E::Ok, "Ok"},
    {E::False, "False"},
    {E::PropertiesIgnored, "PropertiesIgnored"},
    {E::BufferTooSmall, "BufferTooSmall"},
    {E::NotOpened, "NotOpened"},
    {E::NotInitialized, "NotInitialized"},
    {E::UserAbort, "UserAbort"},
    {E::Generic, "Generic"},
    {E::MediumNotPresent, "MediumNotPresent"},
    {E::MediumInvalidType, "MediumInvalidType"},
    {E::DeviceNoProperties, "DeviceNoProperties"},
    {E::DeviceNotAccessible, "DeviceNotAccessible"},
    {E::DeviceNotPresent, "DeviceNotPresent"},
    {E::DeviceInvalidType, "DeviceInvalidType"},
    {E::InitializeWrite, "InitializeWrite"},
    {E::InitializeEndWrite, "InitializeEndWrite"},
    {E::FileSystem, "FileSystem"},
    {E::FileAccess, "FileAccess"},
    {E::DiskInfo, "DiskInfo"},
    {E::TrackNotOpen, "TrackNotOpen"},
    {E::TrackOpen, "TrackOpen"},
    {E::DiskFull, "DiskFull"},
    {E::BadJolietName, "BadJolietName"},
    {E::InvalidImage, "InvalidImage"},
    {E::NoActiveFormat, "NoActiveFormat"},
    {E::NoActiveRecorder, "NoActiveRecorder"},
    {E::WrongFormat, "WrongFormat"},
    {E::AlreadyOpen, "AlreadyOpen"},
    {E::WrongDisk, "WrongDisk"},
    {E::FileExists, "FileExists"},
    {E::StashInUse, "StashInUse"},
    {E::DeviceStillInUse, "DeviceStillInUse"},
    {E::LossOfStreaming, "LossOfStreaming"},
    {E::CompressedStash, "CompressedStash"},
    {E::EncryptedStash, "EncryptedStash"},
    {E::NotEnoughDiskForStash, "NotEnoughDiskForStash"},
    {E::RemovableStash, "RemovableStash"},
    {E::CannotWriteToMedia, "CannotWriteToMedia"},
    {E::TrackNotBigEnough, "TrackNotBigEnough"},
    {E::BootImageAndNonBlankDisk, "BootImageAndNonBlankDisk"},
}};

}  // namespace

// A linear search by the code's unsigned bits, so a negative int32 result cast to uint32 still
// matches. A value with no entry comes back in decimal: 2 gives "2".
std::string ImapiErrorName(std::uint32_t value) {
  for (const auto& [code, name] : kNames) {
    if (static_cast<std::uint32_t>(code) == value) return name;
  }
  return std::to_string(value);
}

}  // namespace tallyra::burn
