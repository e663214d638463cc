#pragma once
#include <chrono>

namespace api {

// Every request ends. A request with no bytes moving for the transfer time-out
// is aborted; so is one still running at its deadline.
inline constexpr std::chrono::milliseconds kTransferTimeout{30'000};
inline constexpr std::chrono::milliseconds kRequestDeadline{60'000};
// Generating an answer takes the service a while.
inline constexpr std::chrono::milliseconds kGenerateTransferTimeout{120'000};
inline constexpr std::chrono::milliseconds kGenerateDeadline{180'000};

}  // namespace api
