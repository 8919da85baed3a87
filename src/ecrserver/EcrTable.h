// The ECR server's table: for each of the 99 ECR logical numbers the state
// of its 14 SETs, its subscribers and the latest message seen; the
// outstanding request whose result the server will report; and the map
// from an ECR message's type character to the SET that serves it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tallyra::ecrserver {

/// A client of the server; 0 means nobody.
using ClientId = std::uint16_t;

inline constexpr int kFirstEcr = 1;
inline constexpr int kLastEcr = 99;
inline constexpr int kSetCount = 14;
inline constexpr int kMaxSubscribers = 20;

/// Command states of a SET (PendingState).
inline constexpr std::uint8_t kPendingIdle = 0;
inline constexpr std::uint8_t kPendingQueued = 101;  // the character e
inline constexpr std::uint8_t kPendingSent = 102;    // the character f

constexpr bool IsValidEcr(int ecr) { return ecr >= kFirstEcr && ecr <= kLastEcr; }
constexpr bool IsValidSet(int set) { return set >= 1 && set <= kSetCount; }

/// One SET of one ECR.
struct TSetDescr {
  ClientId Owner = 0;
  std::uint8_t PendingCmd = 0;
  std::uint8_t PendingState = kPendingIdle;
  std::string PendingText;
  std::uint8_t Held = 0;
  std::string HeldText2;
  std::uint8_t HeldCode = 0;
  std::string HeldText1;
};

/// One ECR.
struct TEcr {
  /// SET n is Sets[n - 1]; use Set(n).
  std::array<TSetDescr, kSetCount> Sets{};
  std::uint8_t ExecCounter = 0;
  std::uint8_t UseCount = 0;
  std::string LastBlock;
  std::array<ClientId, kMaxSubscribers> Subscribers{};
  std::uint8_t SubscriberCount = 0;

  /// SET 1..14; the caller has checked the number.
  TSetDescr& Set(int set) { return Sets.at(static_cast<std::size_t>(set - 1)); }
  const TSetDescr& Set(int set) const { return Sets.at(static_cast<std::size_t>(set - 1)); }
};

/// All 99 ECRs, indexed by logical number.
class TEcrs {
 public:
  /// ECR 1..99; the caller has checked the number.
  TEcr& operator[](int ecr) { return ecrs_.at(static_cast<std::size_t>(ecr - kFirstEcr)); }
  const TEcr& operator[](int ecr) const {
    return ecrs_.at(static_cast<std::size_t>(ecr - kFirstEcr));
  }

 private:
  std::array<TEcr, kLastEcr> ecrs_{};
};

/// The outstanding request whose result the server will report. Set 0
/// means none.
struct TWaitRes {
  std::uint8_t Set = 0;
  std::uint8_t Code = 0;
  std::uint8_t Ecr = 0;
  std::string Text2;
  bool Confirm = false;
  std::string Text1;
  std::uint8_t ConfirmCode = 0;
};

/// The SET that receives an ECR message whose type field holds `c`; 0 for a
/// character that no SET serves.
constexpr int TypeSet(char c) {
  switch (c) {
    case '0': case '1': case '2': case '3': case '7':
    case 'B': case 'C': case 'F': case 'G': case ';':
      return 1;
    case '8': case '9': case 'D': case 'E':
      return 9;
    case '4':
      return 11;
    case '5': case '6': case 'A':
      return 13;
    default:
      return 0;
  }
}

}  // namespace tallyra::ecrserver
